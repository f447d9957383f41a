/*
 * Draws the transport strip from left to right: a branding plate, play, new take, the A/B lever,
 * tempo, indicators and the output knob. draw_transport paints the background, works out the
 * strip's geometry and passes it to the control functions in a Strip, so u, v and yc must be set
 * before the first control runs. Tempo and level are edited directly in the take; play, new take
 * and slot changes are only requested. The controls share one action slot, so if two of them write
 * in the same frame, the later one wins.
 */
#include "player_kit/panel/transport.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/display.hpp"
#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "controls.hpp"
#include "gui/ui.hpp"
#include "player_kit/panel/branding.hpp"
#include "player_kit/panel/indicators.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

// Pads on the left so that the units digit stays in the third cell: 95 becomes a space followed by
// 95. Three is a minimum width, and longer numbers are not cut.
std::string tempo_cells(std::uint16_t bpm) {
    return fmt::format("{:>3}", bpm);
}

// Counts lit dots from 0 to 17 on a square-root scale, which gives quiet levels more dots. Level
// 0.25 has root 0.5 and lights 8; level 1.0 lights 16, and the seventeenth needs a level above
// 1.0.
std::uint8_t lit_meter_dots(float level, bool audio_failed) {
    // Written as a negated comparison so that a NaN level also counts as silence.
    if (!(level > 0.0004f) || audio_failed) return 0;
    const float root = std::sqrt(level);
    std::uint8_t n = 0;
    while (n < 17 && root > static_cast<float>(n) / 16.0f) ++n;
    return n;
}

namespace {

constexpr gui::Color32 kGreen = kMint;

// What the control functions share for one draw call. It holds references to the caller's objects,
// so it must not be kept beyond that call.
struct Strip {
    gui::Ui& ui;
    const gui::Painter& p;
    const PanelContext& context;
    TakeSnapshot& take;
    std::optional<PlayerAction>& action;
    float u = 0.0f;
    float v = 0.0f;
    float yc = 0.0f;

