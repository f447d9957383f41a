// The built bundle's editor as our own host opens it: the standalone
// player's in-app editor on the frame surface (its first frame is the
// headless golden), and the separate editor window under Xvfb and openbox,
// which shows that same frame and offers no run loop, so edits wait for the
// other flush points. The module is loaded as any host loads it; its
// code is its own copy, bound inside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "dovavu_zir_png/png.hpp"
#include "player/hosting/embedded.hpp"
#include "player/session/waker.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/editor/embedded.hpp"
#include "vst3_host/editor/linux.hpp"
#include "vst3_host/model/descriptor.hpp"
#include "vst3_host/runtime/render.hpp"
#include "x11_testing/spawn.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
namespace input = vst3_host::embedded_input;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 512;
constexpr std::uint32_t kWidth = 1080;
constexpr std::uint32_t kHeight = 670;
constexpr const char* kGolden = "k/player-kit/tests/golden/plugin_editor.png";
// Where the controls sit in the editor, in points.
constexpr float kPlayX = 424.0f;
constexpr float kPlayY = 70.0f;
constexpr float kVolumeX = 1010.0f;
constexpr float kVolumeY = 68.0f;

template <typename F>
bool eventually_within(std::chrono::seconds bound, F&& ready) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

template <class F>
bool eventually(F&& ready) {
    return eventually_within(std::chrono::seconds(20), std::forward<F>(ready));
}

const vst3_host::ClassDescriptor& descriptor() {
    static const vst3_host::ClassDescriptor described = [] {
        vst3_host::ClassDescriptor d;
        vst3::Uid uid{};
        const char* text = "TrslVntrVuroz001";
        std::copy(text, text + 16, uid.begin());
        d.uid = vst3_host::uid_to_text(uid);
        d.name = "Vantorelle";
        d.vendor = "Tarsel Software";
        d.category = "Audio Module Class";
        d.sub_categories = "Instrument|Synth";
        d.bundle = VANTORELLE_BUNDLE;
        d.module = d.bundle / "Contents" / "x86_64-linux" / "Vantorelle.so";
        return d;
    }();
    return described;
}

// A prepared instance of the bundle's class whose notes are captured.
vst3_host::HostedInstance loaded_instance() {
    static vst3_host::ModuleCache cache;
    auto module = vst3_host::load_shared_module(cache, VANTORELLE_BUNDLE);
    if (!module) {
        ADD_FAILURE() << module.error().to_string();
        std::abort();
    }
    vst3_host::InstanceRequest request;
    request.host_name = "player-kit-tests";
    request.setup.sample_rate = kRate;
    request.setup.max_block = kBlock;
    request.setup.capture.buses = {0};
    request.setup.capture.event_capacity = 4096;
    auto runtime = vst3_host::instantiate_runtime(*module, descriptor(), request, std::nullopt);
    if (!runtime) {
        ADD_FAILURE() << runtime.error().to_string();
        std::abort();
    }
    vst3_host::HostedInstance instance = vst3_host::make_hosted_instance(std::move(*runtime));
    const auto ready = vst3_host::prepare_processing(instance, kBlock, kRate);
    EXPECT_TRUE(ready) << (ready ? "" : ready.error().to_string());
    return instance;
}

// Whether a block under a stopped host transport plays notes: the player
// then runs its own transport.
bool plays_on_its_own(const vst3_host::HostedInstance& instance) {
    std::vector<float> left(kBlock * 8);
    std::vector<float> right(kBlock * 8);
    vst3_host::StereoProcessContext context;
    context.transport.sample_rate = kRate;
    context.transport.tempo = 120.0;
    const auto done = vst3_host::process_stereo(instance, left, right, context);
    EXPECT_TRUE(done) << (done ? "" : done.error().to_string());
    auto guard = instance.cell().mutex.lock();
    EXPECT_TRUE(guard);
    auto events = instance.cell().runtime->capture()->event_store()->events();
    return events && std::any_of(events->begin(), events->end(), [](const auto& captured) {
               return captured.event.type == vst3::Event::kNoteOnEvent;
           });
}

