// The key table: every key of each window once, the keys each window keeps,
// the labels the help and the overlay show, and the page's share of it.
#include "window/key_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "window/overlay.h"

namespace flyover {
namespace {

// A key that did two things in one window would do whichever the table
// lists first, silently: every key, with Alt or without, has one action per
// window.
TEST(KeyBindingsTest, EachKeyDoesOneThingInEachWindow) {
    for (const KeyWindows window : {kSdlWindow, kWin32Window, kPage}) {
        for (const KeyBinding& a : KeyBindings()) {
            for (const KeyBinding& b : KeyBindings()) {
                if (&a == &b || a.key != b.key || a.alt != b.alt ||
                    (a.windows & b.windows & window) == 0) {
                    continue;
                }
                ADD_FAILURE() << "key " << static_cast<int>(a.key) << " bound twice in window "
                              << window;
            }
        }
    }
}

TEST(KeyBindingsTest, AltEnterAloneIsFullScreenAndTheWindowsKeepTheirOwnKeys) {
    struct Case {
        Key key;
        bool alt;
        KeyWindows window;
        std::optional<KeyAction> action;
    };
    const Case cases[] = {
        {Key::kReturn, true, kSdlWindow, KeyAction::kFullscreen},
        {Key::kReturn, true, kWin32Window, KeyAction::kFullscreen},
        {Key::kReturn, false, kSdlWindow, std::nullopt},
        {Key::kKeypadEnter, true, kSdlWindow, KeyAction::kFullscreen},
        {Key::kN, true, kSdlWindow, KeyAction::kNewLandscape},  // Alt does not stop a key
        {Key::kF11, false, kPage, std::nullopt},                // the browser's
        {Key::kF, false, kPage, KeyAction::kFullscreen},
        {Key::kF, false, kSdlWindow, std::nullopt},
        {Key::kPeriod, false, kSdlWindow, KeyAction::kStepOnce},
        {Key::kPeriod, false, kWin32Window, std::nullopt},
        {Key::kHome, false, kSdlWindow, KeyAction::kRestart},
        {Key::kLeft, false, kPage, KeyAction::kTurnLeft},
        {Key::kEscape, false, kWin32Window, KeyAction::kQuit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(BoundAction(c.key, c.alt, c.window), c.action);
    }
}

TEST(KeyBindingsTest, HelpAndOverlayNameTheBoundKeys) {
    EXPECT_EQ(KeyLabel(KeyAction::kFullscreen, kShownInHelp), "F11 or Alt+Enter");
    EXPECT_EQ(KeyLabel(KeyAction::kFullscreen, kShownInOverlay), "F11");
    EXPECT_EQ(KeyLabel(KeyAction::kShowKeys, kShownInOverlay), "F1 or H");
    EXPECT_EQ(KeyLabel(KeyAction::kRestart, kShownInHelp), "Backspace or Home");
    const std::vector<std::string> lines = KeyOverlayLines(true);
    for (const char* line :
         {"Left Right   turn (it lasts: steer back)", "[ ]          slower, faster (1/4x to 8x)",
          "R            record from here; R again saves", "Esc          quit"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_NE(WindowHelp().find("\n  F11 or Alt+Enter full screen   Esc quit"), std::string::npos);
}

TEST(KeyBindingsTest, PageGetsItsOwnKeysByTheirBrowserNames) {
    const std::string json = PageKeyTableJson();
    for (const char* entry : {R"({"key":"ArrowLeft","action":"turnLeft","held":true})",
                              R"({"key":" ","action":"pause","held":false})",
                              R"({"key":"f","action":"fullscreen","held":false})"}) {
        EXPECT_NE(json.find(entry), std::string::npos) << entry << " in " << json;
    }
    EXPECT_EQ(json.find("F12"), std::string::npos) << json;
    EXPECT_EQ(json.front(), '[');
    EXPECT_EQ(json.back(), ']');
}

}  // namespace
}  // namespace flyover
