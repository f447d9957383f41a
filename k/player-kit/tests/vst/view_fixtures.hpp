#pragma once
// The host's side of an editor view in tests: the standalone player's
// in-app frame surface (shared state, callback table, HostFrame with its
// timers and the in-app IPlugFrame), waited on through its repaint requests.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "player/hosting/embedded.hpp"
#include "vst3_host/com/frame.hpp"
#include "vst3_host/editor/embedded.hpp"
#include "vst_fixtures.hpp"

namespace vst_test {

// Lives longer than every view attached to it.
class SurfaceHost {
  public:
    SurfaceHost()
        : signal_(std::make_shared<Signal>()),
          shared(vst3_host::new_embedded_shared([s = signal_] { s->ring(); }, 1.0f)),
          frame(player::new_host_frame(shared)),
          plug_frame(player::EmbeddedPlugFrame::create(frame)),
          table(player::new_frame_surface_table(*shared)) {}
    SurfaceHost(const SurfaceHost&) = delete;
    SurfaceHost& operator=(const SurfaceHost&) = delete;

    vst3::IPlugFrame* ipf() const { return plug_frame->as<vst3::IPlugFrame>(); }

    // Fires the timers as the player's frame does, then waits (at most 20 s)
    // for a frame newer than the last one taken.
    std::optional<vst3_host::EmbeddedFrame> next_frame() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            frame->fire_timers();
            if (auto taken = shared->take_frame(serial)) return taken;
            std::unique_lock lock(signal_->mutex);
            if (signal_->rings == seen_) {
                if (signal_->changed.wait_until(lock, end) == std::cv_status::timeout) {
                    return std::nullopt;
                }
            }
            seen_ = signal_->rings;
        }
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
    std::shared_ptr<Signal> signal_;
    std::uint64_t seen_ = 0;

  public:
    std::shared_ptr<vst3_host::EmbeddedShared> shared;
    std::shared_ptr<vst3_host::HostFrame> frame;
    Releasing<player::EmbeddedPlugFrame> plug_frame;
    std::unique_ptr<vst3::FrameSurfaceTable> table;
    std::uint64_t serial = 0;
};

}  // namespace vst_test
