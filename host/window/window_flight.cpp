#include "window/window_flight.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "console/messages.h"
#include "files/atomic_file.h"
#include "output/png_writer.h"
#include "output/raw_writer.h"
#include "window/camera_readout.h"
#include "window/timestamped_name.h"

namespace flyover {
namespace {

constexpr double kTitleSeconds = 0.5;
constexpr double kHintSeconds = 8.0;
constexpr int kCatchUpStretch = 256;

std::string ShownPath(const std::string& name) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(name, ignored);
    return absolute.empty() ? name : absolute.string();
}

// The video's name in `folder`: the flight script's, with the video's
// extension, unless that names a file already.
std::string VideoNameFor(const std::string& flightName, const std::string& folder,
                         VideoFormat format) {
    const std::string extension(FactsOf(format).extension);
    const std::string name =
        (std::filesystem::path(folder) / std::filesystem::path(flightName).stem()).string() + "." +
        extension;
    std::error_code ignored;
    return std::filesystem::exists(name, ignored) ? UnusedTimestampedName(folder, extension) : name;
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Steps of the flight as minutes and seconds: "1:05".
std::string FlightTime(std::int64_t steps) {
    const std::int64_t seconds = (steps > 0 ? steps : 0) / kStepsPerSecond;
    char text[32];
    (void)std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                        static_cast<long long>(seconds % 60));
    return text;
}

std::string OneDecimal(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

WindowFlight::WindowFlight(const InteractiveOptions& options, const Palette& palette,
                           FlightSession& session, WindowScreen& screen, WindowSteering& steering,
                           std::uint64_t ticksPerSecond, FlightPlayback* playback,
                           std::string outputFolder, std::string videoFolder)
    : options_(options),
      palette_(palette),
      session_(session),
      screen_(screen),
      steering_(steering),
      frequency_(ticksPerSecond),
      clock_(ticksPerSecond, kStepsPerSecond, kMaxCatchUpSteps),
      playback_(playback),
      outputFolder_(std::move(outputFolder)),
      videoFolder_(std::move(videoFolder)),
      overlayPixels_(static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight) {
    clock_ = ClockFor(FlightPlayback::kNormalQuarters);
}

WindowFlight::~WindowFlight() = default;

// The clock runs `quarters` / 4 times real time: 70 * quarters steps in four
// seconds of the counter, a whole rate even at a quarter.
StepClock WindowFlight::ClockFor(int quarters) const {
    const int catchUp = kMaxCatchUpSteps * (quarters > 4 ? quarters / 4 : 1);
    return {frequency_ * 4, kStepsPerSecond * quarters, catchUp};
}

double WindowFlight::Seconds(std::uint64_t now) const {
    return static_cast<double>(now) / static_cast<double>(frequency_);
}

void WindowFlight::Begin(std::uint64_t now, bool firstStart) {
    titleSince_ = now;
    lastNow_ = now;
    if (playback_ != nullptr) {
        StartPlayback(now);
    } else {
        ShowNewFlight(now);
    }
    if (firstStart) {
        Notice("F1 or H shows the keys", false, kHintSeconds);
    }
}

bool WindowFlight::Advance(std::uint64_t now) {
    lastNow_ = now;
    if (catchingUp_ && running_) {
        CatchUp(now);
        return true;
    }
    const int due = paused_ || !running_ ? 0 : clock_.StepsDue(now);
    if (due == 0) {
        return false;
    }
    RunSteps(due, now);
    return true;
}

// The frame on show goes into the video, if one is being recorded; a video
// that fails is abandoned with its one line, and the flight goes on.
bool WindowFlight::AddShownFrameToVideo() {
    if (!video_ || !video_->active()) {
        return true;
    }
    std::string error;
    if (video_->Add(session_.frame(), error)) {
        return true;
    }
    const std::string name = FileName(video_->path());
    video_.reset();
    Failure(error + "; the video is abandoned", "the video " + name + " failed: " + error);
    return false;
}

// A step of the user's flight: as a replay does, the video records the frame
// before each step, a new landscape's included.
void WindowFlight::TakeStep(const FlightStep& step) {
    AddShownFrameToVideo();
    session_.Step(step);
    history_.Add(step);
}

void WindowFlight::RunSteps(int count, std::uint64_t now) {
    for (int i = 0; i < count && running_; ++i) {
        if (i > 0) {
            session_.Render();
        }
        const bool wasPlaying = playing_;
        TakeStep(NextStep(now));
        if (wasPlaying != playing_) {
            // The steps owed at the script's speed are not the user's.
            break;
        }
    }
    session_.Render();
    screen_.Show(session_.frame());
    ++framesSinceTitle_;
}

std::uint64_t WindowFlight::TicksToNextStep(std::uint64_t idleTicks) const {
    return paused_ ? idleTicks : catchingUp_ ? 1 : clock_.TicksToNextStep();
}

// The script's next step while it plays; then the user's.
FlightStep WindowFlight::NextStep(std::uint64_t now) {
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
        clock_.Restart(now);
        steering_.Reset();
        PrintMessage("the flight is over; it is yours to steer now");
        UpdateTitle(now, true);
    }
    return steering_.NextStep();
}

// Plays the script from its start on a view built afresh with the session's
// seed: the steps before its start marker are flown first, unseen.
void WindowFlight::StartPlayback(std::uint64_t now) {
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
    UpdateTitle(now, true);
}

// Flies the next stretch of the steps before the start marker and, once they
// are all flown, shows the frame they lead to. In stretches, so that a long
// session replays without the window stopping to answer.
void WindowFlight::CatchUp(std::uint64_t now) {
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
        UpdateTitle(now, false);
        return;
    }
    catchingUp_ = false;
    clock_ = ClockFor(playback_->quarters());
    ShowNewFlight(now);
}