    // Turns two fractions of the strip's width into a column 68 high around yc. With u at 340 and
    // v at 652, the fractions 0 and 0.153 give x from 340 to about 439.8.
    gui::Rect column(float f0, float f1) const {
        return rect(u + f0 * v, yc - 34.0f, u + f1 * v, yc + 34.0f);
    }
    // The lowest 18 of a column, so captions line up across the controls.
    gui::Rect label_row(gui::Rect col) const {
        return rect(col.min.x, yc + 16.0f, col.max.x, yc + 34.0f);
    }
    void label(gui::Rect box, std::string_view text, float size, gui::Color32 color) const {
        vidid_studio::paint_fitted_label(p, box, text, proportional(size), color);
    }
};

// Colours and caption follow the playing state in the context. A click only requests the toggle,
// so the look changes once the caller supplies the new state.
void play_button(Strip& s) {
    const gui::Rect col = s.column(0.0f, 0.153f);
    const gui::Response r =
        s.ui.interact(col, s.ui.make_id("start-stop"), gui::Sense::click_only());
    const bool playing = s.context.playing;
    const std::string_view caption = text(s.context, playing ? "stop" : "play");
    if (r.clicked()) s.action = PlayerAction::plain(PlayerActionTag::TogglePlayback);

    const float cx = center(col).x;
    const float cy = s.yc - 9.5f;
    const gui::Painter& p = s.p;
    p.circle_filled({cx, cy + 2.0f}, 25.0f, gui::Color32::premultiplied(0, 0, 0, 146));
    p.circle_filled({cx, cy}, 24.0f, rgb(0x121717));
    p.circle_stroke({cx, cy}, 22.6f, gui::Stroke{1.25f, rgb(0x889490)});
    const gui::Color32 ring = playing ? kAmber : kGreen;
    // The ring is bright while playing or hovered and dimmed to 0.46 otherwise.
    p.circle_stroke(
        {cx, cy}, 20.4f,
        gui::Stroke{2.6f, playing || r.hovered ? ring : vidid_studio::panel_scale(ring, 0.46f)});
    // The face and its symbol sink by 1.3 while pressed; the rings around them stay in place.
    const float cy2 = r.is_pointer_button_down_on ? cy + 1.3f : cy;
    p.circle_filled({cx, cy2}, 18.5f, rgb(0x171915));
    p.circle_filled({cx, cy2 - 0.95f}, 17.0f, playing ? rgb(0x6C381D) : rgb(0x16524C));
    p.circle_stroke({cx, cy2 - 0.95f}, 16.4f,
                    gui::Stroke{1.0f, gui::Color32::premultiplied(54, 54, 54, 54)});
    if (playing) {
        p.rect_filled(rect(cx - 7.0f, cy2 - 7.0f, cx + 7.0f, cy2 + 7.0f),
                      gui::CornerRadius::same(1), kAmber);
    } else {
        p.convex_polygon({{cx - 5.0f, cy2 - 9.0f}, {cx + 9.0f, cy2}, {cx - 5.0f, cy2 + 9.0f}},
                         kGreen, gui::Stroke{});
    }
    s.label(s.label_row(col), caption, 12.0f, kCream);
    show_hover_text(r, std::string(caption));
    describe(r, gui::AccessRole::Button, std::string(caption));
}

void new_take_button(Strip& s) {
    const gui::Rect col = s.column(0.153f, 0.31f);
    const gui::Response r = s.ui.interact(col, s.ui.make_id("next-take"), gui::Sense::click_only());
    if (r.clicked()) s.action = PlayerAction::plain(PlayerActionTag::NewTake);
    const float cx = center(col).x;
    const float cy = s.yc - 9.5f;
    vidid_studio::paint_knob(s.p, r.is_pointer_button_down_on, 9, cx, cy, 19.5f);
    // The lamp reports work in progress as well as hover.
    vidid_studio::paint_indicator_lamp(s.p, rect(cx - 4.6f, cy - 4.6f, cx + 4.6f, cy + 4.6f),
                                       kAmber, r.hovered || s.context.busy);
    const std::string_view caption = text(s.context, "take");
    s.label(s.label_row(col), caption, 12.0f, kCream);
    show_hover_text(r, std::string(caption));
    describe(r, gui::AccessRole::Button, std::string(caption));
}

void take_lever(Strip& s) {
    const gui::Rect col = s.column(0.31f, 0.426f);
    const gui::Response r = s.ui.interact(col, s.ui.make_id("flip"), gui::Sense::click_only());
    // Slot 0 is A and any other value is shown as B. A click requests the opposite slot and leaves
    // take.slot as it is.
    const bool slot_a = s.take.slot == 0;
    if (r.clicked()) s.action = PlayerAction::select_take(slot_a ? 1 : 0);
    const float cx = center(col).x;
    vidid_studio::paint_toggle_switch(s.p, slot_a, r.is_pointer_button_down_on, cx, s.yc);
    const gui::Rect a = rect(col.min.x, s.yc - 34.0f, col.max.x, s.yc - 18.0f);
    const gui::Rect b = rect(col.min.x, s.yc + 18.0f, col.max.x, s.yc + 34.0f);
    for (const auto& [box, caption, current] : {std::tuple{a, "A", slot_a}, {b, "B", !slot_a}}) {
        s.label(box, caption, 12.0f, current ? kAmber : kCream);
        vidid_studio::paint_led(s.p, kAmber, current, cx + 13.0f, center(box).y, 2.6f);
    }
    show_hover_text(r, std::string(text(s.context, "lever")));
    describe(r, gui::AccessRole::Button, std::string(text(s.context, "compare")));
}

// Writes a changed bpm into the take and asks for the settings to apply.
void set_bpm(Strip& s, std::uint16_t bpm) {
    // Stops here for an unchanged tempo, so a drag that still rounds to the same bpm sends no
    // request.
    if (bpm == s.take.settings.bpm) return;
    s.take.settings.bpm = bpm;
    s.action = PlayerAction::plain(PlayerActionTag::ApplySettings);
}

std::uint16_t bpm_of(float value) {
    return base::round_sat<std::uint16_t>(value);
}

// Works in one of two modes. While a host tempo is present and followed, the digits show that
// tempo and a click requests leaving the mode, with the take's own bpm untouched. Otherwise the
// well accepts drags, double-clicks and arrow keys, which all go through set_bpm.
void tempo_readout(Strip& s) {
    const gui::Rect col = s.column(0.438f, 0.628f);
    const float cx = center(col).x;
    const float wy = s.yc - 8.5f;
    const float ww = std::min(col.width() - 8.0f, 94.0f);
    const gui::Rect well = rect(cx - ww / 2.0f, wy - 21.0f, cx + ww / 2.0f, wy + 21.0f);
    const bool following = s.context.host_tempo_present && s.context.follow_host;
    vidid_studio::paint_recessed_well(s.p, well, rgb(0x16150F));

    std::uint16_t shown = s.take.settings.bpm;
    if (following) {
        // The digits show whole BPM, while the hover text gives the host tempo to two decimals.
        shown = base::round_sat<std::uint16_t>(s.context.host_tempo);
        const gui::Response r =
            s.ui.interact(col, s.ui.make_id("linked-tempo"), gui::Sense::click_only());
        if (r.clicked()) s.action = PlayerAction::plain(PlayerActionTag::ToggleFollowHost);
        const std::string_view caption = text(s.context, "host");
        s.label(s.label_row(col), caption, 12.0f, kGreen);
        vidid_studio::paint_led(s.p, kGreen, true, well.min.x + 7.0f, wy, 2.0f);
        show_hover_text(r, fmt::format("{}   {:.2f} BPM", caption, s.context.host_tempo));
        describe(r, gui::AccessRole::Checkbox, std::string(caption), true);
        hover_cursor(r, gui::CursorIcon::PointingHand);
    } else {
        gui::Context& ctx = s.ui.ctx();
        const gui::Response r =
            s.ui.interact(well, s.ui.make_id("tempo"), gui::Sense::click_and_drag());
        const gui::Id drag_id = r.id.with("bpm-drag");
        // The unrounded drag value carries fractions of a BPM between frames.
        const auto drag_start = [&] {
            const std::optional<float> stored = ctx.memory().get_temp<float>(drag_id);
            // The first frame of a drag starts from the take's bpm and later frames from the
            // stored value, so a remainder from an earlier drag has no effect.
            return r.drag_started || !stored ? static_cast<float>(s.take.settings.bpm) : *stored;
        };
        if (r.dragged) {
            const gui::Vec2 d = layer_pointer_delta(s.ui);
            // One step up adds 1 BPM and one step right adds 0.4. From 120, two moves of 1 to the
            // right give 120.4 and 120.8, which show as 120 and then 121; restarting from the
            // rounded 120 would never get there. The limits apply before storing, so reversing at
            // an end takes effect at once.
            const float value =
                std::clamp(drag_start() - d.y + 0.4f * d.x, static_cast<float>(kMinBpm),
                           static_cast<float>(kMaxBpm));
            ctx.memory().insert_temp(drag_id, value);
            set_bpm(s, bpm_of(value));
        }
        if (r.clicked() && r.double_clicked()) {
            ctx.memory().insert_temp(drag_id, drag_start());
            set_bpm(s, s.context.profile.opening_bpm);
        }
        if (r.has_focus && keys_usable(s.ui)) {
            gui::EventFilter filter;
            filter.vertical_arrows = true;
            gui::set_focus_lock_filter(ctx, r.id, filter);
            // Presses within a frame are added up first: three up and one down become a single
            // change of +2.
            int steps = 0;
            while (ctx.input().consume_key({}, gui::Key::ArrowUp)) ++steps;
            while (ctx.input().consume_key({}, gui::Key::ArrowDown)) --steps;
            if (steps != 0) {
                gui::cancel_focus_move(ctx);
                // Calculated as int and clamped before narrowing, because steps below zero would
                // wrap around in a 16-bit unsigned value.
                const int bpm = std::clamp(static_cast<int>(s.take.settings.bpm) + steps,
                                           static_cast<int>(kMinBpm), static_cast<int>(kMaxBpm));
                set_bpm(s, static_cast<std::uint16_t>(bpm));
            }
        }
        // Read again after the edits, so the digits and the slider description show the new tempo
        // in this frame.
        shown = s.take.settings.bpm;
        const std::string_view caption = text(s.context, "tempo");
        s.label(s.label_row(col), caption, 12.0f, kCream);
        show_hover_text(r, std::string(caption));
        describe(r, gui::AccessRole::Slider, fmt::format("{} {}", caption, shown), false,
                 std::to_string(shown));
    }
    const std::string cells = tempo_cells(shown);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Cells are 19 apart with the middle one on cx, giving offsets of -19, 0 and 19 for a
        // three-digit tempo.
        vidid_studio::paint_seven_segment_glyph(s.p, static_cast<char32_t>(cells[i]), kAmber,
                                                cx + (static_cast<float>(i) - 1.0f) * 19.0f, wy,
                                                13.0f);
    }
}

