#include "window/window_flight.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/messages.h"
#include "output/atomic_file.h"
#include "output/png_writer.h"
#include "output/raw_writer.h"
#include "window/camera_readout.h"
#include "window/timestamped_name.h"

namespace flyover {
namespace {

constexpr double kTitleSeconds = 0.5;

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

}  // namespace

WindowFlight::WindowFlight(const InteractiveOptions& options, const Palette& palette,
                           FlightSession& session, WindowScreen& screen, WindowSteering& steering,
                           std::uint64_t ticksPerSecond, SystemKeyReader systemKeys)
    : options_(options),
      palette_(palette),
      session_(session),
      screen_(screen),
      steering_(steering),
      frequency_(ticksPerSecond),
      systemKeys_(systemKeys),
      clock_(ticksPerSecond, kStepsPerSecond, kMaxCatchUpSteps) {
    UseKeys();
}

WindowFlight::~WindowFlight() {
    SetKeyReader(nullptr);
}

// The module reads the system's keyboard itself unless a recording needs
// the keys of each step written down.
void WindowFlight::UseKeys() {
    SetKeyReader(recording_.active() ? nullptr : systemKeys_);
}

void WindowFlight::Begin(std::uint64_t now) {
    titleSince_ = now;
    ShowNewFlight(now);
}

bool WindowFlight::Advance(std::uint64_t now) {
    const int due = paused_ || !running_ ? 0 : clock_.StepsDue(now);
    for (int i = 0; i < due && running_; ++i) {
        if (i > 0) {
            session_.Render();
        }
        const FlightStep step = NextStep();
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
            UseKeys();
        }
    }
    if (due == 0) {
        return false;
    }
    session_.Render();
    screen_.Show(session_.frame());
    ++framesSinceTitle_;
    return true;
}

std::uint64_t WindowFlight::TicksToNextStep(std::uint64_t idleTicks) const {
    return paused_ ? idleTicks : clock_.TicksToNextStep();
}

FlightStep WindowFlight::NextStep() {
    FlightStep step = steering_.NextStep();
    // Where the module reads the keyboard itself, the step carries no keys;
    // Step(0, 0) is StepIdle, which keeps recordings short.
    if (systemKeys_ != nullptr && !recording_.active() && !step.idle) {
        step.keys = KeySet{};
        if (step.turn == 0 && step.speed == 0) {
            step = FlightStep{};
        }
    }
    return step;
}

// Shows the first frame of a flight just started, and steps from now on.
void WindowFlight::ShowNewFlight(std::uint64_t now) {
    steering_.Reset();
    paused_ = false;
    session_.Render();
    screen_.Show(session_.frame());
    ++framesSinceTitle_;
    clock_.Restart(now);
    UpdateTitle(now, true);
}

void WindowFlight::TogglePause(std::uint64_t now) {
    paused_ = !paused_;
    if (paused_) {
        DumpFrame();
    } else {
        // The paused time is not owed, nor a half-step of deflection; no frame
        // rate is measured over it: the title keeps the rate from before the
        // pause until a new one.
        steering_.ForgetDeflection();
        clock_.Restart(now);
        titleSince_ = now;
        framesSinceTitle_ = 0;
    }
    UpdateTitle(now, true);
}

void WindowFlight::NewLandscape(std::uint64_t now) {
    if (recording_.active()) {
        // A flight script holds one landscape's flight, from its start.
        StopRecording();
    }
    session_.Restart();
    ++landscape_;
    ShowNewFlight(now);
}

void WindowFlight::ToggleRecording(std::uint64_t now) {
    if (recording_.active()) {
        StopRecording();
        UpdateTitle(now, true);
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
    UseKeys();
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
    ShowNewFlight(now);
}

void WindowFlight::StopRecording() {
    if (!recording_.active()) {
        return;
    }
    const std::string name = recording_.path();
    const std::int64_t steps = recording_.steps();
    std::string error;
    const bool finished = recording_.Finish(error);
    UseKeys();
    if (!finished) {
        PrintMessage(error);
        video_.Abandon();
        return;
    }
    PrintNote("wrote " + ShownPath(name) + " (" + CountOf(steps, "step") +
              " steps); replay it with: flyover record --script " + name + " --gif flyover.gif");
    StopVideo();
}

// Waits for the encoder to catch up, which the slower formats at large sizes
// may need a moment for.
void WindowFlight::StopVideo() {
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

void WindowFlight::Finish() {
    StopRecording();
}

void WindowFlight::SaveScreenshot() {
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

void WindowFlight::DumpFrame() {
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
// whether paused or recording.
void WindowFlight::UpdateTitle(std::uint64_t now, bool force) {
    const double elapsed = static_cast<double>(now - titleSince_) / static_cast<double>(frequency_);
    if (!force && elapsed < kTitleSeconds) {
        return;
    }
    if (elapsed >= kTitleSeconds && !paused_) {
        framesPerSecond_ = framesSinceTitle_ / elapsed;
        rateMeasured_ = true;
        framesSinceTitle_ = 0;
        titleSince_ = now;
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
    screen_.SetTitle(title);
}

}  // namespace flyover
