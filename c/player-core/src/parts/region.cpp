/*
 * Replaces a range of beats in one score with the same range from another, and tells whether two
 * takes differ in their notes. merge_region_score removes the base notes that start in the range,
 * splices the guitar grips, adds the region's notes where no base note still holds their voice,
 * and finalizes the result. take_scores_differ compares sorted lists of rounded onsets, pitches
 * and lanes, so small shifts in timing or changes in velocity need not count.
 */
#include "player/parts/region.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

namespace player {
namespace {

// The voice whose notes a region takes over: the one bass, the guitar's
// string, else the pitch.
std::size_t region_voice(const ScoreEvent& event, Role role) {
    switch (role) {
        case Role::bass:
            return 0;
        case Role::guitar:
            return event.lane;
        case Role::keys:
        case Role::drums:
            break;
    }
    return event.pitch;
}

// Appends the part of each grip that lies within [lo, hi) and skips those with nothing left. A
// grip from 10 to 50 clipped to 20 and 40 becomes 20 to 40.
void append_clipped(std::vector<GuitarGrip>& out, const std::vector<GuitarGrip>& grips,
                    std::uint64_t lo, std::uint64_t hi) {
    for (const GuitarGrip& grip : grips) {
        GuitarGrip piece = grip;
        piece.start_tick = std::max(grip.start_tick, lo);
        piece.end_tick = std::min(grip.end_tick, hi);
        if (piece.start_tick < piece.end_tick) out.push_back(piece);
    }
}

// An onset to the nearest eighth of a beat (a tie goes up), pitch and lane.
using NoteKey = std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>;

// Sorted keys let two scores be compared without regard to the order of notes that round to the
// same position. Needs a ticks_per_quarter above 0, because it divides by it.
std::vector<NoteKey> note_keys(const Score& score, std::uint64_t lo, std::uint64_t hi,
                               std::uint64_t ticks_per_quarter) {
    std::vector<NoteKey> keys;
    for (const ScoreEvent& event : score.events) {
        if (event.start_tick < lo || event.start_tick >= hi) continue;
        // Adding half the divisor rounds to the nearest. With 480 ticks per quarter, tick 29 gives
        // (240 + 232) / 480 = 0 and tick 30 gives (240 + 240) / 480 = 1.
        const std::uint64_t position =
            (ticks_per_quarter / 2 + event.start_tick * 8) / ticks_per_quarter;
        keys.emplace_back(position, event.pitch, event.lane);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

std::expected<Score, Error> merge_region_score(const Score& base, std::uint16_t first,
                                               std::uint16_t end, const Score& region) {
    // Beats become ticks in 64 bits; the range includes lo and excludes hi.
    const std::uint64_t lo = std::uint64_t{first} * base.ticks_per_quarter;
    const std::uint64_t hi = std::uint64_t{end} * base.ticks_per_quarter;
    // Both scores must share clock, role, tempo and chords, or ticks in one would not mean the
    // same place in the other. An empty range and one past the end are refused as well.
    if (!(lo < hi) || hi > base.length_ticks || region.length_ticks != base.length_ticks ||
        region.ticks_per_quarter != base.ticks_per_quarter || region.role != base.role ||
        !(region.tempo == base.tempo) || region.chords.size() != base.chords.size() ||
        !chord_labels_equal(base.chords, region.chords)) {
        return std::unexpected(Error::of(Error::Kind::MismatchedRegion));
    }

    Score merged = clone_score(base);
    // Only the onset decides: a base note that starts before lo stays whole even when it sounds
    // into the region.
    std::erase_if(merged.events, [lo, hi](const ScoreEvent& event) {
        return event.start_tick >= lo && event.start_tick < hi;
    });

    if (merged.role == Role::guitar) {
        // The three pieces are added in time order, which keeps the grips sorted by start as the
        // binary search in grip_at_playhead needs. Grips that cross lo or hi are cut there.
        merged.grips.clear();
        append_clipped(merged.grips, base.grips, 0, lo);
        append_clipped(merged.grips, region.grips, lo, hi);
        append_clipped(merged.grips, base.grips, hi, base.length_ticks);
    }

    // Base notes that sound into the region keep their voice until they end.
    std::array<std::uint64_t, 128> held_until{};
    for (const ScoreEvent& event : merged.events) {
        // Stopping early relies on the base events being sorted by start tick, as finalize_score
        // leaves them. Notes added from the region must come after this loop.
        if (event.start_tick >= lo) break;
        const std::size_t voice = region_voice(event, merged.role);
        if (voice < held_until.size())
            held_until[voice] = std::max(held_until[voice], event.end_tick);
    }

    for (const ScoreEvent& event : region.events) {
        if (event.start_tick < lo || event.start_tick >= hi) continue;
        const std::size_t voice = region_voice(event, merged.role);
        const std::uint64_t held = voice < held_until.size() ? held_until[voice] : 0;
        // With a base note from 900 to 1100 on the same voice, a region note at 1000 is dropped
        // and one at 1100 is taken. The base note thus keeps its full length.
        if (event.start_tick < held) continue;
        ScoreEvent taken = event;
        // The region's notes end at hi at the latest, so they cannot run into the base notes that
        // follow.
        taken.end_tick = std::min(taken.end_tick, hi);
        if (taken.start_tick < taken.end_tick) merged.events.push_back(taken);
    }

    // Strike and Release refer to events by index, and those indexes no longer fit the merged
    // list. finalize_score writes new ones; the pedal actions stay those of the base.
    std::erase_if(merged.actions, [](const HandAction& action) {
        return action.kind == HandActionKind::Strike || action.kind == HandActionKind::Release;
    });
    if (auto finished = finalize_score(merged); !finished) {
        return std::unexpected(std::move(finished.error()));
    }
    return merged;
}

// Scores with another role, clock or set of chords differ at once. Otherwise the notes are
// compared within the region, or over the length of next when none is given.
bool take_scores_differ(const Score& next, const Score& previous,
                        const std::optional<Beats>& region) {
    if (next.role != previous.role || next.ticks_per_quarter != previous.ticks_per_quarter ||
        next.chords.size() != previous.chords.size() ||
        !chord_labels_equal(next.chords, previous.chords)) {
        return true;
    }
    const std::uint64_t q = next.ticks_per_quarter;
    if (q == 0) return false;
    std::uint64_t lo = 0;
    std::uint64_t hi = next.length_ticks;
    if (region) {
        lo = std::uint64_t{region->first} * q;
        hi = std::uint64_t{region->end} * q;
    }
    const std::vector<NoteKey> fresh = note_keys(next, lo, hi, q);
    // A next score without notes in the range reports no difference, even when previous has some
    // there.
    if (fresh.empty()) return false;
    return fresh != note_keys(previous, lo, hi, q);
}

}  // namespace player
