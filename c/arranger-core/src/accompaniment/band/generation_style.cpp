/*
 * Resolves a style's manifest into the values used for generation, and checks a song's tempo and
 * meter against that manifest.
 */
#include "arranger/accompaniment/band/generation_style.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "sequencer/model/song.hpp"

namespace arranger {

GenerationStyle resolve_generation_style(std::string id, const StyleManifest& manifest) {
    StyleFamily family = StyleFamily::Rock;
    // The recipe is range checked before it is used to look up a family. Outside the range the id
    // decides, and an id without a known family leaves Rock.
    if (static_cast<std::size_t>(manifest.catalog_recipe) < kStyleKindCount) {
        family = style_kind_family(manifest.catalog_recipe);
    } else if (const auto named = family_from_id(id)) {
        family = *named;
    }
    // The id is moved only here because the family lookup above still reads it.
    return GenerationStyle{std::move(id), manifest, manifest.engine, manifest.timbre, family};
}

std::expected<void, std::string> check_style_tempo_and_meter(const sequencer::Song& song,
                                                             const StyleManifest& manifest) {
    const float tempo = song.tempo_bpm;
    // NaN would pass both range comparisons, since they are false for it, so finiteness is tested
    // first. Both BPM bounds are allowed values.
    if (!std::isfinite(tempo) || tempo < manifest.minimum_bpm || tempo > manifest.maximum_bpm) {
        return std::unexpected(
            fmt::format("style `{}` supports {:.1f}..={:.1f} BPM, not {:.1f} BPM",
                        manifest.id.text(), manifest.minimum_bpm, manifest.maximum_bpm, tempo));
    }
    const auto& meters = manifest.supported_time_signatures;
    if (std::ranges::find(meters, song.time_signature) == meters.end()) {
        return std::unexpected(fmt::format("style `{}` does not support {}/{}", manifest.id.text(),
                                           song.time_signature.numerator,
                                           song.time_signature.denominator));
    }
    return {};
}

}  // namespace arranger
