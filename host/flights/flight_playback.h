// FlightPlayback: a flight script loaded to be watched in the window
// (`flyover play`), with the controls of a player: pause and single steps are
// the window's, the speed and the position are kept here.
//
// Load reads the whole script at once, so that a bad line is reported before
// anything flies, into a FlightHistory (runs of equal steps, so a long flight
// costs little memory). A script with a start marker (startAt() steps before
// it) is shown from the marker: the window flies the steps before it without
// showing them, then plays the rest. After the last step the flight is the
// user's. The speed runs from 1/4 to 8 times real time in doublings, kept as
// a count of quarters (1 ... 32).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flights/flight_history.h"

namespace flyover {

class FlightPlayback {
  public:
    static constexpr int kNormalQuarters = 4;
    static constexpr int kSlowestQuarters = 1;
    static constexpr int kFastestQuarters = 32;

    // False with `error` (one line, "FILE:LINE: ..." for a bad line) when the
    // script cannot be read or is bad.
    bool Load(const std::string& path, std::string& error);

    // The script's seed header, if it has one.
    std::optional<std::uint32_t> seed() const { return seed_; }
    // The steps before the start marker; 0 without one.
    std::int64_t startAt() const { return startAt_; }
    std::int64_t steps() const { return steps_.steps(); }
    const std::string& name() const { return name_; }

    // Back to the script's first step, at normal speed.
    void Rewind();
    // The next step, and the position moved on; false once the script is
    // over.
    bool Next(FlightStep& step);
    bool playing() const { return cursor_.step < steps_.steps(); }
    std::int64_t position() const { return cursor_.step; }

    int quarters() const { return quarters_; }
    void Faster();
    void Slower();
    void NormalSpeed() { quarters_ = kNormalQuarters; }
    // "1/4x", "1/2x", "1x", "2x", ... "8x".
    std::string SpeedName() const;

  private:
    FlightHistory steps_;
    FlightHistory::Cursor cursor_;
    std::optional<std::uint32_t> seed_;
    std::int64_t startAt_ = 0;
    std::string name_;
    int quarters_ = kNormalQuarters;
};

}  // namespace flyover
