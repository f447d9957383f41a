/*
 * Produces one guitar strike for a chord fingering that has already been captured in a score. It
 * copies the captured entry and its role into a small temporary score with a single Shot
 * instruction and one full stroke, then sends this through the same realizing, placing and
 * admission steps as a complete catalog score. The pulse at the requested tick determines how much
 * time the strike gets. The resulting gesture and its notes are returned, and the temporary score
 * is discarded.
 */
#include "arranger/strum/planner/catalog/control_entry/strike.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/catalog/score.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/meter_policy.hpp"
#include "sequencer/timing/entry/bars.hpp"
#include "sequencer/timing/entry/clock.hpp"

namespace arranger {
namespace {

// This and the next helper return std::unexpected rather than a full result, so functions with
// different value types can return them directly.
std::unexpected<GuitarCaptureError> bounded(const char* message) {
    return std::unexpected(GuitarCaptureError::bounded_preparation(message));
}

std::unexpected<GuitarCaptureError> composition(std::string message) {
    return std::unexpected(GuitarCaptureError::source_composition(std::move(message)));
}

// Reports overflow instead of saturating, so that a horizon or pulse beyond the tick range becomes
// an error.
std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
    if (a > UINT64_MAX - b) return std::nullopt;
    return a + b;
}

// The pulse at the tick: a quarter without chart pulse, else the length of
// the written-meter beat holding it.
std::expected<std::uint64_t, GuitarCaptureError> pulse_at(const GuitarScore& source,
                                                          const GuitarRole& role,
                                                          std::uint64_t tick) {
    // The clock is built even without a chart pulse, so a tick beyond the score is rejected in
    // both cases.
    const auto clock =
        sequencer::build_clock(source.numerator, source.denominator, source.ticks_per_quarter,
                               source.length_ticks, source.meter_points, 0);
    if (!clock) return composition(clock.error().to_string());
    if (tick >= clock->length_ticks()) {
        sequencer::TimingError range;
        range.kind = sequencer::TimingError::Kind::InvalidRange;
        range.start = tick;
        range.end = tick + 1;
        range.length_ticks = clock->length_ticks();
        return composition(range.to_string());
    }
    // The walk begins at the tick itself, so its first span is the one that holds it.
    sequencer::ClockSpanWalk walk(*clock, tick, clock->length_ticks());
    const auto fragment = sequencer::next_clock_span(walk);
    if (!fragment) return bounded("captured control beat");
    if (!role.chart_pulse) return std::uint64_t{source.ticks_per_quarter};
    const auto written = sequencer::compose_written_meter(
        fragment->time_signature.numerator, fragment->time_signature.denominator,
        source.ticks_per_quarter, fragment->beat_groups, role.chart_pulse->revision,
        static_cast<sequencer::StylePulse>(role.chart_pulse->pulse));
    if (!written) return composition(written.error().to_string());
    // The composed measures are positioned from the start of the bar, so the tick is compared by
    // its offset within the bar.
    const std::uint64_t offset = fragment->offset_in_bar;
    for (const sequencer::CompositionMeasure& measure : written->measures) {
        if (measure.start_tick <= offset && offset < measure.end_tick && measure.numerator > 0) {
            // Splits the measure evenly by its numerator: a measure from 0 to 1440 with numerator
            // 3 gives a pulse of 480 for an offset of 500. The numerator test above keeps this
            // from dividing by zero.
            return (measure.end_tick - measure.start_tick) / measure.numerator;
        }
    }
    return bounded("captured control player component");
}

}  // namespace

std::uint64_t control_strike_window(const GuitarRole& role, std::uint16_t ticks_per_quarter,
                                    std::uint64_t pulse) noexcept {
    // The times are converted at the role's tempo ceiling, not at the tempo of a particular score.
    const float tempo = role_tempo_ceiling(role.manifest, role.time_mode);
    const auto ticks = [&](double ms) { return ms_to_ticks_ceil(ms, tempo, ticks_per_quarter); };
    const GuitarConfiguration& c = role.configuration;
    // The strike needs its minimum gate plus five string steps of sweep. With a gate of 60 ticks
    // and 10 ticks per string this is 110, so a pulse of 480 wins while a pulse of 96 is raised to
    // 110. The sums saturate, so a huge value cannot wrap to a short window.
    const std::uint64_t strum = base::sat_add(
        ticks(c.min_gate_ms), base::sat_mul(std::uint64_t{5}, ticks(c.sweep_ms_per_string)));
    return std::max(pulse, strum);
}

