// Interactive mode: the fly-over in an SDL window.
//
// The loop runs the module at a fixed 70 steps a second (host/window/step_clock.h)
// and draws at the screen's rate or the step rate, whichever is lower: a
// frame is rendered and presented only when at least one step was due since
// the last one. When several steps fall due at once (a screen slower than 70
// Hz, or a stall), each step but the first is preceded by a Render that is
// not shown: the module then sees exactly Render, Step, Render, Step, ... as
// `flyover record` drives it, and since Render moves the random sequence on
// and disturbs the shade map, that is what lets a recorded flight replay to
// the bit. Paused, neither Render nor Step is called and the last frame stays
// on show.
//
// Input is gathered before every step (window/window_input.h).
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include "cli/console.h"
#include "cli/messages.h"
#include "flights/flight_recording.h"
#include "flights/flight_session.h"
#include "loader/program_part.h"
#include "output/atomic_file.h"
#include "output/png_writer.h"
#include "output/raw_writer.h"
#include "output/video_recording.h"
#include "palette/palette.h"
#include "window/camera_readout.h"
#include "window/interactive.h"
#include "window/step_clock.h"
#include "window/timestamped_name.h"
#include "window/window_display.h"
#include "window/window_input.h"

namespace flyover {
namespace {

constexpr double kTitleSeconds = 0.5;
constexpr int kPausedWaitMs = 250;

std::string ShownPath(const std::string& name) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(name, ignored);
    return absolute.empty() ? name : absolute.string();
}

const char* VideoExtension(VideoFormat format) {
    switch (format) {
        case VideoFormat::kMp4:
            return "mp4";
        case VideoFormat::kWebm:
            return "webm";
        case VideoFormat::kMkv:
            return "mkv";
    }
    return "mp4";
}

// The video's name: the flight script's, with the video's extension, unless
// that names a file already.
std::string VideoNameFor(const std::string& flightName, VideoFormat format) {
    const std::string extension = VideoExtension(format);
    const std::size_t dot = flightName.rfind('.');
    const std::string name = flightName.substr(0, dot) + "." + extension;
    std::error_code ignored;
    return std::filesystem::exists(name, ignored) ? UnusedTimestampedName(extension) : name;
}

std::string OneDecimal(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

class Window {
  public:
    Window(const InteractiveOptions& options, const Palette& palette, FlightSession& session,
           WindowDisplay& display)
        : options_(options),
          palette_(palette),
          session_(session),
          display_(display),
          frequency_(SDL_GetPerformanceFrequency()),
          clock_(frequency_, kStepsPerSecond, kMaxCatchUpSteps),
          input_(display) {}

    int Run();

  private:
    void Handle(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void RunSteps(int count);
    void ShowNewFlight();
    void TogglePause();
    void NewLandscape();
    void ToggleRecording();
    void StopRecording();
    void StopVideo();
    void SaveScreenshot();
    void DumpFrame();
    void UpdateTitle(bool now);

    const InteractiveOptions& options_;
    const Palette& palette_;
    FlightSession& session_;
    WindowDisplay& display_;
    std::uint64_t frequency_;
    StepClock clock_;
    WindowInput input_;
    FlightRecording recording_;
    VideoRecording video_;

    bool running_ = true;
    int exitCode_ = 0;
    bool paused_ = false;
    bool needsPresent_ = false;
    int landscape_ = 1;  // how many times the view has been started since built

    std::uint64_t titleSince_ = 0;
    int framesSinceTitle_ = 0;
    double framesPerSecond_ = 0.0;
    bool rateMeasured_ = false;  // framesPerSecond_ holds a measurement
};

int Window::Run() {
    input_.OpenFirstGamepad();
    titleSince_ = SDL_GetPerformanceCounter();
    ShowNewFlight();
    while (running_) {
        // Ctrl-C, SIGTERM or a closed terminal end the window as closing it
        // does, recording saved, with the exit code that names the request.
        if (InterruptRequested()) {
            exitCode_ = InterruptExitCode();
            break;
        }
        SDL_Event event;
        while (running_ && SDL_PollEvent(&event)) {
            Handle(event);
        }
        if (!running_) {
            break;
        }
        const int due = paused_ ? 0 : clock_.StepsDue(SDL_GetPerformanceCounter());
        if (due > 0) {
            RunSteps(due);
            UpdateTitle(false);
            continue;
        }
        if (needsPresent_) {
            display_.Present();
            needsPresent_ = false;
        }
        UpdateTitle(false);
        // Nothing due: sleep until the next step, waking for any event. The
        // wait rounds down, as waking early costs only another short wait.
        std::uint64_t waitMs = kPausedWaitMs;
        if (!paused_) {
            waitMs = clock_.TicksToNextStep() * 1000 / frequency_;
            waitMs = waitMs < 1 ? 1 : waitMs > kPausedWaitMs ? kPausedWaitMs : waitMs;
        }
        if (SDL_WaitEventTimeout(&event, static_cast<int>(waitMs)) != 0) {
            Handle(event);
        }
    }
    StopRecording();
    return exitCode_;
}

void Window::RunSteps(int count) {
    for (int i = 0; i < count && running_; ++i) {
        if (i > 0) {
            session_.Render();
        }
        const FlightStep step = input_.NextStep();
        std::string error;
        // The frame that a replay records before this step.
        if (video_.active() && !video_.Add(session_.frame(), error)) {
            video_.Abandon();
            PrintMessage(error + "; the video is abandoned");
        }
        session_.Step(step);
        if (!recording_.Add(step, error)) {
            PrintMessage(error + "; the recording is abandoned");
            video_.Abandon();
        }
    }
    session_.Render();
    display_.Show(session_.frame());
    needsPresent_ = false;
    ++framesSinceTitle_;
}

void Window::Handle(const SDL_Event& event) {
    input_.Handle(event);
    switch (event.type) {
        case SDL_QUIT:
            running_ = false;
            break;
        case SDL_KEYDOWN:
            HandleKey(event.key);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                needsPresent_ = true;
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
            display_.RecoverDevice(session_.frame());
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
                TogglePause();
            } else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) {
                NewLandscape();
            }
            break;
        default:
            break;
    }
}

void Window::HandleKey(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0) {
        return;
    }
    const SDL_Keycode code = key.keysym.sym;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    if (code == SDLK_ESCAPE) {
        running_ = false;
    } else if (code == SDLK_F11 || (alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER))) {
        display_.ToggleFullscreen();
    } else if (code == SDLK_SPACE) {
        TogglePause();
    } else if (code == SDLK_n) {
        NewLandscape();
    } else if (code == SDLK_r) {
        ToggleRecording();
    } else if (code == SDLK_F12) {
        SaveScreenshot();
    }
}