double host_level(const vst3_host::HostedInstance& instance) {
    auto guard = instance.cell().mutex.lock();
    EXPECT_TRUE(guard);
    return instance.cell().runtime->controller()->getParamNormalized(0);
}

std::vector<vst3_host::ParameterEdit> drained(const vst3_host::HostedInstance& instance) {
    std::vector<vst3_host::ParameterEdit> edits;
    edits.reserve(512);
    auto guard = instance.cell().mutex.lock();
    EXPECT_TRUE(guard);
    instance.cell().runtime->handler().drain(edits);
    return edits;
}

// The player's in-app editor area: frames taken as its interface thread
// takes them (which fires the plug-in's timers), woken by the repaint waker.
class InAppArea {
  public:
    explicit InAppArea(const vst3_host::HostedInstance& instance) {
        player::install_repaint_callback(waker_, [s = signal_] { s->ring(); });
        auto opened = player::open_embedded_editor(instance, waker_, 1.0f);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().to_string());
        if (opened) editor_ = std::move(*opened);
    }
    ~InAppArea() {
        if (editor_) vst3_host::close_embedded_editor(*editor_);
        player::install_repaint_callback(waker_, {});
    }
    InAppArea(const InAppArea&) = delete;
    InAppArea& operator=(const InAppArea&) = delete;

    vst3_host::EmbeddedEditor& editor() { return *editor_; }

    // Waits (at most 20 s) for a frame newer than the last one taken.
    std::optional<vst3_host::EmbeddedFrame> next_frame() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (auto frame = vst3_host::take_embedded_frame(*editor_, serial_)) return frame;
            std::unique_lock lock(signal_->mutex);
            if (signal_->rings == seen_ &&
                signal_->changed.wait_until(lock, end) == std::cv_status::timeout) {
                return std::nullopt;
            }
            seen_ = signal_->rings;
        }
    }
    // Queues a record and waits for a frame drawn after the plug-in took
    // it, so that each record is handled in a frame of its own.
    void send(const vst3_host::EmbeddedInput& record) {
        vst3_host::queue_embedded_input(*editor_, record);
        EXPECT_TRUE(eventually([&] { return editor_->shared().queued() == 0; }));
        serial_ = editor_->shared().serial();
        EXPECT_TRUE(next_frame());
    }

  private:
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint64_t rings = 0;
        void ring() {
            std::lock_guard lock(mutex);
            ++rings;
            changed.notify_all();
        }
    };
    std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    player::RepaintWaker waker_;
    std::shared_ptr<vst3_host::EmbeddedEditor> editor_;
    std::uint64_t serial_ = 0;
    std::uint64_t seen_ = 0;
};

TEST(ModuleEditorInApp, PlayAndAVolumeDragThroughTheFrameSurface) {
    const vst3_host::HostedInstance instance = loaded_instance();
    InAppArea area(instance);
    ASSERT_TRUE(area.editor().active());
    EXPECT_EQ(area.editor().frame().next_timer_interval(), 16u) << "the edit timer";
    const auto first = area.next_frame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, kWidth);
    EXPECT_EQ(first->height, kHeight);
    EXPECT_FALSE(plays_on_its_own(instance)) << "it follows the stopped host";

    area.send(input::PointerMoved{kPlayX, kPlayY, {}});
    area.send(input::Button{0, true, kPlayX, kPlayY, {}});
    area.send(input::Button{0, false, kPlayX, kPlayY, {}});
    EXPECT_TRUE(eventually([&] { return area.next_frame() && plays_on_its_own(instance); }))
        << "Play starts the player's own transport";

    area.send(input::PointerMoved{kVolumeX, kVolumeY, {}});
    area.send(input::Button{0, true, kVolumeX, kVolumeY, {}});
    for (int step = 1; step <= 5; ++step) {
        area.send(input::PointerMoved{kVolumeX, kVolumeY + 6.0f * static_cast<float>(step), {}});
    }
    area.send(input::Button{0, false, kVolumeX, kVolumeY + 30.0f, {}});
    // Each taken frame fires the timer first: the drag's performs reach the
    // host's handler, the last one at the level the plug-in holds.
    std::vector<vst3_host::ParameterEdit> edits;
    EXPECT_TRUE(eventually([&] {
        if (!area.next_frame()) return false;
        for (const auto& edit : drained(instance)) edits.push_back(edit);
        return !edits.empty() && edits.back().value == host_level(instance);
    }));
    ASSERT_FALSE(edits.empty());
    EXPECT_LT(edits.back().value, static_cast<double>(0.85f));
}

