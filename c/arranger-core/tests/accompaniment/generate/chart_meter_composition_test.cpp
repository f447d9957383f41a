/*
 * Tests composing a band plan for a whole chart, with and without a written meter change, and the
 * check that decides whether a style can play the chart's meters. Small fixtures supply a four-bar
 * song and a registry holding the style, and the tests edit their own copies before calling the
 * composer. Results are judged by plan fields, by a digest against a golden file, or by the exact
 * error text. An edit that changes a bar's length must also move the following chord, the song
 * length and the section end, since these describe one timeline.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/chart_meter/composition.hpp"
#include "arranger/style/builtin.hpp"
#include "base/digest.hpp"
#include "engine/plan_fixtures.hpp"
#include "golden/golden.hpp"

namespace arranger {
namespace {

using plan_testing::kBar;

// Takes the manifest by value, so a caller can pass the shared rock() style and keep it unchanged.
// EXPECT_TRUE does not stop the test: a failed registration is recorded and the registry is still
// returned.
StyleRegistry registry_with(StyleManifest manifest) {
    StyleRegistry registry = new_style_registry();
    EXPECT_TRUE(register_style(registry, std::move(manifest)).has_value());
    return registry;
}

const StyleManifest& rock() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. Tests that need a variant copy it first.
    static const StyleManifest manifest = builtin_manifest(StyleKind::ClassicRock);
    return manifest;
}

// Four bars "G | D | Em | C" at 106 BPM; with `odd`, bar 3 is in 7/8.
sequencer::Song chart(bool odd = false) {
    sequencer::Song song = plan_testing::written_song({"G", "D", "Em", "C"});
    song.tempo_bpm = 106.0f;
    if (odd) {
        // An eighth note is 480 ticks, so the 7/8 bar lasts 7 * 480 = 3360 ticks.
        const std::uint64_t seven = 7 * 480;
        // The second point restores 4/4 where the short bar ends; without it 7/8 would run on
        // under the last chord. Song and section then both end at 2 * kBar + 3360 + kBar.
        song.meter_points = {{2 * kBar, 0, {7, 8}, {}}, {2 * kBar + seven, 0, {4, 4}, {}}};
        song.chords[2].length_ticks = seven;
        song.chords[3].start_tick = 2 * kBar + seven;
        song.length_ticks = 3 * kBar + seven;
        song.sections[0].end_tick = song.length_ticks;
    }
    return song;
}

// Every event of the plan, digested, and the counts.
std::string digest(const AccompanimentPlan& plan) {
    // Events are written in plan order, one per line, so a changed order alters the hash just as a
    // changed value does.
    std::string text;
    for (const BassEvent& e : plan.bass_events) {
        // A bass event without a pitch is written as -1, which keeps it distinct from pitch 0.
        text +=
            fmt::format("b {} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                        e.pitch ? int{*e.pitch} : -1, e.accent, e.role, e.articulation, e.velocity);
    }
    for (const DrumEvent& e : plan.drum_events) {
        text +=
            fmt::format("d {} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                        static_cast<int>(e.piece), e.articulation, e.accent, e.fill, e.velocity);
    }
    return fmt::format("sha256 {}\nbass {} drums {}\n",
                       base::sha256_hex(std::span(
                           reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
                       plan.bass_events.size(), plan.drum_events.size());
}

// Gives an empty string on success, so comparing it with a non-empty message also fails when the
// call unexpectedly succeeds.
std::string failure(const std::expected<ChartComposition, BandError>& result) {
    return result ? std::string() : result.error().to_string();
}

TEST(ChartMeterComposition, ComposesAChartWithAWrittenMeterChange) {
    const StyleRegistry registry = registry_with(rock());
    for (const bool odd : {false, true}) {
        const sequencer::Song song = chart(odd);
        auto composed = compose_chart_meter_accompaniment(song, rock(), {}, 1, 0, registry);
        ASSERT_TRUE(composed.has_value()) << failure(composed);
        const AccompanimentPlan& plan = composed->plan;
        EXPECT_EQ(plan.schema_version, 1u);
        EXPECT_EQ(plan.length_ticks, song.length_ticks);
        EXPECT_EQ(plan.sampled_revision, std::optional<std::uint32_t>(3));
        EXPECT_EQ(plan.style_id, std::optional<std::string>("rock"));
        EXPECT_FALSE(plan.bass_events.empty());
        EXPECT_FALSE(plan.drum_events.empty());
        EXPECT_TRUE(composed->bass_admission.has_value());  // a picked bass has limits
        EXPECT_EQ(composed->meter_points, song.meter_points);
        EXPECT_EQ(composed->chart_pulse_revision, 1u);
        // The section's end is always a fill point while the fill level is up.
        bool fill_at_end = false;
        for (const DrumEvent& e : plan.drum_events) {
            EXPECT_LE(e.tick + e.duration_ticks, song.length_ticks);
            // The last bar is 4/4 in both charts, so the final kBar ticks are exactly that bar.
            if (e.fill && e.tick >= song.length_ticks - kBar) fill_at_end = true;
        }
        EXPECT_TRUE(fill_at_end);
        // The same inputs must give an equal plan; a stored digest could not hold otherwise.
        auto again = compose_chart_meter_accompaniment(song, rock(), {}, 1, 0, registry);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->plan, plan);
        if (odd) {
            EXPECT_GOLDEN("c/arranger-core/tests/golden/chart_meter_composition.txt", digest(plan));
        }
    }
    // A fill level of 0 schedules no fill.
    GenerationOptions quiet;
    quiet.fill_level = 0.0f;
    auto composed = compose_chart_meter_accompaniment(chart(), rock(), quiet, 1, 0, registry);
    ASSERT_TRUE(composed.has_value()) << failure(composed);
    for (const DrumEvent& e : composed->plan.drum_events) EXPECT_EQ(e.fill, 0);
}

TEST(ChartMeterComposition, RefusalsInOrder) {
    const StyleRegistry registry = registry_with(rock());
    // The first four cases break two rules at once, and the message shows which check runs first.
    // For example, 60 BPM together with alt_time 1 must report the tempo.
    struct Case {
        const char* name;
        void (*edit)(GenerationOptions&, sequencer::Song&);
        std::string expected;
    };
    // Keyboard options and track locks share one message. Setting keyboard_mode to 0 is already
    // refused, so what counts is that it was set.
    const std::string locks =
        "invalid generation options: chart guitar and track locks require the source-owned "
        "capture adapter";
    const Case cases[] = {
        {"song first",
         [](GenerationOptions& o, sequencer::Song& s) {
             s.length_ticks = 0;
             o.intensity = 2.0f;
         },
         ""},
        {"chart pulse",
         [](GenerationOptions& o, sequencer::Song& s) {
             o.chart_pulse = ChartPulse{};
             s.tempo_bpm = 300.0f;
         },
         "invalid generation options: prepare raw chart notes with an explicit policy argument, "
         "then capture the complete source clock"},
        {"tempo",
         [](GenerationOptions& o, sequencer::Song& s) {
             s.tempo_bpm = 60.0f;
             o.alt_time = 1;
         },
         "invalid generation options: chart composition needs an admitted style reference tempo"},
        {"ALT TIME",
         [](GenerationOptions& o, sequencer::Song&) {
             o.alt_time = 2;
             o.bass_locked = 1;
         },
         "invalid generation options: chart ALT and slow-practice policies require explicit "
         "source clock composition"},
        {"keyboard", [](GenerationOptions& o, sequencer::Song&) { o.keyboard_mode = 0; }, locks},
        {"drum lock", [](GenerationOptions& o, sequencer::Song&) { o.drums_locked = 1; }, locks},
        {"no harmony",
         [](GenerationOptions&, sequencer::Song& s) {
             // Every chord has to lose its harmony here, because a single unsupported chord among
             // good ones only produces a notice.
             for (auto& c : s.chords) {
                 c.symbol = "riff";  // free labels
                 c.quality = sequencer::kUnknownChordQuality;
             }
         },
         "invalid song model: chart composition needs supported harmony or explicit N.C."},
    };
    for (const Case& c : cases) {
        GenerationOptions options;
        sequencer::Song song = chart();
        c.edit(options, song);
        std::string expected = c.expected;
        // An empty expected text stands for the song validator's own message. Use it only with an
        // edit that makes the song invalid, since error() is read without a check.
        if (expected.empty()) expected = sequencer::validate_song(song).error().to_string();
        EXPECT_EQ(failure(compose_chart_meter_accompaniment(song, rock(), options, 1, 0, registry)),
                  expected)
            << c.name;
    }
    // Still the rock recipe, but under an id that this test did not register. The exact message is
    // left open.
    StyleManifest unknown = rock();
    unknown.id = StyleId::unchecked("funk-unknown");
    EXPECT_FALSE(
        compose_chart_meter_accompaniment(chart(), unknown, {}, 1, 0, registry).has_value());
    // This style is registered under its own id, so the refusal comes from its lack of a catalog
    // recipe and not from a failed lookup.
    const StyleManifest legacy = family_default_manifest(family_engine_row(StyleFamily::Rock));
    EXPECT_EQ(failure(compose_chart_meter_accompaniment(chart(), legacy, {}, 1, 0,
                                                        registry_with(legacy))),
              "invalid generation options: chart composition needs a catalog style recipe");
}

TEST(ChartMeterComposition, NoChordChartsAndUnparsedChords) {
    const StyleRegistry registry = registry_with(rock());
    sequencer::Song nc = plan_testing::written_song({"N.C.", "N.C."});
    // Lower case and surrounding spaces must not stop the chart from composing; the drums still
    // play through it.
    nc.chords[1].symbol = " n.c. ";
    nc.tempo_bpm = 106.0f;
    auto silent = compose_chart_meter_accompaniment(nc, rock(), {}, 1, 0, registry);
    ASSERT_TRUE(silent.has_value()) << failure(silent);
    EXPECT_FALSE(silent->plan.drum_events.empty());
    sequencer::Song none = nc;
    // An empty chord list does not count as written silence and is refused like a chart of
    // unsupported chords.
    none.chords.clear();
    EXPECT_EQ(failure(compose_chart_meter_accompaniment(none, rock(), {}, 1, 0, registry)),
              "invalid song model: chart composition needs supported harmony or explicit N.C.");
    // One unreadable chord out of four is tolerated: the plan is made and a single notice names
    // the chord's id and symbol.
    sequencer::Song one_bad = chart();
    one_bad.chords[1].symbol = "Dzz";
    one_bad.chords[1].quality = sequencer::kUnknownChordQuality;
    auto kept = compose_chart_meter_accompaniment(one_bad, rock(), {}, 1, 0, registry);
    ASSERT_TRUE(kept.has_value()) << failure(kept);
    EXPECT_EQ(kept->plan.notices,
              std::vector<std::string>{"chord c2 (Dzz) was retained in the song but omitted from "
                                       "generation"});
}

TEST(ChartMeterSupport, MetersAgainstTheStyle) {
    StyleManifest manifest = rock();
    // The list must cover the parts a bar is split into, not the written 7/8: four eighths make
    // 2/4 and the other three make 3/8. Parts are checked in that order, so adding 2/4 moves the
    // error on to 3/8.
    manifest.supported_time_signatures = {{4, 4}};
    const sequencer::Song odd = chart(true);
    auto refused = check_chart_meter_support(odd, manifest, 1, 0);
    ASSERT_FALSE(refused.has_value());
    // 7/8 plays as 2/4 and 3/8.
    EXPECT_EQ(refused.error().to_string(),
              "invalid generation options: style `rock` does not "
              "support chart component 2/4");
    manifest.supported_time_signatures = {{4, 4}, {2, 4}};
    EXPECT_EQ(check_chart_meter_support(odd, manifest, 1, 0).error().to_string(),
              "invalid generation options: style `rock` does not support chart component 3/8");
    manifest.supported_time_signatures = {{4, 4}, {2, 4}, {3, 8}};
    EXPECT_TRUE(check_chart_meter_support(odd, manifest, 1, 0).has_value());
    // The meter list is the one that just passed, so only the missing catalog recipe can cause
    // this refusal.
    StyleManifest legacy = manifest;
    legacy.catalog_recipe = StyleKind::NoStyle;
    EXPECT_EQ(check_chart_meter_support(odd, legacy, 1, 0).error().to_string(),
              "invalid generation options: chart meter support requires a declared catalog style");
    // 5/8 is admitted for recipe revision 4 only.
    sequencer::Song five = chart();
    // Five eighths of 480 ticks give 2400, which replaces the third bar's length throughout the
    // song.
    five.meter_points = {{2 * kBar, 0, {5, 8}, {}}, {2 * kBar + 2400, 0, {4, 4}, {}}};
    five.chords[2].length_ticks = 2400;
    five.chords[3].start_tick = 2 * kBar + 2400;
    five.length_ticks = 3 * kBar + 2400;
    five.sections[0].end_tick = five.length_ticks;
    manifest.supported_time_signatures = {{4, 4}};
    const auto five_result = check_chart_meter_support(five, manifest, 1, 0);
    // GoogleTest evaluates the streamed message only when the check fails, so error() is not read
    // on success.
    EXPECT_TRUE(five_result.has_value()) << five_result.error().to_string();
    // Song and meter list stay as they were, so the revision alone turns acceptance into refusal.
    manifest.recipe_revision = 3;
    EXPECT_FALSE(check_chart_meter_support(five, manifest, 1, 0).has_value());
}

}  // namespace
}  // namespace arranger
