#pragma once
// The meter notifier: turns the render stream's meter updates into calls of
// a callback (the player's repaint request) on the thread "meter notification",
// so that the audio callback never waits for the interface. Notifications
// made before the thread runs collapse into one call.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "player/stream/device.hpp"

namespace cpal {

// Pending-flag values.
inline constexpr std::uint32_t kMeterIdle = 0;
inline constexpr std::uint32_t kMeterPending = 1;
inline constexpr std::uint32_t kMeterShutDown = 2;

// "meter notification", cut to Linux's 15 bytes.
inline constexpr const char* kMeterThreadName = "meter notificat";

class MeterNotifier final : public player::MeterCallback {
  public:
    struct Shared;

    explicit MeterNotifier(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    // Shuts the thread down: it ends at its next wake-up.
    ~MeterNotifier() override;
    MeterNotifier(const MeterNotifier&) = delete;
    MeterNotifier& operator=(const MeterNotifier&) = delete;

    // notify_meter; the held peak is not used.
    void notify(float held_peak) noexcept override;

    // The pending flag, for inspection.
    std::uint32_t pending() const noexcept;

  private:
    friend void notify_meter(MeterNotifier& notifier) noexcept;
    std::shared_ptr<Shared> shared_;
};

// Starts the detached thread "meter notification" that calls `callback` once
// per pending notification; the system's error text when it cannot start.
std::expected<std::shared_ptr<MeterNotifier>, std::string> spawn_meter_notifier(
    std::function<void()> callback);

// One atomic exchange, and a wake-up of the parked thread only when the flag
// was idle: no lock, no wait, no allocation.
void notify_meter(MeterNotifier& notifier) noexcept;

}  // namespace cpal
