// The page's host: flyover's own flight code (host/portable_sources.cmake)
// driving the module in the browser, behind a few C functions that the page's
// script (web/page.js) calls. The script keeps what only a browser does: the
// canvas, the input events, fetching and downloading files, the address.
//
// The interface. Sizes are bytes; text is UTF-8; `now` is the page's clock
// in microseconds (performance.now() * 1000); every call on the one thread.
//
//   PageInput(size)        room for `size` bytes of input that the next
//                          PageLoadScript or PageStopRecording reads
//   PageMessage()          the last error, NUL-terminated
//   PageFrame()            the 64000-byte frame: 320 x 200 palette indices,
//                          row stride 320, bottom-up (buffer row 0 is the
//                          bottom of the picture)
//   PageFrameCrc()         the CRC-32 of that frame (zlib's), for check mode
//   PageFramePixels()      that frame as the canvas takes it: 320 x 200
//                          pixels of bytes R, G, B, A, top row first
//   PagePalette()          the built-in palette, 256 x R, G, B
//   PageState(what)        kSeed, kLandscape, kRecording, kReplaying,
//                          kFrames (Renders so far), kRenderMs (per frame,
//                          smoothed), kRenderTotalMs, kRecordedSteps (of
//                          the recording, running or last), kShareSeed (the
//                          last recording's seed)
//   PageBuild(given, seed) a new view on `seed`, or the clock's time when
//                          not `given`, at rest on its first landscape; no
//                          replay, no recording. 0 when the module cannot get
//                          its memory
//   PageNewLandscape()     N: Start again; a replay ends
//   PageLoadScript(textSize, nameSize, seedGiven)
//                          the input, a flight script's bytes and then its
//                          name, read whole as flyover reads it (the seed
//                          header too unless `seedGiven`): 1, or 0 with the
//                          error ("NAME:LINE: ...")
//   PageReplay()           flies the loaded script: a new view on its
//                          header's seed (else the current one), the steps
//                          before its start marker flown unseen; PageAdvance
//                          then takes its steps until it ends
//   PageCheck(seedGiven, seed, frames)
//                          check mode: a new view on the seed (the given one,
//                          the loaded script's header, the clock), to record
//                          `frames` frames (0: as many as the script has) as
//                          `flyover record` does; 0 with the error
//   PageCheckNext()        renders check mode's next frame: 1, 0 at the end,
//                          -1 with the error
//   PageSteer(keys, steering, x, y, speedNotches, turnNotches)
//                          the user's input for the steps to come: arrows
//                          held (bits 1 left, 2 right, 4 up, 8 down), the
//                          pointer's offset from the picture's centre (-1 to
//                          1, y up) while `steering`, wheel notches since
//                          the last call
//   PageRestartClock(now, render)
//                          nothing owed from before `now` and no steering
//                          carried over (a new flight, the end of a pause);
//                          renders the frame when `render`
//   PageAdvance(now)       the steps due at `now`, each but the first after a
//                          Render that is not shown, and the frame after
//                          them, as flyover's window does: how many ran
//   PageRecord()           records from the frame on show, as the window's R:
//                          nothing restarts
//   PageStopRecording(nameSize)
//                          the recording as the window saves it, for the file
//                          name in the input, NUL-terminated: the whole
//                          session since the view was built, in runs, with a
//                          start marker where the recording began; recording
//                          stops
//   PageShareText()        the last recording's steps as a link carries them
//                          (flights/flight_link.h), NUL-terminated
//   PageKeyTable()         the page's key bindings from flyover's key table,
//                          JSON text, NUL-terminated
//
// The host hooks answer the module from this file: the calendar time is the
// seed of the view being built, the keys those of the step running. Memory
// grows as a script or a recording needs it; where there is none left, the
// module stops (the page shows why), as flyover would.
#include <emscripten/emscripten.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "flights/flight_history.h"
#include "flights/flight_link.h"
#include "flights/flight_script.h"
#include "flights/flight_view.h"
#include "flights/scripted_flight.h"
#include "loader/host_hooks.h"
#include "picture/palette.h"
#include "picture/palette_conversion.h"
#include "terrainview/get_class.h"
#include "terrainview/host_hooks.h"
#include "window/analog_steering.h"
#include "window/key_bindings.h"
#include "window/step_clock.h"

