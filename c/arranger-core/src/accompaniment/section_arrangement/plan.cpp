/*
 * Builds one accompaniment plan for a whole performance from plans generated once per distinct
 * source section. build_section_plan compiles the performance, generates the sections, lets
 * check_section_reachability settle one bass line across them, then copies each section's drums
 * into every part that plays it and validates the result. The chart_meter flag chooses between two
 * families of extraction and generation functions and must stay the same through one build.
 * Failures travel back as BandError, and the first one ends the build, so a caller gets a complete
 * plan or none.
 */
#include "arranger/accompaniment/section_arrangement/plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/playability/drum_recovery/witness.hpp"
#include "arranger/accompaniment/section_arrangement/chord_labels.hpp"
#include "arranger/accompaniment/section_arrangement/generation.hpp"
#include "arranger/accompaniment/section_arrangement/note_counts.hpp"
#include "arranger/accompaniment/section_arrangement/orderings.hpp"
#include "arranger/accompaniment/section_arrangement/reachability.hpp"
#include "arranger/accompaniment/section_arrangement/segments.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"

namespace arranger {

namespace {

using ResolvedSettings = SectionSettingsMap;

// The section's source song by the form's extraction.
std::expected<sequencer::Song, BandError> section_source(const sequencer::Song& song,
                                                         std::string_view key, bool chart_meter) {
    // The flag has to match the one given to generate_section, which consumes the song returned
    // here.
    return chart_meter ? extract_section_source(song, key)
                       : extract_uniform_section_source(song, key);
}

std::expected<AccompanimentPlan, BandError> generate_section(const sequencer::Song& source,
                                                             const StyleManifest& manifest,
                                                             const GenerationOptions& options,
                                                             const AccompanimentPlan* previous,
                                                             bool chart_meter) {
    // `previous` is the locked segment to carry over, or null when neither bass nor drums are
    // locked.
    return chart_meter ? plan_chart_meter_section(source, manifest, options, previous)
                       : plan_section(source, manifest, options, previous);
}

// The previous plan's segment of a locked section, proven against the
// section's new chart capture on the chart-meter road.
std::expected<AccompanimentPlan, BandError> locked_segment(
    const sequencer::Song& song, const sequencer::Song& source, std::string_view key,
    const GenerationOptions& options, const std::optional<AccompanimentPlan>& previous,
    bool chart_meter) {
    if (!previous) {
        return std::unexpected(
            BandError::locked("locked section tracks require a previous accompaniment"));
    }
    // A section played several times has several occurrences in the previous plan; the first one
    // with this key supplies the segment.
    const auto occurrence = std::ranges::find_if(
        previous->occurrences, [&](const SectionOccurrence& o) { return o.source_section == key; });
    if (occurrence == previous->occurrences.end()) {
        return std::unexpected(BandError::locked(
            "the previous plan has no verifiable mapping for this locked section"));
    }
    if (chart_meter) {
        auto section = find_song_section(song, key);
        if (!section) return std::unexpected(std::move(section.error()));
        if (!options.chart_pulse) {
            return std::unexpected(
                BandError::options("a chart source lock needs its explicit pulse policy"));
        }
        // The start tick comes from the section's place in the full song, while the extracted
        // source supplies the song to capture. Both take part in the comparison below.
        auto captured = capture_section_chart_meter(
            source, section->start_tick, options.chart_pulse->revision, options.chart_pulse->pulse);
        if (!captured) return std::unexpected(std::move(captured.error()));
        // Stays false when the previous plan has no chart capture, or none under this key, so a
        // lock that cannot be compared is refused.
        bool same = false;
        if (previous->chart_capture) {
            const auto found = previous->chart_capture->sources.find(key);
            same = found != previous->chart_capture->sources.end() && found->second == *captured;
        }
        if (!same) {
            return std::unexpected(
                BandError::locked("locked source changed its canonical address, meter map, "
                                  "grouping, phase or player pulse"));
        }
    }
    return extract_section_segment(*previous, *occurrence);
}

// NaN on either side counts as a difference. Exact comparison is enough because
// common_section_tempo hands the song tempo back unchanged when no higher tempo applies.
bool tempos_differ(float a, float b) noexcept {
    return std::isnan(a) || std::isnan(b) || a != b;
}

// The bass line each section offers the reachability check: re-planned at the
// common tempo when its bass is held to the fretboard, else its own.
std::expected<SectionBassLines, BandError> section_bass_lines(const sequencer::Song& song,
                                                              const PlannedSections& planned,
                                                              const ResolvedSettings& resolved,
                                                              float common_tempo,
                                                              bool chart_meter) {
    SectionBassLines lines;
    for (const auto& [key, plan] : planned) {
        // A line is reused as planned when its bass is not physical, or when the common tempo is
        // the song's own and a second plan would run at the same speed.
        if (!plan_bass_is_physical(plan) || !tempos_differ(common_tempo, song.tempo_bpm)) {
            lines.emplace(key, plan.bass_events);
            continue;
        }
        auto source = section_source(song, key, chart_meter);
        if (!source) return std::unexpected(std::move(source.error()));
        // Tempo is the one property of the source that is changed, and it must be set before
        // generation so that the note lengths answer to it.
        source->tempo_bpm = common_tempo;
        GenerationOptions options = plan.options;
        // The call below passes no previous plan, so no part may still claim to be locked to one.
        // The bass lock is already 0 here because plan_bass_is_physical requires it; the others
        // may be set.
        options.bass_locked = 0;
        options.drums_locked = 0;
        options.guitar_locked = 0;
        options.keyboard_locked = 0;
        // The lookup is not tested: build_section_plan fills `resolved` and `planned` together,
        // under the same keys.
        auto manifest = resolve_section_style(resolved.find(key)->second);
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        auto replanned = generate_section(*source, *manifest, options, nullptr, chart_meter);
        if (!replanned) return std::unexpected(std::move(replanned.error()));
        // Just the bass of the second plan is kept; its other parts are dropped.
        lines.emplace(key, std::move(replanned->bass_events));
    }
    return lines;
}

}  // namespace

// `previous` is needed only when a section locks its bass or drums, but when given it is validated
// as a whole and must not hold a guitar capture.
std::expected<AccompanimentPlan, BandError> build_section_plan(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence,
    const SectionSettingsMap& settings, const std::optional<AccompanimentPlan>& previous,
    bool chart_meter) {
    // 1. Guitars are captured by the band, never planned per section here.
    const bool guitar_asked = std::ranges::any_of(settings, [](const auto& entry) {
        return entry.second.options.guitar || entry.second.options.guitar_locked;
    });
    if (guitar_asked || (previous && previous->guitar_capture)) {
        return std::unexpected(BandError::options(
            "guitar source composition requires the shared guitar planner adapter"));
    }

    // 2 to 4. What each form admits of the song and its performance.
    if (!chart_meter && (!song.meter_points.empty() || !song.playback_instructions.empty())) {
        return std::unexpected(BandError::song_model(
            "slow-practice section generation does not yet admit meter maps or played controls; "
            "they cannot be discarded"));
    }
    // Meter points are admitted on this path; only played controls are refused.
    if (chart_meter && !song.playback_instructions.empty()) {
        return std::unexpected(BandError::song_model(
            "chart source generation requires ordinary captured notes; apply played controls "
            "independently on the performed clock"));
    }
    auto compiled = sequencer::compile_performance(song, sequence);
    if (!compiled) return std::unexpected(BandError::song_model(compiled.error().to_string()));
    // Refers into `compiled`, which therefore has to live as long as the uses below.
    const sequencer::CompiledPerformance& performance = *compiled;
    // The written song passed this test above, but the compiled song is a separate value shaped by
    // the sequence, so it is tested on its own.
    if (!chart_meter && (!performance.song.meter_points.empty() ||
                         !performance.song.playback_instructions.empty())) {
        return std::unexpected(BandError::song_model(
            "slow-practice section generation requires a uniform phase-aligned performance; use "
            "the meter-aware adapter for partial/reordered timing"));
    }

    // 5 and 6. Bounds and the previous plan.
    if (performance.parts.empty() || settings.size() > kMaxCapturedSources) {
        // The nonempty half of this test is what lets step 12 take the front part without asking.
        return std::unexpected(
            BandError::options("section arrangements require a bounded, nonempty performance"));
    }
    // Checked before any section reads it, since locked_segment copies events out of this plan.
    if (previous) {
        if (auto valid = validate_accompaniment_plan(*previous); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
    }
    // Must stay parallel to performance.parts: step 14 indexes both with the same i.
    auto occurrences = section_occurrences_from_parts(performance.parts);
    if (!occurrences) return std::unexpected(std::move(occurrences.error()));

    // 7. Each distinct source section once, in the order the performance
    // first plays it.
    PlannedSections planned;
    // Gets an entry whenever `planned` does, which section_bass_lines relies on.
    ResolvedSettings resolved;
    NoteCounts totals;
    for (const sequencer::PerformedPart& part : performance.parts) {
        const std::string& key = part.section_id;
        // Parts A, B, A lead to two plans, with A generated at its first appearance.
        if (planned.contains(key)) continue;
        const auto entry = settings.find(key);
        // Settings for sections the performance does not play are tolerated and never reach
        // `resolved`, though step 1 has already looked at their guitar options.
        if (entry == settings.end()) {
            return std::unexpected(
                BandError::options(fmt::format("missing band settings for section '{}'", key)));
        }
        auto manifest = resolve_section_style(entry->second);
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        const GenerationOptions& options = entry->second.options;
        if (auto valid = validate_generation_options(options); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        auto source = section_source(song, key, chart_meter);
        if (!source) return std::unexpected(std::move(source.error()));

        std::optional<AccompanimentPlan> segment;
        // The previous segment is fetched and proven before generation, because generation takes
        // it as input.
        if (options.bass_locked || options.drums_locked) {
            auto locked = locked_segment(song, *source, key, options, previous, chart_meter);
            if (!locked) return std::unexpected(std::move(locked.error()));
            segment = std::move(*locked);
        }
        auto plan = generate_section(*source, *manifest, options, segment ? &*segment : nullptr,
                                     chart_meter);
        if (!plan) return std::unexpected(std::move(plan.error()));
        // This running total takes each distinct section once and stops the loop early. Repeats
        // are counted in step 8, when all plans exist.
        auto counted = add_note_counts(totals, plan->bass_events.size(), plan->drum_events.size());
        if (!counted) return std::unexpected(std::move(counted.error()));
        totals = *counted;
        // The manifest may be moved only now, after generate_section has read it. The options are
        // copied because they refer into the caller's settings.
        resolved.emplace(
            key, SectionBandSettings{entry->second.style_id, std::move(*manifest), options});
        planned.emplace(key, std::move(*plan));
    }

    // 8. A repeated section counts once per occurrence.
    if (auto counted = check_performance_note_counts(*occurrences, planned); !counted) {
        return std::unexpected(std::move(counted.error()));
    }

    // 9 to 11. One bass line for the whole performance.
    const float common_tempo = common_section_tempo(planned, song.tempo_bpm);
    // This reads the planned bass lines, so it has to run before the reachability check, which
    // replaces them.
    auto bass_lines = section_bass_lines(song, planned, resolved, common_tempo, chart_meter);
    if (!bass_lines) return std::unexpected(std::move(bass_lines.error()));
    // `planned` is changed by this call: on success each section's bass_events hold only the notes
    // that stayed. The result below is copied from `planned` afterwards for that reason.
    auto reach =
        check_section_reachability(performance.song, performance.parts, performance.identity,
                                   planned, common_tempo, *bass_lines);
    if (!reach) return std::unexpected(std::move(reach.error()));

    // 12. The first occurrence's section gives everything not set here.
    AccompanimentPlan result = planned.find(performance.parts.front().section_id)->second;
    // The copied revision belongs to one section, so it is rebuilt as the highest of all.
    // Revisions 2, none and 5 give 5, with 2, 0 and 5 in the map; if no section has one, the field
    // stays empty.
    result.sampled_revision.reset();
    result.sampled_laws.clear();
    for (const auto& [key, plan] : planned) {
        if (plan.sampled_revision) {
            result.sampled_revision =
                std::max(result.sampled_revision.value_or(0), *plan.sampled_revision);
        }
        result.sampled_laws.emplace(key, plan.sampled_revision.value_or(0));
    }
    result.length_ticks = performance.song.length_ticks;
    if (chart_meter) {
        result.schema_version = 6;
        // On the uniform path the time signature stays the one copied from the first section's
        // plan.
        result.time_signature = performance.song.time_signature;
    } else {
        // A single section with slow_practice set is enough to raise the whole plan from schema 2
        // to 4.
        const bool practice = std::ranges::any_of(resolved, [](const auto& entry) {
            return entry.second.options.slow_practice.has_value();
        });
        result.schema_version = practice ? 4 : 2;
    }
    // This line already spans the whole performance, so it is taken as it is, unlike the drums,
    // which are shifted part by part below.
    result.bass_events = std::move(reach->bass_events);
    // The copied plan brought along the first section's own drums and notices. They are cleared
    // because the loops below add that section again with all the others.
    result.drum_events.clear();
    result.notices.clear();
    for (const auto& [key, plan] : planned) collect_section_notes(key, plan, result.notices);
    for (std::string& note : reach->notes) result.notices.push_back(std::move(note));

    // 13 and 14. Each occurrence plays its section's drums in its window.
    for (std::size_t i = 0; i < performance.parts.size(); ++i) {
        const sequencer::PerformedPart& part = performance.parts[i];
        const AccompanimentPlan& section = planned.find(part.section_id)->second;
        // Tested before the events are appended, with the drums placed so far plus this section's,
        // so a plan over the limit is refused before it grows.
        if (auto fits = check_total_note_count(
                result.bass_events.size(), result.drum_events.size() + section.drum_events.size());
            !fits) {
            return std::unexpected(std::move(fits.error()));
        }
        // An identity performance keeps the section's own name. Otherwise the name is unique to
        // the step and its pass: step s at repetition 0 becomes "performance-section:s:1".
        const std::string name =
            performance.identity
                ? part.section_id
                : fmt::format("performance-section:{}:{}", part.step_id, part.repetition + 1);
        for (const DrumEvent& event : section.drum_events) {
            DrumEvent shifted = event;
            // Section ticks count from the section's start: an event at 480 in a part starting at
            // 3840 lands on 4320.
            shifted.tick = event.tick + part.performance_start;
            shifted.section_id = name;
            if (!performance.identity) {
                // The chord label is rewritten through occurrence i, the one that belongs to this
                // part.
                shifted.chord_id = performance_chord_label((*occurrences)[i], event.chord_id);
            }
            result.drum_events.push_back(std::move(shifted));
        }
    }

    // 15. Orders and maps.
    sort_bass_events_by_tick(result.bass_events);
    // Drums were appended part by part, so their order over the whole performance is settled here.
    sort_drum_events_by_tick(result.drum_events);
    // Both values are moved out here and must not be read afterwards; the checks below receive
    // them through `result`.
    result.section_settings = std::move(resolved);
    result.occurrences = std::move(*occurrences);

    // 16. The drummer recovers everywhere, and the chart capture is proven.
    if (chart_meter) {
        auto capture = capture_section_chart_meters(song, performance, result);
        if (!capture) return std::unexpected(std::move(capture.error()));
        result.chart_capture = std::move(*capture);
        // The chart path hands the common tempo to its drum check; the other path passes just the
        // performed song and the plan.
        if (auto recovered = check_plan_drum_recovery(performance.song, result, common_tempo);
            !recovered) {
            return std::unexpected(std::move(recovered.error()));
        }
    } else if (auto recovered = check_locked_drum_recovery(performance.song, result); !recovered) {
        return std::unexpected(std::move(recovered.error()));
    }

    // 17.
    if (auto valid = validate_accompaniment_plan(result); !valid) {
        // The validator is the one applied to `previous` in step 6, so a plan returned here can
        // serve as the previous plan of a later build.
        return std::unexpected(std::move(valid.error()));
    }
    return result;
}

}  // namespace arranger
