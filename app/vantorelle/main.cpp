// vantorelle: the program's entry. Everything the command line decides is
// `run_app`'s; its result is the exit status.
#include <string>
#include <vector>

#include "player_kit/app.hpp"
#include "player_kit/native/entry.hpp"
#include "window_icon_asset.hpp"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return player_kit::run_app(player_kit::standalone_descriptor(), window_icon_asset::png(),
                                   player_kit::kAppId, args);
    } catch (...) {
        return 1;
    }
}
