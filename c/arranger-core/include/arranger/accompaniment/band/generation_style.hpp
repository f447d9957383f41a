#pragma once
// The resolved style a whole-song generation receives, and the check of a
// song's tempo and meter against a style.
#include <cstdint>
#include <expected>
#include <string>

#include "arranger/style/catalog.hpp"
#include "arranger/style/manifest.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GenerationStyle {
    std::string id;
    StyleManifest manifest;
    // A copy of the manifest's engine block; its groove feel and swing are
    // the style's own feel.
    EngineParameters engine;
    TimbreProfile timbre;
    StyleFamily family = StyleFamily::Rock;

    bool operator==(const GenerationStyle&) const = default;
};

// The family is that of the manifest's catalog recipe when it names a
// built-in style; otherwise the family whose id is exactly `id`, else rock.
GenerationStyle resolve_generation_style(std::string id, const StyleManifest& manifest);

// The song tempo must be finite and within the style's range ("style `{}`
// supports {}..={} BPM, not {} BPM", one decimal each), then the song's
// meter one of the style's ("style `{}` does not support {}/{}").
std::expected<void, std::string> check_style_tempo_and_meter(const sequencer::Song& song,
                                                             const StyleManifest& manifest);

}  // namespace arranger
