// The single-line text edit: input routing, limits, Enter, clipboard,
// masking and where it draws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "gui/gui.hpp"
#include "gui/testing.hpp"

namespace {

using gui::Id;
using gui::Key;
using gui::Modifiers;
using gui::TextEdit;
using gui::TextEditOutput;
using gui::testing::Harness;

// The id is known outside the frame, so a test can ask for focus and recognise the edit without
// having the widget at hand.
const Id kEdit = Id::from_text("virel-chords");
constexpr Modifiers kCtrl{false, true, false, true};

// Holds what must outlive a frame: the edit changes `text` in place, and the harness carries
// focus, cursor and undo history from one `run` to the next. `out` and `frame` describe the latest
// frame.
struct Field {
    Harness h{gui::ViewportInfo{{400, 200}, 1.0f}};
    std::string text;
    TextEdit options;
    TextEditOutput out;
    gui::FullOutput frame;

    Field() { options.id = kEdit; }

    // One frame; `before` runs in the root ui ahead of the edit.
    TextEditOutput run(const std::function<void(gui::Context&)>& before = {},
                       const std::function<void(gui::Context&)>& after = {}) {
        // A frame may run its callback in more than one pass, so both hooks can run twice and
        // `out` keeps the result of the last pass.
        frame = h.run([&](gui::Context& ctx) {
            gui::Ui root = gui::Ui::root(ctx);
            if (before) before(ctx);
            // The order of these three steps matters: `before` sees and may consume input ahead of
            // the edit, and `after` sees what the edit left over.
            out = gui::show_text_edit(root, text, options);
            if (after) after(ctx);
        });
        return out;
    }
    // Focused with the cursor at the end.
    void focus() {
        // Focus has to be given first; End then gets a frame of its own. A test that presets
        // `text` must do so before calling this, or the cursor will not stand behind that text.
        run([](gui::Context& ctx) { gui::request_focus(ctx, kEdit); });
        h.press_key(Key::End);
        run();
    }
    // Only queues the event. Nothing reaches `text` until the next `run`, so several calls in a
    // row arrive in one frame.
    void type(const std::string& s) { h.push(gui::TextEvent{s}); }
};

TEST(TextEdit, TypedTextFillsTheFieldAndMarksItChanged) {
    Field f;
    f.focus();
    f.type("Cm7");
    f.type(" G");
    EXPECT_TRUE(f.run().response.changed);
    EXPECT_EQ(f.text, "Cm7 G");
    // A frame without input reports no change, so `changed` belongs to the frame of the typing
    // alone.
    EXPECT_FALSE(f.run().response.changed);
}

TEST(TextEdit, EveryBackspacePressOfAFrameDeletesOneCharacter) {
    struct Case {
        std::string text;
        int presses;
        std::string left;
    };
    // The two bytes of the accented letter go with one press, and presses left over once the text
    // is empty do nothing: two of the five on "ab" delete, three have no effect.
    for (const Case& c : std::vector<Case>{
             {"abcdef", 1, "abcde"}, {"abcdef", 3, "abc"}, {"a\xC3\xA9", 1, "a"}, {"ab", 5, ""}}) {
        Field f;
        f.text = c.text;
        f.focus();
        // Each press_key sends the press and its release in one frame.
        for (int i = 0; i < c.presses; ++i) f.h.press_key(Key::Backspace);
        f.run();
        EXPECT_EQ(f.text, c.left) << c.text << " x" << c.presses;
    }
}

TEST(TextEdit, AKeyConsumedBeforeTheEditNeitherTypesNorActs) {
    Field f;
    f.focus();
    f.type("abc");
    f.run();
    // Undo taken by a shortcut, Backspace by another widget.
    f.h.press_key(Key::Z, kCtrl);
    f.h.press_key(Key::Backspace);
    // The keys are taken in the hook ahead of the edit, as a shortcut would do. Taken after it,
    // they would already have changed the text.
    f.run([](gui::Context& ctx) {
        EXPECT_TRUE(ctx.input().consume_key(kCtrl, Key::Z));
        EXPECT_TRUE(ctx.input().consume_key({}, Key::Backspace));
    });
    EXPECT_EQ(f.text, "abc");
    // Not taken, the same keys act.
    f.h.press_key(Key::Backspace);
    f.run();
    EXPECT_EQ(f.text, "ab");
    // Undo brings back just the deleted "c". Deleting is therefore a step apart from typing "abc",
    // which would otherwise vanish as a whole.
    f.h.press_key(Key::Z, kCtrl);
    f.run();
    EXPECT_EQ(f.text, "abc");
}

TEST(TextEdit, TheEditRemovesTheKeysItUsedAndLeavesTheOthers) {
    Field f;
    f.focus();
    // A keyboard delivers a key press and a text event for one letter. The text event inserts the
    // "a", yet the edit must also remove the press, or a later widget could act on it.
    f.h.press_key(Key::A);
    f.type("a");
    f.h.press_key(Key::F1);
    f.h.press_key(*gui::letter_key('s'), kCtrl);
    // Starting at -1 tells a hook that did not run from a count of zero.
    int typed_keys = -1;
    int others = -1;
    f.run({}, [&](gui::Context& ctx) {
        // A new character can cause a second pass of the same frame. The counts come from the
        // first pass, where the edit meets the keys.
        if (ctx.current_pass_index() > 0) return;
        typed_keys = ctx.input().count_presses(Key::A);
        others =
            ctx.input().count_presses(Key::F1) + ctx.input().count_presses(*gui::letter_key('s'));
    });
    EXPECT_EQ(f.text, "a");
    EXPECT_EQ(typed_keys, 0);
    EXPECT_EQ(others, 2);
}

TEST(TextEdit, EnterEndsTheEditAndIsGoneFromTheInput) {
    // Also with a character the atlas lacks, whose pass is run again.
    for (const std::string typed : {"x", "\xD0\x96"}) {
        Field f;
        f.focus();
        f.type(typed);
        f.h.press_key(Key::Enter);
        int enters = -1;
        const TextEditOutput o =
            f.run({}, [&](gui::Context& ctx) { enters = ctx.input().count_presses(Key::Enter); });
        // Text queued ahead of Enter in the same frame is inserted before the edit ends, so it is
        // not lost.
        EXPECT_EQ(f.text, typed);
        EXPECT_TRUE(o.response.lost_focus);
        EXPECT_FALSE(o.response.has_focus);
        EXPECT_TRUE(o.lost_focus_with_enter);
        // A widget shown after the edit in this frame finds no Enter to react to.
        EXPECT_EQ(enters, 0);
        EXPECT_FALSE(gui::focused_id(f.h.context()).has_value());
        // Both signals last one frame. A caller that commits on them must look at the output every
        // frame.
        const TextEditOutput next = f.run();
        EXPECT_FALSE(next.lost_focus_with_enter);
        EXPECT_FALSE(next.response.lost_focus);
    }
}

TEST(TextEdit, ANonInteractiveEditTakesNeitherFocusNorInput) {
    Field f;
    f.options.interactive = false;
    f.text = "Am";
    // The focus request and the End key are made as for a usable field; neither may take effect
    // here.
    f.focus();
    f.type("x");
    f.h.press_key(Key::Backspace);
    int presses = 0;
    f.run({}, [&](gui::Context& ctx) { presses = ctx.input().count_presses(Key::Backspace); });
    EXPECT_EQ(f.text, "Am");
    // The press stays in the input for other widgets, since this edit consumes nothing.
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(f.out.response.has_focus);
    EXPECT_FALSE(gui::access_nodes(f.h.context()).at(0).enabled);
}

TEST(TextEdit, EscapeEndsTheEditWithoutEnter) {
    Field f;
    f.focus();
    f.h.press_key(Key::Escape);
    const TextEditOutput o = f.run();
    // Losing focus looks the same as with Enter; `lost_focus_with_enter` is what tells the two
    // apart.
    EXPECT_TRUE(o.response.lost_focus);
    EXPECT_FALSE(o.lost_focus_with_enter);
}

TEST(TextEdit, TheIdentifierIsTheCallersUnderAnyParent) {
    Field f;
    const auto under = [&](const char* parent) {
        return f.h.run([&](gui::Context& ctx) {
            gui::Ui root = gui::Ui::root(ctx);
            gui::UiBuilder b;
            // Each parent name gives the child ui another identity. An id mixed with the parent's
            // would change between the frames below, and focus, cursor and undo history would be
            // lost.
            b.salt(Id::from_text(parent));
            gui::Ui child = root.new_child(b);
            f.out = gui::show_text_edit(child, f.text, f.options);
        });
    };
    under("first");
    gui::request_focus(f.h.context(), kEdit);
    f.h.press_key(Key::End);
    under("first");
    f.type("ab");
    under("first");
    EXPECT_EQ(f.out.response.id, kEdit);
    // The cursor and the undo history come along.
    f.h.press_key(Key::ArrowLeft);
    f.type("x");
    // The cursor stood behind "ab" and moved one to the left, so "x" lands between the letters
    // although the parent is now another one.
    under("second");
    EXPECT_EQ(f.out.response.id, kEdit);
    EXPECT_EQ(f.text, "axb");
    f.h.press_key(Key::Z, kCtrl);
    under("third");
    EXPECT_EQ(f.text, "ab");
}

TEST(TextEdit, LimitsStopOnWholeCharacters) {
    const std::string e_acute = "\xC3\xA9";
    // One byte followed by two-byte characters puts the character ends at odd lengths. A limit of
    // 2048 thus falls inside a character, and the longest prefix of whole characters has 2047
    // bytes.
    std::string mixed = "a";
    while (mixed.size() < 3000) mixed += e_acute;
    struct Case {
        const char* name;
        gui::TextLimit limit;
        std::string start;
        std::string input;
        bool paste;
        std::string expected;
    };
    // Byte limits refuse a character that fits in part: at 2047 bytes the two-byte letter is
    // dropped while "a" fills the last byte. Character limits count letters, whatever their bytes:
    // "ab" under a limit of 4 takes two of the three pasted ones, 6 bytes in all.
    const std::vector<Case> cases{
        {"e-acute at 2047 bytes", gui::TextLimit::bytes(2048), std::string(2047, 'a'), e_acute,
         false, std::string(2047, 'a')},
        {"a at 2047 bytes", gui::TextLimit::bytes(2048), std::string(2047, 'a'), "a", false,
         std::string(2048, 'a')},
        {"paste of 3000 bytes", gui::TextLimit::bytes(2048), "", mixed, true,
         mixed.substr(0, 2047)},
        {"three characters", gui::TextLimit::characters(3), "", e_acute + e_acute + e_acute + "a",
         false, e_acute + e_acute + e_acute},
        {"character limit with bytes to spare", gui::TextLimit::characters(4), "ab",
         e_acute + e_acute + e_acute, true, "ab" + e_acute + e_acute},
    };
    for (const Case& c : cases) {
        Field f;
        f.options.limit = c.limit;
        f.text = c.start;
        f.focus();
        // Typing and pasting arrive as different events, and the limit has to hold for both.
        if (c.paste) {
            f.h.push(gui::PasteEvent{c.input});
        } else {
            f.type(c.input);
        }
        f.run();
        EXPECT_EQ(f.text, c.expected) << c.name;
        EXPECT_TRUE(base::is_valid_utf8(f.text)) << c.name;
    }
}

TEST(TextEdit, PastedLinesBecomeOneLine) {
    Field f;
    f.focus();
    f.h.push(gui::PasteEvent{"C G\r\nAm\tF\x01"});
    f.run();
    // The pair \r\n turns into one space, not two, the tab into another, and the control character
    // is dropped.
    EXPECT_EQ(f.text, "C G Am F");
}

TEST(TextEdit, UndoJoinsTypingAndRedoReturnsIt) {
    Field f;
    f.focus();
    // The paste is an undo step of its own; "y" and "z", typed one after the other, join into a
    // second. One undo therefore leads from "xyz" to "x".
    f.h.push(gui::PasteEvent{"x"});
    f.type("y");
    f.type("z");
    f.run();
    f.h.press_key(Key::Z, kCtrl);
    f.run();
    EXPECT_EQ(f.text, "x");
    f.h.press_key(*gui::letter_key('y'), kCtrl);
    f.run();
    EXPECT_EQ(f.text, "xyz");
    f.h.press_key(Key::Z, Modifiers{false, true, true, true});
    f.h.press_key(Key::Z, kCtrl);
    f.h.press_key(Key::Z, kCtrl);
    f.run();
    // Two undo steps lead from "xyz" over "x" to the empty text, and the presses for both are
    // handled in one frame.
    EXPECT_EQ(f.text, "");
}

TEST(TextEdit, ClipboardFromTheFramesEventsAndNothingFromASecret) {
    for (const bool secret : {false, true}) {
        Field f;
        f.options.password = secret;
        f.text = "hunter2";
        f.focus();
        // The selection has to be made before the copy event of the same frame is handled, so the
        // order of these two pushes counts. It is still there for the cut in the next frame.
        f.h.press_key(Key::A, kCtrl);
        f.h.push(gui::CopyEvent{});
        f.run();
        EXPECT_EQ(f.frame.platform.copied_text, secret ? "" : "hunter2");
        f.h.push(gui::CutEvent{});
        f.run();
        // Refusing the cut means more than an empty clipboard: the secret text must stay as well.
        EXPECT_EQ(f.text, secret ? "hunter2" : "");
        const auto nodes = gui::access_nodes(f.h.context());
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].role, gui::AccessRole::TextInput);
        // The value is optional, so a secret reports an empty value and not an absent one.
        EXPECT_EQ(nodes[0].value, secret ? std::optional<std::string>("") : f.text);
    }
}

