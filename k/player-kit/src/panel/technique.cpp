/*
 * Draws four hand-position buttons with drum icons and writes the picked one into the caller's
 * settings, together with an ApplySettings request. Label widths are measured before a button is
 * drawn: if one label does not fit, all four give up their own labels and share a caption row at
 * the bottom. The button loop only records what is clicked or pointed at. The caption and the
 * settings change follow after it, so the four buttons are painted from the same selection.
 */
#include "player_kit/panel/technique.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "controls.hpp"
#include "gui/ui.hpp"
#include "player_kit/panel/gesture.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

// Cuts at the first space or hyphen and drops that character: "cross-stick" gives "cross" and
// "stick", while "a b c" gives "a" and "b c". A label with neither yields nullopt. The parts are
// views into the label's own characters and must not outlive them.
std::optional<std::pair<std::string_view, std::string_view>> split_technique_label(
    std::string_view label) {
    const std::size_t at = label.find_first_of(" -");
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{label.substr(0, at), label.substr(at + 1)};
}

// A label fits on one line, or as two halves that each fit. The room is measured against the
// button pitch, which includes the gap of 2, so a margin of 4 here equals the margin of 2 used on
// the real button width when painting.
bool technique_label_fits(gui::Context& ctx, std::string_view label, float button_width) {
    const gui::FontId font = proportional(10.5f);
    const float room = button_width - 4.0f;
    if (text_width(ctx, label, font) <= room) return true;
    const auto parts = split_technique_label(label);
    return parts && text_width(ctx, parts->first, font) <= room &&
           text_width(ctx, parts->second, font) <= room;
}

namespace {

// The index is also the numeric value of the hand position and selects the stick in kSticks, so
// the order here has to match both.
constexpr std::array<std::string_view, 4> kLabelKeys = {"natural", "ghosts", "backbeat", "stick"};

// Stick geometry in units of the drum radius: a is the tip's x offset from the drum centre, b the
// x distance from tip to butt, and e the butt's y offset. Negative e points up.
struct Stick {
    float a;
    float b;
    float e;
};
constexpr std::array<Stick, 4> kSticks = {{
    {0.14f, -0.81f, -1.37f},
    {-0.15f, 0.76f, -1.34f},
    {0.0f, -0.25f, -1.55f},
    {0.79f, -1.38f, -0.61f},
}};

void paint_drum_icon(const gui::Painter& p, gui::Rect box, std::size_t i, gui::Color32 head) {
    const float r = 0.42f * std::min(box.width(), box.height());
    // The drum sits below the middle of the box to leave room for the stick, which rises up to
    // 1.55 radii above the drum centre.
    const gui::Vec2 c{center(box).x, center(box).y + 0.36f * r};
    p.circle_filled({c.x, c.y + 2.0f}, r + 1.0f, gui::Color32::opaque(20, 20, 20));
    p.circle_filled(c, r, head);
    p.circle_stroke(c, r - 1.0f, gui::Stroke{0.9f, kCream});
    p.circle_stroke(c, r - 3.0f, gui::Stroke{1.3f, gui::Color32::opaque(39, 40, 43)});
    const float fi = static_cast<float>(i);
    // Draws i + 1 dots centred on the drum: for i = 3 they sit at -1.5, -0.5, 0.5 and 1.5 times
    // 0.26 of the radius.
    for (std::size_t j = 0; j <= i; ++j) {
        dot(p, {c.x + r * (static_cast<float>(j) - fi / 2.0f) * 0.26f, c.y + 0.29f * r}, 1.4f,
            gui::Color32::opaque(40, 37, 34));
    }
    const Stick& s = kSticks[i];
    const gui::Vec2 tip{c.x + s.a * r, c.y};
    const gui::Vec2 butt{tip.x + s.b * r, c.y + s.e * r};
    // The wide dark line goes first so that it remains visible as an outline around the narrower
    // wood-coloured one.
    p.line_segment(tip, butt, gui::Stroke{5.0f, gui::Color32::opaque(39, 39, 32)});
    p.line_segment(tip, butt, gui::Stroke{3.6f, gui::Color32::opaque(189, 130, 66)});
    p.line_segment({tip.x - 1.0f, tip.y}, {butt.x - 1.0f, butt.y}, gui::Stroke{1.1f, kCream});
    dot(p, tip, 2.5f, kCream);
}

}  // namespace

