// The status meter, the status footer and its row, the editor-connecting
// status, the badge and the identifier derivations.
#include "vidid/status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit_harness.hpp"
#include "vidid/components/badge.hpp"
#include "vidid/editor_connecting.hpp"
#include "vidid/icons.hpp"
#include "vidid/shell.hpp"
#include "vidid/text/languages.hpp"

namespace {

using gui::Color32;
using gui::Rect;
using gui::Vec2;
using vidid_test::KitHarness;

// The in_ui helper paints on this layer and the tests read their shapes back from it, so both
// sides must use the same id. The footer tests use the background layer instead.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("status layer")};

// Runs `body` in a ui covering `rect` on kLayer.
gui::FullOutput in_ui(KitHarness& k, Rect rect, const std::function<void(gui::Ui&)>& body) {
    // Runs the whole frame before returning, so shapes and access nodes can be read from k.ctx()
    // straight afterwards. The Ui gets the same id on each call, which matters to row_tooltip,
    // where one row is shown over many frames in one harness.
    return k.run([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::Id::from_text("status ui"), kLayer, rect);
        body(ui);
    });
}

// Reads the context as the latest run left it. It asks for the Label role, so the name given to a
// progress bar does not turn up here and has to be looked up through access_nodes.
std::vector<std::string> labels(KitHarness& k) {
    return vidid_test::access_labels(k.ctx(), gui::AccessRole::Label);
}

bool has_label(KitHarness& k, const std::string& text) {
    const std::vector<std::string> l = labels(k);
    return std::find(l.begin(), l.end(), text) != l.end();
}

// ---- identifiers ------------------------------------------------------------

TEST(StatusIds, DerivationsAreTheToolkitsKeyedHash) {
    const gui::Id parent = gui::Id::from_text("parent");
    const gui::Id child = gui::Id::from_number(7);
    // Pins both helpers to Id::with, so an id made by a helper and one built by hand from the same
    // parent are interchangeable. row_tooltip depends on ids built by hand in this way.
    EXPECT_EQ(vidid::id_with_text(parent, "resize"), parent.with("resize"));
    EXPECT_EQ(vidid::hash_id_pair(parent, child), parent.with(child.value()));
    // The pair is ordered: parent and child play different parts in the hash, so swapping them
    // must give another id.
    EXPECT_NE(vidid::hash_id_pair(parent, child), vidid::hash_id_pair(child, parent));
    // Fixed across runs and machines.
    EXPECT_EQ(vidid::id_with_text(gui::Id::root(), "performance"),
              gui::Id::from_text("performance"));
}

// ---- status meter -------------------------------------------------------------

struct MeterRun {
    gui::Response response;
    std::vector<std::string> labels;
    // Number of progress bar nodes in the access tree; the tests expect exactly one whatever the
    // header shows.
    int bars = 0;
};

// Shows the meter for one frame and gathers what it reported. The default width of 200 leaves room
// for a caption and a value text; the layout tests pass smaller widths to force the caption out.
MeterRun show_meter(KitHarness& k, const vidid::StatusMeter& m, float width = 200.0f) {
    MeterRun run;
    // The ui is 100 high, far more than the tallest header and bar used here (25), so the height
    // in the response is the meter's own and not a cut by the available space.
    in_ui(k, {{0, 0}, {width, 100}},
          [&](gui::Ui& ui) { run.response = vidid::show_status_meter(m, ui); });
    run.labels = labels(k);
    for (const gui::AccessNode& n : gui::access_nodes(k.ctx())) {
        if (n.role == gui::AccessRole::ProgressBar) ++run.bars;
    }
    return run;
}

