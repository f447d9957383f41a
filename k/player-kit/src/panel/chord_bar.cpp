/*
 * Draws the chord screen: a header with the chart entry, an apply-or-selection button and the
 * note-detail toggle, above a body that draw_display fills. The toggle is laid out first, takes
 * the right end of the header and returns what is left for the other two. Typing changes
 * take.chart at once, but applying it or changing the selection is only asked for through the
 * action. The toggle's flag lives in the gui context's temporary memory, where draw_display reads
 * it back through note_detail_enabled.
 */
#include "player_kit/panel/chord_bar.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "controls.hpp"
#include "gui/interact.hpp"
#include "gui/shape.hpp"
#include "gui/text_edit.hpp"
#include "gui/ui.hpp"
#include "player/session/document.hpp"
#include "player_kit/panel/display.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

namespace {

constexpr gui::Color32 kFieldWell = gui::Color32::opaque(9, 15, 15);
constexpr gui::Color32 kSeparator = gui::Color32::opaque(125, 121, 114);

// The id mixes the ui's own id with the display name, so players with different names keep
// separate flags. Writer and reader must use a ui with the same id, or the reader finds nothing
// and reports false.
gui::Id note_detail_id(const gui::Ui& ui, const PanelContext& context) {
    return ui.id().with_all("note-detail", context.descriptor.display_name);
}

// A primary click, or one made by the keyboard or accessibility tools.
bool activated(const gui::Response& response) {
    return response.clicked();
}

}  // namespace

// Until the toggle has been clicked no value is stored, and the answer is false: the chords and
// rhythm view.
bool note_detail_enabled(const gui::Ui& ui, const PanelContext& context) {
    return ui.ctx().memory().get_temp<bool>(note_detail_id(ui, context)).value_or(false);
}

// Takes the rightmost 37 units of the header and returns the rest, which the caller must use for
// its other controls to keep them clear of the toggle. A click is handled before anything is
// painted, so the icon, the label and a body drawn later in the pass already show the new state.
gui::Rect draw_note_detail_toggle(gui::Ui& ui, gui::Rect h, const PanelContext& context) {
    gui::Context& ctx = ui.ctx();
    const gui::Id id = note_detail_id(ui, context);
    const gui::Rect n = rect(h.max.x - 37.0f, h.min.y, h.max.x, h.max.y);
    const gui::Response resp = ui.interact(n, id, gui::Sense::click_only());
    bool flag = note_detail_enabled(ui, context);
    if (activated(resp)) {
        flag = !flag;
        ctx.memory().insert_temp(id, flag);
    }
    const gui::Color32 icon = resp.hovered || resp.has_focus || flag ? accent_of(context) : kCream;
    const gui::Painter p = ui.painter().with_clip(h);
    p.line_segment({n.min.x, h.min.y + 5.0f}, {n.min.x, h.max.y - 5.0f},
                   gui::Stroke{1.0f, kSeparator});
    const float cx = n.min.x + 18.5f;
    const float cy = (h.min.y + h.max.y) / 2.0f;
    // Each row holds a vertical offset, a horizontal offset and a width. The first bar thus lies 5
    // above the centre and runs from 2 to 10 right of it; every bar is 2.5 high.
    const float bars[3][3] = {{-5.0f, 2.0f, 8.0f}, {0.0f, -4.0f, 5.0f}, {5.0f, -10.0f, 6.0f}};
    for (const auto& [dy, dx, w] : bars) {
        p.rect_filled(rect(cx + dx, cy + dy - 1.25f, cx + dx + w, cy + dy + 1.25f),
                      gui::CornerRadius::same(1), icon);
    }
    // The label names the view a click leads to, not the one on show.
    const std::string label(text(context, flag ? "showRhythm" : "showNotes"));
    show_hover_text(resp, label);
    describe(resp, gui::AccessRole::Checkbox, label, flag);
    hover_cursor(resp, gui::CursorIcon::PointingHand);
    return rect(h.min.x, h.min.y, n.min.x, h.max.y);
}

