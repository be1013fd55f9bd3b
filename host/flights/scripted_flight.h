// ScriptedFlight: the frames that a recording of a flight script shows, in
// the order `flyover record` flies them, for every host that records one
// (flyover's recorder, the web page's check mode).
//
// Every frame is a Render followed by its frame's step, the script's next
// one or, after the script's end (or without a script), an idle one. A
// script with a start marker is recorded from there: the steps before it are
// flown unseen, and without a frame count the recording ends on the frame
// after the last step, the one on show when the script was made. Without a
// start marker the recording starts at the first frame and, without a frame
// count, ends with the last step's frame.
//
// The seed a flight is flown with comes, in this order, from the one given
// (flyover's --seed, the page's address), from the script's seed header, or
// from the clock; ChooseSeed reads the header only when no seed is given (the
// header is then a comment, as any other).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flights/flight_script.h"
#include "flights/flight_view.h"

namespace flyover {

// Reads `script` to its end: true with `marked` when it has a start marker,
// false with `error` at its first bad line.
bool HasStartMarker(FlightScriptReader& script, bool& marked, std::string& error);

// `given`, else the seed header of `script` (null: no script), else `clock`.
// False with `error` for a bad header.
bool ChooseSeed(std::optional<std::uint32_t> given, FlightScriptReader* script, std::uint32_t clock,
                std::uint32_t& seed, std::string& error);

class ScriptedFlight {
  public:
    enum class Status { kFrame, kEnd, kError };

    // `script`: null for none, else read up to its first step (past the
    // seed header, if it was read); `marked`: whether it has a start marker
    // (HasStartMarker); `frames`: how many frames to record, 0 for as many
    // as the script has (which needs a script).
    ScriptedFlight(FlightDriver& driver, FlightScriptReader* script, bool marked,
                   std::int64_t frames);

    // Flies on to the next frame to record and renders it: kFrame, the frame
    // then in the driver's buffer until the next call; kEnd once the
    // recording is over; kError with `error`, the script's bad line.
    Status Next(std::string& error);
    // Takes the step of the frame last given, as the next Next would first:
    // when the recording stops early, so that the view ends where a whole
    // recording of as many frames would.
    void Finish();

    // The frames given so far.
    std::int64_t frames() const { return frames_; }

  private:
    FlightDriver& driver_;
    FlightScriptReader* script_;
    bool marked_;
    std::int64_t total_;
    std::int64_t frames_ = 0;
    bool recording_;
    bool done_ = false;
    bool stepOwed_ = false;
    FlightStep owed_;
};

}  // namespace flyover
