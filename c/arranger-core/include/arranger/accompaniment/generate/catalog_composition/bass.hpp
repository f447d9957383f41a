#pragma once
// The catalog bass: onsets from the style's groove recipe on the catalog
// clock, a chord tone and a velocity for each, the walking recipes' line
// re-solved with chromatic approaches, and every note's length. Pure
// functions: safe from any thread.
#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/bass_score.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct CatalogClock;
struct CatalogGrooveRecipe;
struct GrooveSettings;
struct GenerationOptions;

// Most onsets (and notes) of a catalog bass line.
inline constexpr std::uint64_t kMaxCatalogBassNotes = 65536;

// Onset flags.
inline constexpr std::uint8_t kPatternOnset = 0;
inline constexpr std::uint8_t kPickupOnset = 1;

// Salts of the catalog bass draws.
inline constexpr std::uint64_t kPickupToneWord = 0x50495443;  // "PITC"
inline constexpr std::uint64_t kWalkToneWord = 0x57414C4B;    // "WALK"
inline constexpr std::uint64_t kApproachDirectionSalt = 0x21A0A222800000;

// Tick to onset flag, ticks ascending.
using CatalogBassOnsets = std::map<std::uint64_t, std::uint8_t>;

// Where the notes start: the recipe's bass steps in every measure of the
// clock (on beats 1 and 3 only at `bass_variation` 0), phrase pickups at the
// end of bars, and the chord starts for recipes that follow chord changes.
// More than 65,536 onsets fail with "catalog composition supports at most
// 65536 bass notes".
std::expected<CatalogBassOnsets, BandError> catalog_bass_onsets(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& bass_policy, const CatalogClock& clock);

// The notes of the catalog bass, ordered by tick, with their lengths. The
// walking recipes' failed line search is the bass-line error.
std::expected<std::vector<BassEvent>, BandError> compose_catalog_bass_line(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& bass_policy, const CatalogClock& clock);

// Sorts the notes by tick, keeps the first of equal ticks, and gives each
// the recipe's share of the room up to the next note or its chord's end,
// shortened by the pattern's shrink at low intensity.
void finish_catalog_bass_lengths(const sequencer::Song& song, const CatalogGrooveRecipe& recipe,
                                 const BassPatternShaping& shaping,
                                 const GenerationOptions& bass_policy,
                                 std::vector<BassEvent>& events);

// The bass part of a chart-meter composition: the line, placed on the
// clock, held to the bass player's limits at `tempo_ceiling`, legato notes
// released.
std::expected<std::vector<BassEvent>, BandError> compose_catalog_bass_part(
    const sequencer::Song& song, const GrooveSettings& settings, const GenerationOptions& options,
    const CatalogClock& clock, float tempo_ceiling);

}  // namespace arranger
