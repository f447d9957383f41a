// The kit's text field: width rule, geometry, secret toggle, states, square
// and flat styles, accessibility, and its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit_fixture.hpp"

namespace {

using gui::Color32;
using vidid::FieldState;
using vidid::TextFieldOptions;
using vidid_test::Kit;
using vidid_test::shapes_of;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A child ui of the root `width` wide.
gui::Ui region(gui::Ui& root, float width) {
    // The rectangle starts at the origin whatever the root's own margins are, so the width given
    // is exactly the width the field has to work with.
    gui::UiBuilder b;
    b.max_rect = gui::Rect{{0, 0}, {width, 200}};
    return root.new_child(b);
}

// The desired width is raised to the minimum of 64 and then limited by the region: 30 in a region
// of 300 gives 64, and 260 in a region of 50 gives 50. The floor of 24 outranks the region, so a
// region of 20 still gives 24.
TEST(TextField, WidthRule) {
    struct Case {
        float region;
        float desired;
        float expected;
    };
    const std::vector<Case> cases{
        {50, 260, 50},     // narrower than the minimum: the whole region
        {300, 260, 260},   // room enough
        {300, 30, 64},     // at least the minimum
        {20, 260, 24},     // never below 24
        {2e9f, 30, 64},    // unbounded: max(desired, 64)
        {2e9f, 900, 900},  // unbounded: the desired width
        {300, kInf, 300},  // any width: the region
    };
    Kit k;
    for (const Case& c : cases) {
        // No case expects a negative width, so a body that never ran cannot pass.
        float got = -1.0f;
        k.run([&](gui::Ui& root) {
            gui::Ui ui = region(root, c.region);
            got = vidid::text_field_width(ui, c.desired, 64.0f);
        });
        EXPECT_EQ(got, c.expected) << c.region << " " << c.desired;
    }
}

// The edit is the response of the text area alone. The outer rectangle is everything the field
// took up, including the frame and any message line below it.
struct FieldRun {
    gui::Response edit;
    gui::Rect outer;
};

// The options are copied, but their text pointer still refers to the caller's string, which must
// outlive the call.
FieldRun field_in(Kit& k, TextFieldOptions o, float region_width = 400.0f) {
    FieldRun out;
    k.run([&](gui::Ui& root) {
        gui::Ui ui = region(root, region_width);
        out.edit = vidid::text_field(ui, o);
        // Read after the field is drawn, because the rectangle grows with the content. The child
        // ui is new in each pass, so it holds nothing but this field.
        out.outer = ui.min_rect();
    });
    return out;
}

// The region is narrower than the default minimum, so it decides the width. The height of 28 is
// that of a field without a message, which the test of the states uses as its baseline.
TEST(TextField, AFieldIn50PointsIs50Wide) {
    Kit k;
    std::string text;
    TextFieldOptions o;
    o.text = &text;
    const FieldRun r = field_in(k, o, 50.0f);
    EXPECT_EQ(r.outer.width(), 50.0f);
    EXPECT_EQ(r.outer.height(), 28.0f);
}

TEST(TextField, TextAreaGeometry) {
    struct Case {
        const char* name;
        bool secret;
        std::uint8_t icon;
        std::optional<std::string> suffix;
        FieldState state;
        float width;
        // Text area left and right from the box's left edge (right < 0: from the right edge).
        float left;
        float right_from_end;
    };
    // Each side starts with 10 points. An icon adds 16 on the left, the valid mark 10 on the
    // right, and the eye 16 on the right. In the 40-point case the reserves do not fit, so the
    // text takes the last 24 points and starts at 40 - 24 = 16.
    const std::vector<Case> cases{
        {"plain", false, vidid::kNoIcon, std::nullopt, FieldState::plain(), 200, 10, 10},
        {"icon", false, 7, std::nullopt, FieldState::plain(), 200, 26, 10},
        {"valid", false, vidid::kNoIcon, std::nullopt, FieldState::valid(), 200, 10, 20},
        // Secret mode drops the valid reserve and keeps the eye's.
        {"secret valid", true, vidid::kNoIcon, std::nullopt, FieldState::valid(), 200, 10, 26},
        // Too narrow: the text keeps 24 points ending at the box's right.
        {"narrow secret", true, 7, std::string("units"), FieldState::plain(), 40, 16, 0},
    };
    for (const Case& c : cases) {
        Kit k;
        std::string text;
        TextFieldOptions o;
        o.text = &text;
        o.secret = c.secret;
        o.icon = c.icon;
        o.suffix = c.suffix;
        o.state = c.state;
        o.width = c.width;
        // The narrow case lies in a region narrower than the minimum width.
        const float region_width = c.width < 64.0f ? c.width : 400.0f;
        FieldRun r = field_in(k, o, region_width);
        r = field_in(k, o, region_width);
        EXPECT_EQ(r.edit.rect.min.x - r.outer.min.x, c.left) << c.name;
        // Measured from the requested width and not from the outer rectangle's right edge. For the
        // valid field the text ends at 180, which leaves 200 - 180 = 20.
        EXPECT_EQ(r.outer.min.x + c.width - r.edit.rect.max.x, c.right_from_end) << c.name;
        EXPECT_GE(r.edit.rect.width(), 24.0f) << c.name;
    }
}

// Two presses and a typed space arrive in one frame. If each press flipped the toggle, the second
// would undo the first and the stored flag would not be true; if the field took the typed space,
// the text would change.
TEST(TextField, SpaceOnTheEyeToggleFlipsItOnceAndTypesNothing) {
    Kit k;
    std::string text = "pin";
    TextFieldOptions o;
    o.text = &text;
    o.secret = true;
    o.id_salt = 7;
    gui::Id field = gui::Id::root();
    k.run([&](gui::Ui& root) {
        // The salt given here must equal the one in the options, or the ids built from this one
        // would not belong to the field that is drawn.
        field = vidid::field_id(root, 7);
        vidid::text_field(root, o);
    });
    // The revealed state is kept in the context's temporary memory under this id, not in the
    // options, so it lasts from frame to frame.
    const gui::Id reveal = field.with("reveal-secret");
    gui::request_focus(k.ctx(), field.with("eye"));
    k.h.press_key(gui::Key::Space);
    k.h.push(gui::TextEvent{" "});
    k.h.press_key(gui::Key::Space);
    int spaces_left = -1;
    std::vector<gui::AccessNode> nodes;
    k.run([&](gui::Ui& root) {
        vidid::text_field(root, o);
        // Counted in the first pass only, and after the field has run, so the number is what the
        // toggle left unconsumed.
        if (k.ctx().current_pass_index() == 0)
            spaces_left = k.ctx().input().count_presses(gui::Key::Space);
    });
    EXPECT_EQ(k.ctx().memory().get_temp<bool>(reveal), std::optional<bool>(true));
    EXPECT_EQ(spaces_left, 0);
    EXPECT_EQ(text, "pin");
    // Revealed: the eye offers to hide, and the text is no longer masked.
    k.run([&](gui::Ui& root) { vidid::text_field(root, o); });
    // These nodes come from a further frame drawn after the toggle, so they describe the field in
    // its revealed state.
    nodes = gui::access_nodes(k.ctx());
    bool hide_offered = false;
    for (const auto& n : nodes) {
        if (n.role == gui::AccessRole::Button) hide_offered = n.label == "Hide password";
        if (n.role == gui::AccessRole::TextInput) {
            EXPECT_EQ(n.value, std::optional<std::string>("pin"));
        }
    }
    EXPECT_TRUE(hide_offered);
}

// An empty message still colours the frame but adds no line, so the height shows which of the two
// happened. An error also marks the node invalid; a warning only supplies its message as the
// description.
TEST(TextField, StatesRecolourTheFrameAndOnlyAMessageMakesALine) {
    struct Case {
        FieldState state;
        bool line;
    };
    const vidid::KitTheme theme = vidid::dark_theme();
    for (const Case& c : std::vector<Case>{{FieldState::warning(""), false},
                                           {FieldState::error(""), false},
                                           {FieldState::warning("Check the chart"), true},
                                           {FieldState::error("Not a chord"), true},
                                           {FieldState::plain(), false}}) {
        Kit k;
        std::string text;
        TextFieldOptions o;
        o.text = &text;
        o.state = c.state;
        const FieldRun r = field_in(k, o);
        EXPECT_EQ(r.outer.height() > 28.0f, c.line) << c.state.message;
        const bool warning = c.state.tag == FieldState::Tag::Warning;
        const bool error = c.state.tag == FieldState::Tag::Error;
        bool outlined = false;
        for (const auto& rs : shapes_of<gui::RectShape>(k.shapes())) {
            // A plain field is compared with red as well, so a stray red outline would fail its
            // case.
            if (rs.stroke.width == 1.5f && rs.stroke.color == (warning ? theme.amber : theme.red))
                outlined = true;
        }
        EXPECT_EQ(outlined, warning || error) << c.state.message;
        for (const auto& n : gui::access_nodes(k.ctx())) {
            if (n.role != gui::AccessRole::TextInput) continue;
            EXPECT_EQ(n.invalid, error);
            EXPECT_EQ(n.description, warning || error ? c.state.message : "");
        }
    }
}

// The field focused, its focus animation settled.
std::vector<gui::ClippedShape> focused_field(Kit& k, TextFieldOptions o) {
    // The id depends on the ui the field is drawn in, so a first frame has to supply it before
    // focus can be requested.
    gui::Id field = gui::Id::root();
    k.run([&](gui::Ui& root) {
        field = vidid::field_id(root, o.id_salt);
        vidid::text_field(root, o);
    });
    gui::request_focus(k.ctx(), field.with("text"));
    // The default number of frames lets the focus animation finish. Ring and outline width would
    // otherwise be read halfway through.
    k.settle([&](gui::Ui& root) { vidid::text_field(root, o); });
    return k.shapes();
}

TEST(TextField, SquareStyleSquaresEveryCornerAndFlatStyleDrawsNoRing) {
    std::string text = "x";
    TextFieldOptions o;
    o.text = &text;
    {
        Kit round;
        bool ring = false;
        // The focus ring is the rectangle stroked on its outside; only its radius is checked here.
        // shapes_of returns copies, so the loop does not depend on the temporary list that
        // focused_field returns.
        for (const auto& rs : shapes_of<gui::RectShape>(focused_field(round, o))) {
            if (rs.stroke_kind == gui::StrokeKind::Outside) {
                ring = true;
                EXPECT_EQ(rs.radius, gui::CornerRadius::same(6));
            }
        }
        EXPECT_TRUE(ring);
    }
    {
        Kit square(true, 400, 300, true);
        bool ring = false;
        for (const auto& rs : shapes_of<gui::RectShape>(focused_field(square, o))) {
            ring |= rs.stroke_kind == gui::StrokeKind::Outside;
            // Unlike the round case, this check covers every rectangle, so fill, outline and ring
            // must all lose their rounding.
            EXPECT_EQ(rs.radius, gui::CornerRadius{});
        }
        EXPECT_TRUE(ring);
    }
    {
        Kit flat;
        // The flat style is chosen through the context's temporary memory and not through the
        // options, so it has to be stored before the first frame is drawn.
        flat.ctx().memory().insert_temp(gui::Id::from_text(vidid::kControlStyleKey),
                                        vidid::ControlStyle{1});
        bool ring = false;
        float outline = 0.0f;
        for (const auto& rs : shapes_of<gui::RectShape>(focused_field(flat, o))) {
            ring |= rs.stroke_kind == gui::StrokeKind::Outside;
            // Keeps the width of the last stroked rectangle. With no ring present, that is the
            // outline of the field.
            if (rs.stroke.width > 0.0f) outline = rs.stroke.width;
        }
        EXPECT_FALSE(ring);
        // Focused: at least 0.72, settled at 1.
        EXPECT_EQ(outline, 1.5f);
    }
}

TEST(TextField, TheEditTakesTheCallersLimitAndLabel) {
    Kit k;
    std::string text;
    TextFieldOptions o;
    o.text = &text;
    o.char_limit = 2;
    o.placeholder = "Tempo";
    gui::Id field = gui::Id::root();
    k.run([&](gui::Ui& root) {
        field = vidid::field_id(root, 0);
        vidid::text_field(root, o);
    });
    gui::request_focus(k.ctx(), field.with("text"));
    // Three characters arrive in a single event. The limit of 2 must cut inside it, keeping "12",
    // and not refuse the whole input.
    k.h.push(gui::TextEvent{"123"});
    k.run([&](gui::Ui& root) { vidid::text_field(root, o); });
    EXPECT_EQ(text, "12");
    const auto nodes = gui::access_nodes(k.ctx());
    // Stops the test before nodes[0] would read from an empty list.
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].id, field.with("text"));
    EXPECT_EQ(nodes[0].label, "Tempo");
}

