#include "jobs/recorder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "console/progress_bar.h"
#include "files/atomic_file.h"
#include "files/file_system.h"
#include "files/make_folder.h"
#include "flights/demo_flight.h"
#include "flights/flight_script.h"
#include "flights/flight_session.h"
#include "flights/scripted_flight.h"
#include "loader/host_hooks.h"
#include "output/recording_output.h"
#include "picture/palette.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

// The outputs of one recording, in the order they are opened, written and
// committed; whatever is not committed is removed.
class Outputs {
  public:
    Outputs(const RecordOptions& options, const Palette& palette) {
        const PictureScale scale{options.scale,
                                 options.exactFrame ? PictureShape::kExact : PictureShape::kWindow};
        if (options.gifPath) {
            list_.push_back(NewGifOutput(*options.gifPath, palette, scale));
        }
        if (options.pngPath && (options.pngEvery || options.pngFrames)) {
            const FrameRange range = options.pngFrames.value_or(FrameRange{0, INT64_MAX});
            list_.push_back(NewNumberedPngOutput(*options.pngPath, palette, scale, range.first,
                                                 range.last, options.pngEvery.value_or(1)));
        } else if (options.pngPath) {
            list_.push_back(NewPngOutput(*options.pngPath, palette, scale));
        }
        if (options.rawPath) {
            list_.push_back(NewRawOutput(*options.rawPath));
        }
        if (options.statePath) {
            list_.push_back(NewStateOutput(*options.statePath));
        }
        if (options.videoPath) {
            list_.push_back(NewVideoOutput(*options.videoPath, palette, options.video));
        }
    }

    // Every output is created before the first frame, so that a bad path
    // fails at once rather than after a long flight.
    bool Open(std::string& error) {
        return std::all_of(list_.begin(), list_.end(),
                           [&](const auto& output) { return output->Open(error); });
    }

    bool Frame(const std::uint8_t* frame, std::int64_t index, std::string& error) {
        return std::all_of(list_.begin(), list_.end(),
                           [&](const auto& output) { return output->Frame(frame, index, error); });
    }

    // Every output is finished before any is committed, and late write errors
    // (a full disk, a device) show when a file is flushed, so all are flushed
    // before any is renamed into place: a failure leaves none of them.
    bool FinishAndCommit(const RecordingEnd& end, std::string& error) {
        const auto all = [&](auto step) { return std::all_of(list_.begin(), list_.end(), step); };
        if (!all([&](const auto& output) { return output->Finish(end, error); })) {
            return false;
        }
        std::vector<AtomicFile*> files;
        for (const auto& output : list_) {
            output->Files(files);
        }
        return CommitTogether(files, error);
    }

    // The one way a recording fails once its outputs exist.
    int Fail(ProgressBar& progress, const std::string& error) {
        progress.Clear();
        Abandon();
        PrintMessage(error);
        return 1;
    }

    void Abandon() {
        for (const auto& output : list_) {
            output->Abandon();
        }
    }

    void SayWhatWasWritten(std::int64_t frames) const {
        for (const auto& output : list_) {
            PrintNote(output->WroteMessage(frames));
        }
    }

  private:
    std::vector<std::unique_ptr<RecordingOutput>> list_;
};

// Standard output pointed at standard error while it lives.
class StandardOutputAside {
  public:
    StandardOutputAside() : saved_(SetStandardOutputAside()) {}
    StandardOutputAside(const StandardOutputAside&) = delete;
    StandardOutputAside& operator=(const StandardOutputAside&) = delete;
    ~StandardOutputAside() { RestoreStandardOutput(saved_); }

  private:
    int saved_;
};

// Whether the script has a start marker, found by reading it through once
// before anything is flown (so a bad line is also reported before any output
// exists). The reader streams, so this costs time, not memory.
bool ScriptHasStartMarker(const RecordOptions& options, bool& marked, std::string& error) {
    FlightScriptReader reader;
    if (options.scriptText != nullptr) {
        reader.OpenText(*options.scriptText, options.scriptName);
    } else if (!reader.Open(*options.scriptPath, error)) {
        return false;
    }
    return HasStartMarker(reader, marked, error);
}

