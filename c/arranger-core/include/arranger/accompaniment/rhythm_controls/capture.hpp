#pragma once
// What the rhythm controls start from, what they give back, and the capture a
// plan keeps so that a later rebuild can perform the same controls again.
#include <cstdint>
#include <optional>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/drum_kit/types.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/instructions.hpp"

namespace arranger {

// Most captured and most performed events of one lane.
inline constexpr std::size_t kMaxRhythmControlEvents = 65536;

// The song the controls are played over and its ordinary, captured parts.
struct RhythmControlSource {
    sequencer::Song song;
    std::vector<BassEvent> bass_events;
    std::vector<DrumEvent> drum_events;

    bool operator==(const RhythmControlSource&) const = default;
};

// What admission changed; all empty for a lane it did not admit.
struct RhythmControlAdmission {
    std::vector<std::uint64_t> omitted_bass_origins;
    std::vector<std::uint64_t> omitted_drum_origins;
    std::optional<BassReachability> bass_reachability;
    std::optional<DrumKitPlan> drum_kit_plan;

    bool operator==(const RhythmControlAdmission&) const = default;
};

// Everything a rebuild needs to perform the controls again and prove that it
// got the same performance.
struct RhythmControlCapture {
    RhythmControlSource source;
    std::vector<std::uint64_t> bass_origins;
    std::vector<std::uint64_t> drum_origins;
    PlayabilityLimits settings;
    std::uint32_t schema = kCaptureSchema;

    bool operator==(const RhythmControlCapture&) const = default;
};

struct RhythmControlResult {
    // Ascending by tick, or in the bass solver's order when admitted.
    std::vector<BassEvent> bass_events;
    // By tick, then piece, or in the limb plan's order when admitted.
    std::vector<DrumEvent> drum_events;
    // Per performed event, in the same order, the index of its captured event.
    std::vector<std::uint64_t> bass_origins;
    std::vector<std::uint64_t> drum_origins;
    RhythmControlAdmission admission;
    // Filled only by the preparation over a plan that has bass or drum
    // instructions.
    std::optional<RhythmControlCapture> capture;
    // The bass-lane, then the drum-lane instructions, each by start.
    std::vector<sequencer::PlaybackInstruction> instructions;

    bool operator==(const RhythmControlResult&) const = default;
};

}  // namespace arranger
