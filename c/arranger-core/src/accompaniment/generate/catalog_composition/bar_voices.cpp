/*
 * Fills a stroke map with one measure's drum voices from a groove recipe, and turns a finished map
 * into drum events with timing, length and velocity. Strokes are keyed by tick and piece, so a
 * later voice replaces an earlier one at the same key and the order of the voices matters. Strokes
 * at or past the song end are not added, and the assembly clamps ticks moved by the feel so that
 * each event starts inside the song.
 */
#include "arranger/accompaniment/generate/catalog_composition/bar_voices.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "arranger/accompaniment/generate/catalog_composition/phrasing.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "base/numeric.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

constexpr auto piece_byte(DrumPiece piece) noexcept {
    return static_cast<std::uint8_t>(piece);
}

bool is_jazz_kind(std::uint8_t kind) noexcept {
    return kind == 21 || kind == 22 || kind == 23;
}

// Touch ghost snares: refused next to any snare within a step, or where two
// hand drums already sound.
void offer_touch_ghosts(CatalogStrokeMap& strokes, const CatalogMeasure& measure,
                        std::uint64_t song_length) {
    // Even measures try steps 6 and 22, odd measures 14 and 22.
    const std::uint8_t first = measure.ordinal % 2 == 0 ? 6 : 14;
    const std::uint8_t pattern[] = {first, 22};
    // With a pulse of 480 a step is 60 ticks, so a snare up to 60 ticks before or after the
    // position, both ends included, blocks the ghost.
    const std::uint64_t step = measure.pulse / 8;
    const std::uint8_t snare = piece_byte(DrumPiece::Snare);
    for (const StepPosition& at : catalog_step_positions(measure, 1, pattern)) {
        const std::uint64_t t = at.tick;
        if (t >= song_length) continue;
        bool snare_near = false;
        // std::min keeps the start from wrapping below zero: at tick 20 with a step of 60 the
        // search begins at 0.
        const auto from = strokes.lower_bound({t - std::min(t, step), 0});
        for (auto it = from; it != strokes.end() && it->first.first <= t + step; ++it) {
            if (it->first.second == snare) {
                snare_near = true;
                break;
            }
        }
        if (snare_near) continue;
        // Counts pieces at this tick whose byte lies between the snare's and the high tom's. The
        // snare itself cannot be among them after the check above. One such piece is allowed, two
        // refuse the ghost.
        int hands = 0;
        for (auto it = strokes.lower_bound({t, snare}); it != strokes.end() && it->first.first == t;
             ++it) {
            if (it->first.second <= piece_byte(DrumPiece::HighTom)) ++hands;
        }
        if (hands > 1) continue;
        strokes[{t, snare}] = CatalogDrumStroke{0, 0, sequencer::kArticulationGhost, snare};
    }
}

// The base level of a piece before ghost and fill shares.
std::uint64_t base_level(std::uint8_t piece, std::uint8_t style_kind, bool soft_backbone) noexcept {
    // Levels are on the 0 to 127 scale. The jazz kinds are tested first, so soft_backbone does not
    // affect their kick and snare.
    switch (static_cast<DrumPiece>(piece)) {
        case DrumPiece::LowTom:
        case DrumPiece::LowMidTom:
        case DrumPiece::HighTom:
            return 78;
        case DrumPiece::Kick:
            if (is_jazz_kind(style_kind)) return 46;
            return soft_backbone ? 70 : 102;
        case DrumPiece::Snare:
            if (is_jazz_kind(style_kind)) return 64;
            return soft_backbone ? 70 : 102;
        case DrumPiece::Ride:
        case DrumPiece::Crash:
            return 66;
        default:
            return 62;  // hi-hats
    }
}

}  // namespace

