/*
 * Tests the compatibility generator, which turns a song, a resolved style, options and an optional
 * previous plan into bass and drum events. They cover the order of its refusals, track locks that
 * carry a part over from the previous plan, the tempo that parts are composed for, ALT TIME and
 * sections without harmony. Related entry points for prepared sources, captured parts, groove
 * settings and the sampled revision are tested beside it. Many checks compose the same song twice
 * with one input changed, so they rely on equal inputs giving equal plans.
 */
#include "arranger/accompaniment/generate/compatibility.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/style/builtin.hpp"
#include "engine/plan_fixtures.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;

// "G | D/F# | Em C | D" at `tempo`: four 4/4 bars, Em and C half a bar each,
// one section over the whole song.
sequencer::Song opening_song(float tempo = 106.0f) {
    // The fixture gives four one-bar chords. The third is cut to half a bar and a copy of it fills
    // the other half, from 2.5 to 3 bars, so the timeline has no gap.
    sequencer::Song song = plan_testing::written_song({"G", "D/F#", "Em", "D"});
    song.tempo_bpm = tempo;
    song.chords[2].length_ticks = kBar / 2;
    sequencer::SongChord c = song.chords[2];
    // The copy still carries the id of Em, so it needs one of its own.
    c.id = "c5";
    c.start_tick = 2 * kBar + kBar / 2;
    EXPECT_TRUE(sequencer::set_chord_symbol_text(c, "C").has_value());
    // Inserted before D to keep the chords in order of their start ticks.
    song.chords.insert(song.chords.begin() + 3, c);
    return song;
}

GenerationStyle style_of(StyleKind kind) {
    const StyleManifest manifest = builtin_manifest(kind);
    return resolve_generation_style(manifest.id.text(), manifest);
}

// An empty string means success, so a test that expects a message also fails if a plan comes back.
std::string failure(const std::expected<AccompanimentPlan, BandError>& result) {
    return result ? std::string() : result.error().to_string();
}

// A family default has no catalog recipe, unlike the styles from style_of. The tests use it where
// the generator treats the two kinds differently.
GenerationStyle legacy_style() {
    const StyleManifest manifest = family_default_manifest(family_engine_row(StyleFamily::Rock));
    return resolve_generation_style(manifest.id.text(), manifest);
}

// Shortcut for calls that should succeed outside section mode with a tempo multiplier of 1. A
// failure is recorded and an empty plan is returned, so the calling test runs on without reading a
// missing value.
AccompanimentPlan composed(const sequencer::Song& song, const GenerationOptions& options = {},
                           const AccompanimentPlan* previous = nullptr,
                           GenerationStyle style = style_of(StyleKind::ClassicRock)) {
    auto plan = generate_compatibility_accompaniment(song, std::move(style), options, previous,
                                                     false, 1.0f);
    EXPECT_TRUE(plan.has_value()) << failure(plan);
    return plan.value_or(AccompanimentPlan{});
}

TEST(CompatibilityGenerator, ComposesTheOpeningChart) {
    const sequencer::Song song = opening_song();
    const AccompanimentPlan plan = composed(song);
    EXPECT_EQ(plan.schema_version, 1u);
    EXPECT_EQ(plan.tempo_bpm, 106.0f);
    EXPECT_EQ(plan.length_ticks, 4 * kBar);
    EXPECT_FALSE(plan.bass_events.empty());
    EXPECT_FALSE(plan.drum_events.empty());
    EXPECT_TRUE(plan.notices.empty());
    EXPECT_EQ(plan.sampled_revision, std::optional<std::uint32_t>(3));
    EXPECT_EQ(plan.style_id, std::optional<std::string>("rock"));
    ASSERT_TRUE(plan.timbre.has_value());
    EXPECT_EQ(plan.timbre->bass.instrument, BassInstrumentKind::Pick);
    EXPECT_EQ(plan.style_family, static_cast<std::uint8_t>(StyleFamily::Rock));
    // The plan stores the options in their validated form, so the expected value has to pass
    // through the same validation.
    EXPECT_EQ(plan.options, *validate_generation_options(GenerationOptions{}));
    // Deterministic.
    EXPECT_EQ(composed(song), plan);
}

