#pragma once
// Shared pieces of the device-layer tests: installing a private ALSA
// configuration (a fixture that cannot start fails the test), a callback log
// and bounded waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio_testing/audio.hpp"
#include "cpal/device/alsa.hpp"

namespace cpal::testing {

using namespace std::chrono_literals;

inline audio_testing::ScopedAlsaConfig install(const audio_testing::AlsaConfig& config) {
    auto scoped = audio_testing::ScopedAlsaConfig::install(config);
    if (!scoped) {
        ADD_FAILURE() << "ALSA configuration: " << scoped.error();
        std::abort();
    }
    return std::move(*scoped);
}

// Waits (at most 30 s) until `done` holds.
template <class F>
bool eventually(F done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > 30s) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the error callback saw.
struct ErrorLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<StreamError> errors;

    ErrorCallback callback() {
        return [this](const StreamError& e) {
            std::lock_guard lock(mutex);
            errors.push_back(e);
            changed.notify_all();
        };
    }
    bool wait_for_one() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return !errors.empty(); });
    }
    std::vector<StreamError> snapshot() {
        std::lock_guard lock(mutex);
        return errors;
    }
};

}  // namespace cpal::testing
