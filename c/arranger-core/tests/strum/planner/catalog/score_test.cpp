#include "arranger/strum/planner/catalog/score.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/mix.hpp"

namespace arranger {
namespace {

using fret::StringState;
using K = StyleKind;
using sequencer::InstructionPart;

constexpr std::uint64_t kBar = 3840;

// Open E major: 0 2 2 1 0 0 (E B E G# B E), every string sounding.
HarmonicEntry e_major(std::string id, std::uint64_t start, std::uint64_t end) {
    HarmonicEntry entry;
    entry.identity = std::move(id);
    entry.chord = std::string(1, 'E');
    entry.start_tick = start;
    entry.end_tick = end;
    entry.fingering = {StringState::open(),     StringState::fretted(2), StringState::fretted(2),
                       StringState::fretted(1), StringState::open(),     StringState::open()};
    entry.pitches = {40, 47, 52, 56, 59, 64};
    return entry;
}

// Four strings (D G B E) of a D major grip: x x 0 2 3 2.
HarmonicEntry d_major(std::string id, std::uint64_t start, std::uint64_t end) {
    HarmonicEntry entry;
    entry.identity = std::move(id);
    entry.chord = std::string(1, 'D');
    entry.start_tick = start;
    entry.end_tick = end;
    entry.fingering = {StringState::muted(),    StringState::muted(),    StringState::open(),
                       StringState::fretted(2), StringState::fretted(3), StringState::fretted(2)};
    entry.pitches = {std::nullopt, std::nullopt, 50, 57, 62, 66};
    return entry;
}

GuitarRole role_of(std::uint8_t mode = kNoPlayingMode, std::uint8_t recipe = 0,
                   K kind = K::ModernPop) {
    GuitarRole role;
    role.manifest.catalog_recipe = kind;
    role.manifest.maximum_bpm = 120.0f;
    role.configuration.playing_mode = mode;
    role.configuration.looping = 0;
    role.time_mode = kTimeModeNormal;
    role.texture = recipe;
    return role;
}

GuitarScore score_of(std::vector<HarmonicEntry> entries, std::uint64_t length) {
    GuitarScore score;
    score.entries = std::move(entries);
    score.length_ticks = length;
    score.ticks_per_quarter = 960;
    score.policy_revision = kCatalogGuitarPolicy;
    return score;
}

CatalogStroke down(std::uint64_t tick, std::uint8_t kind = kStrokeAll, std::uint8_t set = 0,
                   std::uint8_t anchored = 0) {
    return {tick, kind, set, kDownStroke, anchored, anchored, 0};
}

RealizedStroke realized(std::uint64_t tick, std::vector<StrokeString> strings,
                        std::uint64_t limit = 100000, std::uint8_t direction = kDownStroke) {
    RealizedStroke stroke;
    stroke.stroke = {tick, kStrokeAll, 0, direction, 0, 0, 0};
    stroke.strings = std::move(strings);
    stroke.limit_tick = limit;
    return stroke;
}

std::vector<StrokeString> all_strings(bool up = false) {
    std::vector<StrokeString> strings;
    for (std::uint8_t s = 0; s < 6; ++s) strings.push_back({s, 0});
    if (up) std::reverse(strings.begin(), strings.end());
    return strings;
}

std::vector<std::uint8_t> played(const RealizedStroke& stroke) {
    std::vector<std::uint8_t> strings;
    for (const StrokeString& s : stroke.strings) strings.push_back(s.string);
    return strings;
}

// The default bounds (60, 6, 45, 3 ms) at 120 BPM and 960 per quarter.
const StrokeTicks kTicks{12, 116, 87, 6, 20};

TEST(StrokeTiming, DefaultBoundsInTicks) {
    EXPECT_EQ(stroke_ticks(role_of(), 960), kTicks);
    // Half time keeps the style's ceiling; double time caps it at 160 BPM.
    GuitarRole twice = role_of();
    twice.manifest.maximum_bpm = 200.0f;
    twice.time_mode = kTimeModeDouble;
    EXPECT_EQ(stroke_ticks(twice, 960).gate, 154u);  // ceil(60 x 160 x 960 / 60000)
}

TEST(StrokeTiming, RecoveryAndReplucking) {
    const LastStrikes none{};
    const RealizedStroke first = realized(0, all_strings());
    // Down after down: 12 x 5 + 87 + 6 x 5 = 177.
    EXPECT_TRUE(admit_stroke_timing(&first, none, realized(177, all_strings()), kTicks));
    EXPECT_FALSE(admit_stroke_timing(&first, none, realized(176, all_strings()), kTicks));
    // Up (last string the lowest) then down from the lowest: distance 0.
    const RealizedStroke up = realized(0, all_strings(true), 100000, kUpStroke);
    EXPECT_TRUE(admit_stroke_timing(&up, none, realized(147, all_strings()), kTicks));
    EXPECT_FALSE(admit_stroke_timing(&up, none, realized(146, all_strings()), kTicks));
    // No previous stroke: only gates and strikes count.
    LastStrikes last{};
    last[3] = 0;
    EXPECT_FALSE(admit_stroke_timing(nullptr, last, realized(100, {{3, 0}}), kTicks));
    EXPECT_FALSE(admit_stroke_timing(nullptr, last, realized(135, {{3, 0}}), kTicks));
    EXPECT_TRUE(admit_stroke_timing(nullptr, last, realized(136, {{3, 0}}), kTicks));
    // Each string keeps its gate before the limit: the sixth string strikes
    // at 60 and needs 176.
    EXPECT_TRUE(admit_stroke_timing(nullptr, none, realized(0, all_strings(), 176), kTicks));
    EXPECT_FALSE(admit_stroke_timing(nullptr, none, realized(0, all_strings(), 175), kTicks));
    // A stroke without strings is never admitted.
    EXPECT_FALSE(admit_stroke_timing(nullptr, none, realized(0, {}), kTicks));
}

TEST(CatalogRealization, DropsTakesBackOrRefuses) {
    GuitarRole role = role_of();
    role.configuration.pick_recovery_ms = 200;  // 384 ticks
    const GuitarScore score = score_of({e_major("a", 0, 1920), e_major("b", 1920, kBar)}, kBar);

    // A stroke 50 ticks after the first of its entry is dropped.
    std::vector<std::vector<CatalogStroke>> planned{{down(0, 0, 0, 1), down(50)},
                                                    {down(1920, 0, 0, 1)}};
    auto result = realize_catalog_strokes(score, role, planned);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    EXPECT_EQ(result->strokes.size(), 2u);
    EXPECT_EQ(result->omissions,
              (std::vector<OptionalOmission>{{"a",
                                              "authored role omitted by actual pick recovery, "
                                              "string gate or chord-change preparation",
                                              50}}));

    // The next entry's first stroke takes back a late unanchored one.
    planned = {{down(0, 0, 0, 1), down(1700)}, {down(1920, 0, 0, 1)}};
    result = realize_catalog_strokes(score, role, planned);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    ASSERT_EQ(result->strokes.size(), 2u);
    EXPECT_EQ(result->strokes[1].stroke.tick, 1920u);
    EXPECT_EQ(
        result->omissions,
        (std::vector<OptionalOmission>{
            {"a",
             "non-harmonic role yields to the next complete harmonic entry and physical recovery",
             1700}}));
    // Its strikes are forgotten: the first stroke's remain.
    EXPECT_EQ(result->strokes[1].snapshot[0], 0u);

    // An anchored one stays, and the entry is refused.
    planned = {{down(0, 0, 0, 1), down(1700, 0, 0, 1)}, {down(1920, 0, 0, 1)}};
    result = realize_catalog_strokes(score, role, planned);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error().to_string(),
        "guitar physical witness at tick 1920: complete harmonic entry cannot fit the declared "
        "sweep, minimum hold, same-string recovery or real hand-change boundary");
}

TEST(CatalogRealization, RestsAndEmptyEntries) {
    const GuitarRole role = role_of();
    GuitarScore score = score_of({e_major("a", 0, 1920), e_major("b", 1920, kBar)}, kBar);
    const std::vector<std::vector<CatalogStroke>> planned{{down(0, 0, 0, 1)}, {}};
    auto refused = realize_catalog_strokes(score, role, planned);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar physical witness at tick 1920: no concrete harmonic attack remains after "
              "instruction and hand admission");
    score.spans = {{1920, kBar, kSpanCompingRest}};
    EXPECT_TRUE(realize_catalog_strokes(score, role, planned).has_value());
    // A no-chord silence is no rest.
    score.spans = {{1920, kBar, kSpanNoChord}};
    EXPECT_FALSE(realize_catalog_strokes(score, role, planned).has_value());
    // A silence bounds the strokes before it.
    score.spans = {{100, 1920, kSpanNoChord}, {1920, kBar, kSpanCompingRest}};
    refused = realize_catalog_strokes(score, role, planned);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().tick, 0u);
}