TEST(CompatibilityGenerator, RefusalsComeInTheirOrder) {
    const std::string chart =
        "invalid generation options: chart pulse generation requires its "
        "explicit captured source adapter";
    const std::string slow =
        "invalid generation options: slow-practice generation requires the "
        "explicit source-aware adapter";
    const std::string keys =
        "invalid generation options: keyboard requires explicit shared "
        "planner/source composition";
    const std::string guitar =
        "invalid generation options: guitar requires explicit shared "
        "planner/source composition";
    const std::string meter =
        "invalid song model: meter maps and playback instructions require a meter-aware "
        "generation adapter; this compatibility generator cannot discard musical timing";
    // A previous plan that was itself made for slow practice. With a lock it triggers the
    // slow-practice refusal even though the new options do not ask for slow practice.
    AccompanimentPlan practice = plan_testing::base_plan();
    practice.options.slow_practice = 1;
    // Several cases break more than one rule, and the expected text belongs to the check that must
    // come first. For example, a guitar lock with a tempo of 0 reports the guitar, while a bass
    // lock with ticks_per_quarter of 0 reports the song.
    struct Case {
        const char* name;
        void (*edit)(GenerationOptions&, sequencer::Song&);
        bool practice_previous;
        std::string expected;
    };
    const Case cases[] = {
        {"chart pulse before slow practice",
         [](GenerationOptions& o, sequencer::Song&) {
             o.chart_pulse = ChartPulse{};
             o.slow_practice = 1;
             o.keyboard_mode = 0;
         },
         false, chart},
        {"slow practice before keyboard",
         [](GenerationOptions& o, sequencer::Song&) {
             o.slow_practice = 1;
             o.keyboard_mode = 0;
         },
         false, slow},
        {"lock over a practice plan",
         [](GenerationOptions& o, sequencer::Song&) {
             o.drums_locked = 1;
             o.keyboard_locked = 1;
         },
         true, slow},
        {"keyboard enabled", [](GenerationOptions& o, sequencer::Song&) { o.keyboard_mode = 1; },
         false, keys},
        {"keyboard locked before guitar",
         [](GenerationOptions& o, sequencer::Song&) {
             o.keyboard_locked = 1;
             o.guitar_locked = 1;
         },
         false, keys},
        {"guitar locked before the song",
         [](GenerationOptions& o, sequencer::Song& s) {
             o.guitar_locked = 1;
             s.tempo_bpm = 0.0f;
         },
         false, guitar},
        {"song before the lock",
         [](GenerationOptions& o, sequencer::Song& s) {
             o.bass_locked = 1;
             s.ticks_per_quarter = 0;
         },
         false, ""},
        {"meter points",
         [](GenerationOptions& o, sequencer::Song& s) {
             o.bass_locked = 1;
             // Even a 4/4 point at tick 0 is refused, so what counts is that a meter map exists,
             // not whether it changes the meter. The bass lock without a previous plan would also
             // fail, but later.
             s.meter_points.push_back(sequencer::MeterPoint{0, 0, {4, 4}, {}});
         },
         false, meter},
        {"playback instructions",
         [](GenerationOptions& o, sequencer::Song& s) {
             // The NaN ratio is a second fault in the options; the playback instruction must be
             // reported ahead of it.
             o.feel_ratio = std::numeric_limits<float>::quiet_NaN();
             o.feel_kind = 1;
             s.playback_instructions.push_back(
                 sequencer::PlaybackInstruction{0, 960, 0, sequencer::InstructionPart::Bass});
         },
         false, meter},
        {"lock without previous plan",
         [](GenerationOptions& o, sequencer::Song&) { o.bass_locked = 1; }, false,
         "invalid generation options: track locks require a previous plan"},
    };
    for (const Case& c : cases) {
        GenerationOptions options;
        sequencer::Song song = opening_song();
        c.edit(options, song);
        auto result = generate_compatibility_accompaniment(
            song, style_of(StyleKind::ClassicRock), options,
            c.practice_previous ? &practice : nullptr, false, 1.0f);
        std::string expected = c.expected;
        // An empty text means that the song check should speak. The assertion makes sure the
        // edited song really is invalid before its error is read.
        if (expected.empty()) {
            auto valid = sequencer::validate_song(song);
            ASSERT_FALSE(valid.has_value());
            expected = valid.error().to_string();
        }
        EXPECT_EQ(failure(result), expected) << c.name;
    }
}

