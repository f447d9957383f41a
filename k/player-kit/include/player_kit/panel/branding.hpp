#pragma once
// Two passive drawings: the branding plate at the left of the transport
// strip (the artwork blending into the part's colour, the maker line, the
// product name and the badge between double rules) and the in-host status
// strip along the bottom of the workspace (lamp, status, part name, bars).
// Neither handles input. Interface thread only.
#include <cstdint>
#include <string>

#include "gui/geometry.hpp"
#include "player_kit/panel/context.hpp"
#include "vidid/primitives/atlas.hpp"

namespace gui {
class Ui;
}

namespace player_kit {

// The maker's name as the plate spells it out.
inline constexpr const char* kMakerLine = "T A R S E L   S O F T W A R E";

// "Player print" as a one-cell atlas over the PNG bytes built into the
// program, decoded on first use.
const vidid::TextureAtlas& player_print_atlas();

void paint_branding_plate(gui::Ui& ui, gui::Rect rect, const PanelContext& context);
// The same with another artwork atlas (one whose PNG is refused draws none).
void paint_branding_plate(gui::Ui& ui, gui::Rect rect, const PanelContext& context,
                          const vidid::TextureAtlas& artwork);

// The strip's third column: "Preparing" until a score is prepared, else the
// mode, the bar under the playhead and the number of bars (four quarters a
// bar), each number at least two digits.
std::string status_position_text(const PanelContext& context);

void paint_status_strip(gui::Ui& ui, gui::Rect rect, const PanelContext& context);

}  // namespace player_kit
