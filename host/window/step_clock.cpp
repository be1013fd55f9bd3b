/*
 * Converts counter readings into whole steps. Restart sets the starting point, StepsDue moves it
 * on and keeps the fraction in owed_, and TicksToNextStep reads that fraction.
 */
#include "window/step_clock.h"

namespace flyover {

StepClock::StepClock(std::uint64_t ticksPerSecond, int stepsPerSecond, int maxCatchUp)
    : ticksPerSecond_(ticksPerSecond > 0 ? ticksPerSecond : 1),
      stepsPerSecond_(stepsPerSecond > 0 ? static_cast<std::uint64_t>(stepsPerSecond) : 1),
      maxCatchUp_(maxCatchUp > 0 ? maxCatchUp : 1) {}

void StepClock::Restart(std::uint64_t now) {
    last_ = now;
    owed_ = 0;
}

int StepClock::StepsDue(std::uint64_t now) {
    std::uint64_t elapsed = now > last_ ? now - last_ : 0;
    last_ = now;
    // Anything beyond the catch-up limit is forgotten anyway; capping first
    // keeps the product below 2^64 after the longest stall.
    const std::uint64_t limit = ticksPerSecond_ * static_cast<std::uint64_t>(maxCatchUp_ + 1);
    if (elapsed > limit) {
        elapsed = limit;
    }
    // At 1000 ticks and 70 steps a second, 20 ticks add 1400: one step due, 400 kept.
    owed_ += elapsed * stepsPerSecond_;
    std::uint64_t due = owed_ / ticksPerSecond_;
    owed_ -= due * ticksPerSecond_;
    if (due > static_cast<std::uint64_t>(maxCatchUp_)) {
        due = static_cast<std::uint64_t>(maxCatchUp_);
    }
    return static_cast<int>(due);
}

std::uint64_t StepClock::TicksToNextStep() const {
    const std::uint64_t missing = ticksPerSecond_ - owed_;
    // Rounds up: with 400 owed, 600 / 70 gives 9 ticks.
    return (missing + stepsPerSecond_ - 1) / stepsPerSecond_;
}

}  // namespace flyover
