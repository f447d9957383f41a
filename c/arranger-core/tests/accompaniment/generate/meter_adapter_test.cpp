/*
 * Exercises the adapter that stands between the compatibility generator and the finished
 * accompaniment, first through its small pieces and then through the whole-song and re-take calls.
 * Most plan tests compose a plan from the same short chart, change the song or the plan, and
 * compare the adapter's error text or the resulting events. The adapter validates and reorders an
 * existing plan, so a composed plan must exist before it is called. The whole-song call then adds
 * a bass reference step after it.
 */
#include "arranger/accompaniment/generate/meter_adapter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/accompaniment/band/compose.hpp"
#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/build_variant.hpp"
#include "arranger/accompaniment/generate/catalog_reference.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/orderings.hpp"
#include "arranger/style/builtin.hpp"
#include "engine/plan_fixtures.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;

// "G | D/F# | Em C | D" at `tempo`.
sequencer::Song opening_song(float tempo = 106.0f) {
    sequencer::Song song = plan_testing::written_song({"G", "D/F#", "Em", "D"});
    song.tempo_bpm = tempo;
    // The Em gives up half its bar to make room for the C; at full length the two would overlap
    // and the adapter would refuse the song.
    song.chords[2].length_ticks = kBar / 2;
    sequencer::SongChord c = song.chords[2];
    c.id = "c5";
    c.start_tick = 2 * kBar + kBar / 2;
    EXPECT_TRUE(sequencer::set_chord_symbol_text(c, "C").has_value());
    // Inserting before the D keeps the vector in start order, which leaves G at index 0, D/F# at 1
    // and D at 4 for the tests that edit chords by index.
    song.chords.insert(song.chords.begin() + 3, c);
    return song;
}

// Runs the generator alone, without the adapter or the bass reference step. A failure is recorded
// as non-fatal, because gtest's ASSERT macros cannot be used in a function that returns a value;
// the caller then goes on with a default plan.
AccompanimentPlan composed(const sequencer::Song& song, const StyleManifest& manifest,
                           const GenerationOptions& options = {}) {
    auto plan = generate_compatibility_accompaniment(
        song, resolve_generation_style(manifest.id.text(), manifest), options, nullptr, false,
        1.0f);
    EXPECT_TRUE(plan.has_value()) << plan.error().to_string();
    return plan.value_or(AccompanimentPlan{});
}

// Success gives an empty text, so one string comparison covers both outcomes and a mismatch prints
// the error itself.
std::string failure(const std::expected<AccompanimentPlan, BandError>& result) {
    return result ? std::string() : result.error().to_string();
}

TEST(MeterAdapterPieces, SectionsOnTheClock) {
    // A span holds its start on the clock, then the start and end of the source ticks it covers.
    // Source ticks 1000 to 2000 are in no span, so they take up no time on the clock.
    const std::vector<ClockSpan> spans{{0, 0, 1000}, {1000, 2000, 3000}};
    const std::vector<sequencer::SongSection> sections{
        {"a", "A", 500, 2500, 1.0f, 3},   // straddles both spans
        {"b", "B", 1200, 1800, 0.5f, 4},  // inside the gap
        {"c", "C", 2000, 3000, 2.0f, 5},
    };
    // Section A's end at 2500 lies 500 ticks into the second span, which begins at clock tick
    // 1000, so it moves to 1500. B has no tick left on the clock and disappears. Label, kind and
    // the remaining values are carried over.
    const auto moved = sections_on_clock(sections, spans);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], (sequencer::SongSection{"a", "A", 500, 1500, 1.0f, 3}));
    EXPECT_EQ(moved[1], (sequencer::SongSection{"c", "C", 1000, 2000, 2.0f, 5}));
}

TEST(MeterAdapterPieces, PaddingNotesAndChordOrder) {
    // The whole prefix with its colon must match: the first two notes go, while the shorter "chord
    // meter-pad" stays, as do the empty note and the note about an ordinary chord.
    std::vector<std::string> notes{"chord meter-padding:", "chord meter-padding: x",
                                   "chord meter-pad", "chord c1 (G?) kept", ""};
    drop_meter_padding_notes(notes);
    EXPECT_EQ(notes, (std::vector<std::string>{"chord meter-pad", "chord c1 (G?) kept", ""}));
    sequencer::SongChord a, b;
    a.start_tick = 5;
    b.start_tick = 5;
    // Equal starts must compare false both ways; a sort needs a strict order, and a comparison
    // that accepts ties would break that requirement.
    EXPECT_FALSE(chord_start_order(&a, &b));
    b.start_tick = 6;
    EXPECT_TRUE(chord_start_order(&a, &b));
    EXPECT_FALSE(chord_start_order(&b, &a));
}