// The host's side of the separate editor window: its X11 connection.
class Screen {
  public:
    Screen() : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Screen() { xcb_disconnect(c_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The viewable window named `title` anywhere below the root, then its
    // one child (the plug-in's window).
    std::optional<xcb_window_t> embedded_in(const std::string& title) {
        std::optional<xcb_window_t> found;
        eventually([&] {
            const auto top = named(root_, title);
            if (!top) return false;
            const auto children = children_of(*top);
            if (children.size() != 1 || !viewable(children[0])) return false;
            found = children[0];
            return true;
        });
        return found;
    }

    // Red, green and blue of each pixel with alpha 255, row by row.
    std::optional<std::vector<std::uint32_t>> pixels(xcb_window_t w) {
        auto* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, kWidth, kHeight, ~0u),
            nullptr);
        if (reply == nullptr) return std::nullopt;
        std::optional<std::vector<std::uint32_t>> out;
        const std::size_t count = std::size_t{kWidth} * kHeight;
        if (static_cast<std::size_t>(xcb_get_image_data_length(reply)) >= count * 4) {
            const std::uint8_t* data = xcb_get_image_data(reply);
            out.emplace(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* p = data + i * 4;
                (*out)[i] = std::uint32_t{p[2]} | std::uint32_t{p[1]} << 8 |
                            std::uint32_t{p[0]} << 16 | 0xFF000000u;
            }
        }
        std::free(reply);
        return out;
    }

  private:
    std::vector<xcb_window_t> children_of(xcb_window_t w) {
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
        if (tree == nullptr) return {};
        const xcb_window_t* first = xcb_query_tree_children(tree);
        std::vector<xcb_window_t> out(first, first + xcb_query_tree_children_length(tree));
        std::free(tree);
        return out;
    }
    std::optional<xcb_window_t> named(xcb_window_t w, const std::string& title) {
        auto* name = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
        bool match = false;
        if (name != nullptr) {
            const auto* text = static_cast<const char*>(xcb_get_property_value(name));
            match =
                std::string(text, static_cast<std::size_t>(xcb_get_property_value_length(name))) ==
                title;
            std::free(name);
        }
        if (match) return w;
        for (const xcb_window_t child : children_of(w)) {
            if (auto found = named(child, title)) return found;
        }
        return std::nullopt;
    }
    bool viewable(xcb_window_t w) {
        auto* attributes =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool shown = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
};

int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto pid = x11_testing::spawn_tied(std::move(args), -1);
    if (!pid) return -1;
    int status = 0;
    if (waitpid(*pid, &status, 0) != *pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ModuleEditorWindow, TheWindowShowsTheHeadlessGoldenAndTakesRealInput) {
    auto server = x11_testing::Xvfb::start(24);
    ASSERT_TRUE(server) << server.error();
    auto wm = x11_testing::Openbox::start();
    ASSERT_TRUE(wm) << wm.error();
    const vst3_host::HostedInstance instance = loaded_instance();
    // Headless first: the frame the in-app editor gets is the golden.
    std::vector<std::uint32_t> expected;
    {
        InAppArea area(instance);
        const auto frame = area.next_frame();
        ASSERT_TRUE(frame);
        dovavu_zir::png::Image image{frame->width, frame->height, {}};
        image.pixels.resize(frame->pixels.size() / 4);
        std::memcpy(image.pixels.data(), frame->pixels.data(), frame->pixels.size());
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(kGolden, image));
        for (const std::uint32_t p : image.pixels) expected.push_back(p | 0xFF000000u);
    }

