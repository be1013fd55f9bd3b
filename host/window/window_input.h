// WindowInput: what the window's user steers with, gathered into one step.
//
// Before every step NextStep reads the arrow keys and a gamepad's D-pad (held
// through the host's key hook during the step), and turns the mouse, while
// its left button is held, and a gamepad's left stick into the turn and speed
// inputs (window/analog_steering.h); wheel notches since the last step nudge
// the speed (sideways: the turn). Handle takes the SDL events that change
// this state and leaves the others alone. The first gamepad found is used,
// also one plugged in later. SDL types only in the source file.
#pragma once

#include <cstdint>
#include <optional>

#include "flights/flight_script.h"
#include "window/analog_steering.h"
#include "window/key_bindings.h"
#include "window/window_display.h"
#include "window/window_flight.h"

union SDL_Event;
// SDL's own name for SDL_GameController, declared as SDL declares it.
struct _SDL_GameController;  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace flyover {

// SDL's key code (an SDL_Keycode) as a key of the key table; none for the
// keys that the table does not know.
std::optional<Key> KeyOfSdl(std::int32_t code);

class WindowInput final : public WindowSteering {
  public:
    explicit WindowInput(const WindowDisplay& display);
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;
    ~WindowInput() override;

    void OpenFirstGamepad();
    void Handle(const SDL_Event& event);
    FlightStep NextStep() override;

    // A new flight: no deflection carried over, no notches owed.
    void Reset() override;
    // After a pause: a half-step of deflection is forgotten rather than paid
    // out at once.
    void ForgetDeflection() override;

  private:
    void OpenGamepad(int index);
    void CloseGamepad();

    const WindowDisplay& display_;
    AnalogSteering analog_;
    _SDL_GameController* gamepad_ = nullptr;
    bool mouseSteering_ = false;
    int mouseX_ = 0;
    int mouseY_ = 0;
    int speedNotches_ = 0;
    int turnNotches_ = 0;
};

}  // namespace flyover
