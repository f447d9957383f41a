/*
 * Feeds the plan validator tables of plans that are valid except for a chosen change and compares
 * its complete error text. Each row builds a plan from a fixture, mutates it and names the
 * expected message, with empty text meaning that the plan is valid; run() does the work for all
 * tables. The validator reports one error, so the order of its checks is part of what is tested:
 * some rows carry two faults, and others expect the error of a later check as proof that an
 * earlier one let the plan through. The fixtures must therefore be valid themselves, which the
 * first test establishes.
 */
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plan_fixtures.hpp"

namespace arranger {
namespace {

using namespace plan_testing;
using sequencer::InstructionPart;

// The messages are compared in full, prefix included, so a change of wording in the validator has
// to be repeated here.
const std::string kKeyboardConfiguration =
    "invalid song model: Keyboard configuration, capture and plan revision disagree.";
const std::string kKeyboardMap =
    "invalid song model: Keyboard source map, controls or clock disagree with the band.";
const std::string kKeyboardOccurrence = "invalid song model: Invalid keyboard section occurrence.";
const std::string kKeyboardMembership =
    "invalid song model: Keyboard section membership or length differs from its source.";
// Only the start of the message: rows append the refused version, as in kSchema + "3".
const std::string kSchema = "invalid song model: unsupported accompaniment schema version ";
const std::string kTempo =
    "invalid song model: accompaniment tempo must be finite and in 20..=320 BPM";
const std::string kTimeline =
    "invalid song model: accompaniment timeline has invalid resolution or length";
const std::string kPracticeCeiling =
    "invalid generation options: practice tempo exceeds a captured physical planning ceiling";
// Also a prefix. The reason that follows can be a complete message of its own, so a bad captured
// source yields "invalid song model: " twice in one text.
const std::string kRhythm = "invalid song model: rhythm control source: ";
const std::string kSeeds =
    "invalid generation options: captured sampled seeds require schema 4, revision 1, and exactly "
    "the captured canonical sources";
const std::string kRevision =
    "invalid generation options: unsupported sampled performance revision";
const std::string kLaws =
    "invalid generation options: section sampled performance laws require a captured source and "
    "revision 0, 1, 2 or 3";
const std::string kBassOutside =
    "invalid song model: bass event falls outside the accompaniment timeline";
const std::string kDrumOutside =
    "invalid song model: drum event falls outside the accompaniment timeline";
// Besides its own row, this text serves rows that want to show that an earlier check has passed,
// since the mapping is examined after it.
const std::string kMapping = "invalid song model: invalid section arrangement mapping";

using Mutation = std::function<void(AccompanimentPlan&)>;

// One table row. The plan is held as a factory and not as a value, so each row mutates a plan of
// its own and no change leaks into the next row.
struct Case {
    const char* name;
    std::function<AccompanimentPlan()> make;
    Mutation mutate;
    std::string expected;  // empty: the plan is valid
};

StyleManifest pop_rock() {
    return builtin_manifest(StyleKind::PopRock);
}

// Sets the three fields that have to agree: the validator compares the plan's style id and timbre
// with those of the captured manifest. Rows call this first and then spoil one field, so that a
// single mismatch is left.
void capture_style(AccompanimentPlan& plan, const StyleManifest& manifest) {
    plan.style_id = manifest.id.text();
    plan.timbre = manifest.timbre;
    plan.style_manifest = manifest;
}

// A practice plan (slow practice, schema 4) with its manifest captured.
AccompanimentPlan practice_plan() {
    AccompanimentPlan plan = base_plan();
    plan.options.slow_practice = 1;
    // Slow practice is one of the reasons that permit schema 4. The schema rows show this same
    // plan refused at schema 1, and a plan without a reason refused at 4.
    plan.schema_version = 4;
    capture_style(plan, pop_rock());
    return plan;
}

// Section settings that do not ask for a keyboard. With the default mode of band_settings() a plan
// without a keyboard map would already fail with kKeyboardConfiguration, before the check that a
// row is aimed at.
SectionBandSettings plain_settings() {
    return band_settings(kKeyboardDisabled);
}

// Repeats a string, which may hold one character of several bytes: 256 times the two-byte
// "\xc3\xa9" is 512 bytes but 256 characters. That tells a limit on characters from a limit on
// bytes.
std::string characters(const char* character, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += character;
    return text;
}

// Uses EXPECT and not ASSERT, so a failing row is reported by its name and the rows after it still
// run.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        AccompanimentPlan plan = c.make();
        c.mutate(plan);
        // Copied after the mutation, so the comparison below sees only what happened during
        // validation.
        const AccompanimentPlan before = plan;
        EXPECT_EQ(verdict(plan), c.expected) << c.name;
        // A plan holding a NaN never equals itself; the others must be untouched.
        if (before == before) {
            EXPECT_EQ(plan, before) << c.name << ": the validator changed its plan";
        }
    }
}

