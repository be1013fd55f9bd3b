// A minimal host: loads the module, flies 100 frames of seed 1 turning and speeding
// up, writes the last frame upright as a PPM in the built-in palette's colours.
//   minimal_host MODULE OUT.ppm
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "terrainview/hook_check.h"
#include "terrainview/palette.h"
#include "terrainview/terrainview.h"

// The seed: exported (--export-dynamic-symbol), so that the module finds it.
extern "C" std::uint32_t TerrainViewHostTime() {
    return 1;
}
extern "C" int TerrainViewHostKeyHeld(int) {
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: minimal_host MODULE OUT.ppm\n");
        return 2;
    }
    if (!TerrainViewHostHooksExported()) {
        std::fprintf(
            stderr,
            "minimal_host: the hooks are not exported; link with pkg-config --libs terrainview\n");
        return 1;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void* symbol = module != nullptr ? dlsym(module, "GetClass") : nullptr;
    GetClassFn getClass = nullptr;
    std::memcpy(&getClass, &symbol, sizeof getClass);
    std::unique_ptr<tv::ViewObject> view(getClass != nullptr ? getClass() : nullptr);
    if (view == nullptr) {
        std::fprintf(stderr, "minimal_host: no view from %s\n", argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> frame(tv::kFrameBytes);
    view->Start(frame.data());
    for (int i = 0; i < 100; ++i) {
        view->Render();  // a real host shows the frame here
        view->Step(2, 3000);
    }
    view.reset();  // every view is deleted before the module is unloaded
    // The buffer is stored bottom-up: its last row is the top of the picture.
    std::FILE* out = std::fopen(argv[2], "wb");
    bool ok = out != nullptr &&
              std::fprintf(out, "P6\n%d %d\n255\n", tv::kScreenWidth, tv::kScreenHeight) > 0;
    std::vector<std::uint8_t> rgb(tv::kScreenWidth * 3);
    for (int row = tv::kScreenHeight - 1; ok && row >= 0; --row) {
        for (int x = 0; x < tv::kScreenWidth; ++x) {
            std::memcpy(&rgb[x * 3], tv_builtin_palette[frame[row * tv::kScreenWidth + x]], 3);
        }
        ok = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    }
    if (out == nullptr || std::fclose(out) != 0 || !ok) {
        std::remove(argv[2]);  // never leave half a picture
        std::fprintf(stderr, "minimal_host: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
