// The hook check: whether the module will find the host hooks, asked before
// GetClass. For hosts in C and C++.
//
// The module looks its hooks (terrainview/host_hooks.h) up by name among the
// symbols the executable exports. A hook that is defined but not exported is
// not found, and nothing says so: the module falls back to the real clock and
// keyboard, a seed the host meant to fix is ignored, and the frames are not
// the ones the host expects. On Linux that is an executable linked without
// exporting them (-Wl,--export-dynamic-symbol=NAME for each, or -rdynamic;
// CMake: link terrainview::terrainview; pkg-config: `pkg-config --libs
// terrainview`); on Windows one whose hooks lack __declspec(dllexport).
//
//   TerrainViewHostHookExported(name)  non-zero when the function `name`
//                                      ("TerrainViewHostTime" or
//                                      "TerrainViewHostKeyHeld") is visible
//                                      where the module will look for it
//   TerrainViewHostHooksExported()     non-zero when both are
//
// POSIX: dlsym on the program's global symbols (dlopen(NULL)); where the C
// library has no dl functions, link -ldl (the pkg-config file and the CMake
// package do). Windows: GetProcAddress on the executable's module. In a web
// page the module and its host are one program and the hooks are found when
// it is linked: a hook counts when the program defines it.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <stdint.h>
#include <string.h>
#elif defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <stddef.h>
#endif

#ifdef __cplusplus
#define TV_HOOK_CHECK_NULL nullptr
extern "C" {
#else
#define TV_HOOK_CHECK_NULL NULL
#endif

#if defined(__EMSCRIPTEN__)
__attribute__((weak)) uint32_t TerrainViewHostTime(void);
__attribute__((weak)) int TerrainViewHostKeyHeld(int virtualKey);
#endif

static inline int TerrainViewHostHookExported(const char* name) {
#if defined(__EMSCRIPTEN__)
    if (strcmp(name, "TerrainViewHostTime") == 0) {
        return TerrainViewHostTime != 0;
    }
    return strcmp(name, "TerrainViewHostKeyHeld") == 0 && TerrainViewHostKeyHeld != 0;
#elif defined(_WIN32)
    return GetProcAddress(GetModuleHandleW(TV_HOOK_CHECK_NULL), name) != TV_HOOK_CHECK_NULL;
#else
    void* program = dlopen(TV_HOOK_CHECK_NULL, RTLD_LAZY);
    int found = 0;
    if (program != TV_HOOK_CHECK_NULL) {
        found = dlsym(program, name) != TV_HOOK_CHECK_NULL;
        dlclose(program);
    }
    return found;
#endif
}

static inline int TerrainViewHostHooksExported(void) {
    return TerrainViewHostHookExported("TerrainViewHostTime") &&
           TerrainViewHostHookExported("TerrainViewHostKeyHeld");
}

#ifdef __cplusplus
}
#endif

#undef TV_HOOK_CHECK_NULL
