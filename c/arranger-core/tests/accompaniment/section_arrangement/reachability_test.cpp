/*
 * Tests how planned sections become one performed bass line in which every return of a section
 * keeps the same fingering. The golden test shows the whole order: common_section_tempo derives a
 * tempo from the plans, then check_section_reachability takes the song, the performed parts, the
 * plans, that tempo and a reference line per section. The check returns events for all occurrences
 * together with notes on omitted ornaments, and it also writes the realized line back into the
 * plans passed to it. Tests that compare before and after therefore copy the plans first. The fret
 * gap test works one level lower, on mapped notes and a fret witness.
 */
#include "arranger/accompaniment/section_arrangement/reachability.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "section_fixtures.hpp"

namespace arranger {
namespace {

using namespace section_testing;

// Recipe PopRock at revision 4 is what makes a plan count as physical; the locked section test
// shows that NoStyle or revision 3 does not. Changing either value here would make the other tests
// skip the repair they are about.
StyleManifest catalog_manifest(float maximum_bpm = 320.0f) {
    StyleManifest manifest;
    manifest.catalog_recipe = StyleKind::PopRock;
    manifest.recipe_revision = 4;
    manifest.maximum_bpm = maximum_bpm;
    return manifest;
}

// With physical set the plan gets a catalog manifest with the default maximum of 320; otherwise it
// has none, and a plan without a manifest sets no tempo ceiling.
AccompanimentPlan plan(std::vector<BassEvent> bass, bool physical = true) {
    AccompanimentPlan p;
    p.bass_events = std::move(bass);
    if (physical) p.style_manifest = catalog_manifest();
    return p;
}

// Uses each plan's own bass line as its maximum-clock reference, so the comparison with the
// reference cannot fail and the tests reach the later steps. Call it on plans that still hold the
// written notes.
SectionBassLines references(const PlannedSections& sections) {
    SectionBassLines lines;
    for (const auto& [key, p] : sections) lines.emplace(key, p.bass_events);
    return lines;
}

// The leap of A is out of reach at any tempo; two octaves down it is not.
std::vector<BassEvent> leap_line() {
    // The notes are 120 ticks apart and the middle one lies 27 semitones above its neighbours. Two
    // octaves down, 55 - 24 = 31, the step is only 3.
    return {note(0, 28, 0, 100, 1), note(120, 55, 0, 100, 1), note(240, 28, 0, 100, 1)};
}

// The last argument numbers the occurrences of a part from 0, while the section ids count from 1:
// the second A becomes performance-section:a:2.
std::vector<sequencer::PerformedPart> a_b_a() {
    return {part("a", "A", 0, 960), part("b", "B", 960, 960), part("a", "A", 1920, 960, 1)};
}

TEST(SectionReachability, CommonTempo) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, std::uint8_t>> styles;  // maximum, ALT TIME
        float song_tempo;
        float common;
    };
    // Double time divides the style's maximum by two, 320 / 2 = 160, but half time does not raise
    // it: 300 stays 300. The smallest ceiling wins, yet a song already at 200 is not pulled down
    // to a ceiling of 180. With no ceiling at all the result is 320.
    const std::vector<Case> cases{
        {"normal time at most 180", {{180.0f, kAltTimeNormal}}, 100.0f, 180.0f},
        {"half time capped by the style", {{300.0f, kAltTimeHalf}}, 100.0f, 300.0f},
        {"double time halves the ceiling", {{320.0f, kAltTimeDouble}}, 100.0f, 160.0f},
        {"the smaller of two",
         {{180.0f, kAltTimeNormal}, {240.0f, kAltTimeNormal}},
         100.0f,
         180.0f},
        {"never below the song", {{180.0f, kAltTimeNormal}}, 200.0f, 200.0f},
        {"no captured style", {}, 100.0f, 320.0f},
    };
    for (const Case& c : cases) {
        PlannedSections sections;
        int n = 0;
        for (const auto& [maximum, alt] : c.styles) {
            AccompanimentPlan p;
            p.style_manifest = catalog_manifest(maximum);
            p.options.alt_time = alt;
            // Keys run A, B and so on, one for each style, and stay clear of the Z added below.
            sections.emplace(std::string(1, static_cast<char>('A' + n++)), p);
        }
        sections.emplace("Z", AccompanimentPlan{});  // without a manifest: no ceiling
        EXPECT_EQ(common_section_tempo(sections, c.song_tempo), c.common) << c.what;
    }
}

