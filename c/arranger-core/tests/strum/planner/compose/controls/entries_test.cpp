/*
 * Checks how a single strike for a playback instruction is derived from the captured guitar
 * sources. A performed entry and tick are mapped through an occurrence to a captured entry with
 * the same fingering, and that entry supplies the stroke, its strings and its direction. The later
 * tests take the pieces one by one: the strike, its time window, and the configuration and
 * fingering comparisons that decide a match. Unless a test sets another tempo, ticks assume 120
 * BPM and 960 per quarter, so one millisecond is 1.92 ticks and fractions round up.
 */
#include "arranger/strum/planner/compose/controls/entries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "arranger/strum/planner/catalog/control_entry/strike.hpp"
#include "controlled_fixture.hpp"

namespace arranger {
namespace {

using namespace controlled_fixture;

// Strike keys count from here: the base, plus eight per captured entry index, plus the string.
// String 1 of entry 0 gets kBase + 1 and string 5 of entry 1 gets kBase + 8 + 5. Captured notes
// must keep their own keys below this value.
constexpr std::uint64_t kBase = std::uint64_t{1} << 52;

// A performed score holding one C entry at `start` played by the strummed
// source's role.
struct Lookup {
    // Held by the fixture because the lookup context points into its sources, and because the
    // cases change those sources before the lookup runs.
    Performance performance;
    GuitarScore controlled;
    // The performed tick to look up. It is separate from the entry's span so that a case can move
    // one without the other.
    std::uint64_t tick = 0;
    // Items already charged to the scan budget. locate() passes the count in and stores the
    // result, so a case can start close to the limit.
    std::uint64_t scanned = 0;

    explicit Lookup(std::uint64_t start = 0) : tick(start) {
        const GuitarScore& source = performance.strummed();
        controlled.roles = {source.roles[0]};
        // The role names the captured source, while the entry below names "verse", which is no key
        // of the sources. A successful lookup therefore shows that the role's identity is
        // preferred.
        controlled.roles[0].source_identity = "strummed";
        controlled.entries = {source.entries[0]};
        controlled.entries[0].identity = "p1";
        controlled.entries[0].source_identity = "verse";
        controlled.entries[0].start_tick = start;
        // The performed entry lasts a quarter and the captured C a whole bar, so a match does not
        // need equal lengths.
        controlled.entries[0].end_tick = start + 960;
    }

    std::expected<GuitarStrike, GuitarCaptureError> locate() {
        ControlEntryContext context{&performance.sources, performance.occurrences, scanned};
        auto strike = locate_control_entry(context, controlled, 0, tick);
        scanned = context.scanned;
        return strike;
    }
    std::string text() {
        // An empty string stands for success, which lets one table column hold both the messages
        // and the passing cases.
        const auto strike = locate();
        return strike ? std::string() : strike.error().to_string();
    }
};

// The note fields a strike has to get right. The defaulted equality lets whole strikes be compared
// in playing order.
struct NoteSummary {
    std::uint64_t source_key;
    std::uint64_t start;
    std::uint64_t end;
    std::uint8_t string;

