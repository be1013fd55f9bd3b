// VideoRecording: the window's flight encoded as a video while it flies, on a
// thread of its own, so that the encoder does not hold the window back.
//
// Begin creates the file (atomically, files/atomic_file.h) and starts the
// encoder (output/video_writer.h); Add copies a frame buffer (64000 bytes, see
// picture/frame_image.h) into a queue that the encoding thread empties in
// order; Finish waits for the queue to empty, finishes the video and commits
// the file. A frame the encoder could not take (memory running out on the
// encoding thread included) ends the recording: Add then refuses further
// frames, and Finish reports the failure, one line, and leaves no file; so
// does a recording without frames. Abandon (and the destructor) stops the
// thread and removes the file. All calls from one thread, the window's.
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
    VideoRecording() = default;
    VideoRecording(const VideoRecording&) = delete;
    VideoRecording& operator=(const VideoRecording&) = delete;
    ~VideoRecording();

    // False with `error` when the file cannot be created or the encoder
    // cannot start; nothing is left behind then.
    bool Begin(const std::string& path, const Palette& palette, const VideoSettings& settings,
               std::string& error);
    // False with `error` once encoding has failed; the recording then takes
    // no more frames, and Finish leaves no file.
    bool Add(const std::uint8_t* frame, std::string& error);
    bool Finish(std::string& error);
    void Abandon();

    bool active() const { return thread_.joinable(); }
    const std::string& path() const { return path_; }
    // Frames handed to Add so far.
    std::int64_t frames() const { return frames_; }

  private:
    void Encode();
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

    std::mutex mutex_;
    std::condition_variable changed_;              // a frame queued, or closing
    std::condition_variable room_;                 // a frame taken, or a failure
    std::deque<std::vector<std::uint8_t>> queue_;  // guarded by mutex_
    bool closing_ = false;                         // guarded by mutex_
    std::string error_;                            // guarded by mutex_; the first failure
    bool outOfMemory_ = false;                     // guarded by mutex_; the failure was that
};

}  // namespace flyover
