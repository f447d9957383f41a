#pragma once
#include <cstdint>

namespace sequencer {

// One piece of a performed timeline: the source window [source_start,
// source_end) is played at [performance_start, performance_end). Used to
// remap clocks and playback instructions onto a performance.
struct RemappingSpan {
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    std::uint64_t performance_start = 0;
    std::uint64_t performance_end = 0;

    bool operator==(const RemappingSpan&) const = default;
};

}  // namespace sequencer
