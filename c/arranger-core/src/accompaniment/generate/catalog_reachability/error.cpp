/*
 * Builds error values tagged with a kind and turns them into text. Each named constructor starts
 * from with_kind and fills in the fields its kind uses, and to_string switches on that kind to
 * read the same fields back. A new kind therefore needs both a constructor and a case in
 * to_string. The free function at the end forwards to the member.
 */
#include "arranger/accompaniment/generate/catalog_reachability/error.hpp"

#include <fmt/format.h>

#include <utility>

namespace arranger {
namespace {

// Leaves the other fields at their defaults, so a constructor must set whatever its message will
// read.
BassTempoRealizationError with_kind(BassTempoRealizationError::Kind kind) {
    BassTempoRealizationError error;
    error.kind = kind;
    return error;
}

}  // namespace

BassTempoRealizationError BassTempoRealizationError::contour_violation(
    std::optional<BassFretboardError> retry, std::string_view rule, std::uint64_t earlier,
    std::uint64_t later, std::uint64_t interval) {
    BassTempoRealizationError error = with_kind(Kind::ContourViolation);
    // An empty retry stays empty and prints as "None", so the text shows whether a second error
    // came with this one.
    error.retry = std::move(retry);
    error.rule = rule;
    error.earlier = earlier;
    error.later = later;
    error.interval = interval;
    return error;
}

BassTempoRealizationError BassTempoRealizationError::mixed_technique() {
    return with_kind(Kind::MixedTechnique);
}

BassTempoRealizationError BassTempoRealizationError::reference_changed(std::uint64_t index) {
    BassTempoRealizationError error = with_kind(Kind::ReferenceChanged);
    error.index = index;
    return error;
}

BassTempoRealizationError BassTempoRealizationError::active_tempo_removes_note() {
    return with_kind(Kind::ActiveTempoRemovesNote);
}

BassTempoRealizationError BassTempoRealizationError::not_reachable(BassFretboardError error,
                                                                   BassTechnique technique,
                                                                   BassInstrumentKind instrument) {
    BassTempoRealizationError result = with_kind(Kind::NotReachable);
    // Keeps the whole fretboard error, not its text; to_string renders it later as the tail of the
    // message.
    result.fretboard = std::move(error);
    result.technique = technique;
    result.instrument = instrument;
    return result;
}

std::string BassTempoRealizationError::to_string() const {
    switch (kind) {
        case Kind::ContourViolation:
            // With earlier 4, later 5, rule R, interval 12 and no retry, the text opens with
            // "catalog bass contour 4->5 must retain R, proposed interval is 12" and ends in
            // "None".
            return fmt::format(
                "catalog bass contour {}->{} must retain {}, proposed interval is {}; "
                "exact-register retry: {}",
                earlier, later, rule, interval,
                retry ? fmt::format("Some({})", retry->to_string()) : std::string("None"));
        case Kind::MixedTechnique:
            return "finger bass mixes sampled finger and pick attacks; an explicit "
                   "technique-change policy is required";
        case Kind::ReferenceChanged:
            return fmt::format(
                "maximum-tempo bass reference changes the written score at input event {}", index);
        case Kind::ActiveTempoRemovesNote:
            return "active-tempo realization would remove an already selected maximum-tempo note";
        case Kind::NotReachable:
            return fmt::format("catalog {} bass ({}) is not reachable: {}",
                               bass_instrument_name(instrument), bass_technique_name(technique),
                               fretboard.to_string());
    }
    // Reached when kind holds a value outside the cases above; the result is then an empty string.
    return {};
}

std::string fmt_bass_tempo_realization_error(const BassTempoRealizationError& error) {
    return error.to_string();
}

}  // namespace arranger
