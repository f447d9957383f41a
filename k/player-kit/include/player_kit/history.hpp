#pragma once
// Undo and redo of the player: whole copies of the performance document, an
// entry being the document as it was before a change. Continuous gestures
// (dragging a pad, a dial or the level knob) merge into one entry while
// their recordings come less than 450 ms apart. Interface thread only.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "player/session/document.hpp"

namespace player_kit {

// The unit of undo and redo; equal entries are equal documents.
using HistoryEntry = player::Document;

inline constexpr std::size_t kMaxUndoEntries = 64;
inline constexpr std::chrono::nanoseconds kHistoryMergeWindow = std::chrono::milliseconds(450);

enum class HistoryDirection : std::uint8_t { Undo, Redo };

struct History {
    std::deque<HistoryEntry> undo;   // oldest at the front
    std::vector<HistoryEntry> redo;  // newest at the back
    // When the last continuous recording happened; absent outside a gesture.
    std::optional<std::chrono::steady_clock::time_point> merge_timer;
};

// Records `document` as the state before a change, unless a continuous
// gesture recorded less than 450 ms ago or the newest entry equals it; keeps
// at most 64 entries. Always empties the redo side. `now` is the monotonic
// clock's reading at the call.
void record_history(History& history, const player::Document& document, bool continuous,
                    std::chrono::steady_clock::time_point now);

// The entry to make current, with `current` moved to the other side; none
// when that direction is empty.
std::optional<HistoryEntry> step_history(History& history, HistoryDirection direction,
                                         const player::Document& current);

// Both sides emptied; used when a new or opened document becomes current.
void clear_history(History& history);

bool can_undo(const History& history) noexcept;
bool can_redo(const History& history) noexcept;

}  // namespace player_kit
