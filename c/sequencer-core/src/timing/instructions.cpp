/*
 * Checks, normalizes, cuts and rearranges timelines of playback instructions, each a half-open
 * tick span for one part. validate_playback_instructions is the gate: clipping and remapping send
 * their input through it, cut the result with clip_into, then send the pieces through it again at
 * the new length. A successful result is sorted by start tick and then part, has no overlap within
 * a part, and has touching spans of equal action joined where merges allows it. Failures come back
 * as a PlaybackInstructionError instead of a partial list.
 */
#include "sequencer/timing/instructions.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/sort.hpp"

namespace sequencer {

using Kind = PlaybackInstructionError::Kind;
using Instructions = std::vector<PlaybackInstruction>;
using Result = std::expected<Instructions, PlaybackInstructionError>;

std::string_view to_string(InstructionPart part) {
    switch (part) {
        case InstructionPart::Bass:
            return "Bass";
        case InstructionPart::Drums:
            return "Drums";
        case InstructionPart::Comping:
            return "Comping";
    }
    return "Unknown";
}

std::string PlaybackInstructionError::to_string() const {
    switch (kind) {
        case Kind::EmptyTimeline:
            return "playback instruction timeline must be nonempty";
        case Kind::TooManyInstructions:
            return fmt::format("playback instruction count exceeds {}", kMaxPlaybackInstructions);
        case Kind::InvalidInstructionSpan:
            return fmt::format("instruction {} has an empty, reversed, or out-of-bounds span",
                               index);
        case Kind::Overlap:
            // The qualifier is needed because the member to_string hides the free function of the
            // same name here.
            return fmt::format("playback instructions overlap for {} at tick {}",
                               sequencer::to_string(part), tick);
        case Kind::InvalidClipRange:
            return "clip range is empty, reversed, or outside the source timeline";
        case Kind::InvalidRemapCount:
            return fmt::format("instruction remapping needs 1..={} spans",
                               kMaxInstructionRemapSpans);
        case Kind::InvalidRemapSpan:
            return fmt::format("instruction remapping span {}: {}", index, reason);
        case Kind::TickOverflow:
            return "playback instruction tick arithmetic overflowed";
        case Kind::InvalidInstructionCode:
            return fmt::format("instruction {} has an unknown action or part", index);
    }
    return "unknown playback instruction error";
}

namespace {

std::uint8_t part_key(const PlaybackInstruction& i) {
    return static_cast<std::uint8_t>(i.part);
}

bool by_part_then_start(const PlaybackInstruction& a, const PlaybackInstruction& b) {
    if (part_key(a) != part_key(b)) return part_key(a) < part_key(b);
    return a.start_tick < b.start_tick;
}

bool by_start_then_part(const PlaybackInstruction& a, const PlaybackInstruction& b) {
    if (a.start_tick != b.start_tick) return a.start_tick < b.start_tick;
    return part_key(a) < part_key(b);
}

// Actions 2 and 3 may absorb a following span of the same action. Two touching spans of action 1
// or 4 stay apart, since each begins with its own strike.
bool merges(std::uint8_t a, std::uint8_t b) {
    return a == b && (a == 2 || a == 3);
}

// Clips one instruction of a timeline to the source window [w0, w1), moved to
// `target`. Appends nothing when the two do not meet.
std::expected<void, PlaybackInstructionError> clip_into(const PlaybackInstruction& in,
                                                        std::uint64_t w0, std::uint64_t w1,
                                                        std::uint64_t target, Instructions& out) {
    const std::uint64_t from = std::max(in.start_tick, w0);
    const std::uint64_t to = std::min(in.end_tick, w1);
    if (from >= to) return {};
    if (out.size() >= kMaxPlaybackInstructions) {
        return std::unexpected(PlaybackInstructionError::of(Kind::TooManyInstructions));
    }
    PlaybackInstruction clipped = in;
    // from and to are at least w0, so the subtractions cannot wrap; adding target can. With window
    // [100, 200) and target 500, an instruction [150, 250) becomes [550, 600).
    if (__builtin_add_overflow(from - w0, target, &clipped.start_tick) ||
        __builtin_add_overflow(to - w0, target, &clipped.end_tick)) {
        return std::unexpected(PlaybackInstructionError::of(Kind::TickOverflow));
    }
    // Tests in.start_tick because clipped.start_tick is already in target ticks. A cut at the end
    // leaves the action alone, as the beginning is still there.
    if (in.start_tick < w0) {
        // Cut at its start: the span no longer begins with its strike.
        if (in.action == 4) clipped.action = 2;
        if (in.action == 1) clipped.action = 0;
    }
    out.push_back(clipped);
    return {};
}

}  // namespace

Result validate_playback_instructions(std::span<const PlaybackInstruction> instructions,
                                      std::uint64_t source_length) {
    if (source_length == 0) {
        return std::unexpected(PlaybackInstructionError::of(Kind::EmptyTimeline));
    }
    if (instructions.size() > kMaxPlaybackInstructions) {
        return std::unexpected(PlaybackInstructionError::of(Kind::TooManyInstructions));
    }
    // Runs over the caller's order, before sorting, so the reported index points into the input.
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const PlaybackInstruction& in = instructions[i];
        if (!(in.start_tick < in.end_tick && in.end_tick <= source_length)) {
            return std::unexpected(
                PlaybackInstructionError{.kind = Kind::InvalidInstructionSpan, .index = i});
        }
        // Actions and parts index the readers' tables.
        if (in.action > kMaxInstructionAction || part_key(in) >= kInstructionPartCount) {
            return std::unexpected(
                PlaybackInstructionError{.kind = Kind::InvalidInstructionCode, .index = i});
        }
    }

