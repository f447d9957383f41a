#pragma once
// The comping instructions of a performed song applied to its assembled
// guitar: the instructions cut at every silence of the guitar and given their
// effective actions (the resolved controls), and the harmony rebuilt under
// them: a struck chord sounds on through holds, silences replace harmony, and
// everything outside the controls stays as captured.
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// Sorted, merged [start, end) tick intervals.
using TickIntervals = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The spans of the given kinds (bit k set: kind k), sorted by start (stable)
// and merged: a span starting at or before the end of the last kept interval
// extends it.
TickIntervals merge_span_intervals(std::span<const TickSpan> spans, std::uint8_t kinds);

// Whether the last interval starting at or before the tick ends after it.
bool tick_in_intervals(std::span<const std::pair<std::uint64_t, std::uint64_t>> intervals,
                       std::uint64_t tick) noexcept;

// The song's comping instructions cut at every silence (disabled source or
// rest) of the assembled score, each piece with its effective action: a
// silence inside or outside an instruction is Silence; a Shot after its
// start suppresses attacks; a hold, continuation or restrike cut by a
// silence inside a hold suppresses attacks for its remainder; a Hold after
// its start continues. Pieces outside instructions and silences get none.
std::expected<std::vector<sequencer::PlaybackInstruction>, GuitarCaptureError>
resolve_guitar_controls(const sequencer::Song& song, const GuitarScore& assembled);

// The harmony of a controlled guitar.
struct ControlledHarmony {
    std::vector<HarmonicEntry> entries;         // at most 65,536
    std::vector<std::uint64_t> source_entries;  // per entry, the assembled entry it was cut from
    std::vector<TickSpan> spans;                // kinds 0, 2 and 3; at most 65,536
    std::vector<GuitarRole> roles;              // those the entries use, in first-use order

    bool operator==(const ControlledHarmony&) const = default;
};

// The assembled harmony cut at every entry, control and silence boundary and
// rebuilt under the resolved controls (sorted, not overlapping).
std::expected<ControlledHarmony, GuitarCaptureError> build_controlled_harmony(
    const GuitarScore& assembled, std::span<const sequencer::PlaybackInstruction> controls);

}  // namespace arranger
