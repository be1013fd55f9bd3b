// Test support for the host: independent image decoders (giflib's and
// libpng's own read paths), a child-process runner for the flyover program,
// and scratch folders.
//
// Decoded images are top-down rows of palette indices, width * height bytes.
// A GIF's frames are given as shown: each drawn over the picture before it,
// its transparent pixels leaving that picture as it was.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

using Rgb = std::array<std::uint8_t, 3>;

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    // GIF frames only: the picture in colours, the rectangle the frame drew
    // (x, y, width, height), its LZW code size and transparent index (-1:
    // none), as the file gives them.
    std::vector<Rgb> colours;
    int delayCentiseconds = -1;
    std::array<int, 4> drawn{};
    int codeSize = 0;
    int transparentIndex = -1;
};

struct DecodedGif {
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;  // the global colour table
    std::vector<DecodedImage> frames;
    bool loopsForever = false;  // the looping application extension, count 0
};

struct DecodedPng {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    bool isPalette = false;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> indices;
};

// Empty optional plus `error` when the bytes do not decode.
std::optional<DecodedGif> DecodeGif(const std::string& bytes, std::string& error);
std::optional<DecodedPng> DecodePng(const std::string& bytes, std::string& error);

// A frame buffer for writer tests: asymmetric in both directions and
// different for every frame number, so that a flip, a mirror or a mixed-up
// frame shows; it uses every index.
std::vector<std::uint8_t> TestFrame(int n);
// A frame buffer (bottom-up, 320 x 200) as the top-down picture, scaled up.
std::vector<std::uint8_t> PictureOf(const std::uint8_t* frame, int scale);
// The frame as the window shows it, 4:3: 320 * scale x 240 * scale, output
// row y showing the frame row under its centre, (y + 1/2) * 200 / (240 * scale).
std::vector<std::uint8_t> WindowPictureOf(const std::uint8_t* frame, int scale);
// Indices through a palette.
std::vector<Rgb> ColoursOf(const std::vector<std::uint8_t>& indices,
                           const std::vector<Rgb>& palette);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in `folder`, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);

// A fresh folder under the system's temporary folder, removed with all its
// files when the object goes.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct RunOptions {
    // {folder, limit}, as callers write it; the other members are set by name.
    RunOptions(std::string folder = {},
               long long sizeLimit = -1)  // NOLINT(google-explicit-constructor)
        : workingFolder(std::move(folder)), fileSizeLimit(sizeLimit) {}

    std::string workingFolder;     // empty: the test's own
    long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes; -1: unchanged
    long long memoryLimit = -1;    // RLIMIT_AS in bytes; -1: unchanged
    std::string inputPath;         // stdin; empty: /dev/null
};

struct RunResult {
    int exitCode = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
    long maxRssKiB = 0;  // the child's peak resident memory
};

// Runs the program with `args` (args[0] is the program's path), stdin from
// /dev/null (or options.inputPath), stdout and stderr captured. Every signal
// starts with its default action, SIGXFSZ too: the program must cope with a
// file size limit itself.
class Child {
  public:
    Child(const std::vector<std::string>& args, const RunOptions& options = {});
    ~Child();
    pid_t pid() const { return pid_; }
    RunResult Wait();

  private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {});

// Paths of the build, from the test's compile definitions.
std::string FlyoverPath();
std::string ModulePath();
std::string FixtureLibraryPath(const std::string& name);

}  // namespace hosttest
