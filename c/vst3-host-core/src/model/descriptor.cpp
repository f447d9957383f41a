/*
 * Parses class ids from hex text, sorts classes into instruments and effects, and finds a class by
 * id. The lookup runs the descriptors' text through the parser, so ids are compared as bytes and
 * letter case does not matter. The kind tests search a lowercased copy of the sub-category text.
 */
#include "vst3_host/model/descriptor.hpp"

#include "base/text.hpp"

namespace vst3_host {
namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = base::ascii_lower(c);
    return lowered;
}

}  // namespace

// Both errors carry the text as given, before trimming. The length is counted in bytes after the
// trim, so a dashed or braced form is refused.
std::expected<vst3::Uid, HostError> parse_uid_text(std::string_view text) {
    const std::string_view digits = base::trim_unicode(text);
    if (digits.size() != 32) {
        return std::unexpected(HostError::invalid_uid(std::string(text)));
    }
    vst3::Uid cid{};
    for (std::size_t i = 0; i < cid.size(); ++i) {
        const int high = hex_value(digits[2 * i]);
        const int low = hex_value(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::unexpected(HostError::invalid_uid(std::string(text)));
        }
        // The sum lies in 0 to 255: "fF" gives 15 * 16 + 15 = 255.
        cid[i] = static_cast<char>(static_cast<unsigned char>(high * 16 + low));
    }
    return cid;
}

bool is_instrument_class(const ClassDescriptor& descriptor) {
    return ascii_lower(descriptor.sub_categories).find("instrument") != std::string::npos;
}

// The two kinds can overlap: "Instrument|Fx" is both, and empty text counts as an effect.
bool is_effect_class(const ClassDescriptor& descriptor) {
    const std::string lowered = ascii_lower(descriptor.sub_categories);
    return lowered.find("fx") != std::string::npos ||
           lowered.find("instrument") == std::string::npos;
}

// Descriptors with an unreadable id are skipped and the first match wins. The pointer is into the
// caller's span.
const ClassDescriptor* find_class_by_uid(std::span<const ClassDescriptor> descriptors,
                                         const vst3::Uid& cid) {
    for (const ClassDescriptor& descriptor : descriptors) {
        const auto parsed = parse_uid_text(descriptor.uid);
        if (parsed && *parsed == cid) {
            return &descriptor;
        }
    }
    return nullptr;
}

FactoryClass to_factory_class(const ClassDescriptor& descriptor) {
    return FactoryClass{descriptor.uid,     descriptor.name,           descriptor.vendor,
                        descriptor.version, descriptor.sub_categories, descriptor.product_id};
}

}  // namespace vst3_host
