// The real window, on a virtual X server (Xvfb): held arrow keys and the
// mouse steer it, its picture changes as it flies, and once paused the
// window shows the module's frame, scaled to 4:3 and pillarboxed, colour for
// colour. The pictures are taken from the X server (xwd), not from the
// program. Along the way: an arrow key held before any recording turns the
// camera, F12 saves that frame as a PNG, and R records the flight as a
// script that `flyover record` replays to the same frame, whose --png is
// F12's picture, and (the SDL window) as a lossless video whose frames are
// the replay's. R records from where the flight is: the script replays from
// the frame on show then to the one on show at the end. The SDL window also
// plays such a script (`flyover play`), paused, stepped and at other speeds;
// both lay the marks of the flight's state, notices and the key overlay over
// the picture, never into the frame, and the SDL window finishes a video in
// the background while the flight flies on.
//
// Twice: the native flyover's SDL window, and flyover.exe's Win32 window
// under wine (on the same X server, through wine's X11 driver), whose arrow
// keys reach the module through the system's key state.
//
// Skipped, with the reason, only when Xvfb cannot start, or for the Win32
// window when the Windows build or wine is missing. xdotool and xwd are part
// of the test setup (scripts/setup.sh test).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host_test_support.h"
#include "picture/palette.h"
#include "terrainview/view_object.h"
#include "video_test_support.h"
#include "window/overlay.h"

namespace {

using Clock = std::chrono::steady_clock;

std::optional<std::string> FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Polls `ready` every 50 ms for up to `seconds`.
bool WaitUntil(double seconds, const std::function<bool()>& ready) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (ready()) {
            return true;
        }
        if (Clock::now() >= end) {
            return false;
        }
        Sleep(0.05);
    }
}

// A child process that outlives the call that starts it: killed, if still
// running, when the object goes.
// In a sanitized build, the libraries under SDL (D-Bus, Mesa's GLX) keep
// allocations to the end of the process, which LeakSanitizer would count
// against the window; the window's own code is all scoped objects. While one
// of these lives, the processes started leave leak checking out.
class LeakCheckOff {
  public:
    LeakCheckOff() {
        const char* asan = std::getenv("ASAN_OPTIONS");
        had_ = asan != nullptr;
        old_ = had_ ? asan : "";
        setenv("ASAN_OPTIONS", (old_.empty() ? "" : old_ + ":").append("detect_leaks=0").c_str(),
               1);
    }
    LeakCheckOff(const LeakCheckOff&) = delete;
    LeakCheckOff& operator=(const LeakCheckOff&) = delete;
    ~LeakCheckOff() {
        if (had_) {
            setenv("ASAN_OPTIONS", old_.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }

  private:
    bool had_ = false;
    std::string old_;
};

class Process {
  public:
    // `keepFd`: a descriptor of ours that the child keeps as descriptor 3.
    Process(const std::vector<std::string>& args, const std::string& folder,
            const std::string& logPath, int keepFd = -1) {
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (std::string& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(log, 1);
            dup2(log, 2);
            if (keepFd >= 0) {
                dup2(keepFd, 3);
            }
            if (!folder.empty() && chdir(folder.c_str()) != 0) {
                _exit(126);
            }
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Stop(SIGKILL); }

    // The exit code once the process has ended within `seconds`; -1 when it
    // ended by a signal; nullopt while it runs.
    std::optional<int> WaitExit(double seconds) {
        if (exit_) {
            return exit_;
        }
        WaitUntil(seconds, [&] {
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            return exit_.has_value();
        });
        return exit_;
    }

    void Signal(int signal) const {
        if (pid_ > 0) {
            kill(pid_, signal);
        }
    }

    void Stop(int signal) {
        if (pid_ > 0) {
            kill(pid_, signal);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    bool started() const { return pid_ > 0 || exit_.has_value(); }

  private:
    pid_t pid_ = -1;
    std::optional<int> exit_;
};

// A virtual X server on a display number that it picks itself.
class VirtualDisplay {
  public:
    // Empty `display` and a reason in `error` when it does not start.
    VirtualDisplay(const std::string& xvfb, const std::string& folder, std::string& error) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "no pipe";
            return;
        }
        server_ = std::make_unique<Process>(
            std::vector<std::string>{xvfb, "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"},
            folder, folder + "/xvfb.log", fds[1]);
        close(fds[1]);
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (number.find('\n') == std::string::npos && Clock::now() < end) {
            if (poll(&readable, 1, 100) > 0) {
                char buffer[32];
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            error = "Xvfb gave no display number within 15 s: " +
                    hosttest::ReadFile(folder + "/xvfb.log");
            server_.reset();
            return;
        }
        display = ":" + number.substr(0, number.find('\n'));
    }

    ~VirtualDisplay() {
        if (server_) {
            server_->Stop(SIGTERM);
        }
    }

    std::string display;

  private:
    std::unique_ptr<Process> server_;
};

// A window's picture as 0xRRGGBB words, row by row from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::uint32_t Big32(const std::string& bytes, std::size_t at) {
    const auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

int ShiftOf(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Decodes xwd's dump of a 24- or 32-bit-per-pixel window: a header of
// big-endian words, the window's name, the colour map, then the pixel rows in
// the server's byte order, each colour component picked out by its mask.
std::optional<Screenshot> DecodeXwd(const std::string& bytes, std::string& error) {
    if (bytes.size() < 100) {
        error = "xwd: short file";
        return std::nullopt;
    }
    const std::uint32_t headerSize = Big32(bytes, 0);
    const std::uint32_t width = Big32(bytes, 16);
    const std::uint32_t height = Big32(bytes, 20);
    const std::uint32_t byteOrder = Big32(bytes, 28);
    const std::uint32_t bitsPerPixel = Big32(bytes, 44);
    const std::uint32_t bytesPerLine = Big32(bytes, 48);
    const std::uint32_t masks[3] = {Big32(bytes, 56), Big32(bytes, 60), Big32(bytes, 64)};
    const std::uint32_t colours = Big32(bytes, 76);
    const std::size_t start = headerSize + std::size_t{colours} * 12;
    if ((bitsPerPixel != 32 && bitsPerPixel != 24) ||
        start + std::size_t{bytesPerLine} * height > bytes.size() || width > 10000) {
        error = "xwd: unexpected layout, " + std::to_string(bitsPerPixel) + " bits per pixel";
        return std::nullopt;
    }
    Screenshot shot;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.pixels.resize(std::size_t{width} * height);
    const std::size_t pixelBytes = bitsPerPixel / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + std::size_t{y} * bytesPerLine + x * pixelBytes;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < pixelBytes; ++i) {
                const auto byte =
                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
                value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (pixelBytes - 1 - i));
            }
            std::uint32_t rgb = 0;
            for (const std::uint32_t mask : masks) {
                rgb = rgb << 8 | ((value & mask) >> ShiftOf(mask) & 0xFFu);
            }
            shot.pixels[std::size_t{y} * width + x] = rgb;
        }
    }
    return shot;
}

// 256 different colours, none black, so that a wrong index, a swapped
// channel or a missing picture cannot pass for the right one.
std::uint32_t TestColour(int index) {
    const std::uint32_t r = static_cast<std::uint32_t>(index);
    const std::uint32_t g = static_cast<std::uint32_t>((index * 97 + 31) % 256);
    const std::uint32_t b = static_cast<std::uint32_t>(255 - index / 2);
    return r << 16 | g << 8 | b;
}

std::string TestPaletteFile() {
    std::string text = "GIMP Palette\nName: window test\n";
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = TestColour(i);
        text += std::to_string(c >> 16) + " " + std::to_string(c >> 8 & 255) + " " +
                std::to_string(c & 255) + "\n";
    }
    return text;
}

