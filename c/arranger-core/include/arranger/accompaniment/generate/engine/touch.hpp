#pragma once
// Touch: the last shaping of a composed part. It changes velocities, accents,
// articulations and lengths so the part is played with a chosen touch, and
// never adds or removes a note.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct AdmittedBass;  // accompaniment/generate/catalog_reachability/admission.hpp

// Shapes the drums (ordered by tick) by the options' drum touch, then accents
// the strokes around mid-bar chord changes when `chord_change_accents` is 1.
// Nothing happens when the drums are locked.
void apply_drum_touch(const sequencer::Song& song, const GenerationOptions& options,
                      std::vector<DrumEvent>& drums);

// Shapes the bass of one window against the window's kick drum: touch 1
// locks notes to the kick, 2 plays staccato, 3 legato. The bass and drum
// ticks are relative to `window_start` on the song. `allowances` holds, per
// bass event, the ticks a legato note must leave the hand to re-finger the
// next note (none: no allowance; a missing entry counts as none). Notes
// without a pitch, ghost notes and ghost articulations are left alone.
void shape_bass_touch(const sequencer::Song& song, std::uint64_t window_start,
                      std::vector<BassEvent>& bass, const std::vector<DrumEvent>& drums,
                      std::uint8_t bass_touch,
                      std::span<const std::optional<std::uint64_t>> allowances);

// Re-fingering allowances of a section's bass notes: (section name, source
// index) to ticks, the section of the window, and each window event's source
// index in the section's full bass list.
struct BassTouchAllowances {
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t, std::less<>> ticks;
    std::string section;
    std::vector<std::uint64_t> source_indices;
};

// The bass shaping of one section window, each note's allowance looked up
// under (section, its source index).
void apply_bass_touch(const sequencer::Song& song, std::uint64_t window_start,
                      std::vector<BassEvent>& bass, const std::vector<DrumEvent>& drums,
                      std::uint8_t bass_touch, const BassTouchAllowances& allowances);

// The bass shaping over a finished plan's bass against its drums (window
// start 0), then the plan's validation. With an admission, a fretted note's
// re-fingering allowance is the hand-shift time of the anchor move to the
// next admitted position. Nothing happens, successfully, when the bass is
// locked or its touch is off. The plan keeps the shaping when the validation
// fails.
std::expected<void, BandError> apply_plan_bass_touch(const sequencer::Song& song,
                                                     AccompanimentPlan& plan,
                                                     const AdmittedBass* admission);

}  // namespace arranger
