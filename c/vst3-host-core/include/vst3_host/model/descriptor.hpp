#pragma once
// ClassDescriptor: one VST3 audio class that discovery found, and the text
// form of a class ID (32 lower-case hexadecimal digits, bytes in storage
// order) used wherever a class is named by text.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vst3/abi/types.hpp"
#include "vst3_host/error.hpp"

namespace vst3_host {

struct ClassDescriptor {
    std::string uid;  // 32 lower-case hexadecimal digits
    std::string name;
    std::string vendor;          // the factory's vendor when the class names none
    std::string version;         // empty when the factory offers no version
    std::string category;        // always "Audio Module Class" for the host's own descriptors
    std::string sub_categories;  // the plug-in's own text, such as "Instrument|Synth"
    std::filesystem::path bundle;
    std::filesystem::path module;
    std::optional<std::string> product_id;  // from the bundle's identity file

    bool operator==(const ClassDescriptor&) const = default;
};

// The wire record of a class in a probe reply: the descriptor without
// category, bundle and module.
struct FactoryClass {
    std::string uid;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sub_categories;
    std::optional<std::string> tarsel_product_id;

    bool operator==(const FactoryClass&) const = default;
};

using vst3::uid_to_text;

// The class ID of a text of 32 hexadecimal digits in either case, with
// Unicode white space around it allowed. The error (HostError 6) carries the
// text as given.
std::expected<vst3::Uid, HostError> parse_uid_text(std::string_view text);

// Both look at the sub-categories with ASCII letters lowered: an instrument
// names "instrument"; an effect names "fx" or does not name "instrument".
bool is_instrument_class(const ClassDescriptor& descriptor);
bool is_effect_class(const ClassDescriptor& descriptor);

// The first descriptor whose uid parses to `cid`; descriptors whose uid does
// not parse are skipped. Null when none matches.
const ClassDescriptor* find_class_by_uid(std::span<const ClassDescriptor> descriptors,
                                         const vst3::Uid& cid);

FactoryClass to_factory_class(const ClassDescriptor& descriptor);

}  // namespace vst3_host
