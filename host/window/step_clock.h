// StepClock: a fixed simulation rate on a free-running counter.
//
// The fly-over advances by whole steps at a fixed rate (kStepsPerSecond),
// whatever the rate at which the window is drawn: a 144 Hz screen shows the
// same flight as a 60 Hz one, only with more repeated frames. The clock turns
// the time since the last call into the number of steps owed now, carrying
// the remainder exactly: it counts in units of 1 / (ticksPerSecond *
// stepsPerSecond) seconds, so that no rounding drifts. After a stall (the
// window dragged, the machine suspended) it owes at most `maxCatchUp` steps
// and forgets the rest, so that catching up never spirals into ever longer
// frames. `now` is any monotonic counter with `ticksPerSecond` ticks a second
// (SDL_GetPerformanceCounter in the window); it must not go backwards.
#pragma once

#include <cstdint>

namespace flyover {

inline constexpr int kStepsPerSecond = 70;
inline constexpr int kMaxCatchUpSteps = 10;

class StepClock {
  public:
    StepClock(std::uint64_t ticksPerSecond, int stepsPerSecond, int maxCatchUp);

    // Starts counting at `now` with nothing owed: at the start and after a
    // pause, whose time is not to be made up.
    void Restart(std::uint64_t now);

    // The steps owed at `now`, from 0 to maxCatchUp; they count as done.
    int StepsDue(std::uint64_t now);

    // Ticks from the last StepsDue (or Restart) until the next step falls
    // due, at least 1.
    std::uint64_t TicksToNextStep() const;

  private:
    std::uint64_t ticksPerSecond_;
    std::uint64_t stepsPerSecond_;
    int maxCatchUp_;
    std::uint64_t last_ = 0;
    // Time owed, in ticks times steps per second; below ticksPerSecond_
    // after every call, which is less than one step.
    std::uint64_t owed_ = 0;
};

}  // namespace flyover
