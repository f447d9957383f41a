#pragma once
// What every guitar planner does before it plans: bound the song input, tell
// a written no-chord, look a tick up among spans, and prepare the song's
// meter for the ordinary strum road or the catalog road. Pure functions that
// change nothing.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "arranger/comp/keys/validation.hpp"  // is_no_chord: the one no-chord test
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/clock.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// Most chords, sections and playback instructions a guitar planner takes.
inline constexpr std::size_t kMaxGuitarSongCollection = 65536;
// Most meter points of a guitar song.
inline constexpr std::size_t kMaxGuitarSongMeterPoints = 4096;
// Most bar fragments of a guitar song.
inline constexpr std::size_t kMaxGuitarBarFragments = 4096;
// Budget of the ordinary road's metric and control scan.
inline constexpr std::uint64_t kGuitarPreparationScanBudget = 8'000'000;

// BoundedPreparation "song input collection capacity" when the song holds
// more than 65,536 chords, sections or instructions or more than 4096 meter
// points; then "source identity/chord text" for a chord identity or symbol or
// a section identity over 1024 bytes.
std::expected<void, GuitarCaptureError> check_song_input_capacity(const sequencer::Song& song);

// The span (tick spans or playback instructions, in tick order, not
// overlapping) holding `tick`: the last one starting at or before it, when
// the tick lies below its end. Null when none does.
const TickSpan* find_span_at_tick(std::span<const TickSpan> spans, std::uint64_t tick) noexcept;
const sequencer::PlaybackInstruction* find_span_at_tick(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t tick) noexcept;

// The clock of a song for the ordinary strum road: every bar fragment in 4/4
// without authored beat grouping, at most 4096 fragments, the scan within its
// budget, and no comping instruction other than Silence.
std::expected<sequencer::Clock, GuitarCaptureError> prepare_ordinary_guitar_clock(
    const sequencer::Song& song);

// The clock of a song for the catalog road: any meter the clock accepts, at
// most 4096 bar fragments.
std::expected<sequencer::Clock, GuitarCaptureError> prepare_catalog_meter(
    const sequencer::Song& song);

}  // namespace arranger
