/*
 * Draws the title bar as a top panel: product mark, name, badge and menus on the left and, with
 * custom chrome, the window controls on the right. The bar's background doubles as a drag handle
 * that moves the window or toggles its maximized state. Window changes leave as viewport commands
 * on the context, while the menus work on the player state. The order of calls matters, since the
 * drag area must be registered before the controls and the edge lines are painted after the panel.
 */
#include "player_kit/native/title_bar.hpp"

#include "gui/containers.hpp"
#include "gui/interact.hpp"
#include "gui/ui.hpp"
#include "gui/widgets.hpp"
#include "player_kit/menus/bar.hpp"
#include "vidid/shell_window.hpp"
#include "vidid/surface.hpp"

namespace player_kit {
namespace {

// The product mark, its whole texture over `rect`.
void paint_mark(const gui::Painter& painter, gui::Rect rect, const gui::TextureHandle& mark) {
    const gui::Color32 white = gui::Color32::opaque(255, 255, 255);
    gui::Mesh mesh;
    mesh.texture = mark.id();
    // Corners run clockwise from the top left, each paired with the matching texture corner. White
    // vertices leave the texture's colours unchanged.
    mesh.vertices = {{rect.min, {0.0f, 0.0f}, white},
                     {{rect.max.x, rect.min.y}, {1.0f, 0.0f}, white},
                     {rect.max, {1.0f, 1.0f}, white},
                     {{rect.min.x, rect.max.y}, {0.0f, 1.0f}, white}};
    // Two triangles share the diagonal from corner 0 to corner 2 and together cover the rectangle.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    painter.mesh(std::move(mesh));
}

}  // namespace

void show_title_bar(gui::Context& ctx, const vidid::TitleBarPalette& palette,
                    const vidid::WindowControlLabels& captions, bool custom_chrome,
                    const TitleBarBrand& brand, PlayerState& state) {
    // 1.
    const auto [maximized, fullscreen] = vidid::viewport_maximized_fullscreen(ctx);
    // Only a free-floating window with custom chrome gets rounded top corners; a maximized or
    // fullscreen one meets the screen edges and stays square.
    const std::uint8_t r = custom_chrome && !maximized && !fullscreen ? kTitleBarCornerRadius : 0;
    const gui::CornerRadius radius{r, r, 0, 0};

    // 2.
    gui::Frame frame;
    frame.inner_margin = {14.0f, 12.0f, 9.0f, 9.0f};
    frame.corner_radius = radius;
    frame.fill = palette.background;
    const gui::Response panel = gui::show_top_bottom_panel(
        ctx, gui::Id::from_text(kTitleBarPanelId), gui::PanelSide::Top, kTitleBarHeight,
        [&](gui::Ui& ui) {
            // 3. First, so that every control of the row takes precedence.
            const gui::Rect whole = ui.max_rect();
            // The content area excludes the frame's margins, so they are added back to let the
            // user grab the bar right up to its edges.
            const gui::Rect bar{
                {whole.min.x - frame.inner_margin.left, whole.min.y - frame.inner_margin.top},
                {whole.max.x + frame.inner_margin.right, whole.max.y + frame.inner_margin.bottom}};
            const gui::Response drag =
                ui.interact(bar, gui::Id::from_text(kTitleBarDragId), gui::Sense::click_and_drag());
            // The double click is tested first, so a pass that reports both it and a drag start
            // only toggles the size. Sending the opposite of the current state maximizes a normal
            // window and restores a maximized one.
            if (drag.double_clicked()) {
                ctx.send_viewport_command(gui::ViewportCommand::set_maximized(!maximized));
            } else if (drag.drag_started &&
                       vidid::pointer_button_down(ctx, gui::PointerButton::Primary)) {
                ctx.send_viewport_command(gui::ViewportCommand::StartDrag);
            }

            // 4.
            const float controls =
                custom_chrome ? ui.spacing().item_spacing.x + kWindowControlsWidth : 0.0f;
            const gui::Rect row{whole.min, {whole.max.x, whole.min.y + kTitleBarRowHeight}};
            // Stops short of the window controls by their width plus one item gap. With a row
            // ending at 1000, a gap of 8 and controls 100 wide, this region would end at 892;
            // without custom chrome it runs to 1000.
            gui::Ui left =
                ui.new_child(gui::UiBuilder()
                                 .salt(gui::Id::from_text("brand-and-menus"))
                                 .rect({row.min, {row.max.x - controls, row.max.y}})
                                 .with_layout(gui::Layout::left_to_right(gui::Align::Center)));
            // Without a mark no space is reserved, and the name moves to the start of the row.
            if (brand.mark) {
                const gui::Response m = left.allocate_exact_size(
                    {kTitleBarMarkSize, kTitleBarMarkSize}, gui::Sense::hover_only());
                paint_mark(left.painter(), m.rect, *brand.mark);
            }
            gui::label(left, brand.display_name);
            gui::label(left, brand.badge);
            // The menu bar's own child region takes the rest of the row.
            gui::Ui menus =
                left.new_child(gui::UiBuilder()
                                   .salt(gui::Id::from_text("menu-bar"))
                                   .rect({{left.cursor().x, row.min.y - 9.0f},
                                          {row.max.x - controls, row.max.y + 9.0f}})
                                   .with_layout(gui::Layout::left_to_right(gui::Align::Center)));
            // Its region begins at the cursor left behind by the mark and labels, so those must be
            // laid out first. It also reaches 9 units above and below the row, which gives the
            // menu bar more height than the labels have.
            show_menu_bar(state, menus);
            if (custom_chrome) {
                gui::Ui right =
                    ui.new_child(gui::UiBuilder()
                                     .salt(gui::Id::from_text("window-controls"))
                                     .rect({{row.max.x - kWindowControlsWidth, row.min.y}, row.max})
                                     .with_layout(gui::Layout::left_to_right(gui::Align::Center)));
                // The controls send minimize and maximize themselves; close is ours.
                if (vidid::paint_window_controls(right, palette, maximized, ctx.viewport().focused,
                                                 captions)) {
                    ctx.send_viewport_command(gui::ViewportCommand::Close);
                }
            }
        },
        frame);

    // 5.
    const gui::Painter painter = ctx.layer_painter(panel.layer);
    // Chooses the highlight strength from the background's red channel alone: 128 or more gives
    // 110, anything darker gives 14. As a premultiplied colour with four equal parts this is white
    // at about 43 or 5 percent opacity.
    const std::uint8_t glow = palette.background.r >= 128 ? 110 : 14;
    vidid::paint_top_highlight(painter, panel.rect, radius,
                               gui::Color32::premultiplied(glow, glow, glow, glow));
    const gui::Rect p = panel.rect;
    // A line one unit wide is centred on its coordinate, so the half-unit offset keeps it inside
    // the panel: with a bottom edge at 40 it is centred on 39.5 and covers 39 to 40.
    painter.line_segment({p.min.x, p.max.y - 0.5f}, {p.max.x, p.max.y - 0.5f},
                         {1.0f, palette.border});
}

}  // namespace player_kit
