#pragma once
// Bass embellishment (`bass_variation` 2): up to two pickup notes per bar at
// the offsets of the style's bass pattern, copied from the sounding note,
// approaching the next bar's root. Pure function on the caller's list: safe
// from any thread.
#include <cstdint>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/bass_pattern.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;
struct GenerationOptions;

// The two offsets of the pattern into a bar, from the beat length.
std::pair<std::uint64_t, std::uint64_t> bass_embellish_offsets(BassPattern pattern,
                                                               std::uint64_t beat) noexcept;

// The embellishment pass. Nothing with a beat of fewer than 8 ticks.
void embellish_bass(const sequencer::Song& song, const GrooveSettings& settings,
                    const GenerationOptions& bass_policy, std::vector<BassEvent>& events);

}  // namespace arranger
