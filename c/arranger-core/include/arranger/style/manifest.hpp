#pragma once
// The style manifest: one style's identity, texts, meters, tempo range,
// engine parameters, timbre and recipes, and its complete validation.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arranger/style/bass_pattern.hpp"
#include "arranger/style/catalog.hpp"
#include "arranger/style/error.hpp"
#include "arranger/style/style_id.hpp"
#include "rhythm/feel/groove.hpp"
#include "sequencer/model/meter.hpp"

namespace arranger {

// The bass instrument of a style or a source. `Synth` bass is not held to any
// physical model.
enum class BassInstrumentKind : std::uint8_t {
    Acoustic = 0,
    Finger = 1,
    Pick = 2,
    Synth = 3,
};

// "Acoustic", "Finger", "Pick", "Synth"; an empty view for other bytes.
std::string_view bass_instrument_name(BassInstrumentKind kind) noexcept;

// Per-locale overrides of the base texts; an absent one leaves the base text.
struct LocalizedMetadata {
    std::optional<std::string> display_name;
    std::optional<std::string> description;
    std::optional<std::string> genre;
    std::optional<std::vector<std::string>> tags;

    bool operator==(const LocalizedMetadata&) const = default;
};

// The manifest's texts ("metadata.*"), in `default_locale`.
struct StyleMetadata {
    std::string display_name;
    std::string description;
    std::string genre;
    std::vector<std::string> tags;
    std::string default_locale;
    // Ordered by the bytes of the locale.
    std::map<std::string, LocalizedMetadata> localizations;

    bool operator==(const StyleMetadata&) const = default;
};

// The engine block ("engine.*") that drives the generators.
struct EngineParameters {
    // Kind 0 straight, 1 swing, 2 triplet, 3 none; the ratio is read for swing.
    rhythm::Feel groove_feel{rhythm::Feel::kNone, 0.0f};
    float swing = 0.0f;               // 0..=0.45
    float bass_intensity = 0.0f;      // 0..=1.25
    float drum_intensity = 0.0f;      // 0..=1.25
    float bass_octave_chance = 0.0f;  // 0..=1
    float fill_probability = 0.0f;    // 0..=1
    float fill_density = 0.0f;        // 0..=1
    float humanize_scale = 0.0f;      // 0..=2
    // Neither byte is checked by the validation: their readers fall back for
    // values without a row.
    BassPattern bass_pattern = BassPattern::neutral;
    std::uint8_t drum_feel = 0;
    // The first of each pair is read by the bass, the second by the drums.
    std::array<std::uint8_t, 2> subdivisions{1, 1};        // each 1..=8
    std::array<std::uint8_t, 2> velocity_variation{0, 0};  // each 0..=64

    bool operator==(const EngineParameters&) const = default;
};

struct DrumTimbre {
    float brightness = 0.5f;
    float body = 0.5f;
    float decay = 0.5f;
    float noise = 0.5f;
    std::uint8_t character = 0;

    bool operator==(const DrumTimbre&) const = default;
};

struct BassTimbre {
    float brightness = 0.5f;
    float sustain = 0.5f;
    BassInstrumentKind instrument = BassInstrumentKind::Synth;

    bool operator==(const BassTimbre&) const = default;
};

// "timbre.*". A default-constructed profile is the legacy profile: schema 1,
// every number 0.5, drum character 0, `Synth` bass.
struct TimbreProfile {
    std::uint32_t schema_version = 1;
    DrumTimbre drums;
    BassTimbre bass;

    bool operator==(const TimbreProfile&) const = default;
};

inline constexpr TimbreProfile kLegacyTimbreProfile{};

// The phrase recipe byte that means "no phrase recipe".
inline constexpr std::uint8_t kNoPhraseRecipe = 17;

struct StyleManifest {
    StyleId id;
    StyleMetadata metadata;
    // In declaration order.
    std::vector<sequencer::TimeSignature> supported_time_signatures;
    EngineParameters engine;
    std::uint8_t phrase_recipe = kNoPhraseRecipe;   // 0..=16, or 17 for none
    StyleKind catalog_recipe = StyleKind::NoStyle;  // 0..=53, or 54 for none
    TimbreProfile timbre;
    std::uint32_t schema_version = 2;   // 1 or 2
    std::uint32_t recipe_revision = 1;  // nonzero
    float minimum_bpm = 20.0f;
    float preferred_bpm = 20.0f;
    float maximum_bpm = 20.0f;
    StyleCategory category = StyleCategory::DeriveFromFamily;

    std::optional<std::uint8_t> phrase_recipe_number() const noexcept {
        return phrase_recipe == kNoPhraseRecipe ? std::nullopt
                                                : std::optional<std::uint8_t>(phrase_recipe);
    }
    bool has_catalog_recipe() const noexcept { return catalog_recipe != StyleKind::NoStyle; }

    // Field by field; a NaN never compares equal.
    bool operator==(const StyleManifest&) const = default;
};

// Checks the whole manifest in a fixed order and returns the first failure.
// Only reads.
std::expected<void, StyleError> validate_style_manifest(const StyleManifest& manifest);

// The timbre part of the check: schema 1, six numbers finite in 0..=1, bass
// instrument 0..=3.
std::expected<void, StyleError> validate_timbre_profile(const TimbreProfile& timbre);

}  // namespace arranger
