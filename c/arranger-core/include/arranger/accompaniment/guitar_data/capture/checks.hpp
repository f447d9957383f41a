#pragma once
// Checks of a plan's captured guitar: the part against itself (its sources,
// their admitted scores and the mapping of performed windows onto them) and
// against the plan that carries it. Every failure is an options error; the
// checks only read.
#include <expected>
#include <optional>
#include <span>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// The part alone: membership and revision, controlled entries, the score
// schemas, every source's identity, configuration, admission, clock, role
// copies and note budget, the part score's admission, and the segments
// tiling the score from tick 0 to its length.
std::expected<void, BandError> check_guitar_capture(const CapturedGuitarPart& part);

// The rests of an empty chart score: each segment of a disabled source is
// one rest of kind 2 over its performed window; each segment of a source
// with a score repeats that score's silences clipped to the segment's source
// window and moved onto its performed window.
std::expected<void, BandError> check_chart_guitar_silence(const CapturedGuitarPart& part);

// The part against its plan: the plan's schema and chart capture, its clock,
// at least one enabled source, and every source against the guitar the plan's
// settings request (and its chart source on a chart-meter plan).
std::expected<void, BandError> validate_captured_guitar(const CapturedGuitarPart& part,
                                                        const AccompanimentPlan& plan);

// True without a part; otherwise true only when the part passes
// check_guitar_capture, its score is silent and every source holds a silent
// score.
bool captured_guitar_chain_is_valid(const std::optional<CapturedGuitarPart>& part);

// False without a part; otherwise true when its segments, as occurrences,
// differ from `occurrences` in length or any field. A segment that does not
// convert differs.
bool guitar_capture_differs(const std::optional<CapturedGuitarPart>& part,
                            std::span<const SectionOccurrence> occurrences);

}  // namespace arranger
