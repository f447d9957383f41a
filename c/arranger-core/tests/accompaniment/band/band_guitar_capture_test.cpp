#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../../strum/planner/planning/song_fixture.hpp"
#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "arranger/strum/planner/catalog/builder.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "arranger/strum/planner/planning/strum.hpp"
#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

using sequencer::CompiledPerformance;
using sequencer::PerformedPart;
using sequencer::Song;

constexpr std::uint64_t kBar = 3840;

// Two sections of two bars: A "G | D", B "Em | C"; or B all "N.C.".
Song two_sections(bool silent_b = false, float tempo = 106.0f) {
    Song song = silent_b ? song_fixture::chart(
                               {{"G", 0, kBar}, {"D", kBar, kBar}, {"N.C.", 2 * kBar, 2 * kBar}},
                               4 * kBar, {4, 4}, tempo)
                         : song_fixture::chart({{"G", 0, kBar},
                                                {"D", kBar, kBar},
                                                {"Em", 2 * kBar, kBar},
                                                {"C", 3 * kBar, kBar}},
                                               4 * kBar, {4, 4}, tempo);
    song.sections = {{"A", "A", 0, 2 * kBar, 1.0f, 10}, {"B", "B", 2 * kBar, 4 * kBar, 1.0f, 10}};
    return song;
}

// The parts in the order given, each its whole section, back to back.
CompiledPerformance perform(const Song& song, const std::vector<std::string>& order) {
    CompiledPerformance performance;
    std::uint64_t cursor = 0;
    for (const std::string& key : order) {
        const auto& section = *std::find_if(song.sections.begin(), song.sections.end(),
                                            [&](const auto& s) { return s.id == key; });
        const std::uint64_t length = section.end_tick - section.start_tick;
        performance.parts.push_back({.step_id = "step-" + std::to_string(performance.parts.size()),
                                     .section_id = key,
                                     .source_start = section.start_tick,
                                     .source_end = section.end_tick,
                                     .performance_start = cursor,
                                     .performance_end = cursor + length});
        cursor += length;
    }
    performance.song = song;
    performance.song.length_ticks = cursor;
    return performance;
}

SectionBandSettings band(std::uint32_t revision = kStrumGuitarPolicy) {
    SectionBandSettings settings;
    settings.manifest = builtin_manifest(StyleKind::ModernPop);
    settings.style_id = std::string(settings.manifest->id.text());
    GuitarOptions guitar;
    guitar.policy_revision = revision;
    guitar.marker = revision == kCatalogGuitarPolicy ? 2 : 0;
    if (revision == kStrumGuitarPolicy) guitar.configuration.playing_mode = kNoPlayingMode;
    settings.options.guitar = guitar;
    settings.options.seed = 77;
    return settings;
}

SectionBandSettings disabled() {
    SectionBandSettings settings = band();
    settings.options.guitar.reset();
    return settings;
}

std::string capture_error(const Song& song, const CompiledPerformance& performance,
                          const SectionBandSettings& settings, const SectionSettingsMap& sections,
                          bool played, const std::optional<AccompanimentPlan>& previous) {
    const auto result =
        capture_band_guitar(song, performance, settings, sections, played, previous);
    if (result) return "success";
    return result.error();
}

std::vector<std::string> keys(const BandGuitarCapture& capture) {
    std::vector<std::string> out;
    for (const auto& [key, source] : capture.sources) {
        EXPECT_EQ(capture.scores.at(key).score, source.score) << key;
        out.push_back(key);
    }
    return out;
}

TEST(DeriveSourceGuitarConfiguration, CompletesFromTheOptions) {
    GenerationOptions options;
    options.seed = UINT64_MAX;
    options.guitar_seed_offset = 3;
    options.feel_kind = rhythm::Feel::kSwing;
    options.feel_ratio = 2.5f;
    options.intensity = 0.5f;
    options.guitar_level_mode = kLevelLower;
    options.guitar_controls.fill = 51;
    GuitarOptions given;
    given.configuration.capo = 3;
    given.configuration.looping = 0;
    given.marker = 1;
    const GuitarOptions derived = derive_source_guitar_configuration(given, options);
    EXPECT_EQ(derived.configuration.seed, 2u);  // wraps
    EXPECT_EQ(derived.configuration.feel, (rhythm::Feel{rhythm::Feel::kSwing, 2.5f}));
    EXPECT_EQ(derived.configuration.intensity, 0.29f);
    EXPECT_EQ(derived.configuration.fill, 0.2f);
    EXPECT_EQ(derived.configuration.capo, 3);
    EXPECT_EQ(derived.configuration.looping, 0);
    EXPECT_EQ(derived.marker, 1);
    EXPECT_EQ(derived.policy_revision, kCatalogGuitarPolicy);
}

