/*
 * Assigns a limb to each playable drum stroke and can check such a plan afterwards. Required
 * strokes are solved together as a two-choice satisfiability problem, then optional ones are added
 * greedily where they fit and omitted where they do not. Both the planner and the checker derive
 * duties and claims from the events through the same constraint functions. Work is charged to one
 * budget per run, and exhausting it ends the run with an error instead of a partial plan.
 */
#include "arranger/accompaniment/playability/drum_kit/planning.hpp"

#include <array>
#include <utility>

#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/playability/drum_kit/constraints.hpp"
#include "arranger/accompaniment/playability/drum_kit/required_solver.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// The result is in ascending event order. The class list must hold at least event_count entries,
// as it is indexed without a check.
std::vector<std::uint64_t> indices_of_class(std::span<const DrumEventClass> classes,
                                            std::size_t event_count, DrumEventClass wanted) {
    std::vector<std::uint64_t> indices;
    for (std::size_t i = 0; i < event_count; ++i) {
        if (classes[i] == wanted) indices.push_back(i);
    }
    return indices;
}

std::unexpected<DrumKitPlanError> out_of_work() {
    return std::unexpected(DrumKitPlanError::work_budget_exceeded());
}

// A stroke played by one limb, with its claims on the kit.
struct Candidate {
    LimbStroke stroke;
    StrokeClaims claims;
};

// One required stroke with the limbs that could play it. There is room for two, the most a
// two-choice solver can express, so the limb list for a piece must not be longer. Entries from
// count onward are unused defaults.
struct RequiredVariable {
    std::array<Candidate, 2> candidates{};
    std::uint8_t count = 0;
};

// Packs a choice into one number whose lowest bit is the candidate: variable 3 with candidate 1
// gives 7. Flipping that bit names the other choice, which serves as the negation.
Literal literal_of(std::size_t variable, std::size_t candidate) {
    return static_cast<Literal>(2 * variable + candidate);
}

// Strokes placed so far, in placing order, with their claims side by side
// for the fit tests.
struct Placed {
    // Entry n of each vector describes the same stroke; adding through the method below keeps them
    // in step.
    std::vector<LimbStroke> strokes;
    std::vector<StrokeClaims> claims;

    void add(const LimbStroke& stroke, const StrokeClaims& stroke_claims) {
        strokes.push_back(stroke);
        claims.push_back(stroke_claims);
    }
};

// Tells errors about the stroke itself from those that must stop planning. An optional stroke
// refused this way is omitted, while the same refusal of a required one fails the plan.
bool is_gesture_refusal(const DrumKitPlanError& error) {
    return error.kind == DrumKitPlanError::Kind::UndeclaredHiHat ||
           error.kind == DrumKitPlanError::Kind::UnsupportedChoke;
}

// Returns one variable per required stroke, in the order given, so a position here can be mapped
// back to its event through the required list.
std::expected<std::vector<RequiredVariable>, DrumKitPlanError> required_candidates(
    std::span<const std::uint64_t> required, std::span<const DrumEvent> events,
    const KitRules& rules, WorkCounter& work) {
    std::vector<RequiredVariable> variables(required.size());
    for (std::size_t v = 0; v < required.size(); ++v) {
        const std::uint64_t index = required[v];
        const DrumEvent& event = events[index];
        // The duty depends on the stroke and the kit, not on the limb, so one result serves each
        // candidate.
        auto duty = hi_hat_duty(event, index, rules);
        if (!duty) return std::unexpected(std::move(duty.error()));
        for (const Limb limb : limb_candidates(event.piece, rules.double_pedal)) {
            if (!work.charge()) return out_of_work();
            auto claims = stroke_claims(event, *duty, limb, rules);
            if (!claims) return std::unexpected(std::move(claims.error()));
            // The stroke records its index in the full event list, not its position among the
            // required ones.
            variables[v].candidates[variables[v].count++] = {{*duty, index, limb}, *claims};
        }
    }
    return variables;
}