TEST(CompatibilityGenerator, LocksNeedTheSongsExactClock) {
    const sequencer::Song song = opening_song();
    AccompanimentPlan previous = composed(song);
    // The next float above 106 is the smallest possible difference. It must still be refused,
    // which shows that a lock compares tempos exactly and without a tolerance.
    previous.tempo_bpm = std::nextafter(106.0f, 200.0f);
    GenerationOptions options;
    options.drums_locked = 1;
    EXPECT_EQ(failure(generate_compatibility_accompaniment(song, style_of(StyleKind::ClassicRock),
                                                           options, &previous, false, 1.0f)),
              "locked accompaniment is incompatible: tempo, meter, resolution, and length must "
              "match the song");
    // Unlocked, the previous plan's clock does not matter.
    options.drums_locked = 0;
    EXPECT_TRUE(generate_compatibility_accompaniment(song, style_of(StyleKind::ClassicRock),
                                                     options, &previous, false, 1.0f)
                    .has_value());
    // An invalid previous plan is reported.
    previous.length_ticks = 0;
    EXPECT_FALSE(
        failure(generate_compatibility_accompaniment(song, style_of(StyleKind::ClassicRock),
                                                     options, &previous, false, 1.0f))
            .empty());
}

TEST(CompatibilityGenerator, LockedBassKeepsThePreviousBassAndBuildsNewDrums) {
    const sequencer::Song song = opening_song();
    const AccompanimentPlan previous = composed(song);
    GenerationOptions options;
    options.bass_locked = 1;
    // A new seed makes a part that was composed again differ from one that was kept.
    options.seed = 99;
    const AccompanimentPlan plan = composed(song, options, &previous);
    EXPECT_EQ(plan.bass_events, previous.bass_events);
    GenerationOptions fresh;
    fresh.seed = 99;
    // The free drums must match a plan made with seed 99 and no lock, so keeping the bass has no
    // influence on them.
    EXPECT_EQ(plan.drum_events, composed(song, fresh).drum_events);
    // Guards the check above: if seed 99 gave the old drums, equality could not tell new drums
    // from kept ones.
    EXPECT_NE(plan.drum_events, previous.drum_events);
    options.bass_locked = 0;
    options.drums_locked = 1;
    const AccompanimentPlan drums_kept = composed(song, options, &previous);
    EXPECT_EQ(drums_kept.drum_events, previous.drum_events);
    EXPECT_EQ(drums_kept.bass_events, composed(song, fresh).bass_events);
}

TEST(CompatibilityGenerator, PartsAreComposedForTheStylesFastestTempo) {
    const sequencer::Song song = opening_song(90.0f);
    // The song runs at 90 BPM and the style's ceiling is raised to 200. The gap shows which of the
    // two tempos the parts are built for.
    GenerationStyle style = style_of(StyleKind::ClassicRock);
    style.manifest.maximum_bpm = 200.0f;
    const AccompanimentPlan plan = composed(song, {}, nullptr, style);
    const GenerationOptions options = *validate_generation_options(GenerationOptions{});
    const GrooveSettings settings = resolve_groove_settings(style, options);
    const SongHarmony harmony = *prepare_song_harmony(song, settings, false);
    // Builds the reference parts directly at a chosen tempo, using the same song, settings,
    // options and harmony each time, so the tempo is the only thing that varies.
    auto at = [&](float tempo) {
        return policy_parts(song, settings, options, nullptr, harmony, tempo);
    };
    ASSERT_TRUE(at(200.0f).has_value());
    EXPECT_EQ(plan.drum_events, at(200.0f)->drums);
    EXPECT_EQ(plan.bass_events, at(200.0f)->bass);
    // The multiplier scales the ceiling, capped at 320.
    auto doubled = generate_compatibility_accompaniment(song, style, {}, nullptr, false, 2.0f);
    ASSERT_TRUE(doubled.has_value()) << failure(doubled);
    EXPECT_EQ(doubled->drum_events, at(320.0f)->drums);
    EXPECT_EQ(doubled->bass_events, at(320.0f)->bass);
}

