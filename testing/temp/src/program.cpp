/*
 * Spawns a program with both output streams on one pipe, reads that pipe to its end, then collects
 * the exit status. Reading comes before waiting because a child that fills the pipe would block
 * and never exit.
 */
#include "temp_testing/program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace temp_testing {

ProgramRun run_program(const std::vector<std::string>& argv) {
    ProgramRun run;
    if (argv.empty()) return run;
    int pipe_ends[2];
    // Close-on-exec keeps the original ends out of the program; the copies made by dup2 stay open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n > 0) {
            run.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_ends[0]);
    // After a failed spawn no writer is left, so the loop above has already ended.
    if (spawned != 0) return run;
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A program ended by a signal keeps status -1.
    if (waited == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace temp_testing