// Forces single-candidate strokes and forbids every conflicting pair of
// candidates, later stroke by later stroke.
std::expected<ImplicationGraph, DrumKitPlanError> implication_graph(
    std::span<const RequiredVariable> variables, std::span<const std::uint64_t> required,
    std::vector<std::uint8_t>& counts, const KitRules& rules, WorkCounter& work) {
    // The counts are an output too: the solver later needs them beside the graph.
    counts.assign(variables.size(), 0);
    for (std::size_t v = 0; v < variables.size(); ++v) {
        if (!work.charge()) return out_of_work();
        counts[v] = variables[v].count;
    }
    // Two literals per variable are reserved, even where only one candidate exists.
    ImplicationGraph graph{empty_adjacency_table(2 * variables.size()),
                           empty_adjacency_table(2 * variables.size())};
    for (std::size_t v = 0; v < variables.size(); ++v) {
        if (!work.charge()) return out_of_work();
        // A required stroke that no limb can play has no solution, so the search ends before any
        // pairs are compared.
        if (counts[v] == 0) return std::unexpected(DrumKitPlanError::no_witness(required[v]));
        // Having the absent second choice imply the first rules it out and forces the only real
        // candidate.
        if (counts[v] == 1 && !add_implication(graph, literal_of(v, 1), literal_of(v, 0), work)) {
            return out_of_work();
        }
    }
    // Each pair of strokes is visited once, with i below j. Two candidates of the same stroke need
    // no test, since just one of them is chosen.
    for (std::size_t j = 0; j < variables.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            for (std::size_t a = 0; a < variables[i].count; ++a) {
                for (std::size_t b = 0; b < variables[j].count; ++b) {
                    auto compatible =
                        claims_compatible(variables[j].candidates[b].claims,
                                          variables[i].candidates[a].claims, rules, work);
                    if (!compatible) return std::unexpected(std::move(compatible.error()));
                    if (*compatible) continue;
                    const Literal ia = literal_of(i, a);
                    const Literal jb = literal_of(j, b);
                    // A conflict says that choosing one means not choosing the other, and it is
                    // recorded in both directions. If literal 0 conflicts with literal 3, the
                    // edges are 0 to 2 and 3 to 1.
                    if (!add_implication(graph, ia, jb ^ 1u, work) ||
                        !add_implication(graph, jb, ia ^ 1u, work)) {
                        return out_of_work();
                    }
                }
            }
        }
    }
    return graph;
}

}  // namespace

std::vector<std::uint64_t> required_event_indices(std::span<const DrumEventClass> classes,
                                                  std::size_t event_count) {
    return indices_of_class(classes, event_count, DrumEventClass::Required);
}

std::vector<std::uint64_t> optional_event_indices(std::span<const DrumEventClass> classes,
                                                  std::size_t event_count) {
    return indices_of_class(classes, event_count, DrumEventClass::Optional);
}

// This order numbers the solver's variables, so it also affects which event is named when no
// assignment exists.
void required_event_order(std::vector<std::uint64_t>& indices, std::span<const DrumEvent> events) {
    sort_drum_event_indices_by_tick_piece(indices, events);
}

// Louder strokes come first and so get first claim on the free limbs. Equal velocities go to the
// earlier tick and then the lower index, which leaves no two entries tied.
void optional_event_order(std::vector<std::uint64_t>& indices, std::span<const DrumEvent> events) {
    stable_sort_by(indices, [events](std::uint64_t a, std::uint64_t b) {
        const DrumEvent& x = events[a];
        const DrumEvent& y = events[b];
        if (x.velocity != y.velocity) return x.velocity > y.velocity;
        if (x.tick != y.tick) return x.tick < y.tick;
        return a < b;
    });
}

// Puts strokes in playing order, since they were collected with required ones first and optional
// ones by loudness. The lower event index settles equal ticks.
void stroke_order(std::vector<LimbStroke>& strokes, std::span<const DrumEvent> events) {
    stable_sort_by(strokes, [events](const LimbStroke& a, const LimbStroke& b) {
        const std::uint64_t tick_a = events[a.event].tick;
        const std::uint64_t tick_b = events[b.event].tick;
        if (tick_a != tick_b) return tick_a < tick_b;
        return a.event < b.event;
    });
}