// Shows the first frame of a flight just started, and steps from now on.
void Window::ShowNewFlight() {
    input_.Reset();
    paused_ = false;
    session_.Render();
    display_.Show(session_.frame());
    ++framesSinceTitle_;
    clock_.Restart(SDL_GetPerformanceCounter());
    UpdateTitle(true);
}

void Window::TogglePause() {
    paused_ = !paused_;
    if (paused_) {
        DumpFrame();
    } else {
        // The paused time is not owed, and no frame rate is measured over it:
        // the title keeps the rate from before the pause until a new one.
        input_.ForgetDeflection();
        clock_.Restart(SDL_GetPerformanceCounter());
        titleSince_ = SDL_GetPerformanceCounter();
        framesSinceTitle_ = 0;
    }
    UpdateTitle(true);
}

void Window::NewLandscape() {
    if (recording_.active()) {
        // A flight script holds one landscape's flight, from its start.
        StopRecording();
    }
    session_.Restart();
    ++landscape_;
    ShowNewFlight();
}

void Window::ToggleRecording() {
    if (recording_.active()) {
        StopRecording();
        UpdateTitle(true);
        return;
    }
    const std::string name = UnusedTimestampedName("flight");
    const std::uint32_t seed = session_.seed();
    std::string error;
    if (!recording_.Begin(name, seed, error)) {
        PrintMessage(error);
        return;
    }
    // A replay starts from a freshly built view with the script's seed, so
    // the recorded flight does too.
    if (!session_.Rebuild(seed, error)) {
        recording_.Abandon();
        PrintMessage(error);
        exitCode_ = 2;
        running_ = false;
        return;
    }
    landscape_ = 1;
    std::string also;
    if (options_.recordVideo) {
        const std::string videoName = VideoNameFor(name, options_.recordVideo->format);
        if (video_.Begin(videoName, palette_, *options_.recordVideo, error)) {
            also = " and " + ShownPath(videoName);
        } else {
            PrintMessage(error + "; recording the flight script alone");
        }
    }
    PrintNote("recording to " + ShownPath(name) + also + ": the flight starts again on seed " +
              std::to_string(seed) + "'s first landscape; R again stops");
    ShowNewFlight();
}

void Window::StopRecording() {
    if (!recording_.active()) {
        return;
    }
    const std::string name = recording_.path();
    const std::int64_t steps = recording_.steps();
    std::string error;
    if (!recording_.Finish(error)) {
        PrintMessage(error);
        video_.Abandon();
        return;
    }
    PrintNote("wrote " + ShownPath(name) + " (" + CountOf(steps, "step") +
              "); replay it with: flyover record --script " + name + " --gif flyover.gif");
    StopVideo();
}

