#pragma once
// Small steps of the band finishing pass shared with the segment extraction,
// the chart-meter composition and the rhythm-control replay.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// Steps `cursor` through `events` and gives a copy of the next event whose
// tick lies in [start, end); none once the list is exhausted. The cursor is
// left after the event given.
std::optional<BassEvent> next_bass_event_in_window(std::span<const BassEvent> events,
                                                   std::size_t& cursor, std::uint64_t start,
                                                   std::uint64_t end);
std::optional<DrumEvent> next_drum_event_in_window(std::span<const DrumEvent> events,
                                                   std::size_t& cursor, std::uint64_t start,
                                                   std::uint64_t end);

// A refused chart-meter bass admission as the options error "style {} chart
// bass admission failed: {}" (style id, the refusal's text); an admitted
// result passes through.
std::expected<std::optional<AdmittedBass>, BandError> annotate_chart_bass_admission_error(
    BassAdmissionOutcome result, std::string_view style_id);

// True when every chord is a written no-chord ("N.C." trimmed, any ASCII
// case, free-label quality); true for none.
bool remaining_chords_are_no_chord(std::span<const sequencer::SongChord> chords);

// Both absent, or both present with equal texts, equal values (a NaN never
// equal) and equal bytes.
bool song_key_blocks_equal(const std::optional<sequencer::SongAnnotation>& a,
                           const std::optional<sequencer::SongAnnotation>& b);

}  // namespace arranger
