// RecordingOutput: one file that a headless recording writes, whatever its
// format. The recorder (host/jobs/recorder.cpp) keeps a list of them and
// drives every one alike:
//
//   Open     before the first frame: creates the file (atomically, see
//            files/atomic_file.h) and writes what precedes the frames
//   Frame    once per rendered frame, before the step that follows it
//   Finish   after the flight: writes what follows the frames
//   file     then all the outputs' files are committed together
//            (CommitTogether in files/atomic_file.h): all are flushed
//            (where late write errors show) before any is renamed into
//            place, and a failed rename undoes the others
//   Abandon  after any failure, on every output: none of them is left
//
// The path "-" is standard output for the formats that stream (GIF, raw).
//
// Each step returns false with `error` set to one line naming the file. A new
// format is one source file defining a RecordingOutput and its New... function
// below, and one line in the recorder's list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/atomic_file.h"
#include "output/video_writer.h"
#include "picture/frame_image.h"
#include "picture/palette.h"
#include "terrainview/view_object.h"
#include "text/text_scanner.h"

namespace flyover {

// Where a flight ended: its last rendered frame, how many frames it had, and
// the view after its last step.
struct RecordingEnd {
    const std::uint8_t* lastFrame = nullptr;
    std::int64_t frames = 0;
    const tv::ViewObject* view = nullptr;
};

class RecordingOutput {
  public:
    explicit RecordingOutput(std::string path) : path_(std::move(path)) {}
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;
    virtual ~RecordingOutput() = default;

    // An output of several files (numbered PNGs) overrides Open, Files,
    // Abandon and WroteMessage to handle them all alike.
    virtual bool Open(std::string& error) {
        const bool open = path_ == kStandardOutput
                              ? file_.OpenStandardOutput("standard output", error)
                              : file_.Open(path_, error);
        return open && Begin(error);
    }
    // `index` counts the frames from 0.
    virtual bool Frame(const std::uint8_t* /*frame*/, std::int64_t /*index*/,
                       std::string& /*error*/) {
        return true;
    }
    virtual bool Finish(const RecordingEnd& /*end*/, std::string& /*error*/) { return true; }
    // The files to put in place together once the recording is finished.
    virtual void Files(std::vector<AtomicFile*>& files) { files.push_back(&file_); }
    virtual void Abandon() { file_.Abandon(); }

    // What the user is told once the file is in place: "wrote PATH (...)".
    virtual std::string WroteMessage(std::int64_t frames) const {
        const bool toStdout = path_ == kStandardOutput;
        return "wrote " + (toStdout ? std::string("standard output") : ShownName(path_)) + " (" +
               Contents(frames) + ")";
    }

    static constexpr const char* kStandardOutput = "-";

  protected:
    const std::string& path() const { return path_; }
    // Writes what precedes the first frame.
    virtual bool Begin(std::string& /*error*/) { return true; }
    // What the file holds after `frames` frames, for WroteMessage.
    virtual std::string Contents(std::int64_t frames) const = 0;

    // The clearest reason for a failed write: the file's own, else the writer's.
    std::string WriteFailure(const std::string& writerError) const {
        return file_.writeError().empty() ? writerError + " (" + QuotedName(path_) + ")"
                                          : file_.writeError();
    }

    AtomicFile file_;

  private:
    std::string path_;
};

// The formats, one source file each.
std::unique_ptr<RecordingOutput> NewGifOutput(std::string path, const Palette& palette,
                                              PictureScale scale);
std::unique_ptr<RecordingOutput> NewPngOutput(std::string path, const Palette& palette,
                                              PictureScale scale);
// One PNG per chosen frame, each named after `path` with its frame number
// (NumberedName); the frames are `range`'s, every `every`-th from its first.
std::unique_ptr<RecordingOutput> NewNumberedPngOutput(std::string path, const Palette& palette,
                                                      PictureScale scale, std::int64_t first,
                                                      std::int64_t last, std::int64_t every);
// "o.png" and frame 42: "o-000042.png"; a name without an extension gets
// the number at its end. At least 6 digits, so that the names sort.
std::string NumberedName(const std::string& path, std::int64_t frame);
std::unique_ptr<RecordingOutput> NewRawOutput(std::string path);
std::unique_ptr<RecordingOutput> NewStateOutput(std::string path);
std::unique_ptr<RecordingOutput> NewVideoOutput(std::string path, const Palette& palette,
                                                const VideoSettings& settings);

}  // namespace flyover
