/*
 * Decodes GIF and PNG bytes held in memory, builds the pictures tests expect, and runs programs as
 * child processes whose output is caught in files. Both decoders pull their input through a
 * MemoryReader and report failure as an empty optional with a message in `error`. GIF frames are
 * painted one after another onto a shared canvas, so their order matters. A Child starts its
 * program on construction, Wait reaps it and collects the results, and the destructor kills it if
 * Wait never got that far.
 */
#include "host_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hosttest {
namespace {

// Borrows the string, which must outlive the decoding. Both read callbacks keep `offset` at or
// below the size, so `size() - offset` cannot wrap.
struct MemoryReader {
    const std::string* bytes;
    std::size_t offset;
};

// Hands over what is left when giflib asks for more than that: with 5 bytes left and 8 wanted it
// returns 5, and giflib sees the short count as a read failure.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int size) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t left = reader->bytes->size() - reader->offset;
    const std::size_t n = std::min(left, static_cast<std::size_t>(size));
    std::memcpy(out, reader->bytes->data() + reader->offset, n);
    reader->offset += n;
    return static_cast<int>(n);
}

// libpng has no short reads, so the request is met in full or png_error leaves through PngFail
// without returning to this function.
void PngReadBytes(png_structp png, png_bytep out, png_size_t size) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->bytes->size() - reader->offset < size) {
        png_error(png, "truncated");
    }
    std::memcpy(out, reader->bytes->data() + reader->offset, size);
    reader->offset += size;
}

// A libpng error handler must not return. This one drops the message and jumps to the setjmp in
// ReadPng, which turns the error into a false result.
void PngFail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

struct PngResult {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int paletteSize;
    png_color palette[256];
};

