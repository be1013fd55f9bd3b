/*
 * Shows a run's progress as one line on stderr that is redrawn in place. Update decides whether a
 * redraw is due, Draw takes the time since construction and the terminal's width, and ProgressLine
 * turns these into text without touching the terminal. Draw and Clear share the length of the last
 * line drawn, which tells them how much to blank.
 */
#include "console/progress_bar.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"

namespace flyover {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Narrower than this, the percentage alone.
constexpr int kNarrowest = 40;
// The bar is worth drawing from this many cells.
constexpr std::size_t kShortestBar = 10;

// `value` rounded down, as a whole number from 0 to `most`: NaN and what is
// below 0 give 0, what is above `most` gives `most`.
std::int64_t WholeWithin(double value, std::int64_t most) {
    // Written as a negation because every comparison with NaN is false.
    if (!(value > 0.0)) {
        return 0;
    }
    // Must come before the cast: converting a double too large for the integer type is undefined.
    if (value >= static_cast<double>(most)) {
        return most;
    }
    return static_cast<std::int64_t>(value);
}

// Time and rate shown at most this large (some 30 years of seconds).
constexpr std::int64_t kMostShown = 999999999;

// "0:07", "12:34", "1:02:03".
std::string Duration(std::int64_t seconds) {
    char text[32];
    // 3599 gives "59:59", 3600 gives "1:00:00".
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

// "50%": rounded down, so that 100% means done.
std::string Percentage(std::int64_t done, std::int64_t total) {
    return std::to_string(total > 0 ? done * 100 / total : 0).append("%");
}

// Needs `total` above 0 and `done` from 0 to `total`: with more filled than `cells`, the unsigned
// subtraction would wrap. 1 of 4 in 10 cells gives 2 filled and 8 dots.
std::string Bar(std::int64_t done, std::int64_t total, std::size_t cells) {
    const auto filled = static_cast<std::size_t>(done * static_cast<std::int64_t>(cells) / total);
    std::string bar(1, '[');
    bar.append(filled, '#').append(cells - filled, '.').append("] ");
    return bar;
}

}  // namespace

std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds, int columns) {
    // The last column stays free, since a full line can move the cursor to the next row, where
    // '\r' no longer reaches the start of this one.
    const auto width = static_cast<std::size_t>(columns > 1 ? columns - 1 : 0);
    if (columns < kNarrowest) {
        return total > 0 ? Percentage(done, total).substr(0, width) : "";
    }
    // Keeps the remaining time from going negative and Bar within its cells.
    if (done > total && total > 0) {
        done = total;
    }
    std::string count = std::to_string(done);
    if (total > 0) {
        count.append("/").append(std::to_string(total));
    }
    std::string rate;
    std::string left;
    if (done > 0 && seconds > 0.0) {
        const double perSecond = static_cast<double>(done) / seconds;
        // WholeWithin cuts the fraction, so adding a half rounds to the nearest: 29.7 shows as 30.
        rate = std::to_string(WholeWithin(perSecond + 0.5, kMostShown)).append(" frames/s");
        if (total > 0) {
            // Rounded up: "0:00 left" only at the end.
            const double remaining = static_cast<double>(total - done) / perSecond;
            // 0.2 seconds left becomes 0 here and 1 below, shown as "0:01 left".
            std::int64_t whole = WholeWithin(remaining, kMostShown);
            if (whole < kMostShown && remaining > static_cast<double>(whole)) {
                ++whole;
            }
            left = Duration(whole).append(" left");
        }
    }
    // The fullest text first, then shorter ones, for narrower terminals.
    std::vector<std::string> texts;
    std::string full = count;
    full.append(" frames");
    // Either is empty while no rate is known; the time left also when there is no total.
    for (const std::string* part : {&rate, &left}) {
        if (!part->empty()) {
            full.append(", ").append(*part);
        }
    }
    texts.push_back(full);
    std::string shorter = count;
    if (!left.empty()) {
        shorter.append(" ").append(left);
    }
    texts.push_back(shorter);
    for (const std::string& text : texts) {
        // The 3 is for the brackets and the space. At 80 columns, a text of 37 characters leaves
        // 79 - 37 - 3 = 39 cells. The shorter text with a bar is preferred to the full one
        // without.
        if (total > 0 && text.size() + kShortestBar + 3 <= width) {
            return Bar(done, total, width - text.size() - 3) + text;
        }
    }
    for (const std::string& text : texts) {
        if (text.size() <= width) {
            return text;
        }
    }
    return total > 0 ? Percentage(done, total) : std::to_string(done);
}

// Whether to draw is settled here: a later SetQuiet does not change it for this bar.
ProgressBar::ProgressBar(std::int64_t total)
    : total_(total),
      enabled_(StderrIsTerminal() && !Quiet()),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    Clear();
}

void ProgressBar::Update(std::int64_t done) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first line and the one at the total are drawn however little time has passed.
    if (drawn_ && now - last_ < kRedrawInterval && done != total_) {
        return;
    }
    last_ = now;
    Draw(done);
}

void ProgressBar::Draw(std::int64_t done) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string text = ProgressLine(done, total_, seconds, StderrColumns());
    // Over the line before: what it had beyond this one is blanked.
    std::string line(1, '\r');
    line.append(text);
    // After the blanks the text is written again, so that the cursor ends right behind it.
    if (text.size() < drawnLength_) {
        line.append(drawnLength_ - text.size(), ' ').append(1, '\r').append(text);
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawnLength_ = text.size();
    drawn_ = true;
}

// Leaves the cursor at the start of an empty line for whatever is printed next. Calling it twice
// is harmless, and the next Update draws at once.
void ProgressBar::Clear() {
    if (!drawn_) {
        return;
    }
    std::string blank(1, '\r');
    blank.append(drawnLength_, ' ').append(1, '\r');
    std::fputs(blank.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = false;
    drawnLength_ = 0;
}

}  // namespace flyover
