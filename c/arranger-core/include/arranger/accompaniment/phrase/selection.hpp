#pragma once
// The phrase choices the drum motif and the bass phrase answer share: which
// sixteenth of a bar answers a phrase, the felt position of a tick, and the
// chord tone nearest a reference pitch. Pure functions: safe from any thread.
#include <cstdint>
#include <optional>
#include <string_view>

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;

// Salts of the answer slot draws.
inline constexpr std::uint64_t kAnswerSlotPassWord = 0x52485954;
inline constexpr std::uint64_t kAnswerSlotLiftSalt = 0x20A729AB800000;

// The step 0..=15 of a 16-step bar that answers phrase `phrase` in pass
// `pass`: one of 2, 3, 5, 6, 7 in pass 0 and of 9, 10, 11, 13, 14 in any
// later pass. With `lift`, a second draw may move it two steps later (at most
// to 15).
std::uint8_t answer_slot(std::uint64_t seed, std::uint64_t phrase, std::uint64_t pass,
                         bool lift) noexcept;

// The tick moved by the groove settings' feel inside the song's meter; the
// tick unchanged for feel kind 3 or when the feel cannot be applied.
std::uint64_t felt_tick(const sequencer::Song& song, const GrooveSettings& settings,
                        std::uint64_t tick);

// Tone `k` (modulo the chord's interval count) of the chord written
// `symbol`, as the pitch in low..=high nearest to `reference`, the lower one
// on equal distance. None when the symbol does not parse, has no intervals
// or the range holds no pitch of that class.
std::optional<std::uint8_t> chord_tone_pick(std::string_view symbol, std::uint64_t k,
                                            std::uint8_t reference, std::uint8_t low,
                                            std::uint8_t high);

}  // namespace arranger
