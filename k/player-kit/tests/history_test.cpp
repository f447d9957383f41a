/*
 * Checks the undo history by passing it whole documents and made-up times, so no test has to
 * sleep. Recording puts a document on the undo side and empties redo, while a step takes the
 * newest entry from one side and puts the caller's current document on the other. Continuous
 * recordings close together in time share one entry through a merge timer, which a step, a
 * non-continuous recording or a clear ends. The undo side keeps at most 64 entries, dropping the
 * oldest.
 */
#include "player_kit/history.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace player_kit {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// A fixed origin: the tests add exact offsets to it, so window edges can be hit to the nanosecond.
const Clock::time_point kStart{std::chrono::seconds(1000)};

// A document told apart by its level.
player::Document document(float level) {
    player::Document d = player::new_document(player::kDrumsProfile);
    d.level = level;
    return d;
}

// Lists the undo side from oldest to newest; the last level is the next one an undo would return.
std::vector<float> undo_levels(const History& h) {
    std::vector<float> out;
    for (const HistoryEntry& e : h.undo) out.push_back(e.level);
    return out;
}

// The window runs from the latest recording, not from the start of the gesture. The first three
// calls span 600 ms, more than 450, yet still merge because each gap is 300. A gap of exactly 450
// ms starts a new entry.
TEST(History, ContinuousGestureMergesWithinTheWindow) {
    struct Case {
        const char* name;
        nanoseconds gap;
        std::size_t entries;
    } cases[] = {
        {"well inside", milliseconds(100), 1},
        {"just under 450 ms", nanoseconds(449'999'999), 1},
        {"exactly 450 ms", milliseconds(450), 2},
        {"a long pause", std::chrono::seconds(3), 2},
    };
    for (const Case& c : cases) {
        History h;
        Clock::time_point now = kStart;
        record_history(h, document(0.1f), true, now);
        // Each step is short, but the gesture only pauses once.
        now += milliseconds(300);
        record_history(h, document(0.2f), true, now);
        now += milliseconds(300);
        record_history(h, document(0.3f), true, now);
        now += c.gap;
        record_history(h, document(0.4f), true, now);
        EXPECT_EQ(h.undo.size(), c.entries) << c.name;
        // Merging keeps the first document, so one undo goes back to the state before the whole
        // gesture.
        EXPECT_EQ(h.undo.front().level, 0.1f) << c.name;
    }
}

