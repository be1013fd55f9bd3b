// VideoRecording: the window's flight encoded as a video while it flies, on a
// thread of its own, so that the encoder never holds the window back, not
// even when the video is finished.
//
// Begin creates the file (atomically, files/atomic_file.h) and starts the
// encoder (output/video_writer.h); Add copies a frame buffer (64000 bytes, see
// picture/frame_image.h) into a queue that the encoding thread empties in
// order. Add never waits: when the encoder has fallen kMaxQueuedFrames behind,
// the frame is dropped from the video and counted (dropped()), since the
// flight must keep its pace and memory must not grow without end.
//
// End stops taking frames and returns at once; the encoding thread encodes
// what is queued and finishes the video (the encoder's last flush) by itself,
// while progress() tells how far it got. Once ended() is true, Finish commits
// the file on the caller's thread (the one that creates every other file, so
// temporaries are never made or dropped on two threads at once); called
// earlier, Finish waits for the thread. A frame the encoder could not take
// (memory running out on the encoding thread included) ends the recording:
// Add then refuses further frames, and Finish reports the failure, one line,
// and leaves no file; so does a recording without frames. Abandon (and the
// destructor) stops the thread and removes the file. All calls from one
// thread, the window's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/atomic_file.h"
#include "output/video_writer.h"
#include "picture/palette.h"

namespace flyover {

class VideoRecording {
  public:
    // Ten seconds of flight (45 MB) may wait for the encoder.
    static constexpr std::size_t kMaxQueuedFrames = 10 * kVideoFramesPerSecond;

    VideoRecording() = default;
    VideoRecording(const VideoRecording&) = delete;
    VideoRecording& operator=(const VideoRecording&) = delete;
    ~VideoRecording();

    // False with `error` when the file cannot be created or the encoder
    // cannot start; nothing is left behind then.
    bool Begin(const std::string& path, const Palette& palette, const VideoSettings& settings,
               std::string& error);
    // False with `error` once encoding has failed; the recording then takes
    // no more frames, and Finish leaves no file. True for a dropped frame.
    bool Add(const std::uint8_t* frame, std::string& error);
    // No more frames: the thread finishes the video in the background.
    void End();
    // After End: whether the thread is done, the video finished or failed.
    bool ended() const;
    // Commits the file, after waiting for the thread if it is still at work
    // (ending the recording first if End was not called).
    bool Finish(std::string& error);
    void Abandon();

    // Taking frames (Begin done, End not yet).
    bool active() const { return thread_.joinable() && !ending_; }
    // Begun and not yet finished or abandoned.
    bool busy() const { return thread_.joinable(); }
    const std::string& path() const { return path_; }
    // Frames handed to Add so far, those dropped among them.
    std::int64_t frames() const { return frames_; }
    std::int64_t dropped() const { return dropped_; }
    // Frames waiting for the encoder.
    std::int64_t queued() const;
    // How much of the video is encoded, 0 to 100.
    int progress() const;

  private:
    void Encode();
    bool EncodeFrame(const std::vector<std::uint8_t>& frame);
    void FinishVideo();
    void Stop();
    // Whether encoding has failed, and its one line; with mutex_ held, or
    // once the thread has ended.
    bool failed() const;
    std::string Failure() const;

    std::string path_;
    AtomicFile file_;
    VideoWriter writer_;
    std::thread thread_;
    std::int64_t frames_ = 0;
    std::int64_t dropped_ = 0;
    bool ending_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;              // a frame queued, or closing
    std::deque<std::vector<std::uint8_t>> queue_;  // guarded by mutex_
    bool closing_ = false;                         // guarded by mutex_; no more frames come
    bool abandoning_ = false;                      // guarded by mutex_; nor is the video wanted
    bool done_ = false;                            // guarded by mutex_; the thread's work is over
    bool finishFailed_ = false;                    // guarded by mutex_; the encoder's flush failed
    std::int64_t encoded_ = 0;                     // guarded by mutex_
    std::string error_;                            // guarded by mutex_; the first failure
    bool outOfMemory_ = false;                     // guarded by mutex_; the failure was that
};

}  // namespace flyover