TEST(CompatibilityGenerator, GrooveSettingsTakeTheStylesFeelOnlyForKind3) {
    GenerationStyle style = style_of(StyleKind::Swing);
    // Set by hand so that the expected swing does not depend on the built-in style's value.
    style.engine.swing = 0.25f;
    GenerationOptions options;
    GrooveSettings settings = resolve_groove_settings(style, options);
    EXPECT_EQ(settings.feel.kind, rhythm::Feel::kSwing);
    EXPECT_EQ(settings.swing, 0.25f);
    EXPECT_EQ(settings.catalog_recipe, StyleKind::Swing);
    // An explicit kind replaces the style's feel: the given ratio is used and the swing drops from
    // 0.25 to 0. The engine row is still copied unchanged, so its own swing stays at 0.25.
    options.feel_kind = 2;
    options.feel_ratio = 1.5f;
    settings = resolve_groove_settings(style, options);
    EXPECT_EQ(settings.feel.kind, 2u);
    EXPECT_EQ(settings.feel.ratio, 1.5f);
    EXPECT_EQ(settings.swing, 0.0f);
    EXPECT_EQ(settings.engine, style.engine);
}

TEST(CompatibilityGenerator, SampledPerformanceRevision) {
    const StyleManifest catalog = builtin_manifest(StyleKind::ClassicRock);
    const StyleManifest legacy = legacy_style().manifest;
    AccompanimentPlan with = plan_testing::base_plan();
    // Differs from the current revision 3, so a result of 2 can only have come from the previous
    // plan.
    with.sampled_revision = 2;
    const AccompanimentPlan without = plan_testing::base_plan();
    GenerationOptions none, bass, drums;
    bass.bass_locked = 1;
    drums.drums_locked = 1;
    using R = std::pair<bool, std::uint32_t>;
    // Each result pairs a flag with a revision. Without a style the answer is false and 0; a
    // family default gives false and 3, even with a bass lock over a plan of revision 2.
    EXPECT_EQ(sampled_performance_revision(nullptr, nullptr, none), R(false, 0));
    EXPECT_EQ(sampled_performance_revision(&legacy, &with, bass), R(false, 3));
    EXPECT_EQ(sampled_performance_revision(&catalog, nullptr, bass), R(true, 3));
    // A lock keeps the previous plan's revision of 2, whichever of the two tracks is locked; with
    // no lock the answer returns to 3.
    EXPECT_EQ(sampled_performance_revision(&catalog, &with, bass), R(true, 2));
    // Over the plain base plan the locked track matters: a bass lock turns the flag off, while a
    // drum lock leaves it on with revision 1.
    EXPECT_EQ(sampled_performance_revision(&catalog, &without, bass), R(false, 0));
    EXPECT_EQ(sampled_performance_revision(&catalog, &with, none), R(true, 3));
    EXPECT_EQ(sampled_performance_revision(&catalog, &with, drums), R(true, 2));
    EXPECT_EQ(sampled_performance_revision(&catalog, &without, drums), R(true, 1));
}

TEST(CompatibilityGenerator, SectionWithoutHarmonyComposesSilently) {
    sequencer::Song song = plan_testing::written_song({"N.C.", "N.C."});
    for (auto& chord : song.chords) chord.symbol = "intro";  // free labels, not written N.C.
    // The fifth argument turns on section mode, where a lack of harmony gives a plan with a notice
    // and not an error. A catalog style keeps its drums playing, while the family default below
    // falls silent altogether.
    auto catalog = generate_compatibility_accompaniment(song, style_of(StyleKind::ClassicRock), {},
                                                        nullptr, true, 1.0f);
    ASSERT_TRUE(catalog.has_value()) << failure(catalog);
    EXPECT_TRUE(catalog->bass_events.empty());
    EXPECT_FALSE(catalog->drum_events.empty());
    ASSERT_EQ(catalog->notices.size(), 3u);
    EXPECT_EQ(catalog->notices.back(),
              "This section has no supported harmony; bass stays silent while the written drum "
              "part continues.");
    auto legacy =
        generate_compatibility_accompaniment(song, legacy_style(), {}, nullptr, true, 1.0f);
    ASSERT_TRUE(legacy.has_value()) << failure(legacy);
    EXPECT_TRUE(legacy->bass_events.empty());
    EXPECT_TRUE(legacy->drum_events.empty());
    EXPECT_EQ(legacy->notices.back(),
              "This section has no supported harmony; its legacy band part stays silent.");
    // Outside section mode the same song fails.
    EXPECT_EQ(failure(generate_compatibility_accompaniment(song, style_of(StyleKind::ClassicRock),
                                                           {}, nullptr, false, 1.0f)),
              "invalid song model: at least one supported chord is required to generate "
              "accompaniment");
}

