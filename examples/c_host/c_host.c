/* A host in C: the minimal host's flight through the operation table as a C
 * struct (terrainview/view_c.h), on Linux and on 32-bit Windows.
 * Writes the last frame upright as a PPM in the built-in palette's colours
 * (terrainview/palette.h).
 *   c_host MODULE OUT.ppm */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "terrainview/hook_check.h"
#include "terrainview/palette.h"
#include "terrainview/view_c.h"

#if defined(_WIN32)
#include <windows.h>
/* Exports the hook from the program itself, where the module looks for it. */
#define HOOK __declspec(dllexport)
typedef HMODULE module_t;
typedef FARPROC symbol_t;
#define LOAD(path) LoadLibraryA(path)
#define FIND(module, name) GetProcAddress(module, name)
#else
#include <dlfcn.h>
#define HOOK __attribute__((visibility("default")))
typedef void* module_t;
typedef void* symbol_t;
#define LOAD(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define FIND(module, name) dlsym(module, name)
#endif

HOOK uint32_t TerrainViewHostTime(void) {
    return 1;
}
/* C before C23 lets no parameter of a definition go unnamed, so the code is used in a comparison;
   it gives 0 for every code from 0 up. */
HOOK int TerrainViewHostKeyHeld(int virtualKey) {
    return virtualKey < 0;
}

int main(int argc, char** argv) {
    static uint8_t frame[TV_FRAME_BYTES];
    if (argc != 3) {
        fprintf(stderr, "usage: c_host MODULE OUT.ppm\n");
        return 2;
    }
    if (!TerrainViewHostHooksExported()) {
        fprintf(stderr,
                "c_host: the hooks are not exported (link with pkg-config --libs terrainview)\n");
        return 1;
    }
    module_t module = LOAD(argv[1]);
    symbol_t symbol = module != NULL ? FIND(module, "GetClass") : NULL;
    tv_get_class_fn get_class = NULL;
    memcpy(&get_class, &symbol, sizeof get_class);
    struct tv_view* view = get_class != NULL ? get_class() : NULL;
    if (view == NULL) {
        fprintf(stderr, "c_host: no view from %s\n", argv[1]);
        return 1;
    }
    tv_view_start(view, frame);
    for (int i = 0; i < 100; ++i) {
        tv_view_render(view);
        tv_view_step(view, 2, 3000);
    }
    tv_view_delete(view);
    /* Stored bottom-up: the buffer's last row is the top of the picture. */
    FILE* out = fopen(argv[2], "wb");
    int ok = out != NULL && fprintf(out, "P6\n%d %d\n255\n", TV_SCREEN_WIDTH, TV_SCREEN_HEIGHT) > 0;
    for (int row = TV_SCREEN_HEIGHT - 1; ok && row >= 0; --row) {
        uint8_t rgb[TV_SCREEN_WIDTH * 3];
        for (int x = 0; x < TV_SCREEN_WIDTH; ++x) {
            memcpy(&rgb[x * 3], tv_builtin_palette[frame[row * TV_SCREEN_WIDTH + x]], 3);
        }
        ok = fwrite(rgb, 1, sizeof rgb, out) == sizeof rgb;
    }
    if (out == NULL || fclose(out) != 0 || !ok) {
        remove(argv[2]);
        fprintf(stderr, "c_host: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
