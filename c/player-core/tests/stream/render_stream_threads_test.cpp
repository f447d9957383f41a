// The session's side and the audio side of a render stream on two threads,
// as the preparation worker and the device callback use them; run under
// ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "cursor_fixtures.hpp"
#include "stream_fixtures.hpp"

namespace player {
namespace {

using namespace cursor_test;
using namespace stream_test;

constexpr std::uint32_t kRate = 16000;

TEST(RenderStreamThreads, TakesPublishedWhileTheStreamRendersAllArriveAndGoBack) {
    constexpr std::uint64_t kJobs = 40;
    const auto score = std::make_shared<const Score>(
        make_score(Role::drums, 1920, {ev(0, 240, 36, 110), ev(960, 1200, 38, 100)}));
    auto [link, stream] = new_render_stream(Role::drums, kRate);
    std::atomic<bool> rendered_last{false};
    std::size_t collected = 0;

    std::thread worker([&, link = link]() mutable {
        for (std::uint64_t job = 1; job <= kJobs; ++job) {
            collected += link.instruments.collect_retired();
            auto built = job % 10 == 1 ? instrument(Role::drums, kRate) : nullptr;
            collected += link.scores.collect_retired();
            KitMix kit;
            kit.channels[job % 6].db = -6;
            publish(link, std::move(built), frame(score, job, kit));
            audition_note(link,
                          AuditionEvent{40, static_cast<std::uint8_t>(35 + job % 20), 0, 90, 0});
            std::this_thread::yield();
        }
        while (!rendered_last.load()) {
            collected += link.instruments.collect_retired() + link.scores.collect_retired();
            std::this_thread::yield();
        }
    });

    std::vector<float> left(256), right(256);
    InsertEventBlock block;
    std::uint64_t last_job = 0;
    int job_went_back = 0;
    const auto start = std::chrono::steady_clock::now();
    bool stalled = false;
    while (last_job != kJobs) {
        // A stalled hand-over fails the test instead of hanging it.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            stalled = true;
            break;
        }
        render_player_block(stream, playing(), left, right, AuditionMode::render, &block,
                            BlockMode::plain);
        const std::uint64_t job = link.auditions.status_job();
        if (job < last_job) ++job_went_back;
        last_job = job;
    }
    rendered_last.store(true);
    worker.join();

    ASSERT_FALSE(stalled) << "the last job never sounded";
    EXPECT_EQ(job_went_back, 0);
    ASSERT_TRUE(stream.score);
    EXPECT_EQ(stream.score->value().job, kJobs);
    collected += link.instruments.collect_retired() + link.scores.collect_retired();
    EXPECT_GT(collected, 0u);
    // Every frame but the one the stream holds has been freed by the worker's side.
    EXPECT_EQ(score.use_count(), 2);
}

}  // namespace
}  // namespace player
