#pragma once
// The whole-song roads of band composition: the style looked up and checked
// against the song, the compatibility generator, the meter-aware adapter and
// the catalog bass reference, in that order.
#include <expected>
#include <string_view>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// A new take of the whole song; track locks are refused ("track locks
// require regenerate_accompaniment_for_style and a previous plan").
std::expected<AccompanimentPlan, BandError> generate_accompaniment_for_style(
    const sequencer::Song& song, std::string_view style_id, const GenerationOptions& options,
    const StyleRegistry& registry);

// The same road with a previous plan, whose locked tracks are kept.
std::expected<AccompanimentPlan, BandError> regenerate_accompaniment_for_style(
    const sequencer::Song& song, std::string_view style_id, const GenerationOptions& options,
    const AccompanimentPlan& previous, const StyleRegistry& registry);

}  // namespace arranger
