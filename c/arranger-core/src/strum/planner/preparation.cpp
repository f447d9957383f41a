/*
 * Decides whether a song can go on to guitar planning and, if so, hands back the clock that
 * planning will use. The capacity check looks only at collection and text sizes and is not called
 * by the two prepare functions, so a caller that wants it must run it itself. Both prepare
 * functions build a clock that covers the song and walk its bar fragments under a fixed limit; the
 * ordinary one also demands plain 4/4 and refuses comping gestures. The tick lookups are binary
 * searches over spans sorted by start.
 */
#include "arranger/strum/planner/preparation.hpp"

#include <algorithm>
#include <string>

#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {
namespace {

using sequencer::PlaybackInstruction;

// Finds the last span that starts at or before the tick, then tests that span's end. The spans
// must be sorted by start and must not overlap, or the one candidate may be the wrong one. Ends
// are exclusive: with [0, 480) and [480, 960), tick 480 gives the second span and tick 960 gives
// null. The result points into the caller's storage.
template <typename Span, typename StartOf, typename EndOf>
const Span* span_at(std::span<const Span> spans, std::uint64_t tick, StartOf start_of,
                    EndOf end_of) noexcept {
    const auto later =
        std::upper_bound(spans.begin(), spans.end(), tick,
                         [&](std::uint64_t t, const Span& span) { return t < start_of(span); });
    // Here the list is empty or each span starts after the tick, so stepping back would leave the
    // range.
    if (later == spans.begin()) return nullptr;
    const Span& candidate = *(later - 1);
    return tick < end_of(candidate) ? &candidate : nullptr;
}

// The song's clock, which must cover the whole song.
std::expected<sequencer::Clock, GuitarCaptureError> covering_clock(const sequencer::Song& song) {
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(GuitarCaptureError::song(clock.error()));
    // A clock shorter than the song would leave its last ticks without a meter, so this is an
    // error and the clock is not stretched.
    if (clock->length_ticks() < song.length_ticks) {
        return std::unexpected(GuitarCaptureError::song(
            sequencer::TimingError::invalid_range(0, song.length_ticks, clock->length_ticks())
                .to_string()));
    }
    return std::move(*clock);
}

bool is_comping(const PlaybackInstruction& instruction) {
    return instruction.part == sequencer::InstructionPart::Comping;
}

}  // namespace

// Collection sizes come first, so the loops below run over a bounded number of items. A size equal
// to its limit still passes.
std::expected<void, GuitarCaptureError> check_song_input_capacity(const sequencer::Song& song) {
    if (song.chords.size() > kMaxGuitarSongCollection ||
        song.sections.size() > kMaxGuitarSongCollection ||
        song.playback_instructions.size() > kMaxGuitarSongCollection ||
        song.meter_points.size() > kMaxGuitarSongMeterPoints) {
        return std::unexpected(
            GuitarCaptureError::bounded_preparation("song input collection capacity"));
    }
    for (const sequencer::SongChord& chord : song.chords) {
        if (chord.id.size() > kMaxGuitarIdentityBytes ||
            chord.symbol.size() > kMaxGuitarChordBytes) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("source identity/chord text"));
        }
    }
    for (const sequencer::SongSection& section : song.sections) {
        if (section.id.size() > kMaxGuitarIdentityBytes) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("source identity/chord text"));
        }
    }
    return {};
}

const TickSpan* find_span_at_tick(std::span<const TickSpan> spans, std::uint64_t tick) noexcept {
    return span_at(
        spans, tick, [](const TickSpan& s) { return s.start; },
        [](const TickSpan& s) { return s.end; });
}

const PlaybackInstruction* find_span_at_tick(std::span<const PlaybackInstruction> instructions,
                                             std::uint64_t tick) noexcept {
    return span_at(
        instructions, tick, [](const PlaybackInstruction& i) { return i.start_tick; },
        [](const PlaybackInstruction& i) { return i.end_tick; });
}

std::expected<sequencer::Clock, GuitarCaptureError> prepare_ordinary_guitar_clock(
    const sequencer::Song& song) {
    auto clock = covering_clock(song);
    if (!clock) return clock;

    std::uint64_t fragments = 0;
    // The walk covers the clock's full length, which may run past the song's end, so a meter
    // change after the last song tick can still cause a refusal.
    sequencer::ClockSpanWalk walk(*clock, 0, clock->length_ticks());
    while (const auto fragment = sequencer::next_clock_span(walk)) {
        if (++fragments > kMaxGuitarBarFragments) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("at most4096 physical bar fragments"));
        }
        const sequencer::TimeSignature meter = fragment->time_signature;
        if (meter.numerator != 4 || meter.denominator != 4) {
            return std::unexpected(GuitarCaptureError::meter(meter.numerator, meter.denominator));
        }
        const auto groups = fragment->beat_groups;
        // An empty list means no authored grouping, and a single group of 4 says the same as plain
        // 4/4. Anything else, such as 2+2, is refused.
        if (!groups.empty() && !(groups.size() == 1 && groups[0] == 4)) {
            return std::unexpected(
                GuitarCaptureError::control("authored nonuniform beat grouping not yet supported"));
        }
    }

    std::uint64_t no_chords = 0;
    for (const sequencer::SongChord& chord : song.chords) {
        if (is_no_chord(chord)) ++no_chords;
    }
    // Upper estimate of the preparation work, made before any of it is done. With 100 chords, 50
    // fragments, 4 no-chords and 10 instructions it is (100 + 50) * 16 * (4 + 10 + 64) = 187200.
    // Saturating arithmetic keeps a huge song at the maximum, where plain arithmetic could wrap
    // round to a small number and pass the budget.
    const std::uint64_t scan = base::sat_mul(
        base::sat_mul(base::sat_add(std::uint64_t{song.chords.size()}, fragments),
                      std::uint64_t{16}),
        base::sat_add(base::sat_add(no_chords, std::uint64_t{song.playback_instructions.size()}),
                      std::uint64_t{64}));
    if (scan > kGuitarPreparationScanBudget) {
        return std::unexpected(
            GuitarCaptureError::bounded_preparation("metric/control preparation scan budget"));
    }

    for (const PlaybackInstruction& instruction : song.playback_instructions) {
        // An action number that comping_action does not know gives nullopt, which also differs
        // from Silence, so it is refused too. Instructions for other parts are ignored.
        if (is_comping(instruction) &&
            comping_action(instruction.action) != CompingAction::Silence) {
            return std::unexpected(
                GuitarCaptureError::control("comping Hold/Shot/SuppressAttacks need their "
                                            "explicit guitar gesture adapter; not discarded"));
        }
    }
    return clock;
}

// Accepts any meter and grouping; only the number of fragments is bounded, and only up to the
// song's own end.
std::expected<sequencer::Clock, GuitarCaptureError> prepare_catalog_meter(
    const sequencer::Song& song) {
    auto clock = covering_clock(song);
    if (!clock) return clock;
    std::uint64_t fragments = 0;
    sequencer::ClockSpanWalk walk(*clock, 0, song.length_ticks);
    while (sequencer::next_clock_span(walk)) {
        // The fragment is counted before the test, so exactly the limit passes and the walk stops
        // at the first one beyond it.
        if (++fragments > kMaxGuitarBarFragments) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("physical meter fragments"));
        }
    }
    return clock;
}

}  // namespace arranger
