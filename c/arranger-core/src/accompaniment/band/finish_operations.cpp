/*
 * Small helpers for the finishing steps: they step through events inside a tick window, label bass
 * admission errors with the style, and compare chords and song annotations.
 */
#include "arranger/accompaniment/band/finish_operations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "arranger/comp/keys/validation.hpp"

namespace arranger {
namespace {

// The window includes start and excludes end, so adjacent windows never share an event.
template <typename Event>
std::optional<Event> next_in_window(std::span<const Event> events, std::size_t& cursor,
                                    std::uint64_t start, std::uint64_t end) {
    while (cursor < events.size()) {
        // The cursor moves on before the test, so events outside the window are consumed too. With
        // ticks 0, 5, 12 and window 4 to 10, the first call returns 5 and the next passes 12 and
        // returns nothing.
        const Event& event = events[cursor++];
        if (start <= event.tick && event.tick < end) return event;
    }
    return std::nullopt;
}

}  // namespace

std::optional<BassEvent> next_bass_event_in_window(std::span<const BassEvent> events,
                                                   std::size_t& cursor, std::uint64_t start,
                                                   std::uint64_t end) {
    return next_in_window(events, cursor, start, end);
}

std::optional<DrumEvent> next_drum_event_in_window(std::span<const DrumEvent> events,
                                                   std::size_t& cursor, std::uint64_t start,
                                                   std::uint64_t end) {
    return next_in_window(events, cursor, start, end);
}

std::expected<std::optional<AdmittedBass>, BandError> annotate_chart_bass_admission_error(
    BassAdmissionOutcome result, std::string_view style_id) {
    if (!result) {
        return std::unexpected(BandError::options(fmt::format(
            "style {} chart bass admission failed: {}", style_id, result.error().to_string())));
    }
    // Success can still hold no admitted bass; that empty result is passed on and is not an error.
    return std::move(*result);
}

// True for an empty span as well.
bool remaining_chords_are_no_chord(std::span<const sequencer::SongChord> chords) {
    return std::ranges::all_of(
        chords, [](const sequencer::SongChord& chord) { return is_no_chord(chord); });
}

bool song_key_blocks_equal(const std::optional<sequencer::SongAnnotation>& a,
                           const std::optional<sequencer::SongAnnotation>& b) {
    // Two absent annotations are equal; one absent and one present are not.
    if (!a || !b) return !a && !b;
    return a->value == b->value && a->bytes == b->bytes && a->text == b->text;
}

}  // namespace arranger