TEST(CaptureBandGuitar, PlansEachSourceOnceInKeyOrder) {
    const Song song = two_sections();
    for (const std::uint32_t revision : {kStrumGuitarPolicy, kCatalogGuitarPolicy}) {
        const auto capture = capture_band_guitar(song, perform(song, {"B", "A", "B"}),
                                                 band(revision), {}, false, std::nullopt);
        ASSERT_TRUE(capture.has_value()) << capture.error();
        EXPECT_EQ(keys(*capture), (std::vector<std::string>{"A", "B"}));
        for (const auto& [key, source] : capture->sources) {
            ASSERT_TRUE(source.score.has_value());
            const auto source_song = extract_section_source(song, key);
            ASSERT_TRUE(source_song.has_value());
            const GuitarConfiguration configuration =
                derive_source_guitar_configuration(*band(revision).options.guitar,
                                                   band(revision).options)
                    .configuration;
            const auto direct =
                revision == kStrumGuitarPolicy
                    ? plan_strum_guitar(*source_song, builtin_manifest(StyleKind::ModernPop),
                                        configuration)
                    : build_catalog_guitar_score(*source_song,
                                                 builtin_manifest(StyleKind::ModernPop),
                                                 configuration, 0, nullptr, std::nullopt);
            ASSERT_TRUE(direct.has_value());
            if (revision == kStrumGuitarPolicy) {
                EXPECT_EQ(*source.score, *direct) << key;
            }
            EXPECT_EQ(source.score->entries, direct->entries) << key;
            EXPECT_EQ(source.options->configuration.seed, 77u);
            EXPECT_EQ(source.window_start_tick, key == "A" ? 0 : 2 * kBar);
            EXPECT_EQ(source.window_end_tick, key == "A" ? 2 * kBar : 4 * kBar);
        }
        // Equal inputs, equal capture.
        EXPECT_EQ(capture, capture_band_guitar(song, perform(song, {"B", "A", "B"}), band(revision),
                                               {}, false, std::nullopt));
    }
}

TEST(CaptureBandGuitar, DisabledAndSilentSources) {
    const Song song = two_sections(true);
    // B has no guitar options: no score, no options, its window.
    const auto capture = capture_band_guitar(song, perform(song, {"A", "B"}), band(),
                                             {{"B", disabled()}}, false, std::nullopt);
    ASSERT_TRUE(capture.has_value()) << capture.error();
    const CapturedGuitarSource& b = capture->sources.at("B");
    EXPECT_FALSE(b.score.has_value());
    EXPECT_FALSE(b.options.has_value());
    EXPECT_EQ(b.window_start_tick, 2 * kBar);
    EXPECT_EQ(b.window_end_tick, 4 * kBar);
    EXPECT_FALSE(capture->scores.at("B").score.has_value());

    // An all-"N.C." source is silent whatever the chart pulse, even on the strum road
    // (which refuses a chart pulse otherwise).
    SectionBandSettings pulsed = band();
    pulsed.options.chart_pulse = ChartPulse{};
    const auto silent =
        capture_band_guitar(song, perform(song, {"B"}), pulsed, {}, false, std::nullopt);
    ASSERT_TRUE(silent.has_value()) << silent.error();
    ASSERT_TRUE(silent->sources.at("B").score.has_value());
    EXPECT_TRUE(is_silent_guitar_score(*silent->sources.at("B").score));
    EXPECT_EQ(silent->sources.at("B").score->policy_revision, kStrumGuitarPolicy);
    EXPECT_EQ(capture_error(song, perform(song, {"A"}), pulsed, {}, false, std::nullopt),
              "The chart pulse clock requires a captured catalog guitar source. The existing "
              "source is retained.");

    // A spelling other than exactly "N.C." goes to the planner.
    Song spelled = song;
    spelled.chords.back().symbol = "n.c.";
    const auto planned =
        capture_band_guitar(spelled, perform(spelled, {"B"}), pulsed, {}, false, std::nullopt);
    EXPECT_FALSE(planned.has_value());
}

