/*
 * Drives the whole stage through pointer and key events, frame by frame, and checks the note it
 * returns as well as focus, cursor, tooltip, access label, repaints and rendered images. StageRig
 * keeps one harness across frames, so a held piece, keyboard focus and a fading glow carry over
 * from call to call, and the order of calls in a test is part of what it tests. The last test
 * leaves the stage out and asks sounding_event directly which score event sounds at a tick.
 */
#include "player_kit/stage/stage.hpp"

#include <gtest/gtest.h>

#include "dovavu_zir_png/png.hpp"
#include "player/stream/audition.hpp"
#include "stage_fixture.hpp"
#include "vidid/theme.hpp"

namespace {

using player::AuditionEvent;

// The tests hand this id to show_stage and use the same one to request and compare keyboard focus.
const gui::Id kStageId = gui::Id::from_text("panel test ui").with("player-contact");

struct StageRig {
    gui::testing::Harness h;
    gui::Rect rect;
    player_kit::PanelContext context = panel_test::standalone_context();
    // Reads context, so it has to be declared after it.
    player_kit::StageInput input = stage_test::stage_input(context);
    std::optional<AuditionEvent> note;
    gui::Color32 surround = gui::Color32::transparent();

    explicit StageRig(gui::Rect r) : rect(r) {
        panel_test::install_fonts(h.context());
        // Leaves 10 units beyond the stage on the right and below; a stage ending at 1005 x 205
        // gets a viewport of 1015 x 215.
        h.viewport().inner_size = {r.max.x + 10.0f, r.max.y + 10.0f};
    }
    gui::FullOutput frame() {
        return h.run([&](gui::Context& ctx) {
            gui::Ui ui = panel_test::layer_ui(ctx, {{0, 0}, h.viewport().inner_size});
            ui.painter().rect_filled({{0, 0}, h.viewport().inner_size}, {}, surround);
            // Overwritten by each frame, so note tells what the latest frame auditioned and an
            // earlier note is lost unless the caller kept it.
            note = player_kit::show_stage(ui, input, rect, kStageId);
        });
    }
    // Queues the event first and then runs one frame, so the result belongs to the frame that saw
    // the event.
    std::optional<AuditionEvent> press(gui::Vec2 p, bool down) {
        h.push(panel_test::press(p, down));
        frame();
        return note;
    }
    std::optional<AuditionEvent> move(gui::Vec2 p) {
        h.push(panel_test::move(p));
        frame();
        return note;
    }
    std::optional<AuditionEvent> key(gui::Key k) {
        h.press_key(k);
        frame();
        return note;
    }
};

// Piece centres of the kit in a 1000 x 200 stage at the origin: the kit
// gets the stage less 1 on every side (w = 3.23 x 198, D = 198).
gui::Vec2 piece(float fx, float fy) {
    // Comes to 639.54, which leaves 180.23 at the left. The snare's centre is then at 180.23 +
    // 0.269 x 639.54 = 352.3 and 1 + 0.69 x 198 = 137.6.
    const float w = 3.23f * 198.0f;
    return {500.0f - w / 2.0f + fx * w, 1.0f + fy * 198.0f};
}
const gui::Vec2 kSnare = piece(0.269f, 0.69f);
const gui::Vec2 kHighTom = piece(0.399f, 0.222f);
const gui::Rect kStage{{0, 0}, {1000, 200}};

TEST(Stage, APressAuditionsOncePerPieceAndGlidesOntoTheNext) {
    StageRig rig(kStage);
    rig.frame();
    // Hovering without a press gives no note.
    EXPECT_FALSE(rig.move(kSnare));
    const auto first = rig.press(kSnare, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pitch, 38);
    EXPECT_EQ(gui::focused_id(rig.h.context()), kStageId);
    // Holding still and moving within the snare repeat nothing.
    EXPECT_FALSE(rig.move(kSnare));
    EXPECT_FALSE(rig.move({kSnare.x + 5.0f, kSnare.y + 3.0f}));
    // Between the pieces: nothing, and the snare is no longer held.
    const gui::Vec2 between{(kSnare.x + kHighTom.x) / 2.0f - 30.0f, (kSnare.y + kHighTom.y) / 2.0f};
    // The point is about (363.8, 91.3), 47.8 from the snare's centre, just beyond its radius of
    // 0.231 x 198 = 45.7.
    EXPECT_FALSE(rig.move(between));
    const auto second = rig.move(kHighTom);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pitch, 50);
    EXPECT_FALSE(rig.move(kHighTom));
    // Releasing and pressing the same piece again sounds it again (the
    // release is a click; the glow's repaints bring a frame without a press).
    EXPECT_FALSE(rig.press(kHighTom, false));
    rig.frame();
    EXPECT_FALSE(rig.note);
    const auto third = rig.press(kHighTom, true);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->pitch, 50);
}

