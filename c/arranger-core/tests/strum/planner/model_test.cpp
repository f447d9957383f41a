/*
 * Pins down what equality means for the planner's value types, from a single guitar role up to a
 * whole accompaniment plan. Builder functions return the same populated sample on each call, and
 * tables of small edits then change one field at a time in a fresh copy, expecting inequality. The
 * samples have to carry set optionals and non-empty lists, because the edits index and dereference
 * them unchecked. Further tests fix the exceptions, such as a ratio ignored for a straight feel or
 * a fret ignored on an open string, and show that changing a copy leaves the source alone.
 */
#include "arranger/strum/planner/model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {
namespace {

using fret::StringState;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The edits in the tests rely on this content: chart_pulse must be set because one edit writes
// through it, and tags needs two elements because another replaces tags[1].
GuitarRole sample_role() {
    GuitarRole role;
    role.manifest.metadata.display_name = "Pop";
    role.manifest.metadata.tags = {"bright", "four"};
    role.manifest.engine.groove_feel = {rhythm::Feel::kStraight, 1.0f};
    role.manifest.maximum_bpm = 200.0f;
    role.source_identity = "verse";
    role.chart_pulse = ChartPulse{1, 0};
    role.time_mode = kTimeModeNormal;
    role.texture = 7;
    return role;
}

// Open E major: E2 open, B2, E3, G#3 fretted, B3 and E4 open.
HarmonicEntry e_major_entry() {
    HarmonicEntry entry;
    entry.identity = "c1";
    entry.chord = "E";
    // These agree with the fingering below: strings 1 and 2 at fret 2, string 3 at fret 1,
    // counting strings from 0 at the low E.
    entry.placements = {{1, 2, 2}, {2, 2, 3}, {3, 1, 1}};
    entry.source_identity = "verse";
    entry.start_tick = 0;
    entry.end_tick = 3840;
    entry.voicing_count = 4;
    entry.voicing_index = 1;
    // One pitch per string in the same order as fingering, each the open pitch plus the fret:
    // string 1 is 45 + 2 = 47 and string 3 is 55 + 1 = 56.
    entry.pitches = {40, 47, 52, 56, 59, 64};
    entry.fingering = {StringState::open(),     StringState::fretted(2), StringState::fretted(2),
                       StringState::fretted(1), StringState::open(),     StringState::open()};
    return entry;
}

// Fills the lists that later edits index, such as notes[1], gestures[0], spans[0] and
// omissions[0]; emptying one here would make those edits read past the end.
GuitarScore sample_score() {
    GuitarScore score;
    score.meter_points = {{0, 0, {4, 4}, {}}};
    score.roles = {sample_role()};
    score.entries = {e_major_entry()};
    score.gestures = {{{0, 1}, 0, 0, 0, 12, kDownStroke, 0}};
    for (std::uint8_t string = 0; string < 2; ++string) {
        GuitarNote note;
        note.entry_identity = "c1";
        note.source_identity = "verse";
        note.key = string;
        note.source_key = string;
        note.start_tick = string * 12u;
        note.end_tick = 900;
        note.string = string;
        // The dereference needs a set pitch, which holds for all six strings of the entry. It
        // gives 40 for string 0 and 47 for string 1.
        note.pitch = *e_major_entry().pitches[string];
        note.velocity = 90;
        score.notes.push_back(note);
    }
    score.spans = {{3840, 4800, kSpanNoChord}};
    score.witness.omissions = {{"c1", "authored role omitted", 480}};
    score.witness.tempo_ceiling = 200.0f;
    score.length_ticks = 4800;
    return score;
}

// Runs each edit on its own copy of the sample role. An edit has to change the value to prove
// anything, so a sample or default that already held the new value, say a schema_version of 1,
// would make its case fail.
TEST(GuitarRoleEquality, EveryFieldCounts) {
    const std::vector<std::pair<const char*, std::function<void(GuitarRole&)>>> changes = {
        {"configuration seed", [](GuitarRole& r) { r.configuration.seed += 1; }},
        {"configuration bound", [](GuitarRole& r) { r.configuration.preparation_ms = 9; }},
        {"configuration feel ratio", [](GuitarRole& r) { r.configuration.feel.ratio = 2.5f; }},
        {"source identity", [](GuitarRole& r) { r.source_identity.reset(); }},
        {"chart pulse", [](GuitarRole& r) { r.chart_pulse->pulse = 1; }},
        {"time mode", [](GuitarRole& r) { r.time_mode = kTimeModeDouble; }},
        {"texture", [](GuitarRole& r) { r.texture = 8; }},
        {"manifest tag", [](GuitarRole& r) { r.manifest.metadata.tags[1] = "Four"; }},
        {"manifest localization",
         [](GuitarRole& r) { r.manifest.metadata.localizations["zh"].genre = "x"; }},
        {"manifest meters",
         [](GuitarRole& r) {
             r.manifest.supported_time_signatures.push_back({3, 4});
         }},
        {"manifest feel kind",
         [](GuitarRole& r) { r.manifest.engine.groove_feel.kind = rhythm::Feel::kTriplet; }},
        {"manifest engine value", [](GuitarRole& r) { r.manifest.engine.swing = 0.1f; }},
        {"manifest timbre", [](GuitarRole& r) { r.manifest.timbre.drums.body = 0.25f; }},
        {"manifest recipe revision", [](GuitarRole& r) { r.manifest.recipe_revision = 4; }},
        {"manifest schema", [](GuitarRole& r) { r.manifest.schema_version = 1; }},
        {"manifest maximum", [](GuitarRole& r) { r.manifest.maximum_bpm = 201.0f; }},
        {"manifest minimum", [](GuitarRole& r) { r.manifest.minimum_bpm = 21.0f; }},
        {"manifest preferred", [](GuitarRole& r) { r.manifest.preferred_bpm = 21.0f; }},
        {"manifest catalog recipe",
         [](GuitarRole& r) { r.manifest.catalog_recipe = StyleKind::Funk; }},
        {"manifest phrase recipe", [](GuitarRole& r) { r.manifest.phrase_recipe = 3; }},
        {"manifest category",
         [](GuitarRole& r) { r.manifest.category = StyleCategory::Electronic; }},
    };
    const GuitarRole role = sample_role();
    EXPECT_EQ(role, sample_role());
    for (const auto& [name, change] : changes) {
        GuitarRole other = role;
        change(other);
        EXPECT_NE(role, other) << name;
        // Checked in both directions, so a comparison that looks at just one operand's optional or
        // list length is caught.
        EXPECT_NE(other, role) << name;
    }
}

TEST(GuitarRoleEquality, GrooveFeelRatioCountsOnlyForSwing) {
    GuitarRole a = sample_role();
    GuitarRole b = sample_role();
    b.manifest.engine.groove_feel.ratio = 2.7f;
    EXPECT_EQ(a, b);  // straight: the ratio plays no part
    // Even NaN leaves the roles equal, so the ratio is skipped for a straight feel and not merely
    // compared loosely.
    b.manifest.engine.groove_feel.ratio = kNaN;
    EXPECT_EQ(a, b);
    a.manifest.engine.groove_feel = {rhythm::Feel::kSwing, 2.0f};
    b.manifest.engine.groove_feel = {rhythm::Feel::kSwing, 2.5f};
    EXPECT_NE(a, b);
    b.manifest.engine.groove_feel.ratio = 2.0f;
    EXPECT_EQ(a, b);
}

TEST(GuitarRoleEquality, NaNNeverEqual) {
    GuitarRole role = sample_role();
    role.manifest.maximum_bpm = kNaN;
    // Comparing an object with itself also rules out a shortcut that returns true for equal
    // addresses.
    EXPECT_FALSE(role == role);
    GuitarRole swung = sample_role();
    // The kind has to be swing here, since a straight feel would ignore the NaN ratio.
    swung.manifest.engine.groove_feel = {rhythm::Feel::kSwing, kNaN};
    EXPECT_FALSE(swung == swung);
    GuitarRole loud = sample_role();
    loud.configuration.intensity = kNaN;
    EXPECT_FALSE(loud == loud);
    // Zeroes of either sign agree.
    GuitarRole a = sample_role();
    GuitarRole b = sample_role();
    // 0.0f and -0.0f have different bits but equal values, so a bytewise comparison would fail
    // here.
    a.manifest.engine.swing = 0.0f;
    b.manifest.engine.swing = -0.0f;
    EXPECT_EQ(a, b);
}

// An open or muted string has no fret to compare, so equality must look at the kind first and
// count the fret byte just for fretted strings.
TEST(HarmonicEntryEquality, FretByteCountsOnlyOnFrettedStrings) {
    const HarmonicEntry entry = e_major_entry();
    HarmonicEntry open = entry;
    open.fingering[0].fret = 5;  // open low E
    EXPECT_EQ(entry, open);
    HarmonicEntry muted = entry;
    muted.fingering[5] = StringState::muted();
    // The pitch goes too, as a muted string sounds none; muted_other is copied after this, so its
    // stray fret byte is the one difference.
    muted.pitches[5].reset();
    HarmonicEntry muted_other = muted;
    muted_other.fingering[5].fret = 7;
    EXPECT_EQ(muted, muted_other);
    HarmonicEntry fretted = entry;
    // String 3 stays fretted and its pitch is left at 56, so the fret change from 1 to 2 alone
    // must make the entries differ.
    fretted.fingering[3].fret = 2;
    EXPECT_NE(entry, fretted);
}

// Presence and value are separate cases for pitches[4]: 59 becomes 60 in one and is cleared in the
// other. The string kind edit leaves the pitches alone, so the kind must count by itself.
TEST(HarmonicEntryEquality, EveryFieldCounts) {
    const std::vector<std::pair<const char*, std::function<void(HarmonicEntry&)>>> changes = {
        {"identity", [](HarmonicEntry& e) { e.identity = "c2"; }},
        {"chord", [](HarmonicEntry& e) { e.chord = "E7"; }},
        {"placement", [](HarmonicEntry& e) { e.placements[2].finger = 2; }},
        {"placement count", [](HarmonicEntry& e) { e.placements.pop_back(); }},
        {"source identity", [](HarmonicEntry& e) { e.source_identity = "chorus"; }},
        {"start", [](HarmonicEntry& e) { e.start_tick = 1; }},
        {"end", [](HarmonicEntry& e) { e.end_tick = 3841; }},
        {"role index", [](HarmonicEntry& e) { e.role_index = 1; }},
        {"voicing count", [](HarmonicEntry& e) { e.voicing_count = 5; }},
        {"voicing index", [](HarmonicEntry& e) { e.voicing_index = 0; }},
        {"pitch", [](HarmonicEntry& e) { e.pitches[4] = 60; }},
        {"pitch presence", [](HarmonicEntry& e) { e.pitches[4].reset(); }},
        {"string kind", [](HarmonicEntry& e) { e.fingering[4] = StringState::muted(); }},
        {"barre",
         [](HarmonicEntry& e) {
             e.barre = fret::Barre{2, 5, 0, 1};
         }},
        {"search truncated", [](HarmonicEntry& e) { e.search_truncated = 1; }},
    };
    const HarmonicEntry entry = e_major_entry();
    for (const auto& [name, change] : changes) {
        HarmonicEntry other = entry;
        change(other);
        EXPECT_NE(entry, other) << name;
    }
}

TEST(GuitarScoreEquality, ComparesEveryList) {
    const GuitarScore score = sample_score();
    EXPECT_EQ(score, sample_score());
    const std::vector<std::pair<const char*, std::function<void(GuitarScore&)>>> changes = {
        {"note velocity", [](GuitarScore& s) { s.notes[1].velocity = 91; }},
        {"note source key", [](GuitarScore& s) { s.notes[0].source_key = 7; }},
        {"extra note", [](GuitarScore& s) { s.notes.push_back(s.notes.back()); }},
        {"gesture key list",
         [](GuitarScore& s) {
             // Same keys in reverse order: the list is compared as a sequence, not as a set.
             s.gestures[0].note_keys = {1, 0};
         }},
        {"gesture optional", [](GuitarScore& s) { s.gestures[0].optional = 1; }},
        {"entry fret", [](GuitarScore& s) { s.entries[0].fingering[1].fret = 3; }},
        {"role seed", [](GuitarScore& s) { s.roles[0].configuration.seed ^= 1; }},
        {"span kind", [](GuitarScore& s) { s.spans[0].kind = kSpanCompingRest; }},
        {"omission reason", [](GuitarScore& s) { s.witness.omissions[0].reason += "."; }},
        {"proof", [](GuitarScore& s) { s.witness.boundary_proofs.push_back({}); }},
        {"pick gap", [](GuitarScore& s) { s.witness.min_pick_gap = 0; }},
        {"ceiling", [](GuitarScore& s) { s.witness.tempo_ceiling = 160.0f; }},
        {"instruction",
         [](GuitarScore& s) {
             s.instructions.push_back({0, 480, 3, sequencer::InstructionPart::Comping});
         }},
        {"meter point", [](GuitarScore& s) { s.meter_points[0].beat_groups = {4}; }},
        {"length", [](GuitarScore& s) { s.length_ticks += 1; }},
        {"schema", [](GuitarScore& s) { s.schema_revision = 3; }},
        {"policy", [](GuitarScore& s) { s.policy_revision = 2; }},
        {"tempo", [](GuitarScore& s) { s.tempo = 121.0f; }},
        {"meter", [](GuitarScore& s) { s.numerator = 3; }},
        {"resolution", [](GuitarScore& s) { s.ticks_per_quarter = 480; }},
    };
    for (const auto& [name, change] : changes) {
        GuitarScore other = score;
        change(other);
        EXPECT_NE(score, other) << name;
    }
}

// Edits the copy at three depths, a string in a note, a tag inside a role's manifest and an
// entry's list, and expects the source to keep its values.
TEST(GuitarScoreEquality, CopyIsDeep) {
    const GuitarScore score = sample_score();
    GuitarScore copy = score;
    copy.notes[0].entry_identity += "x";
    copy.roles[0].manifest.metadata.tags[0] = "dark";
    copy.entries[0].placements.clear();
    EXPECT_EQ(score.notes[0].entry_identity, "c1");
    EXPECT_EQ(score.roles[0].manifest.metadata.tags[0], "bright");
    EXPECT_EQ(score.entries[0].placements.size(), 3u);
    EXPECT_EQ(score, sample_score());
}

// Follows equality from the plan down through the captured part, its source map and the score
// inside, resetting b from a before the next change.
TEST(CapturedGuitarEquality, PlanEqualityCoversTheCapture) {
    CapturedGuitarPart part;
    part.score = sample_score();
    part.segments = {{"step-1", "verse", 0, 4800, 0, 4800, 0}};
    part.sources["verse"] = {sample_score(), GuitarOptions{}, 0, 4800};
    part.sources["bridge"] = {std::nullopt, std::nullopt, 4800, 9600};

    AccompanimentPlan a;
    a.guitar_capture = part;
    AccompanimentPlan b = a;
    EXPECT_EQ(a, b);

    // String 2 is fretted, so its fret counts; the change from 2 to 4 has to surface through plan,
    // capture, map, score and entry.
    b.guitar_capture->sources["verse"].score->entries[0].fingering[2].fret = 4;
    EXPECT_NE(a, b);
    b = a;
    // Default options are not the same as no options: a set optional differs from an empty one.
    b.guitar_capture->sources["bridge"].options = GuitarOptions{};
    EXPECT_NE(a, b);
    b = a;
    b.guitar_capture->segments[0].repetition = 1;
    EXPECT_NE(a, b);
    b = a;
    b.guitar_capture.reset();
    EXPECT_NE(a, b);

    const CapturedSourceScore disabled{std::nullopt, 0, 4800};
    EXPECT_NE(disabled, (CapturedSourceScore{sample_score(), 0, 4800}));
    EXPECT_EQ(disabled, (CapturedSourceScore{std::nullopt, 0, 4800}));
}

}  // namespace
}  // namespace arranger
