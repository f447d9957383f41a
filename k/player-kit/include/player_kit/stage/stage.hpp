#pragma once
// The stage: the player's drum kit drawn across the middle of the workspace,
// auditioned by tapping or gliding over it and by Enter at the play
// position, lit by the score and by recent auditions. Interface thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "player/parts/score.hpp"
#include "player/stream/audition.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

struct StageInput {
    // The texts of "snare", "bassDrum", "hats" and "cymbals".
    std::array<std::string, 4> piece_labels;
    std::string part_name;  // "Acoustic drums"
    std::string hint;       // the text of "press"
    const player::Score* score = nullptr;
    double play_position = 0.0;  // quarter notes
    gui::Color32 accent;         // opaque
    float effort = 0.0f;         // 0..1
    std::uint8_t stage_kind = 2;
    bool playing = false;
};

// What the instrument drawing reads (the contact, the last audition and its
// glow) and writes (the hit) in one pass.
struct StageContact {
    bool contact = false;
    float x = 0.0f;  // window coordinates
    float y = 0.0f;
    bool hit = false;
    player::AuditionEvent hit_note;
    std::optional<player::AuditionEvent> last_note;
    float glow = 0.0f;  // 0..1
};

// Seconds an audition keeps its piece lit.
inline constexpr double kStageGlowSeconds = 0.18;

// The event sounding at tick `t`: among the events starting no later than
// t (t plus the tolerance while stopped), walking back from the last one over
// at most 64 events, the first that still sounds at t (t before its end, or
// before its start plus the tolerance) and, with a key family, whose key
// belongs to it. Sums saturate.
const player::ScoreEvent* sounding_event(const player::Score& score, std::uint64_t t, bool playing,
                                         std::uint64_t tolerance,
                                         std::optional<std::span<const std::uint8_t>> family);

// The stage in `rect`, interacting under `id`; the note to audition in this
// pass, or none. Every note it returns fits the drums audition ring.
std::optional<player::AuditionEvent> show_stage(gui::Ui& ui, const StageInput& input,
                                                gui::Rect rect, gui::Id id);

}  // namespace player_kit
