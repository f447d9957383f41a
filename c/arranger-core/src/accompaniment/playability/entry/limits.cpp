/*
 * Thins bass and drum events that follow each other too fast for a player, and moves bass notes
 * that leap too far. Both enforcing functions check their arguments before touching the events,
 * sort by importance, keep each hit only if no kept hit is too near in time, then sort back into
 * time order. Kept ticks live in a recovery state, one set for the bass and one per limb for the
 * drums, whose recovery_ticks must be set before the keep step. A kept hit is not given up later,
 * so the sort order decides which of two rivals survives.
 */
#include "arranger/accompaniment/playability/entry/limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/orderings.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

constexpr std::uint64_t kMaxTick = std::numeric_limits<std::uint64_t>::max();

// Keeps the elements for which `keep` holds, asking it once per element in
// list order (the keep rules carry state from one element to the next).
template <typename T, typename Keep>
void keep_in_order(std::vector<T>& items, Keep keep) {
    // Survivors slide down over the gaps, so their relative order is kept. The index test avoids
    // moving an element onto itself while nothing has been dropped yet.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!keep(items[i])) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
}

// The song is validated first because the ceiling check reads its tempo.
std::expected<void, BandError> check_song_and_ceiling(const sequencer::Song& song, float ceiling) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    return check_tempo_ceiling(song, ceiling);
}

}  // namespace

// Uses the ceiling tempo, where a millisecond spans the most ticks, so the gap also suffices at
// the slower song tempo. The floor of 1 matters because holds_tick_within subtracts 1 from this
// value.
std::uint64_t recovery_ticks(std::uint16_t ms, float ceiling, std::uint16_t ticks_per_quarter) {
    return std::max<std::uint64_t>(1, ms_to_ticks_ceil(ms, ceiling, ticks_per_quarter));
}

// Requires r of at least 1. Ticks exactly r apart do not clash: with r = 120 and tick = 480 the
// window is 361..=599, so 360 and 600 are both free. Both ends clamp instead of wrapping, and one
// lower_bound lookup finds the nearest tick that could clash.
bool holds_tick_within(const std::set<std::uint64_t>& ticks, std::uint64_t tick, std::uint64_t r) {
    const std::uint64_t reach = r - 1;
    const std::uint64_t low = tick >= reach ? tick - reach : 0;
    const std::uint64_t high = kMaxTick - tick >= reach ? tick + reach : kMaxTick;
    const auto first = ticks.lower_bound(low);
    return first != ticks.end() && *first <= high;
}

std::expected<void, BandError> check_tempo_ceiling(const sequencer::Song& song, float ceiling) {
    // The finite test catches NaN, which would pass both comparisons.
    if (!std::isfinite(ceiling) || ceiling > kMaxTempoCeilingBpm || ceiling < song.tempo_bpm) {
        return std::unexpected(BandError::options(
            "playability tempo ceiling must cover the song tempo and be at most 320 BPM"));
    }
    return {};
}

// Accented notes come first, so they claim their ticks before unaccented neighbours, even earlier
// ones. The stable sort leaves notes of equal accent and tick in input order.
void bass_recovery_order(std::vector<BassEvent>& events) {
    base::stable_sort_strict_weak(events, [](const BassEvent& a, const BassEvent& b) {
        const bool accent_a = a.accent != 0;
        const bool accent_b = b.accent != 0;
        if (accent_a != accent_b) return accent_a;
        return a.tick < b.tick;
    });
}

// Events arrive in priority order, not time order, so the lookup must cover both sides of a tick.
// With a recovery of 100 and an accent kept at 480, an unaccented note at 400 is dropped and one
// at 600 stays.
void keep_bass_recovery(std::vector<BassEvent>& events, BassRecoveryState& state) {
    keep_in_order(events, [&state](const BassEvent& event) {
        if (holds_tick_within(state.kept, event.tick, state.recovery_ticks)) {
            ++state.dropped;
            return false;
        }
        state.kept.insert(event.tick);
        return true;
    });
}

// Pairs compare by distance from the old pitch first, then by pitch, so equal distances go to the
// lower note. An empty range (low above high) returns the seed unchanged.
std::pair<std::uint8_t, std::uint8_t> nearest_reachable_pitch(
    std::uint8_t old_pitch, std::uint8_t previous, std::uint8_t max_leap, std::uint8_t low,
    std::uint8_t high, std::pair<std::uint8_t, std::uint8_t> seed) {
    std::pair<std::uint8_t, std::uint8_t> best = seed;
    for (int p = low; p <= high; ++p) {
        if (p % 12 != old_pitch % 12 || std::abs(previous - p) > max_leap) continue;
        const std::pair<std::uint8_t, std::uint8_t> pair{
            static_cast<std::uint8_t>(std::abs(p - old_pitch)), static_cast<std::uint8_t>(p)};
        if (pair < best) best = pair;
    }
    return best;
}

