/*
 * Draws the kit mixer, one column per drum channel, and the toggle that opens it. draw_kit_mixer
 * hands each column's channel to the button, fader, knob and switch helpers, which edit the take's
 * settings in place while they paint. It then compares the channels with a copy made beforehand
 * and reports a difference as a single ApplySettings action. Whether the drawer is open is kept
 * apart from the take, in the GUI context's temporary memory under an id made from the role, and
 * draw_rack_toggle reads and flips it there.
 */
#include "player_kit/panel/mixer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "controls.hpp"
#include "gui/ui.hpp"
#include "vidid/fonts.hpp"
#include "vidid/theme.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

// The bottom of the fader range, -60, reads as minus infinity instead of a number. Other values
// carry a sign, so 0 becomes "+0 dB".
std::string level_text(std::int8_t db) {
    if (db <= -60) return "\u2212\u221E";
    return fmt::format("{:+d} dB", db);
}

std::string pan_hover_text(const PanelContext& context, std::string_view name, std::int8_t pan) {
    return fmt::format("{} · {}   {:+d}", name, text(context, "pan"), pan);
}

// Turns a fractional key movement into whole units, at least one for any non-zero delta. A delta
// of 0.01 gives 2, while 0.001 scales to 0.2, rounds to 0 and is raised to 1; without that, small
// key movements would do nothing.
int key_step(float delta) {
    const float scaled = delta * 200.0f;
    int step = base::round_sat<int>(scaled);
    if (step == 0 && scaled != 0.0f) step = scaled > 0.0f ? 1 : -1;
    return step;
}