// C data only between setjmp and longjmp; rows go to `pixels` (resized by the
// caller once the size is known through `sized`).
bool ReadPng(MemoryReader* reader, PngResult* result, std::vector<std::uint8_t>* pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // setjmp gives 0 on the first pass; a later libpng error lands here again with 1, and both
    // structs are freed at this one place.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, reader, PngReadBytes);
    png_read_info(png, info);
    result->width = png_get_image_width(png, info);
    result->height = png_get_image_height(png, info);
    result->bitDepth = png_get_bit_depth(png, info);
    result->colourType = png_get_color_type(png, info);
    result->paletteSize = 0;
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        result->paletteSize = count;
        // The entries belong to `info` and go away with it, so they are copied out. A PLTE chunk
        // holds at most 256 colours, the size of the array.
        std::memcpy(result->palette, colours, sizeof(png_color) * static_cast<std::size_t>(count));
    }
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // Takes images with as many bytes as pixels in a row: at width 320, 4-bit pixels give 160
    // bytes and 8-bit RGB gives 960, and both are refused. The height limit bounds the allocation
    // below.
    if (rowBytes != result->width || result->height > 4096) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels->resize(rowBytes * result->height);
    for (png_uint_32 y = 0; y < result->height; ++y) {
        png_read_row(png, pixels->data() + y * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The LZW code size byte of every image, read by walking the file's blocks.
std::vector<int> GifCodeSizes(const std::string& bytes) {
    std::vector<int> sizes;
    // Reading past the end gives 0, which also ends a sub-block chain, so a truncated file ends
    // the walk instead of reading out of bounds.
    const auto at = [&bytes](std::size_t i) -> int {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    // Each sub-block is a length byte and that many bytes; a zero length ends the chain. With 3 at
    // index 10 and 0 at index 14, the result is 15, the index after the terminator.
    const auto skipSubBlocks = [&](std::size_t i) {
        while (i < bytes.size() && at(i) != 0) {
            i += static_cast<std::size_t>(at(i)) + 1;
        }
        return i + 1;
    };
    // The first block follows the 6-byte signature and the 7-byte screen descriptor, whose flags
    // are at byte 10.
    std::size_t i = 13;
    if ((at(10) & 0x80) != 0) {
        // A colour table has 2^(n+1) entries of 3 bytes, n being the low three flag bits: n = 7
        // gives 3 << 8 = 768 bytes, so the blocks then start at 781.
        i += 3u << ((at(10) & 7) + 1);
    }
    while (i < bytes.size()) {
        const int kind = at(i);
        if (kind == 0x21) {
            // Steps over the introducer and the label; the rest of an extension is a sub-block
            // chain.
            i = skipSubBlocks(i + 2);
        } else if (kind == 0x2C) {
            // The separator and the 9-byte image descriptor. The flags are its last byte, hence `i
            // - 1`, and a local colour table may follow before the code size.
            i += 10;
            if ((at(i - 1) & 0x80) != 0) {
                i += 3u << ((at(i - 1) & 7) + 1);
            }
            sizes.push_back(at(i));
            i = skipSubBlocks(i + 1);
        } else {
            // The trailer, or a byte that starts no known block, ends the walk.
            break;
        }
    }
    return sizes;
}

}  // namespace

// An index beyond the palette becomes a default Rgb instead of an out-of-range read: with 4
// entries, index 4 does.
std::vector<Rgb> ColoursOf(const std::vector<std::uint8_t>& indices,
                           const std::vector<Rgb>& palette) {
    std::vector<Rgb> colours;
    colours.reserve(indices.size());
    for (const std::uint8_t v : indices) {
        colours.push_back(v < palette.size() ? palette[v] : Rgb{});
    }
    return colours;
}

// Each returned frame is the full screen as a viewer would show it, not just the rectangle stored
// in the file. `error` is set on failure and left alone on success.
std::optional<DecodedGif> DecodeGif(const std::string& bytes, std::string& error) {
    MemoryReader reader{&bytes, 0};
    int code = 0;
    GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &code);
    if (gif == nullptr) {
        error = GifErrorString(code);
        return std::nullopt;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return std::nullopt;
    }
    DecodedGif out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    if (gif->SColorMap != nullptr) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            out.palette.push_back({c.Red, c.Green, c.Blue});
        }
    }
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        // giflib keeps the loop extension as two neighbouring blocks: the 11-byte application
        // name, then 3 bytes, a 1 and a 16-bit repeat count. A count of 0 means endless. Stopping
        // at `b + 1` keeps the second block in range.
        for (int b = 0; b + 1 < first.ExtensionBlockCount; ++b) {
            const ExtensionBlock& app = first.ExtensionBlocks[b];
            const ExtensionBlock& data = first.ExtensionBlocks[b + 1];
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
                data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0) {
                out.loopsForever = true;
            }
        }
    }
    const std::vector<int> codeSizes = GifCodeSizes(bytes);
    // Pixels that no frame has drawn yet show the background index.
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(out.width) * out.height,
                                     static_cast<std::uint8_t>(gif->SBackGroundColor));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        DecodedImage frame;
        frame.width = out.width;
        frame.height = out.height;
        frame.drawn = {desc.Left, desc.Top, desc.Width, desc.Height};
        GraphicsControlBlock control{};
        // Zero is a valid colour index, so a frame without a control block must start from the
        // "none" value, or its pixels of index 0 would be taken for transparent.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.delayCentiseconds = control.DelayTime;
            frame.transparentIndex = control.TransparentColor;
        }
        // The bounds test keeps the writes below inside the canvas. Disposal modes above
        // DISPOSE_DO_NOT would need the canvas restored between frames, and a local colour map
        // would make the shared palette wrong, so such files are refused.
        if (desc.Left + desc.Width > out.width || desc.Top + desc.Height > out.height ||
            control.DisposalMode > DISPOSE_DO_NOT || desc.ColorMap != nullptr || desc.Interlace) {
            error = "frame " + std::to_string(i) + " is outside what the tests decode";
            DGifCloseFile(gif, &code);
            return std::nullopt;
        }
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const GifByteType v =
                    image.RasterBits[static_cast<std::size_t>(y) * desc.Width + x];
                // A transparent pixel keeps what earlier frames left there.
                if (v != control.TransparentColor) {
                    canvas[static_cast<std::size_t>(desc.Top + y) * out.width + desc.Left + x] = v;
                }
            }
        }
        // Copied, because the next frame goes on painting the same canvas.
        frame.indices = canvas;
        frame.colours = ColoursOf(canvas, out.palette);
        frame.codeSize = i < static_cast<int>(codeSizes.size()) ? codeSizes[i] : 0;
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &code);
    return out;
}

std::optional<DecodedPng> DecodePng(const std::string& bytes, std::string& error) {
    MemoryReader reader{&bytes, 0};
    PngResult result{};
    DecodedPng out;
    if (!ReadPng(&reader, &result, &out.indices)) {
        error = "libpng could not read it";
        return std::nullopt;
    }
    out.width = static_cast<int>(result.width);
    out.height = static_cast<int>(result.height);
    out.bitDepth = result.bitDepth;
    // ReadPng also lets 8-bit greyscale through, since it too has one byte per pixel; this tells
    // the two apart.
    out.isPalette = result.colourType == PNG_COLOR_TYPE_PALETTE;
    for (int i = 0; i < result.paletteSize; ++i) {
        out.palette.push_back(
            {result.palette[i].red, result.palette[i].green, result.palette[i].blue});
    }
    return out;
}