void show_technique_panel(gui::Ui& ui, gui::Rect r, const PanelContext& context,
                          player::Settings& settings, std::optional<PlayerAction>& action) {
    gui::Context& ctx = ui.ctx();
    const float l = r.min.x + 11.0f;
    const float rr = r.max.x - 11.0f;
    const float t = r.min.y + 7.0f;
    const float b = r.max.y - 7.0f;
    const float w = rr - l;
    const gui::Color32 accent = accent_of(context);
    paint_panel_header(ui, rect(l, t, rr, t + 26.0f), text(context, "technique"), accent,
                       context.dark_visuals);
    const float t2 = t + 31.0f;
    const gui::Painter p = ui.painter().with_clip(rect(l, t2, rr, b));
    // Height of the label or caption row, about a quarter of the space within limits: 120 gives
    // 29.64, while 80 would give 19.76 and is raised to 25.
    const float ch = std::clamp(0.247f * (b - t2), 25.0f, 34.0f);
    const gui::Color32 label_color =
        context.dark_visuals ? kCream : gui::Color32::opaque(33, 36, 31);
    const gui::Color32 highlight = context.dark_visuals ? accent : gui::Color32::opaque(98, 50, 23);

    std::array<std::string_view, 4> labels;
    for (std::size_t i = 0; i < 4; ++i) labels[i] = text(context, kLabelKeys[i]);
    // Pitch from one button to the next, including a gap of 2. Adding 2 to the width makes the
    // last button, which also ends 2 short of its pitch, finish exactly at the right edge.
    const float bw = (w + 2.0f) / 4.0f;
    bool caption_mode = false;
    for (const std::string_view label : labels) {
        if (!technique_label_fits(ctx, label, bw)) caption_mode = true;
    }
    // In caption mode the buttons stop above the shared row, so the caption takes no clicks;
    // otherwise the label is part of the button.
    const float bottom = caption_mode ? b - ch : b;
    const std::uint8_t selected = static_cast<std::uint8_t>(settings.hand);

    std::optional<std::size_t> clicked;
    std::optional<std::size_t> pointed;
    for (std::size_t i = 0; i < 4; ++i) {
        const float x0 = l + static_cast<float>(i) * bw;
        const float x1 = l + static_cast<float>(i + 1) * bw - 2.0f;
        const gui::Response resp =
            ui.interact(rect(x0, t2, x1, bottom), ui.id().with_all("hand", std::uint64_t{i}),
                        gui::Sense::click_only());
        const bool is_selected = selected == i;
        const bool lit = is_selected || resp.hovered || resp.has_focus;
        if (resp.hovered || resp.has_focus) pointed = i;
        if (resp.clicked()) clicked = i;
        describe(resp, gui::AccessRole::RadioButton, std::string(labels[i]), is_selected);
        show_hover_text(resp, std::string(labels[i]));
        hover_cursor(resp, gui::CursorIcon::PointingHand);

        // Leaves out the label row in both modes, so icons keep their size when the labels move to
        // the caption.
        const float icon_h = (b - ch) - t2;
        const float bwidth = x1 - x0;
        const float s = std::min({bwidth, 0.83f * icon_h, 56.0f});
        const float box_w = s - 2.0f;
        const float box_h = std::min(1.42f * s, icon_h - 2.0f);
        const gui::Vec2 ic{(x0 + x1) / 2.0f, t2 + icon_h / 2.0f};
        const gui::Color32 head = is_selected ? accent
                                  : resp.hovered || resp.has_focus
                                      ? kCream
                                      : gui::Color32::opaque(136, 122, 106);
        paint_drum_icon(p,
                        rect(ic.x - box_w / 2.0f, ic.y - box_h / 2.0f, ic.x + box_w / 2.0f,
                             ic.y + box_h / 2.0f),
                        i, head);

        if (!caption_mode) {
            const gui::Color32 color = lit ? highlight : label_color;
            const gui::Rect area = rect(x0, b - ch, x1, b);
            const std::string_view label = labels[i];
            const auto parts = split_technique_label(label);
            // Measured at 11.5, a larger size than the 10.5 of the fit test. A label that passed
            // only the smaller size is split over two lines if it has a separator, or painted
            // whole at size 11.
            if (text_width(ctx, label, proportional(11.5f)) <= bwidth - 2.0f) {
                vidid_studio::paint_fitted_label(p, area, label, proportional(12.0f), color);
            } else if (parts) {
                const float mid = (area.min.y + area.max.y) / 2.0f;
                vidid_studio::paint_fitted_label(p, rect(x0, area.min.y, x1, mid), parts->first,
                                                 proportional(11.0f), color);
                vidid_studio::paint_fitted_label(p, rect(x0, mid, x1, area.max.y), parts->second,
                                                 proportional(11.0f), color);
            } else {
                vidid_studio::paint_fitted_label(p, area, label, proportional(11.0f), color);
            }
        }
    }
    if (caption_mode) {
        // A click in this frame takes priority, then the button hovered or focused, then the
        // selection. The selection is limited to 3 to stay inside labels.
        const std::size_t shown =
            clicked.value_or(pointed.value_or(std::min<std::size_t>(selected, 3)));
        vidid_studio::paint_fitted_label(p, rect(l, b - ch, rr, b), labels[shown],
                                         proportional(12.0f), highlight);
    }
    // Clicking the selected button again requests nothing.
    if (clicked && *clicked != selected) {
        settings.hand = static_cast<player::HandPosition>(*clicked);
        action = PlayerAction::plain(PlayerActionTag::ApplySettings);
    }
}

}  // namespace player_kit
