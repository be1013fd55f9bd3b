/*
 * Answers what a key does and how it is called by scanning two constant tables that share the Key
 * column: one holds each key's names, the other its action, its windows and where it is shown.
 * BoundAction reads the bindings from the key's side, KeyLabel from the action's side, and LabelOf
 * turns a key into words. Both help texts are put together from KeyLabel, and the page's JSON
 * joins the two tables. The tables are constant, so calls may come in any order. A new key needs a
 * row in both tables, and a new action a page name at its enumerator's position.
 */
#include "window/key_bindings.h"

#include <iterator>

namespace flyover {
namespace {

// Columns are the key, its label and its web name. Lookups go by the key field, so the order of
// rows does not matter, but a key should have one row: LabelOf stops at the first, while
// PageKeyTableJson writes an entry for each one that matches.
constexpr KeyName kKeyNames[] = {
    {Key::kEscape, "Esc", "Escape"},
    {Key::kF1, "F1", "F1"},
    {Key::kF11, "F11", "F11"},
    {Key::kF12, "F12", "F12"},
    {Key::kReturn, "Enter", "Enter"},
    {Key::kKeypadEnter, "Keypad Enter", nullptr},
    {Key::kSpace, "Space", " "},
    {Key::kPeriod, ".", "."},
    {Key::kLeftBracket, "[", "["},
    {Key::kRightBracket, "]", "]"},
    {Key::kKeypadPlus, "Keypad +", nullptr},
    {Key::kKeypadMinus, "Keypad -", nullptr},
    {Key::kBackspace, "Backspace", "Backspace"},
    {Key::kHome, "Home", "Home"},
    {Key::kF, "F", "f"},
    {Key::kH, "H", "h"},
    {Key::kN, "N", "n"},
    {Key::kR, "R", "r"},
    {Key::kLeft, "Left", "ArrowLeft"},
    {Key::kRight, "Right", "ArrowRight"},
    {Key::kUp, "Up", "ArrowUp"},
    {Key::kDown, "Down", "ArrowDown"},
};

// In the order the help and the overlay name them. The page has no F11 (the
// browser's own) and no Esc (it leaves full screen): F is its full screen.
constexpr KeyBinding kKeyBindings[] = {
    {Key::kLeft, false, KeyAction::kTurnLeft, kNativeWindows | kPage, kShownEverywhere},
    {Key::kRight, false, KeyAction::kTurnRight, kNativeWindows | kPage, kShownEverywhere},
    {Key::kUp, false, KeyAction::kSpeedUp, kNativeWindows | kPage, kShownEverywhere},
    {Key::kDown, false, KeyAction::kSlowDown, kNativeWindows | kPage, kShownEverywhere},
    {Key::kSpace, false, KeyAction::kPause, kNativeWindows | kPage, kShownEverywhere},
    {Key::kPeriod, false, KeyAction::kStepOnce, kSdlWindow, kShownEverywhere},
    {Key::kN, false, KeyAction::kNewLandscape, kNativeWindows | kPage, kShownEverywhere},
    {Key::kR, false, KeyAction::kRecord, kNativeWindows | kPage, kShownEverywhere},
    {Key::kF12, false, KeyAction::kScreenshot, kNativeWindows, kShownEverywhere},
    {Key::kF11, false, KeyAction::kFullscreen, kNativeWindows, kShownEverywhere},
    {Key::kReturn, true, KeyAction::kFullscreen, kNativeWindows, kShownInHelp},
    {Key::kKeypadEnter, true, KeyAction::kFullscreen, kSdlWindow, kShownNowhere},
    {Key::kF, false, KeyAction::kFullscreen, kPage, kShownNowhere},
    {Key::kLeftBracket, false, KeyAction::kSlower, kSdlWindow, kShownEverywhere},
    {Key::kKeypadMinus, false, KeyAction::kSlower, kSdlWindow, kShownNowhere},
    {Key::kRightBracket, false, KeyAction::kFaster, kSdlWindow, kShownEverywhere},
    {Key::kKeypadPlus, false, KeyAction::kFaster, kSdlWindow, kShownNowhere},
    {Key::kBackspace, false, KeyAction::kRestart, kSdlWindow, kShownEverywhere},
    {Key::kHome, false, KeyAction::kRestart, kSdlWindow, kShownInHelp},
    {Key::kF1, false, KeyAction::kShowKeys, kSdlWindow, kShownEverywhere},
    {Key::kH, false, KeyAction::kShowKeys, kSdlWindow, kShownEverywhere},
    {Key::kEscape, false, KeyAction::kQuit, kNativeWindows, kShownEverywhere},
};

// The page's names of the actions.
constexpr const char* kPageActionNames[] = {
    "turnLeft", "turnRight",    "speedUp", "slowDown",   "pause",
    "stepOnce", "newLandscape", "record",  "screenshot", "fullscreen",
    "slower",   "faster",       "restart", "showKeys",   "quit",
};
// The names are indexed by the action's number, so kQuit has to stay the last enumerator: it is
// 14, which asks for 15 names. This checks the count only; two names in swapped places would still
// compile.
static_assert(std::size(kPageActionNames) == static_cast<std::size_t>(KeyAction::kQuit) + 1);

// The Windows window takes no gamepad.
#if defined(_WIN32)
constexpr const char* kGamepadHelp = "";
#else
// Ends in a newline because WindowHelp puts it between two whole lines; the empty string above
// then drops the entry without leaving a blank line.
constexpr const char* kGamepadHelp =
    "  gamepad     left stick as the mouse, D-pad as the arrow keys,\n"
    "              Start pauses, Back starts a new landscape\n";
#endif

const char* LabelOf(Key key) {
    for (const KeyName& name : kKeyNames) {
        if (name.key == key) {
            return name.label;
        }
    }
    // Reached only for a key without a row in kKeyNames; the help then shows a question mark
    // instead of failing.
    return "?";
}

}  // namespace

// The span views a static array, so it stays valid for the whole run and callers need not copy it.
std::span<const KeyBinding> KeyBindings() {
    return kKeyBindings;
}

std::span<const KeyName> KeyNames() {
    return kKeyNames;
}

// The first matching row wins. Each key has one row at present, so order decides nothing here yet;
// it would if a key got a second row, say one with Alt and one without.
std::optional<KeyAction> BoundAction(Key key, bool alt, KeyWindows window) {
    for (const KeyBinding& binding : kKeyBindings) {
        // Alt is demanded only by rows that set it: Enter alone does nothing, Alt+Enter is full
        // screen, and F11 works with Alt or without. `window` is tested as a bit, so Alt with the
        // keypad's Enter, bound in kSdlWindow (1) only, gives no action for kWin32Window (2 & 1 is
        // 0).
        if (binding.key == key && (alt || !binding.alt) && (binding.windows & window) != 0) {
            return binding.action;
        }
    }
    return std::nullopt;
}

// These four have a field in KeySet that HeldArrow can return. Another held action would need a
// case there as well, and the page learns of it through the "held" value in its JSON.
bool IsHeld(KeyAction action) {
    return action == KeyAction::kTurnLeft || action == KeyAction::kTurnRight ||
           action == KeyAction::kSpeedUp || action == KeyAction::kSlowDown;
}

// Returns a reference into the caller's `keys`, to be set on key down and cleared on key up, so it
// must not outlive that object.
bool& HeldArrow(KeySet& keys, KeyAction action) {
    switch (action) {
        case KeyAction::kTurnLeft:
            return keys.left;
        case KeyAction::kTurnRight:
            return keys.right;
        case KeyAction::kSpeedUp:
            return keys.up;
        // Stands for kSlowDown, but takes every other action too, so ask IsHeld first: kPause
        // would give the down arrow.
        default:
            return keys.down;
    }
}

// For kFullscreen, kShownInHelp gives "F11 or Alt+Enter" and kShownInOverlay just "F11", since the
// Alt+Enter row is for the help alone. The result is empty when no row fits.
std::string KeyLabel(KeyAction action, KeyShown where) {
    std::string label;
    for (const KeyBinding& binding : kKeyBindings) {
        // Both masks must share a bit with the row. The window test keeps keys that only the page
        // has out of the native help, whatever their `shown` says.
        if (binding.action == action && (binding.shown & where) != 0 &&
            (binding.windows & kNativeWindows) != 0) {
            // The label is still empty at the first match, so " or " comes only between keys and
            // never in front.
            label.append(label.empty() ? "" : " or ")
                .append(binding.alt ? "Alt+" : "")
                .append(LabelOf(binding.key));
        }
    }
    return label;
}

// The key names come from the table, but the layout is fixed text: descriptions start after 14
// characters, and continuation lines are indented to match. The text ends without a newline.
std::string WindowHelp() {
    const auto key = [](KeyAction action) { return KeyLabel(action, kShownInHelp); };
    std::string help =
        "Fly in a window, 70 steps a second:\n"
        "  arrow keys  " +
        key(KeyAction::kTurnLeft) + "/" + key(KeyAction::kTurnRight) + " turn, " +
        key(KeyAction::kSpeedUp) + "/" + key(KeyAction::kSlowDown) +
        " speed up and slow down; turning\n"
        "              and speed last until steered back\n"
        "  mouse       hold the left button: right or left of the centre turns,\n"
        "              above or below speeds up or slows down, the more the\n"
        "              farther out; the wheel nudges the speed\n";
    help += kGamepadHelp;
    // Kept because the sentence on recording names the same key twice, once to start and once to
    // stop.
    const std::string record = key(KeyAction::kRecord);
    return help + "  " + key(KeyAction::kPause) + " pause   " + key(KeyAction::kStepOnce) +
           " one step   " + key(KeyAction::kNewLandscape) + " new landscape   " +
           key(KeyAction::kShowKeys) + " the keys\n  " + key(KeyAction::kScreenshot) +
           " save the frame as a PNG in the output folder (--output-dir)\n  " + record +
           " record from the frame on show; " + record +
           " again stops and saves the flight\n"
           "    as a script there, to watch with 'flyover play' or render with\n"
           "    'flyover record --script'; with --record-video, as a video too\n  " +
           key(KeyAction::kFullscreen) + " full screen   " + key(KeyAction::kQuit) + " quit";
}

std::string PlayHelp() {
    const auto key = [](KeyAction action) { return KeyLabel(action, kShownInHelp); };
    return "Play a recorded flight script in the window, from its start marker if it\n"
           "has one, on its seed; when it ends, the flight is yours. " +
           key(KeyAction::kPause) + " pause,\n" + key(KeyAction::kStepOnce) + " one step, " +
           key(KeyAction::kSlower) + " and " + key(KeyAction::kFaster) +
           " slower and faster (1/4x to 8x), " + key(KeyAction::kRestart) +
           "\nfrom the start; the other keys as in the window.";
}

// Names go into the JSON unescaped, so a web name or an action name must not hold a quote or a
// backslash. The Alt flag is not written, so a row for the page has to work without it.
std::string PageKeyTableJson() {
    std::string json = "[";
    for (const KeyBinding& binding : kKeyBindings) {
        if ((binding.windows & kPage) == 0) {
            continue;
        }
        for (const KeyName& name : kKeyNames) {
            // A page row whose key has no web name is left out, as the page would have nothing to
            // compare with.
            if (name.key == binding.key && name.web != nullptr) {
                // A size above 1 means that an entry already follows the opening bracket, so the
                // comma goes before each entry but the first.
                json.append(json.size() > 1 ? "," : "")
                    .append("{\"key\":\"")
                    .append(name.web)
                    .append("\",\"action\":\"")
                    .append(kPageActionNames[static_cast<std::size_t>(binding.action)])
                    .append(IsHeld(binding.action) ? "\",\"held\":true}" : "\",\"held\":false}");
            }
        }
    }
    return json + "]";
}

}  // namespace flyover