// The two ASSERT lines guard against empty successes. If the rhythm preparation gives no capture,
// rhythm_plan() returns the ordinary plan, which is valid too, and its verdict would still be
// empty.
TEST(PlanValidation, FixturesAreValid) {
    ASSERT_TRUE(keyboard_plan().keyboard.has_value());
    ASSERT_TRUE(rhythm_plan().rhythm_capture.has_value());
    EXPECT_EQ(verdict(base_plan()), "");
    EXPECT_EQ(verdict(keyboard_plan()), "");
    EXPECT_EQ(verdict(ordinary_rhythm_plan()), "");
    EXPECT_EQ(verdict(rhythm_plan()), "");
    EXPECT_EQ(verdict(guitar_plan()), "");
    EXPECT_EQ(verdict(practice_plan()), "");
}

// The keyboard settings, the source map and the plan's schema word have to agree with each other
// before the contents of the map matter. The rows go from that agreement to the map's clock and
// controls, then to its occurrences, to the parts of its sources and finally to the projection.
TEST(PlanValidation, KeyboardConfigurationAndSourceMap) {
    const auto base = [] { return base_plan(); };
    const auto keys = [] { return keyboard_plan(); };
    // Mode 0 counts as enabled here; a keyboard is off only with kKeyboardDisabled. Setting mode 0
    // on a plan without a map is therefore an error.
    run({
        {"disabled everywhere, schema word 1", base, [](auto&) {}, ""},
        {"disabled everywhere, schema word 7", base, [](auto& p) { p.schema_version = 7; },
         kKeyboardConfiguration},
        {"enabled without map", base, [](auto& p) { p.options.keyboard_mode = 0; },
         kKeyboardConfiguration},
        {"enabled by a section without map", base,
         [](auto& p) { p.section_settings["a"] = band_settings(1); }, kKeyboardConfiguration},
        {"map with schema word 1", keys, [](auto& p) { p.schema_version = 1; },
         kKeyboardConfiguration},
        {"map while disabled", keys, [](auto& p) { p.options.keyboard_mode = kKeyboardDisabled; },
         kKeyboardConfiguration},
        {"map length", keys, [](auto& p) { p.keyboard->length_ticks += 1; }, kKeyboardMap},
        {"map resolution", keys, [](auto& p) { p.keyboard->ticks_per_quarter = 480; },
         kKeyboardMap},
        {"map without occurrences", keys, [](auto& p) { p.keyboard->occurrences.clear(); },
         kKeyboardMap},
        {"map without sources", keys, [](auto& p) { p.keyboard->sources.clear(); }, kKeyboardMap},
        {"plan occurrences differ from the map's", keys,
         [](auto& p) {
             // Starts from an equal copy, so the lists have the same length and the same spans and
             // differ in one id only.
             p.occurrences = p.keyboard->occurrences;
             p.occurrences[0].occurrence_id = "other";
         },
         kKeyboardMap},
        {"guitar segments differ from the map's", keys,
         [](auto& p) { p.guitar_capture = silent_guitar_part(2); }, kKeyboardMap},
        {"control of the bass lane", keys,
         [](auto& p) {
             // The span 0..960 is within the song, so the lane is the only thing wrong; the rows
             // below use Comping.
             p.keyboard->controls = {{0, 960, 2, InstructionPart::Bass}};
         },
         kKeyboardMap},
        {"reversed control", keys,
         [](auto& p) {
             // Start and end are both 960, which makes the span empty. The error is the
             // instruction check's own text and not kKeyboardMap.
             p.keyboard->controls = {{960, 960, 2, InstructionPart::Comping}};
         },
         "invalid song model: instruction 0 has an empty, reversed, or out-of-bounds span"},
        {"control stored out of its canonical form", keys,
         [](auto& p) {
             // The two spans meet at tick 960 and carry the same value and part. Each is
             // acceptable by itself, but the pair is not in the canonical form that the map must
             // store.
             p.keyboard->controls = {{0, 960, 2, InstructionPart::Comping},
                                     {960, 1920, 2, InstructionPart::Comping}};
         },
         kKeyboardMap},
        {"occurrence id of 256 two-byte characters", keys,
         [](auto& p) { p.keyboard->occurrences[0].occurrence_id = characters("\xc3\xa9", 256); },
         ""},
        {"occurrence id of 257 characters", keys,
         [](auto& p) { p.keyboard->occurrences[0].occurrence_id = characters("x", 257); },
         kKeyboardOccurrence},
        {"empty source name", keys,
         [](auto& p) { p.keyboard->occurrences[0].source_section.clear(); }, kKeyboardOccurrence},
        {"repeat index 32", keys, [](auto& p) { p.keyboard->occurrences[0].repeat_index = 32; },
         kKeyboardOccurrence},
        {"occurrence past the map", keys,
         [](auto& p) {
             // All four bounds move by one tick, so the source span and the played span stay
             // equally long. With four bars of 3840 the end becomes 15361, one past the map's
             // 15360.
             auto& o = p.keyboard->occurrences[0];
             o.start += 1;
             o.end += 1;
             o.source_start += 1;
             o.source_end += 1;
         },
         kKeyboardOccurrence},
        {"a source section played with other bounds", keys,
         [](auto& p) {
             // Plan and map both grow by a bar, so the new occurrence at 15360..19200 fits. What
             // remains wrong is that "a" is now described with source bounds 0..3840 as well as
             // 0..15360.
             p.length_ticks += kBar;
             p.keyboard->length_ticks += kBar;
             p.keyboard->occurrences.push_back({"s2", "a", 0, kBar, 4 * kBar, 5 * kBar, 0});
         },
         kKeyboardOccurrence},
        {"section disables the keyboard but has a part", keys,
         [](auto& p) { p.section_settings["a"] = plain_settings(); }, kKeyboardMembership},
        {"part of another length", keys,
         [](auto& p) { p.keyboard->sources.begin()->second.length_ticks -= 1; },
         kKeyboardMembership},
        {"unreferenced source", keys,
         [](auto& p) {
             // A second occurrence of a section without keyboard leaves room
             // for a second source that nothing names.
             p.length_ticks += kBar;
             p.keyboard->length_ticks += kBar;
             p.keyboard->occurrences.push_back({"s2", "b", 0, kBar, 4 * kBar, 5 * kBar, 0});
             // With its keyboard disabled, "b" needs no source, so its occurrence is not an error.
             // "c" gets a copy of a good source, which leaves being unreferenced as its only
             // fault.
             p.section_settings["b"] = plain_settings();
             p.keyboard->sources["c"] = p.keyboard->sources.begin()->second;
         },
         "invalid song model: Unreferenced keyboard source."},
        {"projection refuses a continuation without chord", keys,
         [](auto& p) {
             // The third field is 0 and the control starts at tick 0, where no chord can come
             // before it. Lane, span and form are acceptable, so the map check passes and the
             // projection is what refuses it.
             p.keyboard->controls = {{0, 960, 0, InstructionPart::Comping}};
         },
         "invalid song model: A keyboard hold continuation needs its preceding chord."},
    });
}

