/*
 * Encodes frames on a second thread while the caller's thread goes on. Add copies frames into a
 * queue, Encode takes them out in order and hands them to the writer, and FinishVideo ends the
 * stream once End has closed the queue and it has run dry. One mutex guards the state both threads
 * change; encoding itself runs outside it, so that Add is not held up. The writer and the file
 * belong to the encoding thread until Stop has joined it, after which Finish commits or discards
 * the file.
 */
#include "output/video_recording.h"

#include <new>

#include "terrainview/view_object.h"
#include "text/text_scanner.h"

namespace flyover {

// A std::thread destroyed while still joinable ends the process, so Abandon has to join it first.
VideoRecording::~VideoRecording() {
    Abandon();
}

bool VideoRecording::Begin(const std::string& path, const Palette& palette,
                           const VideoSettings& settings, std::string& error) {
    Abandon();
    path_ = path;
    frames_ = 0;
    dropped_ = 0;
    encoded_ = 0;
    error_.clear();
    outOfMemory_ = false;
    finishFailed_ = false;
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
    // Started last: from here on the thread uses the writer, the file and the counters set above.
    thread_ = std::thread(&VideoRecording::Encode, this);
    return true;
}

void VideoRecording::Encode() {
    for (;;) {
        std::vector<std::uint8_t> frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // Looked at before the queue, so abandoning wins over frames still waiting. Closing
            // alone lets the queue drain: the loop breaks only when it is empty.
            if (abandoning_) {
                done_ = true;
                return;
            }
            if (queue_.empty()) {
                break;
            }
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        if (!EncodeFrame(frame)) {
            return;
        }
    }
    FinishVideo();
}

// Running out of memory ends the recording like any other failure of the
// encoder: an exception that left this thread would end the process. Its
// message is made on the window's thread.
bool VideoRecording::EncodeFrame(const std::vector<std::uint8_t>& frame) {
    bool encoded = false;
    bool outOfMemory = false;
    std::string reason;
    try {
        std::string error;
        encoded = writer_.AddFrame(frame.data(), error);
        if (!encoded) {
            // The sink's own reason (a full disk, say) says more.
            reason = file_.writeError().empty() ? error + " ('" + path_ + "')" : file_.writeError();
        }
    } catch (const std::bad_alloc&) {
        // `reason` stays empty here; outOfMemory_ alone makes failed() true, and Failure builds
        // the text when asked.
        outOfMemory = true;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (encoded) {
        ++encoded_;
        return true;
    }
    error_ = std::move(reason);
    outOfMemory_ = outOfMemory;
    queue_.clear();
    done_ = true;
    return false;
}

// The encoder's last frames and the container's end, here rather than on the
// window's thread: at large sizes they take a while.
void VideoRecording::FinishVideo() {
    bool any = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        any = encoded_ > 0;
    }
    bool finished = true;
    bool outOfMemory = false;
    std::string reason;
    // Without a single encoded frame the writer is not finished here; Finish later sees encoded_
    // at 0 and abandons it.
    if (any) {
        try {
            std::string error;
            finished = writer_.Finish(error);
            if (!finished) {
                reason =
                    file_.writeError().empty() ? error + " ('" + path_ + "')" : file_.writeError();
            }
        } catch (const std::bad_alloc&) {
            finished = false;
            outOfMemory = true;
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!finished) {
        error_ = std::move(reason);
        outOfMemory_ = outOfMemory;
        finishFailed_ = true;
    }
    done_ = true;
}

bool VideoRecording::failed() const {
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
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed()) {
            error = Failure();
            return false;
        }
        ++frames_;
        if (queue_.size() >= kMaxQueuedFrames) {
            ++dropped_;
            return true;
        }
        queue_.emplace_back(frame, frame + tv::kFrameBytes);
    }
    changed_.notify_one();
    return true;
}

void VideoRecording::End() {
    if (!thread_.joinable() || ending_) {
        return;
    }
    // Read and written only on the caller's thread, so it needs no lock; closing_ is its
    // counterpart for the encoding thread.
    ending_ = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_one();
}

bool VideoRecording::ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

std::int64_t VideoRecording::queued() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::int64_t>(queue_.size());
}

int VideoRecording::progress() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Dropped frames never reach the encoder. With 800 added, 100 dropped and 350 encoded the
    // result is 350 * 100 / 700 = 50; 100 is reported only once done_ is set.
    const std::int64_t total = frames_ - dropped_;
    if (done_ || total <= 0) {
        return done_ ? 100 : 0;
    }
    // The flush after the last frame is still to come.
    const std::int64_t percent = encoded_ * 100 / total;
    return static_cast<int>(percent > 99 ? 99 : percent);
}

void VideoRecording::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    End();
    thread_.join();
    // After the join no other thread is left to race with, so the flags are cleared without the
    // lock, ready for another Begin.
    closing_ = false;
    abandoning_ = false;
    done_ = false;
    ending_ = false;
}

bool VideoRecording::Finish(std::string& error) {
    if (!thread_.joinable()) {
        error = "no video is being recorded";
        return false;
    }
    Stop();
    if (finishFailed_) {  // the writer is spent
        error = Failure();
        file_.Abandon();
        return false;
    }
    if (failed() || encoded_ == 0) {
        error = failed() ? Failure()
                         : "no frames were recorded, so no video was written ('" + path_ + "')";
        writer_.Abandon();
        file_.Abandon();
        return false;
    }
    return file_.Commit(error);
}

void VideoRecording::Abandon() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        // Set before Stop, whose End wakes the thread. If End was called earlier, closing_ is
        // already set and the thread is not left waiting.
        abandoning_ = true;
    }
    Stop();
    // Stop returns early when there is no thread and leaves the flag set. Begin calls Abandon
    // first, and its new thread would then quit at once.
    abandoning_ = false;
    writer_.Abandon();
    file_.Abandon();
}

}  // namespace flyover
