#pragma once
// A stand-in for RealtimeKit on a private bus: it answers the two properties,
// records each MakeThreadRealtimeWithPID call and either grants it (setting the
// policy itself, as root) or answers an error.
#include <dbus/dbus.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cpal::testing {

class FakeRealtimeKit {
  public:
    struct Call {
        std::uint64_t pid = 0;
        std::uint64_t tid = 0;
        std::uint32_t priority = 0;
    };
    struct Settings {
        bool grant = true;
        std::int32_t max_priority = 5;
        std::int64_t rttime_usec_max = 200000;
    };

    static std::expected<std::unique_ptr<FakeRealtimeKit>, std::string> start(
        const std::string& address, Settings settings);
    ~FakeRealtimeKit();

    std::vector<Call> calls();

  private:
    FakeRealtimeKit() = default;
    void serve();
    void handle(DBusMessage* message);

    DBusConnection* connection_ = nullptr;
    Settings settings_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Call> calls_;
    std::thread thread_;
};

}  // namespace cpal::testing