    Instructions sorted(instructions.begin(), instructions.end());
    std::stable_sort(sorted.begin(), sorted.end(), by_part_then_start);
    Instructions kept;
    kept.reserve(sorted.size());
    for (const PlaybackInstruction& in : sorted) {
        if (!kept.empty() && kept.back().part == in.part) {
            PlaybackInstruction& last = kept.back();
            // With starts ascending, the last kept span of the part has its furthest end, so one
            // comparison is enough. [0, 10) followed by [8, 12) fails with tick 8, and two equal
            // starts fail as well.
            if (in.start_tick < last.end_tick) {
                return std::unexpected(PlaybackInstructionError{
                    .kind = Kind::Overlap, .part = in.part, .tick = in.start_tick});
            }
            // Extends the kept span in place: action 2 on [0, 10) and [10, 20) becomes one span
            // [0, 20). A gap of even one tick keeps them separate.
            if (in.start_tick == last.end_tick && merges(last.action, in.action)) {
                last.end_tick = in.end_tick;
                continue;
            }
        }
        kept.push_back(in);
    }
    std::stable_sort(kept.begin(), kept.end(), by_start_then_part);
    return kept;
}

Result clip_playback_instructions(std::span<const PlaybackInstruction> instructions,
                                  std::uint64_t source_length, std::uint64_t first,
                                  std::uint64_t last) {
    auto timeline = validate_playback_instructions(instructions, source_length);
    if (!timeline) return timeline;
    if (!(first < last && last <= source_length)) {
        return std::unexpected(PlaybackInstructionError::of(Kind::InvalidClipRange));
    }
    Instructions clipped;
    for (const PlaybackInstruction& in : *timeline) {
        if (auto done = clip_into(in, first, last, 0, clipped); !done) {
            return std::unexpected(done.error());
        }
    }
    // A cut can make neighbours mergeable, so the pieces are normalized again. Action 4 on [0, 10)
    // then action 2 on [10, 20), clipped to 5..20, gives action 2 on [0, 5) and [5, 15), which
    // join into [0, 15).
    return validate_playback_instructions(clipped, last - first);
}

// Source ranges may repeat, skip or go back, but the performance ranges must follow each other
// from tick 0 without a gap.
Result remap_playback_instructions(std::span<const PlaybackInstruction> instructions,
                                   std::uint64_t source_length,
                                   std::span<const RemappingSpan> spans) {
    auto timeline = validate_playback_instructions(instructions, source_length);
    if (!timeline) return timeline;
    if (spans.empty() || spans.size() > kMaxInstructionRemapSpans) {
        return std::unexpected(PlaybackInstructionError::of(Kind::InvalidRemapCount));
    }
    // End of the previous span, where the next must start. After the loop it is the performance
    // length.
    std::uint64_t running_end = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const RemappingSpan& span = spans[i];
        const auto fail = [i](std::string_view reason) {
            return std::unexpected(PlaybackInstructionError{
                .kind = Kind::InvalidRemapSpan, .index = i, .reason = reason});
        };
        if (!(span.source_start < span.source_end && span.source_end <= source_length)) {
            return fail(kRemapReasonSource);
        }
        if (span.performance_start != running_end ||
            span.performance_start >= span.performance_end) {
            return fail(kRemapReasonPerformance);
        }
        // Both ranges are known to be nonempty here, so neither difference wraps. Equal lengths
        // mean a span moves ticks without stretching them.
        if (span.source_end - span.source_start != span.performance_end - span.performance_start) {
            return fail(kRemapReasonLengths);
        }
        running_end = span.performance_end;
    }

    Instructions sorted = std::move(*timeline);
    std::stable_sort(sorted.begin(), sorted.end(), by_part_then_start);
    // Within one part the timeline neither overlaps nor goes back, so starts
    // and ends both ascend and each part is searchable by end tick.
    std::span<const PlaybackInstruction> by_part[kInstructionPartCount];
    {
        auto begin = sorted.cbegin();
        for (std::uint8_t p = 0; p < kInstructionPartCount; ++p) {
            auto end = std::find_if(begin, sorted.cend(), [p](const PlaybackInstruction& in) {
                return part_key(in) != p;
            });
            // A part with no instructions gets an empty span, as the search stops at once. The
            // spans view `sorted`, which must stay unchanged while they are in use.
            by_part[p] = std::span<const PlaybackInstruction>(begin, end);
            begin = end;
        }
    }

    Instructions out;
    for (const RemappingSpan& span : spans) {
        for (const auto& lane : by_part) {
            // Skips instructions that end at or before the span's start. With ends 10, 20, 30 and
            // source_start 20 the search lands on the one ending at 30.
            auto it = std::upper_bound(lane.begin(), lane.end(), span.source_start,
                                       [](std::uint64_t tick, const PlaybackInstruction& in) {
                                           return tick < in.end_tick;
                                       });
            for (; it != lane.end() && it->start_tick < span.source_end; ++it) {
                if (auto done = clip_into(*it, span.source_start, span.source_end,
                                          span.performance_start, out);
                    !done) {
                    return std::unexpected(done.error());
                }
            }
        }
    }
    // Pieces were gathered span by span and lane by lane, so the order has to be restored. This
    // also rejoins what a seam split: action 2 on [0, 20), remapped in place by spans 0..10 and
    // 10..20, comes back as one span.
    return validate_playback_instructions(out, running_end);
}

bool playback_instructions_equal(std::span<const PlaybackInstruction> a,
                                 std::span<const PlaybackInstruction> b) {
    // Lists of different length compare unequal, and order counts, so the same instructions listed
    // differently do not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace sequencer
