// Fuzz target: the view objects from GetClass, driven as a host might.
//
// The input is a program of one-byte operations, some followed by operand
// bytes (missing bytes read as 0):
//   op & 15    what                        operands
//    0         GetClass into a slot        clock: 4 bytes
//    1, 2      Start on frame A / B        -
//    3         Render                      -
//    4         Step                        turn, speed (see Input)
//    5         StepIdle                    -
//    6         hold keys                   1 byte, bits 0-3: left right up down
//    7         SetParameter                4 bytes
//    8         Notify                      -
//    9         delete the slot's object    -
//   10         Step repeated 1-256 times   count: 1 byte; turn, speed
//   11         Start with no frame buffer  -
//   12-15      Render                      -
// Bit 7 picks one of two object slots. Operations on an empty slot do nothing.
//
// Each frame buffer lies between PROT_NONE guard pages, one flush against its
// first byte and the other against its last, with canary bytes in the slack
// that page rounding leaves on the other side: a write outside the 64000
// bytes either faults at once or breaks a canary. After every Render of an
// object on a frame buffer, row 0 (the top row) is 0 and every byte is 0 or
// in the object's palette band; no other frame buffer has changed.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "module/terrain_view.h"
#include "platform/platform.h"
#include "terrainview/get_class.h"
#include "terrainview/host_hooks.h"

namespace {

std::uint32_t hostClock = 0;
unsigned heldKeys = 0;  // bit 0 left, 1 right, 2 up, 3 down

constexpr std::uint8_t kCanary = 0xA5;

// 64000 bytes between two guard pages.
class GuardedFrame {
  public:
    // `flushEnd`: the buffer ends against the upper guard page (an overrun
    // faults); otherwise it starts against the lower one (an underrun faults).
    explicit GuardedFrame(bool flushEnd) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t inner = (tv::kFrameBytes + page - 1) / page * page;
        const std::size_t total = inner + 2 * page;
        void* mapped =
            mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        FUZZ_REQUIRE(mapped != MAP_FAILED, "cannot map a frame buffer");
        auto* base = static_cast<std::uint8_t*>(mapped);
        FUZZ_REQUIRE(mprotect(base, page, PROT_NONE) == 0 &&
                         mprotect(base + page + inner, page, PROT_NONE) == 0,
                     "cannot protect the guard pages");
        slackBegin_ = base + page;
        slackBytes_ = inner - tv::kFrameBytes;
        bytes_ = flushEnd ? base + page + slackBytes_ : base + page;
        if (!flushEnd) {
            slackBegin_ = bytes_ + tv::kFrameBytes;
        }
        std::memset(slackBegin_, kCanary, slackBytes_);
        std::memset(bytes_, 0x5A, tv::kFrameBytes);
        snapshot_.assign(bytes_, bytes_ + tv::kFrameBytes);
    }
    // Mapped for the life of the process.

    std::uint8_t* bytes() { return bytes_; }

    void CheckCanaries(const char* name) const {
        for (std::size_t i = 0; i < slackBytes_; ++i) {
            FUZZ_REQUIRE(slackBegin_[i] == kCanary, "frame %s: byte written outside the buffer",
                         name);
        }
    }
    void CheckUnchanged(const char* name) const {
        FUZZ_REQUIRE(std::memcmp(bytes_, snapshot_.data(), tv::kFrameBytes) == 0,
                     "frame %s changed without a Render on it", name);
    }
    void TakeSnapshot() { std::memcpy(snapshot_.data(), bytes_, tv::kFrameBytes); }

