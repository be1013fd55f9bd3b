#include "flights/flight_recording.h"

namespace flyover {

bool FlightRecording::Begin(const std::string& path, std::uint32_t seed, std::string& error) {
    Abandon();
    auto file = std::make_unique<AtomicFile>();
    if (!file->Open(path, error)) {
        return false;
    }
    FlightScriptWriter writer(file->Sink());
    if (!writer.WriteComment("flyover flight: one line per step, 70 steps a second") ||
        !writer.WriteComment("replay: flyover record --script " + path + " --gif flyover.gif") ||
        !writer.WriteComment("seed " + std::to_string(seed))) {
        error = file->writeError();
        file->Abandon();
        return false;
    }
    file_ = std::move(file);
    path_ = path;
    steps_ = 0;
    return true;
}

bool FlightRecording::Add(const FlightStep& step, std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    if (!FlightScriptWriter(file_->Sink()).Write(step)) {
        error = file_->writeError();
        Abandon();
        return false;
    }
    ++steps_;
    return true;
}

bool FlightRecording::Finish(std::string& error) {
    if (file_ == nullptr) {
        return true;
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
