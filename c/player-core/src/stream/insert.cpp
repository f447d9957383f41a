/*
 * Keeps a block's events sorted by offset as they arrive: later offsets shift up, equal ones keep
 * arrival order, and a full block only sets `overflow`.
 */
#include "player/stream/insert.hpp"

namespace player {

void push_block_event(InsertEventBlock& block, const BlockEvent& event) noexcept {
    if (block.count >= kMaxBlockEvents) {
        block.overflow = true;
        return;
    }
    auto at = static_cast<std::size_t>(block.count);
    while (at > 0 && block.events[at - 1].offset > event.offset) {
        block.events[at] = block.events[at - 1];
        --at;
    }
    block.events[at] = event;
    block.count += 1;
}

}  // namespace player
