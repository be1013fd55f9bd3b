/*
 * Advances a by-value copy of the flight state by one step and returns it. Position and heading
 * move first, with the speed and turn rate the state came in with; inputs and keys change those
 * rates afterwards. A turn input therefore reaches the heading one step later and the path one
 * step after that.
 */
#include "flight/steering.h"

#include "common/trig.h"
#include "platform/platform.h"

namespace tv {
namespace {

constexpr float kInputFactor = 0.001f;
constexpr float kKeyTurnStep = 0.005f;

}  // namespace

FlightState StepFlight(FlightState s, std::int32_t turnInput, std::int32_t speedInput) {
    const double heading = s.heading;
    const double speed = s.speed;
    const double movedX = Cosine(heading) * speed + static_cast<double>(s.posX);
    const double movedY = Sine(heading) * speed + static_cast<double>(s.posY);
    s.posX = PositionFromDouble(movedX);
    s.posY = PositionFromDouble(movedY);

    s.heading = static_cast<float>(static_cast<double>(s.turnRate) + heading);

    // Inputs of 2 and 3000 add about 0.002 to the turn rate and about 3 to the speed.
    s.turnRate =
        static_cast<float>(static_cast<double>(s.turnRate) +
                           static_cast<double>(turnInput) * static_cast<double>(kInputFactor));
    s.speed =
        static_cast<float>(static_cast<double>(s.speed) +
                           static_cast<double>(speedInput) * static_cast<double>(kInputFactor));

    // Opposite keys are tested independently, so holding both applies both changes.
    if (KeyHeld(kKeyLeft)) {
        s.turnRate =
            static_cast<float>(static_cast<double>(s.turnRate) - static_cast<double>(kKeyTurnStep));
    }
    if (KeyHeld(kKeyRight)) {
        s.turnRate =
            static_cast<float>(static_cast<double>(s.turnRate) + static_cast<double>(kKeyTurnStep));
    }
    if (KeyHeld(kKeyUp)) {
        s.speed = static_cast<float>(static_cast<double>(s.thrust) + static_cast<double>(s.speed));
    }
    if (KeyHeld(kKeyDown)) {
        s.speed = static_cast<float>(static_cast<double>(s.speed) - static_cast<double>(s.thrust));
    }
    return s;
}

}  // namespace tv
