// Push buttons, icon buttons and the notice panel, and their pictures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "kit_fixture.hpp"

namespace {

using gui::Color32;
using vidid::ButtonOptions;
using vidid::ButtonVariant;
using vidid::FieldSize;
using vidid::IconButtonOptions;
using vidid_test::glyph_quads;
using vidid_test::Kit;
using vidid_test::shapes_of;

// This is the Eye icon's number, cast to the byte that the icon options take. The tests need some
// icon, not a particular picture.
const std::uint8_t kPlay = static_cast<std::uint8_t>(vidid::IconKind::Eye);

// Draws a frame that holds only this button. The body can run in several passes within a frame, so
// the response returned is the one from the last pass.
gui::Response button_in(Kit& k, const ButtonOptions& o) {
    gui::Response r;
    k.run([&](gui::Ui& root) { r = vidid::button(root, o); });
    return r;
}

// At 24 points there is no room for both the icon and the word, so the label must disappear from
// the picture while its text stays in the accessibility node.
TEST(Button, NarrowSmallButtonWithAnIconShowsTheIconAlone) {
    Kit k;
    ButtonOptions o;
    o.label = "Metronome";
    o.size = FieldSize::Small;
    o.leading_icon = kPlay;
    o.max_width = 24.0f;
    button_in(k, o);
    // The checks look at the second frame, after the button has been laid out once.
    const gui::Response r = button_in(k, o);
    EXPECT_EQ(r.rect.width(), 24.0f);
    EXPECT_EQ(glyph_quads(k.shapes()), 0u);
    // An icon may be built from paths, from circles or from both. The check fails only when
    // neither kind of shape was painted.
    EXPECT_FALSE(shapes_of<gui::PathShape>(k.shapes()).empty() &&
                 shapes_of<gui::CircleShape>(k.shapes()).empty());
    // Still named for accessibility.
    EXPECT_EQ(gui::access_nodes(k.ctx()).at(0).label, "Metronome");
}

// The cap of 5 points is below the height of each size, so the height wins over max_width and the
// button comes out square.
TEST(Button, NeverNarrowerThanTall) {
    for (const FieldSize size :
         {FieldSize::Default, FieldSize::Small, FieldSize::Medium, FieldSize::Large}) {
        Kit k;
        ButtonOptions o;
        o.label = "Apply";
        o.size = size;
        o.max_width = 5.0f;
        const gui::Response r = button_in(k, o);
        EXPECT_EQ(r.rect.width(), r.rect.height());
    }
}

// The slack is tested from both sides: with 0.4 points too little room the label stays whole, and
// with 0.6 too little it is shortened. The other two labels contain characters of two and three
// bytes, where a cut at an arbitrary byte would leave broken UTF-8.
TEST(Button, ShortenLabelKeepsWholeCharactersAndHalfAPointOfSlack) {
    Kit k;
    const gui::FontId font{13.0f, gui::FontFamily::proportional()};
    struct Case {
        std::string label;
        float room_delta;  // room = whole width + delta
        bool shortened;
    };
    // The accented literal is split before "cole" because a hex escape takes in every hex digit
    // that follows, and the c would become part of it.
    for (const Case& c :
         std::vector<Case>{{"Whole phrase", -0.4f, false},
                           {"Whole phrase", -0.6f, true},
                           {"\xC3\xA9t\xC3\xA9 \xC3\xA0 l'\xC3\xA9"
                            "cole",
                            -10.0f, true},
                           {"\xE5\x92\x8C\xE5\xBC\xA6\xE8\xBF\x9B\xE8\xA1\x8C", -3.0f, true}}) {
        gui::Galley out;
        for (int i = 0; i < 2; ++i) {
            k.run([&](gui::Ui& root) {
                // The full width is measured with the same font in the same frame, so each case is
                // relative to the real text and does not depend on the font's metrics.
                const float w = gui::layout_single_line(k.ctx(), c.label, font).size.x;
                out = vidid::shorten_label(root.painter(), c.label, font, w + c.room_delta);
            });
        }
        EXPECT_TRUE(base::is_valid_utf8(out.text)) << c.label;
        if (!c.shortened) {
            EXPECT_EQ(out.text, c.label);
            continue;
        }
        const std::string ellipsis = "\xE2\x80\xA6";
        // This has to be an ASSERT: with a shorter text the subtraction below would wrap around
        // and substr would throw.
        ASSERT_GE(out.text.size(), ellipsis.size());
        EXPECT_EQ(out.text.substr(out.text.size() - ellipsis.size()), ellipsis) << c.label;
        const std::string kept = out.text.substr(0, out.text.size() - ellipsis.size());
        // What stands before the ellipsis must be an exact start of the label. Together with the
        // UTF-8 check above, this shows that no character was cut in two.
        EXPECT_EQ(c.label.substr(0, kept.size()), kept) << c.label;
        EXPECT_LT(kept.size(), c.label.size());
    }
}

// Only fill and shortcut together move the content to the leading edge; either one alone leaves it
// away from that edge. The button is at least 300 points wide, so the two placements are far
// apart: less than 14 points from the left edge, or more than 60.
TEST(Button, FillWithAShortcutKeepsTheContentAtTheLeadingEdge) {
    struct Case {
        bool fill;
        bool shortcut;
        bool leading;
    };
    for (const Case& c : std::vector<Case>{{true, true, true},
                                           {false, false, false},
                                           {false, true, false},
                                           {true, false, false}}) {
        Kit k;
        ButtonOptions o;
        o.label = "Save";
        o.fill = c.fill;
        o.min_width = 300.0f;
        if (c.shortcut)
            o.shortcut = gui::KeyboardShortcut{{false, true, false, true}, *gui::letter_key('s')};
        button_in(k, o);
        const gui::Response r = button_in(k, o);
        // Starts beyond any real position, so the first vertex replaces it. Only the first mesh on
        // the font texture is measured; the break leaves later text out.
        float left = 1e9f;
        for (const auto& m : shapes_of<gui::MeshShape>(k.shapes())) {
            if (m.mesh.texture != gui::kFontTexture) continue;
            for (const auto& v : m.mesh.vertices) left = std::min(left, v.pos.x);
            break;
        }
        const float offset = left - r.rect.min.x;
        if (c.leading) {
            EXPECT_LT(offset, 14.0f);
        } else {
            EXPECT_GT(offset, 60.0f);
        }
    }
}

TEST(Button, SpaceOnAFocusedButtonActivatesItOnce) {
    Kit k;
    ButtonOptions o;
    o.label = "Play";
    // This frame is needed for the button's id, without which it cannot be given focus.
    gui::Response r = button_in(k, o);
    gui::request_focus(k.ctx(), r.id);
    // The three presses are queued before the next frame, so the button meets them all at once. It
    // must answer with a single click and still take all three out of the input.
    k.h.press_key(gui::Key::Space);
    k.h.press_key(gui::Key::Space);
    k.h.press_key(gui::Key::Enter);
    int left = -1;
    int clicks = 0;
    int other_clicks = 0;
    k.run([&](gui::Ui& root) {
        r = vidid::button(root, o);
        // Another focusable widget later in the pass sees none of it.
        const gui::Response other = root.allocate_exact_size({40, 20}, gui::Sense::click_only());
        // A frame may run this body more than once, and counting each pass would count one click
        // several times. The return comes after both widgets, so each pass still lays out the same
        // things.
        if (k.ctx().current_pass_index() > 0) return;
        clicks += r.clicked();
        other_clicks += other.clicked();
        // Read after both widgets have run, so it counts the presses nobody consumed. It starts at
        // -1, which makes the test fail if the body is never run.
        left = k.ctx().input().count_presses(gui::Key::Space) +
               k.ctx().input().count_presses(gui::Key::Enter);
    });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(other_clicks, 0);
    EXPECT_EQ(left, 0);
}

// A tint enlarges the glyph by 1.18, limited to the button's side less 3. For size 1 that is 14 x
// 1.18 = 16.52, below the limit of 21. A minimum width stretches only the button: size 2 at 60
// points keeps its glyph of 16.
TEST(IconButton, GlyphSizeWidthAndTheCornerDot) {
    struct Case {
        std::uint8_t size;
        bool tint;
        float min_width;
        float glyph;
        float width;
    };
    const std::vector<Case> cases{
        {1, true, 0.0f, 16.52f, 24.0f},  // min(14 x 1.18, 24 - 3)
        {1, false, 0.0f, 14.0f, 24.0f}, {3, true, 0.0f, 18.29f, 30.0f},
        {4, true, 0.0f, 20.65f, 34.0f}, {2, false, 60.0f, 16.0f, 60.0f},
        {0, false, 0.0f, 16.0f, 28.0f},
    };
    for (const Case& c : cases) {
        Kit k;
        IconButtonOptions o;
        o.label = "Loop";
        o.size = c.size;
        o.min_width = c.min_width;
        o.dot = 4;
        if (c.tint) o.tint = Color32::opaque(0x22, 0xCC, 0x88);
        gui::Rect box;
        // The painter records the box it is given and draws nothing, so the glyph adds no circles
        // that the search for the dot could pick up.
        o.glyph = vidid::GlyphPainter([&](const gui::Painter&, gui::Rect b, Color32) { box = b; });
        gui::Response r;
        k.run([&](gui::Ui& root) { r = vidid::icon_button(root, o); });
        EXPECT_NEAR(box.width(), c.glyph, 1e-4f) << int(c.size);
        EXPECT_EQ(r.rect.width(), c.width) << int(c.size);
        // The glyph stays centred across the width.
        EXPECT_FLOAT_EQ(box.min.x + box.max.x, r.rect.min.x + r.rect.max.x);
        std::vector<gui::CircleShape> discs;
        // The dot is a disc of radius 4 with a smaller one of 2.75 on top, and these two radii are
        // how the test recognises it. Shapes come in paint order, so the larger one is expected
        // first and the coloured one second.
        for (const auto& d : shapes_of<gui::CircleShape>(k.shapes())) {
            if (d.radius == 4.0f || d.radius == 2.75f) discs.push_back(d);
        }
        ASSERT_EQ(discs.size(), 2u);
        EXPECT_EQ(discs[0].radius, 4.0f);
        EXPECT_EQ(discs[1].fill, vidid::dark_theme().red);
        // Both discs are tested with the outer radius of 4, so the whole dot must stay within the
        // right and top edges of the button.
        for (const auto& d : discs) {
            EXPECT_LE(d.center.x + 4.0f, r.rect.max.x) << int(c.size);
            EXPECT_GE(d.center.y - 4.0f, r.rect.min.y) << int(c.size);
        }
    }
}

// With an icon column the text starts at 20 + 34 + 8 = 62 plus the item spacing. Tone 5 has no
// such column, so its text starts at 20. The square style drops the tile but keeps the column, so
// its text stays where it is with a tile.
TEST(Notice, ToneFiveHasNoTileAndAWiderColumnSquareShowsOnlyTheIcon) {
    struct Case {
        std::uint8_t tone;
        bool square;
        bool tile_box;
        float text_left;
    };
    for (const Case& c : std::vector<Case>{
             {2, false, true, 20.0f + 34.0f + 8.0f},
             {5, false, false, 20.0f},
             {4, true, false, 20.0f + 34.0f + 8.0f},
         }) {
        Kit k(true, 400, 300, c.square);
        vidid::Notice n;
        n.title = "Saved";
        n.tone = c.tone;
        n.icon = static_cast<std::uint8_t>(vidid::IconKind::Check);
        bool dismissed = false;
        for (int i = 0; i < 2; ++i) {
            k.run([&](gui::Ui& root) {
                vidid::notice_panel(root, vidid::theme_for_ui(root), n, dismissed, 360.0f);
            });
        }
        // The tile is recognised only by its corner radius of 8. If the kit changes that radius,
        // this test has to follow.
        bool tile = false;
        for (const auto& rs : shapes_of<gui::RectShape>(k.shapes()))
            tile |= rs.radius == gui::CornerRadius::same(8);
        EXPECT_EQ(tile, c.tile_box) << int(c.tone);
        float left = 1e9f;
        for (const auto& m : shapes_of<gui::MeshShape>(k.shapes())) {
            if (m.mesh.texture != gui::kFontTexture) continue;
            for (const auto& v : m.mesh.vertices) left = std::min(left, v.pos.x);
        }
        // The spacing is read from the style in use, and it applies only where an icon column
        // precedes the text.
        const float gap = c.text_left > 20.0f ? gui::style(k.ctx())->spacing.item_spacing.x : 0.0f;
        EXPECT_NEAR(left, c.text_left + gap, 2.0f) << int(c.tone);
    }
}

// The requested 10 points are less than the margins of 36 alone. The content is held at 40, so the
// frame ends up at 76, wider than what was asked for.
TEST(Notice, AVeryNarrowPanelKeepsItsLeastColumnAndContent) {
    Kit k;
    vidid::Notice n;
    n.title = "Saved";
    n.tone = 5;
    bool dismissed = false;
    gui::Response frame;
    k.run([&](gui::Ui& root) {
        frame = vidid::notice_panel(root, vidid::theme_for_ui(root), n, dismissed, 10.0f);
    });
    // Content 40 and the margins 36.
    EXPECT_EQ(frame.rect.width(), 76.0f);
}

TEST(Notice, TheDismissButtonSetsTheCallersFlag) {
    Kit k;
    vidid::Notice n;
    n.title = "Update ready";
    n.body = "Restart to use it.";
    n.dismissible = true;
    n.dismiss_label = "Dismiss";
    bool dismissed = false;
    std::optional<gui::Rect> close;
    // The lambda draws the same notice each time and passes the same flag, so a click in one frame
    // can be seen after it.
    const auto frame = [&] {
        k.run([&](gui::Ui& root) {
            vidid::notice_panel(root, vidid::theme_for_ui(root), n, dismissed, 360.0f);
        });
        for (const auto& node : gui::access_nodes(k.ctx())) {
            if (node.label == "Dismiss") {
                EXPECT_EQ(node.role, gui::AccessRole::Button);
            }
        }
    };
    frame();
    // The notice must have been laid out before the click, because a pointer position is matched
    // against widgets already placed.
    frame();
    // The close button is the last 28-point square at the right.
    k.h.click({360.0f - 16.0f - 14.0f, 15.0f + 14.0f});
    // The click lands at (330, 29), the centre of a 28-point square set 16 from the panel's right
    // edge and 15 from its top. The panel handles it in this frame and sets the flag.
    frame();
    EXPECT_TRUE(dismissed);
}

// Draws one row of the five variants for each size, then a row of icon buttons, then a notice. The
// golden pictures depend on each value here, so any change means new pictures.
void buttons_scene(gui::Ui& root) {
    root.style_mut().spacing.item_spacing = {8.0f, 8.0f};
    gui::UiBuilder b;
    // Leaves a margin of 10 on each side of the 600 by 300 picture.
    b.max_rect = gui::Rect{{10, 10}, {590, 290}};
    gui::Ui ui = root.new_child(b);
    const ButtonVariant variants[] = {ButtonVariant::Primary, ButtonVariant::Secondary,
                                      ButtonVariant::Quiet, ButtonVariant::SoftDanger,
                                      ButtonVariant::Danger};
    const char* labels[] = {"Apply", "Whole phrase", "Quiet", "Remove", "Delete"};
    for (const FieldSize size :
         {FieldSize::Default, FieldSize::Small, FieldSize::Medium, FieldSize::Large}) {
        ui.horizontal([&](gui::Ui& row) {
            for (int v = 0; v < 5; ++v) {
                ButtonOptions o;
                o.label = labels[v];
                o.variant = variants[v];
                o.size = size;
                // The extras are spread over the grid and not combined: the second button has a
                // dot and is selected when large, the third has an icon, and the medium fifth one
                // shows a shortcut.
                o.dot = v == 1 ? 2 : vidid::kNoDot;
                o.leading_icon = v == 2 ? kPlay : vidid::kNoIcon;
                o.selected = v == 1 && size == FieldSize::Large;
                if (v == 4 && size == FieldSize::Medium) {
                    o.shortcut =
                        gui::KeyboardShortcut{{false, true, false, true}, gui::Key::ArrowUp};
                }
                vidid::button(row, o);
            }
        });
    }
    ui.horizontal([&](gui::Ui& row) {
        // The index serves as both size and dot tone, so five buttons cover five of each. Even
        // sizes are quiet, odd ones secondary, and size 3 is also tinted.
        for (std::uint8_t size = 0; size < 5; ++size) {
            IconButtonOptions o;
            o.label = "Loop";
            o.glyph = static_cast<std::uint8_t>(vidid::IconKind::Close);
            o.size = size;
            o.dot = size;
            o.variant = size % 2 == 0 ? ButtonVariant::Quiet : ButtonVariant::Secondary;
            if (size == 3) o.tint = Color32::opaque(0x22, 0xCC, 0x88);
            vidid::icon_button(row, o);
        }
    });
    bool dismissed = false;
    vidid::Notice n;
    n.title = "Recordings unavailable for Bass";
    n.body = "The drum kit still plays.";
    n.tone = 3;
    n.icon = static_cast<std::uint8_t>(vidid::IconKind::Warning);
    n.dismissible = true;
    n.dismiss_label = "Dismiss";
    vidid::notice_panel(ui, vidid::theme_for_ui(ui), n, dismissed, 420.0f);
}

TEST(Button, Pictures) {
    for (const bool dark : {true, false}) {
        Kit k(dark, 600, 300);
        // The scene runs for three frames, and the picture is rendered from all of them, so glyphs
        // that an early frame puts into the atlas are there for the last one.
        k.settle(buttons_scene, 3);
        EXPECT_TRUE(
            dovavu_zir::png::matches_png_golden(dark ? "k/vidid-kit/tests/golden/buttons_dark.png"
                                                     : "k/vidid-kit/tests/golden/buttons_light.png",
                                                k.picture()));
    }
}

}  // namespace