// Values wrap modulo 256: row 199, x 319, n 0 gives 1393 + 957 + 1 = 2351, stored as 47. The next
// n shifts every pixel by 11, so neighbouring frames differ everywhere, and the extra 1 right of
// the diagonal breaks the regular pattern.
std::vector<std::uint8_t> TestFrame(int n) {
    std::vector<std::uint8_t> frame(320 * 200);
    for (int row = 0; row < 200; ++row) {
        for (int x = 0; x < 320; ++x) {
            frame[row * 320 + x] =
                static_cast<std::uint8_t>(row * 7 + x * 3 + n * 11 + (x > row ? 1 : 0));
        }
    }
    return frame;
}

// Repeats each pixel `scale` times both ways. At scale 2, picture row 3, column 5 comes from
// memory row 199 - 1 = 198, column 2.
std::vector<std::uint8_t> PictureOf(const std::uint8_t* frame, int scale) {
    const int width = 320 * scale;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * 200 * scale);
    for (int y = 0; y < 200 * scale; ++y) {
        // The top of the picture is the last row in memory.
        const std::uint8_t* row = frame + (199 - y / scale) * 320;
        for (int x = 0; x < width; ++x) {
            picture[static_cast<std::size_t>(y) * width + x] = row[x / scale];
        }
    }
    return picture;
}

std::vector<std::uint8_t> WindowPictureOf(const std::uint8_t* frame, int scale) {
    const int width = 320 * scale;
    const int height = 240 * scale;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Samples at the centre of each output row, stretching 200 rows to 240. At scale 1, rows 2
        // and 3 give 2.08 and 2.92, so source row 2 appears twice; row 239 gives 199.58, which
        // stays within 199.
        const auto source = static_cast<int>(std::floor((y + 0.5) * 200.0 / height));
        const std::uint8_t* row = frame + (199 - source) * 320;
        for (int x = 0; x < width; ++x) {
            picture[static_cast<std::size_t>(y) * width + x] = row[x / scale];
        }
    }
    return picture;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool FileExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/flyover-test-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which would end the
    // program from a destructor.
    std::filesystem::remove_all(path_, ignored);
}

// Output goes to files, not pipes, so a child that writes a lot cannot block while nobody reads.
Child::Child(const std::vector<std::string>& args, const RunOptions& options) {
    char outName[] = "/tmp/flyover-child-out-XXXXXX";
    char errName[] = "/tmp/flyover-child-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    outPath_ = outName;
    errPath_ = errName;
    // execv wants mutable strings. `argv` points into `copy`, so `copy` must not change before the
    // exec.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        const int in =
            open(options.inputPath.empty() ? "/dev/null" : options.inputPath.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // Done after opening the input, so a relative `inputPath` counts from the parent's folder,
        // while a relative program path counts from the new one.
        if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) {
            // _exit skips the exit handlers and stdio buffers inherited from the parent. A test
            // sees 126 for a failed chdir and 127 for a failed exec as the exit code.
            _exit(126);
        }
        // A negative limit means none. Writing past this one raises SIGXFSZ, which ends the child
        // by default; the limit also covers its captured output, as that goes to regular files.
        if (options.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memoryLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.memoryLimit),
                               static_cast<rlim_t>(options.memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        // A test runner may have blocked or ignored these; the child starts clean.
        for (const int signal :
             {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ}) {
            std::signal(signal, SIG_DFL);
        }
        // The signal mask survives execv, so signals blocked in the parent would otherwise stay
        // blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
}

Child::~Child() {
    // Positive while the child has not been reaped. Waiting after the kill keeps it from staying
    // behind as a zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!outPath_.empty()) {
        unlink(outPath_.c_str());
        unlink(errPath_.c_str());
    }
}

// Call it once: it gives up the pid, and the destructor later deletes the output files. wait4
// rather than waitpid, because it also reports this child's own resource use.
RunResult Child::Wait() {
    RunResult result;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_) {
        throw std::runtime_error("wait4 failed");
    }
    // The system may reuse the number after the reap, so the destructor must not signal it.
    pid_ = -1;
    // One of the two fields is set, depending on how the child ended; the other keeps its default.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.maxRssKiB = usage.ru_maxrss;
    // Read after the child has ended, so what it wrote is complete.
    result.out = ReadFile(outPath_);
    result.err = ReadFile(errPath_);
    return result;
}

RunResult Run(const std::vector<std::string>& args, const RunOptions& options) {
    Child child(args, options);
    return child.Wait();
}

std::string FlyoverPath() {
    return FLYOVER_BINARY;
}
std::string ModulePath() {
    return TERRAINVIEW_MODULE;
}
// The name goes in without prefix or suffix: "abc" gives libabc.so in the fixture folder.
std::string FixtureLibraryPath(const std::string& name) {
    return std::string(FIXTURE_LIBRARY_FOLDER) + "/lib" + name + ".so";
}

}  // namespace hosttest