TEST(CatalogRealization, ChordChangeBoundary) {
    // E major to D major: the hand needs 18 x 1 + 8 x 6 + 8 = 74 ms = 143
    // ticks before the next attack at 1920: the first chord's strokes end by
    // 1777. A six-string strum at 1600 sounds its last string by 1660 + 116.
    const GuitarRole role = role_of();
    const GuitarScore score = score_of({e_major("a", 0, 1920), d_major("b", 1920, kBar)}, kBar);
    std::vector<std::vector<CatalogStroke>> planned{{down(0, 0, 0, 1), down(1600)},
                                                    {down(1920, 0, 0, 1)}};
    auto result = realize_catalog_strokes(score, role, planned);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    ASSERT_EQ(result->strokes.size(), 3u);
    EXPECT_EQ(result->strokes[0].limit_tick, 1777u);
    EXPECT_EQ(result->strokes[1].limit_tick, 1777u);
    EXPECT_EQ(result->strokes[2].limit_tick, kBar);  // no loop: the entry's end
    EXPECT_TRUE(result->omissions.empty());
    planned[0][1].tick = 1602;
    result = realize_catalog_strokes(score, role, planned);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->strokes.size(), 2u);
    ASSERT_EQ(result->omissions.size(), 1u);
    EXPECT_EQ(result->omissions[0].tick, 1602u);
}

