/*
 * Turns pixels into GIF's LZW codes and packs those into sub-blocks. Code feeds the enlarged
 * pixels one by one to a matcher that extends the current string while it can, then writes the
 * string's code and records it with one more pixel as a new string. BlockWriter gathers the codes'
 * bits and must be finished once, after the last code. Both look-up arrays are emptied at the
 * start of each image and at each clear code, together with the numbering and the code width.
 */
#include "output/gif_lzw.h"

#include <algorithm>

namespace flyover {
namespace {

// Also the mask for the low 12 bits of a packed entry, which hold the code.
constexpr std::uint32_t kLastCode = 4095;

// Codes packed least significant bit first into length-prefixed sub-blocks
// of 255 bytes (the last one shorter).
class BlockWriter {
  public:
    explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Fewer than 32 bits wait between calls, so a code of up to 12 bits always fits in the 64.
    void Put(std::uint32_t code, int width) {
        bits_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += width;
        if (count_ >= 32) {
            Bytes(static_cast<std::uint32_t>(bits_), 4);
            bits_ >>= 32;
            count_ -= 32;
        }
    }

    // Rounds the waiting bits up to whole bytes, 9 bits to 2 bytes. An empty last block is
    // skipped, since its zero length would itself end the data.
    void Finish() {
        Bytes(static_cast<std::uint32_t>(bits_), (count_ + 7) / 8);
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

}  // namespace

LzwCoder::LzwCoder() : table_(kSlots), child_(kLastCode + 1) {}

void LzwCoder::Code(const std::uint8_t* first, const std::uint8_t* second, int width, int height,
                    int scale, const std::uint8_t* rowRepeats, int minCodeSize,
                    bool startWithSecond, std::vector<std::uint8_t>& out) {
    // With minCodeSize 2, values are 0 to 3, clear is 4, end is 5, and the first string gets 6.
    const std::uint32_t clear = 1u << minCodeSize;
    const std::uint32_t end = clear + 1;
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    BlockWriter writer(out);
    int bits = minCodeSize + 1;
    writer.Put(clear, bits);
    std::uint32_t* const table = table_.data();
    std::uint32_t* const child = child_.data();
    std::fill(table_.begin(), table_.end(), 0u);
    std::fill(child_.begin(), child_.end(), 0u);
    const auto slot = [](std::uint32_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B1u) >> (32 - kSlotBits));
    };
    // Returns 0 for an unknown string. The table never fills, so a probe always reaches an empty
    // slot or its key.
    const auto find = [&](std::uint32_t key) -> std::uint32_t {
        for (std::size_t s = slot(key);; s = (s + 1) & (kSlots - 1)) {
            const std::uint32_t entry = table[s];
            if (entry == 0 || (entry >> 12) == key) {
                return entry & kLastCode;
            }
        }
    };

    std::uint32_t last = end;  // the last code given out
    std::uint32_t prefix = 0;
    bool started = false;
    // Takes one pixel. `prefix` is the code of the string matched so far; a single pixel's code is
    // its value, so it needs no entry.
    const auto next = [&](std::uint32_t a, std::uint32_t b) {
        if (!started) {
            prefix = startWithSecond ? b : a;
            started = true;
            return;
        }
        // The value is stored plus one so that a continuation with value 0 differs from having
        // none.
        const std::uint32_t only = child[prefix];
        std::uint32_t code = 0;
        if (only >> 12 == a + 1) {
            code = only & kLastCode;
        } else {
            code = find(prefix << 8 | a);
            if (code == 0 && b != a) {
                code = (only >> 12 == b + 1) ? only & kLastCode : find(prefix << 8 | b);
            }
        }
        if (code != 0) {
            prefix = code;
            return;
        }
        writer.Put(prefix, bits);
        const std::uint32_t start = startWithSecond ? b : a;
        ++last;
        // The first continuation goes only into child_ and later ones only into table_, so a
        // search has to look in both.
        if (child[prefix] == 0) {
            child[prefix] = (start + 1) << 12 | last;
        } else {
            const std::uint32_t key = prefix << 8 | start;
            std::size_t s = slot(key);
            // No check for a duplicate key is needed: the search above has just missed this
            // string.
            while (table[s] != 0) {
                s = (s + 1) & (kSlots - 1);
            }
            table[s] = key << 12 | last;
        }
        // The decoder, one code behind, widens when it gives out the same
        // code; the last code is never used before the clear.
        if (last >= (1u << bits)) {
            ++bits;
        }
        if (last == kLastCode) {
            writer.Put(clear, bits);
            std::fill(table_.begin(), table_.end(), 0u);
            std::fill(child_.begin(), child_.end(), 0u);
            bits = minCodeSize + 1;
            last = end;
        }
        // The pixel that broke the match opens the next string, also after a clear, as its code
        // does not depend on the tables.
        prefix = start;
    };

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* rowFirst = first + static_cast<std::size_t>(y) * width;
        const std::uint8_t* rowSecond = second + static_cast<std::size_t>(y) * width;
        for (int k = 0; k < rowRepeats[y]; ++k) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t a = rowFirst[x];
                const std::uint32_t b = rowSecond[x];
                for (int j = 0; j < scale; ++j) {
                    next(a, b);
                }
            }
        }
    }
    // A string is written only when it stops growing, so the last one is still pending here,
    // unless there were no pixels.
    if (started) {
        writer.Put(prefix, bits);
    }
    writer.Put(end, bits);
    writer.Finish();
}

}  // namespace flyover
