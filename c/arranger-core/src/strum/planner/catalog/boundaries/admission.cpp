/*
 * Adjusts captured guitar scores so that a player can get from one performed section into the
 * next. The first note of each performed occurrence is placed on the performance timeline, and
 * neighbouring occurrences become seams with a gap and an incoming note. Catalog scores with
 * outgoing seams, unless excluded, then have their last chord shortened or last strokes dropped
 * until those seams can be played, and are admitted again. Seams are computed and incoming notes
 * read from the scores as passed in, while the results gather in a second map that replaces them
 * only after every step has succeeded.
 */
#include "arranger/strum/planner/catalog/boundaries/admission.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

// The first note an occurrence contributes: its position in the occurrence list, its onset on the
// performance timeline, and its index in the notes of the occurrence's own source score.
struct OccurrenceStart {
    std::size_t occurrence = 0;
    std::uint64_t performed_tick = 0;
    std::uint64_t note_index = 0;
};

// What the seams rely on once the graph is built; failing here is a fault of
// this code, never of its input.
GuitarCaptureError lost_lookup() {
    return GuitarCaptureError::source_composition(
        "boundary look-up lost an established source or note");
}

// The smaller ceiling; a NaN gives way to the other.
float seam_tempo(float a, float b) noexcept {
    // These tests must precede std::min, because a comparison with NaN is false and std::min(NaN,
    // b) would return the NaN. Two NaNs still give NaN.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

std::uint64_t ms_ticks(std::uint64_t ms, float tempo, std::uint16_t ppq) {
    return ms_to_ticks_ceil(static_cast<double>(ms), tempo, ppq);
}

std::uint64_t string_distance(std::uint8_t a, std::uint8_t b) noexcept {
    // Subtracts the smaller from the larger because the unsigned difference would otherwise wrap:
    // strings 1 and 5 give 4 in either order.
    return a > b ? std::uint64_t{a} - b : std::uint64_t{b} - a;
}

// Shortens the final chord or drops final strokes until every seam out of
// the score fits; the incoming scores are read as passed in.
std::expected<void, GuitarCaptureError> hand_off(GuitarScore& score,
                                                 std::span<const SourceBoundary* const> seams,
                                                 const CapturedSourceScores& original) {
    // Each pass either returns or removes one gesture, so the loop ends. A stroke is removed only
    // while its entry has another, so a score that arrives with gestures never leaves the loop
    // without any.
    while (!score.gestures.empty()) {
        const GuitarGesture& g = score.gestures.back();
        if (g.entry_index >= score.entries.size() || score.notes.empty())
            return std::unexpected(lost_lookup());
        const HarmonicEntry& e = score.entries[g.entry_index];
        if (e.role_index >= score.roles.size()) return std::unexpected(lost_lookup());
        // Hand limits come from the role of the outgoing chord, the one that has to be released.
        const HandBounds bounds = hand_bounds(score.roles[e.role_index].configuration);
        const GuitarNote& last = score.notes.back();
        const std::uint64_t length = score.length_ticks;
        // The latest tick at which the final chord's fretted notes may still sound. It starts at
        // the score length, so a wide gap can never lengthen the chord, and each seam can only
        // lower it.
        std::uint64_t bound = length;
        bool recovery_possible = true;

        // One score serves all the places its section is played, so its ending must satisfy the
        // tightest of its seams.
        for (const SourceBoundary* seam : seams) {
            const auto incoming = original.find(seam->incoming);
            if (incoming == original.end() || !incoming->second.score) {
                return std::unexpected(lost_lookup());
            }
            const GuitarScore& next = *incoming->second.score;
            if (seam->note_index >= next.notes.size()) return std::unexpected(lost_lookup());
            const GuitarNote& n = next.notes[seam->note_index];
            if (n.entry_index >= next.entries.size()) return std::unexpected(lost_lookup());
            const HarmonicEntry& ne = next.entries[n.entry_index];
            const float tempo = seam_tempo(score.witness.tempo_ceiling, next.witness.tempo_ceiling);
            // Tested before the addition below, which would otherwise wrap and make a distant
            // arrival look early.
            if (seam->gap > UINT64_MAX - length) {
                return std::unexpected(
                    GuitarCaptureError::bounded_preparation("boundary preparation overflow"));
            }
            // The incoming onset in the outgoing score's own ticks, with the performed end taken
            // as the score's end. With length 1920, gap 0 and 120 ticks of preparation, the bound
            // becomes 1800; with gap 240 the arrival is 2160 and the result 2040, so the bound
            // stays at 1920.
            const std::uint64_t arrival = seam->gap + length;
            const PreparationRequirement preparation =
                chord_change_preparation(e.fingering, e.pitches, ne.fingering, ne.pitches, bounds);
            const std::uint64_t prepare =
                ms_ticks(preparation.milliseconds, tempo, score.ticks_per_quarter);
            bound = std::min(bound, base::sat_sub(arrival, prepare));
            // The pick needs a base time plus a share for each string crossed. With 40 ms base and
            // 10 ms per string, going from string 5 to string 1 takes 40 + 4 * 10 = 80 ms. This is
            // measured from the last note's onset, not its end, so shortening the chord cannot
            // help and only dropping a stroke can.
            const std::uint64_t recovery_ms = std::uint64_t{bounds.pick_recovery_ms} +
                                              std::uint64_t{bounds.pick_recovery_ms_per_string} *
                                                  string_distance(last.string, n.string);
            const std::uint64_t recovery = ms_ticks(recovery_ms, tempo, score.ticks_per_quarter);
            if (base::sat_add(last.start_tick, recovery) > arrival) recovery_possible = false;
        }

        const std::uint64_t gate =
            ms_ticks(bounds.min_gate_ms, score.witness.tempo_ceiling, score.ticks_per_quarter);
        // Open strings (fret 0) need no finger, so they neither limit the release nor get
        // shortened. Notes of earlier entries are left alone too.
        const auto fretted = [&](const GuitarNote& note) {
            return note.entry_index == g.entry_index && note.fret != 0;
        };
        // Every fretted note must keep its minimum gate before the bound. With bound 1800 and a
        // gate of 60, an onset at 1700 fits (1760), but one at 1760 does not (1820).
        const bool fits =
            recovery_possible &&
            std::all_of(score.notes.begin(), score.notes.end(), [&](const GuitarNote& note) {
                return !fretted(note) || base::sat_add(note.start_tick, gate) <= bound;
            });
        if (fits) {
            for (GuitarNote& note : score.notes) {
                if (fretted(note)) note.end_tick = std::min(note.end_tick, bound);
            }
            return {};
        }

        // Two strokes are needed here, since one is about to go and the harmonic entry must keep
        // at least one.
        const auto strokes = std::count_if(
            score.gestures.begin(), score.gestures.end(),
            [&](const GuitarGesture& gesture) { return gesture.entry_index == g.entry_index; });
        if (strokes < 2) {
            return std::unexpected(GuitarCaptureError::physical_witness(
                g.onset_tick,
                "actual source-order boundary leaves no complete harmonic entry with the captured "
                "hand preparation; locked scores were retained"));
        }
        // Recorded before the gesture is popped, because `g` refers into the gesture list and its
        // onset identifies the omitted stroke.
        score.witness.omissions.push_back(
            {e.identity, std::string(kBoundaryOmission), g.onset_tick});
        const std::vector<std::uint64_t> dropped = g.note_keys;
        // Removes the stroke's notes together with its gesture, so that the next pass sees the
        // preceding stroke's last note as the final one.
        std::erase_if(score.notes, [&](const GuitarNote& note) {
            return std::find(dropped.begin(), dropped.end(), note.key) != dropped.end();
        });
        score.gestures.pop_back();
    }
    // Reached only by a score that had no gestures to begin with; it has no ending to adjust.
    return {};
}

}  // namespace