TEST(CatalogRealization, LoopClosure) {
    GuitarRole role = role_of();
    const GuitarScore score = score_of({e_major("a", 0, 1920), e_major("b", 1920, kBar)}, kBar);
    // A pick of the low string at 3710 holds its gate by the end; across the
    // loop it would be struck again at 3840, before 3710 + 116 + 20.
    const std::vector<std::vector<CatalogStroke>> late{
        {down(0, 0, 0, 1)}, {down(1920, 0, 0, 1), down(3710, kStrokeSingle, 0)}};
    const auto plain = realize_catalog_strokes(score, role, late);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->strokes.size(), 3u);
    EXPECT_TRUE(plain->omissions.empty());

    role.configuration.looping = 1;
    const auto looped = realize_catalog_strokes(score, role, late);
    ASSERT_TRUE(looped.has_value()) << looped.error().to_string();
    EXPECT_EQ(looped->strokes.size(), 2u);
    EXPECT_EQ(looped->omissions,
              (std::vector<OptionalOmission>{
                  {"b", "optional final role yields to real cyclic pick recovery", 3710}}));

    const std::vector<std::vector<CatalogStroke>> anchored{
        {down(0, 0, 0, 1)}, {down(1920, 0, 0, 1), down(3710, kStrokeSingle, 0, 1)}};
    const auto refused = realize_catalog_strokes(score, role, anchored);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar physical witness at tick 0: captured cyclic harmonic entries exceed physical "
              "recovery");
}

