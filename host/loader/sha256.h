// SHA-256 (FIPS 180-4), for telling the terrain module built with this
// flyover from any other library: Update with the bytes in order, then
// HexDigest, 64 lower-case hex digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace flyover {

class Sha256 {
  public:
    Sha256();
    void Update(const void* data, std::size_t size);
    // The digest of everything so far; the object is spent afterwards.
    std::string HexDigest();

  private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingBytes_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace flyover
