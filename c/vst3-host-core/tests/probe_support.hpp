#pragma once
// Real probe children for tests: the probe program (the probe modes behind a
// plain main), the scripted child, copies of fake bundles reshaped by a
// settings file, and a runner that starts the probe program with a chosen
// standard input and collects its status and whatever it wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_module_counters.hpp"
#include "temp_testing/temp_folder.hpp"
#include "vst3_host/discovery/scanner.hpp"

namespace vst3_host::test {

namespace fs = std::filesystem;

// Every test that starts children calls this first: no core files from the
// crash cases, and processes orphaned by a child (such as one a fake module
// left running) are adopted by this process, so a test can reap them.
inline void prepare_for_children() {
    const rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

inline ProbeSettings probe_child_settings(
    std::chrono::nanoseconds time_out = std::chrono::seconds(8)) {
    return ProbeSettings{VANTORELLE_PROBE_CHILD, time_out};
}

inline ProbeSettings scripted_child_settings(
    std::chrono::nanoseconds time_out = std::chrono::seconds(8)) {
    return ProbeSettings{VANTORELLE_SCRIPTED_CHILD, time_out};
}

// A bundle `name` under `root` whose module is the fake bundle `base`'s
// module (a link to it), shaped by `settings` (a fake-settings.json text;
// none when empty) and with an identity file naming `product` when given.
inline fs::path fake_bundle_copy(const fs::path& root, const std::string& name,
                                 const std::string& settings = {}, const std::string& product = {},
                                 const std::string& base = "FakeKeys") {
    const fs::path bundle = root / (name + ".vst3");
    fs::create_directories(bundle / "Contents" / "x86_64-linux");
    fs::create_symlink(fake_module(base), bundle / "Contents" / "x86_64-linux" / (name + ".so"));
    if (!settings.empty() || !product.empty()) {
        fs::create_directories(bundle / "Contents" / "Resources");
    }
    if (!settings.empty()) {
        std::ofstream(bundle / "Contents" / "Resources" / "fake-settings.json") << settings;
    }
    if (!product.empty()) {
        std::ofstream(bundle / "Contents" / "Resources" / "build.json")
            << R"({"schema":"tarsel.vst3-bundle.v1","product":")" << product << "\"}";
    }
    return bundle;
}

// A script for the scripted child, as a loose module file (its own module).
inline fs::path child_script(const fs::path& file, const std::string& commands,
                             const std::string& payload = {}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << commands << "\n--\n" << payload;
    return file;
}

inline WaitStatus status_of(int raw) {
    if (WIFEXITED(raw)) {
        return WaitStatus::exited(WEXITSTATUS(raw));
    }
    return WaitStatus::signaled(WTERMSIG(raw), WCOREDUMP(raw));
}

// How the probe program's standard input is set up.
enum class Input { Channel, Pipe, File, Terminal };

struct ChildRun {
    WaitStatus status;
    std::string written;  // what arrived on the scan channel
};

// Runs the probe program with `arguments` to its end.
inline ChildRun run_probe_child(const std::vector<std::string>& arguments,
                                Input input = Input::Channel) {
    ChildRun run;
    ChildCommand command(VANTORELLE_PROBE_CHILD, arguments);
    OwnedFd channel;
    OwnedFd keep;  // the other end of a pipe, or the terminal's master side
    switch (input) {
        case Input::Channel: {
            auto opened = open_scan_channel(command);
            if (!opened) {
                ADD_FAILURE() << opened.error().message();
                return run;
            }
            channel = std::move(*opened);
            break;
        }
        case Input::Pipe: {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) {
                ADD_FAILURE() << "pipe";
                return run;
            }
            command.set_stdin(OwnedFd(ends[0]));
            keep.reset(ends[1]);
            break;
        }
        case Input::File: {
            std::string name = (temp_testing::temp_root() / "vst3-probe-input-XXXXXX").string();
            const int fd = mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0) {
                ADD_FAILURE() << "mkostemp";
                return run;
            }
            unlink(name.c_str());
            command.set_stdin(OwnedFd(fd));
            break;
        }
        case Input::Terminal: {
            const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
                ADD_FAILURE() << "no pseudo-terminal";
                return run;
            }
            keep.reset(master);
            const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (slave < 0 || !isatty(slave)) {
                ADD_FAILURE() << "no terminal side";
                return run;
            }
            command.set_stdin(OwnedFd(slave));
            break;
        }
    }
    const auto pid = command.spawn();
    if (!pid) {
        ADD_FAILURE() << pid.error().message();
        return run;
    }
    if (channel) {
        char piece[65536];
        for (;;) {
            const ssize_t got = read(channel.get(), piece, sizeof piece);
            if (got > 0) {
                run.written.append(piece, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno == EAGAIN) {
                pollfd wait{channel.get(), POLLIN, 0};
                poll(&wait, 1, 1000);
            } else if (errno != EINTR) {
                ADD_FAILURE() << "read failed";
                break;
            }
        }
    }
    int raw = 0;
    while (waitpid(*pid, &raw, 0) < 0 && errno == EINTR) {
    }
    run.status = status_of(raw);
    return run;
}

}  // namespace vst3_host::test
