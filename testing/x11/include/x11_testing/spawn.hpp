#pragma once
// Starting the test servers' processes.
#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace x11_testing {

// Starts `args` (the program looked up in PATH) with its standard streams on
// /dev/null and, when `fd3` is not negative, that descriptor as its
// descriptor 3. The child is killed when the thread that started it ends
// (PR_SET_PDEATHSIG): a test process that dies without its destructors (an
// X error's exit, a crash, a timeout's kill) leaves no server behind. The
// error is the errno value of the failed start.
std::expected<pid_t, int> spawn_tied(std::vector<std::string> args, int fd3);

// Reads one line (without its line feed) that a started server reports on
// `fd`, waiting at most `timeout_ms` for each byte; none when the descriptor
// closes, fails or stays silent before the line ends.
std::optional<std::string> read_reported_line(int fd, int timeout_ms);

}  // namespace x11_testing