TEST(Stage, GlidingFromSnareToHighTomGivesTwoNotesInTwoFrames) {
    StageRig rig(kStage);
    rig.move(kSnare);
    std::vector<int> frames_with_notes;
    int frame = 0;
    if (rig.press(kSnare, true)) frames_with_notes.push_back(frame);
    // Steps of a fifth of the way never stop on the snare's edge, where the
    // edge note would sound.
    for (int i = 1; i <= 5; ++i) {
        // The centres are 124.5 apart, so a step is 24.9. Step 1 is still on the snare, steps 2
        // and 3 are on neither piece, and step 4 is 24.9 from the high tom's centre, within its
        // radius of 34.1. Step 5 stays on the tom and repeats nothing, which is why the second
        // note comes in frame 4.
        const float t = static_cast<float>(i) / 5.0f;
        ++frame;
        if (rig.move(
                {kSnare.x + t * (kHighTom.x - kSnare.x), kSnare.y + t * (kHighTom.y - kSnare.y)})) {
            frames_with_notes.push_back(frame);
            EXPECT_EQ(rig.note->pitch, 50);
        }
    }
    ASSERT_EQ(frames_with_notes.size(), 2u);
    EXPECT_EQ(frames_with_notes[0], 0);
    EXPECT_EQ(frames_with_notes[1], 4);
}