TEST(CompatibilityGenerator, AltTimeComposesAScaledSongAndMapsItBack) {
    const sequencer::Song song = opening_song();
    GenerationOptions options;
    options.alt_time = kAltTimeHalf;
    const AccompanimentPlan half = composed(song, options);
    // Length and tempo must be those of the song as written, which shows that the scaled clock
    // does not leak into the plan.
    EXPECT_EQ(half.length_ticks, song.length_ticks);
    EXPECT_EQ(half.tempo_bpm, song.tempo_bpm);
    EXPECT_EQ(half.options.alt_time, kAltTimeHalf);
    for (const DrumEvent& event : half.drum_events) {
        EXPECT_LE(event.tick + event.duration_ticks, song.length_ticks);
    }
    // Half time has to change the drums; otherwise the checks above would also pass if the option
    // were ignored.
    EXPECT_NE(half.drum_events, composed(song).drum_events);
    options.alt_time = kAltTimeDouble;
    EXPECT_EQ(composed(song, options).options.alt_time, kAltTimeDouble);
    // Locks are refused before any composing.
    const AccompanimentPlan previous = composed(song);
    options.bass_locked = 1;
    EXPECT_EQ(failure(generate_compatibility_accompaniment(song, style_of(StyleKind::ClassicRock),
                                                           options, &previous, false, 1.0f)),
              "locked accompaniment is incompatible: ALT TIME recomposes the metrical clock; "
              "unlock tracks before changing its interpretation");
}

TEST(CompatibilityGenerator, PreparedSourceChecksTheStyleFirst) {
    // 500 / 2 is 250 BPM, above the style's maximum. The message prints the range with one
    // decimal, so the expected text is built from the manifest's own limits.
    const sequencer::Song song = opening_song(500.0f / 2.0f);
    const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    auto refused = generate_from_prepared_source(song, manifest, {}, nullptr);
    EXPECT_EQ(failure(refused),
              fmt::format("invalid generation options: style `rock` supports {:.1f}..={:.1f} BPM, "
                          "not 250.0 BPM",
                          manifest.minimum_bpm, manifest.maximum_bpm));
    // At the default 106 BPM, within the range, this entry point must give the same bass as the
    // compatibility generator.
    auto plan = generate_from_prepared_source(opening_song(), manifest, {}, nullptr);
    ASSERT_TRUE(plan.has_value()) << failure(plan);
    EXPECT_EQ(plan->bass_events, composed(opening_song()).bass_events);
}

TEST(CompatibilityGenerator, RebuildRestoresTheCapturedParts) {
    // This plan carries its source parts in the capture. Rebuilding puts them back as the plan's
    // events and drops the capture, so the result is an ordinary plan.
    const AccompanimentPlan plan = plan_testing::rhythm_plan();
    ASSERT_TRUE(plan.rhythm_capture.has_value());
    auto rebuilt = rebuild_plan_with_captured_parts(plan);
    ASSERT_TRUE(rebuilt.has_value()) << failure(rebuilt);
    EXPECT_FALSE(rebuilt->rhythm_capture.has_value());
    EXPECT_EQ(rebuilt->bass_events, plan.rhythm_capture->source.bass_events);
    EXPECT_EQ(rebuilt->drum_events, plan.rhythm_capture->source.drum_events);
    AccompanimentPlan broken = plan;
    // The capture itself is untouched, so a length of 0 in the outer plan is enough to make the
    // rebuild fail.
    broken.length_ticks = 0;
    EXPECT_FALSE(rebuild_plan_with_captured_parts(broken).has_value());
}

}  // namespace
}  // namespace arranger