void output_knob(Strip& s, const vidid_studio::ControlFace& face) {
    const gui::Rect col = s.column(0.86f, 1.0f);
    const gui::Rect area = rect(col.min.x, s.yc - 33.0f, col.max.x, s.yc + 13.0f);
    gui::Context& ctx = s.ui.ctx();
    const gui::Response r = s.ui.interact(area, s.ui.make_id("gain"), gui::Sense::click_and_drag());
    const float g0 = s.take.level;
    float g = g0;
    // Double-click is tested before dragging, so the reset wins if both are reported in one frame.
    if (r.clicked() && r.double_clicked()) {
        g = kDefaultOutputLevel;
    } else if (r.dragged) {
        const gui::Vec2 d = layer_pointer_delta(s.ui);
        // 135 to the right or upwards covers the full range; a move of 27 turns 0.5 into 0.7. The
        // level is itself a fraction, so unlike the tempo it needs no separate drag value in
        // memory.
        g = clamp01(g0 + (d.x - d.y) / 135.0f);
    }
    if (r.has_focus && keys_usable(s.ui)) {
        gui::EventFilter filter;
        filter.vertical_arrows = true;
        gui::set_focus_lock_filter(ctx, r.id, filter);
        bool stepped = false;
        while (ctx.input().consume_key({}, gui::Key::ArrowDown)) {
            // 40 presses cover the full range. Keys build on g, so they add to a drag in the same
            // frame.
            g = clamp01(g - 0.025f);
            stepped = true;
        }
        while (ctx.input().consume_key({}, gui::Key::ArrowUp)) {
            g = clamp01(g + 0.025f);
            stepped = true;
        }
        if (stepped) gui::cancel_focus_move(ctx);
    }
    s.take.level = g;
    // The level is written back either way, but the request is sent only when it differs; pressing
    // up at 1.0 sends none.
    if (g != g0) s.action = PlayerAction::plain(PlayerActionTag::OutputGain);

    vidid_studio::paint_knob_with_scale(s.p, area, face.knob_kind, face, true, 38.0f, g);
    const float cx = center(col).x;
    const float cy = s.yc - 10.0f;
    const std::uint8_t lit = lit_meter_dots(s.context.meter_level, s.context.audio_failed);
    const gui::Color32 accent = accent_of(s.context);
    for (std::uint8_t i = 0; i <= 16; ++i) {
        // 17 dots run clockwise over the top from lower left to lower right, because y points down
        // and the angle grows from 2.33 to 7.10.
        const double angle = 2.33 + 4.77 * static_cast<double>(i) / 16.0;
        const gui::Vec2 at{cx + 25.0f * static_cast<float>(base::cos_f64(angle)),
                           cy + 25.0f * static_cast<float>(base::sin_f64(angle))};
        // Dots from index lit onwards are dark. The last three turn amber; the first of them, dot
        // 14, needs a root above 14/16, which is a level above about 0.766.
        const gui::Color32 color = i >= lit ? rgb(0x142426) : i <= 13 ? accent : kAmber;
        s.p.circle_filled(at, 1.35f, color);
    }
    const std::string_view caption = text(s.context, "gain");
    s.label(rect(col.min.x, s.yc + 15.0f, col.max.x, s.yc + 31.0f), caption, 11.5f, kCream);
    show_hover_text(r, std::string(caption));
    describe(r, gui::AccessRole::Slider, std::string(caption), false, base::display_float(g));
}

}  // namespace

