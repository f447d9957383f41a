// Presenting a 1280 × 880 editor frame to the X11 child window on a private
// Xvfb, at depth 24 and 32; each frame ends with a round trip so the server's
// work is counted.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "vidid/child/frame.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 880;

// A mapped top-level window of `depth` to hold the child.
xcb_window_t make_parent(xcb_connection_t* c, std::uint8_t depth) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_visualid_t visual = screen->root_visual;
    xcb_colormap_t colormap = screen->default_colormap;
    if (depth != screen->root_depth) {
        visual = 0;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
            auto v = xcb_depth_visuals_iterator(d.data);
            if (d.data->depth == depth && v.rem > 0) visual = v.data->visual_id;
        }
        colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
    }
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0, 0, colormap};
    xcb_create_window(c, depth, w, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    xcb_map_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
}

void BM_PresentChildFrame(benchmark::State& state) {
    const auto depth = static_cast<std::uint8_t>(state.range(0));
    auto server = x11_testing::Xvfb::start(24);
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t parent = make_parent(c, depth);
    {
        auto child = vidid::create_child_window(parent, kWidth, kHeight);
        if (!child) {
            state.SkipWithError(child.error().to_string().c_str());
            xcb_disconnect(c);
            return;
        }
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        for (auto _ : state) {
            if (!vidid::present_child_frame(*child, frame)) state.SkipWithError("present failed");
            // A checked request: the server has drawn the frame when it returns.
            if (!vidid::resize_child_window(*child, kWidth, kHeight))
                state.SkipWithError("round trip failed");
        }
    }
    xcb_disconnect(c);
}
BENCHMARK(BM_PresentChildFrame)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
