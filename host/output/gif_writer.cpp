#include "output/gif_writer.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "output/gif_frame_coder.h"
#include "terrainview/view_object.h"

namespace flyover {
namespace {

// The table's order: index 0, then the band of 64 that holds the first
// frame's lowest other colour and everything above it, then what is below.
GifSlots SlotsFor(const std::uint8_t* firstFrame) {
    int lowest = 0;
    if (firstFrame != nullptr) {
        lowest = 256;
        for (int i = 0; i < tv::kFrameBytes; ++i) {
            const int v = firstFrame[i];
            lowest = v != 0 && v < lowest ? v : lowest;
        }
        lowest = lowest == 256 ? 0 : lowest;
    }
    const int band = lowest / 64 * 64;
    GifSlots slots{};
    int next = 1;
    for (int i = band == 0 ? 1 : band; i < 256; ++i) {
        slots[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(next++);
    }
    for (int i = 1; i < band; ++i) {
        slots[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(next++);
    }
    return slots;
}

}  // namespace

// Frames in flight: a ring of jobs, each a frame and the one before it,
// coded by the workers in any order and handed back in sequence.
class GifWriter::Pipeline {
  public:
    Pipeline(int workers, const GifSlots& slots, PictureScale scale)
        : slots_(slots),
          scale_(scale),
          workers_(workers > 1 ? workers : 0),
          jobs_(static_cast<std::size_t>(workers > 1 ? 2 * workers : 1)) {}

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() { Stop(); }

    // Queues the frame; hands `write` every coded frame that is due, in
    // order. False when `write` fails.
    template <class Write>
    bool Add(const std::uint8_t* frame, int delayCentiseconds, Write&& write) {
        // Workers start as frames pile up, so a short recording starts few.
        const std::int64_t inFlight = queued_ - written_;
        if (static_cast<int>(threads_.size()) < workers_ &&
            inFlight >= static_cast<std::int64_t>(threads_.size())) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // No more threads: code with those there are, or on this one.
                workers_ = static_cast<int>(threads_.size());
            }
        }
        if (threads_.empty()) {
            Job& job = jobs_[0];
            job.bytes.clear();
            coder_.Code(hasLast_ ? last_.data() : nullptr, frame, slots_, scale_, delayCentiseconds,
                        job.bytes);
            Remember(frame);
            return write(job.bytes);
        }
        if (queued_ - written_ == static_cast<std::int64_t>(jobs_.size()) && !WriteOldest(write)) {
            return false;
        }
        Job& job = jobs_[static_cast<std::size_t>(queued_) % jobs_.size()];
        job.hasPrevious = hasLast_;
        if (hasLast_) {
            job.previous = last_;
        }
        job.frame.assign(frame, frame + tv::kFrameBytes);
        job.delay = delayCentiseconds;
        Remember(frame);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job.done = false;
            ++queued_;
        }
        work_.notify_one();
        return true;
    }

    template <class Write>
    bool Drain(Write&& write) {
        while (written_ < queued_) {
            if (!WriteOldest(write)) {
                return false;
            }
        }
        return true;
    }

  private:
    struct Job {
        std::vector<std::uint8_t> previous;
        std::vector<std::uint8_t> frame;
        bool hasPrevious = false;
        int delay = 0;
        bool done = false;
        bool outOfMemory = false;  // the worker could not code it
        std::vector<std::uint8_t> bytes;
    };

    void Remember(const std::uint8_t* frame) {
        last_.assign(frame, frame + tv::kFrameBytes);
        hasLast_ = true;
    }

    template <class Write>
    bool WriteOldest(Write&& write) {
        Job& job = jobs_[static_cast<std::size_t>(written_) % jobs_.size()];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&job] { return job.done; });
        }
        ++written_;
        if (job.outOfMemory) {
            throw std::bad_alloc();
        }
        return write(job.bytes);
    }

    void Work() {
        // Made at the first job, inside its try: its tables are allocated, and
        // running out of memory here must reach the caller like any other.
        std::optional<GifFrameCoder> coder;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return stop_ || claimed_ < queued_; });
                if (stop_) {
                    return;
                }
                job = &jobs_[static_cast<std::size_t>(claimed_++) % jobs_.size()];
            }
            job->bytes.clear();
            // Memory running out on a worker is reported on the caller's
            // thread, as everywhere else: an exception must not end a thread.
            job->outOfMemory = false;
            try {
                if (!coder) {
                    coder.emplace();
                }
                coder->Code(job->hasPrevious ? job->previous.data() : nullptr, job->frame.data(),
                            slots_, scale_, job->delay, job->bytes);
            } catch (const std::bad_alloc&) {
                job->outOfMemory = true;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                job->done = true;
            }
            done_.notify_one();
        }
    }

    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        threads_.clear();
    }

    const GifSlots slots_;
    const PictureScale scale_;
    int workers_;  // at most; 0: frames are coded on the caller's thread
    std::vector<Job> jobs_;
    std::vector<std::uint8_t> last_;
    bool hasLast_ = false;
    GifFrameCoder coder_;  // without workers
    std::int64_t queued_ = 0;
    std::int64_t written_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::int64_t claimed_ = 0;  // guarded by mutex_, as are stop_ and every job's done
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

