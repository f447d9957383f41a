#pragma once
// The acceptance smoke run: a headless self-test. It builds the same state
// as the window, waits for the opening take, renders its first four seconds
// through the real-time block renderer and the output stage at 48,000 Hz,
// checks them and writes "preview.f32le" and "report.json" into a folder.
//
// Runs on the calling thread, which plays both the interface (session polls)
// and the audio callback (block rendering); the session's worker is the only
// other thread.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "player_kit/app.hpp"

namespace player_kit {

inline constexpr std::uint32_t kSmokeRate = 48000;
inline constexpr std::size_t kSmokeBlock = 256;
inline constexpr std::size_t kSmokeBlocks = 750;
inline constexpr std::size_t kSmokeFrames = kSmokeBlock * kSmokeBlocks;  // 4 s
inline constexpr std::size_t kSmokePreviewBytes = kSmokeFrames * 2 * sizeof(float);
// A take whose peak does not pass this is silent.
inline constexpr float kSmokeSilenceFloor = 0.00001f;

// The arguments after "--acceptance-smoke": exactly "--output-dir" and a
// folder that is not empty. 0 success (the report on standard output), 1 a
// failure (its text on one standard-error line), 2 a usage error (nothing
// printed, nothing written).
int run_acceptance_smoke(const AppDescriptor& descriptor, std::span<const std::string_view> args);

// The run's steps that can fail, each on its own.
//
// Polls the session until it is idle, then `opening_score`; "Opening chart
// timed out" when it is still busy after `deadline`.
std::expected<std::shared_ptr<const player::Score>, std::string> wait_for_opening_score(
    PlayerState& state, std::chrono::steady_clock::time_point deadline);
// The prepared score; "Missing opening score" when there is none.
std::expected<std::shared_ptr<const player::Score>, std::string> opening_score(
    const PlayerState& state);
// One rendered block: "Invalid sample in opening take" at the first sample
// that is not finite; otherwise the block's largest magnitude joins `peak`.
std::expected<void, std::string> check_smoke_block(std::span<const float> left,
                                                   std::span<const float> right, float& peak);
// "Silent opening take" for a score without notes or a peak that does not
// pass the silence floor.
std::expected<void, std::string> check_smoke_audible(std::uint64_t notes, float peak);

// The run's last step: the report and a line break on `out` (0), or the
// failure text on one line of `err` (1). A report that cannot be written
// whole is a failure too: the system's text on `err`, 1.
int report_acceptance_smoke(const std::expected<std::string, std::string>& result, int out,
                            int err);

// The run itself; the report text, or the failure text. Files already
// written stay when a later step fails.
std::expected<std::string, std::string> acceptance_smoke_body(const AppDescriptor& descriptor,
                                                              const std::filesystem::path& folder);

}  // namespace player_kit
