#pragma once
// Songs, settings and plans of the band finishing tests: a four-bar song of
// two sections "a" and "b", performed in any order, and the plan a road
// would hand to the finishing pass (no bass or drums).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../../accompaniment/generate/engine/plan_fixtures.hpp"
#include "arranger/accompaniment/band/guitar_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/builtin.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger::band_testing {

using plan_testing::kBar;

// "G | D | Em | C" at 120 BPM; section "a" the first two bars, "b" the last two.
inline sequencer::Song band_song() {
    sequencer::Song song = plan_testing::written_song({"G", "D", "Em", "C"});
    song.sections = {{"a", "A", 0, 2 * kBar, 1.0f, sequencer::kSectionKindNone},
                     {"b", "B", 2 * kBar, 4 * kBar, 1.0f, sequencer::kSectionKindNone}};
    return song;
}

// One step per section in the order given; no steps gives the song itself.
inline sequencer::CompiledPerformance perform(const sequencer::Song& song,
                                              const std::vector<std::string>& order) {
    sequencer::PerformanceSequence sequence;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sequence.steps.push_back({fmt::format("s{}", i + 1), order[i], 1});
    }
    auto compiled = sequencer::compile_performance(song, sequence);
    EXPECT_TRUE(compiled.has_value()) << compiled.error().to_string();
    return compiled ? std::move(*compiled) : sequencer::CompiledPerformance{};
}

// Modern pop with the guitar of the given policy revision (strum 1, catalog 2).
inline SectionBandSettings guitar_band(std::optional<std::uint32_t> revision = 1) {
    SectionBandSettings settings;
    settings.manifest = builtin_manifest(StyleKind::ModernPop);
    settings.style_id = std::string(settings.manifest->id.text());
    settings.options.seed = 77;
    if (revision) {
        GuitarOptions guitar;
        guitar.policy_revision = *revision;
        guitar.marker = *revision == kCatalogGuitarPolicy ? 2 : 0;
        settings.options.guitar = guitar;
    }
    return settings;
}

// The plan of the performed song as a road leaves it: its clock, the
// performance's occurrences with the band settings for each source (none
// for the song itself), the band's style and options.
inline AccompanimentPlan road_plan(const sequencer::CompiledPerformance& performance,
                                   const SectionBandSettings& band) {
    AccompanimentPlan plan = plan_testing::base_plan();
    plan.tempo_bpm = performance.song.tempo_bpm;
    plan.length_ticks = performance.song.length_ticks;
    plan.options = band.options;
    plan.style_id = band.style_id;
    plan.style_manifest = band.manifest;
    if (band.manifest) plan.timbre = band.manifest->timbre;
    if (!performance.identity) {
        auto occurrences = section_occurrences_from_parts(performance.parts);
        EXPECT_TRUE(occurrences.has_value());
        if (occurrences) plan.occurrences = *occurrences;
        for (const auto& part : performance.parts) plan.section_settings[part.section_id] = band;
        plan.schema_version = 2;
    }
    return plan;
}

}  // namespace arranger::band_testing
