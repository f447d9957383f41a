// The bundle in a real third-party host, Debian's Ardour 7: its VST3 scanner
// indexes the bundle, and ardour7-lua runs ardour/session_check.lua on the
// Dummy backend to put the instrument on a MIDI track, set and roll its level,
// save, close and reopen the session. Every test has a private HOME holding
// the bundle in .vst3, Ardour's configuration and its plug-in cache.
//
// Plain build only: a module built with the sanitizers cannot load into a
// host that lacks their runtime. A missing Ardour fails under CI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.hpp"
#include "module_fixture.hpp"
#include "temp_testing/program.hpp"
#include "temp_testing/temp_folder.hpp"

namespace module_test {
namespace {

namespace fs = std::filesystem;

// Debian's layout: the wrapper ardour7-lua on PATH; the scanner and Ardour's
// own libraries in its library folder.
constexpr const char* kArdourLua = "ardour7-lua";
const fs::path kArdourLibraries = "/usr/lib/ardour7";
const fs::path kScanner = kArdourLibraries / "ardour-vst3-scanner";
const fs::path kScript =
    fs::path(VANTORELLE_SOURCE_DIR) / "module/vantorelle-vst3/tests/ardour/session_check.lua";
#if defined(VANTORELLE_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// Each run of an Ardour program is stopped after this long.
constexpr const char* kRunSeconds = "120";

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

std::optional<fs::path> on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Outside its GUI Ardour shows the Dummy backend only when asked to.
constexpr std::string_view kArdourConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
)";

class ArdourHost : public ::testing::Test {
  protected:
    void SetUp() override {
        if (kSanitized) {
            GTEST_SKIP() << "the sanitizer-built module cannot load into Ardour, which lacks the "
                            "sanitizers' runtime; the plain build runs this check";
        }
        std::string missing;
        if (!on_path(kArdourLua)) {
            missing = std::string(kArdourLua) + " is not on PATH";
        } else if (::access(kScanner.c_str(), X_OK) != 0) {
            missing = kScanner.string() + " is missing";
        }
        if (!missing.empty()) {
            missing = "Ardour 7 is not installed (scripts/install-deps installs it): " + missing;
            if (under_ci()) FAIL() << missing;
            GTEST_SKIP() << missing;
        }
        ASSERT_TRUE(home_.ok());
        const fs::path bundle = home_.folder(".vst3") / "Vantorelle.vst3";
        fs::copy(kBundle, bundle, fs::copy_options::recursive);
        // Ardour takes a cached scan only when it is newer than the module; a
        // copy made within the second of the scan would count as changed.
        const auto long_ago = fs::file_time_type::clock::from_sys(
            std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2020} / 1 / 1}});
        for (const auto& entry : fs::recursive_directory_iterator(bundle)) {
            fs::last_write_time(entry.path(), long_ago);
        }
        fs::last_write_time(bundle, long_ago);
        home_.write(".config/ardour7/config", kArdourConfig);
    }

    // `command` with HOME and the XDG folders in the private HOME, stopped
    // after kRunSeconds.
    temp_testing::ProgramRun run(std::vector<std::string> command,
                                 const std::vector<std::string>& environment = {}) const {
        const fs::path& home = home_.path();
        std::vector<std::string> argv = {"env", "HOME=" + home.string(),
                                         "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                         "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                         "XDG_DATA_HOME=" + (home / ".local/share").string()};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {"timeout", "-k", "10", kRunSeconds});
        argv.insert(argv.end(), command.begin(), command.end());
        return temp_testing::run_program(argv);
    }

    temp_testing::ProgramRun scan() const {
        return run({kScanner.string(), "-f", bundle().string()},
                   {"LD_LIBRARY_PATH=" + kArdourLibraries.string()});
    }

    temp_testing::ProgramRun session_check(const std::string& phase) const {
        return run({kArdourLua, kScript.string(), phase, sessions().string(), "Vantorelle",
                    "Tarsel Software"});
    }

    fs::path bundle() const { return home_ / ".vst3/Vantorelle.vst3"; }
    fs::path sessions() const { return home_ / "sessions"; }
    fs::path home() const { return home_.path(); }

  private:
    temp_testing::TempFolder home_{"vantorelle-ardour"};
};

// The scanner exits with 0 even when it cannot load a bundle: it passes by
// what it says and what it caches.
TEST_F(ArdourHost, ScannerIndexesTheOneInstrument) {
    const auto scanned = scan();
    ASSERT_EQ(scanned.status, 0) << scanned.output;
    EXPECT_TRUE(contains(scanned.output, "Found Plugin: Vantorelle")) << scanned.output;
    EXPECT_FALSE(contains(scanned.output, "[ERROR]")) << scanned.output;

    std::vector<fs::path> caches;
    for (const auto& entry : fs::directory_iterator(home() / ".cache/ardour7/vst")) {
        caches.push_back(entry.path());
    }
    ASSERT_EQ(caches.size(), 1u);
    const std::string cache = read_file(caches.front());
    for (const std::string_view attribute : {
             R"(uid="5472736C566E74725675726F7A303031")",
             R"(name="Vantorelle")",
             R"(vendor="Tarsel Software")",
             R"(category="Instrument|Synth")",
             R"(version="0.1.0")",
             R"(sdk-version="VST 3.8.1")",
             R"(n_inputs="0" n_outputs="2" n_aux_inputs="0" n_aux_outputs="0")",
             R"(n_midi_inputs="0" n_midi_outputs="1")",
         }) {
        EXPECT_TRUE(contains(cache, attribute)) << attribute << " in\n" << cache;
    }
    EXPECT_EQ(cache.find("<VST3Info"), cache.rfind("<VST3Info")) << "one class\n" << cache;
}

