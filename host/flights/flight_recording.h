// FlightRecording: the window's flight written down as a flight script
// (host/flights/flight_script.h), for `flyover play` and
// `flyover record --script`.
//
// A replay starts a fresh view with the script's seed, and what the view
// shows depends on all it did before, so the file holds the session's whole
// history (host/flights/flight_history.h) from the view's construction, with
// the start marker where the recording began: replays show the recorded part
// alone, from the frame that was on show when recording began to the one on
// show when it ended. The file starts with comment lines, among them the seed
// header "# seed N" that replays honour when given no --seed. It is atomic
// (host/files/atomic_file.h): Begin creates it, so that an unwritable folder
// shows at once, and it appears only when Finish has written and committed
// it; a failure leaves nothing behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/atomic_file.h"
#include "flights/flight_history.h"

namespace flyover {

class FlightRecording {
  public:
    // Starts a recording at step `startAt` of the history. False with
    // `error` (one line) when the file cannot be created.
    bool Begin(const std::string& path, std::int64_t startAt, std::string& error);
    // Writes the view's history (built with `seed`) and commits the file;
    // false with `error` when that fails, and nothing is left behind.
    // Inactive afterwards either way.
    bool Finish(std::uint32_t seed, const FlightHistory& history, std::string& error);
    void Abandon();

    bool active() const { return file_ != nullptr; }
    std::int64_t startAt() const { return startAt_; }
    const std::string& path() const { return path_; }

  private:
    std::unique_ptr<AtomicFile> file_;
    std::string path_;
    std::int64_t startAt_ = 0;
};

}  // namespace flyover