void compose_catalog_bar_voices(CatalogStrokeMap& strokes, const CatalogGrooveRecipe& recipe,
                                std::uint8_t style_kind, const CatalogMeasure& measure,
                                const sequencer::Song& song, const GenerationOptions& drum_policy) {
    const std::uint64_t song_length = song.length_ticks;
    const std::uint64_t bars = recipe.pattern_bars;
    const auto put = [&](std::uint64_t tick, std::uint8_t piece, CatalogDrumStroke stroke) {
        if (tick < song_length) strokes[{tick, piece}] = stroke;
    };

    const std::uint8_t kick = piece_byte(DrumPiece::Kick);
    for (const StepPosition& at : catalog_step_positions(measure, bars, recipe.kick_steps)) {
        // Of the voices here only the kick goes through the phrase variation, which can drop an
        // onset or give it another tick. That tick is what `put` tests against the song end.
        const VariedOnset varied =
            vary_phrase_onset(style_kind, drum_policy.seed, measure, at.tick);
        if (!varied.keep) continue;
        put(varied.tick, kick, CatalogDrumStroke{1, 0, sequencer::kArticulationPlain, kick});
    }
    const std::uint8_t snare = piece_byte(DrumPiece::Snare);
    for (const StepPosition& at : catalog_step_positions(measure, bars, recipe.snare_steps)) {
        put(at.tick, snare, CatalogDrumStroke{1, 0, recipe.snare_articulation, snare});
    }
    // Steps run eight to a pulse, so those not divisible by 8 fall between pulses. With cymbal
    // steps 0, 4 and 8, only 0 and 8 remain unless this flag is set.
    const bool keeps_off_pulse_cymbal =
        style_kind == 21 || style_kind == 22 || drum_policy.drum_variation != 0;
    const std::uint8_t cymbal = recipe.cymbal_piece;
    for (const StepPosition& at : catalog_step_positions(measure, bars, recipe.cymbal_steps)) {
        if (!keeps_off_pulse_cymbal && at.step % 8 != 0) continue;
        put(at.tick, cymbal, CatalogDrumStroke{0, 0, sequencer::kArticulationPlain, cymbal});
    }

    // Must run after the voices above, because it decides from the strokes already in the map. The
    // extra hits come later and replace any stroke that shares their tick and piece.
    if (drum_policy.drum_touch == 1) offer_touch_ghosts(strokes, measure, song_length);

    // Applies to the recipe's own ghost hits only; the touch ghosts do not depend on it.
    const bool ghosts_sound = drum_policy.drum_variation != 0 || recipe.soft_backbone == 1;
    for (const CatalogExtraHit& hit : recipe.extra_hits) {
        if (hit.articulation == sequencer::kArticulationGhost && !ghosts_sound) continue;
        const std::uint8_t step[] = {hit.step};
        for (const StepPosition& at : catalog_step_positions(measure, bars, step)) {
            const std::uint8_t accent =
                hit.articulation == sequencer::kArticulationAccented ? 1 : 0;
            put(at.tick, hit.piece, CatalogDrumStroke{accent, 0, hit.articulation, hit.piece});
        }
    }
}