// The version must fit what the plan carries. Version 2 needs nothing special, 3 needs a guitar
// capture, and 4 needs a reason such as slow practice or sampled seeds. A rhythm capture is
// refused at 4, and together with a chart capture also at 5. For a plan with a keyboard map, the
// last row shows that the version inside the map is judged.
TEST(PlanValidation, SchemaRule) {
    const auto base = [] { return base_plan(); };
    run({
        {"schema 0", base, [](auto& p) { p.schema_version = 0; }, kSchema + "0"},
        {"schema 2", base, [](auto& p) { p.schema_version = 2; }, ""},
        {"schema 3 without guitar", base, [](auto& p) { p.schema_version = 3; }, kSchema + "3"},
        {"schema 3 with guitar", [] { return guitar_plan(); }, [](auto&) {}, ""},
        {"schema 4 without reason", base, [](auto& p) { p.schema_version = 4; }, kSchema + "4"},
        {"practice plan at schema 1", [] { return practice_plan(); },
         [](auto& p) { p.schema_version = 1; }, kSchema + "1"},
        {"seeds at schema 2", base,
         [](auto& p) {
             // The row with plain schema 2 is valid, so the seeds alone cause this refusal.
             p.schema_version = 2;
             p.sampled_seeds = SampledSeeds{};
         },
         kSchema + "2"},
        {"rhythm capture at schema 4", [] { return rhythm_plan(); },
         [](auto& p) { p.schema_version = 4; }, kSchema + "4"},
        {"chart and rhythm captures at schema 5", [] { return rhythm_plan(); },
         [](auto& p) { p.chart_capture = ChartMeterCapture{}; }, kSchema + "5"},
        {"chart and rhythm captures at schema 6 pass the schema", [] { return rhythm_plan(); },
         [](auto& p) {
             // An empty chart capture cannot pass its own check. Getting that check's message, and
             // not kSchema + "6", proves that version 6 was accepted for the two captures.
             p.chart_capture = ChartMeterCapture{};
             p.schema_version = 6;
         },
         "invalid generation options: chart meter capture requires schema 6 and exact source "
         "membership"},
        {"the map's schema is the plan's", [] { return keyboard_plan(); },
         [](auto& p) { p.keyboard->schema_version = 0; }, kSchema + "0"},
    });
}

