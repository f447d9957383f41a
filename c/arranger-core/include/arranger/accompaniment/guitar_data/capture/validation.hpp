#pragma once
// Admission of a captured or requested guitar configuration by its revision.
#include <expected>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/strum/planner/configuration.hpp"

namespace arranger {

// The options unchanged, or the options error "unsupported guitar
// configuration revision" (policy revision other than 1 or 2, or a revision-1
// record with a hand position, playing mode or marker of revision 2), or the
// configuration check's text.
std::expected<GuitarOptions, BandError> admit_guitar_configuration(const GuitarOptions& options);

}  // namespace arranger