  private:
    std::uint8_t* bytes_ = nullptr;
    std::uint8_t* slackBegin_ = nullptr;
    std::size_t slackBytes_ = 0;
    std::vector<std::uint8_t> snapshot_;
};

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    std::uint8_t Byte() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) {
            w |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        }
        return w;
    }
    // A steering input, with the extremes and small values as likely as the rest.
    std::int32_t Steering() {
        const std::uint8_t kind = Byte();
        switch (kind % 8) {
            case 0:
                return INT32_MIN;
            case 1:
                return INT32_MAX;
            case 2:
                return 0;
            case 3:
                return -1;
            case 4:
                return 1;
            case 5:
                return static_cast<std::int8_t>(Byte());
            default:
                return static_cast<std::int32_t>(Word());
        }
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

constexpr int kNoFrame = -1;
constexpr int kMaxRendersPerInput = 8;

struct Slot {
    tv::TerrainView* view = nullptr;
    int frame = kNoFrame;  // which GuardedFrame it draws on
    std::int32_t parameter = 0;
};

const char* const kFrameNames[2] = {"A", "B"};

void CheckBaseMembers(const Slot& slot) {
    const tv::TerrainView& v = *slot.view;
    FUZZ_REQUIRE(v.stamp == 0x0F0F0F0Fu, "stamp changed to %08x", v.stamp);
    FUZZ_REQUIRE(v.frame == nullptr, "a terrain view set the base frame member");
    FUZZ_REQUIRE(v.extra == 0, "extra changed to %u", v.extra);
    FUZZ_REQUIRE(v.parameter == slot.parameter, "parameter is %d, set %d", v.parameter,
                 slot.parameter);
    FUZZ_REQUIRE(v.paletteBase >= 0 && v.paletteBase <= 192 && v.paletteBase % 64 == 0,
                 "palette band %d", v.paletteBase);
}

// The per-pixel scan compares frame data, not input: tracing its
// comparisons would only slow the fuzzer down.
#if defined(__clang__)
#define FUZZ_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NOT_TRACED
#endif

FUZZ_NOT_TRACED bool FrameInBand(const std::uint8_t* frame, std::int32_t paletteBase) {
    bool allowed[256] = {};
    allowed[0] = true;
    for (int p = paletteBase; p < paletteBase + 64; ++p) {
        allowed[p] = true;
    }
    bool inBand = true;
    for (int i = tv::kScreenWidth; i < tv::kFrameBytes; ++i) {
        inBand &= allowed[frame[i]];
    }
    bool rowZeroClear = true;
    for (int i = 0; i < tv::kScreenWidth; ++i) {
        rowZeroClear &= frame[i] == 0;
    }
    return inBand && rowZeroClear;
}

void CheckFrame(const std::uint8_t* frame, std::int32_t paletteBase) {
    if (FrameInBand(frame, paletteBase)) {
        return;
    }
    for (int i = 0; i < tv::kScreenWidth; ++i) {
        FUZZ_REQUIRE(frame[i] == 0, "row 0, column %d holds %d", i, frame[i]);
    }
    for (int i = 0; i < tv::kFrameBytes; ++i) {
        const int p = frame[i];
        FUZZ_REQUIRE(p == 0 || (p >= paletteBase && p <= paletteBase + 63),
                     "byte %d holds %d, outside the band from %d", i, p, paletteBase);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t TerrainViewHostTime() {
    return hostClock;
}

extern "C" __attribute__((visibility("default"))) int TerrainViewHostKeyHeld(int virtualKey) {
    switch (virtualKey) {
        case tv::kKeyLeft:
            return (heldKeys >> 0) & 1u;
        case tv::kKeyRight:
            return (heldKeys >> 1) & 1u;
        case tv::kKeyUp:
            return (heldKeys >> 2) & 1u;
        case tv::kKeyDown:
            return (heldKeys >> 3) & 1u;
        default:
            FUZZ_REQUIRE(false, "asked for key %d", virtualKey);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static GuardedFrame frames[2] = {GuardedFrame(false), GuardedFrame(true)};
    Input in(data, size);
    Slot slots[2];
    heldKeys = 0;
    int renders = 0;

    const auto checkAll = [&](int mayChange, std::int32_t paletteBase) {
        for (int f = 0; f < 2; ++f) {
            frames[f].CheckCanaries(kFrameNames[f]);
            if (f == mayChange) {
                CheckFrame(frames[f].bytes(), paletteBase);
                frames[f].TakeSnapshot();
            } else {
                frames[f].CheckUnchanged(kFrameNames[f]);
            }
        }
    };

    while (!in.empty()) {
        const std::uint8_t op = in.Byte();
        Slot& slot = slots[op >> 7];
        const int code = op & 15;
        if (code == 0) {
            if (slot.view == nullptr) {
                hostClock = in.Word();
                slot.view = static_cast<tv::TerrainView*>(GetClass());
                FUZZ_REQUIRE(slot.view != nullptr, "GetClass gave null with memory to spare");
                slot.frame = kNoFrame;
                slot.parameter = 0;
                FUZZ_REQUIRE(slot.view->ready == 0, "a fresh view is ready");
            }
            continue;
        }
        if (code == 6) {
            heldKeys = in.Byte() & 15u;
            continue;
        }
        if (slot.view == nullptr) {
            continue;
        }
        tv::ViewObject& view = *slot.view;  // called as the host sees it
        switch (code) {
            case 1:
            case 2:
                slot.frame = code - 1;
                view.Start(frames[slot.frame].bytes());
                FUZZ_REQUIRE(view.ready == 1, "not ready after Start");
                checkAll(kNoFrame, 0);
                break;
            case 4: {
                const std::int32_t turn = in.Steering();
                const std::int32_t speed = in.Steering();
                view.Step(turn, speed);
                break;
            }
            case 5:
                view.StepIdle();
                break;
            case 7:
                slot.parameter = static_cast<std::int32_t>(in.Word());
                view.SetParameter(slot.parameter);
                break;
            case 8:
                view.Notify();
                break;
            case 9:
                delete &view;
                slot = Slot{};
                continue;
            case 10: {
                const int count = in.Byte() + 1;
                const std::int32_t turn = in.Steering();
                const std::int32_t speed = in.Steering();
                for (int i = 0; i < count; ++i) {
                    view.Step(turn, speed);
                }
                break;
            }
            case 11:
                slot.frame = kNoFrame;
                view.Start(nullptr);
                checkAll(kNoFrame, 0);
                break;
            default:  // 3, 12-15
                if (renders++ < kMaxRendersPerInput) {
                    view.Render();
                    checkAll(slot.frame, slot.view->paletteBase);
                }
                break;
        }
        CheckBaseMembers(slot);
    }

    checkAll(kNoFrame, 0);
    for (Slot& slot : slots) {
        delete static_cast<tv::ViewObject*>(slot.view);
    }
    return 0;
}
