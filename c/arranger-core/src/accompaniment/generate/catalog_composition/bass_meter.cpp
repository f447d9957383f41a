/*
 * Moves a note lying on the last quarter of a pulse a quarter pulse earlier, for one style under
 * swing or triplet feel, and gives every other tick back unchanged.
 */
#include "arranger/accompaniment/generate/catalog_composition/bass_meter.hpp"

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

std::uint64_t late_sixteenth_bass_shift(const sequencer::Song& song, const GrooveSettings& settings,
                                        std::uint8_t style_kind, const CatalogClock& clock,
                                        std::uint64_t tick) {
    if (style_kind != kLateSixteenthStyleKind) return tick;
    const std::uint32_t feel = settings.feel.kind;
    if (feel != rhythm::Feel::kSwing && feel != rhythm::Feel::kTriplet) return tick;
    const std::uint32_t n = song.time_signature.numerator;
    const std::uint32_t d = song.time_signature.denominator;
    if (clock.measures.empty() && d >= 8 && n % 3 == 0) return tick;
    const CatalogMeasure measure = catalog_measure_at(clock, tick);
    const std::uint64_t p = measure.pulse;
    if (p == 0) return tick;
    const std::uint64_t offset = measure.written != 0 ? base::sat_sub(tick, measure.start) : tick;
    // Tests for exactly three quarters of a pulse without dividing: with p = 480, offset 360 gives
    // 1440 on both sides and moves to 240.
    if ((offset % p) * 4 != 3 * p) return tick;
    const sequencer::SongChord* chord = song_chord_at(song, tick);
    if (chord == nullptr || tick == chord->start_tick) return tick;
    const std::uint64_t moved = base::sat_sub(tick, p / 4);
    // A move past the chord's start is refused rather than clamped, so the note never sounds
    // before its chord.
    return moved < chord->start_tick ? tick : moved;
}

}  // namespace arranger
