#include "arranger/comp/keys/phrasing.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "arranger/comp/keys/harmony.hpp"
#include "base/mix.hpp"
#include "chart.hpp"

namespace arranger {
namespace {

using keys_test::bars_song;
using keys_test::chart_song;
using keys_test::ChartShape;

// Plain controls: no randomness in timing, no dynamics.
KeyboardControls plain(KeyboardPattern pattern, std::uint8_t mode) {
    KeyboardControls c;
    c.intensity = 0.0f;
    c.pattern = pattern;
    c.mode = mode;
    return c;
}

std::expected<KeyboardPerformance, std::string> phrase(const sequencer::Song& song,
                                                       const KeyboardControls& controls) {
    const auto chords = keyboard_harmony(song);
    if (!chords) return std::unexpected(chords.error());
    return phrase_keyboard_part(song, *chords, controls);
}

std::vector<std::uint64_t> starts(const KeyboardPerformance& p) {
    std::vector<std::uint64_t> out;
    for (const KeyboardNote& n : p.notes) out.push_back(n.start);
    return out;
}

// The error text of a result, empty on success.
template <typename T>
std::string error_text(const std::expected<T, std::string>& result) {
    return result ? std::string() : result.error();
}

// The hit hash of chord k at a tick.
std::uint32_t hit_hash(std::uint64_t k, std::uint64_t seed, std::uint64_t tick) {
    return static_cast<std::uint32_t>(base::mix(k * base::kGolden + (std::rotl(tick, 25) ^ seed)));
}

// Broken comping away from a driving section strikes one note on every grid
// onset, so the notes show the grid.
TEST(KeysPhrasing, GridOfSimpleAndCompoundMeters) {
    struct Case {
        std::uint8_t numerator, denominator;
        float time_factor;
        std::uint32_t feel;
        std::vector<std::uint64_t> starts;
    };
    const Case cases[] = {
        {4, 4, 1.0f, 0, {0, 480, 960, 1440, 1920, 2400, 2880, 3360}},
        {4, 4, 0.5f, 0, {0, 960, 1920, 2880}},
        {4, 4, 1.0f, 1, {0, 640, 960, 1600, 1920, 2560, 2880, 3520}},  // swing 2:1
        {4, 4, 1.0f, 2, {0, 640, 960, 1600, 1920, 2560, 2880, 3520}},  // triplet
        {6, 8, 1.0f, 1, {0, 480, 960, 1440, 1920, 2400}},              // compound: never swung
        {5, 8, 1.0f, 0, {0, 240, 480, 720, 960, 1200, 1440, 1680, 1920, 2160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.numerator} << "/" << int{c.denominator} << " x"
                                        << c.time_factor << " feel " << c.feel);
        ChartShape shape;
        shape.numerator = c.numerator;
        shape.denominator = c.denominator;
        KeyboardControls controls = plain(KeyboardPattern::Broken, 1);
        controls.time_factor = c.time_factor;
        controls.feel = {c.feel, 2.0f};
        const auto p = phrase(bars_song({"C"}, shape), controls);
        ASSERT_TRUE(p.has_value()) << p.error();
        EXPECT_EQ(starts(*p), c.starts);
    }
    KeyboardControls sixteenths = plain(KeyboardPattern::Broken, 1);
    sixteenths.time_factor = 2.0f;
    const auto p = phrase(bars_song({"C"}), sixteenths);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->notes.size(), 16u);
}

TEST(KeysPhrasing, ChordStartingOffTheGridStrikesAtItsStart) {
    const auto p = phrase(chart_song({{"C", 700}, {"F", 3140}}), plain(KeyboardPattern::Broken, 1));
    ASSERT_TRUE(p.has_value());
    const std::vector<std::uint64_t> all = starts(*p);
    EXPECT_EQ(std::vector<std::uint64_t>(all.begin() + 2, all.begin() + 4),
              (std::vector<std::uint64_t>{700, 960}));
}

TEST(KeysPhrasing, HitsOfOneChordStayFiftyMillisecondsApart) {
    // At 320 BPM 50 ms are 256 ticks: of sixteenth onsets only every other strikes.
    ChartShape fast;
    fast.tempo_bpm = 320.0f;
    KeyboardControls controls = plain(KeyboardPattern::Broken, 1);
    controls.time_factor = 2.0f;
    const auto p = phrase(bars_song({"C"}, fast), controls);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(starts(*p), (std::vector<std::uint64_t>{0, 480, 960, 1440, 1920, 2400, 2880, 3360}));
}

TEST(KeysPhrasing, PatternsChooseWhatStrikes) {
    // Comp in mode 0: one full chord per bar of the chord.
    const auto comp = phrase(chart_song({{"C", 7680}}), plain(KeyboardPattern::Comp, 0));
    ASSERT_TRUE(comp.has_value());
    EXPECT_EQ(starts(*comp), (std::vector<std::uint64_t>{0, 0, 0, 3840, 3840, 3840}));
    // Pad in mode 2: the full chord, then its upper two notes at mid-bar.
    const auto pad = phrase(bars_song({"C"}), plain(KeyboardPattern::Pad, 2));
    ASSERT_TRUE(pad.has_value());
    ASSERT_EQ(pad->notes.size(), 5u);
    EXPECT_EQ(starts(*pad), (std::vector<std::uint64_t>{0, 0, 0, 1920, 1920}));
    EXPECT_EQ(pad->notes[3].pitch, 64);
    EXPECT_EQ(pad->notes[4].pitch, 67);
    // Pad notes last 98% of the way to the next hit.
    EXPECT_EQ(pad->notes[0].end, 1881u);
    EXPECT_EQ(pad->notes[4].end, 1920u + 1881u);
}

TEST(KeysPhrasing, StabsAreCappedAtTwoFifthsOfAQuarter) {
    const auto p = phrase(chart_song({{"C", 500}, {"C", 1000}}), plain(KeyboardPattern::Stabs, 0));
    ASSERT_TRUE(p.has_value());
    ASSERT_EQ(p->notes.size(), 6u);
    EXPECT_EQ(p->notes[0].end, 245u);         // 49% of 500
    EXPECT_EQ(p->notes[3].end, 500u + 384u);  // 49% of 1000 is more than 384
    EXPECT_TRUE(p->dampers.empty());
}

TEST(KeysPhrasing, RollsAndDynamicsTimingAreCappedAtASixthOfTheNote) {
    // One full pad hit on C3 E4 G4 C5 at 120 BPM (1.92 ticks per ms); pads last
    // 98% of the chord. Returns the note starts.
    const auto starts_of = [](std::uint64_t length, KeyboardTouch touch, float dynamics) {
        const sequencer::Song song = chart_song({{"C", length}});
        KeyboardControls c = plain(KeyboardPattern::Pad, 0);
        c.touch = touch;
        c.dynamics = dynamics;
        const auto p = phrase_keyboard_part(song, {{"C", {48, 64, 67, 72}, 0, length}}, c);
        return p ? starts(*p) : std::vector<std::uint64_t>{};
    };
    // A roll steps by 21 ms (round(40.32) = 40 ticks) ...
    EXPECT_EQ(starts_of(3840, KeyboardTouch::Rolled, 0.0f),
              (std::vector<std::uint64_t>{0, 40, 80, 120}));
    // ... but by at most a sixth of the note: 98% of 192 is 188, a sixth 31.
    EXPECT_EQ(starts_of(192, KeyboardTouch::Rolled, 0.0f),
              (std::vector<std::uint64_t>{0, 31, 62, 93}));
    // Dynamics 1 leads with the lowest note: the top waits 3.8 ms (7 ticks),
    // the inner notes 2.4 ms (5 ticks); dynamics -1 leads with the top: the
    // inner notes wait 5.5 ms (11), the lowest 10.5 ms (20).
    EXPECT_EQ(starts_of(3840, KeyboardTouch::Plain, 1.0f),
              (std::vector<std::uint64_t>{0, 5, 5, 7}));
    EXPECT_EQ(starts_of(3840, KeyboardTouch::Plain, -1.0f),
              (std::vector<std::uint64_t>{0, 11, 11, 20}));
    // A note of 98% of 31 = 30 ticks waits at most 5.
    EXPECT_EQ(starts_of(31, KeyboardTouch::Plain, 1.0f), (std::vector<std::uint64_t>{0, 5, 5, 5}));
    EXPECT_EQ(starts_of(31, KeyboardTouch::Plain, -1.0f), (std::vector<std::uint64_t>{0, 5, 5, 5}));
}

TEST(KeysPhrasing, DampersFollowTheDynamics) {
    struct Case {
        float tempo;
        float dynamics;
        KeyboardSpan damper;
    };
    // The damper goes down a sixteenth after the chord (60 ticks at 960 per
    // quarter) and up a twelfth before its end (80), each shifted by 18 ms
    // times |dynamics|, at most a 32nd (30) going down and a 24th (40) going up.
    // At 120 BPM 18 ms are 35 ticks: the down shift is capped, the up shift not;
    // at 150 BPM 43 ticks: both are capped; half the dynamics gives 17 ticks.
    const Case cases[] = {
        {120.0f, 0.0f, {60, 3760}}, {120.0f, 1.0f, {90, 3725}}, {120.0f, -1.0f, {30, 3795}},
        {120.0f, 0.5f, {77, 3743}}, {150.0f, 1.0f, {90, 3720}}, {150.0f, -1.0f, {30, 3800}},
    };
    for (const Case& c : cases) {
        KeyboardControls controls = plain(KeyboardPattern::Comp, 1);
        controls.dynamics = c.dynamics;
        ChartShape shape;
        shape.tempo_bpm = c.tempo;
        const auto p = phrase(bars_song({"C"}, shape), controls);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->dampers, std::vector<KeyboardSpan>{c.damper}) << c.tempo << " " << c.dynamics;
    }
    // No damper for a chord shorter than a quarter, for stabs, or staccato.
    auto p = phrase(chart_song({{"C", 959}}), plain(KeyboardPattern::Comp, 1));
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->dampers.empty());
    KeyboardControls staccato = plain(KeyboardPattern::Comp, 1);
    staccato.touch = KeyboardTouch::Staccato;
    p = phrase(bars_song({"C"}), staccato);
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->dampers.empty());
}

