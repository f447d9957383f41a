/*
 * Tests how a finished accompaniment plan gets its final bass line. For a catalog style the bass
 * is admitted against one composed at a reference tempo, usually the style's maximum, and the
 * plan's events are replaced by the result; other plans only have their note lengths shaped by
 * bass touch. Most tests generate a real plan from a four-chord chart, alter one thing, and
 * compare the outcome with a direct call to the admission or touch function. The last one builds
 * plan and hand positions by hand to check the lengths in ticks.
 */
#include "arranger/accompaniment/generate/catalog_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"
#include "arranger/accompaniment/generate/compatibility.hpp"
#include "arranger/accompaniment/generate/engine/touch.hpp"
#include "arranger/style/builtin.hpp"
#include "engine/plan_fixtures.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;

sequencer::Song chart_song(float tempo) {
    sequencer::Song song = plan_testing::written_song({"G", "D/F#", "Em", "D"});
    song.tempo_bpm = tempo;
    return song;
}

// An EXPECT is used because gtest's ASSERT macros cannot appear in a function that returns a
// value. After a failed generation the test goes on with an empty plan.
AccompanimentPlan plan_for(const sequencer::Song& song, const StyleManifest& manifest,
                           GenerationOptions options = {}) {
    auto plan = generate_compatibility_accompaniment(
        song, resolve_generation_style(manifest.id.text(), manifest), options, nullptr, false,
        1.0f);
    EXPECT_TRUE(plan.has_value()) << plan.error().to_string();
    return plan.value_or(AccompanimentPlan{});
}

TEST(CatalogBassReference, ReferenceTempo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float song;
        std::uint8_t alt;
        float maximum;
        float expected;
    };
    // The result does not fall below the song tempo: 250 with a maximum of 200 stays 250. With alt
    // 2 a maximum of 240 counts as 160, two thirds of it, and a song at 200 overrides that. A NaN
    // maximum gives way to 320 for alt 0 and 640 for alt 1.
    const Case cases[] = {
        {100.0f, 0, 200.0f, 200.0f}, {90.0f, 0, 160.0f, 160.0f},  {100.0f, 2, 240.0f, 160.0f},
        {200.0f, 2, 240.0f, 200.0f}, {100.0f, 1, 240.0f, 240.0f}, {100.0f, 1, nan, 640.0f},
        {100.0f, 0, nan, 320.0f},    {250.0f, 0, 200.0f, 250.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog_bass_reference_tempo(c.song, c.alt, c.maximum), c.expected)
            << c.song << " " << int{c.alt} << " " << c.maximum;
    }
}

TEST(CatalogBassReference, AdmitsTheBassComposedAtTheReferenceTempo) {
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);  // 70..=200, Pick
    const sequencer::Song song = chart_song(106.0f);
    AccompanimentPlan plan = plan_for(song, manifest);
    const std::vector<BassEvent> written = plan.bass_events;
    ASSERT_TRUE(apply_catalog_bass_reference(song, plan, manifest).has_value());
    // The admission at 200 then 106 BPM, with the standard hand settings.
    std::vector<BassEvent> expected = written;
    sequencer::Song fastest = song;
    fastest.tempo_bpm = 200.0f;
    const AccompanimentPlan reference = plan_for(fastest, manifest);
    auto admitted =
        admit_catalog_reachability(song, BassInstrument::Pick, expected, reference.bass_events,
                                   200.0f, kStandardBassHandSettings);
    ASSERT_TRUE(admitted.has_value());
    EXPECT_TRUE(admitted->has_value());
    EXPECT_EQ(plan.bass_events, expected);
}

TEST(CatalogBassReference, AChangedNoteFailsAndLeavesTheBass) {
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    const sequencer::Song song = chart_song(106.0f);
    AccompanimentPlan plan = plan_for(song, manifest);
    // Events may lack a pitch, so the test looks for the first one it can move. Its index is
    // needed again for the error message.
    std::size_t shifted = 0;
    while (shifted < plan.bass_events.size() && !plan.bass_events[shifted].pitch) ++shifted;
    ASSERT_LT(shifted, plan.bass_events.size());
    BassEvent& note = plan.bass_events[shifted];
    // Moves the note by an octave and keeps it at 55 or below: 43 becomes 55, while 44 becomes 32.
    // The reference is composed afresh from the song, so it does not contain this change.
    note.pitch = static_cast<std::uint8_t>(*note.pitch + (*note.pitch + 12 <= 55 ? 12 : -12));
    const std::vector<BassEvent> before = plan.bass_events;
    auto result = apply_catalog_bass_reference(song, plan, manifest);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(),
              fmt::format("invalid generation options: style rock bass admission failed: "
                          "maximum-tempo bass reference changes the written score at input "
                          "event {}",
                          shifted));
    // A failed admission must not leave a half-edited bass in the plan.
    EXPECT_EQ(plan.bass_events, before);
}

