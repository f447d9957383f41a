#pragma once
// The band's guitar capture: how a part's controls scale its intensity, the
// configuration a source section is planned with, and the planning of the
// guitar once per canonical source section of a performance.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

struct AccompanimentPlan;

// The part's intensity from the options' intensity c, in 32-bit float. With a
// level e: e <= 128 gives c x (e x 0.86 / 128 + 0.14) (128 keeps c), above it
// c + (e - 128) x (1 - c) x 0.94 / 127. Without one, level mode 0 gives
// c x 0.58, mode 1 keeps c and any other mode gives c + (1 - c) x 0.58.
float apply_part_level(const PartControls& controls, std::uint8_t level_mode, float intensity);

// The configuration a source is planned with: `configuration` completed from
// the options as derive_guitar_options completes the options' own (feel, seed
// plus the guitar offset, the guitar part's intensity and fill).
GuitarOptions derive_source_guitar_configuration(const GuitarOptions& configuration,
                                                 const GenerationOptions& options);

// The guitar of every canonical source a performance plays, keyed by source
// key: the captured sources and the scores handed to the assembly (equal
// scores under each key).
struct BandGuitarCapture {
    CapturedGuitarSources sources;
    CapturedSourceScores scores;

    bool operator==(const BandGuitarCapture&) const = default;
};

// Most notes of all captured source scores together.
inline constexpr std::uint64_t kMaxCapturedGuitarNotes = 65536;

// Plans each source section the performance plays once, in performed order
// of first occurrence: disabled without guitar options, taken over from the
// previous plan's capture when its settings lock the guitar (and nothing the
// guitar depends on changed), else planned on its source song by the silent,
// strum or catalog road. Without played controls the seams between catalog
// sources are then admitted with the performance as a loop. The first
// failure is returned as its English text.
std::expected<BandGuitarCapture, std::string> capture_band_guitar(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    bool played_controls, const std::optional<AccompanimentPlan>& previous);

}  // namespace arranger
