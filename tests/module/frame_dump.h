// Debugging aid: writes a frame as a greyscale PGM the right way up.
//
// The frame buffer is 320 x 200 palette indices stored bottom-up (buffer row
// 0 is the bottom of the picture), so rows are written from the last to the
// first. Tests call DumpFrameIfAsked after rendering; it writes only when the
// environment variable TV_DUMP_FRAMES names a folder, as NAME.pgm there. The
// index is shown as the grey level, so relief reads as light and dark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tv::test {

inline bool DumpFramePgm(const std::uint8_t* frame, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "P5\n320 200\n255\n");
    bool ok = true;
    for (int row = 199; row >= 0 && ok; --row) {
        ok = std::fwrite(frame + row * 320, 1, 320, f) == 320;
    }
    return std::fclose(f) == 0 && ok;
}

inline void DumpFrameIfAsked(const std::uint8_t* frame, const std::string& name) {
    const char* folder = std::getenv("TV_DUMP_FRAMES");
    if (folder != nullptr && *folder != '\0') {
        DumpFramePgm(frame, std::string(folder) + "/" + name + ".pgm");
    }
}

}  // namespace tv::test
