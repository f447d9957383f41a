/*
 * Draws one pass of the player's main window and turns the user's input into at most one
 * PlayerAction. show_menus_and_workspace draws the menus, reads the session and audio output into
 * a PanelContext, and then draws footer, backdrop, transport, stage, panels and chord bar from it.
 * Panels write to a shared action slot, where a later one replaces an earlier one. Because the GUI
 * may discard a pass and run it again, actions wait in PlayerState until a pass is kept. The chord
 * bar's height lives in the GUI's memory between passes.
 */
#include "player_kit/workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "base/numeric.hpp"
#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "gui/scroll.hpp"
#include "gui/ui.hpp"
#include "panel/controls.hpp"
#include "player/session/worker.hpp"
#include "player_kit/dispatch.hpp"
#include "player_kit/menus/bar.hpp"
#include "player_kit/menus/guide.hpp"
#include "player_kit/panel/branding.hpp"
#include "player_kit/panel/chord_bar.hpp"
#include "player_kit/panel/gesture.hpp"
#include "player_kit/panel/mixer.hpp"
#include "player_kit/panel/phrasing.hpp"
#include "player_kit/panel/style_scene.hpp"
#include "player_kit/panel/technique.hpp"
#include "player_kit/panel/transport.hpp"
#include "player_kit/stage/stage.hpp"
#include "player_kit/text.hpp"
#include "vidid/components/button.hpp"
#include "vidid/components/split_pane.hpp"
#include "vidid/shell.hpp"
#include "vidid/theme.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

// Gives a text catalog key, not display text. The first match wins: an explicit status hides the
// rest, and a session that is both busy and playing reads "thinking".
std::string workspace_status_key(const std::optional<std::string>& state_status, bool busy,
                                 bool audio_failed, bool playing) {
    if (state_status) return *state_status;
    if (busy) return "thinking";
    if (audio_failed) return "device";
    if (playing) return "live";
    return "idle";
}

std::string footer_left_text(const PanelContext& context) {
    const auto text = [&](std::string_view key) {
        return std::string(vidid::lookup_text(context.catalog, key));
    };
    // A failed audio output replaces the whole line, so the ordinary status is not shown until the
    // output works again.
    if (context.audio_failed) {
        return text("device") + std::string(kFooterSeparator) + text("retry");
    }
    return text("drums") + std::string(kFooterSeparator) + text(context.status_key);
}

std::string bar_counter_text(double play_position, std::uint64_t length_ticks,
                             std::uint16_t ticks_per_quarter) {
    // Positions are in quarter notes, and a bar is taken as four of them. Position 9.5 is 2.375
    // bars, so bar 3 is shown; a negative or NaN position shows bar 1.
    const double current = std::floor(std::max(0.0, play_position * 0.25)) + 1.0;
    // A bar begun counts as a whole one: 7680 ticks at 480 per quarter are 16 quarters and 4 bars,
    // while 8000 ticks give 5.
    const double count = std::ceil(static_cast<double>(length_ticks) /
                                   static_cast<double>(ticks_per_quarter) * 0.25);
    return fmt::format("{:02}  /  {:02}", base::sat_cast<std::uint32_t>(current),
                       base::sat_cast<std::uint32_t>(count));
}

std::string footer_right_text(const PanelContext& context) {
    if (!context.score) return {};
    return bar_counter_text(context.play_position, context.score->length_ticks,
                            context.score->ticks_per_quarter);
}

WorkspaceScroll workspace_scroll(float width, float height, std::uint8_t hosting_kind) {
    const float min_height = hosting_kind != 0 ? kWorkspaceMinHeightInHost : kWorkspaceMinHeight;
    WorkspaceScroll s;
    // The comparisons are negated so that a NaN size, for which >= is false, counts as too small
    // and scrolls.
    s.scrolls = !(width >= kWorkspaceMinWidth) || !(height >= min_height);
    s.content_width = std::max(kWorkspaceScrolledWidth, width);  // NaN gives the minimum
    // The constant has to come first: std::max returns its first argument when the comparison with
    // NaN fails.
    s.content_height = std::max(min_height, height);
    return s;
}

