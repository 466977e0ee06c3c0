#pragma once
// Counts heap allocations made through operator new on this thread while an AllocationCounter exists.
// The replacement operators live in AllocationCounter.cpp (library korvane_test_allocation_counter).
#include <cstddef>

namespace Korvane::Testing {
extern thread_local std::size_t allocationCount;
extern thread_local int allocationCounting;
}  // namespace Korvane::Testing

class AllocationCounter {
public:
    AllocationCounter() : start_(Korvane::Testing::allocationCount) { ++Korvane::Testing::allocationCounting; }
    ~AllocationCounter() { --Korvane::Testing::allocationCounting; }
    std::size_t count() const { return Korvane::Testing::allocationCount - start_; }

private:
    std::size_t start_;
};