// Waits for the encoder to catch up, which the slower formats at large sizes
// may need a moment for.
void Window::StopVideo() {
    if (!video_.active()) {
        return;
    }
    const std::string name = video_.path();
    const std::int64_t frames = video_.frames();
    std::string error;
    if (!video_.Finish(error)) {
        PrintMessage(error);
        return;
    }
    PrintNote("wrote " + ShownPath(name) + " (" + CountOf(frames, "frame") + ", " +
              OneDecimal(static_cast<double>(frames) / kVideoFramesPerSecond) + " s)");
}

void Window::SaveScreenshot() {
    const std::string name = UnusedTimestampedName("png");
    std::string error;
    const bool written = WriteFileAtomically(name, error, [&](ByteSink sink) {
        const PictureScale scale{
            options_.scale, options_.exactFrame ? PictureShape::kExact : PictureShape::kWindow};
        return WritePng(sink, session_.frame(), palette_, scale, error);
    });
    if (!written) {
        PrintMessage(error);
        return;
    }
    PrintNote("saved the frame to " + ShownPath(name));
}

void Window::DumpFrame() {
    if (!options_.dumpFrameOnPause) {
        return;
    }
    std::string error;
    if (!WriteFileAtomically(*options_.dumpFrameOnPause, error, [&](ByteSink sink) {
            return WriteRawFrame(sink, session_.frame());
        })) {
        PrintMessage(error);
    }
}

// The title: seed (and which landscape of it), position, frame rate, and
// whether paused or recording; refreshed about twice a second, or at once
// when `now`.
void Window::UpdateTitle(bool now) {
    const std::uint64_t counter = SDL_GetPerformanceCounter();
    const double elapsed =
        static_cast<double>(counter - titleSince_) / static_cast<double>(frequency_);
    if (!now && elapsed < kTitleSeconds) {
        return;
    }
    if (elapsed >= kTitleSeconds && !paused_) {
        framesPerSecond_ = framesSinceTitle_ / elapsed;
        rateMeasured_ = true;
        framesSinceTitle_ = 0;
        titleSince_ = counter;
    }
    const CameraPlace place = ReadCamera(session_.view());
    std::string title = "flyover | seed " + std::to_string(session_.seed());
    if (landscape_ > 1) {
        title += ", landscape " + std::to_string(landscape_);
    }
    title += " | x " + OneDecimal(place.x) + " y " + OneDecimal(place.y);
    if (paused_) {
        title += " | paused";
    } else if (rateMeasured_) {
        title += " | " + OneDecimal(framesPerSecond_) + " fps";
    }
    if (recording_.active()) {
        title += video_.active() ? " | recording video" : " | recording";
    }
    display_.SetTitle(title);
}

// Without a screen SDL would fall back to drivers that draw nowhere
// ("offscreen", "dummy"), and the window would run unseen. Unless the user
// picked a driver with SDL_VIDEODRIVER, only the real ones may be tried, and
// Wayland only where a compositor is announced (its library prints a warning
// of its own when asked without one).
void LimitToRealDisplays() {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') {
        return;
    }
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool hasWayland = wayland != nullptr && *wayland != '\0';
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev" ||
            (name == "wayland" && !hasWayland)) {
            continue;
        }
        drivers += (drivers.empty() ? "" : ",") + name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

int RunWindow(const InteractiveOptions& options) {
    std::string error;
    Palette palette = BuiltInPalette();
    if (options.palettePath && !LoadPaletteFile(*options.palettePath, palette, error)) {
        PrintMessage(error);
        return 1;
    }
    FlightSession session;
    if (!session.Open(options.modulePath, options.seed, error)) {
        PrintMessage(error);
        return 2;
    }
    LimitToRealDisplays();
    // SDL would turn SIGINT and SIGTERM into a quit event, and the window would
    // exit 0 as if closed; the host's own handlers keep the exit codes of
    // every other mode.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    WatchInterrupts();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        PrintMessage(
            std::string("no display: use 'flyover record', or 'make run', which records a demo "
                        "instead (SDL: ") +
            SDL_GetError() + ")");
        return 1;
    }
    // A gamepad is a bonus: without the subsystem the window works as well.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    int code = 1;
    {
        WindowDisplay display;
        if (!display.Open(palette, "flyover | seed " + std::to_string(session.seed()), error)) {
            PrintMessage(error);
        } else {
            Window window(options, palette, session, display);
            code = window.Run();
        }
    }
    SDL_Quit();
    return code;
}

}  // namespace
}  // namespace flyover

// The window part's entry point (loader/program_part.h), its one export: the
// executable's RunInteractive loads the part and calls it.
extern "C" __attribute__((visibility("default"))) int FlyoverRunWindow(
    const flyover::InteractiveOptions* options) {
    return flyover::RunWindow(*options);
}
static_assert(std::is_same_v<decltype(&FlyoverRunWindow), flyover::WindowPartEntry>);
