// Numbered PNGs of a recording: one file per chosen frame. Each is written
// and flushed to its own temporary as its frame comes, and all are renamed
// into place together at the end, so that a failure leaves none of them.
#include <memory>
#include <vector>

#include "output/png_writer.h"
#include "output/recording_output.h"

namespace flyover {
namespace {

class NumberedPngOutput : public RecordingOutput {
  public:
    NumberedPngOutput(std::string path, const Palette& palette, PictureScale scale,
                      std::int64_t first, std::int64_t last, std::int64_t every)
        : RecordingOutput(std::move(path)),
          palette_(palette),
          scale_(scale),
          first_(first),
          last_(last),
          every_(every) {}

    // The first file is created now, so that a bad folder fails at once.
    bool Open(std::string& error) override { return OpenNext(first_, error); }

    bool Frame(const std::uint8_t* frame, std::int64_t index, std::string& error) override {
        if (index < first_ || index > last_ || (index - first_) % every_ != 0) {
            return true;
        }
        // A file that cannot be created is named by the error already.
        if (next_ == nullptr && !OpenNext(index, error)) {
            return false;
        }
        if (!WritePng(next_->Sink(), frame, palette_, scale_, error)) {
            if (!next_->writeError().empty()) {
                error = next_->writeError();
            } else {
                error += " (" + QuotedName(NumberedName(path(), index)) + ")";
            }
            return false;
        }
        if (!next_->Flush(error)) {
            return false;
        }
        written_.push_back(std::move(next_));
        lastWritten_ = index;
        return true;
    }

    bool Finish(const RecordingEnd& /*end*/, std::string& /*error*/) override {
        // The flight ended before the next chosen frame.
        if (next_ != nullptr) {
            // next_ is still set here only if first_ was never reached. Its empty file must go, or
            // it would be left beside the finished ones.
            next_->Abandon();
            next_.reset();
        }
        return true;
    }

    // The pointers are borrowed: written_ keeps ownership, so this output must outlive their use.
    void Files(std::vector<AtomicFile*>& files) override {
        for (const auto& file : written_) {
            files.push_back(file.get());
        }
    }

    void Abandon() override {
        if (next_ != nullptr) {
            next_->Abandon();
        }
        for (const auto& file : written_) {
            file->Abandon();
        }
    }

    // The range told is what was written, not what was asked for: with first 0, last 100, every 10
    // and a flight of 35 frames, it is 4 files, frames 0 to 30.
    std::string WroteMessage(std::int64_t /*frames*/) const override {
        if (written_.empty()) {
            return "wrote no PNG: the flight ended before frame " + std::to_string(first_);
        }
        const std::string firstName = ShownName(NumberedName(path(), first_));
        if (written_.size() == 1) {
            return "wrote " + firstName + " (frame " + std::to_string(first_) + ")";
        }
        return "wrote " + firstName + " ... " + ShownName(NumberedName(path(), lastWritten_)) +
               " (" + std::to_string(written_.size()) + " PNG files, frames " +
               std::to_string(first_) + " to " + std::to_string(lastWritten_) +
               (every_ > 1 ? ", one every " + std::to_string(every_) : std::string()) + ")";
    }

  protected:
    // Required by the base class, but unused, as WroteMessage is overridden here.
    std::string Contents(std::int64_t /*frames*/) const override { return {}; }

  private:
    bool OpenNext(std::int64_t frame, std::string& error) {
        // next_ is set before the open is tried, so Abandon reaches the file even when opening
        // fails.
        next_ = std::make_unique<AtomicFile>();
        return next_->Open(NumberedName(path(), frame), error);
    }

    Palette palette_;
    PictureScale scale_;
    std::int64_t first_;
    std::int64_t last_;
    std::int64_t every_;
    std::unique_ptr<AtomicFile> next_;  // open, for the next chosen frame
    std::vector<std::unique_ptr<AtomicFile>> written_;
    std::int64_t lastWritten_ = -1;
};

}  // namespace

std::string NumberedName(const std::string& path, std::int64_t frame) {
    std::string number = std::to_string(frame);
    // 42 gets four zeros in front; a number of seven digits stays whole.
    if (number.size() < 6) {
        number.insert(0, 6 - number.size(), '0');
    }
    const std::size_t nameStart = path.find_last_of("/\\") + 1;  // npos + 1 is 0
    const std::size_t dot = path.rfind('.');
    // A dot in a folder's name, or one that starts the file name, begins no extension:
    // "shots.v1/flight" becomes "shots.v1/flight-000042".
    if (dot == std::string::npos || dot <= nameStart) {
        return path + "-" + number;
    }
    return path.substr(0, dot) + "-" + number + path.substr(dot);
}

std::unique_ptr<RecordingOutput> NewNumberedPngOutput(std::string path, const Palette& palette,
                                                      PictureScale scale, std::int64_t first,
                                                      std::int64_t last, std::int64_t every) {
    return std::make_unique<NumberedPngOutput>(std::move(path), palette, scale, first, last, every);
}

}  // namespace flyover