namespace {

using flyover::FlightScriptReader;
using flyover::FlightStep;

// What PageState reports.
enum State {
    kSeed = 0,
    kLandscape = 1,
    kRecording = 2,
    kReplaying = 3,
    kFrames = 4,
    kRenderMs = 5,
    kRenderTotalMs = 6,
    kRecordedSteps = 7,
    kShareSeed = 8,
};

constexpr std::uint64_t kTicksPerSecond = 1000000;

std::uint32_t constructionSeconds = 0;
flyover::KeySet heldKeys;

// The page's clock as ticks: negative, NaN and huge readings held to the
// range, so that the conversion is defined for every input.
std::uint64_t Ticks(double microseconds) {
    constexpr double kMax = 9.0e18;
    if (!(microseconds > 0.0)) {
        return 0;
    }
    return static_cast<std::uint64_t>(microseconds < kMax ? microseconds : kMax);
}

// Wheel notches added up, held to the 32-bit range (AnalogSteering holds
// their sum there too).
int AddNotches(int owed, int more) {
    constexpr std::int64_t kLimit = 2147483647;
    const std::int64_t sum = std::int64_t{owed} + more;
    return static_cast<int>(sum > kLimit ? kLimit : sum < -kLimit ? -kLimit : sum);
}

flyover::KeySet KeysOf(int bits) {
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
}

class Page final : public flyover::FlightDriver {
  public:
    std::uint8_t* Input(std::size_t size) {
        input_.assign(size, '\0');
        return reinterpret_cast<std::uint8_t*>(input_.data());
    }
    const char* Message() const { return message_.c_str(); }
    const std::uint8_t* Frame() const { return view_.frame(); }
    double State(int what) const;

    bool Build(std::optional<std::uint32_t> given);
    // A new landscape is the user's own flight: a replay ends.
    void NewLandscape() {
        replay_.reset();
        Step(flyover::NewLandscape());
    }
    bool LoadScript(std::size_t textSize, std::size_t nameSize, bool seedGiven);
    bool Replay();
    bool Check(std::optional<std::uint32_t> given, std::int64_t frames);
    int CheckNext();

    void Steer(int keys, bool steering, double x, double y, int speedNotches, int turnNotches);
    void RestartClock(double now, bool render);
    int Advance(double now);
    void Record();
    const char* StopRecording(std::size_t nameSize);
    const char* ShareText() const { return shareText_.c_str(); }

    void Render() override;
    void Step(const FlightStep& step) override;

  private:
    FlightStep UserStep();
    FlightStep NextStep();
    bool Fail(std::string what) {
        message_ = std::move(what);
        return false;
    }

    flyover::FlightView view_;
    int landscape_ = 1;
    std::int64_t frames_ = 0;
    double renderMs_ = 0.0;
    double renderTotalMs_ = 0.0;
    std::string input_;
    std::string message_;

    // The loaded script, read whole once: its text, name and start marker.
    bool scriptLoaded_ = false;
    std::string script_;
    std::string scriptName_;
    bool scriptMarked_ = false;
    std::unique_ptr<FlightScriptReader> replay_;
    std::unique_ptr<FlightScriptReader> checkScript_;
    std::optional<flyover::ScriptedFlight> check_;

    flyover::StepClock clock_{kTicksPerSecond, flyover::kStepsPerSecond, flyover::kMaxCatchUpSteps};
    flyover::AnalogSteering analog_{flyover::kStepsPerSecond};
    flyover::KeySet keys_;
    bool steering_ = false;
    double pointerX_ = 0.0;
    double pointerY_ = 0.0;
    int speedNotches_ = 0;
    int turnNotches_ = 0;