TEST(CatalogRealization, ModeSevenAlternatesSinglePicks) {
    const GuitarScore score = score_of({d_major("a", 0, kBar)}, kBar);
    std::vector<std::vector<CatalogStroke>> planned{
        {down(0, kStrokeSingle, 0, 1), down(960, kStrokeSingle), down(1920, kStrokeSingle)}};
    auto result = realize_catalog_strokes(score, role_of(7), planned);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    ASSERT_EQ(result->strokes.size(), 3u);
    EXPECT_EQ(played(result->strokes[0]), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(played(result->strokes[1]), (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(played(result->strokes[2]), (std::vector<std::uint8_t>{2}));
    // Unaccented picks after the first are delayed by 4 ms (8 ticks) here.
    EXPECT_EQ(result->strokes[1].stroke.tick, 968u);
    EXPECT_EQ(result->strokes[0].stroke.tick, 0u);

    // An accented pick on the bass string keeps it.
    planned[0][1].accent = 1;
    result = realize_catalog_strokes(score, role_of(7), planned);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(played(result->strokes[1]), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(played(result->strokes[2]), (std::vector<std::uint8_t>{3}));
    EXPECT_EQ(result->strokes[1].stroke.tick, 960u);
}

TEST(CatalogRealization, ModeSixPowerChordsInMetal) {
    // E major's lowest pair E-B is a fifth on adjacent strings.
    const GuitarScore score = score_of({e_major("a", 0, kBar)}, kBar);
    const std::vector<std::vector<CatalogStroke>> planned{{down(0, kStrokeAll, 0, 1)}};
    auto metal = realize_catalog_strokes(score, role_of(6, 16, K::HeavyMetal), planned);
    ASSERT_TRUE(metal.has_value());
    EXPECT_EQ(played(metal->strokes[0]), (std::vector<std::uint8_t>{0, 1}));
    auto pop = realize_catalog_strokes(score, role_of(6), planned);
    ASSERT_TRUE(pop.has_value());
    EXPECT_EQ(played(pop->strokes[0]).size(), 6u);
}

// Notes and touch.

double uniform(std::uint64_t seed, std::uint64_t salt, std::uint64_t index) {
    return static_cast<double>(base::mix(seed ^ salt ^ (index * 0x9E3779B97F4A7C15ULL)) >> 11) *
           0x1.0p-53;
}

TEST(CatalogNotes, RingShareAndGate) {
    EXPECT_EQ(catalog_ring_share(0), 85);
    EXPECT_EQ(catalog_ring_share(3), 55);
    EXPECT_EQ(catalog_ring_share(8), 95);
    EXPECT_EQ(catalog_ring_share(14), 40);
    EXPECT_EQ(catalog_ring_share(25), 95);
    EXPECT_EQ(catalog_ring_share(26), 85);

    // Recipe 3: 55 % of 480 ticks to the next stroke = 264.
    GuitarScore score = score_of({e_major("a", 0, kBar)}, kBar);
    std::vector<RealizedStroke> strokes{realized(0, {{1, 2}}, kBar), realized(480, {{4, 0}}, kBar)};
    ASSERT_TRUE(place_catalog_notes(score, role_of(kNoPlayingMode, 3), strokes).has_value());
    ASSERT_EQ(score.notes.size(), 2u);
    EXPECT_EQ(score.notes[0].end_tick, 264u);
    EXPECT_EQ(score.notes[1].end_tick, 480u + (kBar - 480) * 55 / 100);
    // A longer gate wins: 200 ms = 384 ticks.
    GuitarRole long_gate = role_of(kNoPlayingMode, 3);
    long_gate.configuration.min_gate_ms = 200;
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, long_gate, strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 384u);

    // Mode 3 lets a picked note ring to its limit; mode 2 keeps its share.
    strokes[0].limit_tick = 1500;
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role_of(3, 3), strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 1500u);
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role_of(2, 3), strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 264u);

    // Hand position 3 holds a ringing note to a sixteenth (or the gate).
    GuitarRole third = role_of(3, 3);
    third.configuration.hand_position = 3;
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, third, strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 240u);
    EXPECT_EQ(score.notes[1].end_tick, 480u + 240u);
}

TEST(CatalogNotes, RingCapsOfTheFigureModes) {
    // Modern pop in mode 6 caps an up stroke at 40 % of a quarter; a down
    // stroke rings its share (85 % of 3000).
    std::vector<RealizedStroke> strokes{realized(0, {{5, 0}}, kBar, kUpStroke),
                                        realized(3000, {{0, 0}}, kBar)};
    GuitarScore score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role_of(6), strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 384u);
    strokes[0].stroke.direction = kDownStroke;
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role_of(6), strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 2550u);
    // Outside modes 6 and 7 no cap applies.
    strokes[0].stroke.direction = kUpStroke;
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role_of(4), strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 2550u);
    // Funk: 24 % accented, 14 % otherwise.
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role_of(6, 3, K::Funk), strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 134u);
}

TEST(CatalogNotes, RepluckMargin) {
    // The same string again 130 ticks later, recipe 8 (95 %): the note ends
    // 20 ticks before the re-pluck, at 110.
    std::vector<RealizedStroke> strokes{realized(0, {{2, 2}}, kBar), realized(130, {{2, 2}}, kBar)};
    GuitarRole role = role_of(kNoPlayingMode, 8);
    role.configuration.min_gate_ms = 50;  // 96 ticks
    GuitarScore score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role, strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 110u);
    // With the 116-tick gate it is refused at the first strike.
    score = score_of({e_major("a", 0, kBar)}, kBar);
    const auto refused = place_catalog_notes(score, role_of(kNoPlayingMode, 8), strokes);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar physical witness at tick 0: per-string gate cannot retain the minimum after "
              "actual re-pluck/preparation");
    EXPECT_TRUE(score.notes.empty());
}