namespace {

constexpr gui::Color32 kMixerPlate = rgb(0x302E2E);

// Adds a key step to a channel value, saturating, within [low, high].
std::int8_t stepped(std::int8_t value, int step, int low, int high) {
    // The limits passed in must fit in int8_t, since the clamp is what keeps the narrowing cast
    // from changing the value.
    return static_cast<std::int8_t>(std::clamp(base::sat_add<int>(value, step), low, high));
}

// Returns 0 when the control lacks focus or keys are not usable, which callers treat as no change.
int keyboard_step(gui::Ui& ui, const gui::Response& r) {
    if (!r.has_focus || !keys_usable(ui)) return 0;
    return key_step(vidid_studio::arrow_key_value_delta(ui, r));
}

// The x positions of one column, filled in by draw_kit_mixer: ri is the left edge, ei the right
// edge, and ai the split between the fader on the left and the knob and switches on the right.
struct Column {
    float ri = 0.0f;
    float ei = 0.0f;
    float ai = 0.0f;
};

// A click leaves the channel settings alone and just requests a short audition of the channel's
// note through action. Any channel edit in the same frame replaces that request, because
// draw_kit_mixer writes action after all columns are done.
void name_button(gui::Ui& ui, const gui::Painter& p, const PanelContext& context,
                 const MixerChannel& channel, std::string_view name, const Column& c, float y0,
                 std::optional<PlayerAction>& action) {
    const gui::Rect face = rect(c.ri + 4.0f, y0 + 6.0f, c.ei - 4.0f, y0 + 29.0f);
    const gui::Response r =
        ui.interact(face, ui.id().with_all("hit-channel", channel.note), gui::Sense::click_only());
    const bool lit = r.hovered || r.has_focus;
    // The shadow sits one unit lower than the face painted over it, so just its bottom edge shows.
    p.rect_filled(rect(c.ri + 4.0f, y0 + 7.0f, c.ei - 4.0f, y0 + 30.0f), gui::CornerRadius::same(2),
                  gui::Color32::premultiplied(0, 0, 0, 120));
    p.rect_filled(face, gui::CornerRadius::same(1), lit ? kAmber : rgb(0xE0D3AD));
    vidid_studio::paint_fitted_label(
        p, rect(face.min.x + 3.0f, face.min.y, face.max.x - 3.0f, face.max.y), name,
        proportional(13.5f), lit ? rgb(0x2F140D) : rgb(0x30251C));
    if (r.clicked()) {
        player::AuditionEvent event;
        event.duration_ms = 350;
        event.pitch = channel.note;
        event.string = 0;
        event.velocity = 95;
        action = PlayerAction::audition_note(event);
    }
    const std::string_view press = text(context, "press");
    show_hover_text(r, std::string(press));
    describe(r, gui::AccessRole::Button, fmt::format("{} · {}", name, press));
    hover_cursor(r, gui::CursorIcon::PointingHand);
}

// Pointer and keyboard edits are applied before painting, so the cap, the level text and the
// accessibility value all show the new level in the same frame. The widget id is built from name,
// so channel names must differ for their faders to stay separate.
void level_fader(gui::Ui& ui, const gui::Painter& p, const PanelContext& context,
                 const vidid_studio::ControlFace& face, player::Channel& ch, std::string_view name,
                 const Column& c, float y0, float y1) {
    const float top = y0 + 34.0f;
    const float bottom = y1 - 23.0f;
    // The pointer range is 24 units shorter than the slot, leaving 12 at each end for the cap.
    const float travel = bottom - top - 24.0f;
    const float mid = (top + bottom) / 2.0f;
    // The hit area also covers the level text below the slot; a press there falls below the travel
    // and clamps to -60.
    const gui::Rect area = rect(c.ri + 1.0f, top, c.ai - 1.0f, y1 - 6.0f);
    const gui::Response r =
        ui.interact(area, ui.id().with_all("volume", name), gui::Sense::click_and_drag());
    // Has to be tested before the pointer branch: a double click is also a click, and would
    // otherwise set the level under the pointer instead of resetting to 0 dB.
    if (r.clicked() && r.double_clicked()) {
        ch.db = 0;
    } else if (r.interact_pointer_pos && (r.clicked_by[0] || r.dragged) && travel > 0.0f) {
        // A fader too short for its cap has no travel to map the pointer on.
        const float y = layer_point(ui, *r.interact_pointer_pos).y;
        // Maps the travel onto 72 dB, with +12 at the top and -60 at the bottom. A pointer at mid
        // gives 0.5 * 72 - 60 = -24.
        const int db = base::round_sat<int>(((mid - y) / travel + 0.5f) * 72.0f - 60.0f);
        ch.db = static_cast<std::int8_t>(std::clamp(db, -60, 12));
    }
    if (const int step = keyboard_step(ui, r); step != 0) ch.db = stepped(ch.db, step, -60, 12);

    vidid_studio::ControlFace fader_face = face;
    fader_face.trim_color = ch.mute ? rgb(0xBC351C) : rgb(0x242428);
    vidid_studio::paint_fader(p, rect(c.ri + 1.0f, top, c.ai - 1.0f, bottom), 0, fader_face, travel,
                              (static_cast<float>(ch.db) + 60.0f) / 72.0f);
    const float fader_x = (c.ri + 1.0f + c.ai - 1.0f) / 2.0f;
    // Marks 0 dB: (0 + 60) / 72 is five sixths of the travel, which is one third of it above mid.
    p.circle_filled({fader_x - 17.0f, mid - travel / 3.0f}, 1.8f, kAmber);
    const std::string level = level_text(ch.db);
    vidid_studio::paint_fitted_label(p, rect(c.ri + 1.0f, bottom, c.ai - 1.0f, y1 - 6.0f), level,
                                     proportional(11.0f),
                                     r.hovered || r.has_focus ? kAmber : kCream);
    const std::string label = fmt::format("{} · {}", name, text(context, "gain"));
    show_hover_text(r, label);
    describe(r, gui::AccessRole::Slider, label, false, level);
    hover_cursor(r, gui::CursorIcon::ResizeVertical);
}

// Works like level_fader, but a drag is relative: it adds the pointer's movement to the current
// pan, so pressing the knob does not make it jump. A double click returns it to centre.
void pan_knob(gui::Ui& ui, const gui::Painter& p, const PanelContext& context,
              const vidid_studio::ControlFace& face, player::Channel& ch, std::string_view name,
              gui::Rect area) {
    const gui::Response r =
        ui.interact(area, ui.id().with_all("pan", name), gui::Sense::click_and_drag());
    if (r.clicked() && r.double_clicked()) {
        ch.pan = 0;
    } else if (r.dragged) {
        const gui::Vec2 d = layer_pointer_delta(ui);
        // Moving right or up raises the value, as y grows downward. From 0, a drag of 20 units to
        // the right gives 27.
        const int pan = base::round_sat<int>(static_cast<float>(ch.pan) + (d.x - d.y) * 1.35f);
        ch.pan = static_cast<std::int8_t>(std::clamp(pan, -100, 100));
    }
    if (const int step = keyboard_step(ui, r); step != 0) ch.pan = stepped(ch.pan, step, -100, 100);

    const float size = std::clamp(std::min(area.width(), area.height()) - 17.0f, 22.0f, 33.0f);
    vidid_studio::ControlFace knob_face = face;
    knob_face.accent_color = kMint;
    // Maps -100..100 onto the knob's 0..1 range, so centre pan is 0.5.
    vidid_studio::paint_knob_with_scale(p, area, 7, knob_face, true, size,
                                        static_cast<float>(ch.pan) / 200.0f + 0.5f);
    if (r.has_focus) {
        p.circle_stroke(center(area), size / 2.0f + 1.0f, gui::Stroke{1.0f, kCream});
    }
    const std::string label = fmt::format("{} · {}", name, text(context, "pan"));
    show_hover_text(r, pan_hover_text(context, name, ch.pan));
    describe(r, gui::AccessRole::Slider, label, false, fmt::format("{:+d}", ch.pan));
    hover_cursor(r, gui::CursorIcon::ResizeHorizontal);
}

// Serves both solo and mute; flag refers straight into the channel, so a click changes the take at
// once. The id combines note and letter, which keeps the two switches of one channel apart as well
// as the same switch on different channels.
void switch_band(gui::Ui& ui, const gui::Painter& p, const PanelContext& context, bool& flag,
                 std::string_view letter, std::string_view key, gui::Color32 lit_color,
                 std::uint8_t note, std::string_view name, gui::Rect band) {
    const gui::Response r =
        ui.interact(band, ui.id().with_all(std::uint64_t{note}, letter), gui::Sense::click_only());
    if (r.clicked()) flag = !flag;
    // The LED sits 8 units right of centre, and the letter's box ends 9 units before the LED's
    // centre.
    const float led_x = (band.min.x + band.max.x) / 2.0f + 8.0f;
    const float led_y = center(band).y;
    vidid_studio::paint_fitted_label(p, rect(band.min.x, band.min.y, led_x - 9.0f, band.max.y),
                                     letter, proportional(12.0f), flag ? lit_color : kCream);
    const float radius = std::clamp(0.255f * band.height(), 5.5f, 7.6f);
    p.circle_filled({led_x, led_y}, radius + 2.0f, rgb(0x171819));
    p.circle_stroke({led_x, led_y}, radius + 1.0f,
                    gui::Stroke{1.0f, r.hovered || r.has_focus ? kCream : rgb(0x908673)});
    vidid_studio::paint_led(p, lit_color, flag, led_x, led_y, radius - 0.7f);
    const std::string label = fmt::format("{} · {}", name, text(context, key));
    show_hover_text(r, label);
    describe(r, gui::AccessRole::Checkbox, label, flag);
    hover_cursor(r, gui::CursorIcon::PointingHand);
}

}  // namespace

