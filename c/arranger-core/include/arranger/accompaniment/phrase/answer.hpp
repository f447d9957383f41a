#pragma once
// The bass phrase answer: a finished legacy bass line reshaped after the
// style's phrase recipe (thinned, walked over chord tones, answered once or
// twice per bar, approaches re-aimed, and for the walking recipes re-voiced
// by the line search). Pure function on the caller's list: safe from any
// thread.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;
struct GenerationOptions;

// Salts of the phrase answer's draws.
inline constexpr std::uint64_t kChordWalkWord = 0x50495443;       // "PITC"
inline constexpr std::uint64_t kAnswerPitchWord = 0x4841524D;     // "HARM"
inline constexpr std::uint64_t kApproachChoiceWord = 0x454E4449;  // "ENDI"

// Reshapes `events` (sorted by tick) in place; nothing for phrase recipe 17.
// Only the walking re-voicing of recipes 11 to 13 fails, with its bass-line
// error; the changes made before it stay in the list.
std::expected<void, BandError> answer_bass_phrase(const sequencer::Song& song,
                                                  const GrooveSettings& settings,
                                                  const GenerationOptions& bass_policy,
                                                  std::vector<BassEvent>& events);

}  // namespace arranger