TEST(History, NonContinuousRecordingEndsTheGesture) {
    History h;
    record_history(h, document(0.1f), true, kStart);
    record_history(h, document(0.2f), false, kStart + milliseconds(10));
    EXPECT_FALSE(h.merge_timer.has_value());
    // A new gesture starts its own window.
    record_history(h, document(0.3f), true, kStart + milliseconds(20));
    // 0.3 is recorded although it comes 10 ms after 0.2, because the timer was cleared; 0.4 then
    // merges into it, leaving three entries for four calls.
    record_history(h, document(0.4f), true, kStart + milliseconds(30));
    EXPECT_EQ(undo_levels(h), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST(History, EqualDocumentRecordsNothingButEmptiesRedo) {
    History h;
    record_history(h, document(0.1f), false, kStart);
    record_history(h, document(0.2f), false, kStart);
    // The step removes 0.2 and puts 0.3 on redo, so 0.1 is the newest undo entry and equals the
    // next document recorded.
    ASSERT_TRUE(step_history(h, HistoryDirection::Undo, document(0.3f)).has_value());
    ASSERT_TRUE(can_redo(h));
    record_history(h, document(0.1f), false, kStart);
    EXPECT_EQ(undo_levels(h), (std::vector<float>{0.1f}));
    EXPECT_FALSE(can_redo(h));
}

// NaN is unequal to itself, so a document with that level does not count as a repeat of the newest
// entry. Comparing bytes instead would leave one entry here, not three.
TEST(History, NaNLevelAlwaysRecords) {
    History h;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    record_history(h, document(nan), false, kStart);
    record_history(h, document(nan), false, kStart);
    record_history(h, document(nan), false, kStart);
    EXPECT_EQ(h.undo.size(), 3u);
}

TEST(History, KeepsTheNewest64Entries) {
    History h;
    for (int k = 0; k < 65; ++k) {
        // Levels run from 0.00 to 0.64, and the 65th entry pushes out 0.00. The division rounds as
        // the literals do, so exact comparison works.
        record_history(h, document(static_cast<float>(k) / 100.0f), false, kStart);
    }
    ASSERT_EQ(h.undo.size(), 64u);
    EXPECT_EQ(h.undo.front().level, 0.01f);
    EXPECT_EQ(h.undo.back().level, 0.64f);
    int steps = 0;
    player::Document current = document(0.99f);
    // Each step hands over the document the previous one returned, as an application would, so all
    // 64 steps land on redo.
    while (auto entry = step_history(h, HistoryDirection::Undo, current)) {
        current = *entry;
        ++steps;
    }
    EXPECT_EQ(steps, 64);
    EXPECT_EQ(current.level, 0.01f);
    EXPECT_EQ(h.redo.size(), 64u);
}

TEST(History, EmptySidesReturnNothingAndChangeNothing) {
    History h;
    EXPECT_FALSE(step_history(h, HistoryDirection::Undo, document(0.5f)).has_value());
    EXPECT_FALSE(step_history(h, HistoryDirection::Redo, document(0.5f)).has_value());
    EXPECT_TRUE(h.undo.empty());
    EXPECT_TRUE(h.redo.empty());

    record_history(h, document(0.1f), false, kStart);
    EXPECT_FALSE(step_history(h, HistoryDirection::Redo, document(0.5f)).has_value());
    EXPECT_EQ(undo_levels(h), (std::vector<float>{0.1f}));
    ASSERT_TRUE(step_history(h, HistoryDirection::Undo, document(0.5f)).has_value());
    EXPECT_FALSE(step_history(h, HistoryDirection::Undo, document(0.1f)).has_value());
    // The one redo entry is the 0.5 from the successful step; the failed step did not store the
    // 0.1 it was given.
    EXPECT_EQ(h.redo.size(), 1u);
}

TEST(History, UndoThenRedoRestoresAnEqualDocument) {
    History h;
    player::Document before = document(0.3f);
    // Several fields differ besides the level, so the comparisons show that whole documents come
    // back.
    before.takes[0].chart = "C | F";
    player::Document after = before;
    after.takes[0].bpm = 140;
    after.alternate = true;
    record_history(h, before, false, kStart);

    const auto undone = step_history(h, HistoryDirection::Undo, after);
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(*undone, before);
    EXPECT_TRUE(can_redo(h));
    EXPECT_FALSE(can_undo(h));
    // The redo puts the undone document back on the undo side, which is why 0.3 is there again at
    // the end.
    const auto redone = step_history(h, HistoryDirection::Redo, *undone);
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(*redone, after);
    EXPECT_EQ(undo_levels(h), (std::vector<float>{0.3f}));
}

TEST(History, StepsEndAGestureAndClearingEmptiesBothSides) {
    History h;
    record_history(h, document(0.1f), true, kStart);
    ASSERT_TRUE(h.merge_timer.has_value());
    (void)step_history(h, HistoryDirection::Redo, document(0.2f));
    // Redo had nothing to return, yet the attempt still ended the gesture.
    EXPECT_FALSE(h.merge_timer.has_value());
    // The gesture that follows records again at once.
    record_history(h, document(0.2f), true, kStart + milliseconds(10));
    // The second recording came only 10 ms after the first, so a timer still running would have
    // merged it and left one entry.
    EXPECT_EQ(h.undo.size(), 2u);

    (void)step_history(h, HistoryDirection::Undo, document(0.3f));
    // Leaves undo entries and a running timer for the clear to remove.
    record_history(h, document(0.4f), true, kStart + milliseconds(20));
    clear_history(h);
    EXPECT_FALSE(can_undo(h));
    EXPECT_FALSE(can_redo(h));
    EXPECT_FALSE(h.merge_timer.has_value());
}

}  // namespace
}  // namespace player_kit