void draw_transport(gui::Ui& ui, gui::Rect r, const PanelContext& context, TakeSnapshot& take,
                    std::optional<PlayerAction>& action) {
    const gui::Painter p = ui.painter().with_clip(r);
    const vidid_studio::ControlFace face = instrument_panel_style(context);
    vidid_studio::paint_hardware_plate(vidid_studio::plate_style(face.plate_color, face.detail), p,
                                       r);
    const float x0 = r.min.x;
    const float y0 = r.min.y;
    const float x1 = r.max.x;
    const float y1 = r.max.y;
    const float w = r.width();
    // The branding plate gets the left 33.5 percent. For a strip 1000 wide starting at 0, the
    // divider is at 335 and the controls run from 340 to 992.
    const float l = x0 + 0.335f * w;
    paint_branding_plate(ui, rect(x0 + 2.0f, y0 + 2.0f, l - 2.0f, y1 - 2.0f), context);
    p.line_segment({l, y0 + 6.0f}, {l, y1 - 6.0f}, gui::Stroke{1.0f, kDivider});

    // The geometry is filled in after construction because v depends on u; until then both are
    // zero and columns would be empty.
    Strip s{ui, p, context, take, action};
    s.u = l + 5.0f;
    s.v = (x1 - 8.0f) - s.u;
    s.yc = (y0 + y1) / 2.0f;
    play_button(s);
    new_take_button(s);
    take_lever(s);
    tempo_readout(s);
    // Uses the stretch from 0.648 to 0.847, which is free between the tempo column ending at 0.628
    // and the output knob starting at 0.86.
    draw_indicators(
        ui, rect(s.u + 0.648f * s.v + 3.0f, s.yc - 31.0f, s.u + 0.847f * s.v - 3.0f, s.yc + 31.0f),
        context);
    output_knob(s, face);
    // Drawn after the controls, so the lines lie on top. They separate the lever from the tempo
    // and the tempo from the indicators.
    for (const float f : {0.425f, 0.637f}) {
        const float x = s.u + f * s.v;
        p.line_segment({x, y0 + 11.0f}, {x, y1 - 11.0f}, gui::Stroke{1.0f, kDivider});
    }
}

}  // namespace player_kit
