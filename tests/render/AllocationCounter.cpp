/*
 * Replaces the global allocation operators with malloc and free, and counts a thread's allocations
 * only while that thread's allocationCounting is above zero; frees are not counted.
 */
#include "tests/render/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace Korvane::Testing {
thread_local std::size_t allocationCount = 0;
thread_local int allocationCounting = 0;
}  // namespace Korvane::Testing

void* operator new(std::size_t size) {
    if (Korvane::Testing::allocationCounting > 0) ++Korvane::Testing::allocationCount;
    // malloc(0) may return null, which would look like exhaustion, so one byte is requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
