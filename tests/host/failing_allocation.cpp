#include "failing_allocation.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The thread that armed it; 0 while not armed.
std::atomic<pid_t> sparedThread{0};

}  // namespace

namespace hosttest {

void FailAllocationsOnOtherThreads(bool armed) {
    sparedThread.store(armed ? gettid() : 0);
}

}  // namespace hosttest

// Every form that allocates with plain alignment, so that none of them pairs
// with a release of another allocator's (the sanitizers check the pairs).
void* operator new(std::size_t size) {
    const pid_t spared = sparedThread.load();
    if (spared != 0 && gettid() != spared) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
