#pragma once
// Playback instructions: tick spans on which one accompaniment part is told
// how to play. This module keeps a list of them a consistent timeline; what an
// action means is up to the part that reads it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer/timing/remapping.hpp"

namespace sequencer {

inline constexpr std::size_t kMaxPlaybackInstructions = 65536;
inline constexpr std::size_t kMaxInstructionRemapSpans = 65536;

// Highest action code a lane may read. 0 and 1 are one action without and
// with an onset strike; 4 is the striking form of 2; 3 has no striking form;
// 5 and 6 are read by the lanes that use them.
inline constexpr std::uint8_t kMaxInstructionAction = 6;

enum class InstructionPart : std::uint8_t { Bass = 0, Drums = 1, Comping = 2 };
inline constexpr std::uint8_t kInstructionPartCount = 3;

// "Bass", "Drums" or "Comping".
std::string_view to_string(InstructionPart part);

struct PlaybackInstruction {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    std::uint8_t action = 0;
    InstructionPart part = InstructionPart::Bass;

    bool operator==(const PlaybackInstruction&) const = default;
};

// Reasons of PlaybackInstructionError::Kind::InvalidRemapSpan.
inline constexpr std::string_view kRemapReasonSource = "invalid source range";
inline constexpr std::string_view kRemapReasonPerformance =
    "performance ranges must be nonempty, contiguous, and start at zero";
inline constexpr std::string_view kRemapReasonLengths = "range lengths differ";

struct PlaybackInstructionError {
    enum class Kind : std::uint8_t {
        EmptyTimeline,           //
        TooManyInstructions,     //
        InvalidInstructionSpan,  // index
        Overlap,                 // part, tick
        InvalidClipRange,        //
        InvalidRemapCount,       //
        InvalidRemapSpan,        // index, reason
        TickOverflow,            //
        InvalidInstructionCode,  // index: an action above 6 or an unknown part
    };

    Kind kind = Kind::TickOverflow;
    std::size_t index = 0;
    InstructionPart part = InstructionPart::Bass;
    std::uint64_t tick = 0;
    std::string_view reason = {};  // always one of the kRemapReason texts

    static PlaybackInstructionError of(Kind kind) { return {.kind = kind}; }

    bool operator==(const PlaybackInstructionError&) const = default;

    std::string to_string() const;
};

// The canonical timeline of a list: every span non-empty and inside the
// source, no overlap within a part, touching spans of action 2 (or of action
// 3) of one part merged, sorted by start tick and then by part.
std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError>
validate_playback_instructions(std::span<const PlaybackInstruction> instructions,
                               std::uint64_t source_length);

// The timeline of the window [first, last), rebased to 0. Instructions cut at
// their start lose their onset (4 becomes 2, 1 becomes 0).
std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError>
clip_playback_instructions(std::span<const PlaybackInstruction> instructions,
                           std::uint64_t source_length, std::uint64_t first, std::uint64_t last);

// The timeline of a performance made of source spans laid end to end.
std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError>
remap_playback_instructions(std::span<const PlaybackInstruction> instructions,
                            std::uint64_t source_length, std::span<const RemappingSpan> spans);

bool playback_instructions_equal(std::span<const PlaybackInstruction> a,
                                 std::span<const PlaybackInstruction> b);

}  // namespace sequencer
