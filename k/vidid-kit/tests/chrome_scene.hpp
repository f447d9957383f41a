/*
 * Two functions each paint one whole frame into the context they are given, filling the background
 * layer first and then laying pieces over it. Most pieces sit at fixed rectangles that fit the
 * viewport size declared for that scene, so a caller should open its viewport at the matching
 * constant. The split position belongs to the caller and goes in by reference. Calling a function
 * again with the same context draws the next frame of the same scene, since its ids are built from
 * fixed texts and numbers.
 */
#pragma once
// A frame of every window and workspace piece of the kit, for the PNG
// goldens and the comparison with a real window: title strips, badges, meters,
// the connecting status, a split pane and stacked status footers; and a
// modal card over its scrim.
#include <cstdint>
#include <string_view>

#include "gui/gui.hpp"
#include "vidid/components/badge.hpp"
#include "vidid/components/modal.hpp"
#include "vidid/components/split_pane.hpp"
#include "vidid/editor_connecting.hpp"
#include "vidid/icons.hpp"
#include "vidid/shell.hpp"
#include "vidid/shell_window.hpp"
#include "vidid/status.hpp"
#include "vidid/theme.hpp"

namespace vidid_test {

// The fixed pieces reach x 390 and y 190, which leaves a margin of 10 at the right and 150 points
// below for the footers.
inline constexpr gui::Vec2 kChromeSize{400.0f, 340.0f};
// Where a pointer rests on the third title strip.
inline constexpr gui::Vec2 kHoveredStrip{176.0f, 20.0f};
// Strips, badges, meters, the editor status and the split pane share this layer. It lies above the
// background fill, and pieces on it stack in the order they are painted.
inline const gui::LayerId kSceneLayer{gui::Order::Middle, gui::Id::from_text("chrome scene")};

// Title strips (focused, unfocused, and a third one for the pointer), badges,
// meters, the connecting status, a split pane and five footers, one per
// tone. Returns whether a close button was clicked.
inline bool chrome_scene(gui::Context& ctx, const vidid::KitTheme& theme, float& split_position) {
    const gui::Rect screen{{0, 0}, ctx.viewport().inner_size};
    ctx.layer_painter(gui::background_layer()).rect_filled(screen, {}, theme.background);

    // The index is the tone, so tone 3 reads "Count-in is long". A new tone needs a message here
    // and a higher loop bound.
    constexpr std::string_view kMessages[5] = {"Ready", "Loaded the drum kit", "Saved",
                                               "Count-in is long", "Output device lost"};
    constexpr std::string_view kParts[2] = {"120 bpm", "4/4"};
    for (std::uint8_t tone = 0; tone < 5; ++tone) {
        vidid::StatusFooter footer;
        footer.line.message = kMessages[tone];
        // Tones 0, 2 and 4 show the two parts, tone 3 a single meta text and tone 1 neither, so
        // the three forms of the footer appear in one picture.
        if (tone % 2 == 0) footer.line.meta_parts = kParts;
        if (tone == 3) footer.line.meta = "Section A";
        footer.line.tone = tone;
        // The salts run from 100 to 104. Each footer starts from a new root ui, so the salt is
        // what tells them apart.
        footer.line.id_salt = 100 + tone;
        footer.rounded_corners = tone == 0 ? 1 : 0;
        gui::Ui root = gui::Ui::root(ctx);
        vidid::show_status_footer(footer, root);
    }

    const vidid::TitleBarPalette palette = vidid::title_bar_palette(ctx);
    const vidid::WindowControlLabels labels =
        vidid::window_control_labels(vidid::Language::English);
    bool close = false;
    const bool focused[3] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        // The strips are 60 wide and start at 10, 80 and 150. The third covers x 150 to 210 and y
        // 8 to 34, so kHoveredStrip at (176, 20) lies inside it; moving the strips means moving
        // that point too.
        const float x = 10.0f + 70.0f * static_cast<float>(i);
        gui::Ui strip(ctx, gui::Id::from_text("strip").with(static_cast<std::uint64_t>(i)),
                      kSceneLayer, {{x, 8}, {x + 60, 34}});
        // The |= does not short-circuit, so the later strips are still painted after one has
        // reported a click.
        close |= vidid::paint_window_controls(strip, palette, i == 2, focused[i], labels);
    }

