#pragma once
// Why a catalog bass line was refused by the reachability admission: a broken
// written contour, a mixed technique, a changed reference, a note lost at the
// song's tempo, or a line that the bass hand cannot reach.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "arranger/accompaniment/playability/fretboard/hand_limits.hpp"
#include "arranger/style/manifest.hpp"

namespace arranger {

// Names of the written-contour rules, as reported.
inline constexpr std::string_view kContourApproachRule =
    "an approach resolving within two semitones";
inline constexpr std::string_view kContourPassingRule = "the bounded written passing motion";
inline constexpr std::string_view kContourOctaveRule = "the written octave interval";

struct BassTempoRealizationError {
    enum class Kind : std::uint8_t {
        ContourViolation,        // retry, rule, earlier, later, interval
        MixedTechnique,          // none
        ReferenceChanged,        // index
        ActiveTempoRemovesNote,  // none
        NotReachable,            // fretboard, technique, instrument
    };

    Kind kind = Kind::MixedTechnique;
    // ContourViolation: the exact-register retry's failure, if one was made.
    std::optional<BassFretboardError> retry;
    std::string_view rule;  // one of the kContour*Rule texts
    std::uint64_t earlier = 0;
    std::uint64_t later = 0;
    std::uint64_t interval = 0;
    std::uint64_t index = 0;  // ReferenceChanged
    BassFretboardError fretboard;
    BassTechnique technique = BassTechnique::Fingerstyle;
    BassInstrumentKind instrument = BassInstrumentKind::Finger;

    static BassTempoRealizationError contour_violation(std::optional<BassFretboardError> retry,
                                                       std::string_view rule, std::uint64_t earlier,
                                                       std::uint64_t later, std::uint64_t interval);
    static BassTempoRealizationError mixed_technique();
    static BassTempoRealizationError reference_changed(std::uint64_t index);
    static BassTempoRealizationError active_tempo_removes_note();
    static BassTempoRealizationError not_reachable(BassFretboardError error,
                                                   BassTechnique technique,
                                                   BassInstrumentKind instrument);

    bool operator==(const BassTempoRealizationError&) const = default;

    // "catalog bass contour {}->{} must retain {}, proposed interval is {};
    // exact-register retry: None" (or "Some(<error text>)"), "finger bass
    // mixes sampled finger and pick attacks; an explicit technique-change
    // policy is required", "maximum-tempo bass reference changes the written
    // score at input event {}", "active-tempo realization would remove an
    // already selected maximum-tempo note", "catalog {} bass ({}) is not
    // reachable: {}" (instrument, technique, fretboard error text).
    std::string to_string() const;
};

// The error's display text.
std::string fmt_bass_tempo_realization_error(const BassTempoRealizationError& error);

}  // namespace arranger
