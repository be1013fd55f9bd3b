#include "output/gif_frame_coder.h"

#include <algorithm>
#include <cstring>

#include "picture/frame_image.h"

namespace flyover {
namespace {

struct Rect {
    int left = 0;
    int top = 0;
    int right = tv::kScreenWidth;  // exclusive
    int bottom = tv::kScreenHeight;
};

// The smallest rectangle of the picture that holds every changed pixel;
// empty (right == left) when nothing changed.
Rect ChangedRect(const std::uint8_t* previous, const std::uint8_t* frame) {
    Rect r{tv::kScreenWidth, tv::kScreenHeight, 0, 0};
    for (int y = 0; y < tv::kScreenHeight; ++y) {
        const std::uint8_t* now = ImageRow(frame, y);
        const std::uint8_t* before = ImageRow(previous, y);
        if (std::memcmp(now, before, tv::kScreenWidth) == 0) {
            continue;
        }
        int left = 0;
        while (now[left] == before[left]) {
            ++left;
        }
        int right = tv::kScreenWidth;
        while (now[right - 1] == before[right - 1]) {
            --right;
        }
        r.left = left < r.left ? left : r.left;
        r.right = right > r.right ? right : r.right;
        r.top = y < r.top ? y : r.top;
        r.bottom = y + 1;
    }
    return r;
}

// Unchanged stretches of a row at least this many pixels long, with a change
// of colour inside, are worth leaving transparent when the picture holds still.
constexpr int kHiddenRun = 8;

// Walks the stretches of unchanged pixels of one row (where `shown` and
// `hidden` differ) that are at least kHiddenRun long and not of one colour,
// calling `stretch(from, to)` for each (to exclusive).
template <class Stretch>
void ForHiddenRuns(const std::uint8_t* shown, const std::uint8_t* hidden, int width,
                   Stretch&& stretch) {
    int x = 0;
    while (x < width) {
        if (shown[x] == hidden[x]) {
            ++x;
            continue;
        }
        const int from = x;
        bool coloured = false;
        for (++x; x < width && shown[x] != hidden[x]; ++x) {
            coloured = coloured || shown[x] != shown[x - 1];
        }
        if (coloured && x - from >= kHiddenRun) {
            stretch(from, x);
        }
    }
}

// How often neighbours in the row differ once ForHiddenRuns' stretches are
// transparent: the colour changes inside a stretch go, and each of its ends
// inside the row is a change (no shown pixel has the transparent index).
std::size_t ChangesWithStretchesHidden(const std::uint8_t* shown, const std::uint8_t* hidden,
                                       int width) {
    std::size_t changes = 0;
    int from = 0;             // where the stretch of unchanged pixels began
    std::size_t inside = 0;   // the changes between its pixels
    std::size_t atStart = 0;  // the change into it
    for (int x = 0; x <= width; ++x) {
        const bool unchanged = x < width && shown[x] != hidden[x];
        const std::size_t change = x > 0 && x < width && shown[x] != shown[x - 1] ? 1 : 0;
        changes += change;
        if (unchanged && (x == 0 || shown[x - 1] == hidden[x - 1])) {
            from = x;
            inside = 0;
            atStart = change;
        } else if (unchanged) {
            inside += change;
        } else if (x > 0 && shown[x - 1] != hidden[x - 1] && inside > 0 && x - from >= kHiddenRun) {
            changes =
                changes - inside - atStart - change + (from > 0 ? 1 : 0) + (x < width ? 1 : 0);
        }
    }
    return changes;
}

void Put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The colour table entries of one frame's rectangle: the transparent index
// (-1: none) and the code size that holds it and every entry the pixels use.
struct FrameEntries {
    int transparent = -1;
    int codeSize = 2;
};

FrameEntries ChooseEntries(const std::uint8_t* previous, const std::uint8_t* frame, const Rect& r,
                           const GifSlots& slots) {
    // Which entries the rectangle uses, and whether any of its pixels is
    // unchanged and so may be left transparent.
    bool used[256] = {};
    bool anyUnchanged = false;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* now = ImageRow(frame, y);
        for (int x = r.left; x < r.right; ++x) {
            used[slots[now[x]]] = true;
        }
        if (previous != nullptr && !anyUnchanged) {
            const std::uint8_t* before = ImageRow(previous, y);
            for (int x = r.left; x < r.right; ++x) {
                anyUnchanged = anyUnchanged || now[x] == before[x];
            }
        }
    }
    int highest = 0;
    for (int e = 0; e < 256; ++e) {
        highest = used[e] ? e : highest;
    }
    FrameEntries entries;
    if (anyUnchanged) {
        for (int e = 0; e < 256 && entries.transparent < 0; ++e) {
            entries.transparent = used[e] ? -1 : e;
        }
    }
    const int top = entries.transparent > highest ? entries.transparent : highest;
    while ((1 << entries.codeSize) <= top) {
        ++entries.codeSize;
    }
    return entries;
}

// Where neighbours in a row differ, in each stream: all shown, all unchanged
// pixels hidden; and between unchanged pixels of different colours.
struct Edges {
    std::size_t shown = 0;
    std::size_t hidden = 0;
    std::size_t betweenUnchanged = 0;
};

// Both acceptable values of every pixel of the rectangle, row by row: shown
// into `first`, and with a transparent index the unchanged ones hidden into
// `second`; the coder enlarges them.
Edges MapStreams(const std::uint8_t* previous, const std::uint8_t* frame, const Rect& r,
                 const GifSlots& slots, int transparent, std::vector<std::uint8_t>& first,
                 std::vector<std::uint8_t>& second) {
    const int width = r.right - r.left;
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(r.bottom - r.top);
    first.resize(count);
    second.resize(transparent >= 0 ? count : 0);
    Edges edges;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* now = ImageRow(frame, y) + r.left;
        std::uint8_t* mapped = first.data() + static_cast<std::size_t>(y - r.top) * width;
        for (int x = 0; x < width; ++x) {
            mapped[x] = slots[now[x]];
        }
        if (transparent < 0) {
            continue;
        }
        const std::uint8_t* before = ImageRow(previous, y) + r.left;
        std::uint8_t* hidden = second.data() + static_cast<std::size_t>(y - r.top) * width;
        for (int x = 0; x < width; ++x) {
            hidden[x] = now[x] == before[x] ? static_cast<std::uint8_t>(transparent) : mapped[x];
        }
        for (int x = 1; x < width; ++x) {
            edges.shown += mapped[x] != mapped[x - 1] ? 1 : 0;
            edges.hidden += hidden[x] != hidden[x - 1] ? 1 : 0;
            // Both unchanged, of different colours: hiding stretches can
            // save no more changes than these.
            const bool bothUnchangedApart = (mapped[x] != mapped[x - 1]) &
                                            (hidden[x] != mapped[x]) &
                                            (hidden[x - 1] != mapped[x - 1]);
            edges.betweenUnchanged += bothUnchangedApart ? 1 : 0;
        }
    }
    return edges;
}

