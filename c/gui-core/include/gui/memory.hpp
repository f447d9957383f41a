#pragma once
#include <any>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "gui/id.hpp"

namespace gui {

struct MemoryError {
    enum class Kind { InvalidJson, InvalidEntry };
    Kind kind = Kind::InvalidJson;
    std::string detail;
    // "interface memory is not valid JSON: {detail}" or
    // "interface memory entry is invalid: {detail}".
    std::string to_string() const;
    friend bool operator==(const MemoryError&, const MemoryError&) = default;
};

// Typed values of the interface under identifiers. Temporary values live as
// long as the context; persisted values are also written to and read from a
// JSON text by the window runner. Each identifier holds one value of one
// type: reading it as another type finds nothing, and storing another type
// replaces it. Every access takes the lock once (shared for reads), so any
// thread may use it.
//
// Persisted values are read and written through gui/persisted.hpp, which
// turns them into JSON text.
class Memory {
  public:
    template <class T>
    std::optional<T> get_temp(Id id) const {
        std::shared_lock lock(mutex_);
        const auto it = temp_.find(id);
        if (it == temp_.end()) return std::nullopt;
        if (const T* value = std::any_cast<T>(&it->second)) return *value;
        return std::nullopt;
    }

    template <class T>
    void insert_temp(Id id, T value) {
        std::unique_lock lock(mutex_);
        temp_.insert_or_assign(id, std::any(std::move(value)));
    }

    // Read, change and store one value under one lock: `update` gets the
    // stored value (or `initial` when absent or of another type) and the
    // result is stored and returned.
    template <class T, class F>
    T update_temp(Id id, T initial, F&& update) {
        std::unique_lock lock(mutex_);
        auto it = temp_.find(id);
        T value = std::move(initial);
        if (it != temp_.end()) {
            if (const T* stored = std::any_cast<T>(&it->second)) value = *stored;
        }
        update(value);
        temp_.insert_or_assign(id, std::any(value));
        return value;
    }

    // Changes the value under `id` in place, under one lock, when there is
    // one of type T; false (and nothing stored) otherwise.
    template <class T, class F>
    bool modify_temp(Id id, F&& change) {
        std::unique_lock lock(mutex_);
        const auto it = temp_.find(id);
        if (it == temp_.end()) return false;
        T* value = std::any_cast<T>(&it->second);
        if (value == nullptr) return false;
        change(*value);
        return true;
    }

    // Removes the value under `id` when it has type T.
    template <class T>
    void remove_temp(Id id) {
        std::unique_lock lock(mutex_);
        const auto it = temp_.find(id);
        if (it != temp_.end() && std::any_cast<T>(&it->second) != nullptr) temp_.erase(it);
    }

    void clear_temp();

    // Persisted values as JSON text under a type name (see persisted.hpp).
    std::optional<std::string> persisted_text(Id id, std::string_view type) const;
    void insert_persisted_text(Id id, std::string type, std::string json);
    void remove_persisted(Id id);

    // All persisted values as one JSON document, entries in identifier
    // order: {"version":1,"values":[{"id":"<16 hex digits>","type":...,"value":...}]}.
    std::string persisted_json() const;
    // Replaces the persisted values by those of a document written by
    // persisted_json(); on an error nothing changes.
    std::expected<void, MemoryError> load_persisted_json(std::string_view text);

  private:
    struct Persisted {
        std::string type;
        std::string json;
    };
    mutable std::shared_mutex mutex_;
    std::map<Id, std::any> temp_;
    std::map<Id, Persisted> persisted_;
};

}  // namespace gui
