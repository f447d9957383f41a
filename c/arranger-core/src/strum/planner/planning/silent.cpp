/*
 * Builds and recognizes guitar scores that contain nothing but silence, and scans captured sources
 * for chart-pulse roles. The planner accepts a song only if no-chord spans cover it without gaps,
 * then fills in the score header and submits it to admission. The recognizer walks the finished
 * spans with the same moving cursor, so both sides agree on what complete silence means.
 */
#include "arranger/strum/planner/planning/silent.hpp"

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "base/numeric.hpp"

namespace arranger {

std::expected<GuitarScore, GuitarCaptureError> plan_silent_guitar(const sequencer::Song& song,
                                                                  std::uint32_t policy_revision,
                                                                  std::uint8_t looping) {
    if (auto capacity = check_song_input_capacity(song); !capacity) {
        return std::unexpected(capacity.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    std::vector<TickSpan> silences;
    silences.reserve(song.chords.size());
    // Holds the tick where the next chord must start. After a chord from 0 to 1920 the next must
    // begin at exactly 1920; a gap or an overlap fails.
    std::uint64_t cursor = 0;
    for (const sequencer::SongChord& chord : song.chords) {
        if (!is_no_chord(chord) || chord.start_tick != cursor) {
            return std::unexpected(GuitarCaptureError::performance(
                "harmonic silence requires contiguous explicit N.C. coverage"));
        }
        const std::uint64_t end = base::sat_add(chord.start_tick, chord.length_ticks);
        silences.push_back({chord.start_tick, end, kSpanNoChord});
        cursor = end;
    }
    // Catches silence that stops short of the song's end or runs past it, which the loop cannot
    // see.
    if (cursor != song.length_ticks) {
        return std::unexpected(
            GuitarCaptureError::performance("harmonic silence must cover the complete source"));
    }

    GuitarScore score;
    score.witness.policy_revision = policy_revision;
    // No style takes part here, so the song's own tempo serves as the ceiling.
    score.witness.tempo_ceiling = song.tempo_bpm;
    score.witness.looping = looping;
    score.meter_points = song.meter_points;
    score.spans = std::move(silences);
    score.length_ticks = song.length_ticks;
    score.schema_revision = kGuitarSchemaOrdinary;
    score.policy_revision = policy_revision;
    score.tempo = song.tempo_bpm;
    score.numerator = song.time_signature.numerator;
    score.denominator = song.time_signature.denominator;
    score.ticks_per_quarter = song.ticks_per_quarter;

    // Runs last because it judges the score as filled in above; a refused score is not returned.
    if (auto admitted = store_admission(score); !admitted) {
        return std::unexpected(admitted.error());
    }
    return score;
}

// Any role, note, gesture or entry rules silence out. A score without spans passes only if its
// length is 0.
bool is_silent_guitar_score(const GuitarScore& score) noexcept {
    if (!score.roles.empty() || !score.notes.empty() || !score.gestures.empty() ||
        !score.entries.empty()) {
        return false;
    }
    std::uint64_t cursor = 0;
    for (const TickSpan& span : score.spans) {
        if (span.kind != kSpanNoChord || span.start != cursor) return false;
        cursor = span.end;
    }
    return cursor == score.length_ticks;
}

bool any_source_uses_chart_pulse(const CapturedSourceScores& sources) noexcept {
    for (const auto& [identity, source] : sources) {
        // A source may have no score; it is skipped and does not count as using the pulse.
        if (!source.score) continue;
        for (const GuitarRole& role : source.score->roles) {
            if (role.chart_pulse) return true;
        }
    }
    return false;
}

}  // namespace arranger
