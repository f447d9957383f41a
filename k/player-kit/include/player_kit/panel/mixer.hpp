#pragma once
// The drum mixer: six channel strips (name button, level fader, pan knob,
// solo and mute) that edit the take's kit mix in place, and the rack toggle
// at the right end of the menu bar that opens and closes the sound drawer in
// which the mixer replaces the playing-style panels. Interface thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/geometry.hpp"
#include "gui/id.hpp"
#include "player/session/document.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/context.hpp"
#include "vidid/text/kit_texts.hpp"

namespace gui {
class Context;
class Ui;
}  // namespace gui

namespace player_kit {

struct MixerChannel {
    std::string_view key;  // text key of the channel's name
    std::uint8_t note;     // General MIDI drum note auditioned by its name button
};

inline constexpr std::array<MixerChannel, player::kKitChannelCount> kMixerChannels = {{
    {"bassDrum", 36},
    {"snare", 38},
    {"hats", 42},
    {"toms", 45},
    {"ride", 51},
    {"crash", 49},
}};

// A level as the mixer writes it: "−∞" at -60 and below, else the signed
// decibels ("+12 dB", "+0 dB", "-12 dB").
std::string level_text(std::int8_t db);

// The pan knob's hover text: "Kick · Pan   +20".
std::string pan_hover_text(const PanelContext& context, std::string_view name, std::int8_t pan);

// The keyboard's step of a level or pan: the kit's arrow-key value change
// times 200 rounded half away from zero, at least 1 in its direction.
int key_step(float delta);

void draw_kit_mixer(gui::Ui& ui, gui::Rect rect, const PanelContext& context, TakeSnapshot& take,
                    std::optional<PlayerAction>& action);

// The drawer flag's identifier for a part kind.
gui::Id sound_drawer_id(player::Role role);
void set_sound_drawer_open(gui::Context& ctx, player::Role role, bool open);
bool sound_drawer_is_open(gui::Context& ctx, player::Role role);

// Drawn by the menu bar at the right end of its row.
void draw_rack_toggle(gui::Ui& ui, player::Role role, const vidid::TextCatalog& catalog);

}  // namespace player_kit
