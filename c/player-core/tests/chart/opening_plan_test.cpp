// The plan of the opening take: the chart grid's song of "G | D/F# | Em C | D"
// at 106 BPM through the whole-song road with the `rock` style and the
// opening drums take's options, pinned as a readable dump with its digest.
#include <gtest/gtest.h>

#include "../parts/plan_dump.hpp"
#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "golden/golden.hpp"
#include "player/chart/grid.hpp"

namespace {

using arranger::AccompanimentPlan;
using arranger::GenerationOptions;

// The opening drums take, written out: the style's own feel, default seed,
// no offsets or locks, every part at its level, intensity 0.70, fill 0.44,
// humanize (1 - 0.70) x 0.18 + 0.16 in double stored as f32, chord-change
// accents, both variations 1, no touch, no keyboard.
GenerationOptions opening_options() {
    GenerationOptions options;
    options.feel_kind = 3;
    options.intensity = 0.70f;
    options.fill_level = 0.44f;
    options.humanize = static_cast<float>((1.0 - 0.70) * 0.18 + 0.16);
    options.chord_change_accents = 1;
    options.bass_variation = 1;
    options.drum_variation = 1;
    options.bass_touch = 0;
    options.drum_touch = 0;
    options.keyboard_mode = 3;
    return options;
}

sequencer::Song opening_song() {
    auto song = player::parse_chord_chart("G | D/F# | Em C | D", 106);
    EXPECT_TRUE(song.has_value());
    return song.value_or(sequencer::Song{});
}

AccompanimentPlan compose(const GenerationOptions& options) {
    auto plan = arranger::generate_accompaniment_for_style(opening_song(), "rock", options,
                                                           arranger::style_registry());
    EXPECT_TRUE(plan.has_value()) << plan.error().to_string();
    return plan.value_or(AccompanimentPlan{});
}

TEST(OpeningPlan, TheOpeningTakesPlan) {
    const GenerationOptions options = opening_options();
    EXPECT_EQ(options.humanize, 0.214f);
    const AccompanimentPlan plan = compose(options);
    EXPECT_EQ(plan.schema_version, 1u);
    EXPECT_EQ(plan.tempo_bpm, 106.0f);
    EXPECT_EQ(plan.time_signature, (sequencer::TimeSignature{4, 4}));
    EXPECT_EQ(plan.ticks_per_quarter, 960);
    EXPECT_EQ(plan.length_ticks, 15360u);
    EXPECT_TRUE(plan.notices.empty());
    EXPECT_EQ(plan.sampled_revision, std::optional<std::uint32_t>(3));
    ASSERT_TRUE(plan.style_manifest.has_value());
    EXPECT_EQ(plan.style_manifest->catalog_recipe, arranger::StyleKind::ClassicRock);
    ASSERT_TRUE(plan.timbre.has_value());
    EXPECT_EQ(plan.timbre->bass.instrument, arranger::BassInstrumentKind::Pick);
    EXPECT_EQ(plan.style_family, static_cast<std::uint8_t>(arranger::StyleFamily::Rock));
    EXPECT_FALSE(plan.guitar_capture || plan.chart_capture || plan.rhythm_capture ||
                 plan.keyboard || plan.sampled_seeds);

    // Fills only in the last bar, ending at the song's end.
    for (const auto& e : plan.drum_events) {
        if (e.fill) {
            EXPECT_GE(e.tick, 11520u);
            EXPECT_LE(e.tick + e.duration_ticks, 15360u);
        }
    }
    // Chord-change accents touch only the strokes around Em -> C at 9600.
    GenerationOptions plain = options;
    plain.chord_change_accents = 0;
    const AccompanimentPlan unaccented = compose(plain);
    ASSERT_EQ(unaccented.drum_events.size(), plan.drum_events.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plan.drum_events.size(); ++i) {
        if (plan.drum_events[i] == unaccented.drum_events[i]) continue;
        ++changed;
        EXPECT_GE(plan.drum_events[i].tick, 9000u);
        EXPECT_LE(plan.drum_events[i].tick, 9720u);
    }
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(plan.bass_events, unaccented.bass_events);

    // Each chord's first bass note on its bass: G, F#, E, C, D, picked.
    const char* const chords[] = {"G", "D/F#", "Em", "C", "D"};
    const int classes[] = {7, 6, 4, 0, 2};
    const sequencer::Song song = opening_song();
    ASSERT_EQ(song.chords.size(), 5u);
    for (std::size_t c = 0; c < 5; ++c) {
        const auto& chord = song.chords[c];
        EXPECT_EQ(chord.symbol, chords[c]);
        const arranger::BassEvent* first = nullptr;
        for (const auto& e : plan.bass_events) {
            if (e.pitch && e.chord_id == chord.id) {
                first = &e;
                break;
            }
        }
        ASSERT_NE(first, nullptr) << chords[c];
        EXPECT_EQ(*first->pitch % 12, classes[c]) << chords[c];
        EXPECT_EQ(first->articulation, 1) << chords[c];
    }
    EXPECT_GOLDEN("c/player-core/tests/golden/opening_plan.txt", player::testing::dump_plan(plan));
}

}  // namespace
