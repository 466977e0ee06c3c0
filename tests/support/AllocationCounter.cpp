// Replaces the global allocation functions so suites can count heap allocations. Every form that the
// standard library may pair with these deletes is replaced, so no block crosses allocators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace Korvane::Testing {
thread_local std::size_t allocationCount = 0;
thread_local int allocationCounting = 0;
}  // namespace Korvane::Testing

namespace {
void* Allocate(std::size_t size) noexcept {
    if (Korvane::Testing::allocationCounting > 0) ++Korvane::Testing::allocationCount;
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
