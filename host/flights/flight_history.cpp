/*
 * Packs neighbouring equal steps into runs as they are added, then gives them back one by one
 * through a caller's cursor or as script lines.
 */
#include "flights/flight_history.h"

namespace flyover {

void FlightHistory::Clear() {
    runs_.clear();
    steps_ = 0;
}

void FlightHistory::Add(const FlightStep& step) {
    if (!runs_.empty() && runs_.back().step == step) {
        ++runs_.back().count;
    } else {
        runs_.push_back({step, 1});
    }
    ++steps_;
}

bool FlightHistory::Next(Cursor& cursor, FlightStep& step) const {
    if (cursor.run >= runs_.size()) {
        return false;
    }
    const Run& run = runs_[cursor.run];
    step = run.step;
    ++cursor.step;
    // A run of 3 takes three calls: within reaches 3, and the cursor moves to the next run at 0.
    if (++cursor.within == run.count) {
        ++cursor.run;
        cursor.within = 0;
    }
    return true;
}

bool FlightHistory::Write(FlightScriptWriter& writer, std::int64_t startAt) const {
    std::int64_t at = 0;
    for (const Run& run : runs_) {
        for (std::int64_t i = 0; i < run.count; ++i, ++at) {
            if (at == startAt && !writer.WriteStart()) {
                return false;
            }
            if (!writer.Write(run.step)) {
                return false;
            }
        }
    }
    // The loop only meets positions before the last step's end, so a marker there, or in an empty
    // history, is written here.
    return at != startAt || writer.WriteStart();
}

}  // namespace flyover
