#pragma once
// Rhythm controls over a finished ordinary plan, and the band finishing
// pass's decision whether the guitar is composed.
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/rhythm_controls/capture.hpp"
#include "arranger/accompaniment/rhythm_controls/error.hpp"

namespace arranger {

// Performs the song's bass and drum instructions over the plan's parts. The
// plan must validate, carry no rhythm or guitar capture and share the song's
// clock (Source errors otherwise). With bass or drum instructions the result
// carries the capture (the song, the plan's parts, the origins, the settings,
// schema 1); without, the parts come back unchanged and without capture.
std::expected<RhythmControlResult, RhythmControlError> prepare_rhythm_controls(
    const AccompanimentPlan& plan, const sequencer::Song& song, const PlayabilityLimits& limits);

// What the finishing pass does about the guitar.
struct GuitarLockOutcome {
    enum class Kind : std::uint8_t { ComposeGuitar, NoGuitar };

    Kind kind = Kind::ComposeGuitar;
    // With NoGuitar: the plan, carrying captured seeds when the previous plan
    // had some.
    std::optional<AccompanimentPlan> plan;
};

// The settings of an occurrence are its source section's entry, else the
// defaults. A guitar lock anywhere needs a guitar configured somewhere ("A
// guitar lock requires an enabled compatible captured guitar source; it
// cannot silently disable the locked part."); a configured guitar is
// composed; otherwise, when the previous plan captured sampled seeds, the
// plan captures its own against it (its error's text is returned), and the
// plan goes on without guitar.
std::expected<GuitarLockOutcome, std::string> check_guitar_lock_compatibility(
    std::span<const SectionOccurrence> occurrences, const SectionBandSettings& defaults,
    const SectionSettingsMap& settings, const AccompanimentPlan* previous, AccompanimentPlan plan);

}  // namespace arranger
