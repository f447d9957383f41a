#pragma once
// The guitar of the performed song, laid out from the captured source scores
// along the section occurrences: each occurrence's slice of its source is
// re-timed onto the occurrence's output span, re-owned to the performed
// chords and sections, and renumbered into one score. Nothing is invented: a
// slice that would cut a sounding note or an in-flight strum, change the bar
// phase or land on another chord is refused.
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <vector>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {

// The performed guitar of `song` from the captured sources (key order) and
// the occurrences (performed order: section id = source key, source span in
// the written song, performance span in the performed song). With `verify`
// the result is verified, its witness stored and its admission checked.
std::expected<GuitarScore, GuitarCaptureError> compose_performed_guitar(
    const sequencer::Song& song, const CapturedSourceScores& sources,
    std::span<const sequencer::PerformedPart> occurrences, bool verify);

// Whether two window clocks change meter alike: their points, leaving out
// those that only restate the meter, agree one by one in start, phase, meter
// and beat groups.
bool meter_changes_match(const sequencer::Clock& source, const sequencer::Clock& output);

// Whether the occurrence starts at the cursor, lies inside the song and its
// source window, and has equal non-empty source and output lengths.
bool occurrence_fits_source(const sequencer::PerformedPart& occurrence,
                            const CapturedSourceScore& source, std::uint64_t cursor,
                            std::uint64_t song_length) noexcept;

// A gesture's note keys through the old-to-new note key map, or the
// SourceComposition error "partial gesture membership" for a key not mapped.
std::expected<std::vector<std::uint64_t>, GuitarCaptureError> remap_gesture_notes(
    std::span<const std::uint64_t> note_keys, const std::map<std::uint64_t, std::uint64_t>& notes);

}  // namespace arranger