// Draws five fields from texts, which must therefore hold at least five strings, and reports the
// id of the first so that the caller can focus it.
void field_scene(gui::Ui& root, std::vector<std::string>& texts, gui::Id& first) {
    root.style_mut().spacing.item_spacing.y = 10.0f;
    gui::UiBuilder b;
    b.max_rect = gui::Rect{{12, 12}, {300, 400}};
    gui::Ui ui = root.new_child(b);
    // Taken from the same ui and salt as the first field below, since either one being different
    // would give another id.
    first = vidid::field_id(ui, 0);
    const auto field = [&](std::size_t i, FieldState state, auto&& more) {
        TextFieldOptions o;
        o.text = &texts[i];
        o.state = std::move(state);
        o.id_salt = i;
        o.width = 260.0f;
        o.placeholder = "Chord chart";
        // Runs after the shared settings and before the field is drawn, so each call can add to
        // them or override them.
        more(o);
        vidid::text_field(ui, o);
    };
    field(0, FieldState::plain(), [](TextFieldOptions&) {});
    field(1, FieldState::valid(), [](TextFieldOptions& o) { o.prefix = "BPM"; });
    field(2, FieldState::warning("Bar 3 has five beats"), [](TextFieldOptions&) {});
    field(3, FieldState::error("Not a chord: H7"), [](TextFieldOptions&) {});
    field(4, FieldState::plain(), [](TextFieldOptions& o) {
        o.secret = true;
        o.icon = static_cast<std::uint8_t>(vidid::IconKind::Eye);
        o.suffix = "key";
    });
}

TEST(TextField, Pictures) {
    for (const bool dark : {true, false}) {
        Kit k(dark, 290, 300);
        std::vector<std::string> texts{"", "120", "C G | Am F", "H7", "hunter2"};
        gui::Id first = gui::Id::root();
        // This frame only supplies the id for the focus request. The frames after it draw the
        // focused field and let the animation settle before the picture is taken.
        k.run([&](gui::Ui& root) { field_scene(root, texts, first); });
        // The first field focused.
        gui::request_focus(k.ctx(), first.with("text"));
        k.settle([&](gui::Ui& root) { field_scene(root, texts, first); });
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(
            dark ? "k/vidid-kit/tests/golden/text_fields_dark.png"
                 : "k/vidid-kit/tests/golden/text_fields_light.png",
            k.picture()));
    }
}

}  // namespace