// The limits are inclusive: 20 and 320 BPM and resolutions 24 and 9600 pass, while the nearest
// values tried outside them fail. NaN needs a row of its own because it compares false with both
// limits.
TEST(PlanValidation, TempoMeterAndTimeline) {
    const auto base = [] { return base_plan(); };
    // Returns a mutation for one tempo. The inner lambda holds bpm by value because it is called
    // long after this call has ended.
    const auto tempo = [](float bpm) { return [bpm](AccompanimentPlan& p) { p.tempo_bpm = bpm; }; };
    const auto resolution = [](std::uint16_t tpq) {
        return [tpq](AccompanimentPlan& p) { p.ticks_per_quarter = tpq; };
    };
    run({
        {"tempo 20", base, tempo(20.0f), ""},
        {"tempo 320", base, tempo(320.0f), ""},
        {"tempo 19.99", base, tempo(19.99f), kTempo},
        {"tempo 320.01", base, tempo(320.01f), kTempo},
        {"tempo NaN", base, tempo(std::numeric_limits<float>::quiet_NaN()), kTempo},
        {"numerator 0", base,
         [](auto& p) {
             p.time_signature = {0, 4};
         },
         "invalid song model: time-signature numerator 0 must be in 1..=32"},
        {"denominator 3", base,
         [](auto& p) {
             p.time_signature = {4, 3};
         },
         "invalid song model: time-signature denominator 3 must be a power of two in 1..=32"},
        {"resolution 24", base, resolution(24), ""},
        {"resolution 9600", base, resolution(9600), ""},
        {"resolution 23", base, resolution(23), kTimeline},
        {"resolution 9601", base, resolution(9601), kTimeline},
        {"length 0", base, [](auto& p) { p.length_ticks = 0; }, kTimeline},
        {"tempo before meter", base,
         [](auto& p) {
             // Both tempo and meter are wrong here; the tempo has to be the one reported.
             p.tempo_bpm = 10.0f;
             p.time_signature = {0, 4};
         },
         kTempo},
    });
}

TEST(PlanValidation, PracticeCeilingAndGuitar) {
    const auto practice = [] { return practice_plan(); };
    const auto base = [] { return base_plan(); };
    // Taken from the manifest, so the rows stay at the edge if the built-in style gets another
    // ceiling.
    const float ceiling = pop_rock().maximum_bpm;
    const float above = ceiling + 1.0f;
    run({
        {"practice without manifest", practice, [](auto& p) { p.style_manifest.reset(); },
         "invalid generation options: slow-practice plans require a captured style manifest"},
        {"practice at the ceiling with events", practice,
         [ceiling](auto& p) {
             // A tempo equal to the ceiling is allowed even with events. The next two rows go 1
             // BPM higher: without events that is still valid, with a single drum event it is
             // refused.
             p.tempo_bpm = ceiling;
             p.bass_events = {bass_note(0, 960)};
         },
         ""},
        {"practice above the ceiling without events", practice,
         [above](auto& p) { p.tempo_bpm = above; }, ""},
        {"practice above the ceiling with events", practice,
         [above](auto& p) {
             p.tempo_bpm = above;
             p.drum_events = {drum_hit(sequencer::DrumPiece::Kick, 0)};
         },
         kPracticeCeiling},
        {"practice above a section style's ceiling", practice,
         [](auto& p) {
             // The limits are in rising order, 60, 90 and 100, so this manifest resolves and its
             // ceiling of 100 applies to the tempo of 110. The row after this one uses 110 too and
             // gets past the ceiling check, so the plan's own style is not what refuses it.
             SectionBandSettings slow = plain_settings();
             slow.manifest = pop_rock();
             slow.manifest->minimum_bpm = 60.0f;
             slow.manifest->preferred_bpm = 90.0f;
             slow.manifest->maximum_bpm = 100.0f;
             p.section_settings["a"] = slow;
             p.tempo_bpm = 110.0f;
             p.bass_events = {bass_note(0, 960)};
         },
         kPracticeCeiling},
        {"a section style that does not resolve is skipped", practice,
         [](auto& p) {
             SectionBandSettings broken = plain_settings();
             broken.manifest = pop_rock();
             broken.manifest->maximum_bpm = 100.0f;
             // A minimum of 200 above the maximum of 100 keeps the manifest from resolving. Its
             // ceiling is then left out although 110 exceeds it, and the error comes from the
             // later mapping check.
             broken.manifest->minimum_bpm = 200.0f;
             p.section_settings["a"] = broken;
             p.tempo_bpm = 110.0f;
             p.bass_events = {bass_note(0, 960)};
         },
         kMapping},
        {"requested guitar without capture", base,
         [](auto& p) { p.options.guitar = GuitarOptions{}; },
         "invalid generation options: requested guitar has no captured performance"},
        {"section guitar without capture", base,
         [](auto& p) {
             // The request stands only in a section while the plan's own options have no guitar;
             // the message is the same as for a request by the plan.
             auto settings = plain_settings();
             settings.options.guitar = GuitarOptions{};
             p.section_settings["a"] = settings;
         },
         "invalid generation options: requested guitar has no captured performance"},
        {"invalid guitar capture", [] { return guitar_plan(); },
         [](auto& p) { p.guitar_capture->revision = 5; },
         "invalid generation options: invalid captured guitar source membership or revision"},
    });
}

