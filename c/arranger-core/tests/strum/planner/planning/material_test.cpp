/*
 * Tests the search that turns a song's chords into playable guitar entries, and the check that one
 * grip can follow another in time. Helpers build a song of equal chords and call the search as a
 * strum source, without anchors or tempo, or as a catalog source, with one anchor per concrete
 * chord and a tempo ceiling. Results are checked by per-entry rules, golden listings and a second
 * run, refusals by their exact text. The transition test finds limits by pairing an accepted
 * anchor with one a tick sooner that fails.
 */
#include "arranger/strum/planner/planning/material.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/strum/planner/preparation.hpp"
#include "golden/golden.hpp"

namespace arranger {
namespace {

using fret::StringState;
using sequencer::Song;
using sequencer::SongChord;

constexpr std::uint64_t kBar = 3840;

// Lays the chords end to end under one section that covers the whole song. With "C" and "G" at
// 1920 ticks each, the starts are 0 and 1920, the length 3840 and the ids chord-1 and chord-2.
Song song_of(const std::vector<std::string>& symbols, std::uint64_t chord_ticks = kBar) {
    Song song;
    song.time_signature = {4, 4};
    song.length_ticks = chord_ticks * symbols.size();
    song.sections.push_back({"verse", "A", 0, song.length_ticks, 1.0f, 10});
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        SongChord chord;
        chord.id = "chord-" + std::to_string(i + 1);
        chord.start_tick = i * chord_ticks;
        chord.length_ticks = chord_ticks;
        // No-chord labels skip the symbol parser and keep their text as written with an unknown
        // quality; a no-chord still takes an id and a time slot.
        if (symbols[i] == "N.C." || symbols[i] == "n.c.") {
            chord.symbol = symbols[i];
            chord.quality = sequencer::kUnknownChordQuality;
        } else {
            EXPECT_TRUE(sequencer::set_chord_symbol_text(chord, symbols[i]).has_value())
                << symbols[i];
        }
        song.chords.push_back(std::move(chord));
    }
    return song;
}

// Gives the catalog search its anchors. No-chords are left out because the anchor count has to
// equal the number of concrete chords, or the search refuses.
std::vector<std::uint64_t> starts(const Song& song) {
    std::vector<std::uint64_t> out;
    for (const SongChord& chord : song.chords) {
        if (!is_no_chord(chord)) out.push_back(chord.start_tick);
    }
    return out;
}

std::string failure(const std::expected<std::vector<HarmonicEntry>, GuitarCaptureError>& r) {
    return r ? std::string("ok") : r.error().to_string();
}

// The empty anchor list and the zero ceiling suffice because strum mode does not check transitions
// between chords.
std::expected<std::vector<HarmonicEntry>, GuitarCaptureError> strum(
    const Song& song, const GuitarConfiguration& configuration = {}) {
    return search_shared_material(song, configuration, MaterialMode::Strum, kMaterialVoicings, {},
                                  0, 0.0f);
}

std::expected<std::vector<HarmonicEntry>, GuitarCaptureError> catalog(
    const Song& song, const GuitarConfiguration& configuration = {}, float ceiling = 120.0f) {
    const std::vector<std::uint64_t> anchors = starts(song);
    return search_shared_material_catalog(song, configuration, anchors, anchors.size(), ceiling);
}

// Entries in a short readable form: chord, choice of count, frets (x muted).
std::string listing(const std::vector<HarmonicEntry>& entries) {
    // A line would look like "chord-1 G 0/8 320003 verse 0..3840". The golden files hold this
    // exact text, so a format change here means changing both of them.
    std::string text;
    for (const HarmonicEntry& e : entries) {
        text += e.identity + " " + e.chord + " " + std::to_string(e.voicing_index) + "/" +
                std::to_string(e.voicing_count) + " ";
        for (const StringState& s : e.fingering) {
            text += s.kind == fret::StringKind::Muted ? std::string("x") : std::to_string(s.fret);
        }
        text += " " + e.source_identity.value_or("-") + " " + std::to_string(e.start_tick) + ".." +
                std::to_string(e.end_tick) + (e.search_truncated ? " truncated" : "") + "\n";
    }
    return text;
}

TEST(SharedMaterial, EntriesOfAStrumSource) {
    const Song song = song_of({"G", "D/F#", "Em", "N.C.", "C"});
    const auto entries = strum(song);
    ASSERT_TRUE(entries.has_value()) << entries.error().to_string();
    ASSERT_EQ(entries->size(), 4u);  // the no-chord has no entry
    const GuitarConfiguration configuration;
    for (const HarmonicEntry& e : *entries) {
        EXPECT_GE(e.voicing_count, 1u);
        EXPECT_LE(e.voicing_count, kMaterialVoicings);
        EXPECT_LT(e.voicing_index, e.voicing_count);
        EXPECT_EQ(e.role_index, 0u);
        int sounding = 0;
        for (std::size_t s = 0; s < 6; ++s) {
            const StringState state = e.fingering[s];
            if (state.kind == fret::StringKind::Muted) {
                EXPECT_FALSE(e.pitches[s].has_value());
                continue;
            }
            ++sounding;
            ASSERT_TRUE(e.pitches[s].has_value());
            EXPECT_EQ(*e.pitches[s], configuration.open_pitches[s] + state.fret);
        }
        EXPECT_GE(sounding, configuration.min_strings);
    }
    // The slash bass sounds lowest: F# on D/F#.
    const HarmonicEntry& slash = (*entries)[1];
    // Strings run from the lowest up, so the first one with a pitch is the bass. Pitch modulo 12
    // counts from C, which makes F# 6: 42 % 12 = 6.
    for (std::size_t s = 0; s < 6; ++s) {
        if (slash.pitches[s]) {
            EXPECT_EQ(*slash.pitches[s] % 12, 6);
            break;
        }
    }
    EXPECT_EQ((*entries)[3].identity, "chord-5");
    EXPECT_EQ((*entries)[3].start_tick, 4 * kBar);
    EXPECT_GOLDEN("c/arranger-core/tests/golden/material_strum.txt", listing(*entries));

    // A capo raises every pitch and the entries are equal on a second run.
    GuitarConfiguration capo;
    capo.capo = 2;
    const auto raised = strum(song, capo);
    ASSERT_TRUE(raised.has_value());
    for (const HarmonicEntry& e : *raised) {
        for (std::size_t s = 0; s < 6; ++s) {
            if (e.pitches[s]) {
                // Frets are counted from the capo: with the capo at 2, a string tuned to 40 and
                // fretted at 3 sounds 45.
                EXPECT_EQ(*e.pitches[s], configuration.open_pitches[s] + 2 + e.fingering[s].fret);
            }
        }
    }
    EXPECT_EQ(strum(song), entries);
}

TEST(SharedMaterial, CatalogSource) {
    const Song song = song_of({"C", "Am", "C", "G7", "N.C."}, 1920);
    const auto entries = catalog(song);
    ASSERT_TRUE(entries.has_value()) << entries.error().to_string();
    ASSERT_EQ(entries->size(), 4u);
    // Equal symbols share one voicing list.
    EXPECT_EQ((*entries)[0].voicing_count, (*entries)[2].voicing_count);
    EXPECT_GOLDEN("c/arranger-core/tests/golden/material_catalog.txt", listing(*entries));
    EXPECT_EQ(catalog(song), entries);

    // The compact figure modes search stricter shapes: at least four strings
    // and the root in the bass.
    GuitarConfiguration figures;
    figures.playing_mode = 6;
    const auto strict = catalog(song, figures);
    ASSERT_TRUE(strict.has_value()) << strict.error().to_string();
    for (const HarmonicEntry& e : *strict) {
        int sounding = 0;
        std::optional<std::uint8_t> lowest;
        for (const auto& p : e.pitches) {
            if (!p) continue;
            ++sounding;
            if (!lowest) lowest = *p;
        }
        EXPECT_GE(sounding, 4) << e.chord;
        ASSERT_TRUE(lowest.has_value());
        // Covers just the root letters used in this song, C, A and G; another letter would need
        // its own branch, as anything else reads as G.
        const int root = e.chord[0] == 'C' ? 0 : e.chord[0] == 'A' ? 9 : 7;
        EXPECT_EQ(*lowest % 12, root) << e.chord;
    }
}

TEST(SharedMaterial, NoChordsRunNothing) {
    const Song song = song_of({"N.C.", "n.c."});
    // The lower-case label still reads as a no-chord.
    const auto entries = strum(song);
    ASSERT_TRUE(entries.has_value());
    EXPECT_TRUE(entries->empty());
    const auto none =
        search_shared_material(song, {}, MaterialMode::Catalog, kMaterialVoicings, {}, 0, 120.0f);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST(SharedMaterial, BoundsComeBeforeAnySearch) {
    // Unresolved chords would fail their search; the bounds fail first.
    Song song = song_of(std::vector<std::string>(65, "C"), 960);
    // Clearing the quality gives each chord an error of its own, so the message returned tells
    // which check ran first.
    for (SongChord& chord : song.chords) chord.quality = sequencer::kUnknownChordQuality;
    EXPECT_EQ(failure(strum(song)),
              "guitar bounded preparation: at most64 harmonic spans per canonical source");
    song.chords.pop_back();
    EXPECT_EQ(failure(strum(song)),
              "guitar chord chord-1 (C): unresolved evidence is not concrete guitar harmony");

    Song many = song_of(std::vector<std::string>(4097, "C"), 96);
    for (SongChord& chord : many.chords) chord.quality = sequencer::kUnknownChordQuality;
    const std::vector<std::uint64_t> anchors = starts(many);
    EXPECT_EQ(failure(search_shared_material(many, {}, MaterialMode::Catalog, kMaterialVoicings,
                                             anchors, anchors.size(), 120.0f)),
              "guitar bounded preparation: catalog source exceeds4096 harmonic spans");

    const Song two = song_of({"C", "G"});
    const std::vector<std::uint64_t> one{0};
    EXPECT_EQ(failure(search_shared_material(two, {}, MaterialMode::Catalog, kMaterialVoicings, one,
                                             1, 120.0f)),
              "guitar performance: catalog anchor count differs from concrete harmonic spans");
}

TEST(SharedMaterial, ChordErrors) {
    // Open strings only: F# major has no open tone to play.
    GuitarConfiguration open_only;
    // Fret 0 leaves just the open strings, which hold no C. The expected message names chord-1,
    // the first chord, so F# is not the one reported.
    open_only.highest_fret = 0;
    Song song = song_of({"C", "F#"});
    EXPECT_EQ(failure(strum(song, open_only)),
              "guitar chord chord-1 (C): bounded shared material search found no candidate; other "
              "fingerings may exist");
    // Overwrites just the text, after the helper has parsed a valid C. The search reads the symbol
    // again: the root C is split off and the rest, xyz, is refused.
    song.chords[0].symbol = "Cxyz";
    EXPECT_EQ(failure(strum(song)), "guitar chord chord-1 (Cxyz): unsupported chord quality: xyz");
}

TEST(SharedMaterial, RefusedNeighboursHaveNoRoute) {
    // Chords one tick apart can never be struck in time.
    Song song = song_of({"C", "G"}, 1);
    song.length_ticks = 2;
    const auto refused = catalog(song);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, GuitarCaptureError::Kind::PhysicalWitness);
    EXPECT_EQ(refused.error().to_string(),
              "guitar physical witness at tick 0: no complete shared candidate route fits minimum "
              "gates and real chord-change preparation at the captured ceiling");
    // The same on the first run alone and on the retry with 64 voicings.
    const std::vector<std::uint64_t> anchors{0, 1};
    // Allowing more voicings must not change the refusal: the gap of one tick, not the choice of
    // shapes, is what rules the route out.
    for (const std::uint64_t voicings : {kMaterialVoicings, kMaterialRetryVoicings}) {
        EXPECT_EQ(
            search_shared_material(song, {}, MaterialMode::Catalog, voicings, anchors, 2, 120.0f),
            refused);
    }
    // The strum road checks no transition.
    EXPECT_TRUE(strum(song).has_value());
}

TEST(SharedMaterial, SourceIdentityOfTheChordStart) {
    Song song = song_of({"C", "G", "Am"});
    // The first bar lies outside both sections, so its chord gets no identity. Tick 2 * kBar is
    // the end of intro and the start of outro, and goes to outro: ends are exclusive.
    song.sections = {{"intro", "I", kBar, 2 * kBar, 1.0f, 10},
                     {"outro", "O", 2 * kBar, 3 * kBar, 1.0f, 10}};
    const auto entries = strum(song);
    ASSERT_TRUE(entries.has_value());
    EXPECT_FALSE((*entries)[0].source_identity.has_value());
    EXPECT_EQ((*entries)[1].source_identity, "intro");
    EXPECT_EQ((*entries)[2].source_identity, "outro");
}

// C (x32010), C again, and Am (x02210) at 120 BPM and 960 per quarter:
// sweep 12, gate 116 ticks; C sounds strings 1 to 5.
TEST(MaterialTransition, SweepGatePickAndPreparation) {
    const fret::OpenPitches open{40, 45, 50, 55, 59, 64};
    const auto c = fret::realize_voicing(
        open, {StringState::muted(), StringState::fretted(3), StringState::fretted(2),
               StringState::open(), StringState::fretted(1), StringState::open()});
    const auto am = fret::realize_voicing(
        open, {StringState::muted(), StringState::open(), StringState::fretted(2),
               StringState::fretted(2), StringState::fretted(1), StringState::open()});
    ASSERT_TRUE(c && am);
    MaterialTransitionContext context;
    context.bounds = hand_bounds(GuitarConfiguration{});
    // At 120 BPM and 960 ticks per quarter a millisecond is 1.92 ticks, and times are rounded up:
    // 57 ms is 109.44, so 110 ticks, and 24 ms is 46.08, so 47.
    context.tempo_ceiling = 120.0f;
    context.ticks_per_quarter = 960;
    context.song_length = 3840;
    context.span_ends = {1000, 3840};

    // Same grip: gate end 48 + 116 = 164; the pick (57 ms = 110 ticks after
    // the sweep, 158) is earlier.
    context.anchors = {0, 164};
    EXPECT_TRUE(check_material_transition(context, 0, 1, *c, *c));
    context.anchors = {0, 163};
    EXPECT_FALSE(check_material_transition(context, 0, 1, *c, *c));
    // The chord must last through its gate.
    context.anchors = {0, 164};
    // The anchor is back at 164, which passed above, so the span ending one tick before the gate
    // is the sole cause.
    context.span_ends = {163, 3840};
    EXPECT_FALSE(check_material_transition(context, 0, 1, *c, *c));
    context.span_ends = {1000, 3840};

    // C to Am: two finger changes, 24 ms = 47 ticks after the gate.
    context.anchors = {0, 211};
    EXPECT_TRUE(check_material_transition(context, 0, 1, *c, *am));
    context.anchors = {0, 210};
    EXPECT_FALSE(check_material_transition(context, 0, 1, *c, *am));

    // Across the loop the next anchor lies a song length later.
    context.anchors = {0, 3700};
    EXPECT_FALSE(check_material_transition(context, 1, 0, *c, *am));
    // Now the gap is 3840 + 70 - 3630 = 280 ticks, and the gate ends at 3630 + 164 = 3794, inside
    // the span.
    context.anchors = {70, 3630};
    context.span_ends = {1000, 3840};
    EXPECT_TRUE(check_material_transition(context, 1, 0, *c, *am));

    // An all-open grip is ready after its own preparation from the onset:
    // the pick across the strings decides.
    const auto open_chord = fret::realize_voicing(
        open, {StringState::open(), StringState::open(), StringState::open(), StringState::open(),
               StringState::open(), StringState::open()});
    ASSERT_TRUE(open_chord);
    // Six strings sweep in 60 ticks, then the pick returns over five strings in 60 ms, or 116
    // ticks: 176 in all. That fits 45 ms with no string to cross and 57 ms with four, at 3 ms per
    // string.
    context.anchors = {0, 176};
    EXPECT_TRUE(check_material_transition(context, 0, 1, *open_chord, *open_chord));
    context.anchors = {0, 175};
    EXPECT_FALSE(check_material_transition(context, 0, 1, *open_chord, *open_chord));
    // Towards a pick of the top string the recovery (45 ms = 87 ticks after
    // the 60-tick sweep) comes before the gate ends: the open grip does not
    // wait for it.
    const auto top = fret::realize_voicing(
        open, {StringState::muted(), StringState::muted(), StringState::muted(),
               StringState::muted(), StringState::muted(), StringState::open()});
    ASSERT_TRUE(top);
    // 60 + 87 = 147, earlier than the gate end at 60 + 116 = 176. The stroke is still accepted
    // because the open grip has no fretted string to hold.
    context.anchors = {0, 147};
    EXPECT_TRUE(check_material_transition(context, 0, 1, *open_chord, *top));
    context.anchors = {0, 146};
    EXPECT_FALSE(check_material_transition(context, 0, 1, *open_chord, *top));
}

}  // namespace
}  // namespace arranger