TEST(CatalogBassReference, NoTimbreNoAdmission) {
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    const sequencer::Song song = chart_song(106.0f);
    AccompanimentPlan plan = plan_for(song, manifest);
    // The instrument is taken from the plan's captured timbre and not filled in from the manifest,
    // so without it a catalog bass cannot be admitted.
    plan.timbre.reset();
    auto result = apply_catalog_bass_reference(song, plan, manifest);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(),
              "invalid generation options: new catalog bass requires its captured instrument");
}

TEST(CatalogBassReference, OtherPlansGetBassTouchOnly) {
    const sequencer::Song song = chart_song(106.0f);
    GenerationOptions options;
    options.bass_touch = 2;
    const StyleManifest catalog = builtin_manifest(StyleKind::ClassicRock);
    StyleManifest revision3 = catalog;
    revision3.recipe_revision = 3;
    const StyleManifest legacy = family_default_manifest(family_engine_row(StyleFamily::Rock));
    // Two ways to fall outside the admission: the same style with recipe revision 3, and a family
    // default manifest. The first still generates its plan from the catalog manifest, and only the
    // later call sees the changed revision.
    for (const StyleManifest* manifest : std::vector<const StyleManifest*>{&revision3, &legacy}) {
        AccompanimentPlan plan =
            plan_for(song, manifest == &revision3 ? catalog : *manifest, options);
        // The previous test shows that a missing timbre is an error for a catalog bass. Success
        // without it therefore proves that this path was not entered.
        plan.timbre.reset();
        plan.style_manifest.reset();
        // A changed note would fail an admission; none runs.
        plan.bass_events.front().pitch = 55;
        const std::vector<BassEvent> untouched = plan.bass_events;
        AccompanimentPlan expected = plan;
        // The empty last argument means that no hand-shift allowances are given, as no admission
        // has produced any positions.
        shape_bass_touch(song, 0, expected.bass_events, expected.drum_events, 2, {});
        auto applied = apply_catalog_bass_reference(song, plan, *manifest);
        ASSERT_TRUE(applied.has_value()) << applied.error().to_string();
        EXPECT_EQ(plan.bass_events, expected.bass_events);
        // Guards the comparison above, which would also hold if touch had done nothing on either
        // side.
        EXPECT_NE(plan.bass_events, untouched);
    }
    // A locked catalog bass is not admitted again; touch leaves it alone too.
    AccompanimentPlan locked = plan_for(song, catalog, options);
    locked.options.bass_locked = 1;
    // Again the missing timbre would turn an attempted admission into an error. Touch is set to 2
    // in the options, so the unchanged events also show that the lock takes precedence over it.
    locked.timbre.reset();
    const std::vector<BassEvent> before = locked.bass_events;
    ASSERT_TRUE(apply_catalog_bass_reference(song, locked, catalog).has_value());
    EXPECT_EQ(locked.bass_events, before);
}

TEST(CatalogBassReference, SynthAndTopTempoUseThePlansOwnBass) {
    StyleManifest synth = builtin_manifest(StyleKind::ClassicRock);
    // Only the bass instrument differs from the catalog style used elsewhere, so the skipped
    // admission is due to the synth alone.
    synth.timbre.bass.instrument = BassInstrumentKind::Synth;
    sequencer::Song song = chart_song(106.0f);
    AccompanimentPlan plan = plan_for(song, synth);
    // Any bass passes: there is no reference to differ from and no admission.
    plan.bass_events.front().pitch = 55;
    const std::vector<BassEvent> before = plan.bass_events;
    ASSERT_TRUE(apply_catalog_bass_reference(song, plan, synth).has_value());
    EXPECT_EQ(plan.bass_events, before);
    // At the style's maximum the reference is the plan's own bass: a
    // changed note no longer differs from it.
    const StyleManifest pick = builtin_manifest(StyleKind::ClassicRock);
    song = chart_song(200.0f);
    AccompanimentPlan top = plan_for(song, pick);
    std::vector<BassEvent> expected = top.bass_events;
    // The expected line comes from the variant without a reference argument, run at the 200 BPM
    // that is both the song tempo and the style's maximum.
    auto admitted = admit_catalog_reachability_owned(song, BassInstrument::Pick, expected, 200.0f,
                                                     kStandardBassHandSettings);
    ASSERT_TRUE(admitted.has_value());
    ASSERT_TRUE(apply_catalog_bass_reference(song, top, pick).has_value());
    EXPECT_EQ(top.bass_events, expected);
}