// `tick` must lie within the entry and selects the pulse, but the strike itself is built at the
// entry's start. A caller gets note times relative to that start, not to `tick`.
std::expected<GuitarStrike, GuitarCaptureError> strike_control_entry(const GuitarScore& source,
                                                                     std::uint64_t entry,
                                                                     std::uint64_t tick) {
    if (entry >= source.entries.size()) return bounded("captured control voicing index");
    const HarmonicEntry& captured = source.entries[entry];
    // The range is half-open: an attack exactly at the entry's end belongs to whatever follows.
    if (tick < captured.start_tick || tick >= captured.end_tick) {
        return bounded("captured control attack outside its fingering");
    }
    if (captured.role_index >= source.roles.size()) {
        return std::unexpected(lost_admitted_reference());
    }
    const GuitarRole& role = source.roles[captured.role_index];
    const auto pulse = pulse_at(source, role, tick);
    if (!pulse) return std::unexpected(pulse.error());

    const float tempo = role_tempo_ceiling(role.manifest, role.time_mode);
    // End of the Shot, counted from the entry's start.
    const auto horizon = checked_add(captured.start_tick,
                                     control_strike_window(role, source.ticks_per_quarter, *pulse));
    if (!horizon) return bounded("captured control horizon");

    GuitarScore score;
    score.roles = {role};
    score.entries = {captured};
    // The temporary score holds only this one role, so the index from the source score would point
    // past its end or at nothing meaningful.
    score.entries[0].role_index = 0;
    score.instructions = {{captured.start_tick, *horizon,
                           static_cast<std::uint8_t>(CompingAction::Shot),
                           sequencer::InstructionPart::Comping}};
    score.schema_revision = role.chart_pulse ? kGuitarSchemaChartPulse : kGuitarSchemaInstructions;
    score.policy_revision = kCatalogGuitarPolicy;
    score.tempo = source.tempo;
    score.meter_points = source.meter_points;
    score.numerator = source.numerator;
    score.denominator = source.denominator;
    score.ticks_per_quarter = source.ticks_per_quarter;
    // An entry near the end of the source may need more room than is left. With length 1920, an
    // entry at 1800 and a window of 480, the score grows to 2280.
    score.length_ticks = std::max(source.length_ticks, *horizon);
    score.witness.policy_revision = kCatalogGuitarPolicy;
    score.witness.tempo_ceiling = tempo;
    score.witness.looping = 0;

    // Repeats the direction of the first stroke the source plays on this entry; an entry with no
    // stroke gets a down stroke.
    std::uint8_t direction = kDownStroke;
    const auto first = std::find_if(source.gestures.begin(), source.gestures.end(),
                                    [&](const GuitarGesture& g) { return g.entry_index == entry; });
    if (first != source.gestures.end()) direction = first->direction;
    CatalogStroke stroke;
    stroke.tick = captured.start_tick;
    stroke.stroke_kind = kStrokeAll;
    stroke.string_set = 0;
    stroke.direction = direction;
    stroke.accent = 1;
    // Anchored and not optional: this is the only stroke, and without it there would be no strike
    // to return.
    stroke.anchored = 1;
    stroke.optional = 0;

    const std::vector<std::vector<CatalogStroke>> planned{{stroke}};
    auto realized = realize_catalog_strokes(score, role, planned);
    if (!realized) return std::unexpected(realized.error());

    const auto following = checked_add(captured.start_tick, *pulse);
    if (!following) return bounded("captured control pulse");
    // A second stroke one pulse later, given to the placing step only as the planned context. It
    // is not realized, so it adds no gesture of its own. The window is at least one pulse long, so
    // this stroke never lies past the horizon.
    CatalogStroke next = stroke;
    next.tick = *following;
    const std::vector<std::vector<CatalogStroke>> gated{{stroke, next}};
    if (auto placed = place_catalog_notes(score, role, realized->strokes,
                                          std::span<const std::vector<CatalogStroke>>(gated));
        !placed) {
        return std::unexpected(placed.error());
    }

    if (auto admitted = store_admission(score); !admitted) {
        return std::unexpected(admitted.error());
    }
    // Placing can succeed and still leave no gesture, and the call to back() below needs one.
    if (score.gestures.empty()) {
        return std::unexpected(GuitarCaptureError::controlled_template());
    }
    GuitarStrike strike;
    strike.gesture = score.gestures.back();
    // In this temporary score the note keys serve as indices into its notes, so each is checked
    // against the size before use.
    for (const std::uint64_t key : strike.gesture.note_keys) {
        if (key >= score.notes.size()) return std::unexpected(lost_admitted_reference());
        strike.notes.push_back(score.notes[key]);
    }
    return strike;
}

}  // namespace arranger
