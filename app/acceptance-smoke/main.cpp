// acceptance-smoke --output-dir DIR: the acceptance smoke run on its own.
// Every argument goes to the run as it is; it parses them itself.
#include <string_view>
#include <vector>

#include "player_kit/app.hpp"
#include "player_kit/native/proof.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return player_kit::run_acceptance_smoke(player_kit::standalone_descriptor(), args);
}
