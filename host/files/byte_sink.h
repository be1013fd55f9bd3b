// ByteSink: where the writers put their bytes.
//
// A sink is a context pointer and a write(context, data, size) function that
// takes all `size` bytes or reports failure by returning false; a sink that
// failed once may fail again and the writer gives up at the first failure.
// The file behind a sink (host/files/atomic_file.h) keeps the reason for the
// failure; a writer only learns that it happened. StringSink appends to a
// std::string, for output in memory (tests, the built-in demo flight).
//
// A sink may also seek: move its write position to `offset` bytes from the
// start, for formats that patch earlier bytes once the rest is known (a
// video's sizes and index). `seek` is null where the destination cannot (a
// pipe, a device, a StringSink); writers that need it fall back to a layout
// that is written front to back.
//
// A sink that seeks may also read back what it holds: `read` copies up to
// `size` bytes from `offset` and returns how many (0 at the end, -1 on
// failure), leaving the write position where it was; for formats that move
// their index to the front at the end (fast-start MP4). Null where the sink
// cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace flyover {

struct ByteSink {
    void* context = nullptr;
    bool (*write)(void* context, const void* data, std::size_t size) = nullptr;
    bool (*seek)(void* context, std::int64_t offset) = nullptr;
    std::int64_t (*read)(void* context, std::int64_t offset, void* data,
                         std::size_t size) = nullptr;

    bool Write(const void* data, std::size_t size) const { return write(context, data, size); }
    bool Seekable() const { return seek != nullptr; }
    bool Seek(std::int64_t offset) const { return seek != nullptr && seek(context, offset); }
    bool Readable() const { return read != nullptr; }
    std::int64_t Read(std::int64_t offset, void* data, std::size_t size) const {
        return read != nullptr ? read(context, offset, data, size) : -1;
    }
};

inline ByteSink StringSink(std::string& out) {
    return {&out, [](void* context, const void* data, std::size_t size) {
                static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
                return true;
            }};
}

}  // namespace flyover
