// The view object for hosts written in C: the operation table as a C struct.
//
// What GetClass returns, spelled out as plain C data: at offset 0 the address
// of the operation table, then the base members stamp (0x0F0F0F0F), frame,
// extra, parameter and ready (one byte), laid out as the terrain view's
// layout says (TerrainViewLayout in terrainview/view_state.h, which has their
// meaning and offsets); a test checks struct tv_view against it member for
// member.
//
// The table differs by platform, as the C++ class it belongs to does:
//   32-bit Windows   the platform's own seven slots (terrainview/view_table.h),
//                    each called __thiscall (`this` in ECX, arguments on the
//                    stack, popped by the callee): destroy(flags), then
//                    SetParameter, Render, Step, StepIdle, Start, Notify.
//                    Bit 0 of destroy's flags frees the storage as well.
//   elsewhere        the layout of GCC and Clang (the Itanium C++ ABI): two
//                    destructor slots, the complete one (destroys without
//                    freeing) and the deleting one (destroys and frees), then
//                    the six operations; `this` is the first argument, as for
//                    a C function.
// The tv_view_* functions below hide the difference: tv_view_delete(view)
// destroys the view and frees it in the module, as `delete view` does in C++.
//
// Needs C11 (or C++17) and a compiler that can call __thiscall through a
// function pointer where the table needs it: GCC or Clang. The platform's own
// C compiler allows __thiscall on C++ member functions only, so a host built
// with it is written in C++ (docs/windows-host.md).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TV_SCREEN_WIDTH 320
#define TV_SCREEN_HEIGHT 200
#define TV_FRAME_BYTES (TV_SCREEN_WIDTH * TV_SCREEN_HEIGHT)

#define TV_KEY_LEFT 0x25
#define TV_KEY_UP 0x26
#define TV_KEY_RIGHT 0x27
#define TV_KEY_DOWN 0x28

struct tv_view;

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#if defined(_MSC_VER) && !defined(__clang__)
#error "terrainview/view_c.h: this compiler cannot call __thiscall through C function pointers"
#endif
#define TV_C_THISCALL __attribute__((thiscall))
// The calling convention given to plain function pointers: an extension that
// -Wpedantic reports, and the point here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
struct tv_view_table {
    void*(TV_C_THISCALL* destroy)(struct tv_view* self, uint32_t flags);
    void(TV_C_THISCALL* set_parameter)(struct tv_view* self, int32_t value);
    void(TV_C_THISCALL* render)(struct tv_view* self);
    void(TV_C_THISCALL* step)(struct tv_view* self, int32_t turn_input, int32_t speed_input);
    void(TV_C_THISCALL* step_idle)(struct tv_view* self);
    void(TV_C_THISCALL* start)(struct tv_view* self, uint8_t* frame);
    void(TV_C_THISCALL* notify)(struct tv_view* self);
};
#pragma GCC diagnostic pop
#define TV_C_DELETE(view) ((void)(view)->table->destroy((view), 1))
#else
struct tv_view_table {
    void (*destroy)(struct tv_view* self);         // the complete destructor: no freeing
    void (*destroy_delete)(struct tv_view* self);  // the deleting destructor
    void (*set_parameter)(struct tv_view* self, int32_t value);
    void (*render)(struct tv_view* self);
    void (*step)(struct tv_view* self, int32_t turn_input, int32_t speed_input);
    void (*step_idle)(struct tv_view* self);
    void (*start)(struct tv_view* self, uint8_t* frame);
    void (*notify)(struct tv_view* self);
};
#define TV_C_DELETE(view) ((view)->table->destroy_delete(view))
#endif

struct tv_view {
    const struct tv_view_table* table;
    uint32_t stamp;
    uint8_t* frame;
    uint32_t extra;
    int32_t parameter;
    uint8_t ready;
};

// GetClass, as a host looks it up: a new view, or null when memory is short.
typedef struct tv_view* (*tv_get_class_fn)(void);

static inline void tv_view_set_parameter(struct tv_view* view, int32_t value) {
    view->table->set_parameter(view, value);
}
static inline void tv_view_render(struct tv_view* view) {
    view->table->render(view);
}
static inline void tv_view_step(struct tv_view* view, int32_t turn_input, int32_t speed_input) {
    view->table->step(view, turn_input, speed_input);
}
static inline void tv_view_step_idle(struct tv_view* view) {
    view->table->step_idle(view);
}
static inline void tv_view_start(struct tv_view* view, uint8_t* frame) {
    view->table->start(view, frame);
}
static inline void tv_view_notify(struct tv_view* view) {
    view->table->notify(view);
}
static inline void tv_view_delete(struct tv_view* view) {
    if (view != NULL) {
        TV_C_DELETE(view);
    }
}

#ifdef __cplusplus
}
#endif
