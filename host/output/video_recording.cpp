/*
 * Records a video through a bounded queue between the calling thread and an encoding thread. Add
 * copies frames in and waits while the queue is full; Encode takes them out and feeds the writer
 * outside the lock. A failure is left in shared fields under the mutex, where Add and Finish pick
 * it up. The writer belongs to the encoding thread from the end of Begin until Stop has joined it,
 * so Finish and Abandon call Stop before they touch it.
 */
#include "output/video_recording.h"

#include <new>

#include "terrainview/view_object.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

// Ten seconds of flight (45 MB) may wait for the encoder; beyond that the
// window waits for it, rather than memory growing without end.
constexpr std::size_t kMaxQueuedFrames = 10 * kVideoFramesPerSecond;

}  // namespace

// The thread must be joined before thread_ is destroyed, or the program would terminate.
VideoRecording::~VideoRecording() {
    Abandon();
}

bool VideoRecording::Begin(const std::string& path, const Palette& palette,
                           const VideoSettings& settings, std::string& error) {
    // Ends a recording still running, so no thread is left and the fields below can be reset
    // without the lock.
    Abandon();
    path_ = path;
    frames_ = 0;
    error_.clear();
    outOfMemory_ = false;
    if (!file_.Open(path, error)) {
        return false;
    }
    if (!writer_.Begin(file_.Sink(), palette, settings, error)) {
        if (!file_.writeError().empty()) {
            error = file_.writeError();
        } else {
            error += " ('" + path + "')";
        }
        file_.Abandon();
        return false;
    }
    // Started last, so that after a failed Begin active() stays false.
    thread_ = std::thread(&VideoRecording::Encode, this);
    return true;
}

void VideoRecording::Encode() {
    for (;;) {
        std::vector<std::uint8_t> frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Closing does not discard frames: the thread leaves only when the queue is empty too,
            // so Stop lets waiting frames be encoded.
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty()) {
                return;
            }
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        room_.notify_one();
        // Running out of memory ends the recording like any other failure of
        // the encoder: an exception that left this thread would end the
        // process. Its message is made on the window's thread.
        bool encoded = false;
        bool outOfMemory = false;
        std::string reason;
        try {
            std::string error;
            encoded = writer_.AddFrame(frame.data(), error);
            if (!encoded) {
                // The sink's own reason (a full disk, say) says more.
                reason =
                    file_.writeError().empty() ? error + " ('" + path_ + "')" : file_.writeError();
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        if (!encoded) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                error_ = std::move(reason);
                outOfMemory_ = outOfMemory;
                // These frames will not be encoded. Clearing them and waking Add lets a caller
                // blocked on a full queue see the failure.
                queue_.clear();
            }
            room_.notify_one();
            return;
        }
    }
}

bool VideoRecording::failed() const {
    // Running out of memory leaves error_ empty, so the flag has to be tested as well.
    return !error_.empty() || outOfMemory_;
}

std::string VideoRecording::Failure() const {
    return outOfMemory_ ? "cannot write " + QuotedName(path_) + ": out of memory" : error_;
}

bool VideoRecording::Add(const std::uint8_t* frame, std::string& error) {
    if (!active()) {
        error = "no video is being recorded";
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < kMaxQueuedFrames || failed(); });
        if (failed()) {
            error = Failure();
            return false;
        }
        queue_.emplace_back(frame, frame + tv::kFrameBytes);
    }
    changed_.notify_one();
    ++frames_;
    return true;
}

void VideoRecording::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_one();
    thread_.join();
    // Reset for the next recording, whose thread would otherwise quit at its first empty queue. No
    // lock is needed after the join.
    closing_ = false;
}

bool VideoRecording::Finish(std::string& error) {
    if (!active()) {
        error = "no video is being recorded";
        return false;
    }
    Stop();
    // The join in Stop makes these reads valid without the mutex.
    if (failed() || frames_ == 0) {
        error = failed() ? Failure()
                         : "no frames were recorded, so no video was written ('" + path_ + "')";
        writer_.Abandon();
        file_.Abandon();
        return false;
    }
    if (!writer_.Finish(error)) {  // spent either way
        if (!file_.writeError().empty()) {
            error = file_.writeError();
        } else {
            error += " ('" + path_ + "')";
        }
        file_.Abandon();
        return false;
    }
    return file_.Commit(error);
}

void VideoRecording::Abandon() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Dropping the waiting frames first means Stop waits at most for the frame being encoded,
        // not for up to 700 queued ones.
        queue_.clear();
    }
    Stop();
    writer_.Abandon();
    file_.Abandon();
}

}  // namespace flyover
