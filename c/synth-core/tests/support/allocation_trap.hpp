#pragma once
#include <cstddef>

namespace synth_test {

// Counts the heap allocations (operator new in every form, malloc, calloc,
// realloc) that the current thread makes while an `AllocationTrap` is alive.
// Outside such a scope allocation passes straight through, so the other tests
// of the binary are not affected. The counting replacements are not built
// under the sanitizers, which replace the allocator themselves: there
// `available()` is false and a test should skip.
class AllocationTrap {
  public:
    AllocationTrap() noexcept;
    ~AllocationTrap();
    AllocationTrap(const AllocationTrap&) = delete;
    AllocationTrap& operator=(const AllocationTrap&) = delete;

    // Allocations counted since this scope began.
    [[nodiscard]] std::size_t allocations() const noexcept;

    static bool available() noexcept;

  private:
    bool outer_armed_;
    std::size_t start_;
};

}  // namespace synth_test