TEST(Stage, EnterAuditionsTheEventUnderThePlayPositionAndSpaceNothing) {
    // Positions times 960 give ticks. At 0.8 the tick is 768, and a fifth of a quarter, 192,
    // reaches the snare's start at 960; from 0.79 it gets only to 950. At 0.9 it would reach as
    // well, but while playing nothing is taken ahead of its start.
    const player::Score score =
        stage_test::drum_score(3840, {{0, 200, 36, 80}, {960, 1200, 38, 100}});
    struct Case {
        const char* what;
        double position;
        bool playing;
        gui::Key key;
        std::optional<AuditionEvent> note;
    };
    const Case cases[] = {
        {"inside the event", 1.1, false, gui::Key::Enter, AuditionEvent{500, 38, 38, 100, 0}},
        {"a fifth of a quarter early while stopped", 0.8, false, gui::Key::Enter,
         AuditionEvent{500, 38, 38, 100, 0}},
        {"a little more than a fifth early", 0.79, false, gui::Key::Enter, std::nullopt},
        {"early while playing", 0.9, true, gui::Key::Enter, std::nullopt},
        {"the kick rings for a fifth of a quarter", 0.15, true, gui::Key::Enter,
         AuditionEvent{500, 36, 36, 80, 0}},
        {"Space makes no contact", 1.1, false, gui::Key::Space, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageRig rig(kStage);
        rig.input.score = &score;
        rig.input.play_position = c.position;
        rig.input.playing = c.playing;
        rig.frame();
        // Focus is requested after the stage has been shown once, and another frame runs before
        // the key, so that the key finds the stage focused.
        gui::request_focus(rig.h.context(), kStageId);
        rig.frame();
        EXPECT_EQ(rig.key(c.key), c.note);
    }
    // Without keyboard focus, or without a score, Enter does nothing.
    StageRig rig(kStage);
    // The position lies inside the snare's event, so focus is the one thing this Enter lacks.
    // Below, focus is given and the score taken away instead.
    rig.input.score = &score;
    rig.input.play_position = 1.1;
    rig.frame();
    EXPECT_FALSE(rig.key(gui::Key::Enter));
    rig.input.score = nullptr;
    gui::request_focus(rig.h.context(), kStageId);
    rig.frame();
    EXPECT_FALSE(rig.key(gui::Key::Enter));
}

bool tooltip_shown(gui::Context& ctx) {
    for (const gui::LayerId& layer : ctx.layers()) {
        // A tooltip layer without shapes shows nothing on screen and doesn't count.
        if (layer.order == gui::Order::Tooltip && !ctx.layer_shapes(layer).empty()) return true;
    }
    return false;
}

TEST(Stage, CursorTooltipAndAccessibleLabel) {
    StageRig rig(kStage);
    rig.move(kSnare);
    // As long a wait as over the gap below, so a missing tooltip here comes from being on a piece
    // and not from the delay.
    for (int i = 0; i < 60; ++i) rig.frame();
    EXPECT_EQ(rig.frame().platform.cursor, gui::CursorIcon::PointingHand);
    EXPECT_FALSE(tooltip_shown(rig.h.context()));
    // Over a gap between the pieces: the arrow and, after the delay, the hint.
    rig.move({500.0f, 10.0f});
    // x = 500 passes between the high tom, which ends at 469.5, and the mid tom, which starts at
    // 513.7, and y = 10 is far above the kick.
    for (int i = 0; i < 60; ++i) rig.frame();
    EXPECT_EQ(rig.frame().platform.cursor, gui::CursorIcon::Default);
    EXPECT_TRUE(tooltip_shown(rig.h.context()));
    const auto nodes = gui::access_nodes(rig.h.context());
    // The label joins the input's part name and hint with a middle dot, so it depends on both
    // catalog texts.
    const auto* node = panel_test::find_node(
        nodes,
        "Acoustic drums \u00b7 Tap or glide across the instrument to audition without recording.");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, gui::AccessRole::Unknown);
}

TEST(Stage, AnAuditionKeepsRepaintsComingWhileItsGlowFades) {
    StageRig rig(kStage);
    rig.move(kSnare);
    rig.press(kSnare, true);
    rig.press(kSnare, false);
    const auto out = rig.frame();
    ASSERT_TRUE(out.repaint_delay.has_value());
    // A delay of 0 asks for the next frame at once, although the pointer is already released.
    EXPECT_EQ(*out.repaint_delay, 0.0);
    // 0.18 s later the glow is gone and so are the repaints.
    for (int i = 0; i < 20; ++i) rig.frame();
    const auto later = rig.frame();
    // The streamed dereference is evaluated only when the check fails, and then the optional holds
    // a value.
    EXPECT_FALSE(later.repaint_delay.has_value()) << *later.repaint_delay;
}

