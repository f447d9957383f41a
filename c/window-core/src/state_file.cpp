/*
 * Carries the interface memory and the window geometry from one run to the next in a JSON file.
 * state_file_path derives the path from the environment, save_state puts the text from state_json
 * in place by renaming a finished temporary file, and load_state takes the same document apart and
 * hands its memory part to gui::Memory. Loading reports no cause: a file that fails a check counts
 * as no file. Failed system calls while saving come back as a StateError.
 */
#include "window/state_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "gui/memory.hpp"

namespace window {

std::string StateError::to_string() const {
    switch (kind) {
        case Kind::NoFolder:
            return "no folder for the interface state: neither XDG_DATA_HOME nor HOME is an "
                   "absolute path";
        case Kind::BadName:
            return "application name cannot name a folder: " + detail;
        case Kind::WriteFailed:
            return "cannot write the interface state: " + detail;
    }
    // Reached when kind matches no case above; the text is then empty.
    return {};
}

// Takes the two variables as arguments, so the choice depends on nothing else. For "demo" with no
// XDG_DATA_HOME and HOME=/home/u the result is /home/u/.local/share/demo/interface-state.json.
std::expected<std::filesystem::path, StateError> state_file_path(
    std::string_view app_name, std::optional<std::string_view> xdg_data_home,
    std::optional<std::string_view> home) {
    // The name becomes one folder below the data home, never a path of its own.
    if (app_name.empty() || app_name == "." || app_name == ".." ||
        app_name.find('/') != std::string_view::npos ||
        app_name.find('\0') != std::string_view::npos) {
        return std::unexpected(StateError{StateError::Kind::BadName, std::string(app_name)});
    }
    std::filesystem::path base;
    // An empty or relative value counts as unset and falls through to HOME, so the path never
    // depends on the current folder. The empty test must come first, as front() needs a character.
    if (xdg_data_home && !xdg_data_home->empty() && xdg_data_home->front() == '/') {
        base = std::filesystem::path(*xdg_data_home);
    } else if (home && !home->empty() && home->front() == '/') {
        base = std::filesystem::path(*home) / ".local" / "share";
    } else {
        return std::unexpected(StateError{StateError::Kind::NoFolder, {}});
    }
    // Joining an absolute path would drop base; the check for '/' above rules that out.
    return base / std::filesystem::path(app_name) / "interface-state.json";
}

std::expected<std::filesystem::path, StateError> state_file_path(std::string_view app_name) {
    const auto env = [](const char* name) -> std::optional<std::string_view> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        // A view of the environment's own text, used up before this call returns.
        return std::string_view(value);
    };
    return state_file_path(app_name, env("XDG_DATA_HOME"), env("HOME"));
}

namespace {

// Counts the bytes as they arrive, since the file can grow after load_state has asked for its
// size.
std::optional<std::string> read_limited(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[16384];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and ends the loop; gcount still gives its bytes, so
        // they are appended first.
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxStateFileBytes) return std::nullopt;
    }
    // Reaching the end sets failbit too, so only badbit tells a read error.
    if (in.bad()) return std::nullopt;
    return text;
}

// The parser stores non-negative integers as unsigned. They are compared as such, because a value
// of 2^63 or more would turn negative as int64. 3000000000 is refused, and so is 1.0, which is a
// float.
std::optional<std::int32_t> int32_of(const nlohmann::json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > 2147483647u) return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < -2147483648LL || v > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<WindowGeometry> geometry_of(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    WindowGeometry g;
    // fields and names pair up by index, so both must keep the same order.
    std::int32_t* fields[] = {&g.x, &g.y, &g.width, &g.height};
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const auto it = object.find(names[i]);
        if (it == object.end()) return std::nullopt;
        const auto v = int32_of(*it);
        if (!v) return std::nullopt;
        *fields[i] = *v;
    }
    // A position may be negative, a size must be at least 1.
    if (g.width <= 0 || g.height <= 0) return std::nullopt;
    const auto max = object.find("maximized");
    if (max == object.end() || !max->is_boolean()) return std::nullopt;
    g.maximized = max->get<bool>();
    return g;
}

}  // namespace