// The rhythm rows spoil either the capture or the performed events, since the two must match
// exactly. A velocity lower by one or one missing bass event is enough to fail. Faults found
// inside the capture are reported behind the kRhythm prefix.
TEST(PlanValidation, OptionsChartAndRhythmCapture) {
    const auto base = [] { return base_plan(); };
    const auto rhythm = [] { return rhythm_plan(); };
    run({
        {"options", base, [](auto& p) { p.options.alt_time = 3; },
         "invalid generation options: alt_time must be in 0..=2"},
        {"chart pulse without capture", base, [](auto& p) { p.options.chart_pulse = ChartPulse{}; },
         "invalid generation options: chart pulse settings require an explicit schema 6 clock "
         "capture"},
        {"captured clock one tick longer", rhythm,
         [](auto& p) { p.rhythm_capture->source.song.length_ticks += 1; },
         kRhythm + "captured rhythm clock differs from its plan"},
        {"captured tempo one bit off", rhythm,
         [](auto& p) {
             // The next float above the plan's tempo: the captured tempo is compared exactly,
             // without a tolerance.
             p.rhythm_capture->source.song.tempo_bpm =
                 std::nextafter(p.tempo_bpm, std::numeric_limits<float>::infinity());
         },
         kRhythm + "captured rhythm clock differs from its plan"},
        {"captured source outside the plan", rhythm,
         [](auto& p) { p.rhythm_capture->source.bass_events[0].duration_ticks = 0; },
         kRhythm + "invalid song model: bass event falls outside the accompaniment timeline"},
        {"capture schema", rhythm, [](auto& p) { p.rhythm_capture->schema = 2; },
         kRhythm + "unsupported rhythm playback capture schema"},
        {"origin binding", rhythm, [](auto& p) { p.rhythm_capture->drum_origins.push_back(0); },
         kRhythm + "captured rhythm control/origin binding differs"},
        {"performed velocity", rhythm, [](auto& p) { p.drum_events[0].velocity -= 1; },
         kRhythm + "performed rhythm events differ from captured instructions"},
        {"one performed event fewer", rhythm, [](auto& p) { p.bass_events.pop_back(); },
         kRhythm + "performed rhythm events differ from captured instructions"},
    });
}

