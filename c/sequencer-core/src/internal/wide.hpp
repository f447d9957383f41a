#pragma once
// Internal helpers of sequencer-core: exact wide arithmetic and invariant stops.
#include <cstdio>
#include <cstdlib>

namespace sequencer::internal {

// 128-bit integers for tick arithmetic that must not lose bits.
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

// A broken invariant of a validated value is a programming error.
[[noreturn]] inline void invariant_breach(const char* what) {
    std::fprintf(stderr, "sequencer: %s\n", what);
    std::abort();
}

}  // namespace sequencer::internal
