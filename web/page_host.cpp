// The page's host: what flyover's window does with the module, as a handful of
// C functions that the page's script (web/page.js) calls.
//
// It owns the one view and its 64000-byte frame buffer (320 x 200 palette
// indices, row stride 320, bottom-up: buffer row 0 is the bottom of the
// picture), and answers the module's two questions through the host hooks:
// the calendar time is the seed the page asks for, the keys are those the
// page says are held during the step it asks for. Everything runs on the
// page's one thread.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "terrainview/get_class.h"
#include "terrainview/host_hooks.h"
#include "terrainview/view_object.h"
#include "window/key_bindings.h"

namespace {

// The bits of PageStep's `keys`, as the page's script sets them.
constexpr int kLeftBit = 1;
constexpr int kRightBit = 2;
constexpr int kUpBit = 4;
constexpr int kDownBit = 8;

std::array<std::uint8_t, tv::kFrameBytes> frame{};
tv::ViewObject* view = nullptr;
std::uint32_t constructionSeconds = 0;
int heldKeys = 0;

}  // namespace

extern "C" {

std::uint32_t TerrainViewHostTime() {
    return constructionSeconds;
}

int TerrainViewHostKeyHeld(int virtualKey) {
    switch (virtualKey) {
        case tv::kKeyLeft:
            return (heldKeys & kLeftBit) != 0 ? 1 : 0;
        case tv::kKeyRight:
            return (heldKeys & kRightBit) != 0 ? 1 : 0;
        case tv::kKeyUp:
            return (heldKeys & kUpBit) != 0 ? 1 : 0;
        case tv::kKeyDown:
            return (heldKeys & kDownBit) != 0 ? 1 : 0;
        default:
            return 0;
    }
}

// A new view whose clock reads `seed`, started on the page's frame: the
// seed's first landscape, the camera at rest. 0 when the module cannot get
// its memory (the old view is gone then too).
EMSCRIPTEN_KEEPALIVE int PageBuild(std::uint32_t seed) {
    delete view;
    view = nullptr;
    frame.fill(0);
    constructionSeconds = seed;
    heldKeys = 0;
    view = GetClass();
    if (view == nullptr) {
        return 0;
    }
    view->Start(frame.data());
    return 1;
}

// The next landscape of the same view, the camera back at rest (the N key).
EMSCRIPTEN_KEEPALIVE void PageRestart() {
    if (view != nullptr) {
        view->Start(frame.data());
    }
}

EMSCRIPTEN_KEEPALIVE void PageRender() {
    if (view != nullptr) {
        view->Render();
    }
}

// One step: StepIdle when `idle`, otherwise Step(turn, speed) with `keys`
// (kLeftBit | kRightBit | kUpBit | kDownBit) held while it runs.
EMSCRIPTEN_KEEPALIVE void PageStep(int idle, std::int32_t turn, std::int32_t speed, int keys) {
    if (view == nullptr) {
        return;
    }
    if (idle != 0) {
        heldKeys = 0;
        view->StepIdle();
        return;
    }
    heldKeys = keys;
    view->Step(turn, speed);
    heldKeys = 0;
}

// The frame buffer's address in the module's memory.
EMSCRIPTEN_KEEPALIVE std::uint8_t* PageFrame() {
    return frame.data();
}

// The page's key bindings from flyover's key table (window/key_bindings.h),
// as JSON text that stays in place: [{"key": KeyboardEvent.key, "action":
// "pause", "held": false}, ...]. The page reads it once, at its start.
EMSCRIPTEN_KEEPALIVE const char* PageKeyTable() {
    static const std::string table = flyover::PageKeyTableJson();
    return table.c_str();
}

}  // extern "C"

// The module calls the hooks through exactly these types.
static_assert(std::is_same_v<decltype(&TerrainViewHostTime), TerrainViewHostTimeFn>);
static_assert(std::is_same_v<decltype(&TerrainViewHostKeyHeld), TerrainViewHostKeyHeldFn>);