TEST(SectionReachability, ReferenceChecks) {
    // Each altered reference differs only in the last note, index 3, so a comparison that stopped
    // early would miss it.
    const std::vector<BassEvent> line{note(0, 40), note(960, 43), note(1920, 45), note(2880, 47)};
    const std::vector<sequencer::PerformedPart> parts{part("a", "A", 0, 3840)};
    struct Case {
        const char* what;
        std::vector<BassEvent> reference;
        const char* error;
    };
    std::vector<BassEvent> pitch = line;
    pitch[3].pitch = 48;
    std::vector<BassEvent> role_changed = line;
    role_changed[3].role = role(BassNoteRole::Fifth);
    std::vector<BassEvent> label = line;
    label[3].chord_id = "c";
    // Only pitch, role and chord label have to match the plan; the maximum clock may change how
    // long a note is held.
    std::vector<BassEvent> longer = line;
    longer[3].duration_ticks = 700;
    const std::vector<Case> cases{
        {"pitch of note 3", pitch,
         "invalid generation options: source A: maximum clock changes written note 3"},
        {"role of note 3", role_changed,
         "invalid generation options: source A: maximum clock changes written note 3"},
        {"label of note 3", label,
         "invalid generation options: source A: maximum clock changes written note 3"},
        {"one note fewer",
         {line.begin(), line.end() - 1},
         "invalid generation options: source A: reference changes note count"},
        {"durations may differ", longer, nullptr},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because a successful check writes its realization into the
        // plans.
        PlannedSections sections{{"A", plan(line)}};
        const auto checked = check_section_reachability(song(), parts, true, sections, 120.0f,
                                                        SectionBassLines{{"A", c.reference}});
        if (c.error) {
            ASSERT_FALSE(checked.has_value()) << c.what;
            EXPECT_EQ(checked.error().to_string(), c.error) << c.what;
            // A rejected reference must leave the plan untouched, so a caller can go on using it
            // after the error.
            EXPECT_EQ(sections.at("A").bass_events, line) << c.what;
        } else {
            EXPECT_TRUE(checked.has_value()) << c.what;
        }
    }
    // An absent reference is an error of its own; the check does not fall back on the plan's line.
    PlannedSections sections{{"A", plan(line)}};
    EXPECT_EQ(error_text(check_section_reachability(song(), parts, true, sections, 120.0f, {})),
              "invalid generation options: missing maximum-clock source reference");
}

TEST(SectionReachability, EveryOccurrenceSoundsTheSamePitches) {
    PlannedSections sections{{"A", plan(leap_line())}, {"B", plan({note(0, 33, 0, 480, 1)})}};
    const PlannedSections before = sections;
    const auto checked =
        check_section_reachability(song(), a_b_a(), false, sections, 120.0f, references(before));
    ASSERT_TRUE(checked.has_value()) << checked.error().to_string();
    // Three notes of A, one of B and three of A again make seven events.
    ASSERT_EQ(checked->bass_events.size(), 7u);
    const auto& events = checked->bass_events;
    for (std::size_t i = 0; i < 3; ++i) {
        // B's single event sits at index 3, so note i of the first A returns at i + 4, and its
        // tick is later by the 1920 ticks between the two starts.
        EXPECT_EQ(events[i].pitch, events[i + 4].pitch) << i;
        EXPECT_EQ(events[i + 4].tick, events[i].tick + 1920) << i;
    }
    EXPECT_EQ(events[1].pitch, 31);
    EXPECT_EQ(events[0].section_id, "performance-section:a:1");
    EXPECT_EQ(events[4].section_id, "performance-section:a:2");
    // The section plan carries the same realization.
    ASSERT_EQ(sections.at("A").bass_events.size(), 3u);
    EXPECT_EQ(sections.at("A").bass_events[1].pitch, 31);
    EXPECT_EQ(sections.at("B").bass_events, before.at("B").bass_events);
    // Moving a note by octaves is not reported; compare the omitted ornaments further down, which
    // are.
    EXPECT_TRUE(checked->notes.empty());

    // Equal inputs, equal results.
    PlannedSections again = before;
    const auto repeated =
        check_section_reachability(song(), a_b_a(), false, again, 120.0f, references(before));
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(*repeated, *checked);
    EXPECT_EQ(again, sections);
}