    // Every step since the view was built, so that a recording can start
    // at any frame: a replay must fly the whole session again.
    flyover::FlightHistory session_;
    bool recording_ = false;
    std::int64_t recordStart_ = 0;
    std::int64_t recordedSteps_ = 0;
    std::string recordingText_;
    std::string shareText_;
    std::uint32_t shareSeed_ = 0;
};

double Page::State(int what) const {
    switch (what) {
        case kSeed:
            return view_.seed();
        case kLandscape:
            return landscape_;
        case kRecording:
            return recording_ ? 1 : 0;
        case kReplaying:
            return replay_ != nullptr ? 1 : 0;
        case kFrames:
            return static_cast<double>(frames_);
        case kRenderMs:
            return renderMs_;
        case kRenderTotalMs:
            return renderTotalMs_;
        case kRecordedSteps:
            return static_cast<double>(recording_ ? session_.steps() - recordStart_
                                                  : recordedSteps_);
        case kShareSeed:
            return shareSeed_;
        default:
            return 0;
    }
}

bool Page::Build(std::optional<std::uint32_t> given) {
    std::uint32_t seed = 0;
    std::string ignored;
    (void)flyover::ChooseSeed(given, nullptr, flyover::RealCalendarSeconds(), seed, ignored);
    replay_.reset();
    check_.reset();
    recording_ = false;
    session_.Clear();
    landscape_ = 1;
    if (!view_.Rebuild(seed, [] { return GetClass(); })) {
        return Fail("the module could not get its memory");
    }
    return true;
}

// The script is taken in whole and read through once, as flyover does before
// it flies one, so that a bad line is reported before anything flies.
bool Page::LoadScript(std::size_t textSize, std::size_t nameSize, bool seedGiven) {
    if (textSize > input_.size() || nameSize != input_.size() - textSize) {
        return Fail("the script is not where the page put it");
    }
    std::string name = input_.substr(textSize);
    input_.resize(textSize);
    FlightScriptReader reader;
    reader.OpenText(input_, name);
    std::optional<std::uint32_t> header;
    bool marked = false;
    std::string error;
    if ((!seedGiven && !reader.ReadSeedHeader(header, error)) ||
        !flyover::HasStartMarker(reader, marked, error)) {
        return Fail(error);
    }
    replay_.reset();
    checkScript_.reset();
    check_.reset();
    script_.swap(input_);
    std::string().swap(input_);
    scriptLoaded_ = true;
    scriptName_ = std::move(name);
    scriptMarked_ = marked;
    return true;
}

bool Page::Replay() {
    auto reader = std::make_unique<FlightScriptReader>();
    reader->OpenText(script_, scriptName_);
    std::uint32_t seed = 0;
    std::string error;
    if (!flyover::ChooseSeed(std::nullopt, reader.get(), view_.seed(), seed, error)) {
        return Fail(error);
    }
    if (!Build(seed)) {
        return false;
    }
    // The steps before the start marker fly the session up to the recorded
    // part, unseen.
    FlightStep step;
    while (scriptMarked_ && reader->Next(step, error) == FlightScriptReader::Status::kStep) {
        Render();
        Step(step);
    }
    replay_ = std::move(reader);
    return true;
}

bool Page::Check(std::optional<std::uint32_t> given, std::int64_t frames) {
    std::unique_ptr<FlightScriptReader> script;
    if (scriptLoaded_) {
        script = std::make_unique<FlightScriptReader>();
        script->OpenText(script_, scriptName_);
    } else if (frames == 0) {
        return Fail("check mode needs frames=N or a flight");
    }
    std::uint32_t seed = 0;
    std::string error;
    if (!flyover::ChooseSeed(given, script.get(), flyover::RealCalendarSeconds(), seed, error)) {
        return Fail(error);
    }
    if (!Build(seed)) {
        return false;
    }
    checkScript_ = std::move(script);
    check_.emplace(*this, checkScript_.get(), scriptMarked_, frames);
    frames_ = 0;
    renderTotalMs_ = 0.0;
    return true;
}

int Page::CheckNext() {
    if (!check_) {
        return 0;
    }
    std::string error;
    switch (check_->Next(error)) {
        case flyover::ScriptedFlight::Status::kFrame:
            return 1;
        case flyover::ScriptedFlight::Status::kEnd:
            return 0;
        case flyover::ScriptedFlight::Status::kError:
            break;
    }
    message_ = error;
    return -1;
}

void Page::Steer(int keys, bool steering, double x, double y, int speedNotches, int turnNotches) {
    keys_ = KeysOf(keys);
    steering_ = steering;
    pointerX_ = x;
    pointerY_ = y;
    speedNotches_ = AddNotches(speedNotches_, speedNotches);
    turnNotches_ = AddNotches(turnNotches_, turnNotches);
}

void Page::RestartClock(double now, bool render) {
    analog_.Reset();
    speedNotches_ = 0;
    turnNotches_ = 0;
    clock_.Restart(Ticks(now));
    if (render) {
        Render();
    }
}

int Page::Advance(double now) {
    const int due = clock_.StepsDue(Ticks(now));
    for (int i = 0; i < due; ++i) {
        if (i > 0) {
            Render();
        }
        Step(NextStep());
    }
    if (due > 0) {
        Render();
    }
    return due;
}

// The replayed script's next step while it lasts; then the user's.
FlightStep Page::NextStep() {
    if (replay_ != nullptr) {
        FlightStep step;
        std::string error;
        switch (replay_->Next(step, error)) {
            case FlightScriptReader::Status::kStep:
                return step;
            case FlightScriptReader::Status::kError:
                message_ = error;
                break;
            case FlightScriptReader::Status::kStart:
            case FlightScriptReader::Status::kEnd:
                break;
        }
        replay_.reset();
    }
    return UserStep();
}

// The keys and the pointer as the window's mouse steers: a deflection with
// a dead zone, paid out in whole input units; a wheel notch a key step.
FlightStep Page::UserStep() {
    const double turn =
        steering_ ? flyover::ShapeDeflection(pointerX_, flyover::kMouseDeadZone) : 0;
    const double speed =
        steering_ ? flyover::ShapeDeflection(pointerY_, flyover::kMouseDeadZone) : 0;
    analog_.SetDeflection(turn, speed);
    analog_.AddNotches(speedNotches_, turnNotches_);
    speedNotches_ = 0;
    turnNotches_ = 0;
    const flyover::StepInputs inputs = analog_.Next();
    // Step(0, 0) is StepIdle; writing it so keeps recordings short.
    if (inputs.turn == 0 && inputs.speed == 0 && keys_ == flyover::KeySet{}) {
        return FlightStep{};
    }
    return flyover::Steer(inputs.turn, inputs.speed, keys_);
}

void Page::Record() {
    recordStart_ = session_.steps();
    recording_ = true;
}

// The same file as the window's FlightRecording writes.
const char* Page::StopRecording(std::size_t nameSize) {
    const std::string name = input_.substr(0, nameSize);
    recordingText_.clear();
    flyover::FlightScriptWriter writer(flyover::StringSink(recordingText_));
    (void)writer.WriteComment("flyover flight: 70 steps a second, a line per step or run (*N)");
    (void)writer.WriteComment("watch: flyover play " + name);
    (void)writer.WriteComment("render: flyover record --script " + name + " --gif flyover.gif");
    (void)writer.WriteComment("the steps before 'start' fly the session up to the recording");
    (void)writer.WriteComment("seed " + std::to_string(view_.seed()));
    (void)session_.Write(writer, recordStart_);
    shareText_ = flyover::FlightLinkText(session_, recordStart_);
    shareSeed_ = view_.seed();
    recordedSteps_ = session_.steps() - recordStart_;
    recording_ = false;
    return recordingText_.c_str();
}

void Page::Render() {
    const double start = emscripten_get_now();
    view_.Render();
    const double ms = emscripten_get_now() - start;
    renderMs_ = frames_ == 0 ? ms : renderMs_ * 0.95 + ms * 0.05;
    renderTotalMs_ += ms;
    ++frames_;
}

void Page::Step(const FlightStep& step) {
    view_.Step(step);
    session_.Add(step);
    landscape_ += step.newLandscape ? 1 : 0;
}

Page page;

}  // namespace

