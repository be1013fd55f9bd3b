// The C view (terrainview/view_c.h) is the C++ view object, member for
// member, on the platform this is built for; checked at compile time.
#include <cstddef>

#include "terrainview/host_hooks.h"
#include "terrainview/view_c.h"
#include "terrainview/view_object.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(tv_view) == sizeof(tv::ViewObject));
static_assert(offsetof(tv_view, stamp) == offsetof(tv::ViewObject, stamp));
static_assert(offsetof(tv_view, frame) == offsetof(tv::ViewObject, frame));
static_assert(offsetof(tv_view, extra) == offsetof(tv::ViewObject, extra));
static_assert(offsetof(tv_view, parameter) == offsetof(tv::ViewObject, parameter));
static_assert(offsetof(tv_view, ready) == offsetof(tv::ViewObject, ready));
#pragma GCC diagnostic pop
static_assert(TV_FRAME_BYTES == tv::kFrameBytes && TV_SCREEN_WIDTH == tv::kScreenWidth &&
              TV_SCREEN_HEIGHT == tv::kScreenHeight);
static_assert(TV_KEY_LEFT == tv::kKeyLeft && TV_KEY_RIGHT == tv::kKeyRight &&
              TV_KEY_UP == tv::kKeyUp && TV_KEY_DOWN == tv::kKeyDown);
