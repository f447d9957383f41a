/*
 * Plans an ordinary strummed guitar part from a song, a style and a guitar configuration. Inputs
 * are checked first, then shared material supplies one voicing per sounding chord, and the score
 * is assembled with its role, entries and silent spans. The builder then completes that score, and
 * admission decides whether it may be returned. Any failing step ends planning with its error.
 */
#include "arranger/strum/planner/planning/strum.hpp"

#include <cmath>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/planning/build.hpp"
#include "arranger/strum/planner/planning/material.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "base/numeric.hpp"

namespace arranger {

std::expected<GuitarScore, GuitarCaptureError> plan_strum_guitar(
    const sequencer::Song& song, const StyleManifest& manifest,
    const GuitarConfiguration& configuration) {
    if (auto capacity = check_song_input_capacity(song); !capacity) {
        return std::unexpected(capacity.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    if (auto valid = validate_style_manifest(manifest); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    // The validated copy, not the caller's configuration, is used from here on.
    auto validated = validate_guitar_configuration(configuration);
    if (!validated) return std::unexpected(validated.error());
    if (validated->playing_mode != kNoPlayingMode) {
        return std::unexpected(
            GuitarCaptureError::options("explicit playing modes require catalog planning"));
    }
    auto family = guitar_family_policy(manifest);
    if (!family) return std::unexpected(family.error());
    const float ceiling = manifest.maximum_bpm;
    // The negated comparisons also refuse a style whose bounds are NaN, because every ordered
    // comparison with NaN is false.
    if (!std::isfinite(song.tempo_bpm) || !(song.tempo_bpm >= manifest.minimum_bpm) ||
        !(song.tempo_bpm <= ceiling)) {
        return std::unexpected(GuitarCaptureError::song("song tempo outside captured style range"));
    }
    if (auto clock = prepare_ordinary_guitar_clock(song); !clock) {
        return std::unexpected(clock.error());
    }
    // Strum mode runs no transition timing check, so it needs no anchors. A song made only of
    // no-chord spans yields an empty list and planning continues.
    auto entries = search_shared_material(song, *validated, MaterialMode::Strum, kMaterialVoicings,
                                          {}, 0, ceiling);
    if (!entries) return std::unexpected(entries.error());

    GuitarRole role;
    role.manifest = manifest;
    role.configuration = *validated;
    role.configuration.playing_mode = kNoPlayingMode;
    role.time_mode = kTimeModeNotApplicable;
    role.texture = family->value;

    GuitarScore score;
    score.witness.policy_revision = kStrumGuitarPolicy;
    score.witness.tempo_ceiling = ceiling;
    // Only the lowest bit is recorded, so the witness holds 0 or 1.
    score.witness.looping = validated->looping & 1;
    score.meter_points = song.meter_points;
    score.roles.push_back(std::move(role));
    score.entries = std::move(*entries);
    score.length_ticks = song.length_ticks;
    score.tempo = song.tempo_bpm;
    score.numerator = song.time_signature.numerator;
    score.denominator = song.time_signature.denominator;
    score.ticks_per_quarter = song.ticks_per_quarter;
    score.schema_revision = kGuitarSchemaOrdinary;
    score.policy_revision = kStrumGuitarPolicy;

    for (const sequencer::SongChord& chord : song.chords) {
        if (is_no_chord(chord)) {
            score.spans.push_back({chord.start_tick,
                                   base::sat_add(chord.start_tick, chord.length_ticks),
                                   kSpanNoChord});
        }
    }
    // Adds rests only for silence aimed at the comping part. They are appended after the no-chord
    // spans, so at this point the list is grouped by kind and not sorted by time.
    for (const sequencer::PlaybackInstruction& instruction : song.playback_instructions) {
        if (instruction.action == static_cast<std::uint8_t>(CompingAction::Silence) &&
            instruction.part == sequencer::InstructionPart::Comping) {
            score.spans.push_back({instruction.start_tick, instruction.end_tick, kSpanCompingRest});
        }
    }

    // Converts at the style's ceiling, not at the song's tempo. The same time covers more ticks at
    // a faster tempo: with 480 ticks per quarter, 10 ms is 9.6 ticks at 120 bpm and 19.2 at 240. A
    // length sufficient at the ceiling therefore also suffices at slower tempos.
    const auto ticks = [&](double ms) {
        return ms_to_ticks_ceil(ms, ceiling, song.ticks_per_quarter);
    };
    StrumBuildInput input;
    // Read back from the score because the local role has already been moved into it.
    input.configuration = score.roles.front().configuration;
    input.song = &song;
    input.gate_ticks = ticks(static_cast<double>(validated->min_gate_ms));
    input.release_gap_ticks = ticks(10.0);
    input.tempo_ceiling = ceiling;
    input.family = static_cast<GuitarTextureFamily>(family->value);
    // Needs the entries, role and spans in place, and must precede admission, which examines the
    // completed score.
    if (auto built = build_strum_score(score, input); !built) {
        return std::unexpected(built.error());
    }

    if (auto admitted = store_admission(score); !admitted) {
        return std::unexpected(admitted.error());
    }
    return score;
}

}  // namespace arranger
