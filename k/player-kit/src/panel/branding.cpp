/*
 * Paints the two parts of the player panel that take no input: a plate with artwork, name, maker
 * line and badge, and a status strip with a lamp and three text columns. Each painter clips to the
 * rectangle it is given and takes its texts and state from the PanelContext, so the artwork atlas
 * is all that is kept between frames. The short plate overload fetches that atlas and calls the
 * long one, which sizes most of the plate by fractions of its height. The strip's last column
 * comes from status_position_text.
 */
#include "player_kit/panel/branding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/numeric.hpp"
#include "base/text.hpp"
#include "controls.hpp"
#include "gui/ui.hpp"
#include "player_print_asset.hpp"
#include "vidid_studio/components/instrument.hpp"
#include "vidid_studio/label_fonts.hpp"

namespace player_kit {

using namespace panel_detail;

// The atlas is built on the first call and lives until the program ends, so callers may keep the
// returned reference and later frames build nothing.
const vidid::TextureAtlas& player_print_atlas() {
    static const vidid::TextureAtlas atlas(vidid::WholeImage{}, "Player print",
                                           player_print_asset::png(), 1, 1);
    return atlas;
}

void paint_branding_plate(gui::Ui& ui, gui::Rect rect, const PanelContext& context) {
    paint_branding_plate(ui, rect, context, player_print_atlas());
}

namespace {

// The given family and size are a request: the size and family returned are those
// label_font_for_text picks for this very text, so pass the string as it will be painted.
gui::FontId chosen_font(const gui::Ui& ui, std::string_view family, std::string_view text,
                        float size) {
    const vidid_studio::LabelFontChoice choice =
        vidid_studio::label_font_for_text(ui, family, text, size, false);
    return gui::FontId{choice.size, choice.family};
}

void paint_image(const gui::Painter& p, gui::Rect r, const vidid::AtlasCell& cell) {
    gui::Mesh mesh;
    mesh.texture = cell.texture;
    const gui::Color32 white = gui::Color32::opaque(255, 255, 255);
    // Corners run clockwise from the top left, each paired with the matching corner of the cell;
    // swapping one pair would twist the picture.
    mesh.vertices = {
        {{r.min.x, r.min.y}, {cell.uv.min.x, cell.uv.min.y}, white},
        {{r.max.x, r.min.y}, {cell.uv.max.x, cell.uv.min.y}, white},
        {{r.max.x, r.max.y}, {cell.uv.max.x, cell.uv.max.y}, white},
        {{r.min.x, r.max.y}, {cell.uv.min.x, cell.uv.max.y}, white},
    };
    // Two triangles share the diagonal from corner 0 to corner 2 and together fill the rectangle.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    p.mesh(std::move(mesh));
}

}  // namespace

void paint_branding_plate(gui::Ui& ui, gui::Rect r, const PanelContext& context,
                          const vidid::TextureAtlas& artwork) {
    const gui::Painter p = ui.painter().with_clip(r);
    const float x0 = r.min.x;
    const float y0 = r.min.y;
    const float x1 = r.max.x;
    const float h = r.height();
    const vidid_studio::ControlFace face = instrument_panel_style(context);
    const gui::Color32 accent = accent_of(context);

    // The artwork's width follows from the plate's height, not its width: a plate 100 high gets
    // artwork 166 wide.
    const float xa = x0 + 1.66f * h;
    const gui::Rect art = rect(x0, y0, xa, r.max.y);
    // When no cell comes back the image is skipped, and the fade and all texts are still painted.
    if (const auto cell = vidid::atlas_cell_uv(artwork, ui.ctx(), 0, 2.0f, 768.0f / (xa - x0))) {
        paint_image(p, art, *cell);
    }
    // The stops go from a faint black through clear to the full plate colour, so the picture ends
    // in the plate without an edge. It must be painted after the image, which it covers.
    const vidid_studio::GradientStop fade[] = {
        {0.0f, gui::Color32::premultiplied(0, 0, 0, 22)},
        {0.49f, gui::Color32::transparent()},
        {0.72f, gui::scale_linear(face.plate_color, 0.5f)},
        {1.0f, face.plate_color},
    };
    vidid_studio::paint_gradient_rect(p, art, true, fade);

    // Texts start at 0.71 of the artwork's width, over its faded part: at height 100 that is about
    // 118 from the left, while the artwork ends at 166.
    const float xt = x0 + 0.71f * 1.66f * h;
    const float xr = x1 - 4.0f;

    std::string name = context.descriptor.display_name;
    // The capitals are made on a copy and before the font is chosen, so the choice is made for the
    // letters that are painted.
    if (context.profile.role == player::Role::drums) {
        for (char& c : name) c = base::ascii_upper(c);
    }
    const gui::FontId name_font = chosen_font(ui, "digital", name, 0.47f * h);
    const gui::Rect name_box = rect(xt, y0 + 0.224f * h, xr, y0 + 0.744f * h);
    // The dark copy, one unit right and two down, has to come first so that the cream name lies
    // over it as over a shadow.
    vidid_studio::paint_fitted_label(p, name_box.translate({1.0f, 2.0f}), name, name_font,
                                     gui::Color32::opaque(16, 19, 18));
    vidid_studio::paint_fitted_label(p, name_box, name, name_font, kCream);

    vidid_studio::paint_fitted_label(p, rect(xt, y0 + 0.065f * h, xr, y0 + 0.214f * h), kMakerLine,
                                     chosen_font(ui, "barlow", "TARSEL", 11.0f), accent);

    const float badge_top = y0 + 0.77f * h;
    vidid_studio::paint_fitted_label(p, rect(xt, badge_top, xr, badge_top + 13.0f),
                                     context.descriptor.badge,
                                     gui::FontId{10.0f, gui::FontFamily::monospace()}, kCream);
    // A double rule runs on both sides of the badge, leaving 32 units free each way from the
    // centre. With xt 100 and xr 170 the left piece would run from 100 to 103, too short to draw;
    // on a still narrower plate the length turns negative and the same test drops it.
    const float xc = (xt + xr) / 2.0f;
    const float middle = badge_top + 6.5f;
    const gui::Stroke rule{1.0f, accent};
    for (const auto& [from, to] : {std::pair{xt, xc - 32.0f}, std::pair{xc + 32.0f, xr}}) {
        if (to - from > 5.0f) {
            p.line_segment({from, middle - 1.5f}, {to, middle - 1.5f}, rule);
            p.line_segment({from, middle + 1.5f}, {to, middle + 1.5f}, rule);
        }
    }
}

std::string status_position_text(const PanelContext& context) {
    if (!context.score) return std::string(text(context, "thinking"));
    const std::string_view mode = text(context, context.follow_host ? "host" : "session");
    // Four quarters make one bar here, so a position of 8 gives 2.0 and, counted from one, bar 3.
    // The one is added in 64 bits so that a saturated 32-bit value can't wrap to zero.
    const double quarters = context.play_position * 0.25;
    const std::uint64_t bar =
        static_cast<std::uint64_t>(base::sat_cast<std::uint32_t>(quarters)) + 1;
    // A started bar counts as a whole one: 8160 ticks at 480 per quarter are 17 quarters, or 4.25
    // bars, shown as 05.
    const double length = static_cast<double>(context.score->length_ticks) /
                          static_cast<double>(context.score->ticks_per_quarter) * 0.25;
    const std::uint32_t bars = base::sat_cast<std::uint32_t>(std::ceil(length));
    return fmt::format("{}    ·    {:02}  /  {:02}", mode, bar, bars);
}

void paint_status_strip(gui::Ui& ui, gui::Rect r, const PanelContext& context) {
    const gui::Painter p = ui.painter().with_clip(r);
    const vidid_studio::GradientStop background[] = {
        {0.0f, gui::Color32::opaque(17, 22, 21)},
        {1.0f, gui::Color32::opaque(32, 39, 39)},
    };
    vidid_studio::paint_gradient_rect(p, r, false, background);

    const std::string_view key = context.status_key;
    // The failure keys are tested first, so they win over busy. The colour chosen here also paints
    // the status text beside the lamp.
    gui::Color32 lamp = kMint;
    if (key == "invalid" || key == "failed" || key == "device") {
        lamp = gui::Color32::opaque(255, 136, 109);
    } else if (context.busy) {
        lamp = gui::Color32::opaque(255, 180, 75);
    }
    const float middle = (r.min.y + r.max.y) / 2.0f;
    const float lx = r.min.x + 16.0f;
    vidid_studio::paint_indicator_lamp(p, rect(lx - 4.0f, middle - 4.0f, lx + 4.0f, middle + 4.0f),
                                       lamp, true);

    // Three boxes with gaps of 2 fill the width between margins of 28. At width 354 a column is
    // 100, so the boxes span 28 to 126, 128 to 226 and 228 to 326.
    const float column = (r.width() - 56.0f + 2.0f) / 3.0f;
    const gui::FontId font = proportional(12.0f);
    const auto box = [&](int i) {
        const float left = r.min.x + 28.0f + column * static_cast<float>(i);
        return rect(left, r.min.y, left + column - 2.0f, r.max.y);
    };
    vidid_studio::paint_fitted_label(p, box(0), text(context, key), font, lamp);
    vidid_studio::paint_fitted_label(p, box(1), text(context, "drums"), font, kCream);
    vidid_studio::paint_fitted_label(p, box(2), status_position_text(context), font, kCream);
}

}  // namespace player_kit
