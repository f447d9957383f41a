#pragma once
// The playback-clock watchdog: whether the device consumes samples at the
// speed of a clock (a sound card, a sound server) or as fast as they come (a
// null sink). It measures on the device callback, in windows of at least
// 100 ms and 4 callbacks, and decides after two equal verdicts in a row; then
// it hands its decision to the worker through the promotion slot, which the
// callback only try-locks, and is dropped.
//
// Runs on the device callback: no lock waited for, no allocation.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "cpal/realtime/request.hpp"

namespace cpal {

using MonotonicInstant = std::chrono::steady_clock::time_point;  // CLOCK_MONOTONIC

// Promotion message kinds.
inline constexpr std::uint8_t kPromotionClockWithoutIdentity = 0;
inline constexpr std::uint8_t kPromotionClock = 1;  // with the callback thread's identity
inline constexpr std::uint8_t kPromotionNoClock = 2;
inline constexpr std::uint8_t kPromotionEmpty = 3;

struct PromotionMessage {
    std::uint8_t kind = kPromotionEmpty;
    ThreadIdentity thread;
    bool operator==(const PromotionMessage&) const = default;
};

struct PromotionSlot {
    std::mutex mutex;
    PromotionMessage message;  // guarded by mutex
};

// Verdicts and phases.
inline constexpr std::uint8_t kNoClock = 0;
inline constexpr std::uint8_t kClock = 1;
inline constexpr std::uint8_t kUndecided = 2;  // no verdict yet; measuring

struct ClockWatchdog {
    std::optional<MonotonicInstant> window_start;
    std::uint64_t frames_in_window = 0;
    std::uint64_t largest_callback = 0;  // frames
    std::uint64_t callbacks_in_window = 0;
    std::uint8_t last_verdict = kUndecided;
    std::uint8_t phase = kUndecided;
    std::shared_ptr<PromotionSlot> slot;
};

// What the worker keeps beside the slot.
struct WorkerPromotion {
    std::shared_ptr<PromotionSlot> slot;
    std::uint32_t buffer_frames = 0;
    std::uint32_t sample_rate = 0;
    bool direct_hardware = false;
};

// A watchdog in its first state and the worker's side of its empty slot.
std::pair<ClockWatchdog, WorkerPromotion> new_clock_watchdog(std::uint32_t buffer_frames,
                                                             std::uint32_t sample_rate,
                                                             bool direct_hardware);

// One callback of `frames` frames at `now` (C1 to C6). Once the watchdog
// has delivered its decision it is reset (the callback measures no more).
void observe_playback_clock(std::optional<ClockWatchdog>& watchdog, std::uint64_t frames,
                            std::uint32_t sample_rate, MonotonicInstant now) noexcept;
// The same at the monotonic clock's now.
void observe_playback_clock(std::optional<ClockWatchdog>& watchdog, std::uint64_t frames,
                            std::uint32_t sample_rate) noexcept;

// The worker's blocking take of the slot's message; the slot is empty after.
PromotionMessage take_promotion(PromotionSlot& slot);

}  // namespace cpal