TEST(PlanBassTouch, AllowanceFromTheAdmittedHandPositions) {
    sequencer::Song song = chart_song(120.0f);
    AccompanimentPlan plan = plan_testing::base_plan(4);
    plan.options.bass_touch = 3;
    plan.bass_events = {plan_testing::bass_note(0, 480, 40), plan_testing::bass_note(960, 480, 45),
                        plan_testing::bass_note(1920, 480, 40)};
    for (BassEvent& event : plan.bass_events) event.chord_id = "c1";
    AdmittedBass admission;
    admission.limits.shift_ms = 18;
    // Fret 0 stands for an open string. The anchor is given separately because the hand has a
    // place on the neck even while an open string sounds.
    auto position = [](std::uint8_t fret, std::uint8_t anchor) {
        BassPosition p;
        p.state.fret = fret;
        p.state.fretted = fret > 0;
        p.state.anchor = anchor;
        return p;
    };
    // Fretted at anchor 1, then an open string with the hand at anchor 5
    // (4 frets: 72 ms = 138.24 -> 139 ticks at 120 BPM); an open string
    // needs no allowance, whatever the hand does next.
    admission.reachability.positions = {position(3, 1), position(0, 5), position(5, 1)};
    AccompanimentPlan touched = plan;
    ASSERT_TRUE(apply_plan_bass_touch(song, touched, &admission).has_value());
    AccompanimentPlan expected = plan;
    // Only the first note gets a value: 4 frets at 18 ms each, rounded up to whole ticks. The
    // second is an open string and the third has no note after it to shift to.
    const std::vector<std::optional<std::uint64_t>> allowances{139, std::nullopt, std::nullopt};
    shape_bass_touch(song, 0, expected.bass_events, expected.drum_events, 3, allowances);
    EXPECT_EQ(touched.bass_events, expected.bass_events);
    // G = 960 ticks, J = 821: 97% of G is 931, so the first note is held to 821.
    EXPECT_EQ(touched.bass_events[0].duration_ticks, 821u);
    EXPECT_EQ(touched.bass_events[1].duration_ticks, 931u);
    AccompanimentPlan plain = plan;
    // Without an admission there are no allowances, so the first note also gets the full 931 ticks
    // instead of 821.
    ASSERT_TRUE(apply_plan_bass_touch(song, plain, nullptr).has_value());
    EXPECT_EQ(plain.bass_events[0].duration_ticks, 931u);
    // Touch off or a locked bass: nothing, successfully, even for a plan
    // that would not validate.
    for (auto edit : {+[](AccompanimentPlan& p) { p.options.bass_touch = 0; },
                      +[](AccompanimentPlan& p) { p.options.bass_locked = 1; }}) {
        AccompanimentPlan untouched = plan;
        edit(untouched);
        // The case below shows that a length of 0 fails validation. Success here means that the
        // function returns before it validates anything.
        untouched.length_ticks = 0;
        const AccompanimentPlan copy = untouched;
        EXPECT_TRUE(apply_plan_bass_touch(song, untouched, &admission).has_value());
        EXPECT_EQ(untouched, copy);
    }
    // The validation's error is returned; the shaping stays.
    AccompanimentPlan broken = plan;
    broken.length_ticks = 0;
    EXPECT_FALSE(apply_plan_bass_touch(song, broken, nullptr).has_value());
    // Unlike a failed admission, this error does not restore the events: the lengths are already
    // shaped when validation fails. A caller that needs the old bass has to keep its own copy.
    EXPECT_EQ(broken.bass_events[0].duration_ticks, 931u);
}

}  // namespace
}  // namespace arranger