void draw_chord_bar(gui::Ui& ui, gui::Rect r, const PanelContext& context, TakeSnapshot& take,
                    std::optional<PlayerAction>& action) {
    constexpr float kInset = 6.0f;
    const gui::Color32 accent = accent_of(context);
    const gui::Painter painter = ui.painter().with_clip(r);
    const gui::Rect screen =
        rect(r.min.x + 12.0f, r.min.y + kInset, r.max.x - 12.0f, r.max.y - kInset);
    vidid_studio::paint_screen_bezel(painter, screen, accent);
    const gui::Rect header =
        rect(screen.min.x + 11.0f, screen.min.y, screen.max.x - 11.0f, screen.min.y + 26.0f);
    const gui::Rect body =
        rect(screen.min.x + 11.0f, header.max.y + 3.0f, screen.max.x - 11.0f, r.max.y - kInset);

    const gui::Rect t = draw_note_detail_toggle(ui, header, context);

    // The chart entry.
    vidid_studio::paint_fitted_label(painter, rect(t.min.x, t.min.y, t.min.x + 74.0f, t.max.y),
                                     text(context, "chords"), proportional(13.0f), kCream);
    // Only the typed side is trimmed, so blanks around an otherwise equal chart don't count as a
    // change.
    const bool changed = base::trim_unicode(take.chart) != take.settings.chart;
    const gui::Color32 chart_color = changed ? kAmber : kMint;
    // The well ends 175 before the right edge and the button starts at 165, which leaves a gap of
    // 10 between them.
    const gui::Rect well = rect(t.min.x + 81.0f, t.min.y, t.max.x - 175.0f, t.max.y);
    painter.rect_filled(well, gui::CornerRadius::same(2), kFieldWell);

    gui::TextEdit edit;
    edit.id = gui::Id::from_text("virel-chords");
    edit.font = gui::FontId{16.0f, gui::FontFamily::monospace()};
    edit.text_color = chart_color;
    edit.hint = std::string(text(context, "empty"));
    edit.desired_width = well.width() - 12.0f;
    edit.frame = false;
    // The limit counts bytes, so a character outside ASCII uses up more than one of them in UTF-8.
    edit.limit = gui::TextLimit::bytes(player::kMaxChartBytes);
    edit.label = std::string(text(context, "chords"));
    const gui::Rect field =
        rect(well.min.x + 6.0f, well.min.y + 1.0f, well.max.x - 6.0f, well.max.y - 1.0f);
    // The edit's height is its font and margins; it sits centred in the field.
    const float edit_height = 16.0f + edit.margin.top + edit.margin.bottom;
    // With a field 24 high and an edit 20 high, the edit starts 2 below the field's top.
    const float top = (field.min.y + field.max.y - edit_height) / 2.0f;
    // The child ui is placed by hand instead of by the parent's layout. Its clip is the field, so
    // an edit taller than the field is cut off there.
    gui::UiBuilder field_builder;
    field_builder.id_salt = ui.id().with("chart-field");
    field_builder.max_rect = rect(field.min.x, top, field.max.x, top + edit_height);
    field_builder.clip_rect = field;
    field_builder.layout = gui::Layout::top_down();
    gui::Ui field_ui = ui.new_child(field_builder);
    // The text is edited in place. The flag for a changed chart was worked out before this call,
    // so the colour and the button follow a keystroke on the next pass.
    const gui::TextEditOutput entry = gui::show_text_edit(field_ui, take.chart, edit);
    show_hover_text(entry.response, std::string(text(context, "hint")));
    // Enter asks for the chart to be applied even when the text is the same as before.
    const bool committed = entry.lost_focus_with_enter;
    if (committed) action = PlayerAction::plain(PlayerActionTag::ApplyChart);

    // The apply-or-selection button.
    const gui::Rect c = rect(t.max.x - 165.0f, t.min.y, t.max.x, t.max.y);
    const gui::Response button =
        ui.interact(c, ui.id().with("apply-or-range"), gui::Sense::click_only());
    std::string label;
    gui::Color32 label_color = kAmber;
    if (changed) {
        label = std::string(text(context, "apply"));
    } else if (take.selection.present()) {
        // The first beat counts from zero and the end is exclusive, so adding one to the first
        // alone gives an inclusive range: first 4 and end 8 read as 5–8.
        label = fmt::format("{}   {}\u2013{}    \u00d7", text(context, "selection"),
                            take.selection.first + 1, take.selection.end);
    } else {
        label = std::string(text(context, "all"));
        label_color = kCream;
    }
    // After Enter a click on the button is ignored for this pass, so it can't replace the apply
    // action. An unapplied chart comes before the selection; without one, the click sends an empty
    // selection, which stands for all beats.
    if (!committed && activated(button)) {
        action = changed ? PlayerAction::plain(PlayerActionTag::ApplyChart)
                         : PlayerAction::select_beats(BeatSelection{});
    }
    if (button.hovered || button.has_focus) {
        painter.line_segment({c.min.x + 4.0f, t.max.y - 1.0f}, {c.max.x - 4.0f, t.max.y - 1.0f},
                             gui::Stroke{1.0f, label_color});
    }
    vidid_studio::paint_fitted_label(painter, c, label, proportional(12.5f), label_color);
    hover_cursor(button, gui::CursorIcon::PointingHand);
    show_hover_text(button, std::string(text(context, changed ? "hint" : "choose")));
    describe(button, gui::AccessRole::Button, label);

    // The body.
    if (context.score) {
        // The body shares the action, so a beat gesture made there replaces whatever the header
        // wrote in the same pass.
        draw_display(ui, body, context, *context.score, take.selection, action);
    } else {
        vidid_studio::paint_fitted_label(painter, body, text(context, context.status_key),
                                         proportional(13.0f), kAmber);
    }
    // Everything above was placed at explicit positions, so the parent's layout learns only here
    // that the space is taken. Sensing hover alone claims no clicks.
    ui.allocate_rect(r, gui::Sense::hover_only());
}

}  // namespace player_kit
