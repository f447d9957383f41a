#pragma once
// Fixtures of the dialog tests: a private bus (failing under CI=true when it
// cannot start), stub dialog tools first on PATH, and a bus address that
// leads nowhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbus_testing/private_bus.hpp"
#include "file_fixtures.hpp"
#include "x11_testing/xvfb.hpp"

namespace player_kit::testing {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A private bus; none (and the test failed or skipped) when it cannot start.
inline std::optional<dbus_testing::PrivateBus> start_bus() {
    auto bus = dbus_testing::PrivateBus::start();
    if (bus) return std::move(*bus);
    if (under_ci()) {
        ADD_FAILURE() << "no private bus: " << bus.error();
    } else {
        GTEST_LOG_(WARNING) << "no private bus: " << bus.error();
    }
    return std::nullopt;
}

// A folder with the named stub tools, made the whole of PATH, and the
// folder where the stubs record their arguments. The bus address points
// nowhere, so no portal answers.
class StubTools {
  public:
    explicit StubTools(const std::vector<std::string>& tools)
        : path_("PATH", bin_.path().c_str()),
          stub_dir_("STUB_DIR", records_.path().c_str()),
          no_bus_("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorelle-bus") {
        const std::string stub =
            std::string(VANTORELLE_SOURCE_DIR) + "/k/player-kit/tests/files/stub_dialog";
        for (const std::string& tool : tools) {
            std::filesystem::create_symlink(stub, bin_ / tool);
        }
    }
    // "path <p>", "exit <n>" or "sleep".
    void set_mode(const std::string& tool, const std::string& mode) {
        write_file(records_ / (tool + ".mode"), mode + "\n");
    }
    std::vector<std::string> arguments(const std::string& tool) const {
        std::vector<std::string> out;
        std::string all = read_file(records_ / (tool + ".args"));
        std::size_t at = 0;
        while (at < all.size()) {
            const std::size_t end = all.find('\n', at);
            out.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    bool ran(const std::string& tool) const {
        return std::filesystem::exists(records_ / (tool + ".args"));
    }
    pid_t pid(const std::string& tool) const {
        return static_cast<pid_t>(std::atoi(read_file(records_ / (tool + ".pid")).c_str()));
    }

  private:
    TempDir bin_;
    TempDir records_;
    x11_testing::ScopedEnv path_;
    x11_testing::ScopedEnv stub_dir_;
    x11_testing::ScopedEnv no_bus_;
};

}  // namespace player_kit::testing