// Pins the rounding, the clamping and the spacing of the percentage. With no caption set, the
// percentage is the sole label, so the whole label list can be compared.
TEST(StatusMeter, PercentTextFollowsTheValueAndTheLanguage) {
    struct Case {
        float value;
        vidid::Language language;
        std::string text;
    };
    // The value rounds to the nearest percent, 0.425 giving 43, but 100 is kept for a full bar:
    // 0.996 gives 99. Values beyond either end are clamped (1.5 to 100, -0.2 to 0) and NaN counts
    // as 0. German, French, Spanish and Russian put a no-break space before the sign; the other
    // languages listed here do not.
    const Case cases[] = {
        {0.996f, vidid::Language::English, "99%"},
        {1.0f, vidid::Language::English, "100%"},
        {1.5f, vidid::Language::English, "100%"},
        {0.425f, vidid::Language::English, "43%"},
        {-0.2f, vidid::Language::English, "0%"},
        {std::numeric_limits<float>::quiet_NaN(), vidid::Language::English, "0%"},
        {0.42f, vidid::Language::None, "42%"},
        {0.42f, vidid::Language::German, "42\u00A0%"},
        {0.42f, vidid::Language::French, "42\u00A0%"},
        {0.42f, vidid::Language::Spanish, "42\u00A0%"},
        {0.42f, vidid::Language::Russian, "42\u00A0%"},
        {0.42f, vidid::Language::Japanese, "42%"},
        {0.42f, vidid::Language::Portuguese, "42%"},
    };
    for (const Case& c : cases) {
        KitHarness k;
        // The language is held by the context, so it is set before the frame runs. A new harness
        // for each case keeps one case's language out of the next.
        vidid::set_active_language(k.ctx(), c.language);
        vidid::StatusMeter m;
        m.value = c.value;
        m.show_percent = 1;
        m.height = 4;
        const MeterRun run = show_meter(k, m);
        // Comparing the full list also fails on a stray extra label, which a search for the text
        // would miss.
        EXPECT_EQ(run.labels, std::vector<std::string>{c.text}) << c.value;
        EXPECT_EQ(run.bars, 1);
    }
}

// Covers which header texts appear for each mix of caption, value text, busy and percentage, and
// what height results. A header adds 16 for its row and 5 for the gap above a bar of 4, making 25;
// without any header text the meter is as high as the bar alone.
TEST(StatusMeter, HeaderRowAndBarLayout) {
    struct Case {
        const char* name;
        std::optional<std::string_view> caption;
        // When unset, the meter may form a percentage from the value; when set, this text is shown
        // in its place, even while busy.
        std::optional<std::string_view> value_text;
        std::uint8_t busy;
        std::uint8_t show_percent;
        float width;
        // Expected labels in reporting order: the value text comes before the caption, although
        // the caption is named first in the case.
        std::vector<std::string> labels;
        float height;
    };
    const Case cases[] = {
        {"caption and value", "Loading", "3 of 8", 0, 1, 200, {"3 of 8", "Loading"}, 16 + 5 + 4},
        {"value text replaces the percentage",
         std::nullopt,
         "ready",
         0,
         1,
         200,
         {"ready"},
         16 + 5 + 4},
        {"busy forms no percentage", std::nullopt, std::nullopt, 1, 1, 200, {}, 4},
        {"busy keeps a given value text", std::nullopt, "wait", 1, 1, 200, {"wait"}, 16 + 5 + 4},
        {"no caption and no value: the bar only", std::nullopt, std::nullopt, 0, 0, 200, {}, 4},
        {"caption only", "Loading", std::nullopt, 0, 0, 200, {"Loading"}, 16 + 5 + 4},
        {"narrow header drops the caption", "Loading", "100%", 0, 0, 40, {"100%"}, 16 + 5 + 4},
    };
    for (const Case& c : cases) {
        KitHarness k;
        vidid::StatusMeter m;
        m.caption = c.caption;
        m.value_text = c.value_text;
        m.busy = c.busy;
        m.show_percent = c.show_percent;
        // A full value makes an unwanted percentage easy to spot: it would appear as "100%" in the
        // busy case or beside the given value text.
        m.value = 1.0f;
        m.height = 4;
        // This names the progress bar and not a header text, so "Progress" is absent from every
        // expected label list.
        m.label = "Progress";
        const MeterRun run = show_meter(k, m, c.width);
        EXPECT_EQ(run.labels, c.labels) << c.name;
        EXPECT_EQ(run.response.rect.height(), c.height) << c.name;
        EXPECT_EQ(run.bars, 1) << c.name;
    }
}

