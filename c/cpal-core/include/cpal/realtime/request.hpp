#pragma once
// Real-time scheduling for another thread, named by the identity that thread
// read for itself: first directly (SCHED_FIFO), then through RealtimeKit on
// the system bus. The buffer frames and the sample rate are checked and decide
// nothing else: SCHED_FIFO has no period.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>

namespace cpal {

// The kernel thread id.
struct ThreadIdentity {
    pid_t tid = 0;
    friend bool operator==(const ThreadIdentity&, const ThreadIdentity&) = default;
};

// Read by the thread itself.
ThreadIdentity current_thread_identity() noexcept;

enum class RealtimeService : std::uint8_t { direct, realtime_kit };

// Which services a request may try, in this order.
struct RealtimeServices {
    bool direct = true;
    bool realtime_kit = true;
};

struct RealtimeGrant {
    ThreadIdentity thread;
    RealtimeService service = RealtimeService::direct;
    int priority = 0;
};

// The priority asked for; RealtimeKit may cap it lower.
inline constexpr int kRealtimePriority = 10;

// Refused: each tried service's reason joined with "; ", e.g.
// "sched_setscheduler: Operation not permitted; RealtimeKit: <error name>: <message>".
std::expected<RealtimeGrant, std::string> request_realtime(ThreadIdentity thread,
                                                           std::uint32_t buffer_frames,
                                                           std::uint32_t sample_rate,
                                                           RealtimeServices services = {});

// Back to SCHED_OTHER.
std::expected<void, std::string> release_realtime(const RealtimeGrant& grant);

}  // namespace cpal
