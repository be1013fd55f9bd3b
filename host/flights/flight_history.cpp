/*
 * Stores a flight as runs of equal steps and gives it back either step by step or as script lines.
 * Add extends the last run or opens a new one, so order is kept; Next moves only the caller's
 * cursor, so several walks can share one history.
 */
#include "flights/flight_history.h"

namespace flyover {

void FlightHistory::Clear() {
    runs_.clear();
    steps_ = 0;
}

void FlightHistory::Add(const FlightStep& step, std::int64_t times) {
    if (!runs_.empty() && runs_.back().step == step) {
        runs_.back().count += times;
    } else {
        runs_.push_back({step, times});
    }
    steps_ += times;
}

bool FlightHistory::Next(Cursor& cursor, FlightStep& step) const {
    if (cursor.run >= runs_.size()) {
        return false;
    }
    const Run& run = runs_[cursor.run];
    step = run.step;
    ++cursor.step;
    // Equality finds the run's end because counts are at least 1.
    if (++cursor.within == run.count) {
        ++cursor.run;
        cursor.within = 0;
    }
    return true;
}

bool FlightHistory::Write(FlightScriptWriter& writer, std::int64_t startAt) const {
    std::int64_t at = 0;
    for (const Run& run : runs_) {
        std::int64_t left = run.count;
        while (left > 0) {
            if (at == startAt && !writer.WriteStart()) {
                return false;
            }
            // Up to the start marker, if it falls inside the run; a new
            // landscape is written once a line.
            std::int64_t times = left < kMaxRepeat ? left : kMaxRepeat;
            // With startAt 4, a run of 10 from step 0 is written as 4, the marker, then 6.
            times = at < startAt && startAt - at < times ? startAt - at : times;
            times = run.step.newLandscape ? 1 : times;
            if (!writer.WriteRun(run.step, static_cast<std::int32_t>(times))) {
                return false;
            }
            left -= times;
            at += times;
        }
    }
    // The loop stops before writing a marker that belongs after the last step, or in an empty
    // history.
    return at != startAt || writer.WriteStart();
}

}  // namespace flyover