TEST(MeterAdapterPieces, ClockRefusesOverlappingChords) {
    sequencer::Song song = opening_song();
    auto clock = build_meter_adapter_clock(song);
    ASSERT_TRUE(clock.has_value()) << clock.error().to_string();
    // A song without meter points gets one span that maps its full length onto itself, and the
    // song comes back unchanged.
    EXPECT_EQ(clock->spans, (std::vector<ClockSpan>{{0, 0, song.length_ticks}}));
    EXPECT_EQ(clock->song, song);
    // Written out of order, the chords are checked in start order: touching
    // spans pass, one tick of overlap does not.
    std::swap(song.chords[0], song.chords[4]);
    EXPECT_TRUE(build_meter_adapter_clock(song).has_value());
    song.chords[4].length_ticks += 1;  // G now reaches into D/F#
    auto refused = build_meter_adapter_clock(song);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "invalid song model: phase-aware harmony must not contain overlapping chord spans");
}

// Most cases break several rules at once, so the message that comes back shows which check runs
// first. Reordering the adapter's checks would change these texts even if each check still worked.
TEST(MeterAdapter, RefusalsInOrder) {
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    const sequencer::Song song = opening_song();
    const AccompanimentPlan plan = composed(song, manifest);
    const std::string meter =
        "invalid song model: meter maps and playback instructions require a meter-aware "
        "generation adapter; this compatibility generator cannot discard musical timing";
    struct Case {
        const char* name;
        // Each edit works on fresh copies of the song and plan, so no case sees another's changes.
        void (*edit)(sequencer::Song&, AccompanimentPlan&);
        std::string expected;
    };
    const Case cases[] = {
        {"instructions first",
         [](sequencer::Song& s, AccompanimentPlan& p) {
             // Playback instructions win over ALT TIME with meter points, which would otherwise
             // give the message of the next case.
             s.playback_instructions.push_back({0, 960, 0, sequencer::InstructionPart::Drums});
             s.meter_points.push_back({0, 0, {4, 4}, {}});
             p.options.alt_time = 1;
         },
         meter},
        {"ALT TIME over meter points",
         [](sequencer::Song& s, AccompanimentPlan& p) {
             // The lock would also fail here, since the plan's tempo of 107 differs from the
             // song's 106, but ALT TIME is refused before locks are looked at.
             s.meter_points.push_back({0, 0, {4, 4}, {}});
             p.options.alt_time = 2;
             p.options.bass_locked = 1;
             p.tempo_bpm = 107.0f;
         },
         "invalid generation options: ALT TIME is unavailable for songs with meter maps or "
         "playback instructions"},
        {"lock off the song's clock",
         [](sequencer::Song& s, AccompanimentPlan& p) {
             // The locked plan is one tick longer than the song. The song's 300 BPM is also beyond
             // the style's 200, so this fixes the lock check ahead of the style's tempo check.
             p.options.drums_locked = 1;
             p.length_ticks += 1;
             s.tempo_bpm = 300.0f;
         },
         "locked accompaniment is incompatible: tempo, meter, resolution, and length must match "
         "the song"},
        {"style tempo",
         [](sequencer::Song& s, AccompanimentPlan&) {
             // One BPM above the limit, with the D/F# moved onto the G as well: the tempo is
             // refused before the overlap is noticed.
             s.tempo_bpm = 201.0f;
             s.chords[1].start_tick = 0;
         },
         "invalid generation options: style `rock` supports 70.0..=200.0 BPM, not 201.0 BPM"},
        {"style meter",
         [](sequencer::Song& s, AccompanimentPlan&) {
             s.time_signature = {13, 8};
         },
         "invalid generation options: style `rock` does not support 13/8"},
        {"overlapping chords",
         [](sequencer::Song& s, AccompanimentPlan&) {
             // The overlap is reported although meter points are present too. With the chords
             // intact, as in the last case, the meter points are what is refused.
             s.chords[1].start_tick = 0;
             s.meter_points.push_back({0, 0, {4, 4}, {}});
         },
         "invalid song model: phase-aware harmony must not contain overlapping chord spans"},
        {"meter points",
         [](sequencer::Song& s, AccompanimentPlan&) {
             s.meter_points.push_back({0, 0, {4, 4}, {}});
         },
         meter},
    };
    for (const Case& c : cases) {
        sequencer::Song edited = song;
        AccompanimentPlan taken = plan;
        c.edit(edited, taken);
        EXPECT_EQ(failure(generate_meter_aware_accompaniment(edited, taken, manifest)), c.expected)
            << c.name;
    }
}

