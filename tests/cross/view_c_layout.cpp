// The C view (terrainview/view_c.h) is laid out as the terrain view's layout
// says (terrainview/view_state.h), member for member, and so as the C++ view
// object, on the platform this is built for; checked at compile time.
#include <cstddef>

#include "terrainview/host_hooks.h"
#include "terrainview/view_c.h"
#include "terrainview/view_object.h"
#include "terrainview/view_state.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(tv_view) == sizeof(tv::ViewObject));
static_assert(offsetof(tv_view, table) == offsetof(tv::TerrainViewLayout, operations));
static_assert(TV_LAYOUT_MEMBER_MATCHES(tv_view, stamp));
static_assert(TV_LAYOUT_MEMBER_MATCHES(tv_view, frame));
static_assert(TV_LAYOUT_MEMBER_MATCHES(tv_view, extra));
static_assert(TV_LAYOUT_MEMBER_MATCHES(tv_view, parameter));
static_assert(TV_LAYOUT_MEMBER_MATCHES(tv_view, ready));
#pragma GCC diagnostic pop
static_assert(TV_FRAME_BYTES == tv::kFrameBytes && TV_SCREEN_WIDTH == tv::kScreenWidth &&
              TV_SCREEN_HEIGHT == tv::kScreenHeight);
static_assert(TV_KEY_LEFT == tv::kKeyLeft && TV_KEY_RIGHT == tv::kKeyRight &&
              TV_KEY_UP == tv::kKeyUp && TV_KEY_DOWN == tv::kKeyDown);
