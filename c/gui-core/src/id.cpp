#include "gui/id.hpp"

#include <fmt/format.h>

#include "base/mix.hpp"

namespace gui {

namespace {

constexpr std::uint64_t kTextTag = base::salt("TEXT");
constexpr std::uint64_t kNumberTag = base::salt("NUMBER");

// FNV-1a over the bytes, then the SplitMix64 finalizer together with the
// parent: a fixed function of its inputs on every machine.
std::uint64_t text_hash(std::string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ULL;
    }
    return h;
}

std::uint64_t combine(std::uint64_t parent, std::uint64_t tag, std::uint64_t salt) {
    const std::uint64_t h = base::mix(base::mix(parent ^ tag) + salt * base::kGolden);
    return h == 0 ? 1 : h;
}

}  // namespace

Id Id::with(std::string_view text) const {
    return Id(combine(value_, kTextTag, text_hash(text) ^ text.size()));
}

Id Id::with(std::uint64_t number) const {
    return Id(combine(value_, kNumberTag, number));
}

std::string Id::to_hex() const {
    return fmt::format("{:016x}", value_);
}

}  // namespace gui