    auto window = vst3_host::open_editor_window(instance, "Vantorelle editor", 1.0f);
    ASSERT_TRUE(window) << window.error().to_string();
    Screen screen;
    const std::optional<xcb_window_t> child = screen.embedded_in("Vantorelle editor");
    ASSERT_TRUE(child) << "no embedded window";
    std::size_t differing = 0;
    EXPECT_TRUE(eventually([&] {
        const auto shown = screen.pixels(*child);
        if (!shown || shown->size() != expected.size()) return false;
        differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differing += (*shown)[i] != expected[i];
        return differing == 0;
    })) << differing
        << " pixels differ from " << kGolden;

    const std::string id = std::to_string(*child);
    // A Volume drag. The pointer rests on the knob until the editor has
    // drawn it hovered, so that the press does not also carry the way there;
    // each move then waits until the knob turned.
    const auto resting = screen.pixels(*child);
    ASSERT_TRUE(resting);
    EXPECT_EQ(xdotool({"mousemove", "--window", id, "1010", "68"}), 0);
    EXPECT_TRUE(eventually([&] { return screen.pixels(*child) != resting; }))
        << "the knob is not shown hovered";
    EXPECT_EQ(xdotool({"mousedown", "1"}), 0);
    double level = host_level(instance);
    // A loaded machine can hand the press and the first motion to the
    // editor in one frame, before the drag has started, and that motion is
    // not a turn: a step not taken is nudged on by two pixels at a time.
    for (const int y : {80, 92}) {
        bool turned = false;
        for (int nudge = 0; nudge < 5 && !turned; ++nudge) {
            EXPECT_EQ(xdotool({"mousemove", "--window", id, "1010", std::to_string(y + 2 * nudge)}),
                      0);
            turned = eventually_within(std::chrono::seconds(4),
                                       [&] { return host_level(instance) < level - 0.05; });
        }
        EXPECT_TRUE(turned) << host_level(instance);
        level = host_level(instance);
    }
    EXPECT_EQ(xdotool({"mouseup", "1"}), 0);
    // Without a run loop the edits wait in the plug-in until a flush point,
    // here saving the state.
    EXPECT_TRUE(drained(instance).empty()) << "no timer delivered them";
    ASSERT_TRUE(vst3_host::save_instance_state(instance));
    const std::vector<vst3_host::ParameterEdit> edits = drained(instance);
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().value, host_level(instance));

    EXPECT_FALSE(plays_on_its_own(instance));
    // The pointer onto Play first, until the editor has drawn it there (the
    // knob no longer hovered), so that the click does not also carry the way
    // there. A click the editor never saw is clicked again, as a hand would.
    const auto before_play = screen.pixels(*child);
    EXPECT_EQ(xdotool({"mousemove", "--window", id, "424", "70"}), 0);
    EXPECT_TRUE(eventually([&] { return screen.pixels(*child) != before_play; }))
        << "the pointer's move to Play is not drawn";
    bool playing = false;
    for (int attempt = 0; attempt < 2 && !playing; ++attempt) {
        EXPECT_EQ(xdotool({"click", "1"}), 0);
        playing = eventually([&] { return plays_on_its_own(instance); });
    }
    EXPECT_TRUE(playing) << "the click on Play starts the player's own transport";
    vst3_host::close_editor_window(*window);
}

}  // namespace
