/*
 * Keeps undo and redo as two stacks of whole documents. Recording an edit offers the given
 * document to the undo stack and empties redo; a step pops one stack and pushes the current
 * document on the other. The merge timer, reset by steps and by clearing, folds quick continuous
 * edits into one entry.
 */
#include "player_kit/history.hpp"

namespace player_kit {

void record_history(History& history, const player::Document& document, bool continuous,
                    std::chrono::steady_clock::time_point now) {
    bool record = true;
    if (continuous) {
        if (history.merge_timer) {
            // A clock that went backwards counts as no time elapsed.
            const auto elapsed = now > *history.merge_timer ? now - *history.merge_timer
                                                            : std::chrono::steady_clock::duration{};
            record = elapsed >= kHistoryMergeWindow;
        }
        // Set even when nothing is recorded, so the window runs from the latest edit and a steady
        // drag stays one entry.
        history.merge_timer = now;
    } else {
        history.merge_timer.reset();
    }
    if (record && !(!history.undo.empty() && history.undo.back() == document)) {
        history.undo.push_back(document);
        if (history.undo.size() > kMaxUndoEntries) history.undo.pop_front();
    }
    // Cleared even for a merged or duplicate edit, since the redo entries no longer follow from
    // the new state.
    history.redo.clear();
}

std::optional<HistoryEntry> step_history(History& history, HistoryDirection direction,
                                         const player::Document& current) {
    history.merge_timer.reset();
    if (direction == HistoryDirection::Undo) {
        if (history.undo.empty()) return std::nullopt;
        HistoryEntry entry = std::move(history.undo.back());
        history.undo.pop_back();
        history.redo.push_back(current);
        return entry;
    }
    if (history.redo.empty()) return std::nullopt;
    HistoryEntry entry = std::move(history.redo.back());
    history.redo.pop_back();
    // Needs no size check: a step takes one entry from one stack and adds one to the other.
    history.undo.push_back(current);
    return entry;
}

void clear_history(History& history) {
    history.undo.clear();
    history.redo.clear();
    history.merge_timer.reset();
}

bool can_undo(const History& history) noexcept {
    return !history.undo.empty();
}

bool can_redo(const History& history) noexcept {
    return !history.redo.empty();
}

}  // namespace player_kit