// Required strokes are fixed before optional ones are tried, so an optional stroke never displaces
// them. The plan fails if a required stroke cannot be played, the timeline overflows, or the
// budget runs out; optional strokes that do not fit are listed as omitted.
std::expected<DrumKitPlan, DrumKitPlanError> plan_drum_kit_limbs(const DrumKitLimits& limits,
                                                                 const sequencer::Song& song,
                                                                 std::span<const DrumEvent> events,
                                                                 float ceiling) {
    auto classes = validate_drum_kit_limits(limits, song, events, ceiling);
    if (!classes) return std::unexpected(std::move(classes.error()));
    const KitRules rules = kit_rules(limits, ceiling, song.ticks_per_quarter);
    // One counter runs through candidate building, graph, solver and optional placement, so work
    // spent early leaves less for later stages.
    WorkCounter work(limits.work_budget);

    std::vector<std::uint64_t> required = required_event_indices(*classes, events.size());
    required_event_order(required, events);
    std::vector<std::uint64_t> optional = optional_event_indices(*classes, events.size());
    optional_event_order(optional, events);

    auto variables = required_candidates(required, events, rules, work);
    if (!variables) return std::unexpected(std::move(variables.error()));
    std::vector<std::uint8_t> counts;
    auto graph = implication_graph(*variables, required, counts, rules, work);
    if (!graph) return std::unexpected(std::move(graph.error()));
    auto chosen = solve_limb_2sat(*graph, counts, work);
    if (!chosen) {
        // The solver names a variable, which the required list turns back into an event index for
        // the error.
        if (chosen.error().kind == SolverFailure::Kind::OutOfWork) return out_of_work();
        return std::unexpected(DrumKitPlanError::no_witness(required[chosen.error().variable]));
    }

    Placed placed;
    placed.strokes.reserve(events.size());
    placed.claims.reserve(events.size());
    for (std::size_t v = 0; v < variables->size(); ++v) {
        if (!work.charge()) return out_of_work();
        // The solver's answer is a candidate number for each variable. No further fit test is
        // needed here, because the graph already forbade the conflicting pairs.
        const Candidate& candidate = (*variables)[v].candidates[(*chosen)[v]];
        placed.add(candidate.stroke, candidate.claims);
    }

    std::vector<std::uint64_t> omitted;
    for (const std::uint64_t index : optional) {
        const DrumEvent& event = events[index];
        auto duty = hi_hat_duty(event, index, rules);
        if (!duty) {
            // A gesture the kit cannot make costs just this stroke. Other errors, such as an
            // interval overflow, end planning even though the stroke is optional.
            if (!is_gesture_refusal(duty.error())) return std::unexpected(std::move(duty.error()));
            omitted.push_back(index);
            continue;
        }
        bool fitted = false;
        // The first limb that fits is taken and never reconsidered, so the order of the limb list
        // is also the order of preference.
        for (const Limb limb : limb_candidates(event.piece, rules.double_pedal)) {
            if (!work.charge()) return out_of_work();
            auto claims = stroke_claims(event, *duty, limb, rules);
            if (!claims) return std::unexpected(std::move(claims.error()));
            auto fits = stroke_fits_placed(*claims, placed.claims, rules, work);
            if (!fits) return std::unexpected(std::move(fits.error()));
            // Adding the stroke at once makes the optional strokes after it compete with it as
            // well.
            if (*fits) {
                placed.add({*duty, index, limb}, *claims);
                fitted = true;
                break;
            }
        }
        if (!fitted) omitted.push_back(index);
    }

    // No events at all give a valid empty plan, but a score from which nothing could be placed is
    // an error.
    if (!events.empty() && placed.strokes.empty()) {
        return std::unexpected(DrumKitPlanError::nothing_playable());
    }
    DrumKitPlan plan;
    plan.strokes = std::move(placed.strokes);
    stroke_order(plan.strokes, events);
    // Omissions were gathered by loudness; callers receive them by ascending event index.
    sort_indices_ascending(omitted);
    plan.simplified = !omitted.empty();
    plan.omitted = std::move(omitted);
    plan.required_count = required.size();
    plan.work_used = work.used();
    return plan;
}