// Edits take directly. action is written only on a click or a channel change, so a value the
// caller passed in otherwise survives.
void draw_kit_mixer(gui::Ui& ui, gui::Rect r, const PanelContext& context, TakeSnapshot& take,
                    std::optional<PlayerAction>& action) {
    const gui::Painter p = ui.painter().with_clip(r);
    const vidid_studio::ControlFace face = instrument_panel_style(context);
    vidid_studio::paint_hardware_plate(vidid_studio::plate_style(kMixerPlate, 1), p, r);
    const float x0 = r.min.x;
    const float y0 = r.min.y;
    const float y1 = r.max.y;
    // Six equal columns with 9 units of margin at both sides: a width of 612 gives cw = 100, the
    // first column starting at 9 and the last ending at 603.
    const float cw = (r.width() - 12.0f) / 6.0f;
    const float h = y0 + 33.0f;
    const float e = y1 - 5.0f;
    // The knob takes the upper 48% of the space between h and e. Solo and mute share the rest
    // equally, one unit below it.
    const float s = h + 0.48f * (e - h);
    const float m = s + 1.0f;
    const float o = (e - m) / 2.0f;

    player::KitMix& mix = take.settings.sound.kit;
    // A copy, not a reference: the helpers change mix.channels in place, and the comparison after
    // the loop needs the old values.
    const auto before = mix.channels;
    for (std::size_t i = 0; i < kMixerChannels.size(); ++i) {
        Column c;
        c.ri = x0 + 9.0f + static_cast<float>(i) * cw;
        c.ei = c.ri + cw - 6.0f;
        c.ai = c.ri + 0.562f * (c.ei - c.ri);
        if (i >= 1) {
            p.line_segment({c.ri - 3.0f, y0 + 6.0f}, {c.ri - 3.0f, y1 - 6.0f},
                           gui::Stroke{1.0f, kDivider});
        }
        const MixerChannel& channel = kMixerChannels[i];
        const std::string_view name = text(context, channel.key);
        // Channels are matched by position, so kMixerChannels and mix.channels must keep the same
        // order.
        player::Channel& ch = mix.channels[i];
        name_button(ui, p, context, channel, name, c, y0, action);
        level_fader(ui, p, context, face, ch, name, c, y0, y1);
        pan_knob(ui, p, context, face, ch, name, rect(c.ai, h, c.ei, s));
        switch_band(ui, p, context, ch.solo, "S", "solo", kAmber, channel.note, name,
                    rect(c.ai, m, c.ei, m + o));
        switch_band(ui, p, context, ch.mute, "M", "muteChannel", rgb(0xFF6449), channel.note, name,
                    rect(c.ai, m + o, c.ei, m + 2.0f * o));
    }
    // Comparing values means that a gesture without effect, such as a double click on a fader
    // already at 0 dB, sends nothing. A real edit also switches bypass off.
    if (mix.channels != before) {
        take.settings.sound.bypass = false;
        action = PlayerAction::plain(PlayerActionTag::ApplySettings);
    }
}

