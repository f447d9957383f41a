/*
 * Moves or drops onsets that fall between pulses, so that a repeated pattern varies from phrase to
 * phrase while the same seed gives the same result. vary_onset_in_chord is the outer step: it pins
 * notes on a chord start, asks vary_phrase_onset for a change, then refuses a move that leaves the
 * chord. A result with keep false means that the note is to be left out.
 */
#include "arranger/accompaniment/generate/catalog_composition/phrasing.hpp"

#include <algorithm>
#include <cstdint>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

bool keeps_phrase_onsets(std::uint8_t style_kind) noexcept {
    switch (style_kind) {
        case 21:
        case 22:
        case 23:
        case 26:
        case 29:
        case 32:
        case 33:
        case 34:
        case 35:
        case 40:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
            return true;
        default:
            return false;
    }
}

VariedOnset vary_phrase_onset(std::uint8_t style_kind, std::uint64_t seed,
                              const CatalogMeasure& measure, std::uint64_t tick) noexcept {
    const VariedOnset unchanged{true, tick};
    // A zero pulse would divide by zero below, and a tick before the start would wrap the unsigned
    // offset.
    if (keeps_phrase_onsets(style_kind) || measure.pulse == 0 || tick < measure.start) {
        return unchanged;
    }
    const std::uint64_t offset = tick - measure.start;
    if (offset % measure.pulse == 0) return unchanged;

    // Position in eighths of a pulse, rounded down: at pulse 480, offset 240 is step 4, and choice
    // 2 moves it to step 2, offset 120.
    const std::uint64_t s = offset * 8 / measure.pulse;
    const std::uint64_t s5 = s % kCatalogBarSteps;
    const bool odd_pair = (measure.ordinal / 2) % 2 == 1;
    // One choice per four-bar phrase.
    const std::uint64_t choice = std::min<std::uint64_t>(
        pick(draw_key(seed, kPhraseVariationSalt, measure.ordinal / 4), 6), 5);
    std::int64_t delta = 0;
    switch (choice) {
        case 1:
            if ((s & 8) != 0) return VariedOnset{false, tick};
            break;
        case 2:
            delta = -2;
            break;
        case 3:
            delta = 2;
            break;
        case 4:
            // In even pairs of measures the two halves move apart (-2, then +2); in odd pairs they
            // move together.
            delta = (s5 < 16) == odd_pair ? 2 : -2;
            break;
        case 5:
            if ((s5 >= 16) != odd_pair) return VariedOnset{false, tick};
            break;
        default:
            break;
    }
    // Steps near the edges are held at 2 and 30: step 3 moved by -2 lands on 2, not 1.
    const std::int64_t moved_step =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(s5) + delta, 2, 30);
    const std::uint64_t step = (s - s5) + static_cast<std::uint64_t>(moved_step);
    const std::uint64_t moved_offset = step * measure.pulse / 8;
    if (moved_offset < measure.length) return VariedOnset{true, measure.start + moved_offset};
    return unchanged;
}

VariedOnset vary_onset_in_chord(const sequencer::Song& song, std::uint8_t style_kind,
                                std::uint64_t seed, const CatalogMeasure& measure,
                                std::uint64_t tick) noexcept {
    const sequencer::SongChord* chord = song_chord_at(song, tick);
    if (chord != nullptr && chord->start_tick == tick) return VariedOnset{true, tick};
    const VariedOnset varied = vary_phrase_onset(style_kind, seed, measure, tick);
    if (!varied.keep) return VariedOnset{false, tick};
    // Without a chord a drop still counts, but a move does not.
    if (chord == nullptr) return VariedOnset{true, tick};
    const bool inside = chord->start_tick <= varied.tick && varied.tick < song_chord_end(*chord);
    return VariedOnset{true, inside ? varied.tick : tick};
}

}  // namespace arranger