// The host's answers to the module (loader/host_hooks.h), for the page.
namespace flyover {

void SetConstructionTime(std::optional<std::uint32_t> seconds) {
    constructionSeconds = seconds.value_or(RealCalendarSeconds());
}

std::uint32_t RealCalendarSeconds() {
    const std::time_t now = std::time(nullptr);
    return now > 0 ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(now)) : 0;
}

void SetHeldKeys(KeySet keys) {
    heldKeys = keys;
}

}  // namespace flyover

extern "C" {

std::uint32_t TerrainViewHostTime() {
    return constructionSeconds;
}

int TerrainViewHostKeyHeld(int virtualKey) {
    switch (virtualKey) {
        case tv::kKeyLeft:
            return heldKeys.left ? 1 : 0;
        case tv::kKeyRight:
            return heldKeys.right ? 1 : 0;
        case tv::kKeyUp:
            return heldKeys.up ? 1 : 0;
        case tv::kKeyDown:
            return heldKeys.down ? 1 : 0;
        default:
            return 0;
    }
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* PageInput(std::uint32_t size) {
    return page.Input(size);
}

EMSCRIPTEN_KEEPALIVE const char* PageMessage() {
    return page.Message();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* PageFrame() {
    return page.Frame();
}

// The frame through flyover's own palette conversion (the window's), with
// the words packed as A, B, G, R from the top bit down: on WebAssembly, which
// is little-endian, their bytes are the canvas's R, G, B, A.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PageFramePixels() {
    static const flyover::ArgbPalette canvasPalette = [] {
        flyover::ArgbPalette words{};
        const flyover::Palette& palette = flyover::BuiltInPalette();
        for (std::size_t i = 0; i < palette.size(); ++i) {
            words[i] = 0xFF000000u | static_cast<std::uint32_t>(palette[i].b) << 16 |
                       static_cast<std::uint32_t>(palette[i].g) << 8 | palette[i].r;
        }
        return words;
    }();
    static std::array<std::uint32_t, tv::kFrameBytes> pixels;
    flyover::ConvertFrameToArgb(page.Frame(), canvasPalette, pixels.data(),
                                tv::kScreenWidth * sizeof(std::uint32_t));
    return reinterpret_cast<const std::uint8_t*>(pixels.data());
}

// zlib's CRC-32: reflected, polynomial 0xEDB88320, all ones in and out.
EMSCRIPTEN_KEEPALIVE std::uint32_t PageFrameCrc() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    const std::uint8_t* frame = page.Frame();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < tv::kFrameBytes; ++i) {
        crc = table[(crc ^ frame[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* PagePalette() {
    static std::array<std::uint8_t, 256 * 3> bytes;
    const flyover::Palette& palette = flyover::BuiltInPalette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        bytes[i * 3] = palette[i].r;
        bytes[i * 3 + 1] = palette[i].g;
        bytes[i * 3 + 2] = palette[i].b;
    }
    return bytes.data();
}

EMSCRIPTEN_KEEPALIVE double PageState(int what) {
    return page.State(what);
}

EMSCRIPTEN_KEEPALIVE int PageBuild(int given, std::uint32_t seed) {
    return page.Build(given != 0 ? std::optional<std::uint32_t>(seed) : std::nullopt) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void PageNewLandscape() {
    page.NewLandscape();
}

EMSCRIPTEN_KEEPALIVE int PageLoadScript(std::uint32_t textSize, std::uint32_t nameSize,
                                        int seedGiven) {
    return page.LoadScript(textSize, nameSize, seedGiven != 0) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int PageReplay() {
    return page.Replay() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int PageCheck(int seedGiven, std::uint32_t seed, std::uint32_t frames) {
    return page.Check(seedGiven != 0 ? std::optional<std::uint32_t>(seed) : std::nullopt, frames)
               ? 1
               : 0;
}

EMSCRIPTEN_KEEPALIVE int PageCheckNext() {
    return page.CheckNext();
}

EMSCRIPTEN_KEEPALIVE void PageSteer(int keys, int steering, double x, double y, int speedNotches,
                                    int turnNotches) {
    page.Steer(keys, steering != 0, x, y, speedNotches, turnNotches);
}

EMSCRIPTEN_KEEPALIVE void PageRestartClock(double now, int render) {
    page.RestartClock(now, render != 0);
}

EMSCRIPTEN_KEEPALIVE int PageAdvance(double now) {
    return page.Advance(now);
}

EMSCRIPTEN_KEEPALIVE void PageRecord() {
    page.Record();
}

EMSCRIPTEN_KEEPALIVE const char* PageStopRecording(std::uint32_t nameSize) {
    return page.StopRecording(nameSize);
}

EMSCRIPTEN_KEEPALIVE const char* PageShareText() {
    return page.ShareText();
}

// The page's key bindings from flyover's key table (window/key_bindings.h),
// as JSON text that stays in place: [{"key": KeyboardEvent.key, "action":
// "pause", "held": false}, ...]. The page reads it once, at its start.
EMSCRIPTEN_KEEPALIVE const char* PageKeyTable() {
    static const std::string table = flyover::PageKeyTableJson();
    return table.c_str();
}

}  // extern "C"

// The module calls the hooks through exactly these types.
static_assert(std::is_same_v<decltype(&TerrainViewHostTime), TerrainViewHostTimeFn>);
static_assert(std::is_same_v<decltype(&TerrainViewHostKeyHeld), TerrainViewHostKeyHeldFn>);
