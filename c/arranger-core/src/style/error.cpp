/*
 * Builds StyleError values and renders them as text in two forms. Each factory fixes the kind and
 * fills either the text or the pair of version numbers. to_string then turns those fields into a
 * sentence for people, and debug_string into a structural form with quoted texts. Both switch on
 * the kind to decide which fields to read, so a factory and its two cases have to agree on the
 * fields used.
 */
#include "arranger/style/error.hpp"

#include <fmt/format.h>

#include "arranger/style/style_id.hpp"

namespace arranger {
namespace {

// Highest version named in the message. validate_style_manifest tests against its own literals, so
// raising the accepted version means changing both places.
constexpr std::uint32_t kSupportedSchemaVersion = 2;
constexpr std::uint32_t kSupportedTimbreSchemaVersion = 1;

// Leaves found and supported at their defaults; the two version factories set them afterwards.
StyleError make(StyleError::Kind kind, std::string text) {
    StyleError error;
    error.kind = kind;
    error.text = std::move(text);
    return error;
}

// A text in double quotes with '"' and '\' escaped, as the debug form shows it.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    // Working byte by byte is fine for UTF-8, because the bytes of a multi-byte character are
    // never equal to a quote or a backslash.
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

// Copies the id, so the error stays usable after the caller's text is gone.
StyleError StyleError::invalid_style_id(std::string_view id) {
    return make(Kind::InvalidStyleId, std::string(id));
}

StyleError StyleError::unsupported_schema_version(std::uint32_t found) {
    StyleError error = make(Kind::UnsupportedSchemaVersion, {});
    error.found = found;
    error.supported = kSupportedSchemaVersion;
    return error;
}

StyleError StyleError::unsupported_timbre_schema_version(std::uint32_t found) {
    StyleError error = make(Kind::UnsupportedTimbreSchemaVersion, {});
    error.found = found;
    error.supported = kSupportedTimbreSchemaVersion;
    return error;
}

// Takes the reason by value and moves it along, so a freshly formatted message isn't copied.
StyleError StyleError::invalid_manifest(std::string reason) {
    return make(Kind::InvalidManifest, std::move(reason));
}

StyleError StyleError::duplicate_style_id(std::string_view id) {
    return make(Kind::DuplicateStyleId, std::string(id));
}

StyleError StyleError::unknown_style_id(std::string_view id) {
    return make(Kind::UnknownStyleId, std::string(id));
}

std::string StyleError::to_string() const {
    // There is no default case, which lets compilers warn when a new kind is left out. A value
    // that matches no enumerator reaches the return below the switch.
    switch (kind) {
        case Kind::InvalidStyleId:
            return fmt::format(
                "invalid style id `{}`; use 1..={} UTF-8 bytes of lowercase ASCII letters, digits, "
                "'.', '_' or '-'",
                text, kMaxStyleIdBytes);
        case Kind::UnsupportedSchemaVersion:
            return fmt::format(
                "unsupported style manifest schema version {}; maximum supported is {}", found,
                supported);
        case Kind::UnsupportedTimbreSchemaVersion:
            return fmt::format(
                "unsupported style timbre schema version {}; maximum supported is {}", found,
                supported);
        case Kind::InvalidManifest:
            return fmt::format("invalid style manifest: {}", text);
        case Kind::DuplicateStyleId:
            return fmt::format("style id `{}` is already registered", text);
        case Kind::UnknownStyleId:
            return fmt::format("unknown style id `{}`", text);
        case Kind::InvalidJson:
            return fmt::format("style manifest JSON is invalid: {}", text);
    }
    return "unknown style error";
}

std::string StyleError::debug_string() const {
    switch (kind) {
        case Kind::InvalidStyleId:
            return fmt::format("InvalidStyleId({})", quoted(text));
        case Kind::UnsupportedSchemaVersion:
            // Doubled braces print as single ones: found 3 with supported 2 gives
            // UnsupportedSchemaVersion { found: 3, supported: 2 }.
            return fmt::format("UnsupportedSchemaVersion {{ found: {}, supported: {} }}", found,
                               supported);
        case Kind::UnsupportedTimbreSchemaVersion:
            return fmt::format("UnsupportedTimbreSchemaVersion {{ found: {}, supported: {} }}",
                               found, supported);
        case Kind::InvalidManifest:
            return fmt::format("InvalidManifest({})", quoted(text));
        case Kind::DuplicateStyleId:
            // The two registry errors wrap the id in StyleId(...), while InvalidStyleId shows the
            // bare quoted text.
            return fmt::format("DuplicateStyleId(StyleId({}))", quoted(text));
        case Kind::UnknownStyleId:
            return fmt::format("UnknownStyleId(StyleId({}))", quoted(text));
        case Kind::InvalidJson:
            return fmt::format("InvalidJson({})", quoted(text));
    }
    return "StyleError";
}

}  // namespace arranger
