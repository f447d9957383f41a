/*
 * Chooses takes for bass and guitar notes and the lift of a guitar note. The draws are hashes of
 * seed, note data and a salt, so the same input and state give the same result. The caller keeps
 * the state and resets it when a section begins.
 */
#include "player/parts/bass_takes.hpp"

#include <algorithm>

#include "base/mix.hpp"
#include "player/parts/role_score.hpp"

namespace player {

std::uint8_t choose_bass_take(BassTakeState& state, std::uint64_t bass_seed, std::uint64_t tick,
                              std::uint8_t position, std::uint8_t takes) noexcept {
    if (position >= state.last.size() || takes < 2 || takes > 4) return 0;
    std::array<std::uint8_t, 4> candidates{};
    std::uint64_t count = 0;
    // With three takes and 1 played last, the candidates are 0 and 2. Since at least two takes are
    // required and at most one drops out, a candidate remains.
    for (std::uint8_t take = 0; take < takes; ++take) {
        if (take != state.last[position]) candidates[count++] = take;
    }
    const std::uint64_t h =
        bass_seed ^ salted_index(position, kBassTakeSalt) ^ (tick * base::kGolden);
    const std::uint8_t take = count == 0 ? 0 : candidates[pick_index(count, take_unit(h))];
    state.last[position] = take;
    return take;
}

std::uint8_t choose_guitar_take(GuitarTakeState& state, std::uint64_t base,
                                std::uint8_t string) noexcept {
    const auto first = static_cast<std::uint8_t>(std::min<std::uint64_t>(
        pick_index(3, take_unit(base ^ salted_index(string, kPickSalt))), 2));
    std::uint8_t take = first;
    if (string < state.held.size() && state.held[string] && state.last[string] == first) {
        const std::uint64_t v = pick_index(2, take_unit(base ^ salted_index(string, kStringSalt)));
        // A repeat moves on by 1 or 2 modulo 3, which cannot land on the same take: from 2 it goes
        // to 0 or 1.
        take = static_cast<std::uint8_t>((first + 1 + (v >= 1 ? 1 : 0)) % 3);
    }
    if (string < state.held.size()) {
        state.held[string] = true;
        state.last[string] = take;
    }
    return take;
}

std::uint8_t guitar_lift(std::uint64_t source_key, std::uint8_t string,
                         std::uint64_t seed) noexcept {
    const std::uint64_t h = (source_key * base::kGolden) ^ salted_index(string, kLiftSalt) ^ seed;
    // The lift lies between 3 and 6.
    return static_cast<std::uint8_t>(3 + std::min<std::uint64_t>(pick_index(4, take_unit(h)), 3));
}

}  // namespace player