TEST(PlanValidation, SeedsRevisionLawsStyleAndEvents) {
    const auto base = [] { return base_plan(); };
    // Seeds are refused at schema 2, so the plan is set to 4. It has no sections, which matches
    // the empty per-section seeds.
    const auto seeded = [] {
        AccompanimentPlan plan = base_plan();
        plan.schema_version = 4;
        plan.sampled_seeds = SampledSeeds{};
        return plan;
    };
    // Adds the same names, "s000", "s001" and so on, to the settings and to the seeds. The two
    // sets always agree, so only their number can be at fault: 512 gets as far as the mapping
    // check and 513 does not.
    const auto with_sections = [](std::size_t count) {
        return [count](AccompanimentPlan& p) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::string name = fmt::format("s{:03}", i);
                p.section_settings[name] = plain_settings();
                p.sampled_seeds->per_section[name] = {};
            }
        };
    };
    // A bass note at this tick with duration 2 would end at tick 1 after wrap-around, seemingly
    // inside the song. The row makes sure that such an end is refused.
    const auto last = std::numeric_limits<std::uint64_t>::max();
    run({
        {"seeds", seeded, [](auto&) {}, ""},
        {"seed revision 2", seeded, [](auto& p) { p.sampled_seeds->revision = 2; }, kSeeds},
        {"512 sections pass the seeds", seeded, with_sections(512), kMapping},
        {"513 sections", seeded, with_sections(513), kSeeds},
        {"seeds of an unknown section", seeded,
         [](auto& p) { p.sampled_seeds->per_section["x"] = {}; }, kSeeds},
        {"a section without seeds", seeded,
         [](auto& p) { p.section_settings["x"] = plain_settings(); }, kSeeds},
        {"sampled revision 1", base, [](auto& p) { p.sampled_revision = 1; }, ""},
        {"sampled revision 3", base, [](auto& p) { p.sampled_revision = 3; }, ""},
        {"sampled revision 0", base, [](auto& p) { p.sampled_revision = 0; }, kRevision},
        {"sampled revision 4", base, [](auto& p) { p.sampled_revision = 4; }, kRevision},
        {"law without section", base, [](auto& p) { p.sampled_laws["a"] = 0; }, kLaws},
        {"law 4", base,
         [](auto& p) {
             // The section exists, so the value 4 is the only fault. The row above has it the
             // other way round, with the permitted law 0 for a section that the plan does not
             // have.
             p.section_settings["a"] = plain_settings();
             p.sampled_laws["a"] = 4;
         },
         kLaws},
        {"invalid style id", base, [](auto& p) { p.style_id = "Bad"; },
         "invalid style id `Bad`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, '.', "
         "'_' or '-'"},
        {"captured style", base, [](auto& p) { capture_style(p, pop_rock()); }, ""},
        {"manifest without style id", base,
         [](auto& p) {
             capture_style(p, pop_rock());
             p.style_id.reset();
         },
         "invalid style manifest: accompaniment styleId must match the captured style manifest id"},
        {"manifest of another id", base,
         [](auto& p) {
             capture_style(p, pop_rock());
             // A well-formed id, so the mismatch with the manifest is reported and not the id
             // syntax error that "Bad" gets.
             p.style_id = "modern-pop";
         },
         "invalid style manifest: accompaniment styleId must match the captured style manifest id"},
        {"manifest without timbre", base,
         [](auto& p) {
             capture_style(p, pop_rock());
             p.timbre.reset();
         },
         "invalid style manifest: accompaniment timbre must match the captured style manifest "
         "timbre"},
        {"bass ending at the length", base,
         [](auto& p) { p.bass_events = {bass_note(p.length_ticks - 960, 960)}; }, ""},
        {"bass ending a tick later", base,
         [](auto& p) { p.bass_events = {bass_note(p.length_ticks - 960, 961)}; }, kBassOutside},
        {"bass of length 0", base, [](auto& p) { p.bass_events = {bass_note(0, 0)}; },
         kBassOutside},
        {"bass end overflowing", base, [last](auto& p) { p.bass_events = {bass_note(last, 2)}; },
         kBassOutside},
        {"drum ending a tick later", base,
         [](auto& p) {
             // Starts 10 ticks before the end and lasts 11, so it ends one tick too late.
             p.drum_events = {drum_hit(sequencer::DrumPiece::Kick, p.length_ticks - 10, 11)};
         },
         kDrumOutside},
        {"drum of length 0", base,
         [](auto& p) { p.drum_events = {drum_hit(sequencer::DrumPiece::Kick, 0, 0)}; },
         kDrumOutside},
        {"bass before drums", base,
         [](auto& p) {
             // Both lists hold an event of length 0. The drums are assigned first, yet the bass
             // error must come first.
             p.drum_events = {drum_hit(sequencer::DrumPiece::Kick, 0, 0)};
             p.bass_events = {bass_note(0, 0)};
         },
         kBassOutside},
        {"section mapping last", base,
         [](auto& p) { p.occurrences = {whole_occurrence(p.length_ticks)}; }, kMapping},
    });
}

}  // namespace
}  // namespace arranger