// Finds the exact width at which the caption disappears. The limit is the value text plus 20:
// twelve for the caption and the remaining 8 for the space between the two.
TEST(StatusMeter, CaptionNeedsTwelvePointsBesideTheValueText) {
    // The value text's width, then rows just wide enough and just too narrow.
    KitHarness probe;
    // Measured instead of written as a number, so the limit follows the font's real metrics. The
    // font here, monospace at 11.5, has to match the one the meter uses for its value text, or
    // both rows would miss the limit.
    float value_width = 0.0f;
    probe.run([&](gui::Context& ctx) {
        value_width =
            gui::layout_single_line(ctx, "100%", {11.5f, gui::FontFamily::monospace()}).size.x;
    });
    // The two widths lie half a point apart: 20 is the narrowest row that keeps the caption, and
    // 19.5 already drops it.
    for (const auto& [extra, shown] : {std::pair{20.0f, true}, std::pair{19.5f, false}}) {
        KitHarness k;
        vidid::StatusMeter m;
        m.caption = "Loading";
        m.value_text = "100%";
        m.height = 4;
        const MeterRun run = show_meter(k, m, value_width + extra);
        EXPECT_EQ(std::find(run.labels.begin(), run.labels.end(), "Loading") != run.labels.end(),
                  shown)
            << extra;
    }
}

// Painting may be skipped for a meter that cannot be seen, but its access node must stay, so that
// assistive tools still find the progress bar.
TEST(StatusMeter, BarOutsideTheClipStillReportsItselfOnce) {
    KitHarness k;
    vidid::StatusMeter m;
    m.value = 0.5f;
    m.height = 6;
    m.label = "Hidden";
    int bars = 0;
    k.run([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::Id::from_text("status ui"), kLayer, {{0, 0}, {200, 100}});
        // The meter is laid out from the top of the ui at y 0 and the clip starts at y 50, so the
        // bar falls wholly outside it.
        ui.set_clip_rect({{0, 50}, {200, 100}});
        vidid::show_status_meter(m, ui);
    });
    for (const gui::AccessNode& n : gui::access_nodes(k.ctx())) {
        if (n.role == gui::AccessRole::ProgressBar) {
            ++bars;
            EXPECT_EQ(n.label, "Hidden");
        }
    }
    EXPECT_EQ(bars, 1);
    // Together with the count above, this shows that reporting does not depend on painting: one
    // node, no shapes.
    EXPECT_TRUE(k.ctx().layer_shapes(kLayer).empty());
}

// ---- editor-connecting status -----------------------------------------------------

TEST(EditorConnecting, PaintsBusyStripIconAndTextOnlyWhenVisible) {
    // Runs the same call inside and outside the ui. Unlike the status meter, this status leaves
    // out its access nodes as well as its shapes when it is out of view.
    for (const bool visible : {true, false}) {
        KitHarness k;
        // The hidden area starts at y 320, below the ui's bottom edge at 300, and has the same
        // size as the visible one, so position is the sole difference.
        const Rect area = visible ? Rect{{20, 20}, {220, 160}} : Rect{{20, 320}, {220, 460}};
        in_ui(k, {{0, 0}, {400, 300}}, [&](gui::Ui& ui) {
            vidid::paint_editor_connecting_status(ui, area, gui::CornerRadius::same(8), k.theme,
                                                  static_cast<std::uint8_t>(vidid::IconKind::Info),
                                                  "Connecting editor");
        });
        const std::vector<gui::ClippedShape> shapes = k.ctx().layer_shapes(kLayer);
        if (!visible) {
            EXPECT_TRUE(shapes.empty());
            EXPECT_TRUE(gui::access_nodes(k.ctx()).empty());
            continue;
        }
        // Stops the test before shapes[0] is read from an empty list.
        ASSERT_FALSE(shapes.empty());
        // The background has to be the first shape, because later shapes are painted over earlier
        // ones and it would cover the strip, icon and text.
        const auto* fill = std::get_if<gui::RectShape>(&shapes[0].shape);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->rect, area);
        EXPECT_EQ(fill->fill, k.theme.background);
        EXPECT_EQ(fill->radius, gui::CornerRadius::same(8));
        // The busy strip: 3 high along the top, clipped to it.
        bool strip = false;
        // The strip is recognised by its clip and not by its own shapes: y 20 to 23 across the
        // full width of the area.
        for (const gui::ClippedShape& s : shapes) {
            if (s.clip == Rect{{20, 20}, {220, 23}}) strip = true;
        }
        EXPECT_TRUE(strip);
        EXPECT_TRUE(has_label(k, "Connecting editor"));
        // The one text is reported twice, as a visible label and as the name of the busy bar.
        std::vector<std::string> bars;
        for (const gui::AccessNode& n : gui::access_nodes(k.ctx())) {
            if (n.role == gui::AccessRole::ProgressBar) bars.push_back(n.label);
        }
        EXPECT_EQ(bars, std::vector<std::string>{"Connecting editor"});
    }
}

