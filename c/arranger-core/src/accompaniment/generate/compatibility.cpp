/*
 * Builds an accompaniment plan, bass and drums together, from a song, a style and options. A
 * request first passes a chain of refusals and then takes one of two roads. The ordinary road
 * prepares the harmony, composes or clones the two parts and assembles the plan. The alt-time road
 * scales the song, sends it through the public entry point again with normal time, and maps the
 * result back to the written clock. Whichever road is taken, a plan reaches the caller only after
 * validate_accompaniment_plan has accepted it.
 */
#include "arranger/accompaniment/generate/compatibility.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "../../internal/tasks.hpp"
#include "arranger/accompaniment/band/plan_helpers.hpp"
#include "arranger/accompaniment/band/plan_resets.hpp"
#include "arranger/accompaniment/generate/engine/alt_restore.hpp"
#include "arranger/accompaniment/generate/engine/alt_time.hpp"
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "arranger/accompaniment/generate/engine/bass_score.hpp"
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/engine/touch.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/accompaniment/rhythm_controls/capture.hpp"

namespace arranger {

namespace {

// Caps, in beats per minute, the tempo handed to the part builders. The alt-time road divides it
// by the tempo factor to express the same cap on the written clock.
constexpr float kTempoLimit = 320.0f;
constexpr std::uint32_t kSampledRevision = 3;

// Shared by two refusals: slow practice itself, and a track lock against a sectioned previous
// plan.
constexpr const char* kSlowPracticeRefusal =
    "slow-practice generation requires the explicit source-aware adapter";

// The refusals that send a request to another road, in their fixed order.
std::expected<void, BandError> refuse_other_roads(const sequencer::Song& song,
                                                  const GenerationOptions& options,
                                                  const AccompanimentPlan* previous) {
    // The first match wins, so a request with several unsupported features reports the earliest
    // one. A captured chart in the previous plan is enough to refuse, even when the new options do
    // not ask for chart pulse.
    if (options.chart_pulse || (previous && previous->chart_capture)) {
        return std::unexpected(BandError::options(
            "chart pulse generation requires its explicit captured source adapter"));
    }
    if (options.slow_practice) return std::unexpected(BandError::options(kSlowPracticeRefusal));
    // A sectioned previous plan is refused here only together with a lock, which is when its
    // events would be cloned into the new plan.
    if ((options.bass_locked || options.drums_locked) && previous &&
        accompaniment_is_sectioned(*previous)) {
        return std::unexpected(BandError::options(kSlowPracticeRefusal));
    }
    if (options.keyboard_mode != kKeyboardDisabled || options.keyboard_locked ||
        (previous && previous->keyboard)) {
        return std::unexpected(
            BandError::options("keyboard requires explicit shared planner/source composition"));
    }
    if (options.guitar || options.guitar_locked || (previous && previous->guitar_capture)) {
        return std::unexpected(
            BandError::options("guitar requires explicit shared planner/source composition"));
    }
    // The song is checked after the option refusals, so a request that fails on both counts gets
    // the option error.
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    // The generators work from the song's single time signature, so meter changes or playback
    // instructions would be lost without notice. Refusing keeps the written timing from being
    // dropped.
    if (!song.meter_points.empty() || !song.playback_instructions.empty()) {
        return std::unexpected(BandError::song_model(
            "meter maps and playback instructions require a meter-aware generation adapter; this "
            "compatibility generator cannot discard musical timing"));
    }
    return {};
}

// Takes the style by value because its id and manifest are moved into the finished plan. Errors
// surface in a fixed order: options, harmony, previous plan, locks, parts, final validation.
std::expected<AccompanimentPlan, BandError> ordinary_road(
    const sequencer::Song& song, GenerationStyle style, const GenerationOptions& requested,
    const AccompanimentPlan* previous, bool section_mode, float tempo_multiplier) {
    auto validated = validate_generation_options(requested);
    if (!validated) return std::unexpected(std::move(validated.error()));
    const GenerationOptions& options = *validated;
    const GrooveSettings settings = resolve_groove_settings(style, options);
    auto harmony = prepare_song_harmony(song, settings, section_mode);
    if (!harmony) return std::unexpected(std::move(harmony.error()));
    const bool locked = options.bass_locked || options.drums_locked;
    // The previous plan must be valid even when nothing is locked. The clock comparison applies to
    // locks alone: cloned events keep their ticks, which would point at other musical positions
    // under another tempo, resolution or length.
    if (previous) {
        if (auto valid = validate_accompaniment_plan(*previous); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        if (locked && !plan_matches_song_clock(song, *previous)) {
            return std::unexpected(
                BandError::locked("tempo, meter, resolution, and length must match the song"));
        }
    } else if (locked) {
        return std::unexpected(BandError::options("track locks require a previous plan"));
    }
    // Parts are built for the fastest tempo the style allows, not for the song's own tempo. A
    // maximum of 180 with a multiplier of 2 gives 360, which is capped at 320.
    const float generation_tempo =
        std::min(style.manifest.maximum_bpm * tempo_multiplier, kTempoLimit);
    auto parts = policy_parts(song, settings, options, previous, *harmony, generation_tempo);
    if (!parts) return std::unexpected(std::move(parts.error()));
    // Must run before style.manifest is moved into the plan below, because it reads the manifest
    // through a pointer.
    const auto [present, revision] =
        sampled_performance_revision(&style.manifest, previous, options);

    AccompanimentPlan plan;
    plan.schema_version = 1;
    plan.tempo_bpm = song.tempo_bpm;
    plan.time_signature = song.time_signature;
    plan.ticks_per_quarter = song.ticks_per_quarter;
    plan.length_ticks = song.length_ticks;
    plan.bass_events = std::move(parts->bass);
    plan.drum_events = std::move(parts->drums);
    // The notices can be moved out now because policy_parts, the last reader of the harmony, has
    // returned.
    plan.notices = std::move(harmony->notices);
    plan.options = options;
    if (present) plan.sampled_revision = revision;
    plan.style_id = std::move(style.id);
    plan.style_manifest = std::move(style.manifest);
    plan.timbre = style.timbre;
    plan.style_family = static_cast<std::uint8_t>(style.family);
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return plan;
}

// Composes on a scaled copy of the song and then restores the written clock. It takes no previous
// plan: locks are refused first, and without locks there are no events to carry over.
std::expected<AccompanimentPlan, BandError> alt_time_road(const sequencer::Song& song,
                                                          GenerationStyle style,
                                                          const GenerationOptions& requested,
                                                          bool section_mode,
                                                          float tempo_multiplier) {
    auto validated = validate_generation_options(requested);
    if (!validated) return std::unexpected(std::move(validated.error()));
    GenerationOptions options = std::move(*validated);
    if (options.bass_locked || options.drums_locked) {
        return std::unexpected(
            BandError::locked("ALT TIME recomposes the metrical clock; unlock tracks before "
                              "changing its interpretation"));
    }
    const std::uint8_t alt_time = options.alt_time;
    // This call also rejects an alt_time beyond the factor table, so it has to come before the
    // table is indexed.
    auto scaled = alt_time_song(song, alt_time);
    if (!scaled) return std::unexpected(std::move(scaled.error()));
    const float factor = kAltTimeTempoFactors[alt_time];
    // Both values are copied out here because the style is moved into the inner call.
    const bool legacy = style.manifest.catalog_recipe == StyleKind::NoStyle;
    const float ceiling = style.manifest.maximum_bpm;

    // Setting alt_time to normal makes the inner call take the ordinary road, so the recursion is
    // one level deep. The multiplier carries the factor because the scaled song's tempo was
    // multiplied by it too, and the style's maximum has to follow.
    GenerationOptions inner = options;
    inner.bass_locked = 0;
    inner.drums_locked = 0;
    inner.alt_time = kAltTimeNormal;
    auto plan = generate_compatibility_accompaniment(*scaled, std::move(style), inner, nullptr,
                                                     section_mode, tempo_multiplier * factor);
    if (!plan) return plan;
    if (auto restored = restore_alt_time_plan(alt_time, song, *plan); !restored) {
        return std::unexpected(std::move(restored.error()));
    }
    // Restoring moved and resized the events, so the playing limits are applied again on the
    // written clock. Plans without a catalog recipe skip this, just as build_bass_score skips its
    // limits for them.
    if (!legacy) {
        // Converts the cap back to written tempo. A factor of 2 would give 320 / 2 = 160, and a
        // style maximum of 140 would then lower it to 140. A NaN maximum leaves the converted cap
        // alone in force.
        const float most = kTempoLimit / factor;
        const float limits_tempo = std::isnan(ceiling) ? most : std::min(most, ceiling);
        if (auto held = enforce_bass_playability(30, 12, song, plan->bass_events, limits_tempo);
            !held) {
            return std::unexpected(std::move(held.error()));
        }
        resolve_simultaneous_hits(plan->drum_events);
        if (auto kept = enforce_drummer_recovery(55, 70, song, plan->drum_events, limits_tempo);
            !kept) {
            return std::unexpected(std::move(kept.error()));
        }
        release_bass_legato(song, plan->options, plan->bass_events);
    }
    // The inner plan recorded normal time in its options. The validated request replaces them, so
    // the plan states the alt time it was made with.
    plan->options = std::move(options);
    plan->options.alt_time = alt_time;
    if (auto valid = validate_accompaniment_plan(*plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return plan;
}

}  // namespace

// An explicit feel in the options replaces the style's feel and swing as a pair. Swing is then
// zero, so the style's swing does not add to the chosen feel.
GrooveSettings resolve_groove_settings(const GenerationStyle& style,
                                       const GenerationOptions& options) {
    GrooveSettings settings;
    if (options.feel_kind == rhythm::Feel::kNone) {
        settings.feel = style.engine.groove_feel;
        settings.swing = style.engine.swing;
    } else {
        settings.feel = rhythm::Feel{options.feel_kind, options.feel_ratio};
        settings.swing = 0.0f;
    }
    settings.engine = style.engine;
    settings.phrase_recipe = style.manifest.phrase_recipe;
    settings.catalog_recipe = style.manifest.catalog_recipe;
    return settings;
}

// A locked part is cloned from the previous plan and an unlocked one is composed. Silent harmony
// leaves an unlocked bass empty, but it leaves unlocked drums empty only when the style has no
// catalog recipe. A lock without a previous plan counts as unlocked here; ordinary_road refuses
// that case beforehand.
std::expected<PolicyParts, BandError> policy_parts(
    const sequencer::Song& song, const GrooveSettings& settings, const GenerationOptions& options,
    const AccompanimentPlan* previous, const SongHarmony& harmony, float generation_tempo) {
    PolicyParts parts;
    // The drums read nothing of the bass: they are built on a task of their
    // own while the bass is built, and the bass's failure still comes first.
    const bool build_drums = !(options.drums_locked && previous) &&
                             !(harmony.silent && settings.catalog_recipe == StyleKind::NoStyle);
    // There are two layers: an empty optional after the wait means the build threw, while the
    // expected inside carries an ordinary band error. It is declared before the task group so that
    // it is destroyed after it.
    std::optional<std::expected<std::vector<DrumEvent>, BandError>> drums;
    internal::TaskGroup tasks;
    if (build_drums) {
        tasks.run([&] {
            try {
                drums = build_drum_part(song, harmony.supported, settings,
                                        drum_part_policy(options), generation_tempo);
            } catch (...) {
                drums.reset();  // built again below, where it throws as it always did
            }
        });
    }
    // A bass failure is stored rather than returned at once, because the drum task may still be
    // reading the arguments and writing to drums by reference.
    std::optional<BandError> bass_error;
    if (options.bass_locked && previous) {
        parts.bass = clone_bass_events(previous->bass_events);
    } else if (!harmony.silent) {
        try {
            auto bass = build_bass_score(song, harmony.supported, settings,
                                         bass_part_policy(options), generation_tempo);
            if (bass) {
                parts.bass = std::move(*bass);
            } else {
                bass_error = std::move(bass.error());
            }
        } catch (...) {
            // Unwinding would destroy locals that the drum task refers to, so the task has to
            // finish before the exception leaves.
            tasks.wait();
            throw;
        }
    }
    tasks.wait();
    if (bass_error) return std::unexpected(std::move(*bass_error));
    if (options.drums_locked && previous) {
        parts.drums = clone_drum_events(previous->drum_events);
    } else if (build_drums) {
        // Reached with an empty result when the task threw. Building again on the calling thread
        // lets the exception reach the caller.
        if (!drums) {
            drums = build_drum_part(song, harmony.supported, settings, drum_part_policy(options),
                                    generation_tempo);
        }
        if (!*drums) return std::unexpected(std::move(drums->error()));
        parts.drums = std::move(**drums);
    }
    // Runs on cloned, newly built and empty drum lists alike.
    apply_drum_touch(song, options, parts.drums);
    return parts;
}

// The flag says whether a plan records a revision, and callers ignore the number when it is false.
// For an eligible style with a previous plan, a bass lock keeps that plan's state, including
// having no revision. A lock on the drums alone keeps its number, or 1 if it has none. Without
// locks the result is the current revision, 3.
std::pair<bool, std::uint32_t> sampled_performance_revision(const StyleManifest* manifest,
                                                            const AccompanimentPlan* previous,
                                                            const GenerationOptions& options) {
    if (!manifest) return {false, 0};
    const bool eligible = natural_band_catalog_id(*manifest).has_value();
    if (!previous || !eligible) return {eligible, kSampledRevision};
    if (options.bass_locked) {
        return {previous->sampled_revision.has_value(), previous->sampled_revision.value_or(0)};
    }
    if (!options.drums_locked) return {true, kSampledRevision};
    return {true, previous->sampled_revision.value_or(1)};
}

// The refusals run for the inner call of the alt-time road as well, this time on the scaled song.
// Any alt_time other than normal goes to that road, where values out of range are rejected.
std::expected<AccompanimentPlan, BandError> generate_compatibility_accompaniment(
    const sequencer::Song& song, GenerationStyle style, const GenerationOptions& options,
    const AccompanimentPlan* previous, bool section_mode, float tempo_multiplier) {
    if (auto refused = refuse_other_roads(song, options, previous); !refused) {
        return std::unexpected(std::move(refused.error()));
    }
    if (options.alt_time == kAltTimeNormal) {
        return ordinary_road(song, std::move(style), options, previous, section_mode,
                             tempo_multiplier);
    }
    return alt_time_road(song, std::move(style), options, section_mode, tempo_multiplier);
}

// Checks the song against the manifest's tempo and meter first and reports a mismatch as an
// options error. Generation then runs in section mode with an unscaled tempo maximum.
std::expected<AccompanimentPlan, BandError> generate_from_prepared_source(
    const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const AccompanimentPlan* previous) {
    if (auto fits = check_style_tempo_and_meter(song, manifest); !fits) {
        return std::unexpected(BandError::options(std::move(fits.error())));
    }
    return generate_compatibility_accompaniment(
        song, resolve_generation_style(manifest.id.text(), manifest), options, previous, true,
        1.0f);
}

// Validates both the input and the result, since swapping in captured events can produce a
// combination that was not checked before. Without a rhythm capture, the events are whatever
// reset_plan_for_rebuild left. The input plan itself is not changed.
std::expected<AccompanimentPlan, BandError> rebuild_plan_with_captured_parts(
    const AccompanimentPlan& plan) {
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    AccompanimentPlan rebuilt = reset_plan_for_rebuild(plan);
    if (plan.rhythm_capture) {
        rebuilt.bass_events = plan.rhythm_capture->source.bass_events;
        rebuilt.drum_events = plan.rhythm_capture->source.drum_events;
    }
    if (auto valid = validate_accompaniment_plan(rebuilt); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return rebuilt;
}

}  // namespace arranger