namespace {
// The length shared by the two panes, once the handle has been taken off. Neither value is
// negative.
struct SplitSpace {
    float handle;
    float space;
};
SplitSpace split_space(float extent) {
    // NaN, infinite and negative lengths count as 0. If the extent is shorter than the handle, the
    // handle takes it whole and the panes get nothing.
    const float e = std::isfinite(extent) ? std::max(0.0f, extent) : 0.0f;
    const float handle = std::min(kSplitHandle, e);
    return {handle, e - handle};
}
}  // namespace

SplitRange chord_bar_range(float extent) {
    const float space = split_space(extent).space;
    // Both minimums fit, so the bar may grow until the stage is down to its own minimum. The inner
    // max keeps rounding from putting the upper end below the lower, which std::clamp does not
    // allow.
    if (kChordBarMin + kStagePaneMin <= space) {
        return {kChordBarMin, std::max(kChordBarMin, space - kStagePaneMin)};
    }
    // Too little room for both: the space is shared in proportion to the minimums, and equal ends
    // leave nothing to drag. If the minimums were 100 and 300, a space of 200 would give the bar
    // 50.
    const float share = space * kChordBarMin / (kChordBarMin + kStagePaneMin);
    return {share, share};
}

float chord_bar_default(float extent) {
    // An extent of 600 gives 154.8; 400 gives 103.2, raised to 109; 800 gives 206.4, cut to 175.
    // split_panes still fits the result to the range.
    const float size = 0.258f * extent;
    if (!std::isfinite(size)) return 240.0f;
    return std::clamp(size, 109.0f, 175.0f);
}

SplitPanes split_panes(float extent, std::optional<float> stored) {
    const SplitSpace s = split_space(extent);
    const SplitRange range = chord_bar_range(extent);
    // A stored size may be missing, not finite, or left from a window of another height. The first
    // two fall back to the default, and the clamp below deals with the third.
    const float wanted = stored && std::isfinite(*stored) ? *stored : chord_bar_default(extent);
    const float bottom = std::clamp(wanted, range.min, range.max);
    // For a finite extent that is not negative, the three parts add up to it, apart from rounding,
    // so the panes and the handle leave no gap.
    return {bottom, s.handle, s.space - bottom};
}

std::optional<PlayerAction> route_pass_action(std::optional<PlayerAction>& workspace_slot,
                                              std::optional<PlayerAction>& menu_slot,
                                              std::optional<PlayerAction> produced, bool first_pass,
                                              bool will_discard, bool restore_pending) {
    // An action left from an earlier frame must not run in this one.
    if (first_pass) workspace_slot.reset();
    if (produced) workspace_slot = std::move(produced);
    // Both slots stay filled for the next pass. If pass 0 produces an action and is discarded,
    // this returns nothing; pass 1 produces none, finds the parked one and returns it.
    if (will_discard) return std::nullopt;
    // Both slots are emptied as they are read, so an action cannot run twice. A menu choice wins
    // over a workspace action.
    std::optional<PlayerAction> action = std::exchange(workspace_slot, std::nullopt);
    if (std::optional<PlayerAction> menu = std::exchange(menu_slot, std::nullopt)) {
        action = std::move(menu);
    }
    // Tested after the slots are emptied: actions made while a restore is pending are dropped, not
    // held back until it is resolved.
    if (restore_pending) return std::nullopt;
    return action;
}

PanelContext build_panel_context(PlayerState& state, gui::Context& ctx) {
    const player::SessionSnapshot snapshot = player::snapshot_session(state.session);
    PanelContext c;
    const player::SharedOutputState* output = state.output.get();
    // Without an output the tempo, meter and playing fields keep their defaults. The relaxed loads
    // suffice because these are separate display values, with no other data read on the strength
    // of them.
    if (output != nullptr) {
        c.host_tempo = output->host_tempo.load(std::memory_order_relaxed);
        c.meter_level = output->meter_level.load(std::memory_order_relaxed);
        c.playing = output->playing.load(std::memory_order_relaxed) != 0;
    }
    // A tempo of zero or less means that the host gives none.
    c.host_tempo_present = c.host_tempo > 0.0f;
    c.profile = state.session.profile();
    c.descriptor = state.descriptor;
    c.catalog = player_text_catalog(ctx);
    // The context holds the score through a smart pointer for the whole pass, which the raw
    // pointer passed to the stage relies on.
    c.score = state.session.prepared_score();
    if (const player::OutputLink* link = state.session.output_link()) {
        c.play_position = link->auditions.status_position_beats();
    }
    c.busy = snapshot.busy || state.file_job.has_value();
    c.hosting_kind = state.hosting_kind;
    c.follow_host = state.hosting_cell && state.hosting_cell->load(std::memory_order_relaxed) != 0;
    c.audio_failed = state.audio_failed;
    c.dark_visuals = gui::Ui::root(ctx).visuals().dark_mode;
    // Comes last because it reads busy, audio_failed and playing from the fields filled above.
    c.status_key = workspace_status_key(state.status, c.busy, c.audio_failed, c.playing);
    return c;
}