LoadedState load_state(const std::filesystem::path& path, gui::Memory& memory) {
    // Anything wrong with the file leaves an empty memory: the program starts afresh.
    const auto start_empty = [&memory] {
        (void)memory.load_persisted_json(R"({"version":1,"values":[]})");
        return LoadedState{};
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing file sets ec, so a first run starts empty here.
    if (ec || size > kMaxStateFileBytes) return start_empty();
    const std::optional<std::string> text = read_limited(path);
    if (!text) return start_empty();
    // Writing the values back out recurses once per level, so a file nested
    // deeper than any state we write is refused before that.
    bool too_deep = false;
    // The outermost container has depth 0: with a limit of N, N nested containers pass and the
    // next one sets the flag. Returning true keeps every element; the refusal waits until the
    // parse is over.
    const nlohmann::json::parser_callback_t depth_check =
        [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            // A container starts with the count of those around it.
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            if (opens && depth >= static_cast<int>(kMaxStateNesting)) too_deep = true;
            return true;
        };
    // With false as last argument, malformed text gives a discarded value instead of an exception.
    const nlohmann::json doc = nlohmann::json::parse(*text, depth_check, false);
    if (too_deep || doc.is_discarded() || !doc.is_object()) return start_empty();
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1)
        return start_empty();
    const auto mem = doc.find("memory");
    if (mem == doc.end() || !mem->is_object()) return start_empty();
    std::optional<WindowGeometry> geometry;
    const auto win = doc.find("window");
    // null or a missing key means no stored geometry. A window that is present but malformed
    // refuses the whole file, its memory included.
    if (win != doc.end() && !win->is_null()) {
        geometry = geometry_of(*win);
        if (!geometry) return start_empty();
    }
    // The geometry has been judged by now, so memory never takes values from a file that is then
    // refused for its window.
    if (!memory.load_persisted_json(mem->dump())) return start_empty();
    return LoadedState{true, geometry};
}

std::string state_json(const gui::Memory& memory, const std::optional<WindowGeometry>& geometry) {
    nlohmann::json doc = nlohmann::json::object();
    doc["version"] = 1;
    // Parsed and nested as an object, not stored as a string, because load_state asks for an
    // object here.
    doc["memory"] = nlohmann::json::parse(memory.persisted_json());
    if (geometry) {
        doc["window"] = {{"x", geometry->x},
                         {"y", geometry->y},
                         {"width", geometry->width},
                         {"height", geometry->height},
                         {"maximized", geometry->maximized}};
    } else {
        doc["window"] = nullptr;
    }
    return doc.dump();
}

std::expected<void, StateError> save_state(const std::filesystem::path& path,
                                           const gui::Memory& memory,
                                           const std::optional<WindowGeometry>& geometry) {
    const auto fail = [&path](const std::string& what) {
        return std::unexpected(
            StateError{StateError::Kind::WriteFailed, path.string() + ": " + what});
    };
    const std::string text = state_json(memory, geometry);
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    // In the target's own folder, because rename cannot cross file systems. mkostemp replaces the
    // X's in place, so pattern then holds the real name for unlink and rename.
    std::string pattern = (folder / ".interface-state-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    std::size_t written = 0;
    // write may take only part: if 4096 of 10000 bytes go out, the next round starts at 4096 with
    // 5904 left.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before close and unlink, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(pattern.c_str());
            return fail(why);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        ::unlink(pattern.c_str());
        return fail(why);
    }
    // A late write error can still show up here. The descriptor is not closed a second time.
    if (::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(pattern.c_str());
        return fail(why);
    }
    // Replaces an existing file in one step: a reader finds the old state or the new one, never a
    // part.
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(pattern.c_str());
        return fail(why);
    }
    return {};
}

}  // namespace window