TEST(KeysPhrasing, VelocitiesOfPlainHits) {
    // Comp with a sure pickup over C4 E4 G4: the full chord at 0 and at the
    // half bar, an upper dyad off the beat at 3360. Base 35 (no section, no
    // intensity); an accented (on-beat) hit adds hash mod 9 + 9, another hash
    // mod 9 - 4; the low note -10, inner -3, top +3. The hashes mod 9 of
    // seed 77 at these ticks are 8, 7 and 5.
    ASSERT_EQ(hit_hash(0, 77, 0) % 9, 8u);
    ASSERT_EQ(hit_hash(0, 77, 1920) % 9, 7u);
    ASSERT_EQ(hit_hash(0, 77, 3360) % 9, 5u);
    KeyboardControls controls = plain(KeyboardPattern::Comp, 1);
    controls.fill = 1.0f;
    controls.seed = 77;
    ChartShape no_sections;
    no_sections.section_role.reset();
    const auto p = phrase(bars_song({"C", "C"}, no_sections), controls);
    ASSERT_TRUE(p.has_value());
    const struct {
        std::uint64_t start;
        std::uint8_t pitch, velocity, hand;
    } expected[] = {
        {0, 60, 42, kLeftHand},     {0, 64, 49, kRightHand},    {0, 67, 55, kRightHand},
        {1920, 60, 41, kLeftHand},  {1920, 64, 48, kRightHand}, {1920, 67, 54, kRightHand},
        {3360, 64, 33, kRightHand}, {3360, 67, 39, kRightHand},
    };
    ASSERT_GT(p->notes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const KeyboardNote& n = p->notes[i];
        EXPECT_EQ(n.start, expected[i].start) << i;
        EXPECT_EQ(n.pitch, expected[i].pitch) << i;
        EXPECT_EQ(n.velocity, expected[i].velocity) << i;
        EXPECT_EQ(n.hand, expected[i].hand) << i;
    }
    EXPECT_EQ(p->notes[std::size(expected)].start, 3840u);  // the next chord
}

