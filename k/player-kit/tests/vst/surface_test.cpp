// The frame-surface presenter: a scripted host table for the records, waits,
// cursors and frames, and the standalone host's own EmbeddedShared under a
// running editor thread.
#include "player_kit/vst/surface.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "child_editor_support.hpp"
#include "dovavu_zir/renderer/pipeline.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "gui/gui.hpp"
#include "player_kit/hosting/editor_input.hpp"
#include "vidid/fonts.hpp"
#include "vidid/text/languages.hpp"
#include "vst3_host/editor/embedded.hpp"

namespace player_kit {
namespace {

using vst3::SurfaceInputEvent;
using vst3::SurfaceKey;
namespace mods = vst3::SurfaceModifiers;

// A host that answers from a script and counts what it is asked.
struct ScriptedHost {
    // Polling copies from the front and removes nothing, so the same records come back on every
    // poll until a test clears the list.
    std::vector<SurfaceInputEvent> records;
    // Returned by poll events instead of the records written, when set.
    std::optional<std::uint32_t> claimed;
    std::vector<std::uint32_t> capacities;
    // Starts true and is only ever set to false, so one nonzero byte in any poll's buffer still
    // shows after later polls.
    bool buffer_was_zeroed = true;
    std::vector<std::uint32_t> waits;
    std::uint32_t wait_answer = 0;
    std::vector<std::int32_t> cursors;
    struct Frame {
        std::uint32_t width, height;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Frame> frames;

