#pragma once
// Admission of a captured or requested guitar configuration by its revision.
#include <expected>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/band/error.hpp"
#include "arranger/strum/planner/configuration.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// The options unchanged, or the options error "unsupported guitar
// configuration revision" (policy revision other than 1 or 2, or a revision-1
// record with a hand position, playing mode or marker of revision 2), or the
// configuration check's text.
std::expected<GuitarOptions, BandError> admit_guitar_configuration(const GuitarOptions& options);

// The part must pass check_guitar_capture and its performed score must be
// exactly what its sources compose on `song` along its segments: controlled
// (with the template fallback), comping-steered (revision 2, or a chart
// capture with instructions) or plainly performed. Otherwise the options
// error "captured guitar performance differs from its canonical sources", or
// the composer's text.
std::expected<void, BandError> check_guitar_recomposition(const CapturedGuitarPart& part,
                                                          const sequencer::Song& song);

}  // namespace arranger