GifWriter::GifWriter(int workers) : workers_(workers) {
    if (workers_ <= 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        workers_ =
            static_cast<int>(std::clamp(processors, 1u, static_cast<unsigned>(kMaxGifWorkers)));
    }
    workers_ = std::min(workers_, kMaxGifWorkers);
}

GifWriter::~GifWriter() = default;

bool GifWriter::Write(const std::vector<std::uint8_t>& bytes, std::string& error) {
    if (!failed_ && sink_.Write(bytes.data(), bytes.size())) {
        return true;
    }
    failed_ = true;
    error = "GIF: cannot write: write failed";
    return false;
}

bool GifWriter::WriteHeader(const std::uint8_t* firstFrame, std::string& error) {
    const GifSlots slots = SlotsFor(firstFrame);
    const int width = scale_.width();
    const int height = scale_.height();
    // Logical screen: a 256-entry global colour table of 8-bit colours.
    const std::uint8_t screen[] = {'G',
                                   'I',
                                   'F',
                                   '8',
                                   '9',
                                   'a',
                                   static_cast<std::uint8_t>(width & 0xff),
                                   static_cast<std::uint8_t>(width >> 8),
                                   static_cast<std::uint8_t>(height & 0xff),
                                   static_cast<std::uint8_t>(height >> 8),
                                   0xF7,
                                   0,
                                   0};
    std::vector<std::uint8_t> header(std::begin(screen), std::end(screen));
    std::vector<std::uint8_t> table(3 * 256);
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t at = 3 * std::size_t{slots[i]};
        table[at] = palette_[i].r;
        table[at + 1] = palette_[i].g;
        table[at + 2] = palette_[i].b;
    }
    header.insert(header.end(), table.begin(), table.end());
    // The application extension that makes viewers loop: sub-block 1 with a
    // 16-bit repeat count of 0, meaning forever.
    static constexpr char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
    header.insert(header.end(), kLoop, kLoop + sizeof kLoop - 1);
    if (!Write(header, error)) {
        return false;
    }
    pipeline_ = std::make_unique<Pipeline>(workers_, slots, scale_);
    return true;
}

bool GifWriter::Begin(ByteSink sink, const Palette& palette, PictureScale scale,
                      std::string& error) {
    if (scale.factor < 1 || scale.factor > 8) {
        error = "GIF: scale must be 1 to 8";
        return false;
    }
    pipeline_.reset();
    sink_ = sink;
    palette_ = palette;
    scale_ = scale;
    frameCount_ = 0;
    failed_ = false;
    begun_ = true;
    return true;
}

bool GifWriter::AddFrame(const std::uint8_t* frame, int delayCentiseconds, std::string& error) {
    if (!begun_ || failed_) {
        error = failed_ ? "GIF: cannot write: write failed" : "GIF: not started";
        return false;
    }
    if (pipeline_ == nullptr && !WriteHeader(frame, error)) {
        return false;
    }
    if (!pipeline_->Add(frame, delayCentiseconds, [&](const std::vector<std::uint8_t>& bytes) {
            return Write(bytes, error);
        })) {
        pipeline_.reset();
        return false;
    }
    ++frameCount_;
    return true;
}

bool GifWriter::Finish(std::string& error) {
    if (!begun_ || failed_) {
        error = failed_ ? "GIF: cannot write: write failed" : "GIF: not started";
        return false;
    }
    begun_ = false;
    if (pipeline_ == nullptr && !WriteHeader(nullptr, error)) {
        return false;
    }
    if (!pipeline_->Drain(
            [&](const std::vector<std::uint8_t>& bytes) { return Write(bytes, error); })) {
        pipeline_.reset();
        return false;
    }
    pipeline_.reset();
    return Write({0x3B}, error);
}

}  // namespace flyover