// ---- status footer row ----------------------------------------------------------------

struct RowRun {
    vidid::StatusRow row;
    std::vector<gui::ClippedShape> shapes;
    std::vector<std::string> labels;
};

// Shows the row in a ui of exactly the given rect, so the tests control its width and height
// directly. The results are copied out, which lets a caller run more frames in the same harness
// without losing them.
RowRun show_row(KitHarness& k, const vidid::StatusLine& line, Rect rect) {
    RowRun run;
    in_ui(k, rect, [&](gui::Ui& ui) {
        run.row = vidid::status_footer_row_with_meta(ui, line, vidid::theme_for_ui(ui));
    });
    run.shapes = k.ctx().layer_shapes(kLayer);
    run.labels = labels(k);
    return run;
}

// Measures text with the proportional ui font at the given size. It uses a harness of its own, so
// the caller's context sees no extra frame; the 10 by 10 ui does not limit a single-line layout.
float text_width(std::string_view text, float size) {
    KitHarness k;
    float w = 0.0f;
    in_ui(k, {{0, 0}, {10, 10}}, [&](gui::Ui& ui) {
        w = gui::layout_single_line(ui.ctx(), std::string(text), vidid::ui_font_id(ui, size))
                .size.x;
    });
    return w;
}

// The long meta would fill the row and crowd out the message, so it is held to half: 150 of 300
// points. The cut affects the painting alone; the access label keeps the full text.
TEST(StatusFooterRow, MetaTakesAtMostHalfTheRowAndIsCutWithAnEllipsis) {
    KitHarness k;
    const std::string_view parts[] = {"Swing groove with ghost notes", "120 bpm", "4/4",
                                      "Drums: Studio kit"};
    vidid::StatusLine line;
    line.message = "Ready";
    line.meta_parts = parts;
    line.id_salt = 9;
    const RowRun run = show_row(k, line, {{0, 0}, {300, 29}});
    // The region is right-aligned, running from 300 - 150 = 150 to the row's end over the full
    // height of 29.
    EXPECT_EQ(run.row.meta_region, (Rect{{150, 0}, {300, 29}}));
    // Message label, then the meta label with the whole text.
    ASSERT_EQ(run.labels.size(), 2u);
    EXPECT_EQ(run.labels[0], "Ready");
    EXPECT_EQ(run.labels[1],
              "Swing groove with ghost notes \u00B7 120 bpm \u00B7 4/4 \u00B7 Drums: Studio kit");
    // What is painted, clipped to the region, is the text cut to 150 with "…".
    gui::Galley cut;
    // Builds the expected cut with the toolkit's own eliding at size 11, so no glyph count has to
    // be written down. This runs another frame, which is harmless because run already holds its
    // own shapes and labels.
    in_ui(k, {{0, 0}, {10, 10}}, [&](gui::Ui& ui) {
        cut = gui::layout_elided(ui.ctx(), run.labels[1], vidid::ui_font_id(ui, 11.0f), 150.0f);
    });
    // Guards the test itself: had the text fitted into 150, the comparison below would prove
    // nothing about cutting.
    ASSERT_TRUE(cut.text.ends_with("\u2026"));
    std::size_t quads = 0;
    // Glyphs such as spaces take up width but paint nothing, so they must be left out of the
    // count.
    for (const gui::GalleyGlyph& g : cut.rows.at(0).glyphs) quads += g.visible ? 1 : 0;
    std::size_t painted = 0;
    for (const gui::ClippedShape& s : run.shapes) {
        const auto* m = std::get_if<gui::MeshShape>(&s.shape);
        // The clip tells the meta text from the message text, which is painted in the same layer
        // under a clip of its own.
        if (m != nullptr && s.clip == Rect{{150, 0}, {300, 29}}) painted += m->mesh.vertices.size();
    }
    // A visible glyph is one quad with four vertices, so equal counts mean that the painted text
    // has as many glyphs as the cut text.
    EXPECT_EQ(painted, 4 * quads);
}

