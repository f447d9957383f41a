#pragma once
// The drum part: its builder over the groove road (styles without a catalog
// recipe) and the catalog road, the level shaping both roads share (the
// section-role velocity scale, the length and accent constants of each drum
// feel), and the humanizing pass with its timing rule. Pure functions: safe
// from any thread.
#include <cstdint>
#include <expected>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "rhythm/feel/groove.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct GrooveSettings;
struct GenerationOptions;
struct GrooveSlot;
struct CatalogTimingContext;

// Velocity scale of each section role byte 0..=10 (10 is no role).
inline constexpr double kSectionRoleVelocityScale[11] = {0.78, 0.92, 0.99, 1.04, 1.10, 1.16,
                                                         0.97, 0.76, 0.88, 0.74, 1.00};

// round(level x the role's scale), halves away from zero, kept in 1..=127. A
// role byte above 10 scales by 1.
std::uint8_t scale_velocity_for_section(std::uint8_t level, std::uint8_t section_role) noexcept;

// How a drum feel shapes its strokes: the share of a stroke's length given
// up at intensity 0 (S), and the accent spread (A).
struct DrumFeelShaping {
    double length_shortening = 0.16;
    double accent_spread = 0.20;

    bool operator==(const DrumFeelShaping&) const = default;
};

// The pair of drum feel kinds 1..=9; (0.16, 0.20) for kind 0 and above 9.
DrumFeelShaping drum_feel_shaping(std::uint8_t drum_feel_kind) noexcept;

// round(base x (0.4 + 0.6 x sqrt(I)) x (1 + A x (I - 0.5))) for an accented
// stroke, x (1 - 0.5 x A x (I - 0.5)) for a plain one, kept in 1..=127; in
// double precision, halves away from zero.
std::uint8_t shaped_drum_velocity(std::uint8_t base_velocity, float intensity, double accent_spread,
                                  bool accented) noexcept;

// round(clamp(level, 0, 1) x 127); 0 for a level that is not finite.
std::uint8_t drum_level_byte(double level) noexcept;

// Humanizing salt of a piece: "DRUM" exclusive-or its plain General MIDI note.
std::uint64_t drum_humanize_salt(sequencer::DrumPiece piece) noexcept;

// The humanizer of a drum (or bass) part: the options' seed and humanize
// amount, the style's humanize scale as spread (none with
// `style_timing_off`), the song's ticks per quarter. Values outside the
// validated bounds give a humanizer without noise.
rhythm::Humanizer drum_humanizer(const sequencer::Song& song, const GrooveSettings& settings,
                                 const GenerationOptions& options);

// The played tick of a written one: moved by the humanizer's timing noise
// inside the chord and section that hold it. Ticks on a beat of the meter or
// on a quarter, chord starts and section starts are pinned, and so is every
// tick of a window of at most a sixteenth.
std::uint64_t time_drum_event(const sequencer::Song& song, const rhythm::Humanizer& humanizer,
                              std::uint64_t tick);

// The drum event of one groove slot: its span in ticks shortened by the feel
// at low intensity, its velocity from the slot's level, the section role and
// the intensity, and the chord and section labels of its tick.
DrumEvent groove_slot_event(const sequencer::Song& song, const GrooveSettings& settings,
                            const GenerationOptions& drum_options, const GrooveSlot& slot);

// The drum part of a song, ordered by tick, then piece (equal keys in the
// order they were made). A style with a catalog recipe plays its catalog
// groove score; one without plays the groove clock over the chord positions
// (indices into the song's chords, each naming one) with embellishment or
// motif. Both then get fills and humanizing; the catalog road finally
// resolves simultaneous hits and keeps the drummer's recovery times at
// `generation_tempo`. Errors: "invalid drum timing" from the groove clock,
// and the catalog score's and the recovery check's own errors.
std::expected<std::vector<DrumEvent>, BandError> build_drum_part(
    const sequencer::Song& song, const std::vector<std::uint64_t>& chord_positions,
    const GrooveSettings& settings, const GenerationOptions& drum_options, float generation_tempo);

// The humanizing pass alone, for drums composed on a catalog clock: each
// tick moved with `humanized_catalog_tick` on the context's clock and song,
// fill strokes kept inside their section, velocities humanized; then the
// (tick, piece) order.
void finish_composed_drum_events(const sequencer::Song& song, const GrooveSettings& settings,
                                 const GenerationOptions& drum_options,
                                 std::vector<DrumEvent>& events,
                                 const CatalogTimingContext& context);

}  // namespace arranger