void WindowFlight::ChangeSpeed(bool faster, std::uint64_t now) {
    if (!playing_ || catchingUp_) {
        return;
    }
    if (faster) {
        playback_->Faster();
    } else {
        playback_->Slower();
    }
    clock_ = ClockFor(playback_->quarters());
    clock_.Restart(now);
    UpdateTitle(now, true);
}

void WindowFlight::RestartPlayback(std::uint64_t now) {
    if (playback_ != nullptr) {
        StartPlayback(now);
    }
}

// One step and its frame, then paused: to look at a flight frame by frame.
void WindowFlight::StepOnce(std::uint64_t now) {
    if (catchingUp_) {
        return;
    }
    if (!paused_) {
        TogglePause(now);
    }
    RunSteps(1, now);
    DumpFrame();
    UpdateTitle(now, true);
}

bool WindowFlight::Perform(KeyAction action, std::uint64_t now) {
    switch (action) {
        case KeyAction::kPause:
            TogglePause(now);
            return true;
        case KeyAction::kStepOnce:
            StepOnce(now);
            return true;
        case KeyAction::kNewLandscape:
            NewLandscape(now);
            return true;
        case KeyAction::kRecord:
            ToggleRecording(now);
            return true;
        case KeyAction::kScreenshot:
            SaveScreenshot();
            return true;
        case KeyAction::kSlower:
        case KeyAction::kFaster:
            ChangeSpeed(action == KeyAction::kFaster, now);
            return true;
        case KeyAction::kRestart:
            RestartPlayback(now);
            return true;
        case KeyAction::kShowKeys:
            ToggleKeys();
            return true;
        default:
            return false;
    }
}

void WindowFlight::ToggleKeys() {
    keysShown_ = !keysShown_;
    RefreshOverlay();
}

void WindowFlight::ExpireNotices(std::uint64_t now) {
    lastNow_ = now;
    PollVideos();
    const bool expired = notices_.Expire(Seconds(now));
    if (expired || Marks() != marks_) {
        RefreshOverlay();
    }
}

bool WindowFlight::Saving(std::uint64_t now) {
    ExpireNotices(now);
    return !saving_.empty();
}

