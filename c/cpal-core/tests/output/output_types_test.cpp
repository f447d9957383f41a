/*
 * Pins the plain values the output layer hands to its callers: error texts with their prefixes,
 * the failure kind a stream status starts with and takes from errors, and the player's default
 * configuration. No device or thread is involved.
 */
#include <gtest/gtest.h>

#include "cpal/output/types.hpp"

namespace cpal {
namespace {

TEST(OutputError, TextsOfEachKind) {
    EXPECT_EQ(OutputError::device("no default output device available").to_string(),
              "audio device error: no default output device available");
    EXPECT_EQ(OutputError::stream("x").to_string(), "audio stream error: x");
    EXPECT_EQ(OutputError::timed_out(5000).to_string(),
              "audio stream start timed out after 5000 ms");
}

TEST(StreamStatus, StartsUnverifiedWithTheWatchdogAndTakesTheLayersErrors) {
    // The argument decides the starting kind: with a watchdog the clock still has to be proven,
    // without one the stream counts as running at once.
    EXPECT_EQ(new_stream_status(true)->failure_kind.load(), kStreamClockUnverified);
    auto status = new_stream_status(false);
    EXPECT_EQ(status->failure_kind.load(), kStreamRunning);
    EXPECT_FALSE(status->message);
    on_stream_error(*status, StreamError{StreamErrorKind::device_not_available, "gone"});
    EXPECT_EQ(status->failure_kind.load(), kStreamDeviceGone);
    // A later error replaces the earlier kind. Neither error's text, "gone" or "io", is kept in
    // message.
    on_stream_error(*status, StreamError{StreamErrorKind::backend, "io"});
    EXPECT_EQ(status->failure_kind.load(), kStreamBackendError);
    EXPECT_FALSE(status->message);
}

TEST(OutputConfig, ThePlayersConfiguration) {
    const OutputConfig config = player_output_config();
    EXPECT_FALSE(config.device_name);
    EXPECT_FALSE(config.preferred_sample_rate);
    EXPECT_EQ(config.requested_buffer_frames, 256u);
    EXPECT_TRUE(config.clock_watchdog);
}

}  // namespace
}  // namespace cpal