    // The callbacks capture nothing and find the host through the user pointer, which is this
    // object's address. The host must therefore stay in place and outlive the presenter; the tests
    // declare it first so that it is destroyed last.
    vst3::FrameSurfaceTable table() {
        return {vst3::FrameSurfaceTable::kVersion,
                vst3::FrameSurfaceTable::kSize,
                this,
                [](void* u, const std::uint8_t* p, std::uint32_t w, std::uint32_t h) {
                    // The pixels are copied during the call because the tests look at them after
                    // present has returned. Widening w to size_t first keeps w * h * 4 from
                    // wrapping in 32 bits.
                    static_cast<ScriptedHost*>(u)->frames.push_back(
                        {w, h, std::vector<std::uint8_t>(p, p + std::size_t{w} * h * 4)});
                },
                [](void* u, SurfaceInputEvent* out, std::uint32_t max) -> std::uint32_t {
                    auto& host = *static_cast<ScriptedHost*>(u);
                    host.capacities.push_back(max);
                    // This check covers the whole buffer and has to come before the copy below,
                    // which would otherwise make the first slots nonzero itself.
                    for (std::uint32_t i = 0; i < max; ++i) {
                        const SurfaceInputEvent zero{};
                        if (std::memcmp(&out[i], &zero, sizeof zero) != 0)
                            host.buffer_was_zeroed = false;
                    }
                    // The copy is bounded by max even when claimed announces more: with 200
                    // records and room for 64, 64 are written and the buffer is not overrun.
                    const std::size_t n = std::min<std::size_t>(host.records.size(), max);
                    std::copy_n(host.records.begin(), n, out);
                    // The count may be an untrue one, to see what the presenter does with an
                    // answer larger than the room it offered.
                    return host.claimed.value_or(static_cast<std::uint32_t>(n));
                },
                [](void* u, std::uint32_t ms) -> std::uint32_t {
                    auto& host = *static_cast<ScriptedHost*>(u);
                    host.waits.push_back(ms);
                    return host.wait_answer;
                },
                [](void* u, std::int32_t code) {
                    static_cast<ScriptedHost*>(u)->cursors.push_back(code);
                }};
    }
};

// Builds a record field by field, for kinds and codes the tests pick freely, such as key code 36,
// kind 9 or a lone surrogate as text.
SurfaceInputEvent record(std::uint32_t kind, std::uint32_t a, std::uint32_t modifiers,
                         std::uint32_t b, float x = 0.0f, float y = 0.0f) {
    return {kind, a, modifiers, b, x, y};
}

// Each row feeds one record and lists the toolkit events it must turn into. An empty list means
// the record is dropped: a fourth mouse button, an unknown key code or kind, or a text value that
// is no Unicode character.
TEST(FrameSurfacePresenter, RecordsBecomeToolkitInput) {
    using gui::Event;
    // The flags stand in the order alt, ctrl, shift, command, so shift with ctrl sets the two in
    // the middle.
    const gui::Modifiers shift_ctrl{false, true, true, false};
    const gui::Modifiers alt_command{true, false, false, true};
    struct Case {
        const char* name;
        SurfaceInputEvent in;
        std::vector<Event> out;
    };
    const Case cases[] = {
        {"move",
         SurfaceInputEvent::pointer_moved(3.5f, 4.0f, mods::kShift),
         {gui::PointerMovedEvent{{3.5f, 4.0f}}}},
        {"primary down",
         SurfaceInputEvent::button_pressed(0, 1, 2, mods::kShift | mods::kCtrl),
         {gui::PointerButtonEvent{{1, 2}, gui::PointerButton::Primary, true, shift_ctrl}}},
        {"secondary up",
         SurfaceInputEvent::button_released(1, 1, 2, 0),
         {gui::PointerButtonEvent{{1, 2}, gui::PointerButton::Secondary, false, {}}}},
        {"middle down",
         SurfaceInputEvent::button_pressed(2, 5, 6, mods::kAlt | mods::kCommand),
         {gui::PointerButtonEvent{{5, 6}, gui::PointerButton::Middle, true, alt_command}}},
        {"button 3", SurfaceInputEvent::button_pressed(3, 1, 2, 0), {}},
        {"leave", SurfaceInputEvent::pointer_left(), {gui::PointerGoneEvent{}}},
        {"scroll",
         SurfaceInputEvent::scroll(-1.0f, 2.0f, mods::kCtrl),
         {gui::WheelEvent{{-1, 2}, {false, true, false, false}, gui::WheelUnit::Lines}}},
        {"arrow down",
         SurfaceInputEvent::key_pressed(SurfaceKey::ArrowDown, 0),
         {gui::KeyEvent{gui::Key::ArrowDown, true, false, {}}}},
        {"page down up",
         SurfaceInputEvent::key_released(SurfaceKey::PageDown, mods::kShift),
         {gui::KeyEvent{gui::Key::PageDown, false, false, {false, false, true, false}}}},
        {"minus",
         SurfaceInputEvent::key_pressed(SurfaceKey::Minus, 0),
         {gui::KeyEvent{gui::Key::Minus, true, false, {}}}},
        {"comma",
         SurfaceInputEvent::key_pressed(SurfaceKey::Comma, 0),
         {gui::KeyEvent{gui::Key::Comma, true, false, {}}}},
        {"digit 7",
         SurfaceInputEvent::key_pressed(SurfaceKey::Num7, 0),
         {gui::KeyEvent{
             static_cast<gui::Key>(static_cast<int>(gui::Key::Num0) + 7), true, false, {}}}},
        {"c",
         SurfaceInputEvent::key_pressed(SurfaceKey::C, mods::kCommand),
         {gui::KeyEvent{*gui::letter_key('c'), true, false, {false, false, false, true}}}},
        {"z",
         SurfaceInputEvent::key_pressed(SurfaceKey::Z, 0),
         {gui::KeyEvent{gui::Key::Z, true, false, {}}}},
        {"key 36", record(6, 0, 0, 36), {}},
        {"key 0", record(7, 0, 0, 0), {}},
        {"text", SurfaceInputEvent::text(U'é', 0), {gui::TextEvent{"\xC3\xA9"}}},
        {"text astral",
         SurfaceInputEvent::text(U'\U0001F941', 0),
         {gui::TextEvent{"\xF0\x9F\xA5\x81"}}},
        {"text surrogate", record(8, 0, 0, 0xD800), {}},
        {"text past unicode", record(8, 0, 0, 0x110000), {}},
        {"kind 9", record(9, 1, 0, 1), {}},
        {"kind 11", record(11, 1, 0, 1), {}},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        // The second record is a marker. It proves that a dropped record does not end the reading:
        // for "button 3" the expected list is just the PointerGoneEvent that came after it.
        host.records = {c.in, SurfaceInputEvent::pointer_left()};
        FrameSurfacePresenter presenter(host.table());
        gui::Context ctx;
        vidid::ChildSurfaceInput in = presenter.poll_input(ctx);
        std::vector<Event> expected = c.out;
        expected.push_back(gui::PointerGoneEvent{});
        EXPECT_EQ(in.raw.events, expected) << c.name;
        // Pointer, key and text records are input for the toolkit and leave the changed flag
        // alone; appearance and language records set it.
        EXPECT_FALSE(in.changed) << c.name;
    }
}

// The record's key codes, row by row: the player's side writes code = index + 1 for the
// key, and the plug-in's side reads the same key back from the code.
TEST(FrameSurfaceKeys, EveryCodeNamesTheSameKeyOnBothSides) {
    using K = gui::Key;
    // Counts on Num0 to Num9 being consecutive in gui::Key, so digit(7) is Num0 + 7.
    const auto digit = [](int n) { return static_cast<K>(static_cast<int>(K::Num0) + n); };
    const auto letter = [](char c) { return *gui::letter_key(c); };
    const struct {
        SurfaceKey code;
        K key;
    } rows[] = {
        {SurfaceKey::ArrowDown, K::ArrowDown},
        {SurfaceKey::ArrowLeft, K::ArrowLeft},
        {SurfaceKey::ArrowRight, K::ArrowRight},
        {SurfaceKey::ArrowUp, K::ArrowUp},
        {SurfaceKey::Escape, K::Escape},
        {SurfaceKey::Tab, K::Tab},
        {SurfaceKey::Backspace, K::Backspace},
        {SurfaceKey::Enter, K::Enter},
        {SurfaceKey::Space, K::Space},
        {SurfaceKey::Insert, K::Insert},
        {SurfaceKey::Delete, K::Delete},
        {SurfaceKey::Home, K::Home},
        {SurfaceKey::End, K::End},
        {SurfaceKey::PageUp, K::PageUp},
        {SurfaceKey::PageDown, K::PageDown},
        {SurfaceKey::Minus, K::Minus},
        {SurfaceKey::Equals, K::Equals},
        {SurfaceKey::Period, K::Period},
        {SurfaceKey::Comma, K::Comma},
        {SurfaceKey::Num0, digit(0)},
        {SurfaceKey::Num1, digit(1)},
        {SurfaceKey::Num2, digit(2)},
        {SurfaceKey::Num3, digit(3)},
        {SurfaceKey::Num4, digit(4)},
        {SurfaceKey::Num5, digit(5)},
        {SurfaceKey::Num6, digit(6)},
        {SurfaceKey::Num7, digit(7)},
        {SurfaceKey::Num8, digit(8)},
        {SurfaceKey::Num9, digit(9)},
        {SurfaceKey::A, letter('a')},
        {SurfaceKey::C, letter('c')},
        {SurfaceKey::V, letter('v')},
        {SurfaceKey::X, letter('x')},
        {SurfaceKey::Y, letter('y')},
        {SurfaceKey::Z, letter('z')},
    };
    // The rows are listed in code order and counted from 1, so a row left out, added or swapped
    // shows up as a wrong code. ArrowDown is 1 and Z, the 35th row, is 35.
    std::uint32_t expected_code = 1;
    for (const auto& row : rows) {
        const auto code = static_cast<std::uint32_t>(row.code);
        EXPECT_EQ(code, expected_code++);
        EXPECT_EQ(player_kit::surface_key(code), row.key) << code;
        // The player's index starts at 0 while the codes start at 1, which leaves code 0 free to
        // mean no key: ArrowDown has index 0 and code 1.
        EXPECT_EQ(player_kit::editor_key_index(row.key), code - 1) << code;
    }
    // The values just outside 1 to 35 on both sides, and the largest one. Code 0 matters because
    // subtracting 1 from it would wrap around.
    for (const std::uint32_t code : {0u, 36u, 0xFFFFFFFFu}) {
        EXPECT_EQ(player_kit::surface_key(code), std::nullopt) << code;
    }
    // Keys the toolkit knows but the records have no code for must give no index, so that they are
    // not sent as some other key.
    for (const K key : {letter('b'), letter('w'), K::F1, K::F35}) {
        EXPECT_EQ(player_kit::editor_key_index(key), std::nullopt) << static_cast<int>(key);
    }
}

TEST(FrameSurfacePresenter, AppearanceAndLanguageRecordsChangeTheInterface) {
    struct Case {
        std::vector<SurfaceInputEvent> records;
        // The appearance expected in the context's temporary memory: true or false after a host
        // flag, nothing when the records held a language only.
        std::optional<bool> finish;
        vidid::Language language;
    };
    // With several records in one poll the later one decides: true followed by false leaves false.
    // An appearance and a language in the same poll both take effect.
    const Case cases[] = {
        {{SurfaceInputEvent::host_flag(true)}, true, vidid::Language::None},
        {{SurfaceInputEvent::host_flag(true), SurfaceInputEvent::host_flag(false)},
         false,
         vidid::Language::None},
        {{SurfaceInputEvent::language(5)}, std::nullopt, vidid::Language::German},
        {{SurfaceInputEvent::language(9)}, std::nullopt, vidid::Language::Russian},
        {{record(12, 12, 0, 12)}, std::nullopt, vidid::Language::English},
        {{SurfaceInputEvent::language(3), SurfaceInputEvent::host_flag(true)},
         true,
         vidid::Language::Japanese},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.records = c.records;
        FrameSurfacePresenter presenter(host.table());
        gui::Context ctx;
        const vidid::ChildSurfaceInput in = presenter.poll_input(ctx);
        EXPECT_TRUE(in.changed);
        EXPECT_TRUE(in.raw.events.empty());
        // The poll does not apply the appearance itself. It leaves the value under kHostFinishKey,
        // where the editor host picks it up before a frame.
        EXPECT_EQ(ctx.memory().get_temp<bool>(gui::Id::from_text(kHostFinishKey)), c.finish);
        EXPECT_EQ(vidid::active_language(ctx), c.language);
        // Nothing pending carries over to the next poll.
        host.records.clear();
        // The list had to be emptied first, since the scripted host would hand out the same
        // records again and set the flag once more.
        EXPECT_FALSE(presenter.poll_input(ctx).changed);
    }
}

TEST(FrameSurfacePresenter, APollTakesAtMost64RecordsIntoAZeroedBuffer) {
    ScriptedHost host;
    for (int i = 0; i < 200; ++i)
        host.records.push_back(SurfaceInputEvent::pointer_moved(static_cast<float>(i), 0, 0));
    // The host claims 200 records although the buffer has 64 slots. The presenter must go by its
    // own capacity, or it would read past the end of the buffer.
    host.claimed = 200;
    FrameSurfacePresenter presenter(host.table());
    gui::Context ctx;
    const vidid::ChildSurfaceInput in = presenter.poll_input(ctx);
    EXPECT_EQ(host.capacities, std::vector<std::uint32_t>{64});
    EXPECT_TRUE(host.buffer_was_zeroed);
    ASSERT_EQ(in.raw.events.size(), 64u);
    // Each record carries its own index as x, so the last event having x = 63 shows that the first
    // 64 were taken in order.
    EXPECT_EQ(in.raw.events.back(), gui::Event(gui::PointerMovedEvent{{63.0f, 0.0f}}));
}

TEST(FrameSurfacePresenter, WaitDurations) {
    struct Case {
        std::uint64_t seconds;
        std::uint32_t nanoseconds;
        std::uint32_t ms;
    };
    // Durations become whole milliseconds, rounded down and held between 1 and 100: 999'999 ns is
    // raised to 1, and 2 s is cut to 100. The last two rows do not fit in 64 bits once counted in
    // milliseconds, the final one only after its 999 ms are added, and must still end at 100.
    const Case cases[] = {
        {0, 0, 1},
        {0, 999'999, 1},
        {0, 1'000'000, 1},
        {0, 14'000'000, 14},
        {0, 25'000'000, 25},
        {0, 100'999'999, 100},
        {0, 999'999'999, 100},
        {2, 0, 100},
        {std::numeric_limits<std::uint64_t>::max(), 0, 100},
        {std::numeric_limits<std::uint64_t>::max() / 1000, 999'999'999, 100},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        FrameSurfacePresenter presenter(host.table());
        // The table points at the host, so the answer can be changed after the presenter was
        // built. Zero means nothing arrived and gives false; any other number, here 7, gives true.
        host.wait_answer = 0;
        EXPECT_FALSE(presenter.wait(c.seconds, c.nanoseconds));
        host.wait_answer = 7;
        EXPECT_TRUE(presenter.wait(c.seconds, c.nanoseconds));
        EXPECT_EQ(host.waits, (std::vector<std::uint32_t>{c.ms, c.ms}))
            << c.seconds << " s " << c.nanoseconds << " ns";
    }
}

TEST(FrameSurfacePresenter, CursorCodesAreSentWhenTheyChange) {
    using C = gui::CursorIcon;
    // Icons without a code of their own fall back to 0, the default arrow, as None, Move and the
    // diagonal resizes do.
    const std::pair<C, std::int32_t> codes[] = {
        {C::Default, 0},        {C::None, 0},       {C::PointingHand, 1},
        {C::Text, 2},           {C::Grab, 5},       {C::Grabbing, 6},
        {C::Move, 0},           {C::NotAllowed, 0}, {C::ResizeHorizontal, 4},
        {C::ResizeVertical, 3}, {C::ResizeNeSw, 0}, {C::ResizeNwSe, 0},
    };
    for (const auto& [icon, code] : codes) EXPECT_EQ(surface_cursor_code(icon), code);

    ScriptedHost host;
    FrameSurfacePresenter presenter(host.table());
    // The comparison is between codes, not icons. The first Default sends 0 although nothing was
    // set before, its repeat sends nothing, and NotAllowed after Move is silent because both are
    // 0. That leaves 0, 1, 0, 3, 2.
    for (const C icon : {C::Default, C::Default, C::PointingHand, C::PointingHand, C::Move,
                         C::NotAllowed, C::ResizeVertical, C::Text})
        presenter.set_cursor(icon);
    EXPECT_EQ(host.cursors, (std::vector<std::int32_t>{0, 1, 0, 3, 2}));
}

TEST(FrameSurfacePresenter, OnlyWholeFramesArePresentedAsRgbaBytes) {
    ScriptedHost host;
    FrameSurfacePresenter presenter(host.table());
    // 110 pixels are exactly 10 x 11. In memory the lowest byte comes first on a little-endian
    // machine, so 0xFF5A3C28 is read as 40, 60, 90, 255.
    std::vector<std::uint32_t> pixels(110, 0xFF5A3C28u);
    // Three calls that must not reach the host: a count of 100 for a frame of 110 pixels, then a
    // width of 0 and a height of 0.
    presenter.present(pixels.data(), 100, 10, 11);
    presenter.present(pixels.data(), 110, 0, 11);
    presenter.present(pixels.data(), 110, 10, 0);
    EXPECT_TRUE(host.frames.empty());
    presenter.present(pixels.data(), 110, 10, 11);
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.frames[0].width, 10u);
    EXPECT_EQ(host.frames[0].height, 11u);
    ASSERT_EQ(host.frames[0].bytes.size(), 440u);
    EXPECT_EQ(
        (std::vector<std::uint8_t>(host.frames[0].bytes.begin(), host.frames[0].bytes.begin() + 4)),
        (std::vector<std::uint8_t>{40, 60, 90, 255}));
}

// The editor thread drawing the test scene onto the standalone host's
// in-app editor state.
class EmbeddedSurfaceThreads : public ::testing::Test {
  protected:
    // The table holds a bare pointer to the shared state, so the fixture has to outlive the
    // editor; the tests close the editor before they end. The application writes into the same log
    // the test reads through app.
    std::optional<vidid::ChildEditorHandle> open(std::uint32_t w, std::uint32_t h) {
        table = {vst3::FrameSurfaceTable::kVersion,
                 vst3::FrameSurfaceTable::kSize,
                 shared.get(),
                 vst3_host::embedded_present,
                 vst3_host::embedded_poll_events,
                 vst3_host::embedded_wait_events,
                 vst3_host::embedded_set_cursor};
        return vidid::open_child_editor_on_surface(
            std::make_unique<vidid_test::TestApplication>(app),
            std::make_unique<FrameSurfacePresenter>(table), w, h, 1.0f);
    }
    // Waits (at most 20 s) for a frame newer than the last one taken.
    std::optional<vst3_host::EmbeddedFrame> next_frame() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (auto frame = shared->take_frame(serial)) return frame;
            // The result is ignored on purpose: whether the wait succeeded or gave up, the loop
            // tries to take a frame again until its own deadline has passed.
            app->wait_until([&] { return app->turns > 0 && shared->serial() != serial; });
        }
        return std::nullopt;
    }

