/*
 * Composes the drum part of a song from a groove recipe, measure by measure. score_catalog_drums
 * has each measure's voices written into a shared stroke map keyed by tick and piece, then adds
 * the variation strokes, which read that map to avoid collisions and to thin a dense cymbal. When
 * all measures are in, the map is moved into the event assembly and simultaneous hits are
 * resolved. catalog_groove_score takes the same path with a uniform clock derived from the song.
 */
#include "arranger/accompaniment/generate/catalog_composition/score.hpp"

#include <optional>
#include <string>

#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "arranger/accompaniment/generate/engine/drum_hits.hpp"
#include "base/numeric.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

constexpr auto piece_byte(DrumPiece piece) noexcept {
    return static_cast<std::uint8_t>(piece);
}

// Off the measure's pulse grid: the distance from the start of a written
// measure, the tick itself in a uniform one, is no multiple of the pulse.
bool off_pulse_grid(const CatalogMeasure& measure, std::uint64_t tick) noexcept {
    // With no pulse there is no grid to be off; this also keeps the remainder from dividing by
    // zero.
    if (measure.pulse == 0) return false;
    const std::uint64_t distance =
        measure.written != 0 ? (tick >= measure.start ? tick - measure.start : measure.start - tick)
                             : tick;
    return distance % measure.pulse != 0;
}

// The soft backbone flag outranks the style list. Among the listed kinds the sparse test decides:
// kind 28 has cymbal gaps of 4 and gets the closed hi-hat, kind 33 has gaps of 2 and gets the open
// one.
std::uint8_t variation_piece(const CatalogGrooveRecipe& recipe, std::uint8_t style_kind,
                             bool sparse) noexcept {
    if (recipe.soft_backbone == 1) {
        return piece_byte(style_kind == 40 ? DrumPiece::PedalHiHat : DrumPiece::LowTom);
    }
    if (style_kind == 28 || style_kind == 32 || style_kind == 33 || style_kind == 34) {
        return piece_byte(sparse ? DrumPiece::ClosedHiHat : DrumPiece::OpenHiHat);
    }
    return piece_byte(DrumPiece::Snare);
}

// With a dense cymbal: removes the plain off-pulse cymbal stroke nearest to
// `x` within a quarter pulse, the earlier one on equal distance.
void remove_nearest_cymbal(CatalogStrokeMap& strokes, const CatalogGrooveRecipe& recipe,
                           const CatalogMeasure& measure, std::uint64_t x) {
    const std::uint64_t reach = measure.pulse / 4;
    std::optional<CatalogStrokeMap::iterator> nearest;
    std::uint64_t nearest_distance = 0;
    // Piece 0 sorts first within a tick, so no stroke at the window's lower edge is missed. Both
    // edges count, and neither can wrap.
    for (auto it = strokes.lower_bound({x - std::min(x, reach), 0});
         it != strokes.end() && it->first.first <= base::sat_add(x, reach); ++it) {
        const auto& [key, stroke] = *it;
        if (stroke.piece != recipe.cymbal_piece || stroke.accent != 0) continue;
        if (!off_pulse_grid(measure, key.first)) continue;
        const std::uint64_t distance = key.first >= x ? key.first - x : x - key.first;
        // Ascending ticks: a later candidate wins only when strictly nearer.
        if (!nearest || distance < nearest_distance) {
            nearest = it;
            nearest_distance = distance;
        }
    }
    if (nearest) strokes.erase(*nearest);
}

}  // namespace

// Setting 0 picks the last measure of each four (ordinals 3, 7), setting 1 each second one, and
// both also the final measure. Higher settings pass through as the level of each measure that
// closes a bar.
std::uint8_t catalog_variation_level(std::uint8_t drum_variation,
                                     const CatalogMeasure& measure) noexcept {
    if (measure.closes_bar == 0) return 0;
    switch (drum_variation) {
        case 0:
            return measure.ordinal % 4 == 3 || measure.is_final != 0 ? 1 : 0;
        case 1:
            return measure.ordinal % 2 == 1 || measure.is_final != 0 ? 1 : 0;
        default:
            return drum_variation;
    }
}

// Sparse means that neighbouring steps lie more than 2 apart throughout; one step or none counts
// as sparse too. The gap from the last step to the next bar is not looked at.
bool catalog_cymbal_is_sparse(const CatalogGrooveRecipe& recipe) noexcept {
    const auto steps = recipe.cymbal_steps;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const std::uint64_t gap = steps[i] >= steps[i - 1] ? steps[i] - steps[i - 1] : 0;
        if (gap <= 2) return false;
    }
    return true;
}

