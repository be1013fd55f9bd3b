/*
 * Turns a flight script into the sequence of frames a recording shows. HasStartMarker reads a
 * script through beforehand, ChooseSeed settles the seed, and Next then renders up to one recorded
 * frame per call. That frame's step stays owed until the following Next or Finish, so the view
 * still matches the frame while the caller uses it.
 */
#include "flights/scripted_flight.h"

namespace flyover {

bool HasStartMarker(FlightScriptReader& script, bool& marked, std::string& error) {
    marked = false;
    for (;;) {
        FlightStep step;
        std::int64_t times = 0;
        switch (script.NextRun(step, times, error)) {
            case FlightScriptReader::Status::kStep:
                break;
            case FlightScriptReader::Status::kStart:
                marked = true;
                // This leaves only the switch: reading goes on, so a bad line after the marker
                // still returns false.
                break;
            case FlightScriptReader::Status::kEnd:
                return true;
            case FlightScriptReader::Status::kError:
                return false;
        }
    }
}

bool ChooseSeed(std::optional<std::uint32_t> given, FlightScriptReader* script, std::uint32_t clock,
                std::uint32_t& seed, std::string& error) {
    if (!given && script != nullptr && !script->ReadSeedHeader(given, error)) {
        return false;
    }
    seed = given.value_or(clock);
    return true;
}

ScriptedFlight::ScriptedFlight(FlightDriver& driver, FlightScriptReader* script, bool marked,
                               std::int64_t frames)
    : driver_(driver), script_(script), marked_(marked), total_(frames), recording_(!marked) {}

void ScriptedFlight::Finish() {
    if (stepOwed_) {
        // Cleared before stepping, so a Next after Finish doesn't take the same step twice.
        stepOwed_ = false;
        driver_.Step(owed_);
    }
}

ScriptedFlight::Status ScriptedFlight::Next(std::string& error) {
    Finish();
    while (!done_ && (total_ == 0 || frames_ < total_)) {
        FlightStep step;
        if (script_ != nullptr) {
            const FlightScriptReader::Status status = script_->Next(step, error);
            if (status == FlightScriptReader::Status::kError) {
                done_ = true;
                return Status::kError;
            }
            if (status == FlightScriptReader::Status::kStart) {
                recording_ = true;
                continue;
            }
            if (status == FlightScriptReader::Status::kEnd) {
                // With a frame count, idle steps fill the rest: 3 unmarked steps and a total of 5
                // give 2 idle frames.
                script_ = nullptr;
                step = FlightStep{};
                if (total_ == 0) {
                    // The frame after the last step ends a recording that
                    // began at a start marker.
                    done_ = true;
                    if (!marked_) {
                        return Status::kEnd;
                    }
                    // No step is owed for this frame: with 2 steps before the marker and 3 after,
                    // it is frame 4.
                    driver_.Render();
                    ++frames_;
                    return Status::kFrame;
                }
            }
        }
        driver_.Render();
        if (recording_) {
            ++frames_;
            stepOwed_ = true;
            owed_ = step;
            return Status::kFrame;
        }
        // Frames before the marker step at once and don't count towards total_.
        driver_.Step(step);
    }
    done_ = true;
    return Status::kEnd;
}

}  // namespace flyover