    std::shared_ptr<vidid_test::AppLog> app = std::make_shared<vidid_test::AppLog>();
    // The repaint callback is empty because these tests wait on the application's log instead of
    // on repaint requests.
    std::shared_ptr<vst3_host::EmbeddedShared> shared = vst3_host::new_embedded_shared([] {}, 1.0f);
    vst3::FrameSurfaceTable table{};
    std::uint64_t serial = 0;
};

TEST_F(EmbeddedSurfaceThreads, TheTakenFrameIsTheRgbaRender) {
    auto editor = open(320, 200);
    ASSERT_TRUE(editor.has_value());
    const std::optional<vst3_host::EmbeddedFrame> frame = next_frame();
    ASSERT_TRUE(frame.has_value());
    close_child_editor(*editor);

    gui::Context ctx;
    vidid::install_kit_fonts(ctx);
    // The same scene is rendered again on the test's thread with the same fonts, the same size and
    // a scale of 1, as a reference for the frame the editor thread delivered.
    gui::RawInput raw;
    raw.viewport.inner_size = {320.0f, 200.0f};
    gui::FullOutput out = ctx.run(raw, [](gui::Context& c) { vidid_test::test_scene(c); });
    dovavu_zir::RasterRenderer renderer = dovavu_zir::new_renderer(false);
    std::vector<std::uint32_t> pixels(320 * 200, 0u);
    dovavu_zir::render_frame(renderer, dovavu_zir::make_target(pixels, 320, 200), out.primitives,
                             out.textures, out.pixels_per_point);

    EXPECT_EQ(frame->width, 320u);
    EXPECT_EQ(frame->height, 200u);
    ASSERT_EQ(frame->pixels.size(), pixels.size() * 4);
    // Comparing bytes against 32-bit pixels works because red lies in the lowest byte, so a
    // little-endian machine stores each pixel as R, G, B, A.
    EXPECT_EQ(std::memcmp(frame->pixels.data(), pixels.data(), frame->pixels.size()), 0);
    EXPECT_EQ(shared->cursor(), 0);
}

TEST_F(EmbeddedSurfaceThreads, AQueuedButtonRecordReachesTheScenesButton) {
    auto editor = open(320, 200);
    ASSERT_TRUE(editor.has_value());
    // A frame must have been drawn first, since the button's rectangle is only known once the
    // scene has been laid out.
    ASSERT_TRUE(next_frame().has_value());
    // Read under the log's lock, because the editor thread writes the rectangle while it draws.
    const gui::Rect button = app->locked([&] { return app->button; });
    const float x = (button.min.x + button.max.x) / 2;
    const float y = (button.min.y + button.max.y) / 2;
    // The move comes before the press so that the pointer is over the button when it goes down.
    // The editor was opened at scale 1, so the rectangle's points can be used as surface
    // coordinates unchanged.
    ASSERT_TRUE(shared->queue(SurfaceInputEvent::pointer_moved(x, y, 0)));
    ASSERT_TRUE(shared->queue(SurfaceInputEvent::button_pressed(0, x, y, 0)));
    ASSERT_TRUE(shared->queue(SurfaceInputEvent::button_released(0, x, y, 0)));
    ASSERT_TRUE(app->wait_until([&] { return app->clicks == 1; }));
    close_child_editor(*editor);
    // Read after the editor was closed, when its shutdown must have run exactly once.
    EXPECT_EQ(app->shut_downs, 1);
}

}  // namespace
}  // namespace player_kit