gui::Id sound_drawer_id(player::Role role) {
    return gui::Id::from_text("voice-panel").with(static_cast<std::uint64_t>(role));
}

// The repaint request matters because widgets already drawn in this frame used the old state.
void set_sound_drawer_open(gui::Context& ctx, player::Role role, bool open) {
    ctx.memory().insert_temp(sound_drawer_id(role), open);
    ctx.request_repaint();
}

bool sound_drawer_is_open(gui::Context& ctx, player::Role role) {
    // A role whose drawer has never been set counts as closed.
    return ctx.memory().get_temp<bool>(sound_drawer_id(role)).value_or(false);
}

void draw_rack_toggle(gui::Ui& ui, player::Role role, const vidid::TextCatalog& catalog) {
    const float w = std::min(ui.available_size().x, 185.0f);
    // Too narrow to be usable, so nothing is drawn and the cursor stays put. The negated form also
    // rejects NaN.
    if (!(w >= 44.0f)) return;
    gui::Context& ctx = ui.ctx();
    const float right = ui.cursor().x + ui.available_size().x;
    const gui::Rect row = rect(right - w, ui.max_rect().min.y, right, ui.max_rect().max.y);
    ui.advance_cursor_after(row);
    const float inner_left = right - w + 6.0f;
    const float inner_right = right - 6.0f;

    // Read once, before the click is handled. The frame of the click still paints the old state
    // throughout, and the requested repaint shows the new one.
    const bool open = sound_drawer_is_open(ctx, role);
    const std::string_view label = vidid::lookup_text(catalog, open ? "backToPlayer" : "kitMix");
    const gui::FontId font = vidid::ui_font_id(ui, 12.5f);
    // Shrinks the control to its label, aligned right. The 41 units cover the 28 before the text,
    // the 4 after it and 9 to spare; a long label is limited by inner_left and fitted when
    // painted.
    const float left = std::max(inner_left, inner_right - text_width(ctx, label, font) - 41.0f);
    const gui::Rect control = rect(left, row.min.y, inner_right, row.max.y);
    const gui::Response r =
        ui.interact(control, sound_drawer_id(role).with("menu"), gui::Sense::click_only());
    if (r.clicked()) set_sound_drawer_open(ctx, role, !open);

    const gui::Painter p = ui.painter();
    const gui::Color32 text_color = ui.visuals().text_color();
    const gui::Color32 cap = vidid::theme_for_ui(ui).dark ? kAmber : rgb(0x983010);
    const float cy = center(row).y;
    for (int k = -1; k <= 1; ++k) {
        const float x = left + 12.0f + 6.0f * static_cast<float>(k);
        p.line_segment({x, cy - 6.0f}, {x, cy + 6.0f}, gui::Stroke{1.0f, text_color});
        // Closed, the middle slider cap is low and the outer two high; open reverses all three.
        const bool low = (k == 0) != open;
        const float y = cy + (low ? 3.0f : -2.5f);
        p.rect_filled(rect(x - 2.35f, y - 1.6f, x + 2.35f, y + 1.6f), {}, cap);
    }
    vidid_studio::paint_fitted_label(
        p, rect(left + 28.0f, row.min.y, inner_right - 4.0f, row.max.y), label, font,
        r.hovered || r.has_focus || open ? cap : text_color);
    show_hover_text(r, std::string(label));
    describe(r, gui::AccessRole::Button, std::string(label), open);
    hover_cursor(r, gui::CursorIcon::PointingHand);
}

}  // namespace player_kit