void WindowFlight::Notice(const std::string& text, bool failure, double seconds) {
    notices_.Post(text, failure, Seconds(lastNow_), seconds);
    RefreshOverlay();
}

// A file that could not be written: its one line on the terminal, a red
// notice on the picture, and exit code 1 in the end.
void WindowFlight::Failure(const std::string& error, const std::string& notice) {
    PrintMessage(error);
    Notice(notice, true, 8.0);
    writeFailed_ = true;
}

// The state of the flight as marks: the time recorded (and how far the video
// lags behind), paused, the replay's place.
std::vector<OverlayMark> WindowFlight::Marks() const {
    std::vector<OverlayMark> marks;
    if (recording_.active()) {
        OverlayMark mark{MarkShape::kRecording,
                         FlightTime(history_.steps() - recording_.startAt())};
        if (video_ && video_->dropped() > 0) {
            mark.text += " " + std::to_string(video_->dropped()) + " dropped";
            mark.alarm = true;
        } else if (video_ && video_->queued() >= kVideoFramesPerSecond) {
            mark.text += " video " + FlightTime(video_->queued()) + " behind";
        }
        marks.push_back(std::move(mark));
    }
    if (paused_) {
        marks.push_back({MarkShape::kPaused, "paused"});
    }
    if (catchingUp_) {
        const std::int64_t total = playback_->startAt() > 0 ? playback_->startAt() : 1;
        marks.push_back(
            {MarkShape::kPlaying,
             "catching up " + std::to_string(playback_->position() * 100 / total) + "%"});
    } else if (playing_) {
        const std::int64_t start = playback_->startAt();
        marks.push_back({MarkShape::kPlaying, FlightTime(playback_->position() - start) + " / " +
                                                  FlightTime(playback_->steps() - start) + " " +
                                                  playback_->SpeedName()});
    }
    return marks;
}

// Draws the overlay afresh and hands it to the screen, paused or not.
void WindowFlight::RefreshOverlay() {
    OverlayContent content;
    marks_ = Marks();
    content.marks = marks_;
    if (keysShown_) {
        content.panel = KeyOverlayLines(playback_ != nullptr);
    }
    content.notice = notices_.text();
    content.noticeIsFailure = notices_.failure();
    DrawOverlay(content, overlayPixels_.data());
    screen_.SetOverlay(content.empty() ? nullptr : overlayPixels_.data());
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
    if (catchingUp_) {
        return;
    }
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
    if (catchingUp_) {
        return;
    }
    if (playing_) {
        // A new landscape is the user's own flight: the script is over.
        playing_ = false;
        playback_->NormalSpeed();
        clock_ = ClockFor(FlightPlayback::kNormalQuarters);
    }
    TakeStep(flyover::NewLandscape());
    ++landscape_;
    ShowNewFlight(now);
}

void WindowFlight::ToggleRecording(std::uint64_t now) {
    if (catchingUp_) {
        return;
    }
    if (recording_.active()) {
        StopRecording();
        UpdateTitle(now, true);
        return;
    }
    const std::string name = UnusedTimestampedName(outputFolder_, "flight");
    std::string error;
    if (!recording_.Begin(name, history_.steps(), error)) {
        Failure(error, "cannot record: " + error);
        return;
    }
    std::string also;
    if (options_.recordVideo) {
        const std::string videoName =
            VideoNameFor(name, videoFolder_, options_.recordVideo->format);
        video_ = std::make_unique<VideoRecording>();
        if (video_->Begin(videoName, palette_, *options_.recordVideo, error)) {
            also = " and " + ShownPath(videoName);
        } else {
            video_.reset();
            Failure(error + "; recording the flight script alone",
                    "no video: " + error + "; recording the flight alone");
        }
    }
    PrintNote("recording to " + ShownPath(name) + also + " from the frame on show; R again stops");
    // A video that could not start keeps its red notice.
    if (!options_.recordVideo || video_) {
        Notice("recording; R again saves it", false);
    }
    UpdateTitle(now, true);
}