// The chunks of Ardour's VST3 state container: "VST3", a version, the class
// ID in hex, the offset of the list; at that offset "List", the entry count
// and per entry a four-letter ID, the chunk's offset and size. Empty when the
// container is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> container_chunks(
    const std::vector<std::uint8_t>& bytes, std::string& class_id) {
    const auto text = [&](std::size_t at, std::size_t size) -> std::optional<std::string> {
        if (at > bytes.size() || size > bytes.size() - at) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(bytes.data()) + at, size);
    };
    const auto integer = [&](std::size_t at, std::size_t size) -> std::optional<std::uint64_t> {
        if (at > bytes.size() || size > bytes.size() - at) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
        return value;
    };
    if (text(0, 4) != "VST3" || !text(8, 32) || !integer(40, 8)) return std::nullopt;
    class_id = *text(8, 32);
    const std::uint64_t list = *integer(40, 8);
    if (text(list, 4) != "List" || !integer(list + 4, 4)) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> chunks;
    for (std::uint64_t i = 0; i < *integer(list + 4, 4); ++i) {
        const std::uint64_t at = list + 8 + i * 20;
        const auto id = text(at, 4);
        const auto offset = integer(at + 4, 8);
        const auto size = integer(at + 12, 8);
        if (!id || !offset || !size) return std::nullopt;
        const auto chunk = text(*offset, *size);
        if (!chunk) return std::nullopt;
        chunks.emplace_back(*id, *chunk);
    }
    return chunks;
}

// Replaces the first group of the one match of `pattern` by `value`; false
// when `pattern` does not match exactly once.
bool replace_once(std::string& text, const std::regex& pattern, const std::string& value) {
    std::smatch match;
    if (!std::regex_search(text, match, pattern)) return false;
    const std::string rest = match.suffix();
    if (std::regex_search(rest, pattern)) return false;
    text.replace(static_cast<std::size_t>(match.position(1)),
                 static_cast<std::size_t>(match.length(1)), value);
    return true;
}

// The level set in Ardour reaches the plug-in, and the plug-in's own state,
// saved and restored by Ardour, carries it into the reopened session.
TEST_F(ArdourHost, LevelSurvivesSaveAndReopenInThePluginState) {
    const auto scanned = scan();
    ASSERT_TRUE(contains(scanned.output, "Found Plugin: Vantorelle")) << scanned.output;
    fs::create_directory(sessions());

    const auto created = session_check("create");
    ASSERT_EQ(created.status, 0) << created.output;
    ASSERT_TRUE(contains(created.output, "check: create passed")) << created.output;
    EXPECT_FALSE(contains(created.output, "[ERROR]")) << created.output;

    // Ardour keeps the plug-in's state (IComponent and IEditController) as
    // base64 in the session file.
    const fs::path session_file = sessions() / "check/check.ardour";
    std::string session = read_file(session_file);
    const auto begin = session.find("<chunk>");
    const auto end = session.find("</chunk>");
    ASSERT_NE(begin, std::string::npos) << session;
    ASSERT_NE(end, std::string::npos) << session;
    ASSERT_EQ(begin, session.rfind("<chunk>")) << "one plug-in state\n" << session;
    const auto bytes =
        base::base64_decode(std::string_view(session).substr(begin + 7, end - begin - 7));
    ASSERT_TRUE(bytes);
    std::string class_id;
    const auto chunks = container_chunks(*bytes, class_id);
    ASSERT_TRUE(chunks) << "a malformed state container";
    EXPECT_EQ(class_id, "5472736C566E74725675726F7A303031");
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ((*chunks)[0].first, "Comp");
    EXPECT_EQ((*chunks)[1].first, "Cont");
    // Each is the plug-in's chunk: the document's length, little-endian,
    // then the document.
    for (const auto& [id, chunk] : *chunks) {
        ASSERT_GE(chunk.size(), 4u) << id;
        std::uint32_t length = 0;
        std::memcpy(&length, chunk.data(), 4);
        EXPECT_EQ(length, chunk.size() - 4) << id;
        const auto state = nlohmann::json::parse(chunk.substr(4), nullptr, false);
        ASSERT_FALSE(state.is_discarded()) << id << ": " << chunk;
        EXPECT_EQ(state.value("level", -1.0), 0.5) << id << ": " << chunk;
    }

    // Ardour also writes the parameter's value beside the state. Putting the
    // default (85 %) there leaves the plug-in's state as the only carrier of
    // the level into the reopened session.
    ASSERT_TRUE(replace_once(session, std::regex(R"re(<Port id="0" value="(50)"/>)re"), "85"))
        << session;
    ASSERT_TRUE(replace_once(
        session, std::regex(R"re(<Controllable name="Volume"[^>]* value="(50)" parameter="0"/>)re"),
        "85"))
        << session;
    write_file(session_file, session);

    const auto reopened = session_check("reopen");
    ASSERT_EQ(reopened.status, 0) << reopened.output;
    EXPECT_TRUE(contains(reopened.output, "check: reopened, level 0.500000")) << reopened.output;
    EXPECT_TRUE(contains(reopened.output, "check: reopen passed")) << reopened.output;
    EXPECT_FALSE(contains(reopened.output, "[ERROR]")) << reopened.output;
}

}  // namespace
}  // namespace module_test
