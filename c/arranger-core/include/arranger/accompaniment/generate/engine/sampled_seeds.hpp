#pragma once
// Sampled seed capture: the bass and drum seeds of the whole song and of
// every source section recorded inside the plan, locked parts taking the
// previous take's seeds, so that a locked part is reproduced exactly.
#include <cstdint>
#include <expected>
#include <optional>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace arranger {

// The bass and drum seeds of a part under its locks: a locked part takes the
// previous seed, which must then exist ("captured sampled-seed locks require
// a verifiable previous voice", a locked error).
std::expected<PartSeeds, BandError> resolve_locked_seeds(PartSeeds fresh, std::uint8_t bass_locked,
                                                         std::uint8_t drums_locked,
                                                         const std::optional<PartSeeds>& previous);

// Validates both plans and resolves the seeds the plan would capture against
// the previous one, without writing them: a locked sampled source must keep
// its previous capture, mapping and clock. Locked errors otherwise.
std::expected<void, BandError> check_sampled_source_locks(const AccompanimentPlan& plan,
                                                          const AccompanimentPlan* previous);

// Stores the resolved seeds (revision 1) in the plan, sets its effective
// schema to 6 with a chart capture, else 5 with a rhythm capture, else 4,
// and validates it. A failure before the seeds are resolved leaves the plan
// unchanged; a failing final validation leaves the new seeds and schema.
std::expected<void, BandError> capture_sampled_seeds(AccompanimentPlan& plan,
                                                     const AccompanimentPlan* previous);

}  // namespace arranger