TEST(CaptureBandGuitar, SlowPracticePlansAtTheMinimumAndStoresTheSongTempo) {
    const float minimum = builtin_manifest(StyleKind::ModernPop).minimum_bpm;
    const Song song = two_sections(false, minimum - 10.0f);
    SectionBandSettings settings = band();
    // A planner's refusal is its own text.
    EXPECT_EQ(capture_error(song, perform(song, {"A"}), settings, {}, false, std::nullopt),
              "guitar song: song tempo outside captured style range");
    settings.options.slow_practice = 1;
    const auto capture =
        capture_band_guitar(song, perform(song, {"A"}), settings, {}, false, std::nullopt);
    ASSERT_TRUE(capture.has_value()) << capture.error();
    EXPECT_EQ(capture->sources.at("A").score->tempo, minimum - 10.0f);

    Song at_minimum = two_sections(false, minimum);
    const auto reference = capture_band_guitar(at_minimum, perform(at_minimum, {"A"}), band(), {},
                                               false, std::nullopt);
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(capture->sources.at("A").score->notes, reference->sources.at("A").score->notes);
}

TEST(CaptureBandGuitar, RefusalsBeforePlanning) {
    const Song song = two_sections();
    SectionBandSettings alt = band();
    alt.options.alt_time = kAltTimeHalf;
    SectionBandSettings mismatched = band();
    mismatched.style_id = "other";
    struct Case {
        std::vector<std::string> order;
        SectionBandSettings settings;
        bool played;
        std::string text;
    };
    const Case cases[] = {
        {{"A", "C"}, band(), false, "Guitar refers to a missing canonical source section."},
        {{"A"},
         band(),
         true,
         "Played guitar controls require the catalog guitar capture and its matching physical "
         "admission."},
        {{"A"},
         alt,
         false,
         "Guitar does not yet support ALT TIME; choose normal time or disable guitar for this "
         "source. The existing song and tracks are retained."},
        {{"A"},
         mismatched,
         false,
         "invalid generation options: section style identity must match its captured manifest"},
    };
    for (const Case& c : cases) {
        CompiledPerformance performance = perform(song, {"A"});
        if (c.order.size() == 2) {
            performance.parts.push_back(performance.parts.front());
            performance.parts.back().section_id = "C";
        }
        EXPECT_EQ(capture_error(song, performance, c.settings, {}, c.played, std::nullopt), c.text);
    }
    // A disabled source never needs the catalog road under played controls.
    EXPECT_EQ(capture_error(song, perform(song, {"A"}), disabled(), {}, true, std::nullopt),
              "success");
}

// A previous plan whose capture holds `sources`.
AccompanimentPlan previous_with(CapturedGuitarSources sources) {
    AccompanimentPlan plan;
    CapturedGuitarPart part;
    part.sources = std::move(sources);
    plan.guitar_capture = std::move(part);
    return plan;
}

// A locked stand-in source of `notes` notes on the song's clock, no entries.
CapturedGuitarSource stand_in(const Song& song, const sequencer::SongSection& section,
                              std::size_t notes) {
    GuitarScore score;
    score.tempo = song.tempo_bpm;
    score.notes.resize(notes);
    return {.score = std::move(score),
            .options = derive_source_guitar_configuration(*band().options.guitar, band().options),
            .window_start_tick = section.start_tick,
            .window_end_tick = section.end_tick};
}

TEST(CaptureBandGuitar, SharedNoteBudget) {
    const Song song = two_sections();
    SectionBandSettings locked = band();
    locked.options.guitar_locked = 1;
    for (const auto& [b_notes, passes] :
         {std::pair<std::size_t, bool>{32768, true}, {32769, false}}) {
        const AccompanimentPlan previous =
            previous_with({{"A", stand_in(song, song.sections[0], 32768)},
                           {"B", stand_in(song, song.sections[1], b_notes)}});
        const auto capture =
            capture_band_guitar(song, perform(song, {"A", "B"}), locked, {}, false, previous);
        if (passes) {
            ASSERT_TRUE(capture.has_value()) << capture.error();
            EXPECT_EQ(capture->sources.at("B").score->notes.size(), b_notes);
        } else {
            ASSERT_FALSE(capture.has_value());
            EXPECT_EQ(capture.error(), "Canonical guitar sources exceed the shared note budget.");
        }
    }
}

