// The window's keys: one table of what each key does in which window, from
// which the SDL window, the Windows window, the page (PageKeyTable in
// web/page_host.cpp), the key overlay and the command line's help all take
// their bindings, so that they cannot disagree.
//
// Keys are named here, not by any system's codes: each window translates its
// own key codes into Key (the page through each key's `web` name, its
// KeyboardEvent.key), then asks BoundAction. A held action (the arrows)
// steers for as long as its key is down and goes into the flight's KeySet;
// the others act once, when their key goes down. Nothing here knows SDL or
// Windows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "loader/host_hooks.h"

namespace flyover {

enum class Key {
    kEscape,
    kF1,
    kF11,
    kF12,
    kReturn,
    kKeypadEnter,
    kSpace,
    kPeriod,
    kLeftBracket,
    kRightBracket,
    kKeypadPlus,
    kKeypadMinus,
    kBackspace,
    kHome,
    kF,
    kH,
    kN,
    kR,
    kLeft,
    kRight,
    kUp,
    kDown,
};

enum class KeyAction {
    kTurnLeft,  // held
    kTurnRight,
    kSpeedUp,
    kSlowDown,
    kPause,
    kStepOnce,
    kNewLandscape,
    kRecord,
    kScreenshot,
    kFullscreen,
    kSlower,  // the playback's speed
    kFaster,
    kRestart,  // the playback from its start
    kShowKeys,
    kQuit,
};

// The windows that a binding is in.
enum KeyWindows : unsigned {
    kSdlWindow = 1,
    kWin32Window = 2,
    kPage = 4,
    kNativeWindows = kSdlWindow | kWin32Window,
};

// Where the help shows a binding.
enum KeyShown : unsigned {
    kShownNowhere = 0,
    kShownInHelp = 1,     // the command line's help
    kShownInOverlay = 2,  // the key overlay
    kShownEverywhere = kShownInHelp | kShownInOverlay,
};

struct KeyBinding {
    Key key;
    bool alt;  // only with Alt held (with it or not when false)
    KeyAction action;
    unsigned windows;  // KeyWindows
    unsigned shown;    // KeyShown
};

// What a key is called: in the help and the overlay, and by the page.
struct KeyName {
    Key key;
    const char* label;  // "F1", "Space"
    const char* web;    // KeyboardEvent.key, lower case for letters; null: none
};

std::span<const KeyBinding> KeyBindings();
std::span<const KeyName> KeyNames();

// The action that `key` (with Alt held or not) does in `window`; none when
// it does nothing there.
std::optional<KeyAction> BoundAction(Key key, bool alt, KeyWindows window);

bool IsHeld(KeyAction action);
// The arrow of `keys` that a held action (IsHeld) holds.
bool& HeldArrow(KeySet& keys, KeyAction action);

// "F1 or H", "F11 or Alt+Enter": the keys that do `action` in the native
// windows and are shown `where`, in the table's order.
std::string KeyLabel(KeyAction action, KeyShown where);

// The window's help and the player's, as the command line's help gives them,
// with the keys named from the table.
std::string WindowHelp();
std::string PlayHelp();

// The page's bindings as JSON, for its script: [{"key":"ArrowLeft",
// "action":"turnLeft","held":true}, ...], by KeyboardEvent.key.
std::string PageKeyTableJson();

}  // namespace flyover