// Rebuilds duties and claims from the events and compares them with the plan, so a stored duty is
// not taken at face value. Work is counted afresh against the same limit, so the check itself can
// run out of budget.
std::expected<void, DrumKitPlanError> verify_drum_kit_plan(const DrumKitLimits& limits,
                                                           const sequencer::Song& song,
                                                           std::span<const DrumEvent> events,
                                                           const DrumKitPlan& plan, float ceiling) {
    auto classes = validate_drum_kit_limits(limits, song, events, ceiling);
    if (!classes) return std::unexpected(std::move(classes.error()));
    const KitRules rules = kit_rules(limits, ceiling, song.ticks_per_quarter);
    WorkCounter work(limits.work_budget);

    // One mark per event covers both strokes and omissions, which exposes an event listed twice or
    // in both lists.
    std::vector<bool> marked(events.size(), false);
    std::vector<StrokeClaims> placed;
    placed.reserve(plan.strokes.size());
    for (const LimbStroke& stroke : plan.strokes) {
        // The index comes from the plan and must be in range before it is used on the events or
        // the marks.
        if (stroke.event >= events.size()) {
            return std::unexpected(DrumKitPlanError::witness_rejected("event index"));
        }
        const DrumEvent& event = events[stroke.event];
        if (marked[stroke.event] ||
            !limb_candidates(event.piece, rules.double_pedal).contains(stroke.limb)) {
            return std::unexpected(
                DrumKitPlanError::witness_rejected("duplicate, limb, or hi-hat duty"));
        }
        auto duty = hi_hat_duty(event, stroke.event, rules);
        if (!duty) return std::unexpected(std::move(duty.error()));
        // The recorded duty must equal the recomputed one in full, including its start and end
        // ticks.
        if (*duty != stroke.hi_hat) {
            return std::unexpected(
                DrumKitPlanError::witness_rejected("duplicate, limb, or hi-hat duty"));
        }
        auto claims = stroke_claims(event, *duty, stroke.limb, rules);
        if (!claims) return std::unexpected(std::move(claims.error()));
        // Testing against the strokes already accepted covers each pair once, in whatever order
        // the plan lists them.
        auto fits = stroke_fits_placed(*claims, placed, rules, work);
        if (!fits) return std::unexpected(std::move(fits.error()));
        if (!*fits) {
            return std::unexpected(
                DrumKitPlanError::witness_rejected("recovery, travel, or hi-hat conflict"));
        }
        placed.push_back(*claims);
        marked[stroke.event] = true;
    }
    for (const std::uint64_t index : plan.omitted) {
        // The range test stands first because the other two index by this value. A required event
        // may not be omitted, so it can only be covered by a stroke.
        if (index >= events.size() || marked[index] ||
            (*classes)[index] != DrumEventClass::Optional) {
            return std::unexpected(
                DrumKitPlanError::witness_rejected("omitted required or duplicate event"));
        }
        marked[index] = true;
    }

    std::uint64_t required_count = 0;
    for (const DrumEventClass cls : *classes) {
        if (cls == DrumEventClass::Required) ++required_count;
    }
    bool all_marked = true;
    for (const bool m : marked) all_marked = all_marked && m;
    // With duplicates already ruled out, all events marked means each is either played or omitted.
    // The plan's own totals must also agree: with 10 required events, a recorded count of 9 is
    // rejected even if the strokes are right.
    const bool covered = all_marked && plan.work_used <= limits.work_budget &&
                         plan.required_count == required_count &&
                         plan.simplified == !plan.omitted.empty() &&
                         (events.empty() || !plan.strokes.empty());
    if (!covered) return std::unexpected(DrumKitPlanError::witness_rejected("score coverage"));
    return {};
}

}  // namespace arranger