TEST(StatusFooterRow, MetaPartsJoinWithAMiddleDot) {
    KitHarness k;
    const std::string_view parts[] = {"120 bpm", "4/4"};
    vidid::StatusLine line;
    line.message = "Ready";
    line.meta_parts = parts;
    const RowRun run = show_row(k, line, {{0, 0}, {600, 29}});
    ASSERT_EQ(run.labels.size(), 2u);
    EXPECT_EQ(run.labels[1], "120 bpm \u00B7 4/4");
    // This meta is shorter than half the row, so the region shrinks to the text's width instead of
    // taking the full 300.
    const float w = text_width("120 bpm \u00B7 4/4", 11.0f);
    EXPECT_EQ(run.row.meta_region, (Rect{{600 - w, 0}, {600, 29}}));
    // The message is clipped 8 points before the meta region.
    bool message_clip = false;
    for (const gui::ClippedShape& s : run.shapes) {
        if (std::holds_alternative<gui::MeshShape>(s.shape) && s.clip.max.x == 600 - w - 8)
            message_clip = true;
    }
    EXPECT_TRUE(message_clip);
    // `meta` wins over the parts.
    line.meta = "Edited";
    // The parts are still set from the first run, so this shows that a given meta replaces them
    // and is not joined to them.
    EXPECT_EQ(show_row(k, line, {{0, 0}, {600, 29}}).labels[1], "Edited");
}

// With no meta the region is still returned, empty and at the right end, so callers can use it
// without a special case.
TEST(StatusFooterRow, EmptyMetaLeavesTheWholeRowToTheMessage) {
    KitHarness k;
    vidid::StatusLine line;
    line.message = "Ready";
    const RowRun run = show_row(k, line, {{0, 0}, {300, 29}});
    EXPECT_EQ(run.row.meta_region.width(), 0.0f);
    EXPECT_EQ(run.row.meta_region.min.x, 300.0f);
    // The message clip reaches the row's right end: no gap.
    bool clipped_to_row = false;
    // With a meta text the clip would stop 8 points short of it; here that gap must vanish and the
    // clip end at 300.
    for (const gui::ClippedShape& s : run.shapes) {
        if (std::holds_alternative<gui::MeshShape>(s.shape) && s.clip.max.x == 300.0f) {
            clipped_to_row = true;
        }
    }
    EXPECT_TRUE(clipped_to_row);
}

// The row is 29 high unless less is available: 20 points give 20, while 60 still give 29.
TEST(StatusFooterRow, PanelLowerThanTheRowGivesItsHeight) {
    KitHarness k;
    vidid::StatusLine line;
    line.message = "Ready";
    EXPECT_EQ(show_row(k, line, {{0, 0}, {300, 20}}).row.response.rect.height(), 20.0f);
    EXPECT_EQ(show_row(k, line, {{0, 0}, {300, 60}}).row.response.rect.height(), 29.0f);
}

