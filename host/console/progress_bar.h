// A progress bar on stderr, drawn only when stderr is a terminal (never into
// a log or a pipe) and not under --quiet, redrawn in place (a carriage
// return, then the new line over the old) at most ten times a second.
//
//   ProgressBar bar(total);        // total 0: unknown, shows a count only
//   bar.Update(done);              // after each unit of work
//   bar.Clear();                   // before printing anything else
//
// The line fits the terminal's width (StderrColumns, console/console.h) and
// never reaches its last column, where a terminal would wrap: a bar, then
// "350/700 frames, 175 frames/s, 0:02 left" (the rate and the time left once
// a first frame is done), shortened as the terminal narrows; below 40
// columns, the percentage alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace flyover {

// The line for `done` of `total` frames (total 0: unknown) after `seconds`,
// for a terminal `columns` wide: at most columns - 1 characters.
std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds, int columns);

class ProgressBar {
  public:
    explicit ProgressBar(std::int64_t total);
    ~ProgressBar();

    void Update(std::int64_t done);
    void Clear();

  private:
    void Draw(std::int64_t done);

    std::int64_t total_;
    bool enabled_;
    std::size_t drawnLength_ = 0;  // of the line on screen; 0: none
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace flyover