void WindowFlight::StopRecording() {
    if (!recording_.active()) {
        return;
    }
    const std::string name = recording_.path();
    const std::int64_t steps = history_.steps() - recording_.startAt();
    std::string error;
    if (!recording_.Finish(session_.seed(), history_, error)) {
        video_.reset();
        Failure(error, "the flight was not saved: " + error);
        return;
    }
    PrintNote("wrote " + ShownPath(name) + " (" + CountOf(steps, "step") +
              "); watch it with: flyover play " + name);
    if (!video_) {
        Notice("recording off; saved " + FileName(name), false);
        return;
    }
    StopVideo(name);
}

// The video ends, as the replay does, on the frame on show; its encoding
// thread finishes it while the flight goes on (PollVideos).
void WindowFlight::StopVideo(const std::string& flightName) {
    if (!AddShownFrameToVideo()) {
        return;
    }
    video_->End();
    saving_.push_back({std::move(video_), flightName});
    PollVideos();
}

// Commits the videos whose encoding has ended, and keeps the notice of the
// newest one still at work up to date.
void WindowFlight::PollVideos() {
    for (auto it = saving_.begin(); it != saving_.end();) {
        VideoRecording& video = *it->video;
        if (!video.ended()) {
            ++it;
            continue;
        }
        const std::string path = video.path();
        const std::int64_t frames = video.frames() - video.dropped();
        const std::int64_t dropped = video.dropped();
        const std::string flight = FileName(it->flightName);
        std::string error;
        const bool saved = video.Finish(error);
        it = saving_.erase(it);
        if (!saved) {
            Failure(error, "the video " + FileName(path) + " was not saved: " + error);
            continue;
        }
        const std::string lost =
            dropped > 0 ? ", " + CountOf(dropped, "frame") + " dropped: the encoder fell behind"
                        : "";
        PrintNote("wrote " + ShownPath(path) + " (" + CountOf(frames, "frame") + ", " +
                  OneDecimal(static_cast<double>(frames) / kVideoFramesPerSecond) + " s" + lost +
                  ")");
        Notice("saved " + flight + " and " + FileName(path) + (dropped > 0 ? lost : ""),
               dropped > 0, dropped > 0 ? 8.0 : 4.0);
    }
    if (saving_.empty()) {
        return;
    }
    SavingVideo& newest = saving_.back();
    const int progress = newest.video->progress();
    if (progress != newest.shownProgress) {
        newest.shownProgress = progress;
        // Up until the next poll says more; far longer than a loop.
        Notice("saving " + FileName(newest.video->path()) + "... " + std::to_string(progress) + "%",
               false, 3600.0);
    }
}

void WindowFlight::Finish() {
    StopRecording();
}

void WindowFlight::SaveScreenshot() {
    const std::string name = UnusedTimestampedName(outputFolder_, "png");
    std::string error;
    const bool written = WriteFileAtomically(name, error, [&](ByteSink sink) {
        const PictureScale scale{
            options_.scale, options_.exactFrame ? PictureShape::kExact : PictureShape::kWindow};
        return WritePng(sink, session_.frame(), palette_, scale, error);
    });
    if (!written) {
        Failure(error, "the picture was not saved: " + error);
        return;
    }
    PrintNote("saved the frame to " + ShownPath(name));
    Notice("saved " + std::filesystem::path(name).filename().string(), false);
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
    std::string title = "flyover | seed " + std::to_string(session_.seed());
    if (landscape_ > 1) {
        title += ", landscape " + std::to_string(landscape_);
    }
    // Only the module built with flyover is known to have a camera to read.
    if (session_.viewStateReadable()) {
        const CameraPlace place = ReadCamera(session_.view());
        title += " | x " + OneDecimal(place.x) + " y " + OneDecimal(place.y);
    }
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
        title += video_ ? " | recording video" : " | recording";
    }
    if (!saving_.empty()) {
        title += " | saving video";
    }
    screen_.SetTitle(title);
    if (Marks() != marks_) {
        RefreshOverlay();
    }
}

}  // namespace flyover
