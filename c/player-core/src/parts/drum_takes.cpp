/*
 * Maps a drum hit to a recording slot and picks which of four takes plays it. choose_drum_take
 * works out the slot of each take at the hit's velocity, drops those that would repeat a recent
 * choice, draws among the rest with a seeded hash and stores the result for the next hit.
 */
#include "player/parts/drum_takes.hpp"

#include <array>

#include "base/mix.hpp"
#include "player/parts/role_score.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace player {
namespace {

// Articulation groups 0..=5 by articulation 0..=6: both side sticks share one.
constexpr std::array<std::uint8_t, 7> kArticulationGroups{0, 1, 2, 3, 3, 4, 5};

// An articulation above 6 falls into group 0, which keeps the table access in range.
std::uint8_t articulation_group(std::uint8_t articulation) {
    return articulation < kArticulationGroups.size() ? kArticulationGroups[articulation] : 0;
}

}  // namespace

std::uint16_t drum_sample_slot(std::uint8_t note, std::uint8_t velocity,
                               std::uint8_t take) noexcept {
    const unsigned v = velocity;
    const unsigned t = take;
    const unsigned l4 = v < 32 ? 0 : v < 64 ? 1 : v < 96 ? 2 : 3;
    const unsigned l3 = v < 43 ? 0 : v < 86 ? 1 : 2;
    unsigned slot = 0;
    switch (note) {
        // Note 38 has its own bases, 9 apart: velocity 70 is in layer 2, so take 1 gives slot 23.
        case 38:
            slot = t + std::array<unsigned, 4>{4, 13, 22, 31}[l4];
            break;
        case 44:
        case 49:
        case 51:
            slot = t + 4 * l3;
            break;
        case 46:
            // Three recordings per layer; the fourth take borrows the first
            // recording of the next louder layer (softer from the loudest).
            if (t < 3) {
                // At velocity 50 the first three takes give slots 3, 4 and 5 and the fourth gives
                // 6; at 120 they give 9, 10 and 11 and the fourth again 6.
                slot = 3 * l4 + t;
            } else {
                slot = l4 < 3 ? 3 * (l4 + 1) : 3 * (l4 - 1);
            }
            break;
        case 53:
            if (t < 3) {
                slot = 3 * l3 + t;
            } else {
                slot = l3 < 2 ? 3 * (l3 + 1) : 3 * (l3 - 1);
            }
            break;
        default:
            slot = t + 4 * l4;
            break;
    }
    return static_cast<std::uint16_t>(slot);
}

std::uint8_t choose_drum_take(DrumTakeState& state, const arranger::DrumEvent& event,
                              std::uint64_t drums_seed) noexcept {
    const std::uint8_t note =
        sequencer::drum_piece_midi_note(event.piece, event.articulation) & 0x7F;
    // Six groups per note keep the indices apart: note 46 in group 5 gives 281, and the mask above
    // limits the largest to 767.
    const std::size_t i = std::size_t{note} * 6 + articulation_group(event.articulation);

    std::array<std::uint8_t, 4> candidates{};
    std::uint64_t count = 0;
    for (std::uint8_t j = 0; j < 4; ++j) {
        const std::uint16_t slot = drum_sample_slot(note, event.velocity, j);
        // Slots are compared as well as takes because of the borrowed recordings: on note 46, take
        // 3 at velocity 50 and take 0 at velocity 70 are both slot 6. Each test removes at most
        // one of four distinct slots, so a candidate remains.
        if (slot != state.group_slot[i] && slot != state.note_slot[note] &&
            j != state.note_take[note]) {
            candidates[count++] = j;
        }
    }
    const std::uint64_t h =
        drums_seed ^ salted_index(i, kDrumTakeSalt) ^ (event.tick * base::kGolden);
    const std::uint8_t take = count == 0 ? 0 : candidates[pick_index(count, take_unit(h))];

    const std::uint16_t slot = drum_sample_slot(note, event.velocity, take);
    state.group_slot[i] = slot;
    state.note_slot[note] = slot;
    state.note_take[note] = take;
    return take;
}

}  // namespace player