TEST(KeysPhrasing, VelocitiesAreClampedToEighteenThroughOneHundredNineteen) {
    // One full, accented comp hit on C3 E4 G4 C5 at tick 0. Seed 0 gives the
    // hit hash 0 mod 9, so the accent adds exactly 9.
    ASSERT_EQ(hit_hash(0, 0, 0) % 9, 0u);
    const auto velocities = [](std::uint8_t section, float intensity, float dynamics,
                               KeyboardTouch touch) {
        ChartShape shape;
        shape.section_role = section;
        const sequencer::Song song = bars_song({"C"}, shape);
        KeyboardControls c = plain(KeyboardPattern::Comp, 0);
        c.intensity = intensity;
        c.dynamics = dynamics;
        c.touch = touch;
        c.strict_timing = true;
        const auto p = phrase_keyboard_part(song, {{"C", {48, 64, 67, 72}, 0, 3840}}, c);
        std::vector<int> out;
        if (p) {
            for (const KeyboardNote& n : p->notes) out.push_back(n.velocity);
        }
        return out;
    };
    // Driving section, full intensity: base 41 + 52 = 93, accent 9, staccato
    // accent 13; then C3 anchor +8 low -10 = 113, inner +2 -3 = 114, top +4 +3
    // = 122 -> 119.
    EXPECT_EQ(velocities(3, 1.0f, 1.0f, KeyboardTouch::Staccato),
              (std::vector<int>{113, 114, 114, 119}));
    // Quiet section: base 28, accent 9, legato -22 low / -17 others, dynamics
    // -1: C3 anchor -4 low -10 = 1 -> 18, inner -8 -3 = 9 -> 18, top +5 +3 = 28.
    EXPECT_EQ(velocities(1, 0.0f, -1.0f, KeyboardTouch::Legato),
              (std::vector<int>{18, 18, 18, 28}));
}