// Hidden stretches are taken where they save a tenth of the changes;
// counting them exactly is worth its time only where they might.
bool StretchesPay(const std::uint8_t* first, const std::uint8_t* second, int width, int height,
                  const Edges& edges) {
    if (10 * edges.betweenUnchanged <= edges.shown) {
        return false;
    }
    std::size_t edgesStretches = 0;
    for (int y = 0; y < height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width;
        edgesStretches += ChangesWithStretchesHidden(first + at, second + at, width);
    }
    return 10 * edgesStretches < 9 * edges.shown;
}

// The graphic control extension (disposal 1: leave the frame in place; the
// transparent index where there is one) and the image descriptor (no local
// colour table) of the rectangle enlarged by `scale`; `rowRepeats` gets the
// picture rows that show each frame row.
void PutFrameHeaders(const Rect& r, int transparent, PictureScale scale, int delayCentiseconds,
                     std::vector<std::uint8_t>& rowRepeats, std::vector<std::uint8_t>& out) {
    out.insert(out.end(), {0x21, 0xF9, 0x04});
    out.push_back(static_cast<std::uint8_t>(1 << 2 | (transparent >= 0 ? 1 : 0)));
    Put16(out, delayCentiseconds);
    out.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
    out.push_back(0);
    out.push_back(0x2C);
    // Across, every pixel is `factor` wide; down, the picture's rows that
    // show each frame row (host/picture/frame_image.h).
    const int height = r.bottom - r.top;
    const int outTop = scale.RowStart(r.top);
    rowRepeats.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rowRepeats[static_cast<std::size_t>(y)] =
            static_cast<std::uint8_t>(scale.RowStart(r.top + y + 1) - scale.RowStart(r.top + y));
    }
    Put16(out, r.left * scale.factor);
    Put16(out, outTop);
    Put16(out, (r.right - r.left) * scale.factor);
    Put16(out, scale.RowStart(r.bottom) - outTop);
    out.push_back(0);
}

}  // namespace

void GifFrameCoder::Code(const std::uint8_t* previous, const std::uint8_t* frame,
                         const GifSlots& slots, PictureScale scale, int delayCentiseconds,
                         std::vector<std::uint8_t>& out) {
    Rect r;
    if (previous != nullptr) {
        r = ChangedRect(previous, frame);
        if (r.right == 0) {
            // GIF has no empty image: redraw one pixel as it is.
            r = {0, 0, 1, 1};
        }
    }
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const FrameEntries entries = ChooseEntries(previous, frame, r, slots);
    const int transparent = entries.transparent;
    const Edges edges = MapStreams(previous, frame, r, slots, transparent, first_, second_);
    const bool hideStretches =
        transparent >= 0 && StretchesPay(first_.data(), second_.data(), width, height, edges);
    PutFrameHeaders(r, transparent, scale, delayCentiseconds, rowRepeats_, out);

    // Leaving unchanged pixels transparent pays where it joins them into
    // runs (a still landscape, the sky) and costs where it breaks up runs of
    // one colour (a moving one, where the unchanged ground pixels are
    // scattered). Where a stream has fewer changes between neighbours, it
    // codes shorter. In long unchanged stretches that hold more than one
    // colour (ForHiddenRuns) strings prefer the transparent index where that
    // leaves a tenth fewer changes than showing every pixel: on a moving
    // flight such stretches are few, and hiding them gained nothing; on a
    // still one they are most of the picture. Otherwise strings start with
    // the transparent index where the stream with every unchanged pixel
    // hidden has fewer changes than the one with none. Either way a string
    // goes on with whichever value continues it. (Coding both ways and
    // keeping the shorter picked the same on every frame of demo and idle
    // flights over several landscapes; with and without the stretches
    // hidden, it gains 0.1 % on the demo flight; each at twice the cost.)
    bool startWithSecond = transparent >= 0 && edges.hidden < edges.shown;
    if (hideStretches) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* shown = first_.data() + static_cast<std::size_t>(y) * width;
            std::uint8_t* hidden = second_.data() + static_cast<std::size_t>(y) * width;
            ForHiddenRuns(shown, hidden, width, [&](int from, int to) {
                std::swap_ranges(shown + from, shown + to, hidden + from);
            });
        }
        startWithSecond = false;
    }
    lzw_.Code(first_.data(), transparent >= 0 ? second_.data() : first_.data(), width, height,
              scale.factor, rowRepeats_.data(), entries.codeSize, startWithSecond, out);
}

}  // namespace flyover
