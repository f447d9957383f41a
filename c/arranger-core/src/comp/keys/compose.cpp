/*
 * Builds a complete keyboard part from a song in a fixed order of steps, stopping at the first
 * error. Song and controls are checked first, then keyboard_harmony picks a voicing for each
 * chord, phrase_keyboard_part turns the voicings into notes, dampers and rests, and the assembled
 * part is validated before it is returned. Errors come back as text.
 */
#include "arranger/comp/keys/compose.hpp"

#include <cmath>

#include "arranger/comp/keys/harmony.hpp"
#include "arranger/comp/keys/phrasing.hpp"
#include "arranger/comp/keys/validation.hpp"
#include "base/numeric.hpp"
#include "rhythm/error.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using base::unit_interval;

// Touch and pattern values beyond the named ones index the phrasing's tables,
// so they are refused with the rest.
bool controls_bounded(const KeyboardControls& c) {
    // The enums are compared as raw numbers, so a value cast from outside the named range is
    // refused. A NaN in dynamics fails its comparison and is refused as well.
    const auto pattern = static_cast<std::uint8_t>(c.pattern);
    const auto touch = static_cast<std::uint8_t>(c.touch);
    return pattern != 0 && pattern <= static_cast<std::uint8_t>(KeyboardPattern::Pad) &&
           touch <= static_cast<std::uint8_t>(KeyboardTouch::Rolled) && c.mode <= 2 &&
           std::fabs(c.dynamics) <= 1.0f &&
           (c.time_factor == 2.0f || c.time_factor == 0.5f || c.time_factor == 1.0f) &&
           unit_interval(c.intensity) && unit_interval(c.fill) && unit_interval(c.humanize);
}

}  // namespace

std::expected<KeyboardPart, std::string> compose_keys_part(const sequencer::Song& song,
                                                           const KeyboardControls& controls) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(valid.error().to_string());
    }
    if (!controls_bounded(controls)) {
        return std::unexpected(
            std::string("Keyboard needs a resolved pattern and bounded controls."));
    }
    if (controls.feel.kind == rhythm::Feel::kSwing) {
        const float ratio = controls.feel.ratio;
        // The whole condition is negated so that a NaN ratio is rejected too. For other feels the
        // ratio is not checked.
        if (!(std::isfinite(ratio) && ratio >= 1.0f && ratio <= 3.0f)) {
            return std::unexpected(
                rhythm::RhythmError::of(rhythm::RhythmError::Kind::InvalidSwingRatio).to_string());
        }
    }
    auto chords = keyboard_harmony(song);
    if (!chords) return std::unexpected(std::move(chords.error()));
    auto performance = phrase_keyboard_part(song, *chords, controls);
    if (!performance) return std::unexpected(std::move(performance.error()));

    KeyboardPart part;
    part.meter_points = song.meter_points;
    // The chords are moved only here because the phrasing above still reads them.
    part.chords = std::move(*chords);
    part.notes = std::move(performance->notes);
    part.dampers = std::move(performance->dampers);
    part.rests = std::move(performance->rests);
    part.length_ticks = song.length_ticks;
    part.ticks_per_quarter = song.ticks_per_quarter;
    part.numerator = song.time_signature.numerator;
    part.denominator = song.time_signature.denominator;
    if (auto ok = validate_keyboard_part(part); !ok) return std::unexpected(std::move(ok.error()));
    return part;
}

bool mentions_ballad(std::string_view text) {
    return text.find("ballad") != std::string_view::npos;
}

}  // namespace arranger
