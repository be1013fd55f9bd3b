#include "window/analog_steering.h"

#include <cmath>
#include <limits>

namespace flyover {
namespace {

double Clamp(double value) {
    if (std::isnan(value)) {
        return 0.0;
    }
    return value < -1.0 ? -1.0 : value > 1.0 ? 1.0 : value;
}

std::int64_t AddNudge(std::int64_t nudge, int notches, std::int32_t perNotch) {
    // Held within the 32-bit range, so the sum below never overflows.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t sum = nudge + std::int64_t{notches} * perNotch;
    return sum > kLimit ? kLimit : sum < -kLimit ? -kLimit : sum;
}

// The whole units nearest to `owed` for this step; `owed` keeps the rest, at
// most half a unit either way. |owed| stays below half a unit plus one step's
// worth, far inside the 64-bit range, so the conversion is defined.
std::int64_t TakeWhole(double& owed) {
    const double whole = std::round(owed);
    owed -= whole;
    return static_cast<std::int64_t>(whole);
}

std::int32_t ToInput(std::int64_t value) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value > kMax ? kMax : value < kMin ? kMin : value);
}

}  // namespace

double ShapeDeflection(double raw, double deadZone) {
    const double value = Clamp(raw);
    if (!(deadZone > 0.0)) {
        return value;
    }
    if (deadZone >= 1.0) {
        return 0.0;
    }
    const double magnitude = std::fabs(value);
    if (magnitude <= deadZone) {
        return 0.0;
    }
    const double shaped = (magnitude - deadZone) / (1.0 - deadZone);
    return value < 0.0 ? -shaped : shaped;
}

AnalogSteering::AnalogSteering(int stepsPerSecond) {
    const double steps = stepsPerSecond > 0 ? stepsPerSecond : 1;
    turnPerStep_ = kKeyStepsPerSecondAtFull * kTurnInputPerKeyStep / steps;
    speedPerStep_ = kKeyStepsPerSecondAtFull * kSpeedInputPerKeyStep / steps;
}

void AnalogSteering::SetDeflection(double turn, double speed) {
    turn_ = Clamp(turn);
    speed_ = Clamp(speed);
}

void AnalogSteering::AddNotches(int speedNotches, int turnNotches) {
    speedNudge_ = AddNudge(speedNudge_, speedNotches, kSpeedInputPerKeyStep);
    turnNudge_ = AddNudge(turnNudge_, turnNotches, kTurnInputPerKeyStep);
}

StepInputs AnalogSteering::Next() {
    turnOwed_ += turn_ * turnPerStep_;
    speedOwed_ += speed_ * speedPerStep_;
    StepInputs inputs;
    inputs.turn = ToInput(TakeWhole(turnOwed_) + turnNudge_);
    inputs.speed = ToInput(TakeWhole(speedOwed_) + speedNudge_);
    turnNudge_ = 0;
    speedNudge_ = 0;
    return inputs;
}

void AnalogSteering::Reset() {
    turn_ = 0.0;
    speed_ = 0.0;
    turnOwed_ = 0.0;
    speedOwed_ = 0.0;
    turnNudge_ = 0;
    speedNudge_ = 0;
}

}  // namespace flyover