// Checks how one tone colour yields four others: the pill's fill and outline are the tone scaled
// down, the message is the text colour mixed towards the tone, and the icon takes the tone
// unchanged. The amounts differ between the dark and light themes.
TEST(StatusFooterRow, ToneGivesPillIconAndMessageColour) {
    struct Case {
        std::uint8_t tone;
        bool dark;
        // A pointer to member, because the colour itself is known only once the harness has built
        // its dark or light theme.
        Color32 vidid::KitTheme::*colour;
        float mix;
        float fill_scale;
        float stroke_scale;
    };
    const Case cases[] = {
        {1, true, &vidid::KitTheme::strong_accent, 0.35f, 0.14f, 0.36f},
        {2, true, &vidid::KitTheme::green, 0.32f, 0.14f, 0.36f},
        {3, true, &vidid::KitTheme::amber, 0.38f, 0.14f, 0.36f},
        {4, true, &vidid::KitTheme::red, 0.36f, 0.14f, 0.36f},
        {1, false, &vidid::KitTheme::strong_accent, 0.65f, 0.11f, 0.32f},
        {2, false, &vidid::KitTheme::green, 0.62f, 0.11f, 0.32f},
        {3, false, &vidid::KitTheme::amber, 0.68f, 0.11f, 0.32f},
        {4, false, &vidid::KitTheme::red, 0.72f, 0.11f, 0.32f},
    };
    // Scales alpha together with the colour channels, as premultiplied colours require, and rounds
    // to the nearest step: an opaque alpha of 255 at 0.14 is 35.7 and becomes 36.
    const auto scaled = [](Color32 c, float f) {
        const auto ch = [f](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * f));
        };
        return Color32::premultiplied(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
    };
    for (const Case& c : cases) {
        KitHarness k({400, 300}, c.dark);
        vidid::StatusLine line;
        line.message = "Saved";
        line.tone = c.tone;
        const RowRun run = show_row(k, line, {{0, 0}, {300, 29}});
        const Color32 tone = k.theme.*c.colour;
        const auto rects = vidid_test::shapes_as<gui::RectShape>(run.shapes);
        // The pill is painted as two rects, the fill first and then the outline; the indexes below
        // rely on that order.
        ASSERT_EQ(rects.size(), 2u) << int(c.tone);
        const float mw = text_width("Saved", 11.5f);
        // The pill hugs the message: 34 points for icon and padding plus the text width. From y 4
        // to 25 it leaves 4 points free above and below in the row of 29.
        EXPECT_EQ(rects[0].rect, (Rect{{0, 4}, {34 + mw, 25}}));
        EXPECT_EQ(rects[0].radius, gui::CornerRadius::same(6));
        EXPECT_EQ(rects[0].fill, scaled(tone, c.fill_scale)) << int(c.tone) << c.dark;
        EXPECT_EQ(rects[1].stroke.color, scaled(tone, c.stroke_scale));
        EXPECT_EQ(rects[1].stroke_kind, gui::StrokeKind::Inside);
        // The message and the icon in their colours.
        bool message = false, icon = false;
        const Color32 message_colour = vidid::mix_color(k.theme.text, tone, c.mix);
        // An icon may be made of paths, line segments or circles depending on the tone, so one
        // shape of any of these kinds in the tone colour is enough. Rects are ignored, since they
        // belong to the pill.
        for (const gui::ClippedShape& s : run.shapes) {
            if (const auto* m = std::get_if<gui::MeshShape>(&s.shape)) {
                for (const gui::Vertex& v : m->mesh.vertices) {
                    if (v.color == message_colour) message = true;
                }
            }
            if (const auto* p = std::get_if<gui::PathShape>(&s.shape)) {
                if (p->stroke.color == tone || p->fill == tone) icon = true;
            }
            if (const auto* l = std::get_if<gui::LineSegmentShape>(&s.shape)) {
                if (l->stroke.color == tone) icon = true;
            }
            if (const auto* ci = std::get_if<gui::CircleShape>(&s.shape)) {
                if (ci->stroke.color == tone || ci->fill == tone) icon = true;
            }
        }
        EXPECT_TRUE(message) << int(c.tone) << c.dark;
        EXPECT_TRUE(icon) << int(c.tone) << c.dark;
    }
}

// Without a tone the row has no pill or icon; a dot takes their place. It is centred in the
// height, 29 / 2 = 14.5, and spans x 0.3 to 6.7, ahead of the message at 14.
TEST(StatusFooterRow, NoToneGivesAMutedDot) {
    KitHarness k;
    vidid::StatusLine line;
    line.message = "Ready";
    const RowRun run = show_row(k, line, {{0, 0}, {300, 29}});
    const auto circles = vidid_test::shapes_as<gui::CircleShape>(run.shapes);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].center, (Vec2{3.5f, 14.5f}));
    EXPECT_EQ(circles[0].radius, 3.2f);
    EXPECT_EQ(circles[0].fill, k.theme.muted_text);
    EXPECT_TRUE(vidid_test::shapes_as<gui::RectShape>(run.shapes).empty());
}

// A row of 20 points is too narrow for the pill and 21 is enough. The pill counts as two rects,
// fill and outline, so it is either there whole or absent.
TEST(StatusFooterRow, PillIsDroppedAtTwentyPoints) {
    for (const auto& [width, pill] : {std::pair{20.0f, false}, std::pair{21.0f, true}}) {
        KitHarness k;
        vidid::StatusLine line;
        line.message = "Saved";
        line.tone = 2;
        const RowRun run = show_row(k, line, {{0, 0}, {width, 29}});
        EXPECT_EQ(vidid_test::shapes_as<gui::RectShape>(run.shapes).size(), pill ? 2u : 0u)
            << width;
    }
}

