#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace gui {
class Memory;
}

namespace window {

struct StateError {
    enum class Kind { NoFolder, BadName, WriteFailed };
    Kind kind = Kind::NoFolder;
    std::string detail;
    // "no folder for the interface state: neither XDG_DATA_HOME nor HOME is an absolute path",
    // "application name cannot name a folder: {detail}" or
    // "cannot write the interface state: {detail}".
    std::string to_string() const;
    friend bool operator==(const StateError&, const StateError&) = default;
};

// Where the window was and how large its inner area was, in screen pixels.
struct WindowGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool maximized = false;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// Files larger than this are not read.
inline constexpr std::uintmax_t kMaxStateFileBytes = 1024 * 1024;
// A file whose containers nest deeper than this (the whole document counting
// as the first level) is invalid.
inline constexpr std::size_t kMaxStateNesting = 64;

// "<data home>/<application name>/interface-state.json", the data home being
// `xdg_data_home` when it is an absolute path, else "<home>/.local/share".
std::expected<std::filesystem::path, StateError> state_file_path(
    std::string_view app_name, std::optional<std::string_view> xdg_data_home,
    std::optional<std::string_view> home);
// The same with XDG_DATA_HOME and HOME from the environment.
std::expected<std::filesystem::path, StateError> state_file_path(std::string_view app_name);

// What a state file restores.
struct LoadedState {
    // Whether the file was there and valid; otherwise nothing was restored.
    bool restored = false;
    std::optional<WindowGeometry> geometry;
};

// Replaces the persisted values of `memory` and returns the geometry from
// the file. A missing, unreadable, invalid, oversized or too deeply nested
// file leaves the persisted memory empty.
LoadedState load_state(const std::filesystem::path& path, gui::Memory& memory);

// The state as the file holds it.
std::string state_json(const gui::Memory& memory, const std::optional<WindowGeometry>& geometry);

// Writes the file atomically (a temporary file in the same folder, flushed,
// then renamed over it), creating the folder when needed.
std::expected<void, StateError> save_state(const std::filesystem::path& path,
                                           const gui::Memory& memory,
                                           const std::optional<WindowGeometry>& geometry);

}  // namespace window
