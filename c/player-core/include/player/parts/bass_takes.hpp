#pragma once
// Sample takes of the built-in bass and guitar.
#include <array>
#include <cstdint>

namespace player {

inline constexpr std::uint8_t kNoBassTake = 0xFF;

// Last take per bass take position (three semitones share one position).
struct BassTakeState {
    std::array<std::uint8_t, 10> last{};

    BassTakeState() { reset(); }
    void reset() noexcept { last.fill(kNoBassTake); }
};

// The take position of a bass pitch: (pitch - 28) / 3, 0 below 28.
constexpr std::uint8_t bass_take_position(std::uint8_t pitch) noexcept {
    return static_cast<std::uint8_t>((pitch < 28 ? 0 : pitch - 28) / 3);
}

// A take below `takes` other than the position's last one; take 0 for a
// position above 9 or a count outside 2..=4, leaving the state alone.
std::uint8_t choose_bass_take(BassTakeState& state, std::uint64_t bass_seed, std::uint64_t tick,
                              std::uint8_t position, std::uint8_t takes) noexcept;

// The last pick take of each guitar string.
struct GuitarTakeState {
    std::array<bool, 6> held{};
    std::array<std::uint8_t, 6> last{};

    void reset() noexcept {
        held.fill(false);
        last.fill(0);
    }
};

// The pick take 0..=2 of a guitar note on `string` (0..=5): its first
// choice, moved to one of the two others when the string played it last.
std::uint8_t choose_guitar_take(GuitarTakeState& state, std::uint64_t base,
                                std::uint8_t string) noexcept;

// The lift variant 3..=6 of a guitar note.
std::uint8_t guitar_lift(std::uint64_t source_key, std::uint8_t string,
                         std::uint64_t seed) noexcept;

}  // namespace player