// Events come out in the map's order, by written tick and then piece, and are not sorted again
// after the feel has moved their ticks.
std::vector<DrumEvent> assemble_catalog_drum_events(
    const sequencer::Song& song, const GrooveSettings& settings, const CatalogClock& clock,
    std::uint8_t style_kind, const CatalogGrooveRecipe& recipe,
    const GenerationOptions& drum_policy, CatalogStrokeMap strokes) {
    std::vector<DrumEvent> events;
    events.reserve(strokes.size());
    const std::uint64_t song_length = song.length_ticks;
    // Without this return, song_length - 1 below would wrap to a huge value.
    if (song_length == 0) return events;
    const double w = static_cast<double>(drum_policy.intensity);
    const DrumFeelShaping shaping = drum_feel_shaping(settings.engine.drum_feel);
    // The spread is zero at an intensity of 0.5 and changes sign there. The intensity factor rises
    // from 0.4 at 0 to 1.0 at 1, with 0.7 at 0.25, and the length factor reaches 1 at full
    // intensity.
    const double spread = shaping.accent_spread * (w - 0.5);
    const double intensity_factor = 0.4 + 0.6 * std::sqrt(w);
    const double length_factor = 1.0 - shaping.length_shortening * (1.0 - w);
    const double drum_intensity = static_cast<double>(settings.engine.drum_intensity);

    for (const auto& [key, stroke] : strokes) {
        const std::uint64_t tick = key.first;
        // The clamp leaves at least one tick before the song end for the duration. Chord and
        // section are looked up at the felt tick, so a stroke moved across a boundary takes the
        // ids of the place where it sounds, while its measure still comes from the written tick.
        const std::uint64_t felt =
            std::min(felt_catalog_tick(clock, song, settings.feel, tick), song_length - 1);
        const CatalogMeasure measure = catalog_measure_at(clock, tick);
        const sequencer::SongChord* chord = song_chord_at(song, felt);
        const sequencer::SongSection* section = song_section_at(song, felt);
        const std::uint8_t role = section != nullptr ? section->kind : kNoSectionRole;

        std::uint64_t level = base_level(stroke.piece, style_kind, recipe.soft_backbone == 1);
        // Integer division rounds down: a level of 102 becomes 46 as a ghost and 76 in a fill. The
        // ghost test comes first, so a ghost inside a fill gets only the ghost share.
        if (stroke.articulation == sequencer::kArticulationGhost) {
            level = level * 5 * 5958 / 65536;
        } else if (stroke.fill != 0) {
            level = 3 * level / 4;
        }
        // The clamp keeps a drum intensity above 1 from pushing the level past 127, and a share
        // that is not finite becomes 0 instead of being rounded.
        const double share = static_cast<double>(level) / 127.0 * drum_intensity;
        const std::uint8_t level_byte =
            std::isfinite(share)
                ? base::round_sat<std::uint8_t>(std::clamp(share, 0.0, 1.0) * 127.0)
                : 0;
        const std::uint8_t base_velocity = scale_velocity_for_section(level_byte, role);
        // With a spread of 0.2 an accented stroke is multiplied by 1.2 and any other by 0.9. The
        // final clamp keeps even the quietest stroke at velocity 1.
        const double shaped = static_cast<double>(base_velocity) * intensity_factor *
                              (stroke.accent != 0 ? 1.0 + spread : 1.0 - 0.5 * spread);
        const auto velocity =
            std::clamp<std::int64_t>(base::round_sat<std::int64_t>(shaped), 1, 127);

        const bool long_ring = stroke.piece == piece_byte(DrumPiece::Ride) ||
                               stroke.piece == piece_byte(DrumPiece::Crash);
        // At a pulse of 480 a ride or crash starts from 240 ticks and other pieces from 60, before
        // the length factor. The minimum of 1 is applied before the cut at the song end, which
        // cannot bring it to 0 because `felt` is at most song_length - 1.
        const std::uint64_t raw = measure.pulse / (long_ring ? 2 : 8);
        const std::uint64_t duration = std::min(
            std::max<std::uint64_t>(
                base::round_sat<std::uint64_t>(static_cast<double>(raw) * length_factor), 1),
            song_length - felt);

        // A stroke's fill mark is not passed on; it has already had its effect on the level.
        events.push_back(DrumEvent{
            .chord_id = chord != nullptr ? std::optional<std::string>(chord->id) : std::nullopt,
            .section_id =
                section != nullptr ? std::optional<std::string>(section->id) : std::nullopt,
            .tick = felt,
            .duration_ticks = duration,
            .accent = stroke.accent,
            .fill = 0,
            .articulation = stroke.articulation,
            .piece = static_cast<DrumPiece>(stroke.piece),
            .section_role = role,
            .velocity = static_cast<std::uint8_t>(velocity),
        });
    }
    return events;
}

}  // namespace arranger