// The glyph quads the edit painted on the root layer.
std::size_t glyphs_painted(gui::Context& ctx) {
    std::size_t n = 0;
    for (const auto& s : ctx.layer_shapes(gui::background_layer())) {
        // Glyphs are meshes with four vertices each. Shapes of other kinds, such as rectangles,
        // are not counted.
        if (const auto* m = std::get_if<gui::MeshShape>(&s.shape)) n += m->mesh.vertices.size() / 4;
    }
    return n;
}

TEST(TextEdit, ASecretShowsOneMaskPerCharacter) {
    Field plain;
    plain.text = "ab c";
    plain.run();
    Field secret;
    secret.options.password = true;
    secret.text = "ab c";
    secret.run();
    secret.run();
    // The space has no ink; the masks all have.
    EXPECT_EQ(glyphs_painted(plain.h.context()), 3u);
    EXPECT_EQ(glyphs_painted(secret.h.context()), 4u);
}

TEST(TextEdit, AnUnbakedCharacterIsDrawnInTheSameFrame) {
    Field f;
    f.focus();
    f.type("\xD0\x96\xD0\x96");
    f.run();
    // Both characters are the same new glyph, found in the first pass; the second pass draws them.
    EXPECT_EQ(f.frame.passes, 2u);
    EXPECT_EQ(f.h.context().discard_reasons(), std::vector<std::string>{"new glyphs"});
    EXPECT_EQ(glyphs_painted(f.h.context()), 2u);
    // The ui ran twice in this frame, but the typed text went in once: two characters, not four.
    EXPECT_EQ(f.text, "\xD0\x96\xD0\x96");
}

