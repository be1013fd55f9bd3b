/* The least a host can do for its first frame, the yardstick of flyover's
 * start-up (first_frame.py): load the module, GetClass, Start, one Render,
 * and write the frame to OUT, at once and whole.
 *   first_frame_host MODULE OUT */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "terrainview/view_c.h"

/* The view's seed: seed 1, as first_frame.py records with flyover. */
__attribute__((visibility("default"))) uint32_t TerrainViewHostTime(void) {
    return 1;
}
__attribute__((visibility("default"))) int TerrainViewHostKeyHeld(int virtualKey) {
    return virtualKey < 0;
}

int main(int argc, char** argv) {
    static uint8_t frame[TV_FRAME_BYTES];
    if (argc != 3) {
        fprintf(stderr, "usage: first_frame_host MODULE OUT\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void* symbol = module != NULL ? dlsym(module, "GetClass") : NULL;
    tv_get_class_fn get_class = NULL;
    memcpy(&get_class, &symbol, sizeof get_class);
    struct tv_view* view = get_class != NULL ? get_class() : NULL;
    if (view == NULL) {
        fprintf(stderr, "first_frame_host: no view from %s\n", argv[1]);
        return 1;
    }
    tv_view_start(view, frame);
    tv_view_render(view);
    FILE* out = fopen(argv[2], "wb");
    const int ok = out != NULL && fwrite(frame, 1, sizeof frame, out) == sizeof frame;
    if (out == NULL || fclose(out) != 0 || !ok) {
        fprintf(stderr, "first_frame_host: cannot write %s\n", argv[2]);
        return 1;
    }
    tv_view_delete(view);
    return 0;
}