namespace {

using panel_detail::rect;
using panel_detail::rgb;

gui::Id phrase_depth_id() {
    return gui::Id::from_text(kPhraseDepthId);
}

// Derived from the pane's id, so that the stored height has a key of its own.
// stored_chord_bar_size reads the same key.
gui::Id chord_bar_size_key() {
    return phrase_depth_id().with("size");
}

// A child of `ui` exactly over `region`, clipped to it and to the parent.
gui::Ui pane_ui(gui::Ui& ui, std::string_view salt, gui::Rect region) {
    gui::UiBuilder b;
    b.id_salt = gui::Id::from_text(salt);
    b.max_rect = region;
    b.clip_rect = region;
    // Equal minimum and maximum sizes fix the pane, so its content cannot stretch it over a
    // neighbour.
    b.min_size = {region.width(), region.height()};
    b.max_size = gui::Vec2{region.width(), region.height()};
    return ui.new_child(b);
}

// The standalone footer: the status (or the audio failure) on the left, the
// bar counter on the right and, while the audio output has failed, the
// Reconnect button. True when the button was clicked.
bool show_footer(gui::Context& ctx, const PanelContext& context, bool disabled) {
    const std::string left = footer_left_text(context);
    const std::string right = footer_right_text(context);
    vidid::StatusFooter footer;
    footer.line.message = left;
    footer.line.meta = right;
    footer.line.id_salt = gui::Id::from_text(kStatusFooterId).value();
    gui::Ui root = gui::Ui::root(ctx);
    const vidid::StatusFooterResponse shown = vidid::show_status_footer(footer, root);
    if (!context.audio_failed) return false;

    // Right-aligned just left of the bar counter, centred on the row.
    const gui::Rect panel = shown.panel.rect;
    // With a counter starting at x 900, the room for the button ends at 892. Without a counter no
    // gap is kept.
    const float gap = shown.meta_region.width() > 0.0f ? 8.0f : 0.0f;
    const gui::Rect room{{panel.min.x, panel.min.y}, {shown.meta_region.min.x - gap, panel.max.y}};
    gui::Ui row(ctx, gui::Id::from_text(kStatusFooterId).with("retry"), shown.panel.layer, room);
    row.set_parent(root);
    // The footer hangs from its own root Ui, which the caller's later root.disable() does not
    // reach, so the button is disabled here.
    if (disabled) row.disable();
    bool clicked = false;
    row.scope(gui::UiBuilder().with_layout(gui::Layout::right_to_left(gui::Align::Center)),
              [&](gui::Ui& inner) {
                  vidid::ButtonOptions options;
                  options.label = std::string(vidid::lookup_text(context.catalog, "retry"));
                  options.size = vidid::FieldSize::Small;
                  clicked = vidid::button(inner, options).clicked();
              });
    return clicked;
}

// The workspace's floor: the dark backdrop, the two wooden cheeks and the
// hardware plate over the inner area.
void paint_backdrop(gui::Ui& ui, gui::Rect r, const PanelContext& context) {
    const gui::Painter p = ui.painter();
    p.rect_filled(r, {}, rgb(0x080A09));
    // Premultiplied colours, with the parts already scaled by alpha: (30, 30, 30, 30) is white at
    // about 12 percent. The shade runs from that through clear at 45 percent of the width to black
    // at about 43 percent.
    constexpr std::array<vidid_studio::GradientStop, 3> kCheekShade = {{
        {0.0f, gui::Color32::premultiplied(30, 30, 30, 30)},
        {0.45f, gui::Color32::transparent()},
        {1.0f, gui::Color32::premultiplied(0, 0, 0, 110)},
    }};
    // Each cheek is 11 wide and ends 2 short of the plate, which starts 14 in from the side.
    // draw_workspace uses the same insets for its inner area, so the two must change together.
    for (const gui::Rect cheek :
         {rect(r.min.x + 1.0f, r.min.y + 1.0f, r.min.x + 12.0f, r.max.y - 1.0f),
          rect(r.max.x - 12.0f, r.min.y + 1.0f, r.max.x - 1.0f, r.max.y - 1.0f)}) {
        // The clip keeps the texture and the gradient from spilling over the cheek's edges.
        const gui::Painter c = p.with_clip(cheek);
        c.rect_filled(cheek, {}, rgb(0x653A21));
        vidid_studio::paint_material_texture(4, c, cheek);
        vidid_studio::paint_gradient_rect(c, cheek, true, kCheekShade);
    }
    const gui::Color32 plate = context.dark_visuals ? rgb(0x303433) : rgb(0xCAC2AC);
    vidid_studio::paint_hardware_plate(
        vidid_studio::plate_style(plate, 1), p,
        rect(r.min.x + 14.0f, r.min.y + 1.0f, r.max.x - 14.0f, r.max.y - 1.0f));
}

// The stage over the lower panels (the drum mixer while the sound drawer is
// open, else the four playing-style columns).
void draw_stage_pane(gui::Ui& ui, gui::Rect pane, const PanelContext& context, PlayerState& state,
                     std::optional<PlayerAction>& action) {
    // A pane 400 high gives 189.2; 250 gives 118.25, raised to 140; 600 gives 283.8, cut to 235.
    // The stage gets what is left above.
    const float lower_height = std::clamp(0.473f * pane.height(), 140.0f, 235.0f);
    const gui::Rect lower = rect(pane.min.x, pane.max.y - lower_height, pane.max.x, pane.max.y);

    const gui::Rect stage =
        rect(pane.min.x + 12.0f, pane.min.y + 8.0f, pane.max.x - 12.0f, lower.min.y - 8.0f);
    // The frame reaches 2 units beyond the stage, inside the margins of 8 and 12, and is painted
    // first so that the stage lies over it.
    vidid_studio::paint_dark_frame(ui.painter(), stage.expand(2.0f));
    const auto text = [&](std::string_view key) {
        return std::string(vidid::lookup_text(context.catalog, key));
    };
    StageInput input;
    input.piece_labels = {text("snare"), text("bassDrum"), text("hats"), text("cymbals")};
    input.part_name = text("drums");
    input.hint = text("press");
    input.score = context.score.get();
    input.play_position = context.play_position;
    input.accent = panel_detail::accent_of(context);
    input.effort = state.take.settings.effort;
    input.playing = context.playing;
    if (const std::optional<player::AuditionEvent> note =
            show_stage(ui, input, stage, ui.make_id("player-contact"))) {
        // Panels drawn after this share the slot, so one that acts in the same pass replaces the
        // note.
        action = PlayerAction::audition_note(*note);
    }

    if (sound_drawer_is_open(ui.ctx(), context.profile.role)) {
        draw_kit_mixer(ui, lower, context, state.take, action);
        return;
    }
    const float w = lower.width();
    // At a width of 1000 the columns are 225, 289, 251 and 235 wide. The last edge is the exact
    // right side, so rounding leaves no sliver.
    const std::array<float, 5> xs = {lower.min.x, lower.min.x + w * 0.225f,
                                     lower.min.x + w * 0.514f, lower.min.x + w * 0.765f,
                                     lower.max.x};
    const auto column = [&](std::size_t i) {
        return rect(xs[i], lower.min.y, xs[i + 1], lower.max.y);
    };
    player::Settings& settings = state.take.settings;
    const vidid_studio::ControlFace face = instrument_panel_style(context);
    vidid_studio::paint_hardware_plate(vidid_studio::plate_style(face.plate_color, face.detail),
                                       ui.painter(), column(0));
    show_style_scene_panel(ui, column(0), context, settings, action);
    show_gesture_panel(ui, column(1), context, settings, action);
    show_phrasing_panel(ui, column(2), context, settings, action);
    show_technique_panel(ui, column(3), context, settings, action);
    const gui::Painter p = ui.painter();
    // The dividers are painted after the panels, which would otherwise cover them, and just on the
    // three inner edges.
    for (std::size_t i = 1; i <= 3; ++i) {
        p.rect_filled(rect(xs[i], lower.min.y + 6.0f, xs[i] + 1.0f, lower.max.y - 6.0f), {},
                      panel_detail::kDivider);
    }
}

// The "performance" region: the chord bar at the bottom, the stage and its
// panels above, divided by a handle that resizes the chord bar.
void draw_performance(gui::Ui& ui, gui::Rect region, const PanelContext& context,
                      PlayerState& state, std::optional<PlayerAction>& action) {
    gui::Context& ctx = ui.ctx();
    const gui::Id pane_id = phrase_depth_id();
    const float extent = region.height();
    const std::optional<float> stored = ctx.memory().get_temp<float>(chord_bar_size_key());
    // The handle has to be hit-tested where it stood before this pass's drag. The second split
    // below then places the panes at the dragged size, so they follow the pointer without a pass
    // of delay.
    const SplitPanes first = split_panes(extent, stored);
    const SplitRange range = chord_bar_range(extent);

    vidid::SplitPane pane;
    pane.id = pane_id.value();
    pane.default_position = chord_bar_default(extent);
    pane.min_primary = kChordBarMin;
    pane.min_secondary = kStagePaneMin;
    pane.side = 3;  // the chord bar at the bottom

    const auto handle_rect = [&](float bottom, float handle) {
        return rect(region.min.x, region.max.y - bottom - handle, region.max.x,
                    region.max.y - bottom);
    };
    const gui::Response handle = ui.interact(handle_rect(first.bottom, first.handle),
                                             pane_id.with("handle"), gui::Sense::click_and_drag());
    float position = first.bottom;
    const float dragged = vidid::drag_split_position(pane, ui, handle, position,
                                                     {range.min, range.max}, first.bottom);
    // The drag stays within the range, so the panes keep its size.
    const SplitPanes panes = split_panes(extent, dragged);
    // Stored in every pass, dragged or not. The first default thus becomes the stored height, and
    // later window sizes clamp it instead of working out a new default.
    ctx.memory().insert_temp(chord_bar_size_key(), panes.bottom);

    const gui::Rect bottom_rect =
        rect(region.min.x, region.max.y - panes.bottom, region.max.x, region.max.y);
    const gui::Rect top_rect =
        rect(region.min.x, region.min.y, region.max.x, region.min.y + panes.top);
    {
        gui::Ui primary = pane_ui(ui, "primary", bottom_rect);
        draw_chord_bar(primary, bottom_rect, context, state.take, action);
    }
    {
        gui::Ui secondary = pane_ui(ui, "secondary", top_rect);
        draw_stage_pane(secondary, top_rect, context, state, action);
    }
    // Painted after both panes and at the new position, though the response comes from the earlier
    // one.
    vidid::paint_split_handle(pane, ui, handle, handle_rect(panes.bottom, panes.handle),
                              vidid::theme_for_ui(ui));
}

// The workspace over `r`: backdrop, transport strip, the performance region
// and, in the in-host arrangement, the status strip along the bottom.
void draw_workspace(gui::Ui& ui, gui::Rect r, const PanelContext& context, PlayerState& state,
                    std::optional<PlayerAction>& action) {
    paint_backdrop(ui, r, context);
    const gui::Rect inner = rect(r.min.x + 14.0f, r.min.y + 1.0f, r.max.x - 14.0f, r.max.y - 1.0f);
    // An inner height of 600 gives 93.6; 400 gives 62.4, raised to 79; 700 gives 109.2, cut to
    // 101.
    const float transport_height = std::clamp(0.156f * inner.height(), 79.0f, 101.0f);
    const gui::Rect transport =
        rect(inner.min.x, inner.min.y, inner.max.x, inner.min.y + transport_height);
    draw_transport(ui, transport, context, state.take, action);

    const bool in_host = context.hosting_kind != 0;
    // In a host the lowest 26 units go to the status strip. The standalone window has already
    // given its footer a row outside this area.
    const float bottom = in_host ? inner.max.y - 26.0f : inner.max.y;
    const gui::Rect performance = rect(inner.min.x, transport.max.y + 1.0f, inner.max.x, bottom);
    {
        gui::Ui region = pane_ui(ui, "performance", performance);
        draw_performance(region, performance, context, state, action);
    }
    if (in_host) {
        paint_status_strip(ui, rect(inner.min.x, bottom, inner.max.x, inner.max.y), context);
    }
}

}  // namespace

