#pragma once
// Tests wait for what they check, never for a fixed time: `wait_until` polls
// an observable condition (a count, a flag, a state) until it holds or a
// generous bound passes, so a slow machine or a sanitizer only makes a test
// slower, and a fault that comes late is still seen.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace wait_testing {

// Long enough for any step of any test under ThreadSanitizer on a loaded
// machine; a test that needs it has failed.
inline constexpr std::chrono::seconds kBound{20};

// True as soon as `done()` holds; false when it still does not after `bound`.
template <class Done>
bool wait_until(Done&& done, std::chrono::milliseconds bound = kBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        // The poll's pace, not a wait for the effect itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the kernel says of this process's threads, found by the name they
// carry (cut to Linux's 15 bytes): it shows that another thread reached a
// wait, which nothing in the code under test may otherwise show.
namespace detail {

template <class Read>
auto read_task(std::string_view name, Read&& read) -> decltype(read(std::filesystem::path())) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string comm_name;
        if (std::getline(comm, comm_name) && comm_name == name) return read(task.path());
    }
    return std::nullopt;
}

}  // namespace detail

// The state letter of the thread named `name` ('R' running, 'S' asleep in a
// wait, 'D' in an uninterruptible one ...); none when no such thread runs.
inline std::optional<char> thread_state(std::string_view name) {
    return detail::read_task(name, [](const std::filesystem::path& task) -> std::optional<char> {
        std::ifstream stat(task / "stat");
        std::string line;
        std::getline(stat, line);
        // "tid (comm) S ...": the comm may hold spaces and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
        return line[close + 2];
    });
}

// The state letter of this process's thread `tid` (gettid()); none when it
// is gone.
inline std::optional<char> thread_state_of(long tid) {
    std::ifstream stat(std::filesystem::path("/proc/self/task") / std::to_string(tid) / "stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
    return line[close + 2];
}

// True while the thread named `name` sleeps in a wait (a lock, a condition,
// a blocking call).
inline bool thread_asleep(std::string_view name) {
    return thread_state(name) == 'S';
}

// How often the thread named `name` went to sleep on its own (its voluntary
// context switches): each turn of a loop that waits adds at least one.
inline std::optional<std::uint64_t> thread_sleeps(std::string_view name) {
    return detail::read_task(name,
                             [](const std::filesystem::path& task) -> std::optional<std::uint64_t> {
                                 std::ifstream status(task / "status");
                                 constexpr std::string_view kKey = "voluntary_ctxt_switches:";
                                 for (std::string line; std::getline(status, line);) {
                                     if (line.starts_with(kKey))
                                         return std::stoull(line.substr(kKey.size()));
                                 }
                                 return std::nullopt;
                             });
}

}  // namespace wait_testing
