// GetClass: the module's one export.
//
// Called by the host, on its thread, whenever it wants a view object: creates a
// TerrainView on the heap (which reseeds the module's random source from the
// clock and picks its palette band) and returns it. Returns null when the
// object or any of its buffers cannot be allocated; nothing is then left
// allocated and, if not even the object could be had, the random source is
// untouched. Never throws. The host calls Start before anything else, and
// deletes the object when done.
#pragma once

#include "terrainview/view_object.h"

#if defined(_WIN32)
#define TV_EXPORT __declspec(dllexport)
#else
#define TV_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TV_EXPORT tv::ViewObject* GetClass();

// The type a host gets from dlsym / GetProcAddress.
extern "C" {
using GetClassFn = tv::ViewObject* (*)();
}