// Empty until draw_performance has run once, since that is what stores the height.
std::optional<float> stored_chord_bar_size(gui::Context& ctx) {
    return ctx.memory().get_temp<float>(chord_bar_size_key());
}

std::optional<PlayerAction> show_menus_and_workspace(PlayerState& state, gui::Context& ctx) {
    const bool in_host = state.hosting_kind != 0;
    // Inside a plug-in host the menu bar has a panel of its own (the
    // standalone window shows it in its title bar).
    if (in_host) {
        gui::Frame frame;
        frame.inner_margin = {12.0f, 12.0f, 1.0f, 1.0f};
        frame.fill = gui::Ui::root(ctx).visuals().panel_fill;
        gui::show_top_bottom_panel(
            ctx, gui::Id::from_text(kInstrumentMenusId), gui::PanelSide::Top,
            kInstrumentMenusHeight, [&](gui::Ui& ui) { show_menu_bar(state, ui); }, frame);
    }
    // Menus and guide run before the context is built, so a change they make to the state shows in
    // this same pass.
    if (state.guide_open) show_guide_window(state, ctx);
    const PanelContext context = build_panel_context(state, ctx);
    // Until a pending restore is resolved every control is inactive and
    // every action is dropped.
    const bool disabled = state.pending_restore.has_value();

    // The footer first: it takes its row from the bottom of the region.
    std::optional<PlayerAction> produced;
    const bool retry = !in_host && show_footer(ctx, context, disabled);

    gui::Ui root = gui::Ui::root(ctx);
    if (disabled) root.disable();
    // Read after the menu bar and the footer are shown, so it covers just the space they leave.
    const gui::Rect available = root.max_rect();
    const WorkspaceScroll scroll =
        workspace_scroll(available.width(), available.height(), state.hosting_kind);
    if (scroll.scrolls) {
        gui::ScrollArea(gui::Id::from_text(kInstrumentScrollId), true, true)
            .show(root, [&](gui::Ui& content) {
                // Reserving the full content size gives the scroll area its range. The workspace
                // is then laid out in the returned rectangle, which moves as the user scrolls.
                const gui::Response r = content.allocate_exact_size(
                    {scroll.content_width, scroll.content_height}, gui::Sense::hover_only());
                gui::Ui ws = pane_ui(content, "workspace", r.rect);
                draw_workspace(ws, r.rect, context, state, produced);
            });
    } else {
        gui::Ui ws = pane_ui(root, "workspace", available);
        draw_workspace(ws, available, context, state, produced);
    }
    // Set after the panels have drawn, so a click on the button replaces what they produced.
    if (retry) produced = PlayerAction::plain(PlayerActionTag::RetryAudio);
    // Space plays or stops from anywhere but a focused control, over whatever
    // a panel asked for. It is taken even in a pass that will be discarded:
    // later passes get no events, and the action waits in its slot.
    if (!gui::focused_id(ctx) && ctx.input().consume_key(gui::Modifiers{}, gui::Key::Space)) {
        produced = PlayerAction::plain(PlayerActionTag::TogglePlayback);
    }

    // A discarded pass parks its action for the final pass of the frame.
    const std::optional<PlayerAction> action =
        route_pass_action(state.workspace_action, state.menu_action, std::move(produced),
                          ctx.current_pass_index() == 0, ctx.will_discard(), disabled);
    if (!action) return std::nullopt;
    // Retrying the audio is left to the caller, which gets the action back. Other actions are
    // carried out here, and the caller sees nothing.
    if (action->tag == PlayerActionTag::RetryAudio) return action;
    dispatch_app_command(state, ctx, *action);
    return std::nullopt;
}

}  // namespace player_kit