// Rests the pointer on the row for a second; the tooltip's text, if any.
std::optional<std::string> row_tooltip(const vidid::StatusLine& line, float width) {
    KitHarness k;
    k.move({5, 10});
    RowRun run;
    // The tooltip waits for the pointer to rest, so a single frame would never show it. The last
    // frame's result is the one kept.
    for (int i = 0; i < 60; ++i) run = show_row(k, line, {{0, 0}, {width, 29}});
    // Looks the tooltip up by an id derived from the row's own, which is how a missing tooltip is
    // told from one that is shown.
    const std::optional<Rect> tip = gui::area_rect(k.ctx(), run.row.response.id.with("tooltip"));
    if (!tip) return std::nullopt;
    // The tooltip's label comes after the row's own labels.
    return run.labels.back();
}

// A tooltip appears when the message is cut or when there is a detail to add; a message that fits
// and has no detail gets none.
TEST(StatusFooterRow, TooltipForACutMessageOrADetail) {
    const std::string message = "Preparing the drum part";
    const float mw = text_width(message, 11.5f);
    vidid::StatusLine line;
    line.message = message;
    // No tone: the message starts at 14.
    EXPECT_EQ(row_tooltip(line, 14 + mw), std::nullopt);
    // Being half a point short does not count as cut, so rounding in the layout cannot raise a
    // needless tooltip; a full point short does.
    EXPECT_EQ(row_tooltip(line, 14 + mw - 0.5f), std::nullopt);
    EXPECT_EQ(row_tooltip(line, 14 + mw - 1.0f), message);
    line.detail = "Waiting for the instrument";
    // At 400 points the message fits, so the detail alone brings up the tooltip. It repeats the
    // message on the first line and puts the detail on the next.
    EXPECT_EQ(row_tooltip(line, 400), message + "\nWaiting for the instrument");
}

// ---- status footer ---------------------------------------------------------------------

struct FooterRun {
    vidid::StatusFooterResponse response;
    std::vector<gui::ClippedShape> shapes;
};

// Uses the root ui, since the footer is a panel docked to the window's bottom edge; its shapes
// therefore land on the background layer and not on kLayer.
FooterRun show_footer(KitHarness& k, std::uint8_t rounded) {
    FooterRun run;
    vidid::StatusFooter footer;
    footer.line.message = "Ready";
    footer.line.meta = "120 bpm";
    footer.line.id_salt = 77;
    footer.rounded_corners = rounded;
    k.run([&](gui::Context& ctx) {
        gui::Ui root = gui::Ui::root(ctx);
        run.response = vidid::show_status_footer(footer, root);
    });
    run.shapes = k.ctx().layer_shapes(gui::background_layer());
    return run;
}

// Rounding needs the request and a window that is neither maximized nor fullscreen; any one of
// these failing gives square corners.
TEST(StatusFooter, BottomPanelWithRoundedCornersOnlyWhenAskedAndNotMaximized) {
    struct Case {
        std::uint8_t rounded;
        bool maximized;
        bool fullscreen;
        gui::CornerRadius radius;
    };
    // The last two radii are the bottom corners, the ones that lie on the window's own corners;
    // the top edge stays square.
    const Case cases[] = {
        {1, false, false, {0, 0, 10, 10}},
        {0, false, false, {}},
        {1, true, false, {}},
        {1, false, true, {}},
    };
    for (const Case& c : cases) {
        KitHarness k;
        k.viewport().maximized = c.maximized;
        k.viewport().fullscreen = c.fullscreen;
        const FooterRun run = show_footer(k, c.rounded);
        // The panel takes the bottom 29 points of the 400 by 300 window: 300 - 29 = 271.
        EXPECT_EQ(run.response.panel.rect, (Rect{{0, 271}, {400, 300}}));
        // The panel's id comes straight from the line's id_salt, so two footers in one context
        // need different salts.
        EXPECT_EQ(run.response.panel.id, gui::Id::from_number(77));
        const auto rects = vidid_test::shapes_as<gui::RectShape>(run.shapes);
        ASSERT_FALSE(rects.empty());
        EXPECT_EQ(rects[0].rect, run.response.panel.rect);
        EXPECT_EQ(rects[0].fill, k.theme.surface);
        EXPECT_EQ(rects[0].radius, c.radius) << int(c.rounded) << c.maximized << c.fullscreen;
        // An outline here would run round all four sides; the border is a separate line along the
        // top instead.
        EXPECT_FALSE(rects[0].stroke.visible());
        // The border line along the top edge comes last.
        const auto* line = std::get_if<gui::LineSegmentShape>(&run.shapes.back().shape);
        ASSERT_NE(line, nullptr);
        // Lying half a point inside the panel, a line of width 1 covers exactly y 271 to 272.
        EXPECT_EQ(line->a, (Vec2{0, 271.5f}));
        EXPECT_EQ(line->b, (Vec2{400, 271.5f}));
        EXPECT_EQ(line->stroke.color, k.theme.border);
        EXPECT_EQ(line->stroke.width, 1.0f);
        // The row lies inside the margins; its meta region is handed back.
        EXPECT_EQ(run.response.meta_region.max.x, 388.0f);
        // The right margin is 12 points (400 - 388), while the region starts at the panel's top,
        // so there is no margin above it.
        EXPECT_EQ(run.response.meta_region.min.y, 271.0f);
    }
}

