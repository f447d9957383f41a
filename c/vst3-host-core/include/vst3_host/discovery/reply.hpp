#pragma once
// The JSON documents a probe child sends back over its scan channel: the
// probe reply (the audio classes of one module) and the presets reply (the
// programs of one class). Both are written compactly with their members in
// a fixed order, and read strictly: unknown or repeated members, missing
// required members, values of the wrong type or range, and anything but
// white space after the document are refused.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/model/descriptor.hpp"

namespace vst3_host {

// The only version a child writes and a parent accepts.
inline constexpr std::uint8_t kReplyVersion = 1;

// The probe reply: the module's audio classes, or the child's error text.
struct Reply {
    std::uint8_t version = kReplyVersion;
    std::expected<std::vector<FactoryClass>, std::string> result;

    bool operator==(const Reply&) const = default;
};

// The presets reply: one class's program listing, or the child's error text.
struct PresetsReply {
    std::uint8_t version = kReplyVersion;
    std::expected<PresetListing, std::string> result;

    bool operator==(const PresetsReply&) const = default;
};

// Compact JSON. Texts are escaped as JSON requires (quotation mark, reverse
// solidus, control characters) and otherwise written as UTF-8; an ill-formed
// UTF-8 sequence is written as U+FFFD.
std::string write_reply(const Reply& reply);
std::string write_presets_reply(const PresetsReply& reply);

// The document, or a description of the first problem naming its line and
// column ("unknown member \"x\" at line 1 column 14"). The version is read
// as any value 0..255; checking it is the caller's part.
std::expected<Reply, std::string> read_reply(std::string_view bytes);
std::expected<PresetsReply, std::string> read_presets_reply(std::string_view bytes);

}  // namespace vst3_host
