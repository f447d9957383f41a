#pragma once
// The acceptance smoke run: a headless self-test. It builds the same state
// as the window, waits for the opening take, renders its first four seconds
// through the real-time block renderer and the output stage at 48,000 Hz,
// checks them and writes "preview.f32le" and "report.json" into a folder.
//
// Runs on the calling thread, which plays both the interface (session polls)
// and the audio callback (block rendering); the session's worker is the only
// other thread.
#include <cstdint>
#include <expected>
#include <filesystem>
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

// The arguments after "--acceptance-smoke": exactly "--output-dir" and a
// folder that is not empty. 0 success (the report on standard output), 1 a
// failure (its text on one standard-error line), 2 a usage error (nothing
// printed, nothing written).
int run_acceptance_smoke(const AppDescriptor& descriptor, std::span<const std::string_view> args);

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
