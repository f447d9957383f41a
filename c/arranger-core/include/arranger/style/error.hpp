#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace arranger {

// The error of style ids, manifests and registries.
struct StyleError {
    enum class Kind : std::uint8_t {
        InvalidStyleId,                  // text: the refused id
        UnsupportedSchemaVersion,        // found, supported
        UnsupportedTimbreSchemaVersion,  // found, supported
        InvalidManifest,                 // text: the reason
        DuplicateStyleId,                // text: the style id
        UnknownStyleId,                  // text: the style id
        InvalidJson,  // text: the reason (never produced: no manifest is read from JSON)
    };

    Kind kind = Kind::InvalidManifest;
    std::string text;
    std::uint32_t found = 0;
    std::uint32_t supported = 0;

    static StyleError invalid_style_id(std::string_view id);
    static StyleError unsupported_schema_version(std::uint32_t found);
    static StyleError unsupported_timbre_schema_version(std::uint32_t found);
    static StyleError invalid_manifest(std::string reason);
    static StyleError duplicate_style_id(std::string_view id);
    static StyleError unknown_style_id(std::string_view id);

    // The fixed English text, for example "unknown style id `Rock`".
    std::string to_string() const;
    // The variant name with its payload, for example
    // `UnsupportedSchemaVersion { found: 3, supported: 2 }`.
    std::string debug_string() const;

    bool operator==(const StyleError&) const = default;
};

}  // namespace arranger