TEST(TextEdit, AFieldInAPopupDrawsAboveThePopupsFrame) {
    Field f;
    f.text = "Am";
    const Id popup = Id::from_text("popup");
    const auto frame = [&] {
        f.h.run([&](gui::Context& ctx) {
            gui::Ui root = gui::Ui::root(ctx);
            const gui::Response anchor =
                root.allocate_exact_size({80, 20}, gui::Sense::click_only());
            gui::show_popup(root, popup, anchor, gui::PopupCommand::Open,
                            [&](gui::Ui& inner) { gui::show_text_edit(inner, f.text, f.options); });
        });
    };
    frame();
    frame();
    // Shapes are listed in the order they are painted, so a higher index lies on top.
    const auto shapes = f.h.context().layer_shapes(gui::popup_layer_id(popup));
    std::optional<std::size_t> frame_at;
    std::optional<std::size_t> text_at;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Keeps the first rectangle with the window fill, and below it the last mesh, so the text
        // is compared with the popup's own background.
        const auto* r = std::get_if<gui::RectShape>(&shapes[i].shape);
        if (r != nullptr && r->fill == gui::style(f.h.context())->visuals.window_fill && !frame_at)
            frame_at = i;
        if (std::holds_alternative<gui::MeshShape>(shapes[i].shape)) text_at = i;
    }
    ASSERT_TRUE(frame_at && text_at);
    EXPECT_LT(*frame_at, *text_at);
}

