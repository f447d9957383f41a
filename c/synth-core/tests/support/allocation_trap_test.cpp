#include "alloc/allocation_trap.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using alloc_testing::AllocationTrap;

void escape(void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

TEST(AllocationTrap, CountsFreesOfBlocksOnlyInsideItsScope) {
    if (!AllocationTrap::available()) GTEST_SKIP() << "the sanitizers own the allocator";
    auto outside = std::make_unique<int>(1);
    escape(outside.get());
    void* grown = std::malloc(8);
    escape(grown);

    AllocationTrap trap;
    outside.reset();  // operator delete
    grown = std::realloc(grown, 4096);
    escape(grown);
    std::free(grown);
    std::free(nullptr);  // no block: not a free
    {
        std::vector<int> nested(4);
        escape(nested.data());
    }
    EXPECT_EQ(trap.frees(), 4u);        // delete, realloc's old block, free, the vector
    EXPECT_EQ(trap.allocations(), 2u);  // realloc, the vector
}

}  // namespace