TEST(SectionReachability, LockedSectionIsLeftAsItIs) {
    AccompanimentPlan locked = plan(leap_line());
    // The lock overrides a manifest that would otherwise make the bass physical. A's leap then
    // stays at 55 even though it could be repaired, and B was playable from the start, so both
    // plans come back equal.
    locked.options.bass_locked = 1;
    EXPECT_FALSE(plan_bass_is_physical(locked));
    PlannedSections sections{{"A", locked}, {"B", plan({note(0, 33, 0, 480, 1)})}};
    const PlannedSections before = sections;
    const auto checked =
        check_section_reachability(song(), a_b_a(), true, sections, 120.0f, references(before));
    ASSERT_TRUE(checked.has_value()) << checked.error().to_string();
    EXPECT_EQ(sections, before);
    EXPECT_EQ(checked->bass_events[1].pitch, 55);

    // Neither a legacy style nor another recipe revision is physical.
    AccompanimentPlan legacy = plan(leap_line());
    legacy.style_manifest->catalog_recipe = StyleKind::NoStyle;
    EXPECT_FALSE(plan_bass_is_physical(legacy));
    // Puts the valid recipe back first, so that the revision alone is the reason for the next
    // refusal.
    legacy.style_manifest = catalog_manifest();
    legacy.style_manifest->recipe_revision = 3;
    EXPECT_FALSE(plan_bass_is_physical(legacy));
    EXPECT_TRUE(plan_bass_is_physical(plan(leap_line())));
    // The instrument does not depend on the plan being physical: this refused plan still yields
    // Finger while it has no timbre, and a default timbre profile turns it into Synth.
    EXPECT_EQ(plan_bass_instrument(legacy), BassInstrumentKind::Finger);
    legacy.timbre = TimbreProfile{};
    EXPECT_EQ(plan_bass_instrument(legacy), BassInstrumentKind::Synth);
}

TEST(SectionReachability, DroppedOrnamentsAreReported) {
    // Twenty unplayable passing tones, each 40 ticks after its root.
    std::vector<BassEvent> line;
    // Root k has index 2k and its ornament 2k + 1, so the ornaments hold the odd indices 1 to 39.
    for (std::uint64_t k = 0; k < 20; ++k) {
        line.push_back(note(k * 960, 50, 0, 30, 1));
        line.push_back(note(k * 960 + 40, 50, role(BassNoteRole::PassingTone), 30, 0));
    }
    PlannedSections sections{{"A", plan(line)}};
    // Twenty roots 960 ticks apart fill 19200 ticks, which is where the second occurrence starts.
    const std::vector<sequencer::PerformedPart> parts{part("a", "A", 0, 19200),
                                                      part("a", "A", 19200, 19200, 1)};
    const auto checked =
        check_section_reachability(song(12), parts, true, sections, 120.0f, references(sections));
    ASSERT_TRUE(checked.has_value()) << checked.error().to_string();
    // One note per source, not per occurrence: the ornaments are dropped from the shared line
    // once, although it is played twice.
    ASSERT_EQ(checked->notes.size(), 1u);
    // The count covers all 20 ornaments, but the list stops after 16 indices, so 33, 35, 37 and 39
    // are missing from the text.
    EXPECT_EQ(checked->notes[0],
              "Bass source A: omitted 20 weak source ornaments (first indices [1, 3, 5, 7, 9, 11, "
              "13, 15, 17, 19, 21, 23, 25, 27, 29, 31]) for a common linked-copy fingering; "
              "required arrivals remain present.");
    EXPECT_EQ(checked->bass_events.size(), 40u);  // 20 roots in each occurrence
    EXPECT_EQ(sections.at("A").bass_events.size(), 20u);
    for (const BassEvent& event : checked->bass_events) EXPECT_EQ(event.role, 0);
}

