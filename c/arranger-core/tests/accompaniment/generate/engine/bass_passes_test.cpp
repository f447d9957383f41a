// Bass placement, legato release, variation and embellishment.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/bass_embellish.hpp"
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "arranger/accompaniment/generate/engine/bass_vary.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/bassline/line.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

constexpr std::uint8_t kLegato = static_cast<std::uint8_t>(BassArticulation::Legato);
constexpr std::uint8_t kSustain = static_cast<std::uint8_t>(BassArticulation::Sustain);
constexpr std::uint8_t kFinger = static_cast<std::uint8_t>(BassArticulation::Finger);

// Velocity is left at the event's default, which the tests below take to be 100. The chord id is
// set only when a name is given; variation and embellishment look up the chord through it, so
// their tests pass one.
BassEvent note(std::uint64_t tick, std::uint64_t duration, std::optional<std::uint8_t> pitch,
               std::uint8_t role = kBassRoleRoot, std::uint8_t articulation = kFinger,
               const char* chord = nullptr) {
    BassEvent e;
    e.tick = tick;
    e.duration_ticks = duration;
    e.pitch = pitch;
    e.role = role;
    e.articulation = articulation;
    if (chord != nullptr) e.chord_id = chord;
    return e;
}

// Two 4/4 bars at 120 BPM: "C" then "G", one section.
sequencer::Song two_bars() {
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    song.chords[1].symbol = "G";
    return song;
}

// The gap shrinks linearly with intensity, from 12 to 8 ms for legato and from 8 to 4 ms for
// sustain, and is rounded to the nearest tick. A short note is lengthened up to that gap: 1920 -
// 15 = 1905. Where the next note does not qualify, the length of 100 stays.
TEST(ReleaseBassLegato, GapsBeforeTheNextNote) {
    struct Case {
        const char* name;
        std::uint8_t articulation;
        float intensity;
        std::uint64_t next_tick;
        std::uint8_t next_role;
        bool next_pitched;
        std::uint64_t duration;
    };
    // 120 BPM, 960 per quarter: 8 ms is 15.36 ticks, 12 ms 23.04, 4 ms 7.68.
    const Case cases[] = {
        {"legato at intensity 1: 15 ticks", kLegato, 1.0f, 1920, 0, true, 1905},
        {"legato at intensity 0: 23 ticks", kLegato, 0.0f, 1920, 0, true, 1897},
        {"sustain at intensity 1: 8 ticks", kSustain, 1.0f, 1920, 0, true, 1912},
        {"sustain at intensity 0: 15 ticks", kSustain, 0.0f, 1920, 0, true, 1905},
        {"finger notes keep their length", kFinger, 1.0f, 1920, 0, true, 100},
        {"next in the next chord", kSustain, 1.0f, 3900, 0, true, 100},
        {"next on the chord's end", kLegato, 1.0f, 3840, 0, true, 3825},
        {"next a ghost repeat", kSustain, 1.0f, 1920, kBassRoleGhost, true, 100},
        {"next unpitched", kLegato, 1.0f, 1920, 0, false, 100},
        {"next on the same tick", kLegato, 1.0f, 0, 0, true, 100},
    };
    const sequencer::Song song = two_bars();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GenerationOptions policy;
        policy.intensity = c.intensity;
        std::vector<BassEvent> events{
            note(0, 100, 36, 0, c.articulation),
            note(c.next_tick, 100, c.next_pitched ? std::optional<std::uint8_t>(40) : std::nullopt,
                 c.next_role)};
        release_bass_legato(song, policy, events);
        EXPECT_EQ(events[0].duration_ticks, c.duration);
        EXPECT_EQ(events[1].duration_ticks, 100u);
    }
    // A note is never held past the next one, and a section end bounds it.
    GenerationOptions policy;
    // The note already reaches past the next start, so it is cut to exactly 1920 and gets no gap.
    std::vector<BassEvent> long_note{note(0, 3000, 36, 0, kLegato), note(1920, 100, 40)};
    release_bass_legato(song, policy, long_note);
    EXPECT_EQ(long_note[0].duration_ticks, 1920u);
    sequencer::Song sectioned = two_bars();
    // The section ends at 1000, before the next note at 1920, so the first note is not stretched
    // towards it even though both lie in the same chord.
    sectioned.sections = {{"a", "A", 0, 1000, 1.0f, 10}, {"b", "B", 1000, 7680, 1.0f, 10}};
    std::vector<BassEvent> split{note(0, 100, 36, 0, kLegato), note(1920, 100, 40)};
    release_bass_legato(sectioned, policy, split);
    EXPECT_EQ(split[0].duration_ticks, 100u);
    // An unpitched note is left alone.
    std::vector<BassEvent> rest{note(0, 100, std::nullopt, 0, kLegato), note(1920, 100, 40)};
    release_bass_legato(song, policy, rest);
    EXPECT_EQ(rest[0].duration_ticks, 100u);
}