// ---- badge --------------------------------------------------------------------------------

TEST(Badge, SizeColoursAndLabel) {
    struct Case {
        std::uint8_t tone;
        Color32 vidid::KitTheme::*colour;
    };
    const Case cases[] = {{0, &vidid::KitTheme::muted_text},
                          {1, &vidid::KitTheme::strong_accent},
                          {2, &vidid::KitTheme::green},
                          {3, &vidid::KitTheme::amber},
                          {4, &vidid::KitTheme::red}};
    for (const Case& c : cases) {
        KitHarness k;
        gui::Response r;
        in_ui(k, {{10, 10}, {300, 100}}, [&](gui::Ui& ui) {
            r = vidid::badge(ui, {"Live", c.tone});
        });
        const float w = text_width("Live", 11.0f);
        EXPECT_EQ(r.rect.min, (Vec2{10, 10}));
        // The text gets 14 points of padding in all, and the sum is rounded up to a whole point so
        // that the text is never squeezed.
        EXPECT_EQ(r.rect.width(), std::ceil(w + 14.0f));
        EXPECT_EQ(r.rect.height(), 20.0f);
        const Color32 tone = k.theme.*c.colour;
        const auto rects = vidid_test::shapes_as<gui::RectShape>(k.ctx().layer_shapes(kLayer));
        ASSERT_EQ(rects.size(), 2u);
        // Fill and outline keep the tone's hue and differ in alpha, 20 against 44. The footer's
        // pill scales the tone by a factor instead, so the two do not share their numbers.
        EXPECT_EQ(rects[0].fill, Color32::from_unmultiplied(tone.r, tone.g, tone.b, 20));
        EXPECT_EQ(rects[0].radius, gui::CornerRadius::same(6));
        EXPECT_EQ(rects[1].stroke.color, Color32::from_unmultiplied(tone.r, tone.g, tone.b, 44));
        EXPECT_EQ(rects[1].stroke.width, 1.0f);
        EXPECT_EQ(labels(k), std::vector<std::string>{"Live"});
    }
}

// An empty text has no width, which leaves the padding of 14; the height does not depend on the
// text.
TEST(Badge, EmptyTextIsFourteenByTwenty) {
    KitHarness k;
    gui::Response r;
    in_ui(k, {{0, 0}, {300, 100}}, [&](gui::Ui& ui) { r = vidid::badge(ui, {"", 2}); });
    EXPECT_EQ(r.rect.width(), 14.0f);
    EXPECT_EQ(r.rect.height(), 20.0f);
}

TEST(Badge, SquareStyleSquaresTheCorners) {
    KitHarness k;
    // Has to be set before the frame runs, because the badge picks its corner radius while it is
    // being shown.
    k.square = true;
    in_ui(k, {{0, 0}, {300, 100}}, [&](gui::Ui& ui) { vidid::badge(ui, {"Live", 1}); });
    const auto rects = vidid_test::shapes_as<gui::RectShape>(k.ctx().layer_shapes(kLayer));
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].radius, gui::CornerRadius{});
}

}  // namespace