TEST(SectionReachability, FretShiftGaps) {
    // Three sources with the same 480 tick spacing but different instruments, so that differences
    // in the result come from the shift rate of each instrument. A is played twice to give its
    // notes several successors.
    SourceBassMap sources{
        {"A", source({note(0, 40), note(480, 45)})},
        {"U", source({note(0, 33), note(480, 38)}, true, BassInstrumentKind::Acoustic)},
        {"S", source({note(0, 40), note(480, 45)}, true, BassInstrumentKind::Synth)}};
    const std::vector<sequencer::PerformedPart> parts{
        part("a", "A", 0, 960), part("a", "A", 960, 960, 1), part("u", "U", 1920, 960),
        part("s", "S", 2880, 960)};
    const auto notes = map_source_bass(sources, parts, true);
    ASSERT_TRUE(notes.has_value());
    // Positions: A0 A1 A0 A1 U0 U1 S0 S1.
    FretWitnessEntry held;
    held.fretted = 1;
    held.anchor = 1;
    FretWitnessEntry far = held;
    far.anchor = 6;
    FretWitnessMap frets{{0, held}, {1, far}, {4, held}, {5, far}, {6, held}, {7, far}};
    const FretShiftGaps gaps = fret_shift_gaps(song(), *notes, sources, frets);
    // Stands for a shift without proof. Being the largest value, it wins whenever the largest gap
    // is kept, so one unproven occurrence outweighs a proven one.
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    // A0->A1 once 173 ticks (18 ms x 5 frets), once unproven (no entry for
    // position 3): the largest is kept. U uses 28 ms per fret. S has none.
    // A1->A0 across the occurrences counts too.
    const FretShiftGaps expected{{{"A", 0}, kNone}, {{"A", 1}, kNone}, {{"U", 0}, 269}};
    EXPECT_EQ(gaps, expected);
    // Fills the two missing positions of the second A. Both A0->A1 shifts and the A1->A0 shift
    // between the occurrences now cover 5 frets with proof, so the unproven mark gives way to 173.
    frets[2] = held;
    frets[3] = far;
    const FretShiftGaps proven = fret_shift_gaps(song(), *notes, sources, frets);
    EXPECT_EQ(proven.at({"A", 0}), 173u);
    EXPECT_EQ(proven.at({"A", 1}), 173u);
}

TEST(SectionReachability, TouchShapesEverySectionThatAsksForIt) {
    // The notes are 960 ticks apart and last 900, so they do not overlap, and any shortening comes
    // from the touch.
    AccompanimentPlan touched = plan({note(0, 40, 0, 900, 1), note(960, 43, 0, 900, 1)});
    touched.options.bass_touch = 2;  // staccato
    PlannedSections sections{{"A", touched}};
    const std::vector<sequencer::PerformedPart> parts{part("a", "A", 0, 1920),
                                                      part("a", "A", 1920, 1920, 1)};
    const auto checked =
        check_section_reachability(song(), parts, true, sections, 120.0f, references(sections));
    ASSERT_TRUE(checked.has_value()) << checked.error().to_string();
    ASSERT_EQ(checked->bass_events.size(), 4u);
    EXPECT_LT(checked->bass_events[0].duration_ticks, 900u);
    // Index 2 is the first note of the second occurrence; both occurrences and the plan must share
    // one shaped length.
    EXPECT_EQ(checked->bass_events[0].duration_ticks, checked->bass_events[2].duration_ticks);
    EXPECT_EQ(sections.at("A").bass_events[0].duration_ticks,
              checked->bass_events[0].duration_ticks);

    // A section that no occurrence performs is left unshaped.
    PlannedSections unheard{{"A", touched}, {"C", touched}};
    const auto quiet =
        check_section_reachability(song(), parts, true, unheard, 120.0f, references(unheard));
    ASSERT_TRUE(quiet.has_value()) << quiet.error().to_string();
    EXPECT_EQ(unheard.at("C").bass_events, touched.bass_events);
    EXPECT_EQ(quiet->bass_events, checked->bass_events);

    // Without touch the notes keep their lengths.
    sections.at("A") = plan({note(0, 40, 0, 900, 1), note(960, 43, 0, 900, 1)});
    const auto plain =
        check_section_reachability(song(), parts, true, sections, 120.0f, references(sections));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->bass_events[0].duration_ticks, 900u);
}

