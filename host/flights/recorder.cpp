#include "flights/recorder.h"

#include <filesystem>
#include <system_error>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/progress_bar.h"
#include "flights/demo_flight.h"
#include "flights/flight_script.h"
#include "flights/flight_session.h"
#include "output/atomic_file.h"
#include "output/gif_writer.h"
#include "output/png_writer.h"
#include "output/raw_writer.h"
#include "output/state_writer.h"
#include "palette/palette.h"

namespace flyover {
namespace {

// The open outputs of one recording; whatever is not committed is removed.
struct Outputs {
    AtomicFile gifFile;
    AtomicFile pngFile;
    AtomicFile rawFile;
    AtomicFile stateFile;
    GifWriter gif;
    bool hasGif = false;
    bool hasPng = false;
    bool hasRaw = false;
    bool hasState = false;

    void AbandonAll() {
        gifFile.Abandon();
        pngFile.Abandon();
        rawFile.Abandon();
        stateFile.Abandon();
    }
};

// The clearest reason for a failed write: the file's own, else the writer's.
std::string WriteFailure(const AtomicFile& file, const std::string& writerError) {
    return file.writeError().empty() ? writerError + " ('" + file.path() + "')" : file.writeError();
}

std::string Seconds(std::int64_t centiseconds) {
    const std::int64_t hundredths = centiseconds % 100;
    return std::to_string(centiseconds / 100) + (hundredths < 10 ? ".0" : ".") +
           std::to_string(hundredths) + " s";
}

}  // namespace

int RunRecord(const RecordOptions& options) {
    std::string error;
    Palette palette = BuiltInPalette();
    if (options.palettePath && !LoadPaletteFile(*options.palettePath, palette, error)) {
        PrintMessage(error);
        return 1;
    }

    FlightScriptReader script;
    const bool hasScript = options.scriptText != nullptr || options.scriptPath.has_value();
    if (options.scriptText != nullptr) {
        script.OpenText(*options.scriptText, options.scriptName);
    } else if (options.scriptPath && !script.Open(*options.scriptPath, error)) {
        PrintMessage(error);
        return 1;
    }

    // Without --seed, a script's seed header (as the window writes it) picks
    // the landscape that its flight was flown over.
    std::optional<std::uint32_t> seed = options.seed;
    if (hasScript && !seed && !script.ReadSeedHeader(seed, error)) {
        PrintMessage(error);
        return 1;
    }

    FlightSession session;
    if (!session.Open(options.modulePath, seed, error)) {
        PrintMessage(error);
        return 2;
    }

    // From here on an interrupt finishes the files instead of ending the
    // process with temporaries left behind.
    WatchInterrupts();
    Outputs out;
    out.hasGif = options.gifPath.has_value();
    out.hasPng = options.pngPath.has_value();
    out.hasRaw = options.rawPath.has_value();
    out.hasState = options.statePath.has_value();
    // Every output is created before the first frame, so that a bad path
    // fails at once rather than after a long flight.
    if ((out.hasGif && !out.gifFile.Open(*options.gifPath, error)) ||
        (out.hasPng && !out.pngFile.Open(*options.pngPath, error)) ||
        (out.hasRaw && !out.rawFile.Open(*options.rawPath, error)) ||
        (out.hasState && !out.stateFile.Open(*options.statePath, error))) {
        out.AbandonAll();
        PrintMessage(error);
        return 1;
    }
    if (out.hasGif && !out.gif.Begin(out.gifFile.Sink(), palette, options.scale, error)) {
        PrintMessage(WriteFailure(out.gifFile, error));
        out.AbandonAll();
        return 1;
    }

    // With a script and no frame count, the flight is as long as the script.
    const std::int64_t total = options.frames.value_or(hasScript ? 0 : kDemoFrames);
    ProgressBar progress(total);
    std::int64_t frames = 0;
    bool scriptOpen = hasScript;
    while (total == 0 || frames < total) {
        if (InterruptRequested()) {
            break;
        }
        FlightStep step;
        if (scriptOpen) {
            const FlightScriptReader::Status status = script.Next(step, error);
            if (status == FlightScriptReader::Status::kError) {
                progress.Clear();
                out.AbandonAll();
                PrintMessage(error);
                return 1;
            }
            if (status == FlightScriptReader::Status::kEnd) {
                scriptOpen = false;
                step = FlightStep{};
                if (total == 0) {
                    break;
                }
            }
        }
        session.Render();
        if (out.hasGif && GifKeepsStep(frames) &&
            !out.gif.AddFrame(session.frame(), kGifFrameDelay, error)) {
            progress.Clear();
            PrintMessage(WriteFailure(out.gifFile, error));
            out.AbandonAll();
            return 1;
        }
        if (out.hasRaw && !WriteRawFrame(out.rawFile.Sink(), session.frame())) {
            progress.Clear();
            PrintMessage(out.rawFile.writeError());
            out.AbandonAll();
            return 1;
        }
        session.Step(step);
        ++frames;
        progress.Update(frames);
    }
    progress.Clear();
    const bool interrupted = InterruptRequested();

    if (frames == 0) {
        out.AbandonAll();
        if (interrupted) {
            PrintMessage("interrupted before the first frame; nothing written");
            return InterruptExitCode();
        }
        const std::string name = options.scriptPath ? *options.scriptPath : options.scriptName;
        PrintMessage(
            "script '" + name +
            "' has no steps, so nothing was recorded; give --frames to record idle frames");
        return 1;
    }

    // The animation ends where the flight did, on the PNG's frame. Step
    // never draws, so the buffer still holds the last rendered frame.
    if (out.hasGif && !GifKeepsStep(frames - 1) &&
        !out.gif.AddFrame(session.frame(), kGifFrameDelay, error)) {
        PrintMessage(WriteFailure(out.gifFile, error));
        out.AbandonAll();
        return 1;
    }
    // Finish every output before committing any, so that a failure leaves
    // none of them.
    if (out.hasGif && !out.gif.Finish(error)) {
        PrintMessage(WriteFailure(out.gifFile, error));
        out.AbandonAll();
        return 1;
    }
    if (out.hasPng &&
        !WritePng(out.pngFile.Sink(), session.frame(), palette, options.scale, error)) {
        PrintMessage(WriteFailure(out.pngFile, error));
        out.AbandonAll();
        return 1;
    }
    if (out.hasState && !WriteFlightState(out.stateFile.Sink(), ReadFlightState(session.view()))) {
        PrintMessage(out.stateFile.writeError());
        out.AbandonAll();
        return 1;
    }
    // Late write errors (a full disk, a device) show when a file is flushed,
    // so all are flushed before any is renamed into place.
    if ((out.hasGif && !out.gifFile.Flush(error)) || (out.hasPng && !out.pngFile.Flush(error)) ||
        (out.hasRaw && !out.rawFile.Flush(error)) ||
        (out.hasState && !out.stateFile.Flush(error)) ||
        (out.hasGif && !out.gifFile.Commit(error)) || (out.hasPng && !out.pngFile.Commit(error)) ||
        (out.hasRaw && !out.rawFile.Commit(error)) ||
        (out.hasState && !out.stateFile.Commit(error))) {
        PrintMessage(error);
        out.AbandonAll();
        return 1;
    }

    if (interrupted) {
        PrintMessage("interrupted: kept the " + std::to_string(frames) + " frames recorded so far");
    }
    PrintMessage("recorded " + std::to_string(frames) + " frames, seed " +
                 std::to_string(session.seed()));
    if (out.hasGif) {
        const std::int64_t gifFrames = out.gif.frameCount();
        PrintMessage("wrote " + *options.gifPath + " (" + std::to_string(gifFrames) + " frames, " +
                     Seconds(gifFrames * kGifFrameDelay) + ")");
    }
    if (out.hasPng) {
        PrintMessage("wrote " + *options.pngPath + " (the last frame)");
    }
    if (out.hasRaw) {
        PrintMessage("wrote " + *options.rawPath + " (" + std::to_string(frames) +
                     " raw frames of 64000 bytes)");
    }
    if (out.hasState) {
        PrintMessage("wrote " + *options.statePath + " (the flight state after the last step)");
    }
    return interrupted ? InterruptExitCode() : 0;
}

int RunDemo(const DemoOptions& options) {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::current_path(ignored);
    RecordOptions record;
    record.seed = options.seed;
    record.frames = kDemoFrames;
    record.gifPath = (folder / "flyover.gif").string();
    record.pngPath = (folder / "flyover.png").string();
    record.scale = options.scale;
    record.modulePath = options.modulePath;
    record.palettePath = options.palettePath;
    record.scriptText = &DemoFlightScript();
    record.scriptName = "the built-in demo flight";
    return RunRecord(record);
}

}  // namespace flyover