// A script on standard input, read in whole: standard input can be read only
// once, and whether the script has a start marker must be known before the
// first frame.
bool TakeStandardInput(RecordOptions& options, std::string& text) {
    if (!options.scriptPath || *options.scriptPath != FlightScriptReader::kStandardInput) {
        return true;
    }
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        text.append(buffer, got);
    }
    if (std::ferror(stdin) != 0) {
        return false;
    }
    options.scriptText = &text;
    options.scriptName = "standard input";
    options.scriptPath.reset();
    return true;
}

// What a recording reads before it flies: the palette, the script with its
// seed header and start marker, and the module. Open returns the exit code of
// a failure, or nullopt.
struct FlightInputs {
    Palette palette = BuiltInPalette();
    FlightScriptReader script;
    bool hasScript = false;
    bool marked = false;
    FlightSession session;

    std::optional<int> Open(const RecordOptions& options, std::string& error) {
        if (options.palettePath && !LoadPaletteFile(*options.palettePath, palette, error)) {
            return 1;
        }
        hasScript = options.scriptText != nullptr || options.scriptPath.has_value();
        if (options.scriptText != nullptr) {
            script.OpenText(*options.scriptText, options.scriptName);
        } else if (options.scriptPath && !script.Open(*options.scriptPath, error)) {
            return 1;
        }
        // Without --seed, a script's seed header (as the window writes it)
        // picks the landscape that its flight was flown over.
        std::uint32_t seed = 0;
        if (!ChooseSeed(options.seed, hasScript ? &script : nullptr, RealCalendarSeconds(), seed,
                        error)) {
            return 1;
        }
        if (hasScript && !ScriptHasStartMarker(options, marked, error)) {
            return 1;
        }
        bool opened = false;
        {
            // Nothing the module prints while it starts reaches standard output.
            const StandardOutputAside aside;
            opened = session.Open(options.modulePath, seed, error);
        }
        if (!opened) {
            return 2;
        }
        // Another module's view need not have the members that the state is
        // read from: reading them could read past its object.
        if (options.statePath && !session.viewStateReadable()) {
            error = "--state: module " + QuotedName(session.modulePath()) +
                    " is not the terrain module built with this flyover, whose camera alone "
                    "can be read; leave out --state, or use that module";
            return 2;
        }
        return std::nullopt;
    }
};

// The flight itself, as the page flies a script too (ScriptedFlight): each
// frame it shows is handed to the outputs from `first` on. False after a
// failure, with `error` set; an interrupt ends the flight early but is no
// failure. `frames` counts the frames shown.
bool FlyRecording(FlightInputs& in, Outputs& outputs, ProgressBar& progress, std::int64_t total,
                  std::int64_t first, std::int64_t& frames, std::string& error) {
    ScriptedFlight flight(in.session, in.hasScript ? &in.script : nullptr, in.marked, total);
    frames = 0;
    for (;;) {
        if (InterruptRequested()) {
            flight.Finish();
            return true;
        }
        const ScriptedFlight::Status status = flight.Next(error);
        if (status == ScriptedFlight::Status::kError) {
            return false;
        }
        if (status == ScriptedFlight::Status::kEnd) {
            return true;
        }
        if (frames >= first && !outputs.Frame(in.session.frame(), frames - first, error)) {
            return false;
        }
        ++frames;
        progress.Update(frames);
    }
}

// The end of a flight that reached none of the frames to write.
int NothingRecorded(const RecordOptions& options, std::int64_t first, bool interrupted) {
    if (interrupted) {
        PrintMessage(first == 0 ? std::string("interrupted before the first frame; nothing written")
                                : "interrupted before frame " + std::to_string(first) +
                                      "; nothing written");
        return InterruptExitCode();
    }
    const std::string name = options.scriptPath ? *options.scriptPath : options.scriptName;
    PrintMessage("script '" + name +
                 "' has no steps, so nothing was recorded; give --frames to record idle frames");
    return 1;
}

}  // namespace

