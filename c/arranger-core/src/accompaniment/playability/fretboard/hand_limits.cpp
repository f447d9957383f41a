/*
 * Builds and prints the errors of the bass fretboard solver and checks the hand limits it is
 * given. Each factory starts from a default error, sets the kind and fills only the fields that
 * kind needs, and to_string reads just those fields back. A new kind therefore needs a factory and
 * a matching case in to_string.
 */
#include "arranger/accompaniment/playability/fretboard/hand_limits.hpp"

#include <fmt/format.h>

#include <utility>

namespace arranger {
namespace {

// Fields that the kind does not use keep their default values.
BassFretboardError with_kind(BassFretboardError::Kind kind) {
    BassFretboardError error;
    error.kind = kind;
    return error;
}

}  // namespace

// Any value other than AlternatePick prints as Fingerstyle.
const char* bass_technique_name(BassTechnique technique) noexcept {
    return technique == BassTechnique::AlternatePick ? "AlternatePick" : "Fingerstyle";
}

BassFretboardError BassFretboardError::invalid_options(std::string text) {
    BassFretboardError error = with_kind(Kind::InvalidOptions);
    error.text = std::move(text);
    return error;
}

BassFretboardError BassFretboardError::invalid_timeline(std::string text) {
    BassFretboardError error = with_kind(Kind::InvalidTimeline);
    error.text = std::move(text);
    return error;
}

BassFretboardError BassFretboardError::too_many_events() {
    return with_kind(Kind::TooManyEvents);
}

// The index is the zero-based position in the input, and to_string prints it unchanged, so the
// first event appears as 0.
BassFretboardError BassFretboardError::unsupported_pitch(std::uint64_t index) {
    BassFretboardError error = with_kind(Kind::UnsupportedPitch);
    error.index = index;
    return error;
}

BassFretboardError BassFretboardError::unsupported_articulation(std::uint64_t index,
                                                                BassArticulation articulation,
                                                                BassTechnique technique) {
    BassFretboardError error = with_kind(Kind::UnsupportedArticulation);
    error.index = index;
    error.articulation = articulation;
    // The technique is stored because the same articulation can be refused under one technique and
    // accepted under the other.
    error.mode = technique;
    return error;
}

BassFretboardError BassFretboardError::required_note_unreachable(std::uint64_t index,
                                                                 std::uint64_t start_tick) {
    BassFretboardError error = with_kind(Kind::RequiredNoteUnreachable);
    error.index = index;
    error.start_tick = start_tick;
    return error;
}

std::string BassFretboardError::to_string() const {
    switch (kind) {
        case Kind::InvalidOptions:
            return fmt::format("invalid fretboard policy: {}", text);
        case Kind::InvalidTimeline:
            return fmt::format("invalid fretboard timeline: {}", text);
        case Kind::TooManyEvents:
            return fmt::format("fretboard input exceeds {} events", kMaxFretboardEvents);
        case Kind::UnsupportedPitch:
            return fmt::format("bass event {} must be a pitched note in MIDI range 28..=55", index);
        case Kind::UnsupportedArticulation:
            return fmt::format("bass event {} uses unsupported articulation {} for {}", index,
                               bass_articulation_name(articulation), bass_technique_name(mode));
        case Kind::RequiredNoteUnreachable:
            return fmt::format(
                "required bass event {} at tick {} has no reachable fingering under this policy",
                index, start_tick);
    }
    // Reached only if kind holds a value outside the listed cases; the text is then empty.
    return {};
}

std::string format_bass_event_error(const BassFretboardError& error) {
    return error.to_string();
}

std::expected<void, BassFretboardError> validate_bass_hand_limits(const BassHandLimits& limits) {
    // Repeat time is tied to attack time: with an attack of 100 ms it may be 100..=200 ms, so
    // reusing a finger is never quicker than alternating. Crossing may be 0, but shift must be at
    // least 1 ms per fret. A width of 0 would leave no anchor for a fretted note. One message
    // covers every failed bound.
    const bool valid = limits.hand_width >= 1 && limits.hand_width <= 4 && limits.attack_ms >= 1 &&
                       limits.attack_ms <= 1000 && limits.repeat_ms >= limits.attack_ms &&
                       static_cast<std::uint32_t>(limits.repeat_ms) <= 2u * limits.attack_ms &&
                       limits.crossing_ms <= 250 && limits.shift_ms >= 1 &&
                       limits.shift_ms <= 1000 && limits.leap >= 1 && limits.leap <= 24;
    if (!valid) {
        return std::unexpected(BassFretboardError::invalid_options(
            "hand width 1..=4, attack 1..=1000 ms, repeat 1..=2 attack periods, crossing 0..=250 "
            "ms, shift 1..=1000 ms/fret, leap 1..=24 semitones required"));
    }
    return {};
}

}  // namespace arranger
