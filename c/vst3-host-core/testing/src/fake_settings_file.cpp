// Settings files of the fake modules: how a test shapes a fake plug-in that
// runs in another process, where it cannot reach the module's world.
#include <dirent.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "vst3_host/testing/fakes.hpp"

namespace vst3_host::testing {
namespace {

using Json = nlohmann::json;

// Errors in the settings end the process at once, so callers need no error value to pass up; the
// line on stderr carries the reason.
[[noreturn]] void give_up(const std::string& what) {
    std::fprintf(stderr, "fake module: %s\n", what.c_str());
    std::abort();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    give_up(fmt::format("not a hexadecimal digit: {}", c));
}

// Each pair of digits becomes one byte, high digit first: "4a6F" gives 0x4a (4 * 16 + 10), then
// 0x6f. Zero bytes are possible, so the result has to be used by its size and not as a C string.
std::string hex_bytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1]));
    }
    return bytes;
}

// The bytes keep the order in which the digits are written; no field is swapped, so the text must
// follow the uid's order in memory.
vst3::Uid uid_of(const std::string& hex) {
    const std::string bytes = hex_bytes(hex);
    if (bytes.size() != 16) {
        give_up("a class uid needs 32 hexadecimal digits");
    }
    vst3::Uid uid{};
    for (std::size_t i = 0; i < 16; ++i) {
        uid[i] = bytes[i];
    }
    return uid;
}

// An absent key leaves `out` as it was, so whatever the caller put there is the default. A value
// of the wrong type makes get throw, which apply_fake_settings_file turns into give_up.
template <typename T>
void take(const Json& object, const char* name, T& out) {
    if (const auto it = object.find(name); it != object.end()) {
        out = it->get<T>();
    }
}

FakeClass class_of(const Json& item) {
    FakeClass cls;
    cls.role = FakeRole::Component;
    cls.sub_categories = "Instrument";
    // "uid" is the one key a class must have: at() throws when it is missing.
    cls.cid = uid_of(item.at("uid").get<std::string>());
    take(item, "name", cls.name);
    // Read after "name", so it wins when both are given. It can carry bytes that are not valid
    // UTF-8, which JSON text itself cannot hold.
    if (const auto it = item.find("name_hex"); it != item.end()) {
        cls.name = hex_bytes(it->get<std::string>());
    }
    take(item, "vendor", cls.vendor);
    take(item, "version", cls.version);
    take(item, "sub_categories", cls.sub_categories);
    take(item, "category", cls.category);
    std::string role = "component";
    take(item, "role", role);
    // A role other than "single" or "controller" falls back to Component without an error.
    cls.role = role == "single"       ? FakeRole::SingleObject
               : role == "controller" ? FakeRole::Controller
                                      : FakeRole::Component;
    return cls;
}

}  // namespace

FakeProcessActions apply_fake_settings_file(FakeWorld& world, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened leaves the world untouched and asks for no actions; only a file
    // that exists but is malformed is fatal.
    if (!in) {
        return {};
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next check
    // reports with the file's name.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        give_up(fmt::format("settings file {} does not parse", file));
    }
    try {
        FakeSettings& settings = world.settings;
        take(json, "level", settings.factory_level);
        take(json, "factory_vendor", settings.factory_vendor);
        if (json.contains("class_count")) {
            settings.class_count = json.at("class_count").get<std::int32_t>();
        }
        if (json.contains("program_count")) {
            settings.program_count = json.at("program_count").get<std::int32_t>();
        }
        take(json, "program_list_id", settings.program_list_id);
        take(json, "unit_info", settings.unit_info);
        take(json, "crash_in_get_class_info", settings.crash_in_get_class_info);
        take(json, "hang_in_count_classes", settings.hang_in_count_classes);
        // "classes" replaces the classes already in the world, while "generate_classes" below
        // appends, so a file may use both.
        if (const auto it = json.find("classes"); it != json.end()) {
            settings.classes.clear();
            for (const Json& item : *it) {
                settings.classes.push_back(class_of(item));
            }
        }
        if (const auto it = json.find("generate_classes"); it != json.end()) {
            const int count = it->get<int>();
            for (int i = 0; i < count; ++i) {
                FakeClass cls;
                // Uids start at 1 and names at 0: a count of 2 gives "Class 0" with a uid ending
                // in 01 and "Class 1" with one ending in 02.
                cls.cid = uid_of(fmt::format("{:032x}", i + 1));
                cls.name = fmt::format("Class {}", i);
                cls.sub_categories = "Instrument";
                settings.classes.push_back(std::move(cls));
            }
        }
        if (const auto it = json.find("programs"); it != json.end()) {
            for (const Json& item : *it) {
                FakeProgram program;
                take(item, "name", program.name);
                take(item, "category", program.category);
                take(item, "name_fails", program.name_fails);
                settings.programs.push_back(std::move(program));
            }
        }
        if (const auto it = json.find("answers"); it != json.end()) {
            // A key may be a plain method name or "method#index", the two forms that
            // FakeWorld::result_of looks up.
            for (const auto& [method, result] : it->items()) {
                world.answer(method, result.get<vst3::tresult>());
            }
        }
        FakeProcessActions actions;
        take(json, "leave_process_pid_file", actions.leave_process_pid_file);
        take(json, "descriptor_listing_file", actions.descriptor_listing_file);
        return actions;
    } catch (const std::exception& error) {
        give_up(fmt::format("settings file {}: {}", file, error.what()));
    }
}

void run_fake_process_actions(const FakeProcessActions& actions) {
    if (!actions.descriptor_listing_file.empty()) {
        std::string listing;
        DIR* folder = opendir("/proc/self/fd");
        if (folder == nullptr) {
            give_up("cannot list /proc/self/fd");
        }
        // Reading the folder opens a descriptor of its own, which is left out so that the listing
        // shows just what the process held before.
        const int own = dirfd(folder);
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || std::atoi(name.c_str()) == own) {
                continue;
            }
            char target[4096];
            // readlink adds no terminating zero, so the string below is built from the returned
            // length; a link that cannot be read is listed as "?".
            const ssize_t n =
                readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
            listing += fmt::format("{} {}\n", name,
                                   n < 0 ? "?" : std::string(target, static_cast<std::size_t>(n)));
        }
        closedir(folder);
        std::ofstream(actions.descriptor_listing_file, std::ios::binary) << listing;
    }
    if (!actions.leave_process_pid_file.empty()) {
        const pid_t pid = fork();
        if (pid < 0) {
            give_up("fork failed");
        }
        if (pid == 0) {
            // The child stays until a signal kills it, holding the descriptors it inherited. pause
            // returns after a handled signal, hence the loop.
            for (;;) {
                pause();
            }
        }
        std::ofstream(actions.leave_process_pid_file, std::ios::binary) << pid << '\n';
    }
}

}  // namespace vst3_host::testing