// Where frame pixel (fx, fy) of the picture (fy = 0 the top) has its centre in
// a window of `width` x `height`, with the picture in the largest centred 4:3
// rectangle: exact fractions, so rounding of the rectangle's edges (a pixel
// at most) cannot move a centre off its frame pixel, which is more than two
// window pixels wide at the sizes tested.
void PixelCentre(int width, int height, int fx, int fy, int& x, int& y) {
    double w = width;
    double h = height;
    if (width * 3 >= height * 4) {
        w = height * 4.0 / 3.0;
    } else {
        h = width * 3.0 / 4.0;
    }
    const double left = (width - w) / 2.0;
    const double top = (height - h) / 2.0;
    x = static_cast<int>(left + (fx + 0.5) * w / 320.0);
    y = static_cast<int>(top + (fy + 0.5) * h / 200.0);
}

// Whether frame pixel (fx, fy from the top) lies under the corner where the
// overlay keeps the marks of the flight's state (paused, recording, playing),
// which most checks leave aside: the overlay's 320 x 240 over the frame's
// 320 x 200.
bool InMarksCorner(int fx, int fy) {
    return fx < flyover::kMarksWidth && fy * 240 < flyover::kMarksHeight * 200;
}

// How many frame pixels the screenshot shows in another colour than the
// dumped frame's (bottom-up buffer order) gives them, the marks' corner aside.
int Mismatches(const Screenshot& shot, const std::string& frame) {
    int wrong = 0;
    for (int fy = 0; fy < 200; ++fy) {
        for (int fx = 0; fx < 320; ++fx) {
            if (InMarksCorner(fx, fy)) {
                continue;
            }
            int x = 0;
            int y = 0;
            PixelCentre(shot.width, shot.height, fx, fy, x, y);
            const auto index = static_cast<unsigned char>(frame[(199 - fy) * 320 + fx]);
            wrong += shot.at(x, y) == TestColour(index) ? 0 : 1;
        }
    }
    return wrong;
}

// The share of the picture's frame pixels that differ between two shots.
double Changed(const Screenshot& a, const Screenshot& b) {
    if (a.width != b.width || a.height != b.height) {
        return 1.0;
    }
    int changed = 0;
    for (int fy = 0; fy < 200; ++fy) {
        for (int fx = 0; fx < 320; ++fx) {
            int x = 0;
            int y = 0;
            PixelCentre(a.width, a.height, fx, fy, x, y);
            changed += a.at(x, y) == b.at(x, y) ? 0 : 1;
        }
    }
    return changed / 64000.0;
}

// The frames of a replay of `script` by `flyover record`, 64000 bytes each.
std::vector<std::string> ReplayFrames(const std::string& script, const std::string& raw) {
    const hosttest::RunResult replay =
        hosttest::Run({hosttest::FlyoverPath(), "record", "--script", script, "--raw", raw});
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
    const std::string bytes = hosttest::ReadFile(raw);
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + tv::kFrameBytes <= bytes.size(); at += tv::kFrameBytes) {
        frames.push_back(bytes.substr(at, tv::kFrameBytes));
    }
    return frames;
}

struct WindowCase {
    const char* name;
    bool wine;  // flyover.exe under wine, else the native flyover
};

