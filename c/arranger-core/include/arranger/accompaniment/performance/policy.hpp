#pragma once
// Drum fills: the fill points of a song (every section end, and by chance
// every fourth bar inside a section) and the writing of one fill into a drum
// part, with the legacy fill templates of styles without a catalog recipe.
// Pure functions that edit the caller's list: safe from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "rhythm/feel/groove.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct CatalogClock;
struct GrooveSettings;
struct GenerationOptions;

// Salts of the fill draws.
inline constexpr std::uint64_t kFillChanceSalt = 0x2324A626000000;
inline constexpr std::array<std::uint64_t, 4> kLegacyFillPickSalts{
    0x2324A618800000, 0x2324A619000000, 0x2324A619800000, 0x2324A61A000000};
inline constexpr std::uint64_t kLegacyFillFormSalt = 0x2A22A6A8000000;

// One stroke of a fill template.
struct FillStroke {
    float level = 0.0f;
    sequencer::DrumPiece piece = sequencer::DrumPiece::Snare;
    bool accent = false;
    bool ghost = false;

    bool operator==(const FillStroke&) const = default;
};

// Four strokes in playing order; a fill of n strokes plays the last n.
using FillTemplate = std::array<FillStroke, 4>;

// The point a fill leads into: a section of the song (index into its
// sections), the tick, and the span unit (ticks per quarter of the song, or
// a catalog measure's unit).
struct FillPoint {
    std::size_t section_index = 0;
    std::uint64_t tick = 0;
    std::uint64_t span_unit = 0;

    bool operator==(const FillPoint&) const = default;
};

// Fill timing on a catalog clock: the clock, the song it was built for, and
// the groove feel its strokes are played with.
struct CatalogTimingContext {
    const CatalogClock& clock;
    const sequencer::Song& song;
    rhythm::Feel feel;
};

// The 11 legacy templates, by drum feel kind: kinds 2..=8, then kind 9 in
// forms A and B, then the form A and B of kinds 0, 1 and above 9.
enum class LegacyFillForm : std::uint8_t { A = 0, B = 1 };
const FillTemplate& legacy_fill_template(std::uint8_t drum_feel_kind, LegacyFillForm form) noexcept;

// The legacy template a fill into `fill_tick` plays: kind 9 takes form A for
// seed class 1 (seed minus the default seed, modulo 3), else B; kinds 0, 1 and
// above 9 take form A on a draw below 0.5, else B.
FillTemplate choose_legacy_fill(std::uint8_t drum_feel_kind, std::uint64_t seed,
                                std::uint64_t fill_tick) noexcept;

// The random fill of a legacy style with a phrase recipe: four seeded picks of
// snare and toms; kinds 8 and 9 play its first and last strokes softer.
FillTemplate legacy_random_fill(std::uint8_t drum_feel_kind, std::uint64_t seed,
                                std::uint64_t fill_tick) noexcept;

// Writes one fill into `events`: up to four strokes over the last quarter (or
// span unit) before the point, clearing the groove strokes it replaces, the
// strokes appended after the survivors. `context` (may be null) times the
// strokes on a catalog clock instead of the song's meter.
void build_drum_fill(const sequencer::Song& song, const GrooveSettings& settings,
                     const GenerationOptions& drum_options, std::vector<DrumEvent>& events,
                     const FillPoint& point, const CatalogTimingContext* context = nullptr);

// The fill points of the song, in song order: each section's four-bar
// points that the fill level and the style's fill probability admit, then
// its end. None when the fill level is 0 or the song has no section.
std::vector<FillPoint> drum_fill_points(const sequencer::Song& song, const GrooveSettings& settings,
                                        const GenerationOptions& drum_options);

// Writes the fill of every fill point into `events`, in order.
void schedule_drum_fills(const sequencer::Song& song, const GrooveSettings& settings,
                         const GenerationOptions& drum_options, std::vector<DrumEvent>& events);

}  // namespace arranger
