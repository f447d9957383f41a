#pragma once
// The control lane of a catalog source played under comping controls: a copy
// of the song whose harmony follows the controls (a Hold, Shot or Restrike
// strikes the chord under its start and keeps it for its whole span), the
// controls themselves, and the map from each projected chord back to the
// song chord it comes from. Also the merge of the controls' strikes into the
// planned strokes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "arranger/strum/planner/catalog/roles.hpp"
#include "arranger/strum/planner/error.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// Most projected chords of a lane.
inline constexpr std::size_t kMaxProjectedChords = 4096;

// Identity prefix of a projected chord; its index follows.
inline constexpr std::string_view kProjectedChordPrefix = "guitar-control-";

struct ControlLane {
    // The song with the projected chords, and the Silence controls as its
    // only playback instructions.
    sequencer::Song song;
    // The song's comping instructions in timeline order.
    std::vector<sequencer::PlaybackInstruction> controls;
    // Projected chord identity to the song chord identity it continues.
    std::map<std::string, std::string, std::less<>> identity_map;

    bool operator==(const ControlLane&) const = default;
};

// The lane of `song`; `trigger` is the first comping instruction that asks
// the guitar to act. Fails on the song and its instruction timeline (Song),
// on overlapping or unordered chords (Song), on a strike without concrete
// harmony or a hold continuation without its hold (Control), and beyond 4096
// projected chords (BoundedPreparation).
std::expected<ControlLane, GuitarCaptureError> build_control_lane(
    const sequencer::Song& song, const sequencer::PlaybackInstruction& trigger);

// The planned strokes of each chord that is not "N.C." (song order) with the
// strokes inside controls dropped and one anchored down-stroke added at the
// start of every Hold and Shot that starts inside the chord; in tick order,
// one stroke per tick.
std::vector<std::vector<CatalogStroke>> merge_lane_strikes(
    std::span<const sequencer::PlaybackInstruction> controls,
    std::span<const sequencer::SongChord> chords,
    std::span<const std::vector<CatalogStroke>> strokes);

}  // namespace arranger
