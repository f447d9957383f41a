/*
 * Checks a style manifest and its timbre profile against fixed limits and reports the first rule
 * broken. validate_style_manifest runs the checks in sequence, from recipe and version through
 * metadata, tempo, meters and engine to timbre and category. Each helper returns an empty success
 * or a StyleError that is passed up unchanged, with the field's path in the message where one
 * applies. Nothing is modified or corrected, so a caller gets a yes or a single reason.
 */
#include "arranger/style/manifest.hpp"

#include <fmt/format.h>

#include <cmath>

#include "base/display.hpp"
#include "base/text.hpp"

namespace arranger {
namespace {

using Check = std::expected<void, StyleError>;

// The text limits count UTF-8 bytes, not characters: a Chinese character usually takes three, so a
// 128-byte name holds about 42 of them.
constexpr std::size_t kDisplayNameBytes = 128;
constexpr std::size_t kDescriptionBytes = 2048;
constexpr std::size_t kGenreBytes = 96;
constexpr std::size_t kTagBytes = 64;
constexpr std::size_t kMaxTags = 16;
constexpr std::size_t kMaxLocalizations = 16;
constexpr std::size_t kMaxLocaleBytes = 35;
constexpr std::size_t kMaxMeters = 16;
constexpr float kMinBpm = 20.0f;
constexpr float kMaxBpm = 320.0f;

// Returns the unexpected wrapper instead of a Check, so a return statement can convert it to the
// function's expected type.
std::unexpected<StyleError> fail(std::string reason) {
    return std::unexpected(StyleError::invalid_manifest(std::move(reason)));
}

bool is_blank(std::string_view text) {
    return base::trim_unicode(text).empty();
}

// Blankness is judged on the trimmed text but length on the text as given, so surrounding spaces
// count towards the limit. The limit is inclusive: with 128, a text of 128 bytes passes and one of
// 129 fails.
Check check_text(std::string_view name, std::string_view text, std::size_t limit,
                 bool may_be_blank) {
    if (!may_be_blank && is_blank(text)) return fail(fmt::format("{} cannot be blank", name));
    if (text.size() > limit) {
        return fail(fmt::format("{} cannot exceed {} UTF-8 bytes", name, limit));
    }
    return {};
}

Check check_tags(std::string_view list_name, const std::vector<std::string>& tags) {
    // An empty list passes. The count is tested before the entries, which bounds the work of the
    // loop.
    if (tags.size() > kMaxTags) {
        return fail(fmt::format("{} cannot contain more than {} values", list_name, kMaxTags));
    }
    const std::string entry_name = fmt::format("{}[]", list_name);
    for (const std::string& tag : tags) {
        if (auto ok = check_text(entry_name, tag, kTagBytes, false); !ok) return ok;
    }
    return {};
}

// Both ends are inclusive. NaN and the infinities are refused.
bool in_range(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

Check check_number(std::string_view name, float value, float low, float high) {
    if (in_range(value, low, high)) return {};
    return fail(fmt::format("{} must be finite and in {}..={}", name, base::display_float(low),
                            base::display_float(high)));
}

// Plain range tests don't depend on the C locale and accept negative char values, which
// std::isalpha doesn't.
constexpr bool is_ascii_letter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Subtags split at '-': the first 2..=8 ASCII letters, every further one
// 1..=8 ASCII letters or digits; at most 35 bytes in all.
bool is_locale_tag(std::string_view text) {
    if (text.size() > kMaxLocaleBytes) return false;
    bool first = true;
    std::size_t start = 0;
    while (true) {
        // min turns npos into the text's end for the last part. In "zh-Hant-TW" the parts are
        // 0..2, 3..7 and 8..10, and the third ends at the size, so the tag is accepted.
        const std::size_t end = std::min(text.find('-', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        const std::size_t min_size = first ? 2 : 1;
        // Also rejects empty parts: "" fails at the first subtag, "en-" at an empty second one and
        // "en--US" at the gap.
        if (part.size() < min_size || part.size() > 8) return false;
        for (char c : part) {
            if (!(is_ascii_letter(c) || (!first && is_ascii_digit(c)))) return false;
        }
        if (end == text.size()) return true;
        start = end + 1;
        first = false;
    }
}

// Tests the shape only; a well-formed tag for a language that doesn't exist passes.
Check check_locale(std::string_view name, std::string_view text) {
    if (is_locale_tag(text)) return {};
    return fail(
        fmt::format("{} must be a 2..={}-byte BCP-47-style locale tag", name, kMaxLocaleBytes));
}

Check check_base_metadata(const StyleMetadata& metadata) {
    if (auto ok =
            check_text("metadata.displayName", metadata.display_name, kDisplayNameBytes, false);
        !ok) {
        return ok;
    }
    // The description is the one base text that may be blank; display name, genre and each tag
    // need visible content.
    if (auto ok = check_text("metadata.description", metadata.description, kDescriptionBytes, true);
        !ok) {
        return ok;
    }
    if (auto ok = check_text("metadata.genre", metadata.genre, kGenreBytes, false); !ok) return ok;
    if (auto ok = check_tags("metadata.tags", metadata.tags); !ok) return ok;
    return check_locale("metadata.defaultLocale", metadata.default_locale);
}

Check check_overrides(const std::string& prefix, const LocalizedMetadata& overrides) {
    // Presence counts, not content: an empty tag list or a blank description that is present is an
    // override and passes, while an entry with no field set is refused.
    if (!overrides.display_name && !overrides.description && !overrides.genre && !overrides.tags) {
        return fail(fmt::format("{} must override at least one metadata field", prefix));
    }
    if (overrides.display_name) {
        if (auto ok = check_text(prefix + ".displayName", *overrides.display_name,
                                 kDisplayNameBytes, false);
            !ok) {
            return ok;
        }
    }
    if (overrides.description) {
        if (auto ok = check_text(prefix + ".description", *overrides.description, kDescriptionBytes,
                                 true);
            !ok) {
            return ok;
        }
    }
    if (overrides.genre) {
        if (auto ok = check_text(prefix + ".genre", *overrides.genre, kGenreBytes, false); !ok) {
            return ok;
        }
    }
    if (overrides.tags) return check_tags(prefix + ".tags", *overrides.tags);
    return {};
}

Check check_localizations(const StyleMetadata& metadata) {
    const auto& localizations = metadata.localizations;
    if (localizations.size() > kMaxLocalizations) {
        return fail(fmt::format("metadata.localizations cannot contain more than {} locales",
                                kMaxLocalizations));
    }
    for (auto entry = localizations.begin(); entry != localizations.end(); ++entry) {
        const std::string& locale = entry->first;
        if (auto ok = check_locale("metadata.localizations locale", locale); !ok) return ok;
        // The comparison ignores case because "pt-BR" and "pt-br" name the same locale even when
        // the container keeps them as different keys.
        if (base::equals_ignoring_ascii_case(locale, metadata.default_locale)) {
            return fail(fmt::format(
                "metadata.localizations.{} duplicates metadata.defaultLocale; put canonical copy "
                "in the base metadata fields",
                locale));
        }
        // Compares with earlier entries only, so each pair is seen once; with at most 16 locales
        // that is 120 comparisons.
        for (auto earlier = localizations.begin(); earlier != entry; ++earlier) {
            if (base::equals_ignoring_ascii_case(earlier->first, locale)) {
                return fail(
                    fmt::format("metadata.localizations contains duplicate locale `{}`", locale));
            }
        }
        const std::string prefix = fmt::format("metadata.localizations.{}", locale);
        if (auto ok = check_overrides(prefix, entry->second); !ok) return ok;
    }
    return {};
}

Check check_tempo(const StyleManifest& manifest) {
    // Range and finiteness come first for all three values, so the ordering test below never meets
    // NaN.
    for (float bpm : {manifest.minimum_bpm, manifest.preferred_bpm, manifest.maximum_bpm}) {
        if (!in_range(bpm, kMinBpm, kMaxBpm)) {
            return fail(fmt::format("tempo values must be finite and in {}..={} BPM",
                                    base::display_float(kMinBpm), base::display_float(kMaxBpm)));
        }
    }
    // Equal values are allowed: 120, 120, 120 describes a fixed tempo.
    if (!(manifest.minimum_bpm <= manifest.preferred_bpm &&
          manifest.preferred_bpm <= manifest.maximum_bpm)) {
        return fail("tempo must satisfy minimumBpm <= preferredBpm <= maximumBpm");
    }
    return {};
}

Check check_meters(const std::vector<sequencer::TimeSignature>& meters) {
    if (meters.empty()) return fail("supportedTimeSignatures must contain at least one meter");
    if (meters.size() > kMaxMeters) {
        return fail(
            fmt::format("supportedTimeSignatures cannot contain more than {} meters", kMaxMeters));
    }
    for (std::size_t i = 0; i < meters.size(); ++i) {
        // Each meter is checked for validity before it is compared with earlier ones, so an
        // invalid meter that appears twice is reported as invalid, not as a duplicate.
        const auto checked =
            sequencer::check_time_signature(meters[i].numerator, meters[i].denominator);
        if (!checked) {
            return fail(fmt::format("supportedTimeSignatures contains an invalid meter: {}",
                                    checked.error()));
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (meters[j] == meters[i]) {
                return fail("supportedTimeSignatures contains a duplicate meter");
            }
        }
    }
    return {};
}

Check check_engine(const EngineParameters& engine) {
    for (std::uint8_t subdivision : engine.subdivisions) {
        if (subdivision < 1 || subdivision > 8) {
            return fail("engine subdivisions must be in 1..=8");
        }
    }
    if (auto ok = check_number("engine.swing", engine.swing, 0.0f, 0.45f); !ok) return ok;
    // Only the swing kind has its details checked here; kinds beyond kNone are caught at the end
    // of this function.
    if (engine.groove_feel.kind == rhythm::Feel::kSwing) {
        if (auto ok = rhythm::check_feel(engine.groove_feel); !ok) {
            return fail(fmt::format("engine.grooveFeel: {}", ok.error().to_string()));
        }
    }
    // The lower bound is 0 for each entry, so only the upper one is listed. A drum intensity of
    // 1.2 passes, while a fill density of 1.2 fails.
    const struct {
        const char* name;
        float value;
        float high;
    } numbers[] = {
        {"engine.bassIntensity", engine.bass_intensity, 1.25f},
        {"engine.drumIntensity", engine.drum_intensity, 1.25f},
        {"engine.bassOctaveChance", engine.bass_octave_chance, 1.0f},
        {"engine.fillProbability", engine.fill_probability, 1.0f},
        {"engine.fillDensity", engine.fill_density, 1.0f},
        {"engine.humanizeScale", engine.humanize_scale, 2.0f},
    };
    for (const auto& number : numbers) {
        if (auto ok = check_number(number.name, number.value, 0.0f, number.high); !ok) return ok;
    }
    for (std::uint8_t variation : engine.velocity_variation) {
        if (variation > 64) return fail("engine velocity variation must be in 0..=64");
    }
    // A feel kind without meaning must never reach the generators' tables.
    if (engine.groove_feel.kind > rhythm::Feel::kNone) {
        // error() is read without testing the result first, which relies on check_feel rejecting
        // each kind above kNone.
        return fail(fmt::format("engine.grooveFeel: {}",
                                rhythm::check_feel(engine.groove_feel).error().to_string()));
    }
    return {};
}

}  // namespace

std::string_view bass_instrument_name(BassInstrumentKind kind) noexcept {
    switch (kind) {
        case BassInstrumentKind::Acoustic:
            return "Acoustic";
        case BassInstrumentKind::Finger:
            return "Finger";
        case BassInstrumentKind::Pick:
            return "Pick";
        case BassInstrumentKind::Synth:
            return "Synth";
    }
    // Reached for a value cast from a byte that matches no enumerator; the empty view signals it.
    return {};
}

// Can be called on its own as well as through validate_style_manifest. The version is tested
// before the fields, so an unknown version is reported as such and not as a bad field.
std::expected<void, StyleError> validate_timbre_profile(const TimbreProfile& timbre) {
    if (timbre.schema_version != 1) {
        return std::unexpected(
            StyleError::unsupported_timbre_schema_version(timbre.schema_version));
    }
    const struct {
        const char* name;
        float value;
    } numbers[] = {
        {"timbre.bass.brightness", timbre.bass.brightness},
        {"timbre.bass.sustain", timbre.bass.sustain},
        {"timbre.drums.brightness", timbre.drums.brightness},
        {"timbre.drums.body", timbre.drums.body},
        {"timbre.drums.decay", timbre.drums.decay},
        {"timbre.drums.noise", timbre.drums.noise},
    };
    for (const auto& number : numbers) {
        if (auto ok = check_number(number.name, number.value, 0.0f, 1.0f); !ok) return ok;
    }
    // An enum can hold a byte that names no enumerator, hence the numeric comparison with the last
    // one.
    if (static_cast<std::uint8_t>(timbre.bass.instrument) >
        static_cast<std::uint8_t>(BassInstrumentKind::Synth)) {
        return fail("timbre.bass.instrument must be in 0..=3");
    }
    return {};
}

std::expected<void, StyleError> validate_style_manifest(const StyleManifest& manifest) {
    if (manifest.recipe_revision == 0) return fail("recipeRevision must be nonzero");
    // A catalog recipe and a phrase recipe exclude each other, so one that is set requires the
    // other to hold its "none" value. Revision 3 with a catalog recipe fails, revision 4 passes.
    if (manifest.has_catalog_recipe() &&
        !(manifest.recipe_revision >= 4 && manifest.phrase_recipe == kNoPhraseRecipe)) {
        return fail(
            "catalogRecipe requires recipeRevision >= 4 and cannot coexist with phraseRecipe");
    }
    // Both bytes index tables of the generators.
    if (manifest.phrase_recipe > kNoPhraseRecipe) {
        return fail("phraseRecipe must be in 0..=16, or 17 for none");
    }
    if (static_cast<std::uint8_t>(manifest.catalog_recipe) >
        static_cast<std::uint8_t>(StyleKind::NoStyle)) {
        return fail("catalogRecipe must be in 0..=53, or 54 for none");
    }
    if (manifest.schema_version != 1 && manifest.schema_version != 2) {
        return std::unexpected(StyleError::unsupported_schema_version(manifest.schema_version));
    }
    // Follows the version test, so a manifest of an unsupported version is rejected for that
    // before its id or metadata is judged.
    if (auto ok = validate_style_id(manifest.id.text()); !ok) return ok;
    if (auto ok = check_base_metadata(manifest.metadata); !ok) return ok;
    if (auto ok = check_localizations(manifest.metadata); !ok) return ok;
    if (auto ok = check_tempo(manifest); !ok) return ok;
    if (auto ok = check_meters(manifest.supported_time_signatures); !ok) return ok;
    if (auto ok = check_engine(manifest.engine); !ok) return ok;
    // Version 1 has to carry exactly the legacy timbre. The test comes before the range checks, so
    // a custom profile is refused for its version even when its values are in range.
    if (manifest.schema_version == 1 && manifest.timbre != kLegacyTimbreProfile) {
        return fail("schema-v1 manifests cannot define a non-legacy timbre profile");
    }
    if (auto ok = validate_timbre_profile(manifest.timbre); !ok) return ok;
    // The category byte selects texts and keyboard behaviour.
    if (static_cast<std::uint8_t>(manifest.category) >
        static_cast<std::uint8_t>(StyleCategory::DeriveFromFamily)) {
        return fail("category must be in 0..=13, or 14 to derive it from the family");
    }
    return {};
}

}  // namespace arranger