    bool operator==(const NoteSummary&) const = default;
};

std::vector<NoteSummary> summary(const GuitarStrike& strike) {
    std::vector<NoteSummary> out;
    for (const GuitarNote& n : strike.notes) {
        out.push_back({n.source_key, n.start_tick, n.end_tick, n.string});
    }
    return out;
}

TEST(ControlEntries, StrikeFromTheCapturedChord) {
    Lookup lookup;
    const auto strike = lookup.locate();
    ASSERT_TRUE(strike.has_value()) << strike.error().to_string();
    // One down stroke over the C's five strings, each ringing 85 % of a
    // quarter (816 ticks), keyed after captured entry 0.
    EXPECT_EQ(summary(*strike), (std::vector<NoteSummary>{{kBase + 1, 0, 816, 1},
                                                          {kBase + 2, 12, 828, 2},
                                                          {kBase + 3, 24, 840, 3},
                                                          {kBase + 4, 36, 852, 4},
                                                          {kBase + 5, 48, 864, 5}}));
    // The first captured strum of the C is a down stroke. Its five strings follow each other by 12
    // ticks, so the last one starts at 4 x 12 = 48.
    EXPECT_EQ(strike->gesture.direction, kDownStroke);
    EXPECT_EQ(strike->gesture.onset_tick, 0u);
    EXPECT_EQ(strike->gesture.last_onset_tick, 48u);
    // Entries, notes and gestures of the source are counted.
    EXPECT_EQ(lookup.scanned, 2u + 22u + 4u);

    // The G of the second bar is captured entry 1.
    Lookup g(3840);
    // Replaces the whole entry, identities and span included, with the captured G. The role still
    // names "strummed", and that alone leads to the source.
    g.controlled.entries[0] = g.performance.strummed().entries[1];
    const auto g_strike = g.locate();
    ASSERT_TRUE(g_strike.has_value()) << g_strike.error().to_string();
    EXPECT_EQ(g_strike->notes.front().source_key, kBase + 8);
    EXPECT_EQ(g_strike->notes.back().source_key, kBase + 13);
    EXPECT_EQ(g_strike->notes.front().start_tick, 3840u);
}

TEST(ControlEntries, LookupMessages) {
    struct Case {
        const char* name;
        std::function<void(Lookup&)> mutate;
        std::string expected;
    };
    // Performed ticks 0 to 7680 belong to "strummed" and 7680 to 15360 to "picked". Tick 5000
    // therefore reaches the captured G while the controlled entry is a C, tick 9000 falls in the
    // other source's occurrence, and 15360 is the exclusive end of the last one.
    const std::vector<Case> cases = {
        {"a relative tick on another grip", [](Lookup& l) { l.tick = 5000; },
         "guitar source composition: control entry differs from its captured fingering"},
        {"another guitarist", [](Lookup& l) { l.controlled.roles[0].configuration.seed += 1; },
         "guitar source composition: control entry differs from its captured fingering"},
        {"the entry's own source when its role has none",
         [](Lookup& l) {
             // With no identity on the role, the lookup falls back to the one on the entry.
             l.controlled.roles[0].source_identity.reset();
             l.controlled.entries[0].source_identity = "strummed";
         },
         ""},
        {"no source identity",
         [](Lookup& l) {
             // Both are cleared because either one alone can name the source.
             l.controlled.roles[0].source_identity.reset();
             l.controlled.entries[0].source_identity.reset();
         },
         "guitar source composition: control entry has no canonical source"},
        {"an unknown source", [](Lookup& l) { l.controlled.roles[0].source_identity = "bridge"; },
         "guitar source composition: control entry has no captured source score"},
        {"a disabled source", [](Lookup& l) { l.performance.sources["strummed"].score.reset(); },
         "guitar source composition: control entry has no captured source score"},
        {"an occurrence of another source", [](Lookup& l) { l.tick = 9000; },
         "guitar source composition: control entry has no exact canonical occurrence"},
        {"past every occurrence", [](Lookup& l) { l.tick = 15360; },
         "guitar source composition: control entry has no exact canonical occurrence"},
        {"a reserved source key",
         [](Lookup& l) { l.performance.strummed().notes[7].source_key = kBase; },
         "guitar source composition: captured note consumes the reserved control-entry identity "
         "namespace"},
        {"a key just below the reserved ones",
         [](Lookup& l) { l.performance.strummed().notes[7].source_key = kBase - 1; }, ""},
        {"two captured entries of the grip",
         [](Lookup& l) {
             // The copy has the same grip and the same ticks as the original, so two entries fit
             // and the lookup refuses to pick one.
             GuitarScore& s = l.performance.strummed();
             s.entries.insert(s.entries.begin() + 1, s.entries[0]);
         },
         "guitar source composition: ambiguous captured control fingering"},
        {"the scan budget", [](Lookup& l) { l.scanned = kControlEntryScanBudget - 27; },
         "guitar bounded preparation: control entry source scan"},
        {"the scan budget's last item", [](Lookup& l) { l.scanned = kControlEntryScanBudget - 28; },
         ""},
    };
    // The two budget cases rest on the 28 items of the source. Starting 27 below the limit ends
    // one item over it and fails, while starting 28 below lands exactly on it and passes. Each
    // case gets a new fixture, since the changes would otherwise add up.
    for (const Case& c : cases) {
        Lookup lookup;
        c.mutate(lookup);
        EXPECT_EQ(lookup.text(), c.expected) << c.name;
    }
}

TEST(ControlEntries, StrikeMessagesAndWindow) {
    const GuitarScore source = strummed_builder().admitted();
    const auto text = [&](std::uint64_t entry, std::uint64_t tick) {
        const auto strike = strike_control_entry(source, entry, tick);
        return strike ? std::string() : strike.error().to_string();
    };
    // The source has entries 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(text(2, 0), "guitar bounded preparation: captured control voicing index");
    // An entry's end is exclusive: 3840 already belongs to the G, 3839 still to the C, and 7679 is
    // the last tick of the G.
    EXPECT_EQ(text(0, 3840),
              "guitar bounded preparation: captured control attack outside its "
              "fingering");
    EXPECT_EQ(text(1, 3839),
              "guitar bounded preparation: captured control attack outside its "
              "fingering");
    EXPECT_EQ(text(1, 7679), "");

    // Without chart pulse the Shot lasts a quarter unless a gate and a
    // five-string sweep take longer: at 320 BPM 308 + 5 x 31 ticks.
    GuitarRole role = source.roles[0];
    // At 320 BPM a millisecond is 5.12 ticks, so a 6 ms string step of 30.72 ticks rounds up to
    // 31. Gate and sweep take 308 + 155 = 463 ticks, less than the 960 given as the last argument.
    role.manifest.maximum_bpm = 320.0f;
    EXPECT_EQ(control_strike_window(role, 960, 960), 960u);
    // A tempo that is not a number gives the same window as 320 BPM. The call with 400 makes this
    // visible, because there 463 exceeds the floor.
    role.manifest.maximum_bpm = std::nanf("");
    EXPECT_EQ(control_strike_window(role, 960, 960), 960u);
    EXPECT_EQ(control_strike_window(role, 960, 400), 308u + 5u * 31u);
    // At 120 BPM a 500 ms gate is 960 ticks, a 6 ms string 12.
    role.manifest.maximum_bpm = 120.0f;
    role.configuration.min_gate_ms = 500;
    // The gate of 960 plus a sweep of 5 x 12 = 60 now outlasts the quarter.
    EXPECT_EQ(control_strike_window(role, 960, 960), 1020u);

    // An up stroke first on the chord gives an up strike.
    Builder up(kCatalogGuitarPolicy);
    up.entry("chord-1", "C", c_grip(), 0, 3840).strum(0, 0, kCUp, 1800);
    // Tick 100 only has to lie inside the entry. The strike itself begins at the entry's start,
    // tick 0.
    const auto struck = strike_control_entry(up.admitted(), 0, 100);
    ASSERT_TRUE(struck.has_value()) << struck.error().to_string();
    EXPECT_EQ(struck->gesture.direction, kUpStroke);
    ASSERT_EQ(struck->notes.size(), 5u);
    // An up stroke runs from string 5 downwards, so string 5 comes first and has the earliest
    // tick.
    EXPECT_EQ(struck->notes.front().string, 5);
    EXPECT_EQ(struck->notes.front().start_tick, 0u);
}

TEST(ControlEntries, ConfigurationEquality) {
    const GuitarConfiguration base;
    GuitarConfiguration other = base;
    EXPECT_TRUE(guitar_configurations_equal(base, other));
    // A ratio only counts for swing; kind 3 matches only itself.
    other.feel = {rhythm::Feel::kNone, 1.5f};
    EXPECT_TRUE(guitar_configurations_equal(base, other));
    // The plain comparison still sees the unused ratio, so it cannot replace the function under
    // test.
    EXPECT_FALSE(base == other);
    other.feel = {rhythm::Feel::kStraight, 2.0f};
    EXPECT_FALSE(guitar_configurations_equal(base, other));
    GuitarConfiguration swing = base;
    swing.feel = {rhythm::Feel::kSwing, 2.0f};
    GuitarConfiguration swing2 = swing;
    EXPECT_TRUE(guitar_configurations_equal(swing, swing2));
    swing2.feel.ratio = 1.5f;
    EXPECT_FALSE(guitar_configurations_equal(swing, swing2));
    // Each change touches one field of a fresh copy, so a field missing from the comparison shows
    // up as its own failing index.
    const std::vector<std::function<void(GuitarConfiguration&)>> changes = {
        [](GuitarConfiguration& c) { c.seed += 1; },
        [](GuitarConfiguration& c) { c.open_pitches[5] += 1; },
        [](GuitarConfiguration& c) { c.capo = 2; },
        [](GuitarConfiguration& c) { c.highest_fret = 11; },
        [](GuitarConfiguration& c) { c.intensity = 0.5f; },
        [](GuitarConfiguration& c) { c.fill = 0.5f; },
        [](GuitarConfiguration& c) { c.preparation_ms = 9; },
        [](GuitarConfiguration& c) { c.pick_recovery_ms_per_string = 4; },
        [](GuitarConfiguration& c) { c.looping = 0; },
        [](GuitarConfiguration& c) { c.playing_mode = 3; },
        [](GuitarConfiguration& c) { c.hand_position = 1; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        GuitarConfiguration changed = base;
        changes[i](changed);
        EXPECT_FALSE(guitar_configurations_equal(base, changed)) << i;
    }
}

TEST(ControlEntries, FingeringMatches) {
    const GuitarScore source = strummed_builder().admitted();
    const HarmonicEntry& c = source.entries[0];
    const GuitarRole& role = source.roles[0];
    HarmonicEntry same = c;
    // The name and the position of an entry are not part of its fingering, so a grip can be
    // recognised elsewhere in the song.
    same.identity = "elsewhere";
    same.start_tick = 9999;
    EXPECT_TRUE(fingering_matches(c, role, same, role));
    // The fret byte of an open string is not part of the grip.
    same.fingering[3].fret = 7;
    EXPECT_TRUE(fingering_matches(c, role, same, role));
    EXPECT_FALSE(fingering_matches(c, role, source.entries[1], role));
    HarmonicEntry moved = c;
    // Placements, barre and pitches each count on their own: a difference in one is enough, even
    // with the other parts unchanged.
    moved.placements.pop_back();
    EXPECT_FALSE(fingering_matches(c, role, moved, role));
    HarmonicEntry barred = c;
    barred.barre = fret::Barre{};
    EXPECT_FALSE(fingering_matches(c, role, barred, role));
    HarmonicEntry pitched = c;
    pitched.pitches[1] = 49;
    EXPECT_FALSE(fingering_matches(c, role, pitched, role));
}

TEST(ControlEntries, ChartPulseStrikeRingsOneWrittenBeat) {
    // In 6/8 a written beat is a dotted quarter (1440 ticks) under the
    // triplet pulse and a quarter under even eighths; the strike rings 85 %
    // of it.
    for (const auto& [pulse, ring] : {std::pair<std::uint8_t, std::uint64_t>{1, 1224},
                                      std::pair<std::uint8_t, std::uint64_t>{0, 816}}) {
        Builder b(kCatalogGuitarPolicy, 5760);
        b.score.numerator = 6;
        b.score.denominator = 8;
        b.score.schema_revision = kGuitarSchemaChartPulse;
        b.score.roles[0].chart_pulse = ChartPulse{1, pulse};
        b.entry("chord-1", "C", c_grip(), 0, 2880).entry("chord-2", "G", g_grip(), 2880, 5760);
        b.strum(0, 0, kCDown, 1400).strum(0, 1440, kCUp, 2700);
        b.strum(1, 2880, kGDown, 4300).strum(1, 4320, kGUp, 5760 - 143);
        // Tick 3000 lies inside the G, whose strike starts at 2880. Its first string then ends at
        // 2880 + 1224 = 4104 under the triplet pulse and at 2880 + 816 = 3696 under even eighths.
        const auto strike = strike_control_entry(b.admitted(), 1, 3000);
        ASSERT_TRUE(strike.has_value()) << strike.error().to_string();
        ASSERT_EQ(strike->notes.size(), 6u);
        EXPECT_EQ(strike->notes.front().start_tick, 2880u);
        EXPECT_EQ(strike->notes.front().end_tick, 2880u + ring) << int{pulse};
    }
}

}  // namespace
}  // namespace arranger
