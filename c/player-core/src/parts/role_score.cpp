/*
 * Builds the score of one role from a song and an accompaniment plan. build_role_score checks that
 * both share a clock, copies the chords, lets the role's builder add events and actions, applies
 * the balance and ring of the section each note starts in, and leaves order and derived data to
 * finalize_score. Beside it stand the section lookups and a cursor that follows the plan's
 * sections by tick and hands out the seeds in force.
 */
#include "player/parts/role_score.hpp"

#include <algorithm>
#include <cmath>

#include "arranger/comp/keys/projection.hpp"
#include "base/mix.hpp"
#include "base/numeric.hpp"
#include "player/parts/bass.hpp"
#include "player/parts/drums.hpp"
#include "player/parts/expression.hpp"

namespace player {

double take_unit(std::uint64_t h) noexcept {
    return base::unit_from_bits(base::mix(h));
}

// Scales u to an index below n. The cap matters at the top end: n = 5 and u = 1.0 give 5, which
// becomes 4. With n = 0 the result is 0, which is no valid index, so callers must handle an empty
// list themselves.
std::uint64_t pick_index(std::uint64_t n, double u) noexcept {
    if (n == 0) return 0;
    const auto k = base::sat_cast<std::uint64_t>(static_cast<double>(n) * u);
    return std::min(k, n - 1);
}

// Takes the section spans from the first source present: the plan's own occurrences, else the
// keyboard's, else the segments of the guitar capture.
SectionCursor make_section_cursor(const arranger::AccompanimentPlan& plan) {
    SectionCursor cursor;
    // The cursor keeps a pointer, so the plan must outlive it and stay in place.
    cursor.plan = &plan;
    if (!plan.occurrences.empty()) {
        // Marks spans that come from the plan itself. Only then does advance look up seeds by
        // section name; with the other two sources the starting seeds stay in force.
        cursor.plan_sections = true;
        for (const auto& occurrence : plan.occurrences) {
            cursor.spans.push_back({occurrence.start, occurrence.end, occurrence.source_section});
        }
    } else if (plan.keyboard) {
        for (const auto& occurrence : plan.keyboard->occurrences) {
            cursor.spans.push_back({occurrence.start, occurrence.end, occurrence.source_section});
        }
    } else if (plan.guitar_capture) {
        for (const auto& segment : plan.guitar_capture->segments) {
            cursor.spans.push_back(
                {segment.performance_start, segment.performance_end, segment.section_id});
        }
    }
    // Seeds recorded in the plan win over those derived from the general seed and the offset of
    // each part.
    if (plan.sampled_seeds) {
        cursor.seeds = {plan.sampled_seeds->bass_seed, plan.sampled_seeds->drum_seed};
    } else {
        cursor.seeds = {arranger::part_seed(plan.options.seed, plan.options.bass_seed_offset),
                        arranger::part_seed(plan.options.seed, plan.options.drum_seed_offset)};
    }
    return cursor;
}

// Remembers the bounds of the current span, so ticks within it need no search. A tick outside,
// earlier or later, starts a new search over the whole list, and entered is set when that finds a
// span.
CursorStep advance(SectionCursor& cursor, std::uint64_t tick) {
    CursorStep step;
    if (!cursor.spans.empty() && (tick < cursor.start || tick >= cursor.end)) {
        // Finds the first span that ends after the tick, which needs the spans sorted by end. A
        // tick in a gap gets the span that follows; past the last span nothing is found and the
        // cursor keeps its seeds.
        const auto next =
            std::partition_point(cursor.spans.begin(), cursor.spans.end(),
                                 [tick](const CursorSpan& span) { return span.end <= tick; });
        if (next != cursor.spans.end()) {
            cursor.start = next->start;
            cursor.end = next->end;
            step.entered = true;
            if (cursor.plan_sections) {
                cursor.seeds = arranger::section_part_seeds(*cursor.plan, next->name);
            }
        }
    }
    step.seeds = cursor.seeds;
    return step;
}

// Gives the settings of the section at the tick, or the plan's general options past the last
// section or for a section without a record. The reference points into the plan and is valid only
// as long as the plan is.
const arranger::GenerationOptions& section_options_at(const arranger::AccompanimentPlan& plan,
                                                      std::uint64_t tick) {
    // Same search as in advance: the occurrences must be sorted by end, and a tick in a gap takes
    // the section after it.
    const auto occurrence = std::partition_point(
        plan.occurrences.begin(), plan.occurrences.end(),
        [tick](const arranger::SectionOccurrence& o) { return o.end <= tick; });
    if (occurrence == plan.occurrences.end()) return plan.options;
    const auto record = plan.section_settings.find(occurrence->source_section);
    if (record == plan.section_settings.end()) return plan.options;
    return record->second.options;
}

const arranger::PartControls& role_controls(const arranger::GenerationOptions& options, Role role) {
    switch (role) {
        case Role::keys:
            return options.keyboard_controls;
        case Role::bass:
            return options.bass_controls;
        case Role::drums:
            return options.drum_controls;
        case Role::guitar:
            break;
    }
    // The guitar leaves the switch to reach this line, which also gives a role value outside the
    // enum something to return.
    return options.guitar_controls;
}

// Appends to the score without sorting, as finalize_score puts events and actions in order later.
// It fails when the plan has no keyboard part or the projection reports an error.
std::expected<void, Error> build_keys_events(const arranger::AccompanimentPlan& plan,
                                             Score& score) {
    if (!plan.keyboard) return std::unexpected(Error::of(Error::Kind::NoKeyboard));
    auto projected = arranger::project_keys_part(*plan.keyboard);
    if (!projected)
        return std::unexpected(Error::band(arranger::format_band_error(projected.error())));
    score.events.reserve(score.events.size() + projected->notes.size());
    for (const arranger::KeyboardNote& note : projected->notes) {
        ScoreEvent event;
        event.start_tick = note.start;
        event.end_tick = note.end;
        event.pitch = note.pitch;
        event.velocity = note.velocity;
        // The hand becomes the lane, which role_shape reads to move lanes 0 and 1 in opposite
        // directions.
        event.lane = note.hand;
        score.events.push_back(event);
    }
    for (const arranger::KeyboardSpan& damper : projected->dampers) {
        // Each damper span gives a press at its start and a lift at its end. The middle field is
        // an event index, which pedal actions do not use.
        score.actions.push_back({HandActionKind::PedalDown, 0, damper.start});
        score.actions.push_back({HandActionKind::PedalUp, 0, damper.end});
    }
    // Every rest begins with all sound cut.
    for (const arranger::KeyboardSpan& rest : projected->rests) {
        score.actions.push_back({HandActionKind::ReleaseAll, 0, rest.start});
    }
    return {};
}

namespace {

// A part's balance and ring from its section's controls.
struct PartShape {
    float balance = 0.5f;
    float ring = 1.0f;
    bool ring_set = false;
};

// Settings are stored on a scale of 255, so 255 gives 1.0. An unset one keeps its neutral default
// of 0.5 or 1.0. No whole number gives exactly 0.5 (127 is about 0.498, 128 about 0.502), so a
// balance set in whole steps is never quite neutral.
PartShape part_shape(const arranger::AccompanimentPlan& plan, Role role, std::uint64_t tick) {
    const arranger::PartControls& controls = role_controls(section_options_at(plan, tick), role);
    PartShape shape;
    if (controls.balance) shape.balance = static_cast<float>(*controls.balance) / 255.0f;
    if (controls.ring) {
        shape.ring = static_cast<float>(*controls.ring) / 255.0f;
        // Tells a ring that was set from the default.
        shape.ring_set = true;
    }
    return shape;
}

}  // namespace

std::expected<Score, Error> build_role_score(const sequencer::Song& song,
                                             const arranger::AccompanimentPlan& plan, Role role) {
    // Refuses mismatched or zero clocks and a tempo that is not finite and positive, before any
    // builder or later division relies on them.
    if (song.length_ticks != plan.length_ticks ||
        song.ticks_per_quarter != plan.ticks_per_quarter || plan.length_ticks == 0 ||
        plan.ticks_per_quarter == 0 || !std::isfinite(plan.tempo_bpm) || !(plan.tempo_bpm > 0.0f)) {
        return std::unexpected(Error::of(Error::Kind::ClockMismatch));
    }

    Score score;
    score.role = role;
    score.length_ticks = plan.length_ticks;
    score.tempo = plan.tempo_bpm;
    score.ticks_per_quarter = plan.ticks_per_quarter;
    score.chords.reserve(song.chords.size());
    for (const sequencer::SongChord& chord : song.chords) {
        // The end saturates instead of wrapping, so an overlong chord cannot end before it starts.
        score.chords.push_back(
            {chord.symbol, chord.start_tick, base::sat_add(chord.start_tick, chord.length_ticks)});
    }

    switch (role) {
        case Role::keys:
            if (auto built = build_keys_events(plan, score); !built) {
                return std::unexpected(std::move(built.error()));
            }
            break;
        case Role::bass:
            build_bass_events(song, plan, score);
            break;
        case Role::drums:
            build_drum_events(plan, score);
            break;
        case Role::guitar:
            if (auto built = build_guitar_events(plan, score); !built) {
                return std::unexpected(std::move(built.error()));
            }
            break;
    }

    // A section with a short ring never presses the damper.
    std::erase_if(score.actions, [&](const HandAction& action) {
        // Any note actions from a builder are dropped, because finalize_score adds one Strike and
        // one Release per note and would otherwise double them.
        if (action.kind == HandActionKind::Strike || action.kind == HandActionKind::Release) {
            return true;
        }
        if (action.kind != HandActionKind::PedalDown) return false;
        // The section at the moment of the press decides. PedalUp and ReleaseAll stay even when
        // their press is removed.
        const PartShape shape = part_shape(plan, role, action.tick);
        return shape.ring_set && shape.ring < kPedalRingFloor;
    });

    for (ScoreEvent& event : score.events) {
        // A note follows the section in which it starts, also when it sounds on into the next.
        const PartShape shape = part_shape(plan, role, event.start_tick);
        // Neutral settings leave the note untouched. A velocity of 0 thus still reaches
        // finalize_score and is refused there, whereas shape_event would raise it to 1.
        if (shape.balance == 0.5f && shape.ring == 1.0f) continue;
        shape_event(event, role, score.ticks_per_quarter, shape.balance, shape.ring);
    }

    // Has to come last: shaping moves the note ends from which the Release actions and the longest
    // length are taken.
    if (auto finished = finalize_score(score); !finished) {
        return std::unexpected(std::move(finished.error()));
    }
    return score;
}

}  // namespace player
