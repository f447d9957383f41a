/*
 * Keeps interface values as JSON text under an id and a type tag, and turns the whole set into one
 * JSON document and back. Every access to the stored maps takes the same mutex, shared for reading
 * and exclusive for changing. Loading builds a complete replacement first, so a document that is
 * refused leaves the current values as they were.
 */
#include "gui/memory.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>

namespace gui {

std::string MemoryError::to_string() const {
    switch (kind) {
        case Kind::InvalidJson:
            return fmt::format("interface memory is not valid JSON: {}", detail);
        case Kind::InvalidEntry:
            return fmt::format("interface memory entry is invalid: {}", detail);
    }
    return {};
}

void Memory::clear_temp() {
    std::unique_lock lock(mutex_);
    temp_.clear();
}

std::optional<std::string> Memory::persisted_text(Id id, std::string_view type) const {
    std::shared_lock lock(mutex_);
    const auto it = persisted_.find(id);
    // A value stored under another type tag counts as absent, so a caller doesn't get text written
    // for a different type.
    if (it == persisted_.end() || it->second.type != type) return std::nullopt;
    return it->second.json;
}

void Memory::insert_persisted_text(Id id, std::string type, std::string json) {
    std::unique_lock lock(mutex_);
    persisted_.insert_or_assign(id, Persisted{std::move(type), std::move(json)});
}

void Memory::remove_persisted(Id id) {
    std::unique_lock lock(mutex_);
    persisted_.erase(id);
}

std::string Memory::persisted_json() const {
    std::shared_lock lock(mutex_);
    nlohmann::json values = nlohmann::json::array();
    for (const auto& [id, entry] : persisted_) {
        // The stored text is parsed again so that it nests as real JSON instead of becoming an
        // escaped string.
        values.push_back({{"id", id.to_hex()},
                          {"type", entry.type},
                          {"value", nlohmann::json::parse(entry.json, nullptr, false)}});
    }
    return nlohmann::json{{"version", 1}, {"values", std::move(values)}}.dump();
}

std::expected<void, MemoryError> Memory::load_persisted_json(std::string_view text) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return std::unexpected(MemoryError{MemoryError::Kind::InvalidJson, "parse error"});
    const auto invalid = [](std::string detail) {
        return std::unexpected(MemoryError{MemoryError::Kind::InvalidEntry, std::move(detail)});
    };
    if (!doc.is_object() || !doc.contains("version") || doc["version"] != 1 ||
        !doc.contains("values") || !doc["values"].is_array()) {
        return invalid("expected version 1 and a list of values");
    }
    // Filled without the lock; an early return on a bad entry simply drops it.
    std::map<Id, Persisted> loaded;
    for (const nlohmann::json& entry : doc["values"]) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
            !entry.contains("type") || !entry["type"].is_string() || !entry.contains("value")) {
            return invalid("each value needs an id, a type and a value");
        }
        const std::string hex = entry["id"].get<std::string>();
        std::uint64_t value = 0;
        // Exactly 16 lower-case hex digits are accepted, so the shift below cannot overflow for a
        // valid id: "000000000000002a" gives 2 * 16 + 10 = 42. Zero is refused as well.
        bool ok = hex.size() == 16;
        for (const char c : hex) {
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (digit < 0) ok = false;
            value = (value << 4) | static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
        }
        if (!ok || value == 0) return invalid(fmt::format("identifier \"{}\"", hex));
        // When an id occurs twice, the later entry wins.
        loaded.insert_or_assign(Id::from_value(value),
                                Persisted{entry["type"].get<std::string>(), entry["value"].dump()});
    }
    std::unique_lock lock(mutex_);
    persisted_ = std::move(loaded);
    return {};
}

}  // namespace gui