int RunRecord(const RecordOptions& given) {
    std::string error;
    RecordOptions options = given;
    std::string standardInput;
    if (!TakeStandardInput(options, standardInput)) {
        PrintMessage("cannot read the script from standard input");
        return 1;
    }
    FlightInputs in;
    if (const std::optional<int> failed = in.Open(options, error)) {
        PrintMessage(error);
        return *failed;
    }

    // From here on an interrupt finishes the files instead of ending the
    // process with temporaries left behind.
    WatchInterrupts(RemoveTemporaryFiles);
    // A pipe without a reader is waited for until one comes or a signal asks
    // to stop.
    SetOpenGiveUp(InterruptRequested);
    // A pipe without a reader is waited for until one comes or a signal asks
    // to stop.
    SetOpenGiveUp(InterruptRequested);
    // With a script and no frame count, the flight is as long as the script;
    // --at and the end of --png-frames say where it ends instead. The outputs
    // see the frames from `first` on, counted from there.
    std::int64_t total = options.frames.value_or(in.hasScript ? 0 : kDemoFrames);
    if (options.at) {
        total = *options.at + 1;
    } else if (options.pngFrames && !options.frames) {
        total = options.pngFrames->last + 1;
    }
    const std::int64_t first = options.at.value_or(0);
    ProgressBar progress(total);
    Outputs outputs(options, in.palette);
    if (!outputs.Open(error)) {
        if (InterruptRequested()) {
            outputs.Abandon();
            PrintMessage("interrupted before the first frame; nothing written");
            return InterruptExitCode();
        }
        return outputs.Fail(progress, error);
    }
    // The outputs on standard output hold descriptors of their own; what the
    // module prints goes to standard error instead, not into the frames.
    const StandardOutputAside aside;
    std::int64_t frames = 0;
    if (!FlyRecording(in, outputs, progress, total, first, frames, error)) {
        return outputs.Fail(progress, error);
    }
    progress.Clear();
    const bool interrupted = InterruptRequested();
    if (frames <= first) {
        outputs.Abandon();
        return NothingRecorded(options, first, interrupted);
    }

    const std::int64_t recorded = frames - first;
    if (!outputs.FinishAndCommit({in.session.frame(), recorded, &in.session.view()}, error)) {
        return outputs.Fail(progress, error);
    }
    if (interrupted) {
        PrintMessage("interrupted: kept the " + CountOf(recorded, "frame") + " recorded so far");
    }
    if (options.at) {
        PrintNote("recorded frame " + std::to_string(first) + " alone, seed " +
                  std::to_string(in.session.seed()));
    } else {
        PrintNote("recorded " + CountOf(frames, "frame") + ", seed " +
                  std::to_string(in.session.seed()));
    }
    outputs.SayWhatWasWritten(recorded);
    return interrupted ? InterruptExitCode() : 0;
}

int RunDemo(const DemoOptions& options) {
    if (options.outputDir) {
        std::string error;
        if (!MakeFolder(*options.outputDir, error)) {
            PrintMessage("--output-dir: " + error);
            return 1;
        }
    }
    // Whole names, so that the messages say where the files are.
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::current_path(ignored);
    const auto whole = [&folder](const std::optional<std::string>& name) {
        return name && *name != "-" ? std::optional<std::string>((folder / *name).string()) : name;
    };
    RecordOptions record;
    // The same first flight for everyone: the README shows it.
    record.seed = options.seed.value_or(kDemoSeed);
    record.frames = kDemoFrames;
    record.gifPath = whole(options.gifPath);
    record.pngPath = whole(options.pngPath);
    record.rawPath = whole(options.rawPath);
    record.statePath = whole(options.statePath);
    record.videoPath = whole(options.videoPath);
    record.video = options.video;
    record.scale = options.scale;
    record.exactFrame = options.exactFrame;
    record.quiet = options.quiet;
    record.force = options.force;
    record.modulePath = options.modulePath;
    record.palettePath = options.palettePath;
    record.scriptText = &DemoFlightScript();
    record.scriptName = "the built-in demo flight";
    return RunRecord(record);
}

}  // namespace flyover
