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
// Input is gathered before every step (window/window_input.h); stepping,
// pausing, recording, screenshots and the title are WindowFlight's
// (window/window_flight.h), shared with the Windows window.
#include <SDL.h>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "console/console.h"
#include "console/messages.h"
#include "files/atomic_file.h"
#include "files/make_folder.h"
#include "flights/flight_playback.h"
#include "flights/flight_session.h"
#include "loader/host_hooks.h"
#include "loader/program_part.h"
#include "picture/palette.h"
#include "window/interactive.h"
#include "window/key_bindings.h"
#include "window/output_folder.h"
#include "window/window_display.h"
#include "window/window_flight.h"
#include "window/window_input.h"

namespace flyover {
namespace {

constexpr int kPausedWaitMs = 250;

// The SDL side of the window: events, keys and the display; the flight
// itself is WindowFlight's.
class Window final : public WindowScreen {
  public:
    Window(const InteractiveOptions& options, const Palette& palette, FlightSession& session,
           WindowDisplay& display, FlightPlayback* playback, std::string outputFolder,
           std::string videoFolder)
        : display_(display),
          input_(display),
          flight_(options, palette, session, *this, input_, SDL_GetPerformanceFrequency(), playback,
                  std::move(outputFolder), std::move(videoFolder)) {}

    int Run();

    void Show(const std::uint8_t* frame) override {
        display_.Show(frame);
        needsPresent_ = false;
    }
    void SetTitle(const std::string& title) override { display_.SetTitle(title); }
    void SetOverlay(const std::uint32_t* pixels) override {
        display_.SetOverlay(pixels);
        needsPresent_ = true;
    }

  private:
    void Handle(const SDL_Event& event);
    void WaitForVideos();
    void HandleKey(const SDL_KeyboardEvent& key);

    WindowDisplay& display_;
    WindowInput input_;  // before flight_, which steers by it
    WindowFlight flight_;
    bool needsPresent_ = false;
};

int Window::Run() {
    input_.OpenFirstGamepad();
    const std::uint64_t frequency = SDL_GetPerformanceFrequency();
    flight_.Begin(SDL_GetPerformanceCounter(), ClaimFirstStart());
    while (flight_.running()) {
        // Ctrl-C, SIGTERM or a closed terminal end the window as closing it
        // does, recording saved, with the exit code that names the request.
        if (InterruptRequested()) {
            flight_.Quit(InterruptExitCode());
            break;
        }
        SDL_Event event;
        while (flight_.running() && SDL_PollEvent(&event)) {
            Handle(event);
        }
        if (!flight_.running()) {
            break;
        }
        const std::uint64_t now = SDL_GetPerformanceCounter();
        flight_.ExpireNotices(now);
        const bool stepped = flight_.Advance(now);
        flight_.UpdateTitle(now, false);
        if (stepped) {
            continue;
        }
        if (needsPresent_) {
            display_.Present();
            needsPresent_ = false;
        }
        // Nothing due: sleep until the next step, waking for any event. The
        // wait rounds down, as waking early costs only another short wait.
        std::uint64_t waitMs = kPausedWaitMs;
        const std::uint64_t ticks = flight_.TicksToNextStep(0);
        if (ticks != 0) {
            waitMs = ticks * 1000 / frequency;
            waitMs = waitMs < 1 ? 1 : waitMs > kPausedWaitMs ? kPausedWaitMs : waitMs;
        }
        if (SDL_WaitEventTimeout(&event, static_cast<int>(waitMs)) != 0) {
            Handle(event);
        }
    }
    flight_.Finish();
    WaitForVideos();
    return flight_.exitCode();
}

// Videos still being finished are waited for rather than lost, the window
// showing how far they got; it keeps answering meanwhile, its close button
// and keys aside.
void Window::WaitForVideos() {
    while (flight_.Saving(SDL_GetPerformanceCounter())) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_WINDOWEVENT) {
                needsPresent_ = true;
            }
        }
        if (needsPresent_) {
            display_.Present();
            needsPresent_ = false;
        }
        SDL_Delay(50);
    }
}

void Window::Handle(const SDL_Event& event) {
    input_.Handle(event);
    switch (event.type) {
        case SDL_QUIT:
            flight_.Quit();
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
            display_.RecoverDevice(flight_.frame());
            // The overlay's texture went too: draw it again.
            flight_.ToggleKeys();
            flight_.ToggleKeys();
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
                flight_.TogglePause(SDL_GetPerformanceCounter());
            } else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) {
                flight_.NewLandscape(SDL_GetPerformanceCounter());
            }
            break;
        default:
            break;
    }
}

// The arrows are held keys, read before each step (window/window_input.h);
// the others act as they go down.
void Window::HandleKey(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0) {
        return;
    }
    const std::optional<Key> named = KeyOfSdl(key.keysym.sym);
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const std::optional<KeyAction> action =
        named ? BoundAction(*named, alt, kSdlWindow) : std::nullopt;
    if (!action || IsHeld(*action)) {
        return;
    }
    if (*action == KeyAction::kQuit) {
        flight_.Quit();
    } else if (*action == KeyAction::kFullscreen) {
        display_.ToggleFullscreen();
    } else {
        flight_.Perform(*action, SDL_GetPerformanceCounter());
    }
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
    // SDL would turn SIGINT and SIGTERM into a quit event, and the window would
    // exit 0 as if closed; the host's own handlers keep the exit codes of
    // every other mode.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    WatchInterrupts(RemoveTemporaryFiles);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        PrintMessage(
            std::string("no display: 'flyover demo' and 'flyover record' render without one "
                        "(SDL: ") +
            SDL_GetError() + ")");
        return 1;
    }
    // Made only once there is a window to save from.
    if (options.outputDir && !MakeFolder(*options.outputDir, error)) {
        PrintMessage("--output-dir: " + error);
        SDL_Quit();
        return 1;
    }
    const std::string outputFolder =
        options.outputDir ? *options.outputDir : DefaultOutputFolder(UserFolder::kPictures);
    const std::string videoFolder =
        options.outputDir ? *options.outputDir : DefaultOutputFolder(UserFolder::kVideos);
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
                          options.playPath ? &playback : nullptr, outputFolder, videoFolder);
            code = window.Run();
        }
    }
    SDL_Quit();
    return code;
}

}  // namespace
}  // namespace flyover

// The window part's entry point (loader/program_part.h), its one export: the
// executable's RunInteractive loads the part and calls it. The part's own
// copies of the executable's settings are set here: the hooks' state is the
// executable's, and --quiet as the executable was told.
extern "C" __attribute__((visibility("default"))) int FlyoverRunWindow(
    const flyover::InteractiveOptions* options, flyover::InputState* inputState) {
    flyover::UseInputState(*inputState);
    flyover::SetQuiet(options->quiet);
    return flyover::RunWindow(*options);
}
static_assert(std::is_same_v<decltype(&FlyoverRunWindow), flyover::WindowPartEntry>);
