// WindowFlight: what an interactive window does, apart from the window.
//
// A platform's window (the SDL one, window/sdl_window.cpp; the Win32
// one, window/win32_window.cpp) owns the screen and the input devices
// and turns its input into steps (WindowSteering, with
// window/analog_steering.h); WindowFlight owns the flight: the session's
// view, the fixed rate of 70 steps a second (window/step_clock.h), pausing,
// new landscapes, the recording of flight scripts
// (flights/flight_recording.h) and, where InteractiveOptions asks for it, of
// a video beside each (output/video_recording.h), F12's screenshots and the
// title's text. The
// window calls it with the time of a monotonic counter of `ticksPerSecond`
// ticks a second, and shows what it is given through WindowScreen.
//
// Stepping: Advance runs the steps due at `now`. When several are due at
// once, each but the first is preceded by a Render that is not shown, so the
// module sees exactly Render, Step, Render, Step, ... as `flyover record`
// drives it, which lets a recorded flight replay to the bit. Paused, neither
// Render nor Step is called and the last frame stays on show.
//
// The keys: the host's key hook answers from the window's own key state,
// carried in each step (loader/host_hooks.h), never from the system's
// keyboard, because the session's history must name the keys of every step.
//
// Every step goes into the session's history (flights/flight_history.h), so
// that R saves the flight from where the user is, with the steps before it
// that led there. `flyover play` takes
// the steps from a script (flights/flight_playback.h), after flying those
// before its start marker unseen, in stretches; then from the user. Its
// speed scales the step clock. Notices and the key overlay
// (window/overlay.h) go to the screen as an overlay, never into the frame,
// and so do the marks of the flight's state (recording and for how long,
// paused, the replay's position and speed); F12 and R save into the output
// folder, the videos into the videos folder (window/output_folder.h).
//
// Stopping a recording never stops the flight: the script is written at
// once, and the video is finished on its encoding thread while the flight
// goes on, a notice showing how far it got ("saving NAME.webm... 40%"), then
// naming both files. Quitting waits for the videos being finished (Finish,
// then Saving until false). A file that could not be written is a red
// notice, and makes the window's exit code 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flights/flight_history.h"
#include "flights/flight_playback.h"
#include "flights/flight_recording.h"
#include "flights/flight_script.h"
#include "flights/flight_session.h"
#include "loader/host_hooks.h"
#include "output/video_recording.h"
#include "picture/palette.h"
#include "window/interactive.h"
#include "window/key_bindings.h"
#include "window/overlay.h"
#include "window/step_clock.h"

namespace flyover {

class WindowScreen {
  public:
    virtual ~WindowScreen() = default;
    // Shows `frame` (320 x 200 palette indices, bottom-up).
    virtual void Show(const std::uint8_t* frame) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Lays `pixels` (kOverlayWidth x kOverlayHeight ARGB words,
    // window/overlay.h) over the picture from the next frame shown, or none
    // when null; then presents the picture again.
    virtual void SetOverlay(const std::uint32_t* pixels) { (void)pixels; }
};

// The window's input as steps: the arrow keys held in the window and the
// pointer's (or another device's) turn and speed inputs.
class WindowSteering {
  public:
    virtual ~WindowSteering() = default;
    // The inputs of the next step; called once per step.
    virtual FlightStep NextStep() = 0;
    // A new flight: no deflection carried over, no notches owed.
    virtual void Reset() = 0;
    // After a pause: a half-step of deflection is forgotten rather than paid
    // out at once.
    virtual void ForgetDeflection() = 0;
};

class WindowFlight {
  public:
    // `playback`: the script to play first (null: none); `outputFolder`:
    // where F12 and R save ("" the current folder); `videoFolder`: where the
    // videos go.
    WindowFlight(const InteractiveOptions& options, const Palette& palette, FlightSession& session,
                 WindowScreen& screen, WindowSteering& steering, std::uint64_t ticksPerSecond,
                 FlightPlayback* playback = nullptr, std::string outputFolder = "",
                 std::string videoFolder = "");
    WindowFlight(const WindowFlight&) = delete;
    WindowFlight& operator=(const WindowFlight&) = delete;
    ~WindowFlight();

    // Shows the first frame (or starts the playback); steps count from `now`.
    // `firstStart` offers the key overlay for a few seconds.
    void Begin(std::uint64_t now, bool firstStart = false);
    // Runs the steps due at `now` and shows the frame after them; false when
    // none was due (or paused).
    bool Advance(std::uint64_t now);
    // Ticks until the next step is due (a wait of `idleTicks` while paused).
    std::uint64_t TicksToNextStep(std::uint64_t idleTicks) const;
    // Refreshes the title about twice a second, or at once when `force`.
    void UpdateTitle(std::uint64_t now, bool force);

