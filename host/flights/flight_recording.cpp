/*
 * Turns a flight history into a script file whose seed comment ReadSeedHeader can take back. Begin
 * opens the file and remembers the path and start step, and no text goes in before Finish, which
 * writes it all and commits. Holding a file is what makes a recording active.
 */
#include "flights/flight_recording.h"

namespace flyover {

bool FlightRecording::Begin(const std::string& path, std::int64_t startAt, std::string& error) {
    Abandon();
    auto file = std::make_unique<AtomicFile>();
    if (!file->Open(path, error)) {
        return false;
    }
    file_ = std::move(file);
    path_ = path;
    startAt_ = startAt;
    return true;
}

bool FlightRecording::Finish(std::uint32_t seed, const FlightHistory& history, std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    FlightScriptWriter writer(file_->Sink());
    // The chain stops at the first write that fails. The start step is capped at the history's
    // length, so 50 with 40 steps is passed as 40.
    const bool written =
        writer.WriteComment("flyover flight: 70 steps a second, a line per step or run (*N)") &&
        writer.WriteComment("watch: flyover play " + path_) &&
        writer.WriteComment("render: flyover record --script " + path_ + " --gif flyover.gif") &&
        writer.WriteComment("the steps before 'start' fly the session up to the recording") &&
        writer.WriteComment("seed " + std::to_string(seed)) &&
        history.Write(writer, startAt_ < history.steps() ? startAt_ : history.steps());
    if (!written) {
        error = file_->writeError();
        Abandon();
        return false;
    }
    const bool committed = file_->Commit(error);
    file_.reset();
    return committed;
}

void FlightRecording::Abandon() {
    if (file_ != nullptr) {
        file_->Abandon();
        file_.reset();
    }
}

}  // namespace flyover
