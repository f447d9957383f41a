#include "player_kit/dispatch.hpp"

#include "vidid/theme.hpp"

namespace player_kit {

void apply_player_theme(gui::Context& ctx, bool dark) {
    vidid::apply_theme(dark ? vidid::dark_theme() : vidid::light_theme(), ctx, false);
}

}  // namespace player_kit