TEST(MeterAdapter, DropsPaddingNotesAndRestoresOrders) {
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    const sequencer::Song song = opening_song();
    const AccompanimentPlan plan = composed(song, manifest);
    // With fewer than two drum events the swap below would change nothing, and the test could not
    // show that order is restored.
    ASSERT_GE(plan.drum_events.size(), 2u);
    AccompanimentPlan taken = plan;
    taken.notices = {"chord meter-padding: c9", "kept"};
    std::swap(taken.drum_events.front(), taken.drum_events.back());
    auto adapted = generate_meter_aware_accompaniment(song, taken, manifest);
    ASSERT_TRUE(adapted.has_value()) << failure(adapted);
    EXPECT_EQ(adapted->notices, std::vector<std::string>{"kept"});
    // Matching the untouched plan shows that the swapped events were sorted back and that none was
    // lost or altered on the way.
    EXPECT_EQ(adapted->drum_events, plan.drum_events);
    // A plan that fails validation is not returned.
    taken = plan;
    taken.length_ticks = 0;
    EXPECT_FALSE(generate_meter_aware_accompaniment(song, taken, manifest).has_value());
}

// The drummer's recovery is checked, not enforced: strokes closer than a
// hand can play are refused, none is dropped.
TEST(MeterAdapter, DrumRecoveryIsACheckOnly) {
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    const sequencer::Song song = opening_song();
    AccompanimentPlan plan = composed(song, manifest);
    DrumEvent roll = plan.drum_events.front();
    roll.piece = sequencer::DrumPiece::HighTom;
    roll.duration_ticks = 10;
    // Adds ten high tom strokes at ticks 4000 to 4090, each 10 ticks after the last.
    for (std::uint64_t tick = 4000; tick < 4100; tick += 10) {
        roll.tick = tick;
        plan.drum_events.push_back(roll);
    }
    // The strokes were appended at the end of the list. Sorting them into place rules out the
    // event order as the cause of the refusal.
    sort_drum_events_by_tick_piece(plan.drum_events);
    auto adapted = generate_meter_aware_accompaniment(song, plan, manifest);
    ASSERT_FALSE(adapted.has_value());
    // Through the re-take road the error comes back alone.
    GenerationOptions locked;
    locked.drums_locked = 1;
    // Locking the drums carries the crowded roll over from the previous plan. Drums composed
    // afresh would replace it, and the error could not occur.
    auto road = regenerate_accompaniment_for_style(song, "rock", locked, plan, style_registry());
    ASSERT_FALSE(road.has_value());
    EXPECT_EQ(road.error(), adapted.error());
}

// Every built-in style at its minimum, preferred and maximum tempo: the
// whole-song road composes the opening chart, the adapter hands the
// generator's plan back unchanged, and the bass at the song's tempo is
// written as the bass at the reference tempo.
TEST(MeterAdapter, EveryBuiltInStyleAtItsTempoLimits) {
    const StyleRegistry& registry = style_registry();
    // The styles are walked by casting 0 up to the count, which needs the enum values to run
    // without gaps from zero.
    for (std::size_t k = 0; k < kStyleKindCount; ++k) {
        const StyleManifest manifest = builtin_manifest(static_cast<StyleKind>(k));
        for (const float tempo :
             {manifest.minimum_bpm, manifest.preferred_bpm, manifest.maximum_bpm}) {
            const sequencer::Song song = opening_song(tempo);
            const std::string where = fmt::format("{} at {}", manifest.id.text(), tempo);
            const AccompanimentPlan plan = composed(song, manifest);
            auto adapted = generate_meter_aware_accompaniment(song, plan, manifest);
            ASSERT_TRUE(adapted.has_value()) << where << ": " << failure(adapted);
            // Full equality holds because the generator's events are already in the adapter's
            // order and its notices contain none that the adapter drops.
            EXPECT_EQ(*adapted, plan) << where;

            sequencer::Song fastest = song;
            // Only the tempo differs between the two songs, so any difference in the bass comes
            // from the tempo alone.
            fastest.tempo_bpm = catalog_bass_reference_tempo(tempo, 0, manifest.maximum_bpm);
            const AccompanimentPlan reference = composed(fastest, manifest);
            // Equal sizes must be asserted before the loop, which uses one index for both lists.
            ASSERT_EQ(plan.bass_events.size(), reference.bass_events.size()) << where;
            for (std::size_t i = 0; i < plan.bass_events.size(); ++i) {
                BassEvent a = plan.bass_events[i];
                BassEvent b = reference.bass_events[i];
                // Copying the length leaves the other fields to be compared.
                a.duration_ticks = b.duration_ticks;  // lengths are the tempo's own
                EXPECT_EQ(a, b) << where << " event " << i;
            }

            auto road = generate_accompaniment_for_style(song, manifest.id.text(), {}, registry);
            EXPECT_TRUE(road.has_value()) << where << ": " << failure(road);
        }
    }
}

