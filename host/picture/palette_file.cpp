// Palette files read from disk, apart from the palettes themselves
// (picture/palette.cpp), which need no file system: the web page compiles
// those as they are.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "picture/palette.h"
#include "text/text_scanner.h"

namespace flyover {

bool LoadPaletteFile(const std::string& path, Palette& palette, std::string& error) {
    // A pipe or a device would block or never end: only files are palettes.
    // (A folder gets the system's own word for it when it is read.)
    std::error_code ignored;
    const std::filesystem::file_type type = std::filesystem::status(path, ignored).type();
    if (type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::directory &&
        type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
        error = "palette " + QuotedName(path) + ": not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "palette " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> bytes(kMaxPaletteFileBytes + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool readFailed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (readFailed) {
        error = "palette " + QuotedName(path) + ": " + std::strerror(readErrno);
        return false;
    }
    if (got > kMaxPaletteFileBytes) {
        error = ShownName(path) + ": larger than " + std::to_string(kMaxPaletteFileBytes / 1024) +
                " KiB, not a palette file";
        return false;
    }
    return ParsePalette(std::string_view(bytes.data(), got), path, palette, error);
}

}  // namespace flyover
