/*
 * Gathers mouse, wheel, keyboard and gamepad input from SDL into one FlightStep at a time. Handle
 * records what events change, such as the pointer's position and the wheel notches, and opens or
 * closes the gamepad. NextStep joins that record with the keys and the stick as they stand at the
 * call, and lets analog_ turn the sums into whole step inputs. SDL refreshes its key state while
 * it pumps events, so these must be processed between steps for the keys to be current.
 */
#include "window/window_input.h"

#include <SDL.h>

#include <utility>

#include "window/step_clock.h"

namespace flyover {
namespace {

// SDL's key codes of the keys in the key table (window/key_bindings.h).
constexpr std::pair<SDL_Keycode, Key> kSdlKeys[] = {
    {SDLK_ESCAPE, Key::kEscape},
    {SDLK_F1, Key::kF1},
    {SDLK_F11, Key::kF11},
    {SDLK_F12, Key::kF12},
    {SDLK_RETURN, Key::kReturn},
    {SDLK_KP_ENTER, Key::kKeypadEnter},
    {SDLK_SPACE, Key::kSpace},
    {SDLK_PERIOD, Key::kPeriod},
    {SDLK_LEFTBRACKET, Key::kLeftBracket},
    {SDLK_RIGHTBRACKET, Key::kRightBracket},
    {SDLK_KP_PLUS, Key::kKeypadPlus},
    {SDLK_KP_MINUS, Key::kKeypadMinus},
    {SDLK_BACKSPACE, Key::kBackspace},
    {SDLK_HOME, Key::kHome},
    {SDLK_f, Key::kF},
    {SDLK_h, Key::kH},
    {SDLK_n, Key::kN},
    {SDLK_r, Key::kR},
    {SDLK_LEFT, Key::kLeft},
    {SDLK_RIGHT, Key::kRight},
    {SDLK_UP, Key::kUp},
    {SDLK_DOWN, Key::kDown},
};
// On the scale of an axis value divided by 32767, so about 6553 raw units.
constexpr double kStickDeadZone = 0.2;

}  // namespace

std::optional<Key> KeyOfSdl(std::int32_t code) {
    for (const auto& [sdl, key] : kSdlKeys) {
        if (sdl == code) {
            return key;
        }
    }
    return std::nullopt;
}

WindowInput::WindowInput(const WindowDisplay& display)
    : display_(display), analog_(kStepsPerSecond) {}

// Closing the gamepad calls SDL, so this object must go before SDL is shut down.
WindowInput::~WindowInput() {
    CloseGamepad();
}

void WindowInput::OpenFirstGamepad() {
    // A device that is no game controller, or fails to open, leaves gamepad_ null and the search
    // goes on.
    for (int i = 0; i < SDL_NumJoysticks() && gamepad_ == nullptr; ++i) {
        OpenGamepad(i);
    }
}

void WindowInput::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                mouseSteering_ = true;
                mouseX_ = event.button.x;
                mouseY_ = event.button.y;
                // Keep steering when the pointer leaves the window.
                SDL_CaptureMouse(SDL_TRUE);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                mouseSteering_ = false;
                SDL_CaptureMouse(SDL_FALSE);
            }
            break;
        case SDL_MOUSEMOTION:
            mouseX_ = event.motion.x;
            mouseY_ = event.motion.y;
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports its values negated; the sign undoes that, so a flipped y of
            // -1 counts as +1 speed notch.
            const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            speedNotches_ += sign * event.wheel.y;
            turnNotches_ += sign * event.wheel.x;
            break;
        }
        case SDL_WINDOWEVENT:
            // The button's release may go to another window from here on, which would leave the
            // mouse steering.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                mouseSteering_ = false;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (gamepad_ == nullptr) {
                OpenGamepad(event.cdevice.which);
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // On removal `which` is an instance id, whereas on adding it is a device index; hence
            // the comparison with the open gamepad's own id, which ignores other devices being
            // unplugged.
            if (gamepad_ != nullptr &&
                event.cdevice.which ==
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad_))) {
                CloseGamepad();
            }
            break;
        default:
            break;
    }
}

FlightStep WindowInput::NextStep() {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    KeySet held;
    for (const KeyBinding& binding : KeyBindings()) {
        if (IsHeld(binding.action) && (binding.windows & kSdlWindow) != 0) {
            for (const auto& [sdl, key] : kSdlKeys) {
                // SDL's state array is indexed by scancode, so the key code is translated through
                // the current keyboard layout. An arrow bound to several keys is held while at
                // least one of them is down.
                if (key == binding.key && keys[SDL_GetScancodeFromKey(sdl)] != 0) {
                    HeldArrow(held, binding.action) = true;
                }
            }
        }
    }

    double turn = 0.0;
    double speed = 0.0;
    if (mouseSteering_) {
        // The last position seen is used again in each step, so a resting pointer keeps steering
        // while the button is held.
        const PictureOffset offset = display_.PointerOffset(mouseX_, mouseY_);
        turn += ShapeDeflection(offset.x, kMouseDeadZone);
        speed += ShapeDeflection(offset.y, kMouseDeadZone);
    }
    if (gamepad_ != nullptr) {
        const auto axis = [this](SDL_GameControllerAxis which) {
            return SDL_GameControllerGetAxis(gamepad_, which) / 32767.0;
        };
        // Added to the mouse's share, so both devices can steer in the same step.
        turn += ShapeDeflection(axis(SDL_CONTROLLER_AXIS_LEFTX), kStickDeadZone);
        // The stick's y grows downwards; pushing it away speeds up.
        speed -= ShapeDeflection(axis(SDL_CONTROLLER_AXIS_LEFTY), kStickDeadZone);
        const auto button = [this](SDL_GameControllerButton which) {
            return SDL_GameControllerGetButton(gamepad_, which) != 0;
        };
        held.left = held.left || button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        held.right = held.right || button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        held.up = held.up || button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        held.down = held.down || button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    }
    analog_.SetDeflection(turn, speed);
    analog_.AddNotches(speedNotches_, turnNotches_);
    // Handed over to analog_ above; cleared so that the next step does not count them again.
    speedNotches_ = 0;
    turnNotches_ = 0;
    const StepInputs inputs = analog_.Next();

    // Step(0, 0) is StepIdle; writing it so keeps recordings short.
    FlightStep step;
    // A held arrow alone makes the step non-idle, even with turn and speed 0, because the keys
    // travel only in such a step.
    if (inputs.turn != 0 || inputs.speed != 0 || held != KeySet{}) {
        step.idle = false;
        step.turn = inputs.turn;
        step.speed = inputs.speed;
        step.keys = held;
    }
    return step;
}

void WindowInput::Reset() {
    analog_.Reset();
    speedNotches_ = 0;
    turnNotches_ = 0;
}

// Unlike Reset, this keeps the notches that Handle has counted since the last step; they go into
// the next one.
void WindowInput::ForgetDeflection() {
    analog_.Reset();
}

void WindowInput::OpenGamepad(int index) {
    if (SDL_IsGameController(index)) {
        gamepad_ = SDL_GameControllerOpen(index);
    }
}

void WindowInput::CloseGamepad() {
    if (gamepad_ != nullptr) {
        SDL_GameControllerClose(gamepad_);
        // Null lets a gamepad plugged in later be opened, and keeps the destructor from closing
        // this one twice.
        gamepad_ = nullptr;
    }
}

}  // namespace flyover
