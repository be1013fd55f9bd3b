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
// Input is gathered before every step (window/window_input.h). Every step
// goes into the session's history (flights/flight_history.h), so that R can
// save the flight from where the user is. `flyover play` takes the steps
// from a script (flights/flight_playback.h) until it ends, then from the
// user; its speed scales the step clock. Notices and the key overlay are
// drawn over the picture (window/overlay.h), never into the frame.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/messages.h"
#include "flights/flight_history.h"
#include "flights/flight_playback.h"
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
#include "window/output_folder.h"
#include "window/overlay.h"
#include "window/step_clock.h"
#include "window/timestamped_name.h"
#include "window/window_display.h"
#include "window/window_input.h"

namespace flyover {
namespace {

constexpr double kTitleSeconds = 0.5;
constexpr int kPausedWaitMs = 250;
constexpr double kHintSeconds = 8.0;
constexpr int kCatchUpStretch = 256;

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
    const std::string folder = std::filesystem::path(flightName).parent_path().string();
    return std::filesystem::exists(name, ignored) ? UnusedTimestampedName(folder, extension) : name;
}

std::string OneDecimal(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

class Window {
  public:
    Window(const InteractiveOptions& options, const Palette& palette, FlightSession& session,
           WindowDisplay& display, FlightPlayback* playback, std::string outputFolder)
        : options_(options),
          palette_(palette),
          session_(session),
          display_(display),
          playback_(playback),
          frequency_(SDL_GetPerformanceFrequency()),
          clock_(ClockFor(FlightPlayback::kNormalQuarters)),
          input_(display),
          outputFolder_(std::move(outputFolder)),
          overlayPixels_(static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight) {}

    int Run();

  private:
    void Handle(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    StepClock ClockFor(int quarters) const;
    std::uint64_t Now() const;
    void RunSteps(int count);
    FlightStep NextStep();
    void ShowNewFlight();
    void StartPlayback();
    void CatchUp();
    void ChangeSpeed(bool faster);
    void StepOnce();
    void TogglePause();
    void NewLandscape();
    void ToggleRecording();
    void StopRecording();
    void StopVideo();
    void SaveScreenshot();
    void DumpFrame();
    void UpdateTitle(bool now);
    double NowSeconds() const;
    void Notice(const std::string& text, bool failure, double seconds = 3.0);
    void RefreshOverlay();

    const InteractiveOptions& options_;
    const Palette& palette_;
    FlightSession& session_;
    WindowDisplay& display_;
    FlightPlayback* playback_;  // null: no script to play
    bool playing_ = false;      // steps come from playback_
    bool catchingUp_ = false;   // flying playback_'s steps before its start marker
    std::uint64_t frequency_;
    StepClock clock_;
    WindowInput input_;
    std::string outputFolder_;  // "" the current folder
    NoticeBoard notices_;
    bool keysShown_ = false;
    std::vector<std::uint32_t> overlayPixels_;
    FlightHistory history_;  // every step since the view was built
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
    bool rateMeasured_ = false;
};

// The clock runs `quarters` / 4 times real time: 70 * quarters steps in
// four seconds of the counter, a whole rate even at a quarter.
StepClock Window::ClockFor(int quarters) const {
    const int catchUp = kMaxCatchUpSteps * (quarters > 4 ? quarters / 4 : 1);
    return {frequency_ * 4, kStepsPerSecond * quarters, catchUp};
}

std::uint64_t Window::Now() const {
    return SDL_GetPerformanceCounter();
}

int Window::Run() {
    input_.OpenFirstGamepad();
    titleSince_ = SDL_GetPerformanceCounter();
    if (playback_ != nullptr) {
        StartPlayback();
    } else {
        ShowNewFlight();
    }
    if (ClaimFirstStart()) {
        Notice("F1 or H shows the keys", false, kHintSeconds);
    }
    while (running_) {
        SDL_Event event;
        while (running_ && SDL_PollEvent(&event)) {
            Handle(event);
        }
        if (!running_) {
            break;
        }
        if (notices_.Expire(NowSeconds())) {
            RefreshOverlay();
        }
        if (catchingUp_) {
            CatchUp();
            continue;
        }
        const int due = paused_ ? 0 : clock_.StepsDue(Now());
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
        const bool wasPlaying = playing_;
        const FlightStep step = NextStep();
        std::string error;
        // The frame that a replay records before this step.
        if (video_.active() && !video_.Add(session_.frame(), error)) {
            video_.Abandon();
            PrintMessage(error + "; the video is abandoned");
        }
        session_.Step(step);
        history_.Add(step);
        if (wasPlaying != playing_) {
            // The steps owed at the script's speed are not the user's.
            break;
        }
    }
    session_.Render();
    display_.Show(session_.frame());
    needsPresent_ = false;
    ++framesSinceTitle_;
}

// The script's next step while it plays; then the user's.
FlightStep Window::NextStep() {
    FlightStep step;
    if (playing_ && playback_->Next(step)) {
        return step;
    }
    if (playing_) {
        playing_ = false;
        // The flight is the user's now, in real time, with nothing owed
        // from while the script flew.
        playback_->NormalSpeed();
        clock_ = ClockFor(FlightPlayback::kNormalQuarters);
        clock_.Restart(Now());
        input_.Reset();
        PrintMessage("the flight is over; it is yours to steer now");
        UpdateTitle(true);
    }
    return input_.NextStep();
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
            RefreshOverlay();
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (catchingUp_) {
                break;
            }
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
    } else if (code == SDLK_F1 || code == SDLK_h) {
        keysShown_ = !keysShown_;
        RefreshOverlay();
    } else if (catchingUp_) {
        // Nothing to pause, step or record until the flight is on show.
        return;
    } else if (code == SDLK_SPACE) {
        TogglePause();
    } else if (code == SDLK_n) {
        NewLandscape();
    } else if (code == SDLK_r) {
        ToggleRecording();
    } else if (code == SDLK_F12) {
        SaveScreenshot();
    } else if (code == SDLK_PERIOD) {
        StepOnce();
    } else if (playing_ && (code == SDLK_RIGHTBRACKET || code == SDLK_KP_PLUS)) {
        ChangeSpeed(true);
    } else if (playing_ && (code == SDLK_LEFTBRACKET || code == SDLK_KP_MINUS)) {
        ChangeSpeed(false);
    } else if (playback_ != nullptr && (code == SDLK_BACKSPACE || code == SDLK_HOME)) {
        StartPlayback();
    }
}

// Shows the first frame of a flight just started, and steps from now on.
void Window::ShowNewFlight() {
    input_.Reset();
    paused_ = false;
    session_.Render();
    display_.Show(session_.frame());
    ++framesSinceTitle_;
    clock_.Restart(Now());
    UpdateTitle(true);
}

// Plays the script from its start on a view built afresh with the session's
// seed: the steps before its start marker are flown at once, unseen, and the
// frame they lead to is the first one shown.
void Window::StartPlayback() {
    // The history starts again with the view, so a recording of the old one
    // is saved first.
    StopRecording();
    std::string error;
    if (!session_.Rebuild(session_.seed(), error)) {
        PrintMessage(error);
        exitCode_ = 2;
        running_ = false;
        return;
    }
    history_.Clear();
    landscape_ = 1;
    playback_->Rewind();
    playing_ = true;
    catchingUp_ = true;
    UpdateTitle(true);
}

// Flies the next stretch of the steps before the start marker, unseen, and
// once they are all flown shows the frame they lead to. In stretches, so that
// a long session replays without the window stopping to answer.
void Window::CatchUp() {
    FlightStep step;
    for (int i = 0; i < kCatchUpStretch && playback_->position() < playback_->startAt() &&
                    playback_->Next(step);
         ++i) {
        session_.Render();
        session_.Step(step);
        history_.Add(step);
        landscape_ += step.newLandscape ? 1 : 0;
    }
    if (playback_->position() < playback_->startAt()) {
        UpdateTitle(false);
        return;
    }
    catchingUp_ = false;
    clock_ = ClockFor(playback_->quarters());
    ShowNewFlight();
}

void Window::ChangeSpeed(bool faster) {
    if (faster) {
        playback_->Faster();
    } else {
        playback_->Slower();
    }
    clock_ = ClockFor(playback_->quarters());
    clock_.Restart(Now());
    UpdateTitle(true);
}

// One step and its frame, then paused: to look at a flight frame by frame.
void Window::StepOnce() {
    if (!paused_) {
        TogglePause();
    }
    RunSteps(1);
    DumpFrame();
    UpdateTitle(true);
}

void Window::TogglePause() {
    paused_ = !paused_;
    if (paused_) {
        DumpFrame();
    } else {
        // The paused time is not owed, and not counted in the frame rate.
        input_.ForgetDeflection();
        clock_.Restart(Now());
        titleSince_ = SDL_GetPerformanceCounter();
        framesSinceTitle_ = 0;
    }
    UpdateTitle(true);
}

void Window::NewLandscape() {
    if (playing_) {
        // A new landscape is the user's own flight: the script is over.
        playing_ = false;
        playback_->NormalSpeed();
        clock_ = ClockFor(FlightPlayback::kNormalQuarters);
    }
    const FlightStep step = flyover::NewLandscape();
    std::string error;
    // As a replay records the frame before a new landscape too.
    if (video_.active() && !video_.Add(session_.frame(), error)) {
        video_.Abandon();
        PrintMessage(error + "; the video is abandoned");
    }
    session_.Step(step);
    history_.Add(step);
    ++landscape_;
    ShowNewFlight();
}

void Window::ToggleRecording() {
    if (recording_.active()) {
        StopRecording();
        UpdateTitle(true);
        return;
    }
    const std::string name = UnusedTimestampedName(outputFolder_, "flight");
    std::string error;
    if (!recording_.Begin(name, history_.steps(), error)) {
        PrintMessage(error);
        Notice("cannot record: " + error, true, 6.0);
        return;
    }
    std::string also;
    if (options_.recordVideo) {
        const std::string videoName = VideoNameFor(name, options_.recordVideo->format);
        if (video_.Begin(videoName, palette_, *options_.recordVideo, error)) {
            also = " and " + ShownPath(videoName);
        } else {
            PrintMessage(error + "; recording the flight script alone");
        }
    }
    PrintMessage("recording to " + ShownPath(name) + also +
                 " from the frame on show; R again stops");
    Notice("recording; R again saves it", false);
    UpdateTitle(true);
}

void Window::StopRecording() {
    if (!recording_.active()) {
        return;
    }
    const std::string name = recording_.path();
    const std::int64_t steps = history_.steps() - recording_.startAt();
    std::string error;
    if (!recording_.Finish(session_.seed(), history_, error)) {
        PrintMessage(error);
        Notice("the flight was not saved: " + error, true, 6.0);
        video_.Abandon();
        return;
    }
    Notice("recording off; saved " + std::filesystem::path(name).filename().string(), false);
    PrintMessage("wrote " + ShownPath(name) + " (" + std::to_string(steps) +
                 " steps); watch it with: flyover play " + name);
    StopVideo();
}

// The video ends, as the replay does, on the frame on show. Waits for the
// encoder to catch up, which the slower formats at large sizes may need a
// moment for.
void Window::StopVideo() {
    if (!video_.active()) {
        return;
    }
    std::string error;
    if (!video_.Add(session_.frame(), error)) {
        video_.Abandon();
        PrintMessage(error + "; the video is abandoned");
        return;
    }
    const std::string name = video_.path();
    const std::int64_t frames = video_.frames();
    if (!video_.Finish(error)) {
        PrintMessage(error);
        return;
    }
    PrintMessage("wrote " + ShownPath(name) + " (" + std::to_string(frames) + " frames, " +
                 OneDecimal(static_cast<double>(frames) / kVideoFramesPerSecond) + " s)");
}

void Window::SaveScreenshot() {
    const std::string name = UnusedTimestampedName(outputFolder_, "png");
    std::string error;
    const bool written = WriteFileAtomically(name, error, [&](ByteSink sink) {
        return WritePng(sink, session_.frame(), palette_, 1, error);
    });
    if (!written) {
        PrintMessage(error);
        Notice("the picture was not saved: " + error, true, 6.0);
        return;
    }
    PrintMessage("saved the frame to " + ShownPath(name));
    Notice("saved " + std::filesystem::path(name).filename().string(), false);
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
    // Paused, nothing is drawn: the rate is that of the last flying.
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
    if (catchingUp_) {
        const std::int64_t total = playback_->startAt() > 0 ? playback_->startAt() : 1;
        title += " | catching up " + std::to_string(playback_->position() * 100 / total) + "%";
    } else if (playing_) {
        title += " | playing " + playback_->SpeedName();
    }
    if (recording_.active()) {
        title += video_.active() ? " | recording video" : " | recording";
    }
    display_.SetTitle(title);
}

double Window::NowSeconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(frequency_);
}

void Window::Notice(const std::string& text, bool failure, double seconds) {
    notices_.Post(text, failure, NowSeconds(), seconds);
    RefreshOverlay();
}

// Draws the overlay afresh and has it shown, paused or not.
void Window::RefreshOverlay() {
    OverlayContent content;
    if (keysShown_) {
        content.panel = KeyOverlayLines(playback_ != nullptr);
    }
    content.notice = notices_.text();
    content.noticeIsFailure = notices_.failure();
    DrawOverlay(content, overlayPixels_.data());
    display_.SetOverlay(content.empty() ? nullptr : overlayPixels_.data());
    needsPresent_ = true;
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
    std::string outputFolder;
    if (options.outputDir) {
        std::error_code notFolder;
        if (!std::filesystem::is_directory(*options.outputDir, notFolder)) {
            PrintMessage("--output-dir '" + *options.outputDir + "' is not a folder");
            return 1;
        }
        outputFolder = *options.outputDir;
    } else {
        outputFolder = DefaultOutputFolder();
    }
    FlightPlayback playback;
    std::optional<std::uint32_t> seed = options.seed;
    if (options.playPath) {
        if (!playback.Load(*options.playPath, error)) {
            PrintMessage(error);
            return 1;
        }
        // As in `flyover record`: --seed wins over the script's header.
        seed = seed ? seed : playback.seed();
    }
    FlightSession session;
    if (!session.Open(options.modulePath, seed, error)) {
        PrintMessage(error);
        return 2;
    }
    LimitToRealDisplays();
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
        if (!display.Open(palette, "flyover | seed " + std::to_string(session.seed()),
                          options.width, options.height, options.fullscreen, error)) {
            PrintMessage(error);
        } else {
            Window window(options, palette, session, display,
                          options.playPath ? &playback : nullptr, outputFolder);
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