TEST(CaptureBandGuitar, LockedSources) {
    const Song song = two_sections();
    const auto first =
        capture_band_guitar(song, perform(song, {"A", "B"}), band(), {}, false, std::nullopt);
    ASSERT_TRUE(first.has_value()) << first.error();
    const AccompanimentPlan previous = previous_with(first->sources);

    // Seed, intensity and fill are not compared: the previous source is kept.
    SectionBandSettings reseeded = band();
    reseeded.options.guitar_locked = 1;
    reseeded.options.seed = 12345;
    reseeded.options.intensity = 0.3f;
    const auto kept =
        capture_band_guitar(song, perform(song, {"A", "B"}), reseeded, {}, false, previous);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->sources, first->sources);
    // Unlocked, the new seed plans anew.
    reseeded.options.guitar_locked = 0;
    const auto replanned =
        capture_band_guitar(song, perform(song, {"A", "B"}), reseeded, {}, false, previous);
    ASSERT_TRUE(replanned.has_value()) << replanned.error();
    EXPECT_NE(replanned->sources.at("A").options, first->sources.at("A").options);

    const std::string incompatible =
        "The locked guitar source has incompatible harmony, clock, tuning, physical limits or "
        "renderer. Unlock guitar before changing those inputs.";
    SectionBandSettings locked = band();
    locked.options.guitar_locked = 1;
    SectionBandSettings capo = locked;
    capo.options.guitar->configuration.capo = 2;
    SectionBandSettings timing = locked;
    timing.options.guitar->configuration.preparation_ms = 9;
    SectionBandSettings pulsed = locked;
    pulsed.options.chart_pulse = ChartPulse{};
    SectionBandSettings disabled_now = disabled();
    disabled_now.options.guitar_locked = 1;
    Song slower = song;
    slower.tempo_bpm = 105.0f;
    Song resymbolled = song;
    ASSERT_TRUE(sequencer::set_chord_symbol_text(resymbolled.chords[1], "D7").has_value());
    Song moved = song;
    moved.sections[0].end_tick = kBar;
    moved.sections[1].start_tick = kBar;

    CapturedGuitarSources without_score = first->sources;
    without_score.at("A").score.reset();
    CapturedGuitarSources was_disabled = first->sources;
    was_disabled.at("A").options.reset();
    CapturedGuitarSources only_b = first->sources;
    only_b.erase("A");

    struct Case {
        const char* name;
        Song song;
        SectionBandSettings settings;
        std::optional<AccompanimentPlan> previous;
        std::string text;
    };
    const Case cases[] = {
        {"capo", song, capo, previous, incompatible},
        {"hand timing", song, timing, previous, incompatible},
        {"tempo", slower, locked, previous, incompatible},
        {"harmony", resymbolled, locked, previous, incompatible},
        {"window", moved, locked, previous, incompatible},
        {"chart pulse", song, pulsed, previous, incompatible},
        {"no previous", song, locked, std::nullopt,
         "The locked guitar source has no captured previous performance."},
        {"no guitar part", song, locked, AccompanimentPlan{},
         "The locked guitar source has no captured previous performance."},
        {"key missing", song, locked, previous_with(only_b),
         "The locked guitar source has no captured previous performance."},
        {"disabled now", song, disabled_now, previous,
         "A disabled guitar source cannot preserve an enabled guitar lock."},
        {"was disabled", song, locked, previous_with(was_disabled),
         "The previous guitar source was disabled."},
        {"no score", song, locked, previous_with(without_score),
         "The locked guitar source has no score."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capture_error(c.song, perform(c.song, {"A"}), c.settings, {}, false, c.previous),
                  c.text)
            << c.name;
    }
}

TEST(CaptureBandGuitar, BoundaryAdmissionRunsOnlyWithoutPlayedControlsOverCatalogSources) {
    // Stand-in catalog sources whose notes run past their window cannot pass the
    // seam admission; they are only reached when it runs.
    const Song song = two_sections();
    SectionBandSettings locked = band(kCatalogGuitarPolicy);
    locked.options.guitar_locked = 1;
    auto bad = [&](const sequencer::SongSection& section) {
        CapturedGuitarSource source = stand_in(song, section, 1);
        source.options = derive_source_guitar_configuration(*locked.options.guitar, locked.options);
        source.score->policy_revision = kCatalogGuitarPolicy;
        source.score->notes[0].end_tick = UINT64_MAX;
        return source;
    };
    const AccompanimentPlan previous =
        previous_with({{"A", bad(song.sections[0])}, {"B", bad(song.sections[1])}});
    EXPECT_NE(capture_error(song, perform(song, {"A", "B"}), locked, {}, false, previous),
              "success");
    EXPECT_EQ(capture_error(song, perform(song, {"A", "B"}), locked, {}, true, previous),
              "success");
    // Revision 1 sources only: no admission either.
    SectionBandSettings strum = band();
    strum.options.guitar_locked = 1;
    CapturedGuitarSource a = bad(song.sections[0]);
    a.options = derive_source_guitar_configuration(*strum.options.guitar, strum.options);
    CapturedGuitarSource b = bad(song.sections[1]);
    b.options = a.options;
    EXPECT_EQ(capture_error(song, perform(song, {"A", "B"}), strum, {}, false,
                            previous_with({{"A", a}, {"B", b}})),
              "success");
}

}  // namespace
}  // namespace arranger