TEST(TextEdit, APressPlacesTheCursorAndADragSelects) {
    Field f;
    // A given font and no margin make the x positions of the separate layout below match those
    // inside the edit, which starts at the left edge of the root.
    f.options.font = gui::FontId{14.0f, gui::FontFamily::monospace()};
    f.options.margin = gui::Margin::same(0.0f);
    f.text = "abcdef";
    gui::Galley g;
    f.run([&](gui::Context& ctx) { g = gui::layout_single_line(ctx, "abcdef", *f.options.font); });
    f.run([&](gui::Context& ctx) { g = gui::layout_single_line(ctx, "abcdef", *f.options.font); });
    // A point at `share` of the width of glyph `i`. The nearer edge wins: 0.3 into glyph 2 gives
    // cursor 2, 0.7 into glyph 4 gives cursor 5, which selects glyphs 2 to 4.
    const auto x_in = [&](std::size_t i, float share) {
        const gui::GalleyGlyph& gl = g.rows[0].glyphs[i];
        return gl.x + gl.advance * share;
    };
    // In the left half of "c": before it.
    f.h.push(gui::PointerButtonEvent{{x_in(2, 0.3f), 5}, gui::PointerButton::Primary, true, {}});
    f.run();
    EXPECT_TRUE(f.out.response.has_focus);
    // Dragged into the right half of "e": "cde" selected, then replaced.
    f.h.pointer_move({x_in(4, 0.7f), 5});
    // No release was pushed, so the button is still down and this move counts as a drag.
    f.run();
    f.type("X");
    f.run();
    EXPECT_EQ(f.text, "abXf");
}

}  // namespace
