// FlightRecording: the window's flight written down as a flight script
// (host/flights/flight_script.h), one line per step, for `flyover record --script`.
//
// A replay starts a fresh view with the script's seed, so a recording must
// begin on a freshly built view: Begin is called right after the view has been
// (re)built with `seed`, and its first line is the step that follows. The
// file starts with comment lines, among them the seed header "# seed N"
// that `flyover record` honours when it is given no --seed. The file is
// atomic (host/output/atomic_file.h): it appears when Finish commits it, and a
// failed write abandons the whole recording.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "flights/flight_script.h"
#include "output/atomic_file.h"

namespace flyover {

class FlightRecording {
  public:
    // False with `error` (one line) when the file cannot be created.
    bool Begin(const std::string& path, std::uint32_t seed, std::string& error);
    // False with `error` when the line cannot be written; the recording is
    // then abandoned and inactive.
    bool Add(const FlightStep& step, std::string& error);
    // Commits the file; false with `error` when that fails, and nothing is
    // left behind. Inactive afterwards either way.
    bool Finish(std::string& error);
    void Abandon();

    bool active() const { return file_ != nullptr; }
    std::int64_t steps() const { return steps_; }
    const std::string& path() const { return path_; }

  private:
    std::unique_ptr<AtomicFile> file_;
    std::string path_;
    std::int64_t steps_ = 0;
};

}  // namespace flyover
