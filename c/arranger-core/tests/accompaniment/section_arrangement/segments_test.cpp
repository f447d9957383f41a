/*
 * Checks how a plan made of section occurrences is validated and cut into standalone plans, one
 * per occurrence. Tests start from a valid sectioned plan, change one thing, and compare the
 * resulting error text, where an empty string means success. The mapping tests cover limits, spans
 * and events that leave their occurrence. The segment tests cover refusals, rebasing to tick 0,
 * label stripping and the sampled revision, and end with the walk that visits each source section
 * once.
 */
#include "arranger/accompaniment/section_arrangement/segments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../generate/engine/plan_fixtures.hpp"
#include "arranger/style/assembly/registry.hpp"

namespace arranger {
namespace {

using namespace plan_testing;
using sequencer::DrumPiece;

// These texts are compared whole, prefix included, so rewording an error in the library breaks the
// cases below. Several different faults share one text, which means a case proves a refusal but
// not which check made it.
const std::string kMapping = "invalid song model: invalid section arrangement mapping";
const std::string kSpan = "invalid song model: invalid section arrangement span";
const std::string kEscapes = "invalid song model: event escapes its section arrangement";

std::string mapping_text(const AccompanimentPlan& plan) {
    const auto checked = validate_section_arrangement_mapping(plan);
    return checked ? std::string() : checked.error().to_string();
}

TEST(SectionMapping, SectionedPlanIsValid) {
    EXPECT_EQ(mapping_text(sectioned_plan()), "");
    EXPECT_EQ(verdict(sectioned_plan()), "");
}

// Neither the number of events nor their position matters here: 300000 hits plus one at bar 1000
// still pass, because the limits belong to plans that have sections.
TEST(SectionMapping, PlansWithoutSectionsPassWhateverTheirEvents) {
    AccompanimentPlan plan = base_plan();
    plan.drum_events.resize(300000, drum_hit(DrumPiece::Kick, 0));
    plan.drum_events.push_back(drum_hit(DrumPiece::Kick, 1000 * kBar));
    EXPECT_EQ(mapping_text(plan), "");
}

TEST(SectionMapping, Refusals) {
    // A fresh plan is made for each case, so the changes never add up.
    const auto sectioned = [] { return sectioned_plan(); };
    struct Case {
        const char* name;
        std::function<void(AccompanimentPlan&)> change;
        std::string expected;
    };
    // Each change breaks a single rule and leaves the rest consistent where it can, since
    // validation reports one error and another fault could hide the intended one.
    const std::vector<Case> cases = {
        {"65,537 bass events", [](auto& p) { p.bass_events.resize(65537, p.bass_events[0]); },
         "invalid generation options: section arrangement exceeds the supported total note count"},
        {"schema 1", [](auto& p) { p.schema_version = 1; }, kMapping},
        {"settings without occurrences", [](auto& p) { p.occurrences.clear(); }, kMapping},
        {"occurrences without settings", [](auto& p) { p.section_settings.clear(); }, kSpan},
        {"513 settings entries",
         [](auto& p) {
             // The plan already has settings for a and b, so 511 more make 513.
             for (int i = 0; i < 511; ++i) {
                 p.section_settings[fmt::format("x{}", i)] = band_settings(kKeyboardDisabled);
             }
         },
         kMapping},
        {"513 occurrences", [](auto& p) { p.occurrences.resize(513, p.occurrences[0]); }, kMapping},
        {"invalid section options", [](auto& p) { p.section_settings["a"].options.alt_time = 3; },
         "invalid generation options: alt_time must be in 0..=2"},
        {"step id of 256 two-byte characters",
         [](auto& p) {
             // Each character is two bytes in UTF-8, so this id has 512 bytes but 256 characters
             // and is accepted. The limit therefore counts characters; the next case is refused
             // with 257 one-byte characters.
             std::string id;
             for (int i = 0; i < 256; ++i) id += "\xc3\xa9";
             p.occurrences[1].occurrence_id = id;
         },
         ""},
        {"step id of 257 characters",
         [](auto& p) { p.occurrences[1].occurrence_id = std::string(257, 's'); }, kSpan},
        {"repetition 32", [](auto& p) { p.occurrences[2].repeat_index = 32; }, kSpan},
        {"occurrence a tick before the previous end",
         [](auto& p) {
             // Both ends move together, so the occurrence keeps its length and the overlap with
             // the previous one is the fault.
             p.occurrences[1].start -= 1;
             p.occurrences[1].end -= 1;
         },
         kSpan},
        {"occurrence past the plan", [](auto& p) { p.length_ticks -= 1; }, kSpan},
        {"performed length differs", [](auto& p) { p.occurrences[1].source_end -= 1; }, kSpan},
        {"unknown source", [](auto& p) { p.occurrences[1].source_section = "c"; }, kSpan},
        {"event lasting past its occurrence",
         [](auto& p) { p.bass_events[1] = labelled(2 * kBar - 1, 2, "c2"); }, kEscapes},
        {"event in a gap",
         [](auto& p) {
             // The start moves by 960 and the source shrinks by 960, so performed and source
             // lengths still agree. What is left is a hole before the occurrence, and an event
             // that lies there belongs to no occurrence.
             p.occurrences[1].start += 960;
             p.occurrences[1].end = 2 * kBar;
             p.occurrences[1].source_end -= 960;
         },
         kEscapes},
    };
    for (const Case& c : cases) {
        AccompanimentPlan plan = sectioned();
        c.change(plan);
        EXPECT_EQ(mapping_text(plan), c.expected) << c.name;
    }
}

TEST(SectionMapping, BoundariesAreExact) {
    // The second occurrence covers kBar up to but not including 2 * kBar. A hit at kBar lasting
    // kBar fills it exactly, while one at 2 * kBar - 1 lasting 2 ends one tick too late.
    AccompanimentPlan plan = sectioned_plan();
    // Starts exactly at the previous end; ends exactly at the occurrence's end.
    plan.drum_events = {drum_hit(DrumPiece::Kick, kBar, kBar)};
    EXPECT_EQ(mapping_text(plan), "");
    // Starting in the last tick and lasting longer escapes, unless the plan
    // has a rhythm capture.
    plan.drum_events = {drum_hit(DrumPiece::Kick, 2 * kBar - 1, 2)};
    EXPECT_EQ(mapping_text(plan), kEscapes);
    // An empty capture is enough: its presence lifts the end check, whatever it holds.
    plan.rhythm_capture = RhythmControlCapture{};
    EXPECT_EQ(mapping_text(plan), "");
}

std::string segment_text(const AccompanimentPlan& plan, const SectionOccurrence& occurrence) {
    const auto segment = extract_section_segment(plan, occurrence);
    return segment ? std::string() : segment.error().to_string();
}

// The plan begins with three faults at once, and they are removed one at a time. Each removal
// uncovers the next refusal, which fixes the order as keyboard, guitar, rhythm and then bounds.
TEST(SectionSegments, RefusalsInOrder) {
    const std::string keyboard =
        "invalid generation options: keyboard segment extraction requires its source projection";
    const std::string guitar =
        "invalid generation options: guitar segment extraction requires its captured canonical "
        "source and shared performer projection";
    const std::string rhythm =
        "invalid generation options: controlled rhythm extraction needs its performed "
        "source/envelope projection";
    const std::string bounds = "invalid song model: invalid arrangement segment bounds";
    AccompanimentPlan plan = sectioned_plan();
    const SectionOccurrence first = plan.occurrences[0];
    plan.keyboard = KeyboardSourceMap{};
    plan.guitar_capture = CapturedGuitarPart{};
    plan.rhythm_capture = RhythmControlCapture{};
    EXPECT_EQ(segment_text(plan, first), keyboard);
    plan.keyboard.reset();
    EXPECT_EQ(segment_text(plan, first), guitar);
    plan.guitar_capture.reset();
    EXPECT_EQ(segment_text(plan, first), rhythm);
    plan.rhythm_capture.reset();
    // An occurrence with no length is refused, not turned into an empty segment.
    SectionOccurrence empty = first;
    empty.end = empty.start;
    EXPECT_EQ(segment_text(plan, empty), bounds);
    // The last occurrence ends where the plan ends, so one more tick reaches past it.
    SectionOccurrence beyond = plan.occurrences[2];
    beyond.end += 1;
    EXPECT_EQ(segment_text(plan, beyond), bounds);
}

// Index 2 is the second time section a is played. Its events are counted from the start of that
// occurrence, and labels lose the occurrence prefix so that they name the source chord again. With
// occurrences and settings gone, the result is an ordinary schema 1 plan.
TEST(SectionSegments, SecondOccurrenceIsRebasedAndStripped) {
    const AccompanimentPlan plan = sectioned_plan();
    const auto segment = extract_section_segment(plan, plan.occurrences[2]);
    ASSERT_TRUE(segment.has_value()) << segment.error().to_string();
    EXPECT_EQ(segment->length_ticks, kBar);
    EXPECT_EQ(segment->schema_version, 1u);
    EXPECT_TRUE(segment->occurrences.empty());
    EXPECT_TRUE(segment->section_settings.empty());
    ASSERT_EQ(segment->bass_events.size(), 2u);
    EXPECT_EQ(segment->bass_events[0].tick, 960u);
    EXPECT_EQ(segment->bass_events[0].chord_id, "c1");
    EXPECT_EQ(segment->bass_events[0].section_id, "a");
    // A label without this occurrence's prefix is kept.
    EXPECT_EQ(segment->bass_events[1].chord_id, "c9");
    ASSERT_EQ(segment->drum_events.size(), 1u);
    EXPECT_EQ(segment->drum_events[0].tick, 0u);
    // The section's own style.
    EXPECT_EQ(segment->style_id, band_settings().style_id);
    ASSERT_TRUE(segment->style_manifest.has_value());
    // The timbre has to come from the same manifest as the style, or the segment would mix two
    // styles.
    EXPECT_EQ(segment->timbre, segment->style_manifest->timbre);
}

TEST(SectionSegments, OverhangIsShortenedAndPracticeGivesSchemaFour) {
    AccompanimentPlan plan = sectioned_plan();
    // The note starts 3000 ticks into the second occurrence and would last 2000. Mapping
    // validation refuses such a note, but extraction shortens it to the kBar - 3000 ticks that
    // remain.
    plan.bass_events[1] = labelled(kBar + 3000, 2000, "c2");
    // Slow practice alone separates this from the schema 1 segment of the previous test, and it
    // raises the schema to 4.
    plan.section_settings["b"].options.slow_practice = 1;
    plan.section_settings["b"].manifest = builtin_manifest(StyleKind::PopRock);
    const auto segment = extract_section_segment(plan, plan.occurrences[1]);
    ASSERT_TRUE(segment.has_value()) << segment.error().to_string();
    ASSERT_EQ(segment->bass_events.size(), 1u);
    EXPECT_EQ(segment->bass_events[0].tick, 3000u);
    EXPECT_EQ(segment->bass_events[0].duration_ticks, kBar - 3000);
    EXPECT_EQ(segment->schema_version, 4u);
}

TEST(SectionSegments, SampledRevisionFollowsTheSection) {
    AccompanimentPlan plan = sectioned_plan();
    // A section's law takes the place of the plan's revision: 2 is passed on as revision 2, while
    // 0 leaves the segment without one.
    plan.sampled_laws["a"] = 2;
    plan.sampled_laws["b"] = 0;
    const auto a = extract_section_segment(plan, plan.occurrences[0]);
    const auto b = extract_section_segment(plan, plan.occurrences[1]);
    ASSERT_TRUE(a.has_value()) << a.error().to_string();
    ASSERT_TRUE(b.has_value()) << b.error().to_string();
    EXPECT_EQ(a->sampled_revision, 2u);
    EXPECT_FALSE(b->sampled_revision.has_value());

    // Without a law the plan's revision is kept only for a catalog style of
    // recipe revision 4.
    AccompanimentPlan whole = sectioned_plan();
    whole.sampled_revision = 3;
    const StyleManifest catalog = builtin_manifest(StyleKind::PopRock);
    // These two assertions guard the premise of the test: if the built-in style changes its
    // recipe, the test stops here and not at a puzzling revision mismatch.
    ASSERT_TRUE(catalog.has_catalog_recipe());
    ASSERT_EQ(catalog.recipe_revision, 4u);
    const auto kept = extract_section_segment(whole, whole.occurrences[0]);
    ASSERT_TRUE(kept.has_value()) << kept.error().to_string();
    EXPECT_EQ(kept->sampled_revision, 3u);
    const StyleManifest legacy = compatibility_manifests().front();
    ASSERT_FALSE(legacy.has_catalog_recipe());
    // Id and manifest are replaced together, because a section style whose id differs from its
    // captured manifest is refused.
    whole.section_settings["a"].style_id = legacy.id.text();
    whole.section_settings["a"].manifest = legacy;
    const auto dropped = extract_section_segment(whole, whole.occurrences[0]);
    ASSERT_TRUE(dropped.has_value()) << dropped.error().to_string();
    EXPECT_FALSE(dropped->sampled_revision.has_value());
}

// The plan has three occurrences but two sources, so the third call returns nothing. The outer
// optional tells whether a segment is left, and the inner result tells whether its extraction
// worked.
TEST(SectionSegments, WalkYieldsEachSourceOnce) {
    const AccompanimentPlan plan = sectioned_plan();
    SectionSegmentWalk walk(plan);
    auto first = next_section_segment(walk);
    auto second = next_section_segment(walk);
    ASSERT_TRUE(first.has_value() && second.has_value());
    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_EQ((*first)->drum_events.size(), 1u);
    EXPECT_EQ((*first)->bass_events[0].chord_id, "c1");
    EXPECT_EQ((*second)->bass_events[0].chord_id, "c2");
    EXPECT_FALSE(next_section_segment(walk).has_value());

    AccompanimentPlan keyed = plan;
    keyed.keyboard = KeyboardSourceMap{};
    SectionSegmentWalk failing(keyed);
    auto refused = next_section_segment(failing);
    // A refusal is handed out as a value. A caller that looks only at the outer optional would
    // take it for a segment, so both levels need checking.
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->error(),
              "invalid generation options: keyboard segment extraction requires its source "
              "projection");
}

}  // namespace
}  // namespace arranger
