// plugin_flight: flies fixed flights through the module's plug-in boundary.
//
//   plugin_flight MODULE
//
// Loads MODULE as a host would (LoadLibrary on Windows, dlopen elsewhere),
// takes GetClass by name and drives each flight through the operation table
// alone: GetClass, Start, then Step, StepIdle and Render (and Start again,
// for a second landscape), and finally delete
// through the virtual destructor. The seed and the arrow keys come from the
// two host hooks that this program exports. Prints one line per rendered
// frame (a 64-bit FNV-1a digest of its 64000 bytes) and, after each flight,
// the camera state, with floats as their bit patterns; the same module built
// for two platforms must print the same text. Exit status 0, or 1 with one
// line on stderr when the module cannot be loaded or gives no view.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "terrainview/get_class.h"
#include "terrainview/host_hooks.h"
#include "terrainview/view_object.h"
#include "terrainview/view_state.h"

#if defined(_WIN32)
#include <windows.h>
#define PLUGIN_FLIGHT_HOOK extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#define PLUGIN_FLIGHT_HOOK extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The arrow keys, one bit each, as the hooks report them for the current step.
constexpr unsigned kLeft = 1;
constexpr unsigned kRight = 2;
constexpr unsigned kUp = 4;
constexpr unsigned kDown = 8;

std::uint32_t hookSeed = 0;
unsigned hookKeys = 0;

}  // namespace

PLUGIN_FLIGHT_HOOK std::uint32_t TerrainViewHostTime() {
    return hookSeed;
}

PLUGIN_FLIGHT_HOOK int TerrainViewHostKeyHeld(int virtualKey) {
    switch (virtualKey) {
        case 0x25:
            return (hookKeys & kLeft) != 0;
        case 0x27:
            return (hookKeys & kRight) != 0;
        case 0x26:
            return (hookKeys & kUp) != 0;
        case 0x28:
            return (hookKeys & kDown) != 0;
        default:
            return 0;
    }
}

namespace {

template <class To, class From>
To BitCast(From from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

GetClassFn LoadGetClass(const char* path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        std::fprintf(stderr, "plugin_flight: cannot load %s (error %lu)\n", path, GetLastError());
        return nullptr;
    }
    const FARPROC symbol = GetProcAddress(module, "GetClass");
#else
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "plugin_flight: cannot load %s: %s\n", path, dlerror());
        return nullptr;
    }
    void* const symbol = dlsym(module, "GetClass");
#endif
    if (symbol == nullptr) {
        std::fprintf(stderr, "plugin_flight: %s has no GetClass\n", path);
        return nullptr;
    }
    return BitCast<GetClassFn>(symbol);
}

// One step of a script: the keys held, the two inputs, and whether to render
// afterwards.
struct Step {
    unsigned keys;
    std::int32_t turnInput;
    std::int32_t speedInput;
    int repeat;
    bool render;
};

struct Flight {
    std::uint32_t seed;
    std::vector<Step> steps;
    bool restart;  // Start once more at the end and render the new landscape
};

std::uint64_t Digest(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ bytes[i]) * 0x100000001b3u;
    }
    return h;
}

// Reads one of the terrain view's own members. This program is built by the
// same compiler as the module, so the offsets agree; the type itself is the
// module's business (its type information is not exported), so the bytes are
// read at the member's offset rather than through a cast of the object.
template <class T>
T ViewMember(const tv::ViewObject& object, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&object) + offset, sizeof value);
    return value;
}

void PrintCamera(int flight, const tv::ViewObject& object) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    const auto posX = ViewMember<std::int32_t>(object, offsetof(tv::TerrainViewLayout, posX));
    const auto posY = ViewMember<std::int32_t>(object, offsetof(tv::TerrainViewLayout, posY));
    const auto heading =
        ViewMember<std::uint32_t>(object, offsetof(tv::TerrainViewLayout, heading));
    const auto turnRate =
        ViewMember<std::uint32_t>(object, offsetof(tv::TerrainViewLayout, turnRate));
    const auto speed = ViewMember<std::uint32_t>(object, offsetof(tv::TerrainViewLayout, speed));
    const auto palette =
        ViewMember<std::int32_t>(object, offsetof(tv::TerrainViewLayout, paletteBase));
#pragma GCC diagnostic pop
    std::printf("flight %d camera posX %" PRId32 " posY %" PRId32 " heading %08" PRIx32
                " turnRate %08" PRIx32 " speed %08" PRIx32 " palette %" PRId32 "\n",
                flight, posX, posY, heading, turnRate, speed, palette);
}

bool Fly(GetClassFn getClass, int index, const Flight& flight, std::uint8_t* frame) {
    hookSeed = flight.seed;
    hookKeys = 0;
    std::unique_ptr<tv::ViewObject> view(getClass());
    if (view == nullptr) {
        std::fprintf(stderr, "plugin_flight: GetClass gave no view\n");
        return false;
    }
    view->Start(frame);
    int frameNumber = 0;
    for (const Step& step : flight.steps) {
        for (int i = 0; i < step.repeat; ++i) {
            hookKeys = step.keys;
            if (step.turnInput == 0 && step.speedInput == 0) {
                view->StepIdle();
            } else {
                view->Step(step.turnInput, step.speedInput);
            }
            if (step.render) {
                view->Render();
                std::printf("flight %d frame %d %016" PRIx64 "\n", index, frameNumber++,
                            Digest(frame, tv::kFrameBytes));
            }
        }
    }
    PrintCamera(index, *view);
    if (flight.restart) {
        view->Start(frame);
        view->Render();
        std::printf("flight %d restarted %016" PRIx64 "\n", index, Digest(frame, tv::kFrameBytes));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_flight MODULE\n");
        return 1;
    }
    const GetClassFn getClass = LoadGetClass(argv[1]);
    if (getClass == nullptr) {
        return 1;
    }
    constexpr std::int32_t kMax = 2147483647;
    constexpr std::int32_t kMin = -kMax - 1;
    const Flight flights[] = {
        // Speed up, bank right, glide and watch the landscape turn past.
        {1u,
         {{0, 0, 0, 1, true},
          {kUp, 0, 0, 3, true},
          {kRight, 0, 0, 2, true},
          {0, 0, 0, 12, true},
          {kLeft | kDown, 0, 0, 2, true},
          {0, 0, 0, 6, true}},
         true},
        // Huge host inputs: the camera races across the map and its
        // positions wrap around 2^32 several times before the last frames.
        {0x12345678u,
         {{0, 0, kMax, 20, false},
          {0, 3, 0, 1, true},
          {0, 0, 0, 400, false},
          {0, 0, 0, 4, true},
          {kRight, kMax, kMin, 3, true},
          {0, 0, 0, 50, false},
          {0, 0, 0, 3, true}},
         false},
        // All keys at once, then backwards with the heading wound up far
        // beyond one turn.
        {0xFFFFFFFFu,
         {{kLeft | kRight | kUp | kDown, 0, 0, 5, true},
          {kDown, -700, 0, 8, true},
          {0, 0, 0, 300, false},
          {kUp, 0, 0, 4, true}},
         false},
    };
    std::vector<std::uint8_t> frame(tv::kFrameBytes);
    int index = 0;
    for (const Flight& flight : flights) {
        if (!Fly(getClass, index++, flight, frame.data())) {
            return 1;
        }
    }
    return 0;
}