    gui::Ui badges(ctx, gui::Id::from_text("badges"), kSceneLayer, {{10, 44}, {390, 68}});
    badges.horizontal([](gui::Ui& row) {
        constexpr std::string_view kTexts[5] = {"Idle", "MIDI", "Synced", "Late", "Clip"};
        for (std::uint8_t tone = 0; tone < 5; ++tone) vidid::badge(row, {kTexts[tone], tone});
        vidid::badge(row, {"", 1});
    });

    gui::Ui meters(ctx, gui::Id::from_text("meters"), kSceneLayer, {{10, 76}, {190, 150}});
    vidid::StatusMeter meter;
    meter.caption = "Preparing the take";
    meter.label = "Preparation";
    meter.id = gui::Id::from_text("prepare");
    meter.value = 0.42f;
    meter.height = 6.0f;
    meter.kind = 1;
    meter.show_percent = 1;
    vidid::show_status_meter(meter, meters);
    // The copy keeps the label, height and percent setting of the first meter. The id has to be
    // replaced, or both meters would share one.
    vidid::StatusMeter done = meter;
    done.caption = "Rendered";
    done.value_text = "done";
    done.id = gui::Id::from_text("done");
    done.value = 1.0f;
    done.kind = 2;
    vidid::show_status_meter(done, meters);

    gui::Ui editor(ctx, gui::Id::from_text("editor"), kSceneLayer, {{200, 76}, {390, 170}});
    vidid::paint_editor_connecting_status(
        editor, {{200, 76}, {390, 170}}, gui::CornerRadius::same(8), theme,
        static_cast<std::uint8_t>(vidid::IconKind::Info), "Connecting the editor");

    gui::Ui work(ctx, gui::Id::from_text("work"), kSceneLayer, {{10, 150}, {190, 190}});
    vidid::SplitPane pane;
    pane.id = 1;
    pane.default_position = 70.0f;
    pane.min_primary = 40.0f;
    pane.min_secondary = 40.0f;
    pane.side = 0;
    // The inner lambda copies the colour, because the fill parameter is gone by the time the split
    // pane calls it.
    const auto region = [&theme](gui::Color32 fill) {
        return [fill](gui::Ui& ui) { ui.painter().rect_filled(ui.max_rect(), {}, fill); };
    };
    vidid::show_split_pane(pane, work, split_position, region(theme.raised),
                           region(theme.subtle_fill));

    vidid::handle_window_edge_resize(ctx);
    return close;
}

inline constexpr gui::Vec2 kModalSize{320.0f, 240.0f};

// A settled modal card over its scrim, above some workspace content.
inline void modal_scene(gui::Context& ctx, const vidid::KitTheme& theme) {
    const gui::Rect screen{{0, 0}, ctx.viewport().inner_size};
    const gui::Painter back = ctx.layer_painter(gui::background_layer());
    back.rect_filled(screen, {}, theme.background);
    back.rect_filled({{16, 16}, {200, 60}}, gui::CornerRadius::same(6), theme.raised);
    back.rect_filled({{16, 70}, {300, 220}}, gui::CornerRadius::same(6), theme.surface);

    const gui::Id modal = gui::Id::from_text("modal");
    const vidid::ModalEnter enter = vidid::modal_enter(ctx, modal, true);
    const gui::LayerId layer{gui::Order::Foreground, modal};
    // The scrim shares the card's layer and is painted first, so it dims the workspace and not the
    // card.
    gui::Ui scrim(ctx, modal.with("scrim"), layer, screen);
    vidid::paint_scrim(ctx, scrim, theme.dark, enter.fade_slow);
    const gui::Rect bounds = vidid::modal_bounds(ctx);
    // The offset is added to the top and the bottom alike, so the entry moves the card without
    // changing its height.
    const gui::Rect card{{bounds.min.x + 40, bounds.min.y + 30 + enter.offset},
                         {bounds.max.x - 40, bounds.max.y - 40 + enter.offset}};
    const gui::CornerRadius radius = gui::CornerRadius::same(12);
    const gui::Painter p = ctx.layer_painter(layer);
    // Shadow, fill and edge go in this order: the fill covers the part of the shadow under the
    // card, and the edge stays visible on top.
    p.add(vidid::modal_card_shadow(card, radius, theme.dark, enter.fade_fast));
    p.rect_filled(card, radius, theme.raised);
    vidid::paint_modal_card_edge(p, card, radius, theme, enter.fade_fast);
}

}  // namespace vidid_test
