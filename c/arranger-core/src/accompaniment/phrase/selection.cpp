/*
 * Makes the placement and pitch choices behind a bass answer: a slot in the bar, the tick where it
 * is felt, and a chord tone near a reference. Slots come from the seed, phrase and pass; the chord
 * tone comes from a number the caller has drawn.
 */
#include "arranger/accompaniment/phrase/selection.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/phrase/motif.hpp"
#include "harmony/note/chord.hpp"

namespace arranger {

std::uint8_t answer_slot(std::uint64_t seed, std::uint64_t phrase, std::uint64_t pass,
                         bool lift) noexcept {
    static constexpr std::array<std::uint8_t, 5> kFirstPass{2, 3, 5, 6, 7};
    static constexpr std::array<std::uint8_t, 5> kLaterPass{9, 10, 11, 13, 14};
    const std::uint64_t x = seed ^ (phrase * base::kGolden);
    const auto& candidates = pass == 0 ? kFirstPass : kLaterPass;
    std::uint8_t slot = candidates[pick(x ^ std::rotl(pass + kAnswerSlotPassWord, 23), 5)];
    // The pass is left out of this draw, so both answers in a bar move together and cannot meet on
    // one slot. The cap turns 14 + 2 into 15, the bar's last sixteenth.
    if (lift && pick(x ^ kAnswerSlotLiftSalt, 2) == 1) {
        slot = static_cast<std::uint8_t>(std::min(slot + 2, 15));
    }
    return slot;
}

std::uint64_t felt_tick(const sequencer::Song& song, const GrooveSettings& settings,
                        std::uint64_t tick) {
    return felt_song_tick(song, settings.feel, tick);
}

std::optional<std::uint8_t> chord_tone_pick(std::string_view symbol, std::uint64_t k,
                                            std::uint8_t reference, std::uint8_t low,
                                            std::uint8_t high) {
    const auto chord = harmony::parse_chord_name(symbol);
    if (!chord || chord->intervals.empty()) return std::nullopt;
    const std::size_t n = chord->intervals.size();
    // The number wraps over the chord's tones: with three intervals, 3 selects the first again.
    const auto pitch_class = static_cast<std::uint8_t>(
        (std::uint32_t{chord->root} + chord->intervals[static_cast<std::size_t>(k % n)]) % 12);
    // A distance of 255 marks that nothing was found; a narrow range may hold no pitch of the
    // class.
    constexpr std::pair<std::uint8_t, std::uint8_t> kNone{0xFF, 0};
    const auto [distance, pitch] = nearest_pitch_of_class(pitch_class, reference, low, high, kNone);
    if (distance == kNone.first) return std::nullopt;
    return pitch;
}

}  // namespace arranger
