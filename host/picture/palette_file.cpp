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
    // Standard input is read to its end, as a file is.
    const bool standardInput = path == kPaletteFromStandardInput;
    // A pipe or a device would block or never end: only files are palettes.
    std::error_code ignored;
    const std::filesystem::file_type type = standardInput
                                                ? std::filesystem::file_type::regular
                                                : std::filesystem::status(path, ignored).type();
    if (type == std::filesystem::file_type::directory) {
        error = FolderNotFile("palette", path);
        return false;
    }
    if (type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) {
        error = "palette " + QuotedName(path) + ": not a regular file";
        return false;
    }
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "palette " + QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> bytes(kMaxPaletteFileBytes + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool readFailed = std::ferror(file) != 0;
    const int readErrno = errno;
    if (!standardInput) {
        std::fclose(file);
    }
    if (readFailed) {
        error = "palette " + QuotedName(path) + ": " + std::strerror(readErrno);
        return false;
    }
    if (got > kMaxPaletteFileBytes) {
        error = (standardInput ? std::string("standard input") : ShownName(path)) +
                ": larger than " + std::to_string(kMaxPaletteFileBytes / 1024) +
                " KiB, not a palette file";
        return false;
    }
    return ParsePalette(std::string_view(bytes.data(), got),
                        standardInput ? "standard input" : path, palette, error);
}

}  // namespace flyover
