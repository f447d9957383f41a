/*
 * Checks the admission of guitar scores by breaking one valid two-bar score in small ways and
 * comparing the complete error text with the expected one. Table tests pass a list of changes to
 * run, which rebuilds the fixture for each case, applies the change and verifies the result, so
 * cases share no state. An empty expected text means that the score must be admitted, which puts
 * accepted boundary values beside the refused ones. Some cases hold two faults at once and so also
 * pin which check answers first. Grips, catalog completeness and note lookup build their input by
 * hand because a single change to the fixture does not suit them.
 */
#include "arranger/strum/planner/admission/validation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "guitar_fixture.hpp"

namespace arranger {
namespace {

using namespace guitar_fixture;
using fret::StringState;

// One table row: a change to a fresh two-bar score and the text that verification must then
// return. In the tables, policy 1 is the strum road and policy 2 the catalog road.
struct Mutation {
    const char* name;
    std::uint32_t policy;
    // Receives the score after it has been built, so derived data such as pitches, hand shapes and
    // note keys is not recomputed. That is how a change leaves the score inconsistent with itself.
    std::function<void(GuitarScore&)> mutate;
    // A borrowed pointer: where a row passes c_str(), the string behind it has to outlive the call
    // to run. The tests keep those strings as locals for that reason.
    const char* expected;  // empty: admitted
};

// Folds both outcomes into one string, so a single comparison covers admission and refusal. On a
// mismatch the test log then shows the actual error text rather than a bare true or false.
std::string verify_text(const GuitarScore& score) {
    const auto witness = verify_guitar_score(score);
    return witness ? std::string() : witness.error().to_string();
}

void run(const std::vector<Mutation>& cases) {
    for (const Mutation& c : cases) {
        // Built anew inside the loop, because a change left over from one case would alter the
        // error of the next.
        GuitarScore score = two_bars(c.policy).score;
        c.mutate(score);
        // EXPECT rather than ASSERT, so one wrong text does not hide the remaining rows; the case
        // name identifies the row that failed.
        EXPECT_EQ(verify_text(score), c.expected) << c.name;
    }
}

// The C chord on ticks 0 to 3840. Its end touches the start of the G entry, so moving the end by a
// single tick already makes the two overlap.
HarmonicEntry& c_entry(GuitarScore& s) {
    return s.entries[0];
}

// The baseline for the other tests: if the unchanged fixture were refused, the expected texts of
// the tables would mean nothing. The role and entry stages are also called directly, which shows
// the stage at fault when the whole verification fails.
TEST(GuitarAdmission, FixtureAdmitsUnderBothPolicies) {
    for (const std::uint32_t policy : {kStrumGuitarPolicy, kCatalogGuitarPolicy}) {
        const GuitarScore score = two_bars(policy).score;
        EXPECT_TRUE(admit_guitar_roles(score).has_value());
        EXPECT_TRUE(admit_harmonic_entries(score).has_value());
        EXPECT_EQ(verify_text(score), "") << policy;
    }
}

// Covers the settings of a role: options, source identity, manifest, recipe, time mode, texture,
// tempo and agreement between several roles. Rows with two faults fix the order of the checks, so
// reordering them in the implementation changes the reported text and fails here.
TEST(GuitarAdmission, RoleMessages) {
    // Sets the schema revision, the pulse and the time mode together, so the rows differ only in
    // the pulse revision and the clock. Revision 1 in normal time is admitted; revision 2, half
    // time and double time are refused with one shared text.
    const auto pulse = [](GuitarScore& s, ChartPulse p, std::uint8_t time_mode) {
        s.schema_revision = kGuitarSchemaChartPulse;
        s.roles[0].chart_pulse = p;
        s.roles[0].time_mode = time_mode;
    };
    // NaN is a telling input for the intensity: every ordered comparison with it is false, so a
    // test written only as below 0 or above 1 would let it pass.
    run({
        {"configuration", 1, [](GuitarScore& s) { s.roles[0].configuration.intensity = NAN; },
         "guitar options: intensity/fill must be finite in0..=1"},
        {"configuration before playing mode", 1,
         [](GuitarScore& s) {
             // Two faults on purpose: playing mode 0 is refused by itself on the strum road, yet
             // the text about the options has to win.
             s.roles[0].configuration.intensity = NAN;
             s.roles[0].configuration.playing_mode = 0;
         },
         "guitar options: intensity/fill must be finite in0..=1"},
        {"legacy playing mode", 1,
         [](GuitarScore& s) { s.roles[0].configuration.playing_mode = 0; },
         "guitar performance: legacy guitar cannot acquire an explicit catalog playing mode"},
        {"catalog playing mode", 2,
         [](GuitarScore& s) { s.roles[0].configuration.playing_mode = 0; }, ""},
        {"chart pulse revision", 2,
         [&](GuitarScore& s) {
             pulse(s, {2, 0}, kTimeModeNormal);
         },
         "guitar performance: unsupported chart-pulse revision or scaled chart clock"},
        {"chart pulse in half time", 2,
         [&](GuitarScore& s) {
             pulse(s, {1, 0}, kTimeModeHalf);
         },
         "guitar performance: unsupported chart-pulse revision or scaled chart clock"},
        {"chart pulse in double time", 2,
         [&](GuitarScore& s) {
             pulse(s, {1, 0}, kTimeModeDouble);
         },
         "guitar performance: unsupported chart-pulse revision or scaled chart clock"},
        {"chart pulse", 2,
         [&](GuitarScore& s) {
             pulse(s, {1, 0}, kTimeModeNormal);
         },
         ""},
        {"empty source identity", 1, [](GuitarScore& s) { s.roles[0].source_identity = ""; },
         "guitar performance: source identity bounds"},
        {"long source identity", 1,
         [](GuitarScore& s) { s.roles[0].source_identity = std::string(1025, 'v'); },
         "guitar performance: source identity bounds"},
        {"longest source identity", 1,
         [](GuitarScore& s) { s.roles[0].source_identity = std::string(1024, 'v'); }, ""},
        {"manifest", 1, [](GuitarScore& s) { s.roles[0].manifest.schema_version = 3; },
         "guitar performance: unsupported style manifest schema version 3; maximum supported is 2"},
        {"family policy revision", 1,
         [](GuitarScore& s) {
             // With revision 3 the text about the revision is expected, although this manifest has
             // no usable recipe mapping either. The next row leaves the revision alone and so gets
             // as far as the mapping error.
             StyleManifest& m = s.roles[0].manifest;
             m.catalog_recipe = StyleKind::NoStyle;
             m.phrase_recipe = 5;
             m.recipe_revision = 3;
         },
         "guitar style pop: this planner authors captured catalog revision4 only"},
        {"family policy without a style kind", 1,
         [](GuitarScore& s) {
             StyleManifest& m = s.roles[0].manifest;
             m.catalog_recipe = StyleKind::NoStyle;
             m.phrase_recipe = 5;
         },
         "guitar style pop: no explicit catalog guitar recipe mapping"},
        {"legacy time mode", 1, [](GuitarScore& s) { s.roles[0].time_mode = kTimeModeNormal; },
         "guitar performance: legacy score cannot acquire a catalog metric interpretation"},
        {"legacy texture", 1, [](GuitarScore& s) { s.roles[0].texture = 1; },
         "guitar performance: captured family/pattern mismatch"},
        {"recipe map", 2,
         [](GuitarScore& s) { s.roles[0].manifest.catalog_recipe = StyleKind::NoStyle; },
         "guitar style pop: no declared catalog or phrase guitar role"},
        {"catalog texture", 2, [](GuitarScore& s) { s.roles[0].texture = 1; },
         "guitar performance: captured family/pattern mismatch"},
        {"texture before tempo", 2,
         [](GuitarScore& s) {
             // Both values are wrong here: texture 1 does not match the recipe, and 121 BPM
             // exceeds the fixture's maximum of 120. The texture has to be reported first.
             s.roles[0].texture = 1;
             s.tempo = 121.0f;
         },
         "guitar performance: captured family/pattern mismatch"},
        {"tempo over the ceiling", 1, [](GuitarScore& s) { s.tempo = 120.5f; },
         "guitar performance: tempo exceeds captured physical planning ceiling"},
        {"double time caps the catalog ceiling", 2,
         [](GuitarScore& s) {
             s.roles[0].time_mode = kTimeModeDouble;
             // Raised to 175 so that the manifest's own limit cannot refuse 161 BPM. The refusal
             // therefore has to come from the lower cap that applies in double time.
             s.roles[0].manifest.maximum_bpm = 175.0f;
             s.tempo = 161.0f;
         },
         "guitar performance: tempo exceeds captured physical planning ceiling"},
        {"second role with another set-up", 1,
         [](GuitarScore& s) {
             // Copying role 0 gives a second role that agrees in every field, so the one field
             // changed afterwards is the sole difference. The capo and the preparation time must
             // agree between roles, while the seed and the intensity may differ.
             s.roles.push_back(s.roles[0]);
             s.roles[1].configuration.capo = 1;
         },
         "guitar performance: one guitar cannot silently change captured setup/hand limits "
         "across sources"},
        {"second role with another hand bound", 1,
         [](GuitarScore& s) {
             s.roles.push_back(s.roles[0]);
             s.roles[1].configuration.preparation_ms = 9;
         },
         "guitar performance: one guitar cannot silently change captured setup/hand limits "
         "across sources"},
        {"second role with another seed and intensity", 1,
         [](GuitarScore& s) {
             s.roles.push_back(s.roles[0]);
             s.roles[1].configuration.seed = 7;
             s.roles[1].configuration.intensity = 0.5f;
         },
         ""},
    });
}

// Walks through the checks of a harmonic entry: role index, bounds, order, neck, pitches, string
// count and span, hand shape, and finally the chord text against the sounding pitches. The C grip
// sounds 48, 52, 55, 60 and 64. "Cm" thus fails because the grip holds E and no E flat, "C/E"
// because the lowest pitch is the C at 48, and "C5" because E is no part of that chord.
TEST(GuitarAdmission, HarmonicEntryMessages) {
    // Shared by the rows on spans, identities and voicing counts. For example, index 4 with a
    // count of 4 is refused because indexes run from 0 to 3.
    const std::string bounds = "guitar performance: voicing provenance/bounds";
    run({
        {"role index", 1, [](GuitarScore& s) { c_entry(s).role_index = 1; },
         "guitar performance: voicing context index"},
        {"empty span", 1, [](GuitarScore& s) { c_entry(s).end_tick = 0; }, bounds.c_str()},
        {"past the length", 1, [](GuitarScore& s) { s.entries[1].end_tick = 7681; },
         bounds.c_str()},
        {"empty identity", 1, [](GuitarScore& s) { c_entry(s).identity.clear(); }, bounds.c_str()},
        {"long chord text", 1, [](GuitarScore& s) { c_entry(s).chord = std::string(1025, 'C'); },
         bounds.c_str()},
        {"empty source identity", 1, [](GuitarScore& s) { c_entry(s).source_identity = ""; },
         bounds.c_str()},
        {"25 voicings on the strum road", 1, [](GuitarScore& s) { c_entry(s).voicing_count = 25; },
         bounds.c_str()},
        {"25 voicings on the catalog road", 2,
         [](GuitarScore& s) { c_entry(s).voicing_count = 25; }, ""},
        {"65 voicings on the catalog road", 2,
         [](GuitarScore& s) { c_entry(s).voicing_count = 65; }, bounds.c_str()},
        {"no voicings", 2, [](GuitarScore& s) { c_entry(s).voicing_count = 0; }, bounds.c_str()},
        {"index past the count", 1, [](GuitarScore& s) { c_entry(s).voicing_index = 4; },
         bounds.c_str()},
        {"overlap", 1, [](GuitarScore& s) { c_entry(s).end_tick = 3841; },
         "guitar performance: overlapping or unordered harmonic realizations"},
        {"fret above the neck", 1,
         [](GuitarScore& s) { s.roles[0].configuration.highest_fret = 2; },
         "guitar performance: fret outside captured neck"},
        {"fret below the neck", 1, [](GuitarScore& s) { s.roles[0].configuration.lowest_fret = 2; },
         "guitar performance: fret outside captured neck"},
        {"fretted at 0", 1,
         [](GuitarScore& s) { c_entry(s).fingering[3] = StringState::fretted(0); },
         "guitar performance: fret outside captured neck"},
        {"pitch off by one", 1, [](GuitarScore& s) { c_entry(s).pitches[1] = 49; },
         "guitar performance: absolute string pitch/open/capo disagrees with fret"},
        {"pitch on a muted string", 1, [](GuitarScore& s) { c_entry(s).pitches[0] = 40; },
         "guitar performance: absolute string pitch/open/capo disagrees with fret"},
        {"capo moves every pitch", 1, [](GuitarScore& s) { s.roles[0].configuration.capo = 2; },
         "guitar performance: absolute string pitch/open/capo disagrees with fret"},
        {"too few strings", 1, [](GuitarScore& s) { s.roles[0].configuration.min_strings = 6; },
         "guitar performance: voicing string count/span"},
        {"too wide", 1, [](GuitarScore& s) { s.roles[0].configuration.hand_span = 1; },
         "guitar performance: voicing string count/span"},
        {"hand shape differs", 1, [](GuitarScore& s) { c_entry(s).placements[0].finger = 4; },
         "guitar performance: stored fingering is not the shared witness"},
        {"barre stored where none is used", 1,
         [](GuitarScore& s) {
             // The C grip presses three strings at three different frets, so its assigned shape
             // has no barre. The placements still match here, which shows that the barre is
             // compared as well.
             c_entry(s).barre = fret::Barre{1, 5, 1, 1};
         },
         "guitar performance: stored fingering is not the shared witness"},
        {"chord text", 1, [](GuitarScore& s) { c_entry(s).chord = "H"; },
         "guitar performance: invalid root: H"},
        {"characteristic tone", 1, [](GuitarScore& s) { c_entry(s).chord = "Cm"; },
         "guitar performance: authored characteristic chord tone missing"},
        {"slash bass", 1, [](GuitarScore& s) { c_entry(s).chord = "C/E"; },
         "guitar performance: authored slash bass is not the actual lowest pitch"},
        {"slash bass on the root", 1, [](GuitarScore& s) { c_entry(s).chord = "C/C"; }, ""},
        {"material", 1, [](GuitarScore& s) { c_entry(s).chord = "C5"; },
         "guitar performance: unauthorized harmonic material in realized strings"},
    });
}

// A grip given with its pitches on the fixture's standard tuning.
HarmonicEntry grip_entry(const char* chord, fret::Fingering fingering) {
    // Open pitches from the lowest string to the highest. A fretted string sounds its open pitch
    // plus the fret, so fret 5 on string 1 gives 45 + 5 = 50, a D. Muted strings keep an empty
    // pitch, as admission requires.
    constexpr std::array<std::uint8_t, 6> open{40, 45, 50, 55, 59, 64};
    StringPitches pitches{};
    for (std::size_t s = 0; s < 6; ++s) {
        if (fingering[s].kind == fret::StringKind::Open) pitches[s] = open[s];
        if (fingering[s].kind == fret::StringKind::Fretted)
            pitches[s] = open[s] + fingering[s].fret;
    }
    HarmonicEntry entry;
    entry.identity = "chord-1";
    entry.chord = chord;
    entry.end_tick = 3840;
    entry.fingering = fingering;
    entry.pitches = pitches;
    // Grips that need more than four fingers get no shape and keep the default placements. That is
    // no error here, because the five-finger case relies on admission refusing such an entry.
    // Barres are allowed in this call whatever the case's set-up says.
    if (const auto shape = fret::assign_hand_shape(fingering, true)) {
        entry.placements = shape->placements;
        entry.barre = shape->barre;
    }
    return entry;
}

// Tests grips that the two-bar score does not contain. It calls the entry stage directly, since
// these scores have no strums and the full verification would look at more than the grip.
TEST(GuitarAdmission, GripsOnTheirOwn) {
    const auto m = StringState::muted();
    const auto o = StringState::open();
    const auto f = [](std::uint8_t fret) { return StringState::fretted(fret); };
    struct Case {
        const char* name;
        std::uint32_t policy;
        HarmonicEntry entry;
        // Reaches only the role's configuration, not the stored shape, which grip_entry works out
        // with barres allowed. With false, admission assigns the A grip a different shape from the
        // stored one, hence the text about the stored fingering and not the one about a missing
        // assignment.
        bool allow_barre;
        const char* expected;
    };
    const Case cases[] = {
        // Muted, open, muted, open: the strum road cannot sweep over the gap.
        {"gapped A7 strum", 1, grip_entry("A7", {m, o, m, o, f(2), o}), true,
         "guitar performance: a sweep cannot invent missing internal strings"},
        {"gapped A7 catalog", 2, grip_entry("A7", {m, o, m, o, f(2), o}), true, ""},
        // A lowest pitch that names the slash bass outside the chord is material.
        {"C over D", 1, grip_entry("C/D", {m, f(5), f(5), o, f(1), o}), true, ""},
        {"C over F#", 1, grip_entry("C/F#", {m, f(5), f(5), o, f(1), o}), true,
         "guitar performance: authored slash bass is not the actual lowest pitch"},
        {"five fingers", 1, grip_entry("C", {f(1), f(2), f(3), f(4), f(5), m}), true,
         "guitar performance: no shared four-finger/barre assignment"},
        {"A barre", 1, grip_entry("A", {m, o, f(2), f(2), f(2), o}), true, ""},
        {"A barre where the set-up forbids barres", 1, grip_entry("A", {m, o, f(2), f(2), f(2), o}),
         false, "guitar performance: stored fingering is not the shared witness"},
    };
    for (const Case& c : cases) {
        GuitarScore score = Builder(c.policy).score;
        score.roles[0].configuration.allow_barre = c.allow_barre ? 1 : 0;
        // Replaces the whole list, so the entry under test is the only one and no neighbour can
        // cause an overlap error.
        score.entries = {c.entry};
        const auto admitted = admit_harmonic_entries(score);
        EXPECT_EQ(admitted ? std::string() : admitted.error().to_string(), c.expected) << c.name;
    }
}

// Most rows change note 0: string 1, fret 3, pitch 48, from tick 0 to 1800. A start at 13 falls
// behind note 1 at 12 and breaks the onset order. Notes 4 and 5 both lie on string 5, and note 5
// starts at 1920: a gate that ends at 1920 only touches it, while one that ends at 1921 overlaps.
TEST(GuitarAdmission, NoteMessages) {
    const std::string identity = "guitar performance: note identity/span/string/voicing mismatch";
    run({
        {"onset order", 1, [](GuitarScore& s) { s.notes[0].start_tick = 13; },
         "guitar performance: notes must be in performed onset order"},
        {"entry index", 1, [](GuitarScore& s) { s.notes[0].entry_index = 2; },
         "guitar performance: note voicing index"},
        {"string", 1, [](GuitarScore& s) { s.notes[0].string = 6; }, identity.c_str()},
        {"velocity 0", 1, [](GuitarScore& s) { s.notes[0].velocity = 0; }, identity.c_str()},
        {"velocity 128", 1, [](GuitarScore& s) { s.notes[0].velocity = 128; }, identity.c_str()},
        {"empty gate", 1, [](GuitarScore& s) { s.notes[0].end_tick = 0; }, identity.c_str()},
        {"past its entry", 1, [](GuitarScore& s) { s.notes[5].end_tick = 3841; }, identity.c_str()},
        {"entry identity", 1, [](GuitarScore& s) { s.notes[0].entry_identity = "chord-2"; },
         identity.c_str()},
        {"source identity", 1, [](GuitarScore& s) { s.notes[0].source_identity.reset(); },
         identity.c_str()},
        {"muted string", 1,
         [](GuitarScore& s) {
             // String 0 is muted in the C grip and has no stored pitch, so even 40, the pitch of
             // that string when open, cannot match the entry.
             s.notes[0].string = 0;
             s.notes[0].pitch = 40;
         },
         identity.c_str()},
        {"fret", 1, [](GuitarScore& s) { s.notes[0].fret = 2; }, identity.c_str()},
        {"pitch", 1, [](GuitarScore& s) { s.notes[0].pitch = 49; }, identity.c_str()},
        {"duplicate key", 1, [](GuitarScore& s) { s.notes[1].key = 0; }, identity.c_str()},
        {"touching gates", 1, [](GuitarScore& s) { s.notes[4].end_tick = 1920; }, ""},
        {"one tick of overlap", 1, [](GuitarScore& s) { s.notes[4].end_tick = 1921; },
         "guitar performance: one physical string holds overlapping note gates"},
    });
}

// The fixture has gestures 100 to 103 with note keys 0 to 4, 5 to 9, 10 to 15 and 16 to 21.
// Gesture 102 already holds six notes, so one more key exceeds the limit. Gesture 100 holds five,
// so repeating key 4 passes the count and fails on ownership instead.
TEST(GuitarAdmission, GestureMessages) {
    const std::string membership = "guitar performance: gesture identity/membership";
    const std::string belong = "guitar performance: note does not belong to its declared gesture";
    run({
        {"onset order", 1, [](GuitarScore& s) { s.gestures[1].onset_tick = 0; },
         "guitar performance: gestures must be in strict performed onset order"},
        {"order before key", 1,
         [](GuitarScore& s) {
             // Equal onset and equal key together: the order of the gestures has to be reported
             // before the repeated key.
             s.gestures[1].onset_tick = 0;
             s.gestures[1].key = s.gestures[0].key;
         },
         "guitar performance: gestures must be in strict performed onset order"},
        {"repeated key", 1, [](GuitarScore& s) { s.gestures[1].key = s.gestures[0].key; },
         membership.c_str()},
        {"no notes", 1, [](GuitarScore& s) { s.gestures[0].note_keys.clear(); },
         membership.c_str()},
        {"seven notes", 1, [](GuitarScore& s) { s.gestures[2].note_keys.push_back(21); },
         membership.c_str()},
        {"absent note", 1, [](GuitarScore& s) { s.gestures[0].note_keys.back() = 999; },
         "guitar performance: gesture references absent note"},
        {"note of another gesture", 1, [](GuitarScore& s) { s.notes[0].gesture_key = 101; },
         belong.c_str()},
        {"note of another direction", 1, [](GuitarScore& s) { s.notes[0].direction = kUpStroke; },
         belong.c_str()},
        {"note owned twice", 1, [](GuitarScore& s) { s.gestures[0].note_keys.push_back(4); },
         belong.c_str()},
        {"strings out of order", 1,
         [](GuitarScore& s) { std::swap(s.gestures[0].note_keys[0], s.gestures[0].note_keys[1]); },
         "guitar performance: sweep has nonphysical string/onset order"},
        {"two strings at once", 1, [](GuitarScore& s) { s.notes[1].start_tick = 0; },
         "guitar performance: sweep has nonphysical string/onset order"},
        {"onset", 1, [](GuitarScore& s) { s.gestures[0].onset_tick = 1; },
         "guitar performance: gesture boundary does not match actual notes"},
        {"last onset", 1, [](GuitarScore& s) { s.gestures[0].last_onset_tick = 36; },
         "guitar performance: gesture boundary does not match actual notes"},
        {"unowned note", 1,
         [](GuitarScore& s) {
             // The copy has to pass every note check so that only the missing owner is left to
             // report. It starts at 7620, after the last onset at 5820, and ends at 7680, exactly
             // where its entry ends.
             GuitarNote extra = s.notes.back();
             extra.key = 22;
             extra.start_tick = 7620;
             extra.end_tick = 7680;
             extra.gesture_key = 999;
             // The copied note lies on the same string, so the original gate is set to end exactly
             // where the copy starts; a later end would be reported as an overlap first.
             s.notes.back().end_tick = 7620;
             s.notes.push_back(extra);
         },
         "guitar performance: unowned guitar note"},
    });
}

// The fixture stores no meter points, and the expected text shows that verification then reads
// 4/4. The strums start at 0, 1920, 3840 and 5760, all multiples of the 960-tick quarter, so they
// lie on beats that even eighths and triplets share.
TEST(GuitarAdmission, ChartPulseOnsetsFollowTheWrittenMeterPolicy) {
    const auto pulse = [](std::uint8_t kind) {
        return [kind](GuitarScore& s) {
            s.schema_revision = kGuitarSchemaChartPulse;
            s.roles[0].chart_pulse = ChartPulse{1, kind};
        };
    };
    run({
        {"even eighths in 4/4", 2, pulse(0), ""},
        {"triplets in 4/4", 2, pulse(1), ""},
        {"a pulse outside the policy", 2, pulse(5),
         "guitar performance: the declared style pulse StylePulse(5) cannot play written meter "
         "TimeSignature { numerator: 4, denominator: 4 }"},
    });
}

// On the catalog road the first stroke of an entry has to sound all strings of its grip, and an
// entry without a stroke needs a comping rest over its whole span. The tests vary the first
// stroke, the rest, the playing mode and the road.
TEST(GuitarAdmission, CatalogCompleteness) {
    // Two bars where only the first chord is strummed.
    const auto c_only = [](std::uint8_t mode, std::initializer_list<std::uint8_t> first) {
        // Leaves the G entry without a stroke, so a score from here is refused on the catalog road
        // until a suitable rest is added.
        Builder b(kCatalogGuitarPolicy);
        b.score.roles[0].configuration.playing_mode = mode;
        b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
        b.strum(0, 0, first, 1800).strum(0, 1920, kCUp, 3600);
        return b.score;
    };
    const std::string omits =
        "guitar performance: catalog harmonic entry omits an authorized physical chord string";
    struct Case {
        const char* name;
        GuitarScore score;
        const char* expected;
    };
    GuitarScore rest = c_only(kNoPlayingMode, kCDown);
    // Covers exactly the ticks of the G entry. The variants below copy this score and spoil one
    // property of the rest each.
    rest.spans.push_back({3840, 7680, kSpanCompingRest});
    // The covering rest need not be the last one to start before the entry.
    GuitarScore nested_rest = c_only(kNoPlayingMode, kCDown);
    // The rest at 3700 starts last before the entry at 3840 but is over at 3750; only the one from
    // 3600 to 7680 covers the chord. A search that looked at the nearest earlier start alone would
    // miss it. Starting at 3600 also keeps clear of the up strum, which ends there.
    nested_rest.spans = {{3600, 7680, kSpanCompingRest}, {3700, 3750, kSpanCompingRest}};
    GuitarScore short_rest = rest;
    // Leaves tick 3840, the first of the G entry, uncovered, which is enough to lose the
    // exemption.
    short_rest.spans.back().start = 3841;
    GuitarScore other_rest = rest;
    other_rest.spans.back().kind = kSpanNoChord;
    GuitarScore strum_road = c_only(kNoPlayingMode, {1, 2, 3, 4});
    // The policy is stored in the score and in its witness, and the role's time mode depends on it
    // as well. All three are switched together so that the score is a consistent one of the strum
    // road.
    strum_road.policy_revision = strum_road.witness.policy_revision = kStrumGuitarPolicy;
    strum_road.roles[0] = pop_role(kStrumGuitarPolicy);
    // The row without the top string also leaves the G entry bare, but the expected text concerns
    // the C entry, which comes first in the score.
    Case cases[] = {
        {"unstrummed entry", c_only(kNoPlayingMode, kCDown),
         "guitar performance: catalog harmony has no actual complete guitar entry"},
        {"a comping rest exempts it", rest, ""},
        {"a longer rest that starts earlier", nested_rest, ""},
        {"a rest that misses a tick", short_rest,
         "guitar performance: catalog harmony has no actual complete guitar entry"},
        {"an N.C. rest does not", other_rest,
         "guitar performance: catalog harmony has no actual complete guitar entry"},
        {"first stroke without its top string", c_only(kNoPlayingMode, {1, 2, 3, 4}),
         omits.c_str()},
        {"the strum road does not ask", strum_road, ""},
    };
    // Completeness needs the first gesture only; the later strum may be partial.
    for (Case& c : cases) EXPECT_EQ(verify_text(c.score), c.expected) << c.name;

    // Odd playing modes may open a chord with its lowest sounding string.
    const auto single = [&](std::uint8_t mode, std::uint8_t string) {
        // The first stroke is a single note. String 1 is the lowest sounding string of the C grip
        // because string 0 is muted; string 2 therefore fails even in mode 1.
        GuitarScore s = c_only(mode, {string});
        // Exempts the unstrummed G entry, so the result depends on the opening stroke of the C
        // chord alone.
        s.spans.push_back({3840, 7680, kSpanCompingRest});
        return verify_text(s);
    };
    EXPECT_EQ(single(1, 1), "");
    EXPECT_EQ(single(1, 2), omits);
    EXPECT_EQ(single(2, 1), omits);
    EXPECT_EQ(single(kNoPlayingMode, 1), omits);
}

// Spans include their start and exclude their end, as note gates do. The first strum sounds until
// 1800, so a rest from 1800 is admitted and one from 1799 cuts into its last tick. A hand
// preparation may lie inside a sounding gate, but it still has to stay within the 7680 ticks of
// the score.
TEST(GuitarAdmission, RestMessages) {
    const auto rest = [](std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
        // Captures by value, because the returned function runs later, inside run, when the
        // parameters of this lambda no longer exist.
        return [=](GuitarScore& s) { s.spans.push_back({start, end, kind}); };
    };
    const std::string crosses = "guitar performance: sounding note gate crosses explicit silence";
    run({
        {"empty rest", 1, rest(100, 100, kSpanNoChord), "guitar performance: rest/control range"},
        {"rest past the length", 1, rest(7600, 7681, kSpanPreparation),
         "guitar performance: rest/control range"},
        {"note ends where the rest starts", 1, rest(1800, 1920, kSpanNoChord), ""},
        {"note ends a tick later", 1, rest(1799, 1920, kSpanNoChord), crosses.c_str()},
        {"comping rest", 1, rest(1799, 1920, kSpanCompingRest), crosses.c_str()},
        {"disabled span", 1, rest(1799, 1920, kSpanDisabledSource), crosses.c_str()},
        {"a hand preparation does not silence", 1, rest(1000, 1100, kSpanPreparation), ""},
    });
}

// Calls the error text and the note lookup directly, since an admitted score gives no way to reach
// a failed lookup. Note keys run from 0 to 21, so 22 is the first absent one and has to give a
// null pointer.
TEST(GuitarAdmission, LookupsThatAdmissionRulesOut) {
    GuitarScore score = two_bars(kCatalogGuitarPolicy).score;
    EXPECT_EQ(lost_admitted_reference().to_string(),
              "guitar performance: admitted guitar score lost a note, entry or role reference");
    const GuitarNoteMap map(score.notes);
    // ASSERT stops the test here on a null result, before the next line dereferences it.
    ASSERT_NE(map.find(4), nullptr);
    // Key 4 is the fifth note of the first strum, and with 12 ticks between strings it starts at 4
    // * 12 = 48.
    EXPECT_EQ(map.find(4)->start_tick, 48u);
    EXPECT_EQ(map.find(22), nullptr);
}

}  // namespace
}  // namespace arranger
