#pragma once
// Waiting for the session's worker in tests: polls `take_prepared_result` as
// the interface does once per frame, with a generous limit so that a stuck
// worker fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "player/session/worker.hpp"
#include "player/stream.hpp"

namespace session_test {

using namespace player;

inline std::optional<SessionEvent> wait_for_event(Session& session) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        std::vector<SessionEvent> events = take_prepared_result(session);
        if (!events.empty()) {
            EXPECT_EQ(events.size(), 1u);
            return std::move(events.front());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the worker recorded no result";
    return std::nullopt;
}

inline Session open(const PlayerProfile& profile = kDrumsProfile) {
    auto session = open_session(profile, RepaintWaker{});
    if (!session) {
        ADD_FAILURE() << session.error().message;
        std::abort();
    }
    return std::move(*session);
}

template <class Case>
bool is(const std::optional<SessionEvent>& event) {
    return event && std::holds_alternative<Case>(event->value);
}

// Renders one block and reports the stream's held instrument and frame.
struct Held {
    const PlayingInstrument* instrument = nullptr;
    const ScoreFrame* frame = nullptr;
};

inline Held render_block(RenderStream& stream) {
    std::vector<float> left(256), right(256);
    render_player_block(stream, TransportInput{0, 0.0, false, 0.0, true}, left, right,
                        AuditionMode::render, nullptr, BlockMode::none);
    return {stream.instrument ? &stream.instrument->value() : nullptr,
            stream.score ? &stream.score->value() : nullptr};
}

}  // namespace session_test
