/*
 * Tests how a chart made up only of explicit no-chords becomes a guitar score, and how such a
 * score is recognised later. The tables start from one bar of silence, apply one mutation per row
 * and compare the full error text or a boolean, so a refusal is tied to its cause. Strum and
 * catalog policies take the same song through different limits, which is why rows carry a policy.
 * The last test leaves planning aside and asks a set of captured sources whether a role in them
 * carries a chart pulse.
 */
#include "arranger/strum/planner/planning/silent.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../admission/guitar_fixture.hpp"

namespace arranger {
namespace {

using sequencer::Song;
using sequencer::SongChord;

// The unknown quality matters as much as the symbol: a chord spelled "N.C." with a known quality
// does not count as a no-chord.
SongChord no_chord(std::string id, std::string symbol, std::uint64_t start, std::uint64_t length) {
    return SongChord{.id = std::move(id),
                     .symbol = std::move(symbol),
                     .source = "user",
                     .start_tick = start,
                     .length_ticks = length,
                     .quality = sequencer::kUnknownChordQuality};
}

// One bar of "N.C." written twice, the second time in lower case.
Song silent_song() {
    Song song;
    song.name = "Silence";
    song.length_ticks = 3840;
    song.sections = {{.id = "verse", .label = "Verse", .start_tick = 0, .end_tick = 3840}};
    // The chords meet at 1920 and end at 3840, the song's length, so the bar is covered without a
    // hole or a tail. The refusal rows below break one of these conditions at a time.
    song.chords = {no_chord("nc-1", "N.C.", 0, 1920), no_chord("nc-2", "n.c.", 1920, 1920)};
    return song;
}

// Folds success into an empty string so that accepted and refused songs can share one table. The
// last argument to the planner is the looping flag, here off.
std::string plan_text(const Song& song, std::uint32_t policy = kStrumGuitarPolicy) {
    const auto score = plan_silent_guitar(song, policy, 0);
    return score ? std::string() : score.error().to_string();
}

TEST(SilentGuitar, PlansContiguousNoChordSilence) {
    const auto score = plan_silent_guitar(silent_song(), kStrumGuitarPolicy, 1);
    // ASSERT stops the test before score is dereferenced. The streamed error() is evaluated only
    // when the assertion fails, so it is not called on a successful result.
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    // Each chord keeps its own span: the two neighbours have the same kind and touch at 1920, yet
    // they are not merged.
    EXPECT_EQ(score->spans,
              (std::vector<TickSpan>{{0, 1920, kSpanNoChord}, {1920, 3840, kSpanNoChord}}));
    EXPECT_TRUE(score->roles.empty());
    EXPECT_TRUE(score->notes.empty());
    EXPECT_EQ(score->length_ticks, 3840u);
    EXPECT_EQ(score->schema_revision, kGuitarSchemaOrdinary);
    EXPECT_EQ(score->policy_revision, kStrumGuitarPolicy);
    // silent_song() sets neither tempo nor resolution, so 120 and 960 are the song model's
    // defaults carried into the score.
    EXPECT_EQ(score->tempo, 120.0f);
    EXPECT_EQ(score->ticks_per_quarter, 960);
    // The stored witness is the verified one: the song's own tempo, no proofs.
    EXPECT_EQ(score->witness.tempo_ceiling, 120.0f);
    // This is the 1 passed as the planner's third argument.
    EXPECT_EQ(score->witness.looping, 1);
    EXPECT_FALSE(score->witness.min_pick_gap.has_value());
    EXPECT_TRUE(check_stored_admission(*score).has_value());
    EXPECT_TRUE(is_silent_guitar_score(*score));

    // The catalog policy keeps schema 1.
    const auto catalog = plan_silent_guitar(silent_song(), kCatalogGuitarPolicy, 0);
    ASSERT_TRUE(catalog.has_value()) << catalog.error().to_string();
    EXPECT_EQ(catalog->schema_revision, kGuitarSchemaOrdinary);
    EXPECT_EQ(catalog->policy_revision, kCatalogGuitarPolicy);
    EXPECT_EQ(catalog->witness.policy_revision, kCatalogGuitarPolicy);
}

TEST(SilentGuitar, Refusals) {
    // "contiguous" is expected when a chord is not a no-chord or does not start where the one
    // before it ended. "complete" is expected when the run stops short of the song's end, for
    // example at 1920 + 1000 = 2920 of 3840 ticks, or when there are no chords.
    const std::string contiguous =
        "guitar performance: harmonic silence requires contiguous explicit N.C. coverage";
    const std::string complete =
        "guitar performance: harmonic silence must cover the complete source";
    struct Case {
        const char* name;
        std::function<void(Song&)> mutate;
        std::uint32_t policy;
        std::string expected;
    };
    // The gap row starts the second chord at 1921 but shortens it to 1919 ticks, so it still ends
    // at 3840 and only the one-tick hole can cause the refusal.
    const Case cases[] = {
        {"padded spelling", [](Song& s) { s.chords[1].symbol = " N.C. "; }, 1, ""},
        {"a gap", [](Song& s) { s.chords[1] = no_chord("nc-2", "N.C.", 1921, 1919); }, 1,
         contiguous},
        {"a real chord",
         [](Song& s) {
             s.chords[1].symbol = "C";
             s.chords[1].quality = 0;
         },
         1, contiguous},
        {"a label that is not N.C.", [](Song& s) { s.chords[1].symbol = "N.C"; }, 1, contiguous},
        {"out of order", [](Song& s) { std::swap(s.chords[0], s.chords[1]); }, 1, contiguous},
        {"short coverage", [](Song& s) { s.chords[1].length_ticks = 1000; }, 1, complete},
        {"no chords", [](Song& s) { s.chords.clear(); }, 1, complete},
        {"song validation", [](Song& s) { s.tempo_bpm = 400.0f; }, 1,
         "guitar song: invalid song model: tempo 400 must be finite and in 20..=320 BPM"},
        {"capacity before validation",
         [](Song& s) {
             // Two faults at once: a tempo of 400 and an id of 1025 bytes. The expected text names
             // the id, so the size limits must be checked before the song model.
             s.tempo_bpm = 400.0f;
             s.chords[0].id = std::string(1025, 'n');
         },
         1, "guitar bounded preparation: source identity/chord text"},
        {"3/4 on the strum road",
         [](Song& s) {
             // A 3/4 bar has 3 × 960 = 2880 ticks. Length, section end and second chord (1920 +
             // 960) all move there, so the coverage stays complete and only the meter is left to
             // refuse.
             s.time_signature = {3, 4};
             s.length_ticks = 2880;
             s.sections[0].end_tick = 2880;
             s.chords[1].length_ticks = 960;
         },
         1, "guitar currently supports phase-aware 4/4; encountered 3/4"},
        {"3/4 on the catalog road",
         [](Song& s) {
             s.time_signature = {3, 4};
             s.length_ticks = 2880;
             s.sections[0].end_tick = 2880;
             s.chords[1].length_ticks = 960;
         },
         2, ""},
        {"no such policy", [](Song&) {}, 3,
         "guitar performance: unsupported guitar schema/policy revision"},
    };
    for (const Case& c : cases) {
        // A fresh song per row keeps one mutation from leaking into the next.
        Song song = silent_song();
        c.mutate(song);
        EXPECT_EQ(plan_text(song, c.policy), c.expected) << c.name;
    }
}

TEST(SilentGuitar, RecognisesOnlySilence) {
    const GuitarScore silent = *plan_silent_guitar(silent_song(), kStrumGuitarPolicy, 0);
    struct Case {
        const char* name;
        std::function<void(GuitarScore&)> mutate;
        bool silent;
    };
    // The changed spans show how strict the test is: starting the second span at 1921 leaves one
    // tick uncovered, and that is enough. A comping rest is silent too, but its kind is not
    // harmonic silence.
    const Case cases[] = {
        {"as planned", [](GuitarScore&) {}, true},
        {"empty and of no length",
         [](GuitarScore& s) {
             // With no length there is nothing to cover, so no spans is full coverage. The next
             // row keeps the 3840 ticks and fails for the same empty list.
             s.spans.clear();
             s.length_ticks = 0;
         },
         true},
        {"empty with a length", [](GuitarScore& s) { s.spans.clear(); }, false},
        {"a comping rest", [](GuitarScore& s) { s.spans[1].kind = kSpanCompingRest; }, false},
        {"a gap", [](GuitarScore& s) { s.spans[1].start = 1921; }, false},
        {"not from 0", [](GuitarScore& s) { s.spans[0].start = 1; }, false},
        {"short", [](GuitarScore& s) { s.spans[1].end = 3000; }, false},
        {"a role", [](GuitarScore& s) { s.roles.push_back(guitar_fixture::pop_role(1)); }, false},
        {"an entry", [](GuitarScore& s) { s.entries.emplace_back(); }, false},
    };
    for (const Case& c : cases) {
        GuitarScore score = silent;
        c.mutate(score);
        EXPECT_EQ(is_silent_guitar_score(score), c.silent) << c.name;
    }
}

TEST(SilentGuitar, ChartPulseOfCapturedSources) {
    CapturedSourceScores sources;
    EXPECT_FALSE(any_source_uses_chart_pulse(sources));
    // A source without a score has no roles to look at and must be passed over, not treated as
    // pulsed.
    sources["a-disabled"] = CapturedSourceScore{std::nullopt, 0, 3840};
    EXPECT_FALSE(any_source_uses_chart_pulse(sources));
    GuitarScore plain = guitar_fixture::two_bars(kCatalogGuitarPolicy).score;
    sources["b-plain"] = CapturedSourceScore{plain, 0, 7680};
    EXPECT_FALSE(any_source_uses_chart_pulse(sources));
    GuitarScore pulsed = plain;
    // The pulse goes on the second role only, so a search that looked just at the first role of
    // each score would miss it.
    pulsed.roles.push_back(pulsed.roles[0]);
    pulsed.roles[1].chart_pulse = ChartPulse{1, 0};
    sources["c-pulsed"] = CapturedSourceScore{pulsed, 0, 7680};
    EXPECT_TRUE(any_source_uses_chart_pulse(sources));
}

}  // namespace
}  // namespace arranger
