/*
 * Prints a message and aborts when a reference count overflows.
 */
#include "vst3/com/object.hpp"

#include <cstdio>
#include <cstdlib>

namespace vst3 {

void RefCount::overflow_stop() noexcept {
    std::fputs("reference count overflow\n", stderr);
    std::abort();
}

}  // namespace vst3