class WindowXvfbTest : public ::testing::TestWithParam<WindowCase> {
  protected:
    // The flyover program with `args`, as this case runs it.
    std::vector<std::string> Flyover(const std::vector<std::string>& args) const {
        std::vector<std::string> argv;
        if (GetParam().wine) {
            argv = {WINE_RUN, WIN32_FLYOVER};
        } else {
            argv = {hosttest::FlyoverPath()};
        }
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // A virtual display and the environment every window test runs in: the
    // SDL window's drivers, or for the Win32 window under wine a prefix of its
    // own. The test is skipped, with the reason, without the tools.
    void StartDisplay() {
        const bool wine = GetParam().wine;
        const std::optional<std::string> xvfb = FindTool("Xvfb");
        if (!xvfb) {
            GTEST_SKIP() << "Xvfb is not installed, so there is no X server to open the window on";
        }
        if (wine && access(WIN32_FLYOVER, F_OK) != 0) {
            GTEST_SKIP() << WIN32_FLYOVER << " is not built (make test-win32 builds it)";
        }
        if (wine && !FindTool("wine")) {
            GTEST_SKIP() << "wine is not installed (Debian packages wine and wine32:i386)";
        }
        xdotool_ = Tool("xdotool");
        xwd_ = Tool("xwd");
        ASSERT_FALSE(HasFailure());
        std::string error;
        x_ = std::make_unique<VirtualDisplay>(*xvfb, folder_.path(), error);
        if (x_->display.empty()) {
            GTEST_SKIP() << "Xvfb cannot start: " << error;
        }
        setenv("DISPLAY", x_->display.c_str(), 1);
        if (wine) {
            setenv("TV_WINE_DISPLAY", x_->display.c_str(), 1);
            // A prefix of its own: wine's desktop process, shared by every
            // program of a prefix, keeps the display (or none) of the program
            // that started it, and the headless tests run beside this one.
            setenv("TV_WINEPREFIX",
                   (std::filesystem::path(WIN32_FLYOVER).parent_path().parent_path() /
                    "wineprefix-window")
                       .c_str(),
                   1);
        }
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Xvfb has no graphics card; SDL's own renderer draws the same picture.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        unsetenv("WAYLAND_DISPLAY");
        hosttest::WriteFile(folder_ / "test.gpl", TestPaletteFile());
        KeepUserFoldersOut();
    }

    // No Pictures folder (saves go to the current folder), and flyover has
    // started before, so no hint covers the picture.
    void KeepUserFoldersOut() {
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
        std::filesystem::create_directories(folder_ / "state/flyover");
        hosttest::WriteFile(folder_ / "state/flyover/started", "");
    }

    // Starts flyover with `args` and waits for its window, focused.
    void Launch(const std::vector<std::string>& args) {
        {
            const LeakCheckOff leaks;
            flyover_ =
                std::make_unique<Process>(Flyover(args), folder_.path(), folder_ / "flyover.log");
        }
        ASSERT_TRUE(WindowAppears()) << "no window appeared; " << Log();
    }

    // Waits for flyover's window, keeps its id in window_ and gives it the
    // focus. Focusing is part of the wait: on a loaded machine the window
    // can be found mapped a moment before the server lets it take the focus.
    bool WindowAppears(double seconds = 15) {
        return WaitUntil(seconds, [&] {
            const hosttest::RunResult r =
                Xdotool({"search", "--onlyvisible", "--name", "^flyover"});
            window_ = r.out.substr(0, r.out.find('\n'));
            return r.exitCode == 0 && !window_.empty() &&
                   Xdotool({"windowfocus", window_}).exitCode == 0;
        });
    }

    std::string Log() { return "flyover said: " + hosttest::ReadFile(folder_ / "flyover.log"); }

    void Key(const std::string& name) { ASSERT_EQ(Xdotool({"key", name}).exitCode, 0); }

    // Presses `key` and returns the frame that the pause then writes.
    std::string DumpAfter(const std::string& key) {
        std::remove((folder_ / "paused.raw").c_str());
        Key(key);
        EXPECT_TRUE(WaitUntil(5, [&] {
            return hosttest::ReadFile(folder_ / "paused.raw").size() == tv::kFrameBytes;
        })) << Log();
        return hosttest::ReadFile(folder_ / "paused.raw");
    }

    // The frame pixels (x, y from the top) that the window shows in another
    // colour than `frame` gives them: where something lies over the picture,
    // in the marks' corner (`marks`) or elsewhere.
    std::vector<std::pair<int, int>> Covered(const Screenshot& shot, const std::string& frame,
                                             bool marks = false) {
        std::vector<std::pair<int, int>> covered;
        for (int fy = 0; fy < 200; ++fy) {
            for (int fx = 0; fx < 320; ++fx) {
                if (InMarksCorner(fx, fy) != marks) {
                    continue;
                }
                int x = 0;
                int y = 0;
                PixelCentre(shot.width, shot.height, fx, fy, x, y);
                const auto index = static_cast<unsigned char>(frame[(199 - fy) * 320 + fx]);
                if (shot.at(x, y) != TestColour(index)) {
                    covered.emplace_back(fx, fy);
                }
            }
        }
        return covered;
    }

    // Waits until the window shows `frame` (at 4:3 in its current size).
    int WrongPixels(const std::string& frame) {
        int wrong = -1;
        WaitUntil(10, [&] {
            wrong = Mismatches(Shoot(), frame);
            return wrong == 0;
        });
        return wrong;
    }

    std::string Tool(const std::string& name) {
        const std::optional<std::string> path = FindTool(name);
        if (!path) {
            ADD_FAILURE() << name << " is not installed (scripts/setup.sh test installs it)";
            return "/nonexistent/" + name;
        }
        return *path;
    }

    hosttest::RunResult Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {xdotool_};
        argv.insert(argv.end(), args.begin(), args.end());
        return hosttest::Run(argv);
    }

    std::string WindowName() {
        const hosttest::RunResult r = Xdotool({"getwindowname", window_});
        return r.exitCode == 0 ? r.out : "";
    }

    bool TitleHas(const std::string& word, double seconds) {
        return WaitUntil(seconds, [&] { return WindowName().find(word) != std::string::npos; });
    }