// Four bars of eighth notes per section with an unplayable ornament after
// every downbeat and a fifth leap, played A B A B at a common tempo of 200.
TEST(SectionReachability, GoldenRockSong) {
    // One root per bar; the two sections use different progressions so that their joins differ
    // from the joins between bars.
    const std::vector<std::uint8_t> a_roots{40, 45, 38, 45};
    const std::vector<std::uint8_t> b_roots{43, 38, 45, 40};
    PlannedSections sections;
    for (const auto& [key, roots] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
             {"A", a_roots}, {"B", b_roots}}) {
        std::vector<BassEvent> line;
        for (std::uint64_t bar = 0; bar < roots.size(); ++bar) {
            for (std::uint64_t step = 0; step < 8; ++step) {
                // Steps 3 and 6 carry the fifth, 7 semitones above the root: in the first bar of A
                // that is 40 + 7 = 47.
                const bool fifth = step == 3 || step == 6;
                BassEvent event = note(bar * 3840 + step * 480,
                                       static_cast<std::uint8_t>(roots[bar] + (fifth ? 7 : 0)),
                                       fifth ? role(BassNoteRole::Fifth) : role(BassNoteRole::Root),
                                       step == 0 ? 30 : 420, step % 4 == 0 ? 1 : 0);
                event.chord_id = fmt::format("{}{}", key, bar);
                line.push_back(event);
                // The downbeat lasts only 30 ticks, so it ends before the ornament at tick 40, two
                // semitones higher. Each section thus has 4 x 9 = 36 written events.
                if (step == 0) {
                    line.push_back(note(event.tick + 40, static_cast<std::uint8_t>(roots[bar] + 2),
                                        role(BassNoteRole::PassingTone), 30, 0));
                }
            }
        }
        AccompanimentPlan p = plan(line);
        p.style_manifest->maximum_bpm = 200.0f;
        // Only B has a touch, so the song mixes shaped and unshaped sections.
        p.options.bass_touch = key == "B" ? 3 : 0;
        sections.emplace(key, std::move(p));
    }
    std::vector<sequencer::PerformedPart> parts;
    for (std::uint64_t i = 0; i < 4; ++i) {
        // Each section lasts 4 x 3840 = 15360 ticks, and i / 2 gives the occurrence: 0, 0, 1, 1
        // for A B A B.
        parts.push_back(
            part(i % 2 == 0 ? "a" : "b", i % 2 == 0 ? "A" : "B", i * 15360, 15360, i / 2));
    }
    const float tempo = common_section_tempo(sections, 120.0f);
    // Both styles allow 200, and the song's 120 lies below it, so the ceiling decides.
    EXPECT_EQ(tempo, 200.0f);
    const auto checked =
        check_section_reachability(song(16), parts, false, sections, tempo, references(sections));
    ASSERT_TRUE(checked.has_value()) << checked.error().to_string();

    // One line per event, with -1 or a dash for absent values, so that a lost pitch or label also
    // changes the digest.
    std::string listing;
    for (const BassEvent& e : checked->bass_events) {
        listing += fmt::format("{} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                               e.pitch ? static_cast<int>(*e.pitch) : -1, e.accent, e.velocity,
                               e.chord_id.value_or("-"), e.section_id.value_or("-"));
    }
    // The digest covers the full listing, so a change in any listed field shows up while the
    // golden file stays short. Only the first event is kept in readable form.
    std::string text =
        fmt::format("events {}\nsha256 {}\n", checked->bass_events.size(),
                    base::sha256_hex(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size())));
    for (const std::string& n : checked->notes) text += n + "\n";
    // With an empty listing find returns npos, and npos + 1 wraps to 0, so nothing is appended.
    text += listing.substr(0, listing.find('\n', 0) + 1);
    EXPECT_GOLDEN("c/arranger-core/tests/golden/section_reachability_rock.txt", text);
}

}  // namespace
}  // namespace arranger
