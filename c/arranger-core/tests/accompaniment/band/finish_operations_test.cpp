/*
 * Exercises the small helpers behind finishing a band, each on hand-made values without a full
 * song or plan. They cover stepping through events in a tick window, adding the style name to a
 * bass admission error, recognising a run of no-chord symbols and comparing optional key
 * annotations. Most of the cases sit on boundaries, such as window ends, near-miss spellings and
 * special float values.
 */
#include "arranger/accompaniment/band/finish_operations.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace arranger {
namespace {

TEST(FinishOperations, EventsInWindowStepThroughTheList) {
    // The ticks are deliberately out of order: the window takes 960, 500 and 1919 in list order.
    // Its start is inclusive and its end exclusive, so 500 is kept and 1920 is not, and an event
    // past the end must not stop the scan.
    std::vector<BassEvent> bass(5);
    const std::uint64_t ticks[] = {0, 960, 1920, 500, 1919};
    for (std::size_t i = 0; i < bass.size(); ++i) bass[i].tick = ticks[i];
    std::size_t cursor = 0;
    std::vector<std::uint64_t> seen;
    while (auto event = next_bass_event_in_window(bass, cursor, 500, 1920)) {
        seen.push_back(event->tick);
    }
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{960, 500, 1919}));
    EXPECT_EQ(cursor, bass.size());

    std::vector<DrumEvent> drums(3);
    drums[0].tick = 100;
    drums[1].tick = 200;
    drums[2].tick = 300;
    cursor = 0;
    const auto first = next_drum_event_in_window(drums, cursor, 200, 300);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->tick, 200u);
    // The cursor stands just after the hit at index 1, so the next call resumes at tick 300, which
    // the exclusive end rejects.
    EXPECT_EQ(cursor, 2u);
    EXPECT_FALSE(next_drum_event_in_window(drums, cursor, 200, 300).has_value());
    cursor = 0;
    EXPECT_FALSE(next_drum_event_in_window(drums, cursor, 300, 300).has_value());
}

TEST(FinishOperations, ChartBassAdmissionRefusalNamesTheStyle) {
    const BassAdmissionOutcome refused =
        std::unexpected(BassTempoRealizationError::active_tempo_removes_note());
    const auto annotated = annotate_chart_bass_admission_error(refused, "pop-rock");
    ASSERT_FALSE(annotated.has_value());
    EXPECT_EQ(annotated.error().to_string(),
              "invalid generation options: style pop-rock chart bass admission failed: "
              "active-tempo realization would remove an already selected maximum-tempo note");
    // The outcome has two layers: a success may hold no bass at all. That must pass through as a
    // success with an empty inner optional, not turn into an error.
    const BassAdmissionOutcome skipped = std::optional<AdmittedBass>{};
    const auto passed = annotate_chart_bass_admission_error(skipped, "pop-rock");
    ASSERT_TRUE(passed.has_value());
    EXPECT_FALSE(passed->has_value());
}

TEST(FinishOperations, RemainingChordsAreNoChord) {
    auto chord = [](const char* symbol, std::uint8_t quality) {
        sequencer::SongChord c;
        c.symbol = symbol;
        c.quality = quality;
        return c;
    };
    const std::uint8_t kFree = sequencer::kUnknownChordQuality;
    EXPECT_TRUE(remaining_chords_are_no_chord({}));
    EXPECT_TRUE(remaining_chords_are_no_chord(
        std::vector{chord("N.C.", kFree), chord(" n.c.\t", kFree), chord("\u00a0N.c.", kFree)}));
    // The symbol alone is not enough: one chord with quality 0 makes the whole list fail, even
    // though its text reads N.C.
    EXPECT_FALSE(
        remaining_chords_are_no_chord(std::vector{chord("N.C.", kFree), chord("N.C.", 0)}));
    EXPECT_FALSE(remaining_chords_are_no_chord(std::vector{chord("NC", kFree)}));
    EXPECT_FALSE(remaining_chords_are_no_chord(std::vector{chord("N.C.x", kFree)}));
}

TEST(FinishOperations, SongKeyBlocksEqual) {
    const sequencer::SongAnnotation a{"key", 1.5f, {1, 2}};
    auto changed = [&](auto change) {
        sequencer::SongAnnotation copy = a;
        change(copy);
        return std::optional<sequencer::SongAnnotation>(copy);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(song_key_blocks_equal(std::nullopt, std::nullopt));
    EXPECT_FALSE(song_key_blocks_equal(a, std::nullopt));
    EXPECT_FALSE(song_key_blocks_equal(std::nullopt, a));
    EXPECT_TRUE(song_key_blocks_equal(a, a));
    EXPECT_FALSE(song_key_blocks_equal(a, changed([](auto& s) { s.text = "Key"; })));
    EXPECT_FALSE(song_key_blocks_equal(a, changed([](auto& s) { s.value = 1.25f; })));
    EXPECT_FALSE(song_key_blocks_equal(a, changed([](auto& s) { s.bytes[1] = 3; })));
    EXPECT_FALSE(song_key_blocks_equal(a, changed([](auto& s) { s.bytes[0] = 0; })));
    const auto with_nan = changed([&](auto& s) { s.value = nan; });
    // Values compare as floats and not as bits, so a NaN block differs even from itself while -0.0
    // equals 0.0.
    EXPECT_FALSE(song_key_blocks_equal(with_nan, with_nan));
    EXPECT_TRUE(song_key_blocks_equal(changed([](auto& s) { s.value = -0.0f; }),
                                      changed([](auto& s) { s.value = 0.0f; })));
}

}  // namespace
}  // namespace arranger