void add_catalog_variation_strokes(CatalogStrokeMap& strokes, const CatalogGrooveRecipe& recipe,
                                   std::uint8_t style_kind, const CatalogMeasure& measure,
                                   std::uint64_t song_length, std::uint64_t drum_seed,
                                   std::uint8_t level) {
    if (level == 0) return;
    const std::uint64_t o = measure.ordinal;
    // The steps depend on the group of four measures and on its half: ordinals 4 and 5 ask for
    // group 1, half 0, and 6 and 7 for half 1.
    const CallAnswerSteps chosen = choose_call_answer_steps(drum_seed, o / 4, (o / 2) % 2);
    const bool sparse = catalog_cymbal_is_sparse(recipe);
    const std::uint8_t piece = variation_piece(recipe, style_kind, sparse);
    const std::uint64_t p = measure.pulse;
    const std::uint64_t measure_end = base::sat_add(measure.start, measure.length);

    const std::uint64_t steps[] = {chosen.call, chosen.answer};
    const std::size_t count = level >= 2 ? 2 : 1;
    for (std::size_t i = 0; i < count; ++i) {
        // With a dense cymbal the step is rounded down to an even one: 13 becomes 12, which at
        // pulse 480 is offset 720.
        const std::uint64_t d = sparse ? steps[i] : steps[i] & ~std::uint64_t{1};
        const std::uint64_t offset = d * p / 8;
        std::uint64_t x = measure.start + offset;
        if (offset >= measure.length || x >= song_length) continue;
        if (sparse) {
            strokes[{x, piece}] = CatalogDrumStroke{0, 1, sequencer::kArticulationGhost, piece};
            continue;
        }
        if (strokes.contains({x, piece})) {
            const std::uint64_t quarter_pulse = p / 4;
            // Tries a quarter pulse later, then earlier. If neither spot is free, off the pulse
            // and in bounds, x stays and the stroke there is overwritten.
            const std::uint64_t candidates[] = {x + quarter_pulse, x - std::min(x, quarter_pulse)};
            for (const std::uint64_t c : candidates) {
                if (c >= measure.start && c < measure_end && c < song_length &&
                    off_pulse_grid(measure, c) && !strokes.contains({c, piece})) {
                    x = c;
                    break;
                }
            }
        }
        // Runs after x is settled and before the insertion, so the new stroke cannot be the one
        // removed.
        remove_nearest_cymbal(strokes, recipe, measure, x);
        strokes[{x, piece}] = CatalogDrumStroke{0, 1, sequencer::kArticulationPlain, piece};
    }
}

std::expected<std::vector<DrumEvent>, BandError> catalog_groove_score(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& drum_options) {
    const std::expected<CatalogClock, BandError> clock = uniform_catalog_clock(song);
    if (!clock) return std::unexpected(clock.error());
    return score_catalog_drums(song, settings, drum_options, *clock);
}

std::expected<std::vector<DrumEvent>, BandError> score_catalog_drums(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& drum_options, const CatalogClock& clock) {
    const auto kind = static_cast<std::uint8_t>(settings.catalog_recipe);
    const CatalogGrooveRecipe recipe = catalog_groove_recipe(kind);
    CatalogStrokeMap strokes;
    const std::uint64_t measure_count =
        clock.measures.empty() ? clock.bar_count : clock.measures.size();
    for (std::uint64_t i = 0; i < measure_count; ++i) {
        const CatalogMeasure measure =
            clock.measures.empty() ? uniform_catalog_measure(clock, i) : clock.measures[i];
        // The voices must come first, since the variation strokes test what is already in the map.
        compose_catalog_bar_voices(strokes, recipe, kind, measure, song, drum_options);
        add_catalog_variation_strokes(
            strokes, recipe, kind, measure, song.length_ticks, drum_options.seed,
            catalog_variation_level(drum_options.drum_variation, measure));
        // Checked after each measure, so a long song stops early instead of filling the map to the
        // end.
        if (strokes.size() > kMaxCatalogStrokes) {
            return std::unexpected(BandError::options("catalog composition supports at most " +
                                                      std::to_string(kMaxCatalogStrokes) +
                                                      " drum notes"));
        }
    }
    std::vector<DrumEvent> events = assemble_catalog_drum_events(
        song, settings, clock, kind, recipe, drum_options, std::move(strokes));
    resolve_simultaneous_hits(events);
    return events;
}

}  // namespace arranger
