// Analog steering: the mouse and a gamepad stick as the module's two inputs.
//
// Step takes two integer inputs, turn and speed, that add to the camera's
// turn rate and speed (each times 0.001), on top of what the arrow keys do:
// one key step is a turn input of 5 or a speed input of 4096000. A pointer's
// or stick's deflection, from -1 to 1 on each axis, asks for a steady change
// per second: full deflection is kKeyStepsPerSecondAtFull key steps a second,
// gentle next to a held key (70 key steps a second) and fine enough to aim.
// Turn rate and speed never decay in the module, so letting go holds them;
// steering the other way takes them back.
//
// At 70 steps a second a full turn deflection is worth 1/7 of an input unit
// per step, so AnalogSteering carries what it owes from step to step and
// hands out whole units when they add up: the sum of the inputs since the
// start stays within half a unit of the exact amount. Wheel notches nudge at
// once: one notch is one key step of speed (or, sideways, of turn) in the
// next step's inputs.
#pragma once

#include <cstdint>

namespace flyover {

inline constexpr double kKeyStepsPerSecondAtFull = 2.0;
inline constexpr std::int32_t kTurnInputPerKeyStep = 5;
inline constexpr std::int32_t kSpeedInputPerKeyStep = 4096000;
// The mouse's (and the page's pointer's) dead zone, a twentieth of the way
// from the picture's centre to its edge.
inline constexpr double kMouseDeadZone = 0.05;

// Clamps `raw` to -1 ... 1, ignores the `deadZone` around 0 (so that a hand
// at rest or a worn stick does not drift) and stretches the rest back to the
// full range, so that the response starts at 0 at the dead zone's edge.
double ShapeDeflection(double raw, double deadZone);

struct StepInputs {
    std::int32_t turn = 0;
    std::int32_t speed = 0;
};

class AnalogSteering {
  public:
    explicit AnalogSteering(int stepsPerSecond);

    // The deflection from now on: turn > 0 steers right, speed > 0 speeds
    // up; each is clamped to -1 ... 1.
    void SetDeflection(double turn, double speed);

    // Wheel notches: speedNotches > 0 faster, turnNotches > 0 to the right.
    void AddNotches(int speedNotches, int turnNotches);

    // The inputs for the next step; uses up the notches.
    StepInputs Next();

    // Forgets the deflection, the notches and what is owed: after a new
    // landscape or a pause.
    void Reset();

  private:
    double turnPerStep_;  // input units per step at full deflection
    double speedPerStep_;
    double turn_ = 0.0;  // deflections
    double speed_ = 0.0;
    double turnOwed_ = 0.0;  // at most half a unit after every Next
    double speedOwed_ = 0.0;
    std::int64_t turnNudge_ = 0;
    std::int64_t speedNudge_ = 0;
};

}  // namespace flyover
