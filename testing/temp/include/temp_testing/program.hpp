#pragma once
// Runs an outside program from a test: an argument vector, never a shell.
#include <string>
#include <vector>

namespace temp_testing {

struct ProgramRun {
    int status = -1;     // the exit status; -1 when it could not start or did not exit
    std::string output;  // standard output and standard error together
};

// Runs `argv` (argv[0] looked up on PATH) with this process's environment
// and waits for it.
ProgramRun run_program(const std::vector<std::string>& argv);

}  // namespace temp_testing