std::expected<void, GuitarCaptureError> admit_source_boundaries(
    CapturedSourceScores& sources, std::span<const sequencer::PerformedPart> occurrences,
    std::uint64_t song_length, bool loop, const ExcludedSources& excluded) {
    if (sources.size() > kMaxBoundarySources || occurrences.size() > kMaxBoundaryOccurrences) {
        return std::unexpected(GuitarCaptureError::bounded_preparation("source boundary graph"));
    }
    // Counts each source once, however often the song plays it, and stops as soon as the limit is
    // passed.
    std::uint64_t total_notes = 0;
    for (const auto& [identity, source] : sources) {
        if (!source.score) continue;
        // The admission has to hold before the search below, which depends on the order of the
        // notes.
        if (auto admitted = check_stored_admission(*source.score); !admitted) {
            return std::unexpected(admitted.error());
        }
        total_notes += source.score->notes.size();
        if (total_notes > kMaxGuitarNotes) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("canonical boundary notes"));
        }
    }

    // Occurrences without a score or without an onset in their range add nothing here, so a seam
    // reaches across them to the next one that sounds. If one part ends at 1920, a silent one
    // follows, and the next note falls at 3900, the gap is 1980.
    std::vector<OccurrenceStart> starts;
    for (std::size_t j = 0; j < occurrences.size(); ++j) {
        const sequencer::PerformedPart& occurrence = occurrences[j];
        const auto found = sources.find(occurrence.section_id);
        if (found == sources.end()) {
            return std::unexpected(
                GuitarCaptureError::source_composition("missing boundary source"));
        }
        const CapturedSourceScore& source = found->second;
        if (!source.score) continue;
        // Both positions must lie at or after the window start, or the unsigned subtractions below
        // would wrap.
        if (occurrence.source_start < source.window_start_tick ||
            occurrence.source_end < source.window_start_tick) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("source boundary underflow"));
        }
        const std::uint64_t local_start = occurrence.source_start - source.window_start_tick;
        const std::uint64_t local_end = occurrence.source_end - source.window_start_tick;
        // Rejects an empty or reversed range as well as one that runs past the score.
        if (!(local_start < local_end) || local_end > source.score->length_ticks) {
            return std::unexpected(GuitarCaptureError::source_composition(
                "source boundary lies outside canonical score"));
        }
        const std::vector<GuitarNote>& notes = source.score->notes;
        // Admitted notes are in onset order.
        const auto first = std::partition_point(
            notes.begin(), notes.end(),
            [&](const GuitarNote& note) { return note.start_tick < local_start; });
        // Only onsets inside the range count; a note that began earlier and still rings does not.
        if (first == notes.end() || first->start_tick >= local_end) continue;
        // With a local start of 1920, a first onset at 2000 and a performance start of 7680, the
        // performed tick is 7680 + 80 = 7760.
        const std::uint64_t offset = first->start_tick - local_start;
        if (offset > UINT64_MAX - occurrence.performance_start) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("source boundary overflow"));
        }
        starts.push_back({j, offset + occurrence.performance_start,
                          static_cast<std::uint64_t>(first - notes.begin())});
    }

    std::vector<SourceBoundary> seams;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        std::optional<std::uint64_t> next_tick;
        const OccurrenceStart* next = nullptr;
        if (k + 1 < starts.size()) {
            next = &starts[k + 1];
            next_tick = next->performed_tick;
        } else if (loop) {
            next = &starts.front();
            if (next->performed_tick > UINT64_MAX - song_length) {
                return std::unexpected(
                    GuitarCaptureError::bounded_preparation("loop boundary overflow"));
            }
            next_tick = next->performed_tick + song_length;
        }
        if (!next_tick) continue;
        const sequencer::PerformedPart& occurrence = occurrences[starts[k].occurrence];
        const CapturedSourceScore& source = sources.find(occurrence.section_id)->second;
        // An occurrence cut off before the window end does not play the score's ending, so it puts
        // no demand on that ending.
        if (occurrence.source_end != source.window_end_tick) continue;
        // Also keeps the gap subtraction below from wrapping.
        if (*next_tick < occurrence.performance_end) {
            return std::unexpected(
                GuitarCaptureError::source_composition("overlapping source boundary"));
        }
        seams.push_back({occurrence.section_id, occurrences[next->occurrence].section_id,
                         *next_tick - occurrence.performance_end, next->note_index});
    }

    CapturedSourceScores adjusted = sources;
    for (auto& [identity, source] : adjusted) {
        // A source skipped here keeps its own ending, but it can still be the incoming side of
        // another source's seam.
        if (!source.score || source.score->policy_revision != kCatalogGuitarPolicy ||
            excluded.contains(identity)) {
            continue;
        }
        std::vector<const SourceBoundary*> outgoing;
        for (const SourceBoundary& seam : seams) {
            if (seam.outgoing == identity) outgoing.push_back(&seam);
        }
        if (outgoing.empty()) continue;
        GuitarScore& score = *source.score;
        // The incoming side comes from `sources`, because the seams' note indices were computed
        // there and the result must not depend on which source is adjusted first.
        if (auto handed = hand_off(score, outgoing, sources); !handed) {
            return std::unexpected(handed.error());
        }
        // Note ends and strokes may have changed since the check at the top, so admission is
        // stored anew.
        if (auto admitted = store_admission(score); !admitted) {
            return std::unexpected(admitted.error());
        }
    }
    sources = std::move(adjusted);
    return {};
}

}  // namespace arranger