TEST(Stage, Goldens) {
    const auto score = panel_test::opening_score();
    struct Case {
        const char* golden;
        gui::Rect rect;
        bool dark;
    };
    const Case cases[] = {
        {"k/player-kit/tests/golden/stage_1000_dark.png", {{5, 5}, {1005, 205}}, true},
        {"k/player-kit/tests/golden/stage_1000_light.png", {{5, 5}, {1005, 205}}, false},
        {"k/player-kit/tests/golden/stage_640_dark.png", {{5, 5}, {645, 245}}, true},
        {"k/player-kit/tests/golden/stage_640_light.png", {{5, 5}, {645, 245}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        StageRig rig(c.rect);
        rig.surround = c.dark ? vidid::dark_theme().surface : vidid::light_theme().surface;
        rig.input.score = score.get();
        rig.input.playing = true;
        rig.input.play_position = 5.5;
        rig.input.effort = 0.6f;
        // The pointer rests on the snare.
        const float h = c.rect.height() - 2.0f;
        // The wide stage is limited by its height, 3.23 x 198 = 639.5, and the narrow one by its
        // width of 638, since 3.23 x 238 = 768.7 doesn't fit.
        const float w = std::min(c.rect.width() - 2.0f, 3.23f * h);
        const gui::Vec2 at{(c.rect.min.x + c.rect.max.x) / 2.0f - w / 2.0f + 0.3f * w,
                           c.rect.min.y + 1.0f + 0.69f * h};
        rig.h.push(panel_test::move(at));
        std::vector<gui::FullOutput> frames;
        frames.push_back(rig.frame());
        frames.push_back(rig.frame());
        const auto size = rig.h.viewport().inner_size;
        // Both frames go to the renderer, because a texture is uploaded in the frame that first
        // uses it and not again in the next.
        const auto image = dovavu_zir::png::render_outputs(
            frames, static_cast<std::uint64_t>(size.x), static_cast<std::uint64_t>(size.y));
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(c.golden, image));
    }
}

}  // namespace

namespace {

TEST(SoundingEvent, LooksBackAtMostSixtyFourEventsAndSaturates) {
    constexpr std::uint8_t kHats[] = {42, 44, 46};
    // A long crash under 64 hi-hat strokes: found with a family of its own
    // only within reach.
    std::vector<stage_test::Hit> hits{{0, 100000, 49, 100}};
    // Stroke i becomes event i + 1, from 10 + 10i to 15 + 10i; the last is event 64, from 640 to
    // 645.
    for (std::uint64_t i = 0; i < 64; ++i) hits.push_back({10 + i * 10, 15 + i * 10, 42, 60});
    const player::Score score = stage_test::drum_score(100000, hits);
    constexpr std::uint8_t kCrash[] = {49};
    EXPECT_EQ(player_kit::sounding_event(score, 5, true, 0, std::span(kCrash)), &score.events[0]);
    // By tick 700 all 65 events have started. Looking back over 64 of them covers events 64 down
    // to 1 and stops just short of the crash, which is still sounding.
    EXPECT_EQ(player_kit::sounding_event(score, 700, true, 0, std::span(kCrash)), nullptr);
    EXPECT_EQ(player_kit::sounding_event(score, 642, true, 0, std::span(kHats)), &score.events[64]);
    EXPECT_EQ(player_kit::sounding_event(score, 642, true, 0, std::nullopt), &score.events[64]);
    // Between strokes only the crash sounds, but it lies beyond 64 events.
    EXPECT_EQ(player_kit::sounding_event(score, 647, true, 0, std::nullopt), nullptr);
    // The tolerance both reaches ahead (stopped) and keeps short notes.
    EXPECT_EQ(player_kit::sounding_event(score, 8, false, 2, std::span(kHats)), &score.events[1]);
    EXPECT_EQ(player_kit::sounding_event(score, 8, true, 2, std::span(kHats)), nullptr);
    // Event 1 runs from 10 to 15, but a tolerance of 7 keeps it until 17, so tick 16 still finds
    // it.
    EXPECT_EQ(player_kit::sounding_event(score, 16, true, 7, std::span(kHats)), &score.events[1]);

    // Near the end of the tick range t plus the tolerance stays at the top.
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    const player::Score far = stage_test::drum_score(kTop, {{kTop - 10, kTop, 38, 90}});
    // kTop - 20 + 100 would wrap around to 79, far before the event's start at kTop - 10. Held at
    // kTop, the sum reaches it.
    EXPECT_EQ(player_kit::sounding_event(far, kTop - 20, false, 100, std::nullopt), &far.events[0]);
}

}  // namespace
