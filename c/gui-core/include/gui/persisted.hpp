#pragma once
// Persisted interface memory for any type that nlohmann/json can convert.
// Kept out of memory.hpp so that only the files that persist values pay for
// the JSON header.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <typeinfo>

#include "gui/memory.hpp"

namespace gui {

// The type name stored with a persisted value: the compiler's name of T,
// which is the same for one build on every machine.
template <class T>
std::string persisted_type_name() {
    return typeid(T).name();
}

template <class T>
std::optional<T> get_persisted(const Memory& memory, Id id) {
    const std::optional<std::string> text = memory.persisted_text(id, persisted_type_name<T>());
    if (!text) return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    try {
        return json.get<T>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

template <class T>
void insert_persisted(Memory& memory, Id id, const T& value) {
    memory.insert_persisted_text(id, persisted_type_name<T>(), nlohmann::json(value).dump());
}

}  // namespace gui