    Screenshot Shoot() {
        const std::string file = folder_ / "shot.xwd";
        const hosttest::RunResult r =
            hosttest::Run({xwd_, "-id", window_, "-silent", "-out", file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string error;
        const std::optional<Screenshot> shot = DecodeXwd(hosttest::ReadFile(file), error);
        EXPECT_TRUE(shot.has_value()) << error;
        return shot.value_or(Screenshot{});
    }

    std::vector<std::string> FilesEndingIn(const std::string& extension) {
        std::vector<std::string> found;
        for (const std::string& name : hosttest::ListFolder(folder_.path())) {
            if (name.size() > extension.size() &&
                name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
                name.find(".tmp") == std::string::npos) {
                found.push_back(name);
            }
        }
        return found;
    }

    hosttest::ScratchFolder folder_;
    std::unique_ptr<VirtualDisplay> x_;
    std::unique_ptr<Process> flyover_;
    std::string xdotool_;
    std::string xwd_;
    std::string window_;
};

TEST_P(WindowXvfbTest, FliesUnderTheKeysAndShowsTheFrameWhenPaused) {
    const bool wine = GetParam().wine;
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    if (IsSkipped()) {
        return;
    }
    // Wine starts its own services the first time a prefix meets a display.
    const double startSeconds = wine ? 60 : 15;
    std::optional<LeakCheckOff> leaks(std::in_place);
    // The Windows build has no video output.
    std::vector<std::string> args = {"--seed",
                                     "7",
                                     "--palette",
                                     folder_ / "test.gpl",
                                     "--dump-frame-on-pause",
                                     folder_ / "paused.raw"};
    if (!wine) {
        // --size sizes the window and the video that R records beside the
        // script.
        args.insert(args.end(), {"--record-video", "mkv", "--size", "640x480"});
    } else {
        // Else the saves go to the prefix's Pictures folder.
        args.insert(args.end(), {"--output-dir", folder_.path()});
    }
    Process flyover(Flyover(args), folder_.path(), folder_ / "flyover.log");
    leaks.reset();
    const auto log = [&] { return "flyover said: " + hosttest::ReadFile(folder_ / "flyover.log"); };

    // The window, once it is mapped with its title.
    ASSERT_TRUE(WindowAppears(startSeconds)) << "no window appeared; " << log();
    EXPECT_TRUE(TitleHas("seed 7", 5)) << WindowName();
    // flyover's icon, which both windows hand the X server.
    const hosttest::RunResult icon = hosttest::Run({Tool("xprop"), "-id", window_, "_NET_WM_ICON"});
    EXPECT_NE(icon.out.find("Icon ("), std::string::npos) << "no icon: " << icon.out.substr(0, 200);

    // At rest the picture stands still (but for the one shade-map cell that
    // each frame disturbs); a tap of Right, before any recording, sets the
    // camera turning, and it goes on turning.
    Sleep(0.5);
    const Screenshot still = Shoot();
    Sleep(0.3);
    const double stillChange = Changed(still, Shoot());
    ASSERT_EQ(Xdotool({"keydown", "Right"}).exitCode, 0);
    Sleep(0.15);
    ASSERT_EQ(Xdotool({"keyup", "Right"}).exitCode, 0);
    const Screenshot turning = Shoot();
    Sleep(0.3);
    const double turned = Changed(turning, Shoot());
    EXPECT_LT(stillChange, 0.05) << "the picture moved at rest";
    EXPECT_GT(turned, 0.2) << "holding Right did not turn the camera";

    // A new landscape, then, paused, R starts recording from the frame on
    // show: the recording keeps what is on screen, not the seed's first
    // landscape.
    ASSERT_EQ(Xdotool({"key", "n"}).exitCode, 0);
    ASSERT_TRUE(TitleHas("landscape 2", 5)) << WindowName();
    ASSERT_EQ(Xdotool({"keydown", "Up"}).exitCode, 0);
    Sleep(0.1);
    ASSERT_EQ(Xdotool({"keyup", "Up"}).exitCode, 0);
    Sleep(0.2);
    ASSERT_EQ(Xdotool({"key", "space"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil(5, [&] {
        return hosttest::ReadFile(folder_ / "paused.raw").size() == tv::kFrameBytes;
    })) << log();
    const std::string atRecord = hosttest::ReadFile(folder_ / "paused.raw");
    std::remove((folder_ / "paused.raw").c_str());
    const auto recordStart = Clock::now();
    ASSERT_EQ(Xdotool({"key", "r"}).exitCode, 0);
    ASSERT_TRUE(TitleHas("recording", 5)) << WindowName() << "; " << log();
    ASSERT_EQ(Xdotool({"key", "space"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil(5, [&] { return WindowName().find("paused") == std::string::npos; }));
    const Screenshot atRest = Shoot();

    // Up for speed, Right for a turn (which keeps turning: nothing in the
    // module damps it), and the mouse's left button up and to the right of
    // the centre, which steers without keys.
    ASSERT_EQ(Xdotool({"keydown", "Up"}).exitCode, 0);
    Sleep(0.15);
    ASSERT_EQ(Xdotool({"keyup", "Up"}).exitCode, 0);
    ASSERT_EQ(Xdotool({"keydown", "Right"}).exitCode, 0);
    Sleep(0.15);
    ASSERT_EQ(Xdotool({"keyup", "Right"}).exitCode, 0);
    ASSERT_EQ(Xdotool({"mousemove", "--window", window_, "600", "60"}).exitCode, 0);
    ASSERT_EQ(Xdotool({"mousedown", "1"}).exitCode, 0);
    Sleep(0.5);
    ASSERT_EQ(Xdotool({"mouseup", "1"}).exitCode, 0);
    const Screenshot flying = Shoot();
    Sleep(0.5);
    const Screenshot later = Shoot();
    EXPECT_GT(Changed(atRest, flying), 0.05) << "the picture hardly moved under the keys";
    EXPECT_GT(Changed(flying, later), 0.05) << "the picture hardly moved while turning";
    // A new landscape while recording is recorded too.
    ASSERT_EQ(Xdotool({"key", "n"}).exitCode, 0);
    ASSERT_TRUE(TitleHas("landscape 3", 5)) << WindowName();
    ASSERT_EQ(Xdotool({"keydown", "Left"}).exitCode, 0);
    Sleep(0.15);
    ASSERT_EQ(Xdotool({"keyup", "Left"}).exitCode, 0);

    // Space pauses and writes the frame on show; then a wide window.
    ASSERT_EQ(Xdotool({"key", "space"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil(5, [&] { return hosttest::FileExists(folder_ / "paused.raw"); }))
        << log();
    EXPECT_TRUE(TitleHas("paused", 5)) << WindowName();
    const std::string frame = hosttest::ReadFile(folder_ / "paused.raw");
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(tv::kFrameBytes));
    // At the screen's corner, so that the whole window is on screen to shoot.
    ASSERT_EQ(Xdotool({"windowmove", window_, "0", "0"}).exitCode, 0);
    ASSERT_EQ(Xdotool({"windowsize", window_, "1000", "600"}).exitCode, 0);

    // The window shows exactly that frame at 4:3 (800 x 600 between black
    // bars), and goes on showing it: paused means no Render.
    Screenshot paused;
    int wrong = -1;
    WaitUntil(10, [&] {
        paused = Shoot();
        wrong = paused.width == 1000 && paused.height == 600 ? Mismatches(paused, frame) : -1;
        return wrong == 0;
    });
    ASSERT_EQ(paused.width, 1000);
    ASSERT_EQ(paused.height, 600);
    EXPECT_EQ(wrong, 0) << "of 64000 frame pixels shown in the wrong colour";
    // Recording and paused: the marks lie over the corner that was left aside.
    EXPECT_FALSE(Covered(paused, frame, true).empty()) << "no marks over the picture";
    for (const int y : {0, 150, 300, 599}) {
        EXPECT_EQ(paused.at(2, y), 0u) << "left bar, row " << y;
        EXPECT_EQ(paused.at(97, y), 0u) << "left bar, row " << y;
        EXPECT_EQ(paused.at(903, y), 0u) << "right bar, row " << y;
        EXPECT_EQ(paused.at(997, y), 0u) << "right bar, row " << y;
    }
    Sleep(0.5);
    EXPECT_EQ(Mismatches(Shoot(), frame), 0) << "the paused picture changed";

    // F12 saves the frame on show, in the window's 4:3 shape.
    ASSERT_EQ(Xdotool({"key", "F12"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil(5, [&] { return FilesEndingIn(".png").size() == 1; })) << log();
    const std::string png = hosttest::ReadFile(folder_ / FilesEndingIn(".png")[0]);
    std::string error;
    std::optional<hosttest::DecodedPng> decoded = hosttest::DecodePng(png, error);
    ASSERT_TRUE(decoded.has_value()) << error;
    EXPECT_EQ(decoded->width, 320);
    EXPECT_EQ(decoded->height, 240);
    EXPECT_TRUE(decoded->indices ==
                hosttest::WindowPictureOf(reinterpret_cast<const std::uint8_t*>(frame.data()), 1));

    // R again stops the recording; Escape quits.
    ASSERT_EQ(Xdotool({"key", "r"}).exitCode, 0);
    const double recordSeconds = std::chrono::duration<double>(Clock::now() - recordStart).count();
    ASSERT_TRUE(WaitUntil(5, [&] { return FilesEndingIn(".flight").size() == 1; })) << log();
    ASSERT_EQ(Xdotool({"key", "Escape"}).exitCode, 0);
    EXPECT_EQ(flyover.WaitExit(10), std::optional<int>(0)) << log();
    EXPECT_NE(log().find("saved the frame to"), std::string::npos) << log();

    // The script holds the seed and the whole session, the mouse's steps and
    // the new landscapes among them, with the start marker where R was
    // pressed. Its replay runs from the frame on show then to the frame on
    // show at the end.
    const std::string flightName = FilesEndingIn(".flight")[0];
    const std::string script = hosttest::ReadFile(folder_ / flightName);
    EXPECT_NE(script.find("\n# seed 7\n"), std::string::npos) << script.substr(0, 200);
    int recorded = 0;
    int newLandscapes[2] = {0, 0};  // before and after the marker
    bool marked = false;
    bool mouseSteered = false;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        // A run of equal steps is one line, "STEP *N".
        const std::size_t repeat = line.rfind(" *");
        const int times = repeat == std::string::npos ? 1 : std::stoi(line.substr(repeat + 2));
        line = line.substr(0, repeat);
        if (line == "start") {
            marked = true;
        } else if (line == "new") {
            ++newLandscapes[marked ? 1 : 0];
        } else if (!line.empty() && line[0] != '#' && marked) {
            recorded += times;
            mouseSteered = mouseSteered || (line != "idle" && line.back() == '-');
        }
    }
    EXPECT_TRUE(marked);
    EXPECT_EQ(newLandscapes[0], 1);
    EXPECT_EQ(newLandscapes[1], 1);
    EXPECT_GT(recorded, 35) << "a second and more at 70 steps a second";
    EXPECT_LE(recorded, 70 * recordSeconds + 10) << "faster than 70 steps a second";
    EXPECT_TRUE(mouseSteered) << "no step with analog input and no key";
    const hosttest::RunResult replay = hosttest::Run(
        Flyover({"record", "--script", folder_ / flightName, "--raw", folder_ / "replay.raw",
                 "--palette", folder_ / "test.gpl", "--png", folder_ / "replay.png"}));
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    const std::string raw = hosttest::ReadFile(folder_ / "replay.raw");
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + tv::kFrameBytes <= raw.size(); at += tv::kFrameBytes) {
        frames.push_back(raw.substr(at, tv::kFrameBytes));
    }
    // A frame for each step and new landscape after the marker, and the one
    // after the last.
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(recorded + 2));
    EXPECT_TRUE(frames.front() == atRecord) << "the replay does not start on the frame on show";
    EXPECT_TRUE(frames.back() == frame) << "the replay does not end on the paused frame";
    // The headless --png of that frame is F12's picture.
    const std::optional<hosttest::DecodedPng> headless =
        hosttest::DecodePng(hosttest::ReadFile(folder_ / "replay.png"), error);
    ASSERT_TRUE(headless.has_value()) << error;
    EXPECT_TRUE(headless->palette == decoded->palette);
    EXPECT_TRUE(headless->indices == decoded->indices);

    // The video beside the script holds the replay's frames, in the
    // palette's colours exactly.
    if (wine) {
        return;
    }
    const std::string videoName = flightName.substr(0, flightName.rfind('.')) + ".mkv";
    EXPECT_NE(log().find("wrote " + (folder_ / videoName)), std::string::npos) << log();
    flyover::Palette palette;
    ASSERT_TRUE(flyover::LoadPaletteFile(folder_ / "test.gpl", palette, error)) << error;
    const auto video = hosttest::DecodeVideo(folder_ / videoName, error);
    ASSERT_TRUE(video) << error;
    ASSERT_EQ(video->frames.size(), frames.size());
    int wrongFrames = 0;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        wrongFrames +=
            video->frames[n] !=
            hosttest::ExpectedPicture(reinterpret_cast<const std::uint8_t*>(frames[n].data()),
                                      palette, 640, 480);
    }
    EXPECT_EQ(wrongFrames, 0) << "of " << frames.size() << " video frames differ from the replay";
}

// `flyover play` shows the recorded part of a flight: every paused frame is
// one of the replay's, a single step is the next one, Backspace starts again,
// and at the end the flight goes on under the user.
TEST_P(WindowXvfbTest, PlaysARecordedFlightWithPauseStepAndSpeeds) {
    if (GetParam().wine) {
        GTEST_SKIP() << "the Win32 window has no player yet";
    }
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    if (IsSkipped()) {
        return;
    }
    // A session: a new landscape, some flying, then the recorded part.
    std::string script = "# seed 11\n";
    for (int i = 0; i < 6; ++i) {
        script += "0 0 U\n";
    }
    // More steps before the marker than the window flies at one go.
    for (int i = 0; i < 600; ++i) {
        script += "idle\n";
    }
    script += "new\n0 0 U\n0 0 U\n0 0 R\nstart\n";
    // Long enough (20 s at 1x) that slow key presses on a loaded machine
    // cannot outlast it.
    for (int i = 0; i < 1400; ++i) {
        script += i % 40 == 0 ? "0 0 L\n" : "idle\n";
    }
    hosttest::WriteFile(folder_ / "session.flight", script);
    const std::vector<std::string> frames =
        ReplayFrames(folder_ / "session.flight", folder_ / "replay.raw");
    ASSERT_EQ(frames.size(), 1401u);
    const auto index = [&](const std::string& frame) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i] == frame) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };

    ASSERT_NO_FATAL_FAILURE(
        Launch({"play", folder_ / "session.flight", "--palette", folder_ / "test.gpl",
                "--dump-frame-on-pause", folder_ / "paused.raw"}));
    EXPECT_TRUE(TitleHas("seed 11", 5)) << WindowName();
    EXPECT_TRUE(TitleHas("playing 1x", 5)) << WindowName();
    Key("bracketleft");
    Key("bracketleft");
    EXPECT_TRUE(TitleHas("playing 1/4x", 5)) << WindowName();

    const std::string first = DumpAfter("space");
    const int at = index(first);
    ASSERT_GE(at, 0) << "the paused frame is not one of the recorded part's";
    EXPECT_EQ(WrongPixels(first), 0);
    // A quarter of real time: at most 70 / 4 steps a second flown unpaused
    // (and the clock's catch-up of a few), however slowly the keys come.
    const auto unpaused = Clock::now();
    Key("space");
    Sleep(1.0);
    const std::string slow = DumpAfter("space");
    const double seconds = std::chrono::duration<double>(Clock::now() - unpaused).count();
    ASSERT_GT(index(slow), at) << "the flight did not go on";
    EXPECT_LE(index(slow) - at, 17.5 * seconds + 10) << "in " << seconds << " s";
    const std::string next = DumpAfter("period");
    EXPECT_EQ(index(next), index(slow) + 1) << "one step is the next frame";
    EXPECT_EQ(WrongPixels(next), 0);

    // From the start again, then as fast as it goes to the end.
    Key("BackSpace");
    EXPECT_TRUE(TitleHas("playing 1x", 5)) << WindowName();
    for (int i = 0; i < 3; ++i) {
        Key("bracketright");
    }
    EXPECT_TRUE(TitleHas("playing 8x", 5)) << WindowName();
    ASSERT_TRUE(WaitUntil(20, [&] { return WindowName().find("playing") == std::string::npos; }))
        << WindowName();
    // Now the keys steer: the camera left at rest speeds up under Up.
    EXPECT_NE(Log().find("yours to steer"), std::string::npos) << Log();
    const std::string over = DumpAfter("space");
    Key("space");
    ASSERT_EQ(Xdotool({"keydown", "Up"}).exitCode, 0);
    Sleep(0.3);
    ASSERT_EQ(Xdotool({"keyup", "Up"}).exitCode, 0);
    Sleep(0.3);
    EXPECT_EQ(index(DumpAfter("space")), -1) << "the flight did not go on past the script";
    Key("Escape");
    EXPECT_EQ(flyover_->WaitExit(10), std::optional<int>(0)) << Log();
    (void)over;
}

// On a first start a hint at the keys lies over the bottom of the picture for
// a few seconds; F1 shows the key overlay over its middle; F12 saves the
// module's frame, not what covers it, into --output-dir and says so on
// screen. Once they are gone, the window shows the frame alone again.
TEST_P(WindowXvfbTest, NoticesAndKeysLieOverThePictureNeverInTheFrame) {
    if (GetParam().wine) {
        GTEST_SKIP() << "the Win32 window has no --size and no first-start hint yet";
    }
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    if (IsSkipped()) {
        return;
    }
    std::filesystem::remove(folder_ / "state/flyover/started");
    // --output-dir is made when missing.
    ASSERT_FALSE(std::filesystem::exists(folder_ / "shots"));
    ASSERT_NO_FATAL_FAILURE(Launch({"--seed", "3", "--palette", folder_ / "test.gpl", "--size",
                                    "640x480", "--output-dir", folder_ / "shots",
                                    "--dump-frame-on-pause", folder_ / "paused.raw"}));
    const std::string frame = DumpAfter("space");
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(tv::kFrameBytes));
    Screenshot shot = Shoot();
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    EXPECT_TRUE(hosttest::FileExists(folder_ / "state/flyover/started"));

    // The hint: only the bottom tenth of the picture is covered.
    std::vector<std::pair<int, int>> covered = Covered(shot, frame);
    EXPECT_GT(covered.size(), 200u) << "no hint on the first start";
    for (const auto& [x, y] : covered) {
        ASSERT_GE(y, 180) << "covered at " << x << ", " << y;
    }

    // The key overlay: the middle too, the edges not.
    Key("F1");
    ASSERT_TRUE(WaitUntil(5, [&] {
        covered = Covered(Shoot(), frame);
        return std::any_of(covered.begin(), covered.end(),
                           [](const auto& p) { return p.second > 60 && p.second < 120; });
    })) << "no key overlay";
    for (const auto& [x, y] : covered) {
        ASSERT_TRUE(x > 20 && x < 300) << "covered at " << x << ", " << y;
    }

    // F12 under the overlay saves the frame alone, into the output folder.
    Key("F12");
    ASSERT_TRUE(WaitUntil(5, [&] { return hosttest::ListFolder(folder_ / "shots").size() == 1; }))
        << Log();
    const std::string name = hosttest::ListFolder(folder_ / "shots")[0];
    std::string error;
    const std::optional<hosttest::DecodedPng> png =
        hosttest::DecodePng(hosttest::ReadFile(folder_ / ("shots/" + name)), error);
    ASSERT_TRUE(png.has_value()) << error;
    EXPECT_TRUE(png->indices ==
                hosttest::WindowPictureOf(reinterpret_cast<const std::uint8_t*>(frame.data()), 1));
    EXPECT_TRUE(FilesEndingIn(".png").empty()) << "saved in the current folder too";

    // H closes the keys; the notices time out; the frame shows alone.
    Key("h");
    EXPECT_EQ(WrongPixels(frame), 0) << "the picture stays covered";

    // A save that fails says so on screen, in its own colour.
    std::filesystem::remove_all(folder_ / "shots");
    Key("F12");
    EXPECT_TRUE(WaitUntil(5,
                          [&] {
                              const Screenshot failed = Shoot();
                              return std::find(failed.pixels.begin(), failed.pixels.end(),
                                               0xFF9090u) != failed.pixels.end();
                          }))
        << "no failure notice; " << Log();
    EXPECT_NE(Log().find("shots"), std::string::npos) << Log();
    Key("Escape");
    EXPECT_EQ(flyover_->WaitExit(10), std::optional<int>(1)) << "a file was not written; " << Log();

    // The second start has no hint.
    ASSERT_NO_FATAL_FAILURE(Launch({"--seed", "3", "--palette", folder_ / "test.gpl",
                                    "--dump-frame-on-pause", folder_ / "paused.raw"}));
    const std::string again = DumpAfter("space");
    EXPECT_EQ(WrongPixels(again), 0) << "a hint on the second start";
    Key("Escape");
    EXPECT_EQ(flyover_->WaitExit(10), std::optional<int>(0)) << Log();
}

// The camera's place as the title gives it ("x 12.3 y 45.6"); empty without.
std::string PlaceIn(const std::string& title) {
    const std::size_t at = title.find(" | x ");
    return at == std::string::npos ? "" : title.substr(at, title.find(" | ", at + 3) - at);
}

// The mean difference, channel by channel, of two RGB pictures of `width`
// over the rectangle from (0, 0) to (right, bottom).
double CornerDifference(const hosttest::Picture& a, const hosttest::Picture& b, int width,
                        int right, int bottom) {
    double sum = 0.0;
    for (int y = 0; y < bottom; ++y) {
        for (int x = 0; x < right * 3; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width * 3 + x;
            sum += std::abs(static_cast<int>(a[at]) - static_cast<int>(b[at]));
        }
    }
    return sum / (3.0 * right * bottom);
}

// R stops a recording at once: the flight goes on (the camera's place in the
// title moves within a second) while the 1280 x 960 WebM is finished on its
// own thread, into the Videos folder; the marks of the flight's state lie
// over the picture, never in F12's picture or the video; quitting waits for
// the video. The window has flyover's icon, and F11 without a window manager
// keeps the picture 4:3 between bars.
TEST_P(WindowXvfbTest, RecordingEndsWithoutStoppingTheFlight) {
    if (GetParam().wine) {
        GTEST_SKIP() << "the Windows build records no video";
    }
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    if (IsSkipped()) {
        return;
    }
    std::filesystem::create_directories(folder_ / "config");
    std::filesystem::create_directories(folder_ / "Videos");
    hosttest::WriteFile(folder_ / "config/user-dirs.dirs",
                        "XDG_VIDEOS_DIR=\"" + (folder_ / "Videos") + "\"\n");
    ASSERT_NO_FATAL_FAILURE(
        Launch({"--seed", "5", "--palette", folder_ / "test.gpl", "--record-video", "webm",
                "--size", "1280x960", "--dump-frame-on-pause", folder_ / "paused.raw"}));
    const hosttest::RunResult icon = hosttest::Run({Tool("xprop"), "-id", window_, "_NET_WM_ICON"});
    EXPECT_NE(icon.out.find("48 x 48"), std::string::npos) << "no icon: " << icon.out;

    // Under way, so that the camera's place changes; then R records.
    ASSERT_EQ(Xdotool({"keydown", "Up"}).exitCode, 0);
    Sleep(0.4);
    ASSERT_EQ(Xdotool({"keyup", "Up"}).exitCode, 0);
    Key("r");
    ASSERT_TRUE(TitleHas("recording", 5)) << WindowName() << "; " << Log();
    // The record mark, red, in the top left corner of the picture.
    const auto redInCorner = [&] {
        const Screenshot shot = Shoot();
        for (int fy = 0; fy < 200; ++fy) {
            for (int fx = 0; fx < 320; ++fx) {
                int x = 0;
                int y = 0;
                PixelCentre(shot.width, shot.height, fx, fy, x, y);
                if (shot.at(x, y) == (flyover::kOverlayRecordMark & 0xFFFFFFu)) {
                    return InMarksCorner(fx, fy);
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(5, redInCorner)) << "no record mark";
    Sleep(1.5);

    // R again: the title's place, refreshed twice a second, moves on within
    // a second.
    Key("r");
    const std::string before = PlaceIn(WindowName());
    ASSERT_FALSE(before.empty()) << WindowName();
    EXPECT_TRUE(WaitUntil(1.0, [&] { return PlaceIn(WindowName()) != before; }))
        << "the flight stood still after R: " << WindowName();
    ASSERT_TRUE(WaitUntil(60, [&] { return Log().find(".webm (") != std::string::npos; })) << Log();
    EXPECT_TRUE(WaitUntil(5, [&] { return WindowName().find("saving") == std::string::npos; }));

    // Paused: the pause mark lies over the corner; F12's picture is the
    // frame alone. F11 fills the screen, the picture 4:3 between bars.
    const std::string frame = DumpAfter("space");
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(tv::kFrameBytes));
    // The mark comes with the window's next redraw, which a loaded machine
    // may take a moment to make.
    EXPECT_TRUE(WaitUntil(5, [&] { return !Covered(Shoot(), frame, true).empty(); }))
        << "no pause mark";
    Key("F12");
    ASSERT_TRUE(WaitUntil(5, [&] { return FilesEndingIn(".png").size() == 1; })) << Log();
    std::string error;
    const std::optional<hosttest::DecodedPng> png =
        hosttest::DecodePng(hosttest::ReadFile(folder_ / FilesEndingIn(".png")[0]), error);
    ASSERT_TRUE(png.has_value()) << error;
    EXPECT_TRUE(png->indices ==
                hosttest::WindowPictureOf(reinterpret_cast<const std::uint8_t*>(frame.data()), 1));
    Key("F11");
    Screenshot full;
    EXPECT_TRUE(WaitUntil(10,
                          [&] {
                              full = Shoot();
                              return full.width == 1280 && full.height == 1024 &&
                                     Mismatches(full, frame) == 0;
                          }))
        << full.width << " x " << full.height << ", " << Mismatches(full, frame) << " wrong";
    if (full.height == 1024) {
        EXPECT_EQ(full.at(640, 10), 0u) << "no bar above";
        EXPECT_EQ(full.at(640, 1013), 0u) << "no bar below";
    }
    Key("Escape");
    EXPECT_EQ(flyover_->WaitExit(30), std::optional<int>(0)) << Log();

    // The video, in the Videos folder, holds the replay's frames, no mark in
    // its corner.
    const std::vector<std::string> flights = FilesEndingIn(".flight");
    ASSERT_EQ(flights.size(), 1u);
    const std::string videoName = "Videos/" + flights[0].substr(0, flights[0].rfind('.')) + ".webm";
    ASSERT_TRUE(hosttest::FileExists(folder_ / videoName)) << Log();
    const std::vector<std::string> frames =
        ReplayFrames(folder_ / flights[0], folder_ / "replay.raw");
    const auto video = hosttest::DecodeVideo(folder_ / videoName, error);
    ASSERT_TRUE(video) << error;
    ASSERT_EQ(video->frames.size(), frames.size());
    flyover::Palette palette;
    ASSERT_TRUE(flyover::LoadPaletteFile(folder_ / "test.gpl", palette, error)) << error;
    for (const std::size_t n : {std::size_t{0}, frames.size() - 1}) {
        SCOPED_TRACE(n);
        const hosttest::Picture expected = hosttest::ExpectedPicture(
            reinterpret_cast<const std::uint8_t*>(frames[n].data()), palette, 1280, 960);
        EXPECT_GT(hosttest::Psnr(video->frames[n], expected), 20.0);
        EXPECT_LT(CornerDifference(video->frames[n], expected, 1280, flyover::kMarksWidth * 4,
                                   flyover::kMarksHeight * 4),
                  16.0)
            << "something lies over the video's corner";
    }
}

INSTANTIATE_TEST_SUITE_P(EachWindow, WindowXvfbTest,
                         ::testing::Values(WindowCase{"Sdl", false}, WindowCase{"Win32", true}),
                         [](const ::testing::TestParamInfo<WindowCase>& c) {
                             return std::string(c.param.name);
                         });

// Ctrl-C, a termination request and a hang-up end the SDL window as Esc
// does, the recording saved, but with the exit codes that `record` gives
// them.
class WindowSignalTest : public WindowXvfbTest {};

struct WindowSignal {
    int signal;
    int exitCode;
};

TEST_P(WindowSignalTest, SignalsEndTheWindowWithTheirExitCodesAndKeepTheRecording) {
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    if (IsSkipped()) {
        return;
    }
    const LeakCheckOff leaks;
    for (const WindowSignal s :
         {WindowSignal{SIGINT, 130}, WindowSignal{SIGTERM, 143}, WindowSignal{SIGHUP, 129}}) {
        SCOPED_TRACE(strsignal(s.signal));
        const std::string logName = folder_ / ("flyover-" + std::to_string(s.signal) + ".log");
        Process flyover(Flyover({"--seed", "3"}), folder_.path(), logName);
        const auto log = [&] { return "flyover said: " + hosttest::ReadFile(logName); };
        ASSERT_TRUE(WindowAppears()) << "no window appeared; " << log();
        const std::size_t flightsBefore = FilesEndingIn(".flight").size();
        ASSERT_EQ(Xdotool({"key", "r"}).exitCode, 0);
        ASSERT_TRUE(TitleHas("recording", 5)) << WindowName() << "; " << log();
        Sleep(0.2);
        flyover.Signal(s.signal);
        EXPECT_EQ(flyover.WaitExit(10), std::optional<int>(s.exitCode)) << log();
        EXPECT_EQ(FilesEndingIn(".flight").size(), flightsBefore + 1) << log();
    }
}

INSTANTIATE_TEST_SUITE_P(SdlWindow, WindowSignalTest, ::testing::Values(WindowCase{"Sdl", false}),
                         [](const ::testing::TestParamInfo<WindowCase>& c) {
                             return std::string(c.param.name);
                         });

}  // namespace