// Leaves catalog_recipe alone, which keeps these settings on the legacy path; the catalog case
// below sets that field itself.
GrooveSettings legacy_settings(std::uint8_t phrase_recipe, BassPattern pattern) {
    GrooveSettings settings;
    settings.phrase_recipe = phrase_recipe;
    settings.engine.bass_pattern = pattern;
    return settings;
}

TEST(PlaceBassEvents, ChordLimitOrderAndOverlapTrim) {
    const sequencer::Song song = two_bars();
    GenerationOptions policy;
    // Without humanizing, ticks stay as written and the durations can be compared exactly.
    policy.humanize = 0.0f;
    // The notes are out of order and three share tick 960, so both sort keys are exercised. The
    // note at 3000 asks for 2000 ticks but has only 840 before its chord ends at 3840, and it is
    // cut in every case.
    const std::vector<BassEvent> line{note(3000, 2000, 40),
                                      note(960, 2000, 43),
                                      note(960, 100, 36),
                                      note(960, 100, std::nullopt),
                                      note(2000, 500, 38, kBassRoleGhost),
                                      note(5760, 500, 38, 0, kLegato),
                                      note(6720, 500, 43)};
    struct Case {
        const char* name;
        GrooveSettings settings;
        std::vector<std::uint64_t> durations;
    };
    GrooveSettings catalog = legacy_settings(kNoPhraseRecipe, BassPattern::neutral);
    catalog.catalog_recipe = StyleKind::ClassicRock;
    // Trimming cuts the rest and the 36 on tick 960 to 1, the shortest length, since another note
    // starts on the same tick. The 43 keeps 2000 and rings over the ghost at 2000, because ghosts
    // do not end a note and the next one that does is at 3000. Legato release then turns the 500
    // at 5760 into 6720 - 5760 - 17 = 943.
    const Case cases[] = {
        {"legacy without phrase recipe keeps overlaps",
         legacy_settings(kNoPhraseRecipe, BassPattern::neutral),
         {100, 100, 2000, 500, 840, 500, 500}},
        {"a phrase recipe trims them",
         legacy_settings(3, BassPattern::neutral),
         {1, 1, 2000, 500, 840, 500, 500}},
        {"jazz_walking trims them",
         legacy_settings(kNoPhraseRecipe, BassPattern::jazz_walking),
         {1, 1, 2000, 500, 840, 500, 500}},
        // Intensity 0.82: 8.72 ms is 16.74 ticks, 17.
        {"a catalog recipe trims and releases legato", catalog, {1, 1, 2000, 500, 840, 943, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BassEvent> events = line;
        place_bass_events(song, c.settings, policy, events);
        std::vector<std::uint64_t> ticks;
        std::vector<std::uint64_t> durations;
        for (const BassEvent& e : events) {
            ticks.push_back(e.tick);
            durations.push_back(e.duration_ticks);
        }
        // (tick, pitch) with the rest lowest; 3000 ends at its chord's end.
        EXPECT_EQ(ticks, (std::vector<std::uint64_t>{960, 960, 960, 2000, 3000, 5760, 6720}));
        EXPECT_FALSE(events[0].pitch);
        EXPECT_EQ(events[1].pitch, 36);
        EXPECT_EQ(events[2].pitch, 43);
        EXPECT_EQ(durations, c.durations);
    }
}

TEST(PlaceBassEvents, HumanizedTimesStayInTheWrittenChord) {
    const sequencer::Song song = two_bars();
    GrooveSettings settings = legacy_settings(kNoPhraseRecipe, BassPattern::neutral);
    settings.engine.humanize_scale = 2.0f;
    settings.engine.velocity_variation = {30, 0};
    GenerationOptions policy;
    policy.humanize = 1.0f;
    std::vector<BassEvent> line;
    // These thirteen notes run from 3700 to 3832, all in the last ticks of the first chord, and
    // each is written longer than the room it has. A late shift or an uncut length would cross
    // 3840, which the checks below would show.
    for (std::uint64_t t = 3700; t < 3840; t += 11) line.push_back(note(t, 500, 40));
    const std::vector<BassEvent> written = line;
    place_bass_events(song, settings, policy, line);
    int louder_or_softer = 0;
    for (const BassEvent& e : line) {
        EXPECT_LE(e.tick + e.duration_ticks, 3840u);
        EXPECT_GE(e.duration_ticks, 1u);
        // The amount of variation depends on the humanizer, so the test only asks that some
        // velocity has moved away from 100.
        louder_or_softer += e.velocity != 100 ? 1 : 0;
    }
    EXPECT_GT(louder_or_softer, 0);
    // The catalog clock's timing replaces the drum rule, the rest is the same.
    const CatalogClock clock = *uniform_catalog_clock(song);
    std::vector<BassEvent> on_clock = written;
    place_bass_events_on_clock(song, settings, policy, on_clock, clock, song);
    // The bass takes its timing from the drum humanizer, so a bass note and a drum hit written on
    // one tick are moved by the same rule.
    const rhythm::Humanizer h = drum_humanizer(song, settings, policy);
    for (std::size_t i = 0; i < written.size(); ++i) {
        bool found = false;
        // Placement sorts the events, and humanized ticks may change their order, so each expected
        // tick is searched for instead of being matched by index.
        for (const BassEvent& e : on_clock) {
            found = found || e.tick == humanized_catalog_tick(clock, song, h, written[i].tick);
        }
        EXPECT_TRUE(found) << written[i].tick;
    }
}

// The fields that the variation and embellishment tests compare, in the order tick, duration,
// pitch, role, velocity. Articulation and chord id are not part of it.
struct Extra {
    std::uint64_t tick;
    std::uint64_t duration;
    std::optional<std::uint8_t> pitch;
    std::uint8_t role;
    std::uint8_t velocity;

    bool operator==(const Extra&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Extra.
// The int conversions keep 8-bit values from being printed as characters, and a rest prints as
// p-1.
void PrintTo(const Extra& e, std::ostream* os) {
    *os << "{" << e.tick << " +" << e.duration << " p" << (e.pitch ? int{*e.pitch} : -1) << " r"
        << int{e.role} << " v" << int{e.velocity} << "}";
}

std::vector<Extra> summary(const std::vector<BassEvent>& events) {
    std::vector<Extra> out;
    for (const BassEvent& e : events) {
        out.push_back({e.tick, e.duration_ticks, e.pitch, e.role, e.velocity});
    }
    return out;
}

// Half notes on the roots: C2 (36) in bar 1, G2 (43) in bar 2, velocity 100.
std::vector<BassEvent> roots() {
    return {note(0, 1920, 36, 0, kFinger, "chord-1"), note(1920, 1920, 36, 0, kFinger, "chord-1"),
            note(3840, 1920, 43, 0, kFinger, "chord-2"),
            note(5760, 1920, 43, 0, kFinger, "chord-2")};
}

TEST(VaryBass, OneFifthOrThirdPerBarBySeedClass) {
    const sequencer::Song song = two_bars();
    GrooveSettings settings;
    GenerationOptions policy;
    // The events are taken by value, so each run starts from an unvaried line, but policy is
    // captured by reference and keeps the seed and variation of the last run.
    auto run = [&](std::uint64_t seed_class, std::uint8_t variation,
                   std::vector<BassEvent> events) {
        policy.seed = kDefaultGenerationSeed + seed_class;
        policy.bass_variation = variation;
        vary_bass(song, settings, policy, events);
        return summary(events);
    };
    // Seed class 0 leaves the line alone even at variation 2, and variation 0 does so even in
    // class 1.
    EXPECT_EQ(run(0, 2, roots()), summary(roots()));
    EXPECT_EQ(run(1, 0, roots()), summary(roots()));
    // Class 1: the fifth 1.5 beats in (G 31 nearest C2, D 38 nearest G2),
    // lasting 3/4 of the room to the next note, at 0.84 of the velocity; the
    // note before is cut.
    EXPECT_EQ(run(1, 1, roots()), (std::vector<Extra>{{0, 1440, 36, 0, 100},
                                                      {1440, 360, 31, 1, 84},
                                                      {1920, 1920, 36, 0, 100},
                                                      {3840, 1440, 43, 0, 100},
                                                      {5280, 360, 38, 1, 84},
                                                      {5760, 1920, 43, 0, 100}}));
    // Class 2: the third 2.5 beats in (E 40 near the second C2; B 47 near G2),
    // up to the chord's end.
    EXPECT_EQ(run(2, 1, roots()), (std::vector<Extra>{{0, 1920, 36, 0, 100},
                                                      {1920, 480, 36, 0, 100},
                                                      {2400, 1080, 40, 3, 84},
                                                      {3840, 1920, 43, 0, 100},
                                                      {5760, 480, 43, 0, 100},
                                                      {6240, 1080, 47, 3, 84}}));
    // A nearby off-beat note is replaced in place, keeping its time, length
    // and velocity; ghost repeats are looked past.
    std::vector<BassEvent> busy = roots();
    busy.insert(busy.begin() + 1, note(1450, 50, 38, kBassRoleGhost, kFinger, "chord-1"));
    busy.insert(busy.begin() + 2, note(1470, 70, 41, kBassRoleOther, kFinger, "chord-1"));
    busy[2].velocity = 77;
    const auto replaced = run(1, 1, busy);
    // Six notes went in; bar 1 replaces one and bar 2 gains its fifth at 5280, which makes seven.
    ASSERT_EQ(replaced.size(), 7u);
    EXPECT_EQ(replaced[1], (Extra{1450, 50, 38, kBassRoleGhost, 100}));
    EXPECT_EQ(replaced[2], (Extra{1470, 70, 31, 1, 77}));
    // No room (the chord ends a tick later) or no model: nothing.
    sequencer::Song tight_song = two_bars();
    // The chord now ends one tick after the fifth's position at 1440. The second chord takes the
    // remaining ticks so that the two still fill the song.
    tight_song.chords[0].length_ticks = 1441;
    tight_song.chords[1].start_tick = 1441;
    tight_song.chords[1].length_ticks = 7680 - 1441;
    std::vector<BassEvent> tight{note(0, 1440, 36, 0, kFinger, "chord-1")};
    policy.seed = kDefaultGenerationSeed + 1;
    policy.bass_variation = 1;
    vary_bass(tight_song, settings, policy, tight);
    EXPECT_EQ(tight.size(), 1u);
    std::vector<BassEvent> other_chord{note(0, 100, 36, 0, kFinger, "elsewhere")};
    EXPECT_EQ(run(1, 1, other_chord), summary(other_chord));
    // A chord of two tones has no fifth entry (tone 2).
    sequencer::Song power = two_bars();
    power.chords[0].symbol = "C5";
    // The variation is still 1 from the runs above, so the missing fifth comes from the chord and
    // not from a setting that turns the pass off.
    policy.seed = kDefaultGenerationSeed + 1;
    std::vector<BassEvent> fifths = {roots()[0]};
    vary_bass(power, settings, policy, fifths);
    EXPECT_EQ(fifths.size(), 1u);
}

TEST(EmbellishBass, PickupsAtThePatternOffsets) {
    const sequencer::Song song = two_bars();
    GrooveSettings settings;
    GenerationOptions policy;
    policy.intensity = 1.0f;
    policy.bass_variation = 2;
    // Both settings and policy are shared by reference: each run sets only the pattern, and an
    // intensity changed between runs applies to the next one.
    auto run = [&](BassPattern pattern, std::vector<BassEvent> events) {
        settings.engine.bass_pattern = pattern;
        embellish_bass(song, settings, policy, events);
        return summary(events);
    };
    // Default patterns: 1.75 beats in (a copy, 4/5 of the room) and 3.75
    // beats in, approaching the next bar's root from the nearer side.
    EXPECT_EQ(run(BassPattern::neutral, roots()), (std::vector<Extra>{{0, 1680, 36, 0, 100},
                                                                      {1680, 192, 36, 0, 84},
                                                                      {1920, 1680, 36, 0, 100},
                                                                      {3600, 192, 42, 5, 84},
                                                                      {3840, 1680, 43, 0, 100},
                                                                      {5520, 192, 43, 0, 84},
                                                                      {5760, 1680, 43, 0, 100},
                                                                      {7440, 192, 43, 0, 84}}));
    // Approaching a root equal to the pickup's pitch: the lower neighbour.
    std::vector<BassEvent> same = roots();
    // With bar 2 also on 36, neither side is nearer, and the approach drops to 35.
    same[2].pitch = 36;
    same[3].pitch = 36;
    EXPECT_EQ(run(BassPattern::neutral, same)[3], (Extra{3600, 192, 35, 5, 84}));
    // Walking patterns: half a beat and 2.5 beats in, no approach.
    const auto walking = run(BassPattern::walking_jazz, roots());
    ASSERT_EQ(walking.size(), 8u);
    // Half a beat is tick 480; 1440 ticks remain until 1920, and 4/5 of that is 1152. The pickup
    // at 2400 has the same room up to the bar line and stays on 36.
    EXPECT_EQ(walking[1], (Extra{480, 1152, 36, 0, 84}));
    EXPECT_EQ(walking[3], (Extra{2400, 1152, 36, 0, 84}));
    // Intensity 0 shrinks by the pattern's D (neutral 0.14): 192 x 0.86.
    policy.intensity = 0.0f;
    // 192 x 0.86 is 165.12, which gives 165.
    EXPECT_EQ(run(BassPattern::neutral, roots())[1].duration, 165u);
    policy.intensity = 1.0f;
    // An existing note within a tick blocks the pickup; metal replaces it,
    // its first pickup on the fifth.
    std::vector<BassEvent> near = roots();
    // This note is one tick ahead of the pickup's position at 1680, close enough to count as
    // occupying it.
    near.insert(near.begin() + 1, note(1679, 10, 36, 0, kFinger, "chord-1"));
    EXPECT_EQ(run(BassPattern::neutral, near)[1], (Extra{1679, 10, 36, 0, 100}));
    EXPECT_EQ(run(BassPattern::neutral, near).size(), 8u);  // five notes and three pickups
    const auto metal = run(BassPattern::metal_low_pedal, near);
    // The note at 1679 is gone: the pickup now stands at index 1, on 1680, with its own length and
    // the fifth 31 below the root.
    EXPECT_EQ(metal[1], (Extra{1680, 192, 31, 1, 84}));
    // Funk takes the chord's root pitch and plays it with the fingers.
    // Offsets 1.875 and 3.875 beats; the second approaches G2 from 42.
    std::vector<BassEvent> funk = roots();
    funk[0].pitch = 48;
    funk[0].role = kBassRoleOctave;
    funk[0].articulation = static_cast<std::uint8_t>(BassArticulation::Slap);
    const auto funky = run(BassPattern::funk_octave_ghost, funk);
    ASSERT_EQ(funky.size(), 8u);
    // 1.875 x 960 is 1800, which leaves 120 ticks and a length of 96. The pitch is the root 36
    // with the root's role, not the octave 48 of the note before it.
    EXPECT_EQ(funky[1], (Extra{1800, 96, 36, 0, 84}));
    EXPECT_EQ(funky[3], (Extra{3720, 96, 42, 5, 84}));
}

TEST(EmbellishBass, MeterAndBeatLimits) {
    GrooveSettings settings;
    GenerationOptions policy;
    policy.intensity = 1.0f;
    // In 3/4 the second offset (3.75 beats) lies past the bar.
    sequencer::Song waltz = catalog_test::bar_song(3, 4, 1);
    std::vector<BassEvent> events{note(0, 2880, 36, 0, kFinger, "chord-1")};
    embellish_bass(waltz, settings, policy, events);
    // A 3/4 bar has 2880 ticks, while 3.75 beats would be tick 3600. Only the pickup at 1680 fits.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].tick, 1680u);
    // Fewer than 8 ticks per beat: nothing.
    sequencer::Song coarse = catalog_test::bar_song(4, 4, 1);
    // The tick fields have to shrink together with the resolution, or the chord and section would
    // no longer match the 24-tick bar.
    coarse.ticks_per_quarter = 6;
    coarse.length_ticks = 24;
    coarse.chords[0].length_ticks = 24;
    coarse.sections[0].end_tick = 24;
    std::vector<BassEvent> few{note(0, 24, 36, 0, kFinger, "chord-1")};
    embellish_bass(coarse, settings, policy, few);
    EXPECT_EQ(few.size(), 1u);
    // At 8 ticks per beat, the smallest resolution accepted, the offsets fall on whole ticks: 1.75
    // beats is 14 and 3.75 is 30. The list still holds its single note, since the call before
    // added nothing.
    coarse.ticks_per_quarter = 8;
    coarse.length_ticks = 32;
    coarse.chords[0].length_ticks = 32;
    coarse.sections[0].end_tick = 32;
    embellish_bass(coarse, settings, policy, few);
    EXPECT_EQ(few.size(), 3u);
    // The section end bounds the room.
    sequencer::Song split = two_bars();
    // The first section ends at 1800, ahead of the next note at 1920, so the room for the pickup
    // at 1680 is 120 ticks instead of 240.
    split.sections = {{"a", "A", 0, 1800, 1.0f, 10}, {"b", "B", 1800, 7680, 1.0f, 10}};
    std::vector<BassEvent> line = roots();
    embellish_bass(split, settings, policy, line);
    EXPECT_EQ(line[1].tick, 1680u);
    EXPECT_EQ(line[1].duration_ticks, 96u);  // 4/5 of 120
}

}  // namespace
}  // namespace arranger
