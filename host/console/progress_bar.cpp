#include "console/progress_bar.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/messages.h"

namespace flyover {
namespace {

constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::int64_t total)
    : total_(total), enabled_(StderrIsTerminal() && !Quiet()) {}

ProgressBar::~ProgressBar() {
    Clear();
}

void ProgressBar::Update(std::int64_t done) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kRedrawInterval && done != total_) {
        return;
    }
    last_ = now;
    Draw(done);
}

void ProgressBar::Draw(std::int64_t done) {
    std::string line = "\r";
    if (total_ > 0) {
        const std::int64_t filled = done * kBarWidth / total_;
        line += '[';
        for (int i = 0; i < kBarWidth; ++i) {
            line += i < filled ? '#' : '.';
        }
        line += "] " + std::to_string(done) + "/" + std::to_string(total_) + " frames";
    } else {
        line += std::to_string(done) + " frames";
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!drawn_) {
        return;
    }
    std::string blank = "\r" + std::string(kBarWidth + 40, ' ') + "\r";
    std::fputs(blank.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace flyover
