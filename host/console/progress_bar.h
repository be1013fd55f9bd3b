// A progress bar on stderr, drawn only when stderr is a terminal (never into
// a log or a pipe) and not under --quiet, redrawn at most ten times a second.
//
//   ProgressBar bar(total);        // total 0: unknown, shows a count only
//   bar.Update(done);              // after each unit of work
//   bar.Clear();                   // before printing anything else
#pragma once

#include <chrono>
#include <cstdint>

namespace flyover {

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
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace flyover
