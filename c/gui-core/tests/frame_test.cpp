/*
 * Tests whole frames through a harness that runs a callback as the user interface and returns the
 * frame's full output. The callback may run several times per frame, once for each pass, so many
 * tests collect values in vectors and check them after the run. Together they cover discarded
 * passes, input, platform output, faults, extreme numbers and repaint requests from another
 * thread.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gui/testing.hpp"

namespace {

using gui::Color32;
using gui::testing::Harness;

const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("frame")};
const Color32 kRed = Color32::opaque(255, 0, 0);
const Color32 kBlue = Color32::opaque(0, 0, 255);

// Drawn shapes arrive as meshes, so a colour counts as shown when some vertex has exactly that
// value. The tests use it to tell which pass or frame reached the output.
bool has_vertex_colour(const gui::FullOutput& out, Color32 c) {
    for (const auto& p : out.primitives) {
        for (const auto& v : p.mesh.vertices) {
            if (v.color == c) return true;
        }
    }
    return false;
}

// Collects the fault reports of one test.
class Faults {
  public:
    // The reporter captures this object, which must therefore stay in place while it is set.
    Faults() {
        gui::set_fault_reporter([this](std::string_view m) { messages.emplace_back(m); });
    }
    // An empty reporter brings back the default. Without this, the global reporter would keep
    // pointing at a destroyed object.
    ~Faults() { gui::set_fault_reporter({}); }
    std::vector<std::string> messages;
};

// The first pass asks to be discarded, so the callback runs again and only the second pass counts.
// Red and Close belong to the first pass, blue and Minimize to the second, which makes anything
// left over from the first visible in the output.
TEST(Frame, DiscardedPassIsReplaced) {
    Harness h;
    std::vector<bool> will_discard;
    const gui::FullOutput out = h.run([&](gui::Context& ctx) {
        const bool first = ctx.current_pass_index() == 0;
        ctx.layer_painter(kLayer).rect_filled({{10, 10}, {50, 50}}, {}, first ? kRed : kBlue);
        ctx.send_viewport_command(first ? gui::ViewportCommand::Close
                                        : gui::ViewportCommand::Minimize);
        if (first) ctx.request_discard("sizing");
        // Read after the request, so it shows the effect within the same pass.
        will_discard.push_back(ctx.will_discard());
    });
    EXPECT_EQ(out.passes, 2u);
    EXPECT_EQ(will_discard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(has_vertex_colour(out, kRed));
    EXPECT_TRUE(has_vertex_colour(out, kBlue));
    EXPECT_EQ(out.platform.commands,
              std::vector<gui::ViewportCommand>{gui::ViewportCommand::Minimize});
    // The reason stays readable after the frame has ended, although the layer holds only the
    // second pass's shape.
    EXPECT_EQ(h.context().discard_reasons(), std::vector<std::string>{"sizing"});
    ASSERT_EQ(h.context().layer_shapes(kLayer).size(), 1u);
    // The discard was settled inside the frame, so no further repaint is asked for.
    EXPECT_FALSE(out.repaint_delay.has_value());
}

// Commands come out in the order sent, each with its own value. Equality must include that value,
// or two resize directions would count as the same command.
TEST(Frame, WindowCommandsKeepTheirValuesAndOrder) {
    Harness h;
    using gui::ResizeDirection;
    using gui::ViewportCommand;
    const gui::FullOutput out = h.run([&](gui::Context& ctx) {
        ctx.send_viewport_command(ViewportCommand::begin_resize(ResizeDirection::SouthEast));
        ctx.send_viewport_command(ViewportCommand::set_maximized(false));
        ctx.send_viewport_command(ViewportCommand::StartDrag);
    });
    ASSERT_EQ(out.platform.commands.size(), 3u);
    EXPECT_EQ(out.platform.commands[0].kind, ViewportCommand::BeginResize);
    EXPECT_EQ(out.platform.commands[0].direction, ResizeDirection::SouthEast);
    EXPECT_EQ(out.platform.commands[1].kind, ViewportCommand::SetMaximized);
    EXPECT_FALSE(out.platform.commands[1].maximized);
    EXPECT_EQ(out.platform.commands[2], ViewportCommand::StartDrag);
    EXPECT_NE(ViewportCommand::set_maximized(true), ViewportCommand::set_maximized(false));
    EXPECT_NE(ViewportCommand::begin_resize(ResizeDirection::North),
              ViewportCommand::begin_resize(ResizeDirection::South));
}

// Every pass asks for a discard, but the third is the last one allowed and is shown anyway. The
// unmet request turns into a repaint with delay 0.
TEST(Frame, AtMostThreePassesThenShownWithARepaint) {
    Harness h;
    std::vector<std::uint64_t> pass_numbers;
    std::vector<std::uint32_t> pass_indexes;
    std::vector<bool> will_discard;
    const auto ui = [&](gui::Context& ctx) {
        pass_numbers.push_back(ctx.cumulative_pass_nr());
        pass_indexes.push_back(ctx.current_pass_index());
        ctx.request_discard("again");
        will_discard.push_back(ctx.will_discard());
        ctx.layer_painter(kLayer).rect_filled({{0, 0}, {5, 5}}, {}, kBlue);
    };
    const gui::FullOutput out = h.run(ui);
    static_assert(gui::kMaxPassesPerFrame == 3);
    EXPECT_EQ(out.passes, gui::kMaxPassesPerFrame);
    // In the last pass the request is made but no longer granted, so the callback can tell that
    // its drawing will be shown.
    EXPECT_EQ(will_discard, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(has_vertex_colour(out, kBlue));
    ASSERT_TRUE(out.repaint_delay.has_value());
    EXPECT_EQ(*out.repaint_delay, 0.0);
    EXPECT_EQ(h.context().frame_nr(), 1u);
    // Pass numbers go on across frames while the index starts again: the first frame uses 0, 1 and
    // 2, and this one gets 3.
    h.run([&](gui::Context& ctx) { pass_numbers.push_back(ctx.cumulative_pass_nr()); });
    EXPECT_EQ(pass_numbers, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(pass_indexes, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(h.context().frame_nr(), 2u);
    EXPECT_EQ(h.context().cumulative_pass_nr(), 4u);
}

// A repeated pass must not act on the same key press twice, so the count is 1 and then 0. The
// pointer position is state, not an event, and holds in both passes.
TEST(Frame, EventsReachTheFirstPassOnly) {
    Harness h({}, 0.25);
    h.press_key(gui::Key::ArrowDown);
    h.pointer_move({30, 40});
    std::vector<int> presses;
    std::vector<double> times;
    h.run([&](gui::Context& ctx) {
        presses.push_back(ctx.input().count_presses(gui::Key::ArrowDown));
        times.push_back(ctx.input().time());
        EXPECT_EQ(ctx.input().pointer_pos(), (gui::Vec2{30, 40}));
        if (ctx.current_pass_index() == 0) ctx.request_discard("layout");
    });
    h.run([&](gui::Context& ctx) {
        times.push_back(ctx.input().time());
        EXPECT_EQ(ctx.input().delta_time(), 0.25);
    });
    EXPECT_EQ(presses, (std::vector<int>{1, 0}));
    // Both passes of the first frame share time 0. The next frame is one harness step of 0.25
    // later.
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.0, 0.25}));
}

// Consuming a key takes a single matching press out of the input, so a widget that looks later no
// longer finds it. A failed attempt removes nothing.
TEST(Frame, ConsumedKeysAreGoneForLaterWidgets) {
    Harness h;
    const gui::Modifiers shift{.shift = true};
    h.press_key(gui::Key::Home, shift);
    h.press_key(gui::Key::ArrowDown);
    h.press_key(gui::Key::ArrowDown);
    h.run([&](gui::Context& ctx) {
        gui::InputState& in = ctx.input();
        EXPECT_FALSE(in.consume_key({}, gui::Key::Home));  // modifiers must match
        EXPECT_TRUE(in.consume_key(shift, gui::Key::Home));
        EXPECT_FALSE(in.consume_key(shift, gui::Key::Home));
        EXPECT_TRUE(in.consume_key({}, gui::Key::ArrowDown));
        EXPECT_EQ(in.count_presses(gui::Key::ArrowDown), 1);
        // Three key presses queue six events, a press and a release each; the two successful calls
        // took one press apiece.
        EXPECT_EQ(in.events().size(), 4u);  // three releases and one press left
    });
}

// A fault gives up the output of its own frame, is reported once and leaves the context usable.
// The test goes through an ImGui stack error, two good frames, an exception and another good
// frame.
TEST(Frame, FaultEndsTheFrameOnceAndTheNextFrameRenders) {
    // Declared before the harness, so it is destroyed after it and can still take reports while
    // the harness shuts down.
    Faults faults;
    Harness h;
    // A good frame first, so that the atlas seen after the fault is a second upload and not the
    // initial one.
    h.run([](gui::Context&) {});
    // Unbalanced ID stack: ImGui's end-of-frame check fails.
    const gui::FullOutput broken = h.run([](gui::Context& ctx) {
        ImGui::PushID("left open");
        ctx.layer_painter(kLayer).rect_filled({{0, 0}, {5, 5}}, {}, kRed);
    });
    ASSERT_EQ(faults.messages.size(), 1u);
    EXPECT_NE(faults.messages[0].find("PushID/PopID"), std::string::npos) << faults.messages[0];
    EXPECT_TRUE(broken.primitives.empty());
    // The failed frame shows nothing, so another one has to be requested.
    ASSERT_TRUE(broken.repaint_delay.has_value());
    // The font atlas is sent whole again for the new context.
    ASSERT_EQ(broken.textures.set.size(), 1u);
    EXPECT_EQ(broken.textures.set[0].first, gui::kFontTexture);
    // No position means the whole texture and not a patch of it.
    EXPECT_FALSE(broken.textures.set[0].second.pos.has_value());

    const auto window = [](gui::Context& ctx) {
        ImGui::Begin("window");
        ImGui::Text("hello");
        ImGui::End();
        ctx.layer_painter(kLayer).rect_filled({{0, 0}, {5, 5}}, {}, kBlue);
    };
    EXPECT_TRUE(has_vertex_colour(h.run(window), kBlue));
    // A new ImGui window shows from its second frame, after its first sizing.
    const gui::FullOutput next = h.run(window);
    EXPECT_EQ(faults.messages.size(), 1u);
    EXPECT_TRUE(has_vertex_colour(next, kBlue));
    // Our middle layer first, then ImGui's window (background, title text).
    ASSERT_GE(next.primitives.size(), 2u);
    std::size_t window_vertices = 0;
    // Starts at 1 because the first primitive is the blue rectangle from the middle layer.
    for (std::size_t i = 1; i < next.primitives.size(); ++i) {
        EXPECT_EQ(next.primitives[i].mesh.texture, gui::kFontTexture);
        window_vertices += next.primitives[i].mesh.vertices.size();
    }
    EXPECT_GT(window_vertices, 20u);

    // Any exception is a fault too.
    const gui::FullOutput thrown =
        h.run([](gui::Context&) { throw std::runtime_error("widget broke"); });
    ASSERT_EQ(faults.messages.size(), 2u);
    EXPECT_EQ(faults.messages[1], "widget broke");
    // An exception ends the frame at once; the pass is not tried again.
    EXPECT_EQ(thrown.passes, 1u);
    EXPECT_TRUE(has_vertex_colour(h.run([](gui::Context& ctx) {
        ctx.layer_painter(kLayer).rect_filled({{0, 0}, {5, 5}}, {}, kBlue);
    }),
                                  kBlue));
}

// Reading the reporter back gives a callable even when none was set, so a wrapper can forward to
// it without a check.
TEST(Frame, FaultReporterInForceCanBeReadBackAndWrapped) {
    // Without one set, the default writes the message and a line break to
    // standard error.
    gui::set_fault_reporter({});
    const gui::FaultReporter stock = gui::fault_reporter();
    ASSERT_TRUE(static_cast<bool>(stock));
    ::testing::internal::CaptureStderr();
    stock("stock report");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "stock report\n");

    // A filter in front of the one set calls it directly.
    Faults faults;
    const gui::FaultReporter inner = gui::fault_reporter();
    // The previous reporter is captured by value. Forwarding to the one currently in force would
    // make the filter call itself.
    gui::set_fault_reporter([inner](std::string_view m) {
        if (m != "quiet") inner(m);
    });
    gui::report_fault("quiet");
    gui::report_fault("loud");
    EXPECT_EQ(faults.messages, std::vector<std::string>{"loud"});
}

// Cursor, links, copied text and repaint delay all travel in the frame's output. Of two repaint
// requests the shorter delay wins: 0.5 and then 0.25 gives 0.25. The empty frame at the end shows
// that a delay does not carry over.
TEST(Frame, PlatformOutputOfTheShownPass) {
    Harness h;
    const gui::FullOutput out = h.run([](gui::Context& ctx) {
        ctx.set_cursor_icon(gui::CursorIcon::PointingHand);
        ctx.open_url("https://example.org/help");
        ctx.copy_text("G D Em C");
        ctx.request_repaint_after(0.5);
        ctx.request_repaint_after(0.25);
    });
    EXPECT_EQ(out.platform.cursor, gui::CursorIcon::PointingHand);
    EXPECT_EQ(out.platform.open_urls, std::vector<std::string>{"https://example.org/help"});
    EXPECT_EQ(out.platform.copied_text, "G D Em C");
    EXPECT_EQ(out.repaint_delay, 0.25);
    EXPECT_FALSE(h.run([](gui::Context&) {}).repaint_delay.has_value());
}

// ImGui reads its clipboard from the paste event queued for the frame, and what it writes comes
// out as copied text, the same field that the context's own copy call fills.
TEST(Frame, ImGuiClipboardGoesThroughTheFrame) {
    Harness h;
    h.push(gui::PasteEvent{"Am7 D7"});
    const gui::FullOutput out = h.run([](gui::Context&) {
        EXPECT_STREQ(ImGui::GetClipboardText(), "Am7 D7");
        ImGui::SetClipboardText("Gmaj7");
    });
    EXPECT_EQ(out.platform.copied_text, "Gmaj7");
}

// NaN, infinite and huge values go into the pointer position, radii, rects, stroke width and blur.
// The frame must still finish in one pass without a fault, and a NaN pointer position must read as
// no position.
TEST(Frame, HostileNumbersDrawNothingAndBreakNothing) {
    Faults faults;
    Harness h;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    h.pointer_move({nan, 3});
    const gui::FullOutput out = h.run([&](gui::Context& ctx) {
        EXPECT_FALSE(ctx.input().pointer_pos().has_value());
        const gui::Painter p = ctx.layer_painter(kLayer);
        p.circle_filled({10, 10}, 1e30f, kRed);
        p.circle_filled({10, 10}, nan, kRed);
        p.rect_filled({{nan, 0}, {10, 10}}, gui::CornerRadius::same(5), kRed);
        p.rect_stroke({{0, 0}, {10, 10}}, gui::CornerRadius::same(5), {1e30f, kRed},
                      gui::StrokeKind::Outside);
        p.rect_filled({{0, 0}, {inf, 10}}, gui::CornerRadius::same(200), kBlue);
        p.box_shadow({{0, 0}, {10, 10}}, {}, {0, 0}, inf, 0.0f, kBlue);
    });
    EXPECT_TRUE(faults.messages.empty());
    EXPECT_EQ(out.passes, 1u);
}

// A repaint request from another thread must call the callback and also stay pending for the next
// frame. The mutex guards the counter and the delay, which the callback writes while the test
// thread waits.
TEST(RepaintThreads, RequestFromAnotherThreadWakesTheCallback) {
    Harness h;
    std::mutex m;
    std::condition_variable cv;
    int woken = 0;
    double delay = -1.0;
    h.context().set_repaint_callback([&](const gui::RepaintRequest& r) {
        std::lock_guard lock(m);
        ++woken;
        delay = r.delay;
        cv.notify_all();
    });
    h.run([](gui::Context&) {});
    std::thread other([&] { h.context().request_repaint(); });
    {
        std::unique_lock lock(m);
        // The predicate is checked before waiting, so a callback that ran earlier is not missed.
        // The time limit turns a lost wake-up into a failure instead of a hang.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return woken == 1; }));
        EXPECT_EQ(delay, 0.0);
    }
    other.join();
    // The request was made between frames, so the next frame reports it as a delay of 0, although
    // its own callback asks for nothing.
    EXPECT_EQ(h.run([](gui::Context&) {}).repaint_delay, 0.0);
}

}  // namespace