TEST(KeysPhrasing, NoChordRestsWhateverThePattern) {
    for (const KeyboardPattern pattern : {KeyboardPattern::Comp, KeyboardPattern::Broken,
                                          KeyboardPattern::Stabs, KeyboardPattern::Pad}) {
        const auto p = phrase(bars_song({"C", "N.C.", "G"}), plain(pattern, 2));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->rests, (std::vector<KeyboardSpan>{{3840, 7680}}));
        for (const KeyboardSpan& d : p->dampers) EXPECT_TRUE(d.end <= 3840 || d.start >= 7680);
        for (const KeyboardNote& n : p->notes) EXPECT_TRUE(n.end <= 3840 || n.start >= 7680);
    }
}

TEST(KeysPhrasing, Limits) {
    // At 24 ticks per quarter in x/32 every tick is a sixteenth-of-a-unit onset.
    ChartShape dense;
    dense.ticks_per_quarter = 24;
    dense.numerator = 32;
    dense.denominator = 32;
    dense.tempo_bpm = 20.0f;
    KeyboardControls busy = plain(KeyboardPattern::Broken, 1);
    busy.time_factor = 2.0f;
    EXPECT_EQ(error_text(phrase(chart_song({{"C", 262143}}, dense), busy)), "");
    EXPECT_EQ(error_text(phrase(chart_song({{"C", 262144}}, dense), busy)),
              "Keyboard arrangement exceeds the event limit.");

    // One onset per 3-tick bar of 1/32, four keys each.
    ChartShape tiny = dense;
    tiny.numerator = 1;
    KeyboardControls pad = plain(KeyboardPattern::Pad, 0);
    pad.time_factor = 0.5f;
    EXPECT_EQ(error_text(phrase(chart_song({{"Cmaj7", 3 * 65536}}, tiny), pad)), "");
    EXPECT_EQ(error_text(phrase(chart_song({{"Cmaj7", 3 * 65537}}, tiny), pad)),
              "Too many keyboard notes.");

    // A voiced chord past the end of the song.
    const sequencer::Song song = bars_song({"C"});
    std::vector<KeyboardChord> chords = *keyboard_harmony(song);
    chords[0].end = 4000;
    EXPECT_EQ(error_text(phrase_keyboard_part(song, chords, plain(KeyboardPattern::Comp, 1))),
              "range 0..4000 is outside timeline 0..3840");
}

}  // namespace
}  // namespace arranger