TEST(CatalogNotes, HoldsAndShots) {
    GuitarScore score = score_of({e_major("a", 0, kBar)}, kBar);
    score.instructions = {{0, 1000, 1, InstructionPart::Comping},
                          {1000, 1500, 0, InstructionPart::Comping},
                          {2000, 3000, 4, InstructionPart::Comping}};
    std::vector<RealizedStroke> strokes{realized(0, {{1, 2}}, kBar),
                                        realized(2000, {{4, 0}}, kBar)};
    ASSERT_TRUE(place_catalog_notes(score, role_of(kNoPlayingMode, 0), strokes).has_value());
    EXPECT_EQ(score.notes[0].end_tick, 1500u);  // through the continuation
    // A shot without chart pulse rings 85 % of a quarter.
    EXPECT_EQ(score.notes[1].end_tick, 2000u + 816u);
}

TEST(CatalogNotes, GesturesAndTouch) {
    // Mode 6, an unaccented down strum of five strings (A to high E of E
    // major) off the entry's start.
    GuitarRole role = role_of(6);
    role.configuration.intensity = 1.0f;
    GuitarScore score = score_of({e_major("a", 0, kBar)}, kBar);
    std::vector<StrokeString> five{{1, 2}, {2, 2}, {3, 1}, {4, 0}, {5, 0}};
    const std::vector<RealizedStroke> strokes{realized(480, five, kBar)};
    ASSERT_TRUE(place_catalog_notes(score, role, strokes).has_value());
    ASSERT_EQ(score.notes.size(), 5u);
    ASSERT_EQ(score.gestures.size(), 1u);
    const GuitarGesture& gesture = score.gestures[0];
    EXPECT_EQ(gesture.note_keys, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(gesture.onset_tick, 480u);
    EXPECT_EQ(gesture.last_onset_tick, 480u + 4 * 12);
    for (std::size_t o = 0; o < 5; ++o) {
        const GuitarNote& note = score.notes[o];
        EXPECT_EQ(note.start_tick, 480u + o * 12);
        EXPECT_EQ(note.string, five[o].string);
        EXPECT_EQ(note.fret, five[o].fret);
        EXPECT_EQ(note.entry_identity, "a");
        EXPECT_EQ(note.gesture_key, 0u);
        const double u = uniform(role.configuration.seed, 0x23AB1A2B000000ULL,
                                 std::uint64_t{five[o].string} ^ 480u);
        double v = 78.0 - static_cast<double>(o) * 2.2;
        if (note.pitch < 49) v -= 4.0;
        v += (u - 0.5) * 5.0;
        EXPECT_EQ(note.velocity, static_cast<int>(std::round(v))) << o;
    }
    EXPECT_EQ(score.notes[0].pitch, 47);  // below 49: 4 less

    // Intensity 0 scales the touch by 0.45; every velocity stays in 1..=127.
    role.configuration.intensity = 0.0f;
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, role, strokes).has_value());
    const double u = uniform(role.configuration.seed, 0x23AB1A2B000000ULL, 1u ^ 480u);
    EXPECT_EQ(score.notes[0].velocity,
              static_cast<int>(std::round((78.0 - 4.0 + (u - 0.5) * 5.0) * 0.45)));

    // Other modes: 96 accented, minus 1.5 per string, hand position 2 adds 15
    // on the first string of a down stroke.
    GuitarRole plain = role_of();
    plain.configuration.intensity = 1.0f;
    plain.configuration.hand_position = 2;
    std::vector<RealizedStroke> accented{realized(0, all_strings(), kBar)};
    accented[0].stroke.accent = 1;
    score = score_of({e_major("a", 0, kBar)}, kBar);
    ASSERT_TRUE(place_catalog_notes(score, plain, accented).has_value());
    for (std::size_t o = 0; o < 6; ++o) {
        const double w = uniform(plain.configuration.seed, 0x23AB192B000000ULL, o);
        EXPECT_EQ(
            score.notes[o].velocity,
            std::min(127, static_cast<int>(std::round(96.0 - 1.5 * o + (w - 0.5) * 6.0 + 15.0))));
    }
}

}  // namespace
}  // namespace arranger
