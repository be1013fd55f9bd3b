// A byte sink that takes `budget` bytes, keeping them, and then fails: how the
// writers' tests run a disk out of space at every point of a file.
#pragma once

#include <cstddef>
#include <string>

#include "files/byte_sink.h"

namespace flyover {

struct LimitedSink {
    explicit LimitedSink(std::size_t limit) : budget(limit) {}

    std::size_t budget;  // bytes still taken before the sink fails
    std::string bytes;   // what it took

    ByteSink Sink() {
        return {this, [](void* context, const void* data, std::size_t size) {
                    auto* self = static_cast<LimitedSink*>(context);
                    if (size > self->budget) {
                        return false;
                    }
                    self->budget -= size;
                    self->bytes.append(static_cast<const char*>(data), size);
                    return true;
                }};
    }
};

}  // namespace flyover
