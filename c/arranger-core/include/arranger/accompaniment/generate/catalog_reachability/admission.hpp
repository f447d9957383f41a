#pragma once
// Admission of a composed catalog bass line: it must be playable by one hand
// at the highest tempo the player may choose and, with exactly the notes kept
// there, at the song's own tempo, while its written contour survives both.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arranger/accompaniment/generate/catalog_reachability/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/playability/fretboard/reachability.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

// An admitted line: the song-tempo solution, its indices referring to the
// admitted list, and the hand limits it was held to.
struct AdmittedBass {
    BassReachability reachability;
    BassHandLimits limits;

    bool operator==(const AdmittedBass&) const = default;
};

// None when the instrument has no physical limits (the line is skipped).
using BassAdmissionOutcome = std::expected<std::optional<AdmittedBass>, BassTempoRealizationError>;

// Admits `events` against `reference` (the maximum-tempo reference) at
// `maximum_tempo` and then at the song's tempo. On success the events become
// the realized notes; every failure leaves them unchanged.
BassAdmissionOutcome admit_catalog_reachability(
    const sequencer::Song& song, BassInstrument instrument, std::vector<BassEvent>& events,
    std::span<const BassEvent> reference, float maximum_tempo, const BassHandSettings& settings);

// The same with a copy of the events as the reference.
BassAdmissionOutcome admit_catalog_reachability_owned(const sequencer::Song& song,
                                                      BassInstrument instrument,
                                                      std::vector<BassEvent>& events,
                                                      float maximum_tempo,
                                                      const BassHandSettings& settings);

// One fretboard admission at one tempo: the exact notes first, then (for
// lines with legato or sustained notes) notes moved by octaves, then early
// releases. The events are replaced only when an attempt other than the exact
// one is accepted.
BassAdmissionOutcome admit_bass_at_tempo(const sequencer::Song& song, BassInstrument instrument,
                                         std::vector<BassEvent>& events,
                                         const BassHandSettings& settings, float tempo);

// A broken contour rule: its name, the input indices of the two notes and the
// realized interval's size.
struct ContourViolation {
    std::string_view rule;
    std::uint64_t earlier = 0;
    std::uint64_t later = 0;
    std::uint64_t interval = 0;

    bool operator==(const ContourViolation&) const = default;
};

// The first pair of consecutive realized notes that breaks the written
// contour, or none. The check stops at the first pair with an unpitched
// realized note or written event (an index beyond `written` counts as
// unpitched).
std::optional<ContourViolation> check_written_contour(std::span<const BassEvent> written,
                                                      std::span<const BassEvent> realized,
                                                      const BassReachability& reachability);

// The input index of every solved position, in order.
std::vector<std::uint64_t> solved_event_indices(std::span<const BassPosition> positions);

// The input index of every position whose event is unpitched or sounds
// another pitch than the position; none when a position names an index
// outside `events`.
std::optional<std::vector<std::uint64_t>> repitched_event_indices(
    std::span<const BassPosition> positions, std::span<const BassEvent> events);

// For i below min(len(kept), len(solved)): a copy of events[kept[i]] with the
// pitch of solved[i]; a picked note becomes a finger note unless
// `allow_pick`. None when a kept index lies outside `events`.
std::optional<std::vector<BassEvent>> rebuild_admitted_events(std::span<const std::uint64_t> kept,
                                                              std::span<const BassEvent> events,
                                                              std::span<const BassEvent> solved,
                                                              bool allow_pick);

}  // namespace arranger
