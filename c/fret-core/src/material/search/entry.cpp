/*
 * Turns a voicing request into a ranked list of guitar fingerings. The request is checked first,
 * then the pitch classes that may sound are gathered so that impossible required notes fail early.
 * Each string next gets its own list of candidate states, and the traversal combines these lists
 * while a bounded heap collects the results. The heap is drained only after the traversal has
 * returned, so a cancelled search yields an error while a truncated one still yields what was
 * found.
 */
#include <algorithm>
#include <array>

#include "internal.hpp"

namespace fret {

namespace {

constexpr std::uint8_t kMaxSpan = 8;
constexpr std::uint64_t kMaxResults = 256;

bool has(const std::vector<std::uint8_t>& list, std::uint8_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool bounds_valid(const VoicingRequest& r) {
    if (r.lowest_fret > r.highest_fret || r.highest_fret > kMaxFret) return false;
    if (r.max_span > kMaxSpan) return false;
    if (r.min_sounding == 0 || r.min_sounding > kGuitarStrings) return false;
    if (r.max_results == 0 || r.max_results > kMaxResults) return false;
    // The highest fret must stay within 127 on every string, which lets evaluate_leaf narrow each
    // sum to a byte. An open pitch of 110 permits highest_fret 17 and no more.
    return std::all_of(r.open_pitches.begin(), r.open_pitches.end(),
                       [&](std::uint8_t open) { return int{open} + int{r.highest_fret} <= 127; });
}

bool is_fixed(ConstraintKind kind) {
    return kind == ConstraintKind::Muted || kind == ConstraintKind::Open ||
           kind == ConstraintKind::Fretted;
}

StringState fixed_state(const StringConstraint& c) {
    switch (c.kind) {
        case ConstraintKind::Open:
            return StringState::open();
        case ConstraintKind::Fretted:
            return StringState::fretted(c.fret);
        default:
            return StringState::muted();
    }
}

// Candidate states of one string, in search order.
std::vector<StringState> string_candidates(const VoicingRequest& r, std::size_t string,
                                           const std::array<bool, 12>& chord_tone) {
    const StringConstraint& c = r.string_constraints[string];
    // A pinned string has exactly one candidate, and its note is not filtered by chord tone here.
    if (is_fixed(c.kind)) return {fixed_state(c)};
    std::vector<StringState> out{StringState::muted()};
    const int open = r.open_pitches[string];
    for (int fret = 0; fret <= int{r.highest_fret}; ++fret) {
        // Fret 0 stays available whatever the window: with lowest_fret 5 and highest_fret 7 the
        // loop tries 0, 5, 6 and 7.
        if (fret >= 1 && fret < int{r.lowest_fret}) continue;
        const int pitch = open + fret;
        const auto pc = static_cast<std::uint8_t>(pitch % 12);
        // Wider than the final test, because whether a note ends up lowest or highest is known
        // only once all strings are set. evaluate_leaf then checks the role of each note.
        const bool wanted = chord_tone[pc] || pc == r.required_bass_class ||
                            pc == r.required_top_class ||
                            (r.exact_top_pitch && int{*r.exact_top_pitch} == pitch);
        if (!wanted) continue;
        out.push_back(fret == 0 ? StringState::open()
                                : StringState::fretted(static_cast<std::uint8_t>(fret)));
    }
    return out;
}

}  // namespace

std::expected<VoicingSearchOutcome, std::string> search_voicings_cancellable(
    const VoicingRequest& request, const CancelProbe& probe) {
    if (!bounds_valid(request)) {
        return std::unexpected(std::string("Invalid physical voicing search bounds"));
    }

    // Material that may sound: chord tones, the required outer classes and
    // whatever the pinned strings sound.
    std::vector<std::uint8_t> allowed = request.chord_tones;
    if (request.required_bass_class != kNoPitchClass)
        allowed.push_back(request.required_bass_class);
    if (request.required_top_class != kNoPitchClass) allowed.push_back(request.required_top_class);
    if (request.exact_top_pitch) allowed.push_back(*request.exact_top_pitch % 12);
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const StringConstraint& c = request.string_constraints[i];
        const int open = request.open_pitches[i];
        if (c.kind == ConstraintKind::Open) {
            allowed.push_back(static_cast<std::uint8_t>(open % 12));
        } else if (c.kind == ConstraintKind::Fretted) {
            // Fret 0 is refused even when the window starts at 0, since an open string has its own
            // constraint kind.
            if (c.fret < 1 || c.fret < request.lowest_fret || c.fret > request.highest_fret) {
                return std::unexpected(std::string("A pinned fret lies outside the hand window"));
            }
            // An open pitch of 40 pinned at fret 3 gives 43, which is class 7.
            allowed.push_back(static_cast<std::uint8_t>((open + int{c.fret}) % 12));
        }
    }
    for (std::uint8_t pc : request.required) {
        if (!has(allowed, pc)) {
            return std::unexpected(std::string("Required notes are outside the allowed material"));
        }
    }

    detail::SearchPlan plan;
    // The plan borrows the request, so it must not outlive this call.
    plan.request = &request;
    for (std::uint8_t pc : request.chord_tones) {
        // Larger values have no slot in the 12-entry table.
        if (pc < 12) plan.chord_tone[pc] = true;
    }
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        plan.candidates[i] = string_candidates(request, i, plan.chord_tone);
    }

    detail::ResultHeap heap(request.max_results);
    detail::TraversalCounters counters;
    detail::traverse_voicings(plan, probe, heap, counters);
    // Checked before the heap is read, so partial results of a cancelled search are dropped.
    if (counters.cancelled) return std::unexpected(std::string("Voicing search cancelled"));

    VoicingSearchOutcome outcome;
    outcome.voicings = heap.take_sorted();
    outcome.leaves_evaluated = counters.leaves;
    outcome.nodes_visited = counters.nodes;
    outcome.truncated = counters.truncated;
    return outcome;
}

std::expected<VoicingSearchOutcome, std::string> search_voicings(const VoicingRequest& request) {
    return search_voicings_cancellable(request, CancelProbe{});
}

}  // namespace fret