TEST(WholeSongRoad, RefusalsAndResult) {
    const StyleRegistry& registry = style_registry();
    const sequencer::Song song = opening_song();
    GenerationOptions locked;
    // A lock needs an earlier plan to copy the track from, and this call takes none, so it refuses
    // instead of ignoring the lock.
    locked.bass_locked = 1;
    EXPECT_EQ(failure(generate_accompaniment_for_style(song, "rock", locked, registry)),
              "invalid generation options: track locks require "
              "regenerate_accompaniment_for_style and a previous plan");
    EXPECT_FALSE(generate_accompaniment_for_style(song, "no-such-style", {}, registry).has_value());
    sequencer::Song fast = song;
    // Half a BPM over the maximum of 200 is enough to be refused: the limit is compared without
    // rounding.
    fast.tempo_bpm = 200.5f;
    EXPECT_EQ(failure(generate_accompaniment_for_style(fast, "rock", {}, registry)),
              "invalid generation options: style `rock` supports 70.0..=200.0 BPM, not 200.5 BPM");

    // The road is the generator, the adapter and the bass reference.
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    // The expected plan is built by hand from the generator and the bass step. The adapter call
    // can be left out because it returns such a plan unchanged, as the test over the built-in
    // styles checks.
    AccompanimentPlan expected = composed(song, manifest);
    ASSERT_TRUE(apply_catalog_bass_reference(song, expected, manifest).has_value());
    auto plan = generate_accompaniment_for_style(song, "rock", {}, registry);
    ASSERT_TRUE(plan.has_value()) << failure(plan);
    EXPECT_EQ(*plan, expected);

    // Overlapping chords are refused after the generator composed.
    sequencer::Song overlapping = song;
    // The D/F# now starts one tick before the G has ended, the smallest possible overlap.
    overlapping.chords[1].start_tick -= 1;
    EXPECT_EQ(failure(generate_accompaniment_for_style(overlapping, "rock", {}, registry)),
              "invalid song model: phase-aware harmony must not contain overlapping chord spans");

    // A re-take keeps the locked bass of the previous plan.
    GenerationOptions retake;
    retake.bass_locked = 1;
    // The new seed makes the re-take compose different drums. Without that difference, an equal
    // bass would not show that the lock did anything.
    retake.seed = 5;
    auto again = regenerate_accompaniment_for_style(song, "rock", retake, *plan, registry);
    ASSERT_TRUE(again.has_value()) << failure(again);
    EXPECT_EQ(again->bass_events, plan->bass_events);
    EXPECT_NE(again->drum_events, plan->drum_events);
}

}  // namespace
}  // namespace arranger

namespace arranger {
namespace {

// The standalone program links the default variant: a style without a
// catalog composition recipe is not refused by the adapter.
TEST(MeterAdapter, TheStandaloneVariantKeepsStylesWithoutACatalogRecipe) {
    EXPECT_FALSE(plugin_build_variant());
    StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    const sequencer::Song song = opening_song();
    const AccompanimentPlan plan = composed(song, manifest);
    // The recipe is removed after composing, so the generator still worked with the full style and
    // the adapter is the one step that sees a style without a recipe.
    manifest.catalog_recipe = StyleKind::NoStyle;
    EXPECT_EQ(failure(generate_meter_aware_accompaniment(song, plan, manifest)), "");
}

}  // namespace
}  // namespace arranger
