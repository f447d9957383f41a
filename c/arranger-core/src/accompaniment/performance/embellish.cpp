/*
 * Adds a few quiet kick or snare strokes per bar to an existing drum part. The drum feel, the
 * variation and the seed decide whether anything is added and at which offsets in the bar. Each
 * offset is moved by the groove's timing, dropped if it leaves its bar or crowds a hit on the same
 * piece, and given a velocity taken from the hits around it. New strokes go straight into the list
 * being read, so later strokes see earlier ones.
 */
#include "arranger/accompaniment/performance/embellish.hpp"

#include <algorithm>
#include <string>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/performance/fills.hpp"
#include "arranger/accompaniment/phrase/selection.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

// Ticks are unsigned, so the smaller is subtracted from the larger. The reach is inclusive: a hit
// exactly that far away counts as near.
bool same_piece_near(const std::vector<DrumEvent>& events, DrumPiece piece, std::uint64_t tick,
                     std::uint64_t reach) {
    return std::any_of(events.begin(), events.end(), [&](const DrumEvent& e) {
        return e.piece == piece && (e.tick >= tick ? e.tick - tick : tick - e.tick) <= reach;
    });
}

}  // namespace

std::optional<DrumEvent> phrase_stroke(const sequencer::Song& song, std::uint64_t tick,
                                       DrumPiece piece, std::uint8_t velocity,
                                       std::uint8_t articulation) {
    const sequencer::SongChord* chord = song_chord_at(song, tick);
    const sequencer::SongSection* section = song_section_at(song, tick);
    // A stroke needs both a chord and a section at its tick. A gap in either yields no event, and
    // the caller skips it.
    if (chord == nullptr || section == nullptr) return std::nullopt;
    const std::uint64_t q = song.ticks_per_quarter;
    // The length is at most an eighth of a quarter note, 60 ticks at 480 per quarter, and is cut
    // at the section or chord end, whichever is nearer.
    const std::uint64_t duration =
        std::min({section->end_tick - tick, song_chord_end(*chord) - tick,
                  std::max<std::uint64_t>(q / 8, 1)});
    return DrumEvent{
        .chord_id = chord->id,
        .section_id = section->id,
        .tick = tick,
        .duration_ticks = duration,
        .accent = 0,
        .fill = 0,
        .articulation = articulation,
        .piece = piece,
        .section_role = section->kind,
        .velocity = velocity,
    };
}

void embellish_drum_part(const sequencer::Song& song, const GrooveSettings& settings,
                         const GenerationOptions& drum_options, std::vector<DrumEvent>& events) {
    const std::uint64_t q = song.ticks_per_quarter;
    const std::uint64_t bar = std::uint64_t{song.time_signature.numerator} * q * 4 /
                              std::max<std::uint64_t>(song.time_signature.denominator, 1);
    if (bar == 0) return;
    const std::uint8_t kind = settings.engine.drum_feel;
    const std::uint8_t variation = drum_options.drum_variation;
    const std::uint64_t seed_class = (drum_options.seed - kDefaultGenerationSeed) % 3;

    const bool country = kind == 8 && variation == 2;
    // Kind 9 depends on the seed class alone. Other kinds also need a nonzero variation, while the
    // country case goes ahead even with seed class 0.
    if (kind == 9) {
        if (seed_class == 0) return;
    } else if (!country && (seed_class == 0 || variation == 0)) {
        return;
    }

    std::vector<std::uint64_t> offsets;
    // At 480 ticks per quarter these are ticks 840 and 1800. In a 2/4 bar of 960 ticks the second
    // is discarded by the limit test below.
    if (country) {
        offsets.push_back(7 * q / 4);
        offsets.push_back(15 * q / 4);
    }
    const bool seeded = seed_class != 0;
    // The seeded offset is pushed last, and the loop relies on that to recognise it. At 480 ticks
    // per quarter, class 1 gives 600; class 2 gives 1560 for kind 2 and 1320 otherwise.
    if (seeded) offsets.push_back(seed_class == 1 ? 5 * q / 4 : (kind == 2 ? 13 : 11) * q / 4);
    const DrumPiece seeded_piece = kind >= 2 && kind <= 9 ? DrumPiece::Snare : DrumPiece::Kick;

    // Rounds up so that a partial last bar is visited too.
    const std::uint64_t bars = (song.length_ticks + bar - 1) / bar;
    for (std::uint64_t index = 0; index < bars; ++index) {
        // Here the class is 1 or 2, since 0 has returned: class 1 plays in even bars, class 2 in
        // odd ones.
        if (kind == 9 && variation == 0 && index % 2 != seed_class - 1) continue;
        const std::uint64_t m = index * bar;
        const std::uint64_t limit = std::min(song.length_ticks, base::sat_add(m, bar));
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const bool is_seeded = seeded && i + 1 == offsets.size();
            const DrumPiece piece = is_seeded ? seeded_piece : DrumPiece::Snare;
            const std::uint64_t t = felt_tick(song, settings, base::sat_add(m, offsets[i]));
            if (t >= limit) continue;
            if (same_piece_near(events, piece, t, q / 16)) continue;
            // Prefers the loudest hit on the same piece in this bar, then the loudest non-ghost
            // hit on any piece, then 1. A reference of 100 gives a velocity of 62.
            std::uint8_t reference = peak_velocity_in_window(events, m, bar, piece, 0);
            if (reference == 0) reference = peak_nonghost_velocity_in_window(events, m, bar, 0);
            if (reference == 0) reference = 1;
            const auto velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
                base::round_sat<std::int64_t>(static_cast<double>(reference) * 0.62), 1, 127));
            if (auto stroke =
                    phrase_stroke(song, t, piece, velocity, sequencer::kArticulationPlain)) {
                events.push_back(std::move(*stroke));
            }
        }
    }
}

}  // namespace arranger
