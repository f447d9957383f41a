/*
 * Builds a text picture of a plan that can be compared line by line. The event lines are rendered
 * first, since the header ahead of them carries the SHA-256 of exactly that text, and the same
 * string is then appended. A changed tempo alone therefore alters the header while the digest
 * stays put.
 */
#pragma once
// A readable dump of an accompaniment plan for golden files: a digest of
// every event line, the plan's clock and style, then the event lines.
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "base/digest.hpp"

namespace player::testing {

inline std::string plan_label(const std::optional<std::string>& text) {
    return text.value_or("-");
}

// Bass lines come before drum lines, each group in the plan's stored order without sorting, so a
// mere reordering of events changes the digest.
inline std::string plan_event_lines(const arranger::AccompanimentPlan& plan) {
    std::string events;
    for (const auto& e : plan.bass_events) {
        // A bass event with no pitch prints -1, which cannot be mistaken for pitch 0.
        events += fmt::format("bass {} {} {} acc={} role={} art={} vel={} {} {} r{}\n", e.tick,
                              e.duration_ticks, e.pitch ? int{*e.pitch} : -1, e.accent, e.role,
                              e.articulation, e.velocity, plan_label(e.chord_id),
                              plan_label(e.section_id), e.section_role);
    }
    for (const auto& e : plan.drum_events) {
        events += fmt::format("drum {} {} piece={} art={} acc={} fill={} vel={} {} {} r{}\n",
                              e.tick, e.duration_ticks, static_cast<int>(e.piece), e.articulation,
                              e.accent, e.fill, e.velocity, plan_label(e.chord_id),
                              plan_label(e.section_id), e.section_role);
    }
    return events;
}

inline std::string text_sha256(const std::string& text) {
    return base::sha256_hex(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

inline std::string dump_plan(const arranger::AccompanimentPlan& plan) {
    const std::string events = plan_event_lines(plan);
    // Absent values still fill their columns: 0 for the revision, "-" for the style id, -1 for the
    // bass timbre.
    std::string text = fmt::format(
        "sha256 {}\nschema {} tempo {} meter {}/{} tpq {} length {}\nnotices {} sampled_revision "
        "{} style {} family {} timbre_bass {}\nbass {} drums {}\n",
        text_sha256(events), plan.schema_version, plan.tempo_bpm, plan.time_signature.numerator,
        plan.time_signature.denominator, plan.ticks_per_quarter, plan.length_ticks,
        plan.notices.size(), plan.sampled_revision.value_or(0), plan_label(plan.style_id),
        plan.style_family, plan.timbre ? static_cast<int>(plan.timbre->bass.instrument) : -1,
        plan.bass_events.size(), plan.drum_events.size());
    return text + events;
}

}  // namespace player::testing