    void TogglePause(std::uint64_t now);
    void NewLandscape(std::uint64_t now);
    void ToggleRecording(std::uint64_t now);
    void SaveScreenshot();
    // One step and its frame, then paused.
    void StepOnce(std::uint64_t now);
    // The playback's speed, doubled or halved; only while it plays.
    void ChangeSpeed(bool faster, std::uint64_t now);
    // The playback from its start again; only with a script.
    void RestartPlayback(std::uint64_t now);
    // F1 or H: the key overlay on or off.
    void ToggleKeys();
    // What a key bound to `action` (window/key_bindings.h) does to the
    // flight; false for the actions that are the window's own (full screen,
    // quit) and the held ones, which it leaves to the window.
    bool Perform(KeyAction action, std::uint64_t now);
    // Takes down a notice whose time is over, brings the marks up to date
    // and commits the videos whose encoding has ended; once a loop.
    void ExpireNotices(std::uint64_t now);
    // Ends the loop (Esc, the window closed).
    void Quit() { running_ = false; }
    // Ends the loop with `exitCode`: Ctrl-C, a termination request or a
    // hang-up (console/console.h), which give the codes of every other mode.
    void Quit(int exitCode) {
        exitCode_ = exitCode;
        running_ = false;
    }
    // Saves a recording in progress: when the window closes. Its video, and
    // any other still being finished, then wants Saving called until false.
    void Finish();
    // While videos are being finished: polls them (as ExpireNotices does);
    // false once none is left.
    bool Saving(std::uint64_t now);

    bool running() const { return running_; }
    bool paused() const { return paused_; }
    bool recording() const { return recording_.active(); }
    bool playing() const { return playing_; }
    // The code of a quit with one, else 1 when a file could not be written.
    int exitCode() const { return exitCode_ != 0 ? exitCode_ : writeFailed_ ? 1 : 0; }
    const std::uint8_t* frame() const { return session_.frame(); }

  private:
    FlightStep NextStep(std::uint64_t now);
    bool AddShownFrameToVideo();
    void TakeStep(const FlightStep& step);
    void RunSteps(int count, std::uint64_t now);
    void ShowNewFlight(std::uint64_t now);
    void StartPlayback(std::uint64_t now);
    void CatchUp(std::uint64_t now);
    StepClock ClockFor(int quarters) const;
    double Seconds(std::uint64_t now) const;
    void Notice(const std::string& text, bool failure, double seconds = 3.0);
    void Failure(const std::string& error, const std::string& notice);
    void RefreshOverlay();
    std::vector<OverlayMark> Marks() const;
    void StopRecording();
    void StopVideo(const std::string& flightName);
    void PollVideos();
    void DumpFrame();

    const InteractiveOptions& options_;
    const Palette& palette_;
    FlightSession& session_;
    WindowScreen& screen_;
    WindowSteering& steering_;
    std::uint64_t frequency_;
    StepClock clock_;
    FlightPlayback* playback_;  // null: no script to play
    std::string outputFolder_;  // "" the current folder
    std::string videoFolder_;   // "" the current folder
    bool playing_ = false;      // steps come from playback_
    bool catchingUp_ = false;   // flying playback_'s steps before its start marker
    FlightHistory history_;     // every step since the view was built
    FlightRecording recording_;
    std::unique_ptr<VideoRecording> video_;  // null or busy: the video being recorded
    // Videos whose recording has stopped, being finished on their threads,
    // with the names of their flight scripts.
    struct SavingVideo {
        std::unique_ptr<VideoRecording> video;
        std::string flightName;
        int shownProgress = -1;
    };
    std::vector<SavingVideo> saving_;
    NoticeBoard notices_;
    std::vector<OverlayMark> marks_;  // as the overlay shows them
    bool keysShown_ = false;
    std::vector<std::uint32_t> overlayPixels_;
    std::uint64_t lastNow_ = 0;

    bool running_ = true;
    int exitCode_ = 0;
    bool writeFailed_ = false;
    bool paused_ = false;
    int landscape_ = 1;  // how many times the view has been started since built

    std::uint64_t titleSince_ = 0;
    int framesSinceTitle_ = 0;
    bool rateMeasured_ = false;  // framesPerSecond_ holds a measurement
    double framesPerSecond_ = 0.0;
};

}  // namespace flyover
