/*
 * Compresses pixels in one pass: Code enlarges them on the fly and feeds them singly to
 * LzwStrings, which extends the current string while its tables know a continuation and otherwise
 * emits a code. BlockWriter turns those codes, each passed with the width in force, into bytes
 * appended to the caller's vector. The tables belong to the LzwCoder and are only borrowed;
 * constructing LzwStrings wipes them, so no string carries over from one image to the next.
 */
#include "output/gif_lzw.h"

#include <algorithm>

namespace flyover {
namespace {

constexpr std::uint32_t kLastCode = 4095;

// Codes packed least significant bit first into length-prefixed sub-blocks
// of 255 bytes (the last one shorter).
class BlockWriter {
  public:
    explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void Put(std::uint32_t code, int width) {
        // Fewer than 32 bits are waiting on entry, so a code of at most 12 bits brings the total
        // to 43 at most, well inside the 64-bit buffer.
        bits_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += width;
        if (count_ >= 32) {
            Bytes(static_cast<std::uint32_t>(bits_), 4);
            bits_ >>= 32;
            count_ -= 32;
        }
    }

    void Finish() {
        // Fewer than 32 bits remain, so four bytes are enough; 13 leftover bits become 2 bytes,
        // the upper 3 bits zero.
        Bytes(static_cast<std::uint32_t>(bits_), (count_ + 7) / 8);
        // Skipped when the last full block took everything, since a length byte of 0 here would
        // already be the terminator.
        if (used_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(used_));
            out_.insert(out_.end(), block_, block_ + used_);
        }
        out_.push_back(0);
    }

  private:
    void Bytes(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            block_[used_++] = static_cast<std::uint8_t>(value >> (8 * i));
            if (used_ == sizeof block_) {
                out_.push_back(static_cast<std::uint8_t>(sizeof block_));
                out_.insert(out_.end(), block_, block_ + sizeof block_);
                used_ = 0;
            }
        }
    }

    std::vector<std::uint8_t>& out_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
    std::uint8_t block_[255] = {};
    std::size_t used_ = 0;
};

// The string table while one image is coded: `table` (open addressing, see
// gif_lzw.h) and `child` (each string's first continuation), both of the
// coder's size, and the string being matched.
class LzwStrings {
  public:
    LzwStrings(std::uint32_t* table, std::size_t slots, int slotBits, std::uint32_t* child,
               int minCodeSize, bool startWithSecond, BlockWriter& writer)
        : table_(table),
          slots_(slots),
          slotBits_(slotBits),
          child_(child),
          minCodeSize_(minCodeSize),
          clear_(1u << minCodeSize),
          end_(clear_ + 1),
          startWithSecond_(startWithSecond),
          writer_(writer) {
        // Relies on bits_ having its member initializer's value, so minCodeSize_ must stay
        // declared before bits_.
        writer_.Put(clear_, bits_);
        Clear();
    }

    // The next pixel, `a` or `b`.
    void Next(std::uint32_t a, std::uint32_t b) {
        if (!started_) {
            prefix_ = startWithSecond_ ? b : a;
            started_ = true;
            return;
        }
        const std::uint32_t only = child_[prefix_];
        std::uint32_t code = 0;
        // Packing value + 1 keeps an empty entry, 0, from matching pixel value 0.
        if (only >> 12 == a + 1) {
            code = only & kLastCode;
        } else {
            // A result of 0 can mean "not found" because strings get codes from end_ + 1 up, 6 at
            // the least.
            code = Find(prefix_ << 8 | a);
            if (code == 0 && b != a) {
                code = (only >> 12 == b + 1) ? only & kLastCode : Find(prefix_ << 8 | b);
            }
        }
        if (code != 0) {
            prefix_ = code;
            return;
        }
        // The code goes out before Add, which may widen bits_ or clear the tables; prefix_ changes
        // only afterwards, because Add files the new string under the old prefix.
        writer_.Put(prefix_, bits_);
        const std::uint32_t start = startWithSecond_ ? b : a;
        Add(start);
        prefix_ = start;
    }

    // The string being matched, then the end code.
    void Finish() {
        if (started_) {
            writer_.Put(prefix_, bits_);
        }
        writer_.Put(end_, bits_);
    }

  private:
    std::size_t Slot(std::uint32_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B1u) >> (32 - slotBits_));
    }

    std::uint32_t Find(std::uint32_t key) const {
        // The probe ends because the table always has empty slots; the mask wraps slot 8191 round
        // to 0.
        for (std::size_t s = Slot(key);; s = (s + 1) & (slots_ - 1)) {
            const std::uint32_t entry = table_[s];
            if (entry == 0 || (entry >> 12) == key) {
                return entry & kLastCode;
            }
        }
    }

    // The string being matched, continued by `start`, gets the next code.
    void Add(std::uint32_t start) {
        ++last_;
        // No duplicate check is needed: Next gets here only after both pixel values failed to
        // continue the prefix.
        if (child_[prefix_] == 0) {
            child_[prefix_] = (start + 1) << 12 | last_;
        } else {
            const std::uint32_t key = prefix_ << 8 | start;
            std::size_t s = Slot(key);
            while (table_[s] != 0) {
                s = (s + 1) & (slots_ - 1);
            }
            table_[s] = key << 12 | last_;
        }
        // The decoder, one code behind, widens when it gives out the same
        // code; the last code is never used before the clear.
        if (last_ >= (1u << bits_)) {
            // With minCodeSize 2, codes 6 and 7 leave the width at 3 bits and code 8 raises it to
            // 4.
            ++bits_;
        }
        if (last_ == kLastCode) {
            writer_.Put(clear_, bits_);
            Clear();
        }
    }

    void Clear() {
        std::fill(table_, table_ + slots_, 0u);
        std::fill(child_, child_ + kLastCode + 1, 0u);
        bits_ = minCodeSize_ + 1;
        // The next string gets end_ + 1, for example 258 when minCodeSize is 8.
        last_ = end_;
    }

    std::uint32_t* table_;
    std::size_t slots_;
    int slotBits_;
    std::uint32_t* child_;
    int minCodeSize_;
    std::uint32_t clear_;
    std::uint32_t end_;
    bool startWithSecond_;
    BlockWriter& writer_;
    int bits_ = minCodeSize_ + 1;
    std::uint32_t last_ = end_;  // the last code given out
    std::uint32_t prefix_ = 0;
    bool started_ = false;
};

}  // namespace

LzwCoder::LzwCoder() : table_(kSlots), child_(kLastCode + 1) {}

void LzwCoder::Code(const std::uint8_t* first, const std::uint8_t* second, int width, int height,
                    int scale, const std::uint8_t* rowRepeats, int minCodeSize,
                    bool startWithSecond, std::vector<std::uint8_t>& out) {
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    BlockWriter writer(out);
    LzwStrings strings(table_.data(), kSlots, kSlotBits, child_.data(), minCodeSize,
                       startWithSecond, writer);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* rowFirst = first + static_cast<std::size_t>(y) * width;
        const std::uint8_t* rowSecond = second + static_cast<std::size_t>(y) * width;
        for (int k = 0; k < rowRepeats[y]; ++k) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t a = rowFirst[x];
                const std::uint32_t b = rowSecond[x];
                for (int j = 0; j < scale; ++j) {
                    strings.Next(a, b);
                }
            }
        }
    }
    // This must come first: it hands over the last codes, and the writer then pads the final byte
    // and closes the blocks.
    strings.Finish();
    writer.Finish();
}

}  // namespace flyover
