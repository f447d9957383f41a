#pragma once
// Heap traffic of real-time code, counted in tests and benchmarks.
#include <cstddef>

namespace alloc_testing {

// Counts the heap allocations (operator new in every form, malloc, calloc,
// realloc) and frees (operator delete in every form, free, realloc of a
// block) that the current thread makes while an `AllocationTrap` is alive.
// Outside such a scope the allocator is used straight through, so the other
// tests of the binary are not affected. The counting replacements are not
// built under the sanitizers, which replace the allocator themselves: there
// `available()` is false and a test should skip.
class AllocationTrap {
  public:
    AllocationTrap() noexcept;
    ~AllocationTrap();
    AllocationTrap(const AllocationTrap&) = delete;
    AllocationTrap& operator=(const AllocationTrap&) = delete;

    // Allocations counted since this scope began.
    [[nodiscard]] std::size_t allocations() const noexcept;
    // Frees of a block (a free of a null pointer is none) since this scope began.
    [[nodiscard]] std::size_t frees() const noexcept;

    static bool available() noexcept;

  private:
    bool outer_armed_;
    std::size_t allocations_start_;
    std::size_t frees_start_;
};

}  // namespace alloc_testing