std::expected<BassPlayabilityCounts, BandError> enforce_bass_playability(
    std::uint16_t recovery_ms, std::uint8_t max_leap, const sequencer::Song& song,
    std::vector<BassEvent>& events, float ceiling) {
    if (recovery_ms < 1 || recovery_ms > 1000 || max_leap < 12 || max_leap > 24) {
        return std::unexpected(BandError::options(
            "bass recovery must be 1..=1000 ms and maximum leap 12..=24 semitones"));
    }
    if (auto checked = check_song_and_ceiling(song, ceiling); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Unpitched events pass here and are skipped by the leap step, but they still take part in
    // recovery.
    for (const BassEvent& event : events) {
        if (event.pitch && (*event.pitch < kLowestBassPitch || *event.pitch > kHighestBassPitch)) {
            return std::unexpected(BandError::options(
                "bass playability requires pitched notes in MIDI range 28..=55"));
        }
    }

    BassRecoveryState state;
    state.recovery_ticks = recovery_ticks(recovery_ms, ceiling, song.ticks_per_quarter);
    // Recovery runs before the leap step so that leaps are measured between notes that really
    // follow each other. The leap and duration loops both need the tick order restored by the last
    // sort.
    bass_recovery_order(events);
    keep_bass_recovery(events, state);
    sort_bass_events_by_tick(events);

    BassPlayabilityCounts counts{.dropped = state.dropped};
    std::optional<std::uint8_t> previous;
    for (BassEvent& event : events) {
        if (!event.pitch) continue;
        const std::uint8_t pitch = *event.pitch;
        // With previous 28, pitch 52 and a leap of 12, the seed is 28 and the scan then prefers
        // 40, which is 12 from the written pitch instead of 24. 52 itself stays out of reach.
        if (previous && std::abs(pitch - *previous) > max_leap) {
            // The first counting candidate from the bottom seeds the scan of
            // the rest; one always exists inside the register since the leap
            // is at least an octave and the previous pitch lies in it.
            std::uint8_t first = kLowestBassPitch;
            while (first < kHighestBassPitch &&
                   (first % 12 != pitch % 12 || std::abs(*previous - first) > max_leap)) {
                ++first;
            }
            const auto [distance, chosen] = nearest_reachable_pitch(
                pitch, *previous, max_leap, static_cast<std::uint8_t>(first + 1), kHighestBassPitch,
                {static_cast<std::uint8_t>(std::abs(first - pitch)), first});
            (void)distance;
            event.pitch = chosen;
            ++counts.repitched;
        }
        // Stores the pitch after any move, so one repitched note can cause the next one to move
        // too.
        previous = event.pitch;
    }
    // Cuts overlaps so that one note sounds at a time. Kept ticks differ by at least one recovery
    // period, so the cut cannot empty a note. The last note has no successor and keeps its length.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        events[i].duration_ticks =
            std::min(events[i].duration_ticks, events[i + 1].tick - events[i].tick);
    }
    return counts;
}

// Sorts the hits to protect to the front: groove before fill, full strokes before ghosts, accented
// before plain. Tick and piece only settle what is left.
void drummer_recovery_order(std::vector<DrumEvent>& events) {
    base::stable_sort_strict_weak(events, [](const DrumEvent& a, const DrumEvent& b) {
        const bool fill_a = a.fill != 0;
        const bool fill_b = b.fill != 0;
        if (fill_a != fill_b) return fill_b;
        const bool ghost_a = a.articulation == sequencer::kArticulationGhost;
        const bool ghost_b = b.articulation == sequencer::kArticulationGhost;
        if (ghost_a != ghost_b) return ghost_b;
        const bool accent_a = a.accent != 0;
        const bool accent_b = b.accent != 0;
        if (accent_a != accent_b) return accent_a;
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.piece < b.piece;
    });
}

// A hit is dropped only when every limb of its family is still recovering around that tick; hands
// and feet do not compete.
void keep_drummer_recovery(std::vector<DrumEvent>& events, DrummerRecoveryState& state) {
    keep_in_order(events, [&state](const DrumEvent& event) {
        DrummerRecoveryState::Family& family = state.family(limb_family(event.piece));
        std::optional<std::size_t> chosen;
        for (std::size_t limb = 0; limb < family.limbs.size(); ++limb) {
            if (holds_tick_within(family.limbs[limb], event.tick, family.recovery_ticks)) continue;
            // Among free limbs the one with the fewest hits so far takes the stroke, which spreads
            // the load. The strict comparison leaves ties with the lower index.
            if (!chosen || family.limbs[limb].size() < family.limbs[*chosen].size()) chosen = limb;
        }
        if (!chosen) {
            ++family.dropped;
            return false;
        }
        family.limbs[*chosen].insert(event.tick);
        return true;
    });
}

std::expected<DrummerRecoveryCounts, BandError> enforce_drummer_recovery(
    std::uint16_t hand_ms, std::uint16_t foot_ms, const sequencer::Song& song,
    std::vector<DrumEvent>& events, float ceiling) {
    if (hand_ms < 1 || hand_ms > 1000 || foot_ms < 1 || foot_ms > 1000) {
        return std::unexpected(
            BandError::options("drummer recovery must be between 1 and 1000 milliseconds"));
    }
    if (auto checked = check_song_and_ceiling(song, ceiling); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    DrummerRecoveryState state;
    state.hands.recovery_ticks = recovery_ticks(hand_ms, ceiling, song.ticks_per_quarter);
    state.feet.recovery_ticks = recovery_ticks(foot_ms, ceiling, song.ticks_per_quarter);
    drummer_recovery_order(events);
    keep_drummer_recovery(events, state);
    sort_drum_events_by_tick_piece(events);
    return DrummerRecoveryCounts{.hand_drops = state.hands.dropped,
                                 .foot_drops = state.feet.dropped};
}

}  // namespace arranger
