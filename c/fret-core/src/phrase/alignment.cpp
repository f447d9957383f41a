/*
 * Finds the cheapest way to turn the notes of one voicing into those of the next by moving,
 * dropping or adding voices. A dynamic-programming table is filled from the empty prefixes upward,
 * then walked back from its last cell to recover the chosen operations. Both public alignment
 * functions use the same table and tie rules, so their totals and their steps describe the same
 * alignment. Strings held across the change restrict which cells can be reached.
 */
#include "fret/phrase/alignment.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fret {

namespace {

constexpr std::uint64_t kInfinite = std::numeric_limits<std::uint64_t>::max();
// One row and column more than there are strings, for the empty prefix.
constexpr std::size_t kSide = kGuitarStrings + 1;

enum class Op : std::uint8_t { Start, Match, Drop, Add };

// Edit-distance table over the two note lists; cell (i, j) aligns a[0..i)
// with b[0..j). Only costs and the reaching operations are kept: the counts
// of the chosen alignment follow from walking the operations back.
struct Table {
    std::array<std::array<std::uint64_t, kSide>, kSide> cost;
    std::array<std::array<Op, kSide>, kSide> op;
    std::size_t n = 0;
    std::size_t m = 0;
};

[[noreturn]] void too_many_notes() {
    std::fprintf(stderr, "fret: a voicing has more than six sounding notes\n");
    std::abort();
}

void fill_table(Table& t, const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b,
                const HeldStrings& held, const TransitionWeights& w) {
    // The tables have fixed size, so longer lists would write past their end.
    if (a.size() > kGuitarStrings || b.size() > kGuitarStrings) too_many_notes();
    t.n = a.size();
    t.m = b.size();
    // Held notes seen before each position.
    std::array<int, kSide> ha{}, hb{};
    for (std::size_t i = 0; i < t.n; ++i) {
        // The range test comes first, so a string index outside the guitar counts as not held
        // instead of reading past the array.
        ha[i + 1] = ha[i] + (a[i].string < kGuitarStrings && held[a[i].string] ? 1 : 0);
    }
    for (std::size_t j = 0; j < t.m; ++j) {
        hb[j + 1] = hb[j] + (b[j].string < kGuitarStrings && held[b[j].string] ? 1 : 0);
    }
    for (std::size_t i = 0; i <= t.n; ++i) {
        for (std::size_t j = 0; j <= t.m; ++j) {
            // The table starts uninitialised, so each cell in use is reset before it can be read
            // as a predecessor.
            t.cost[i][j] = kInfinite;
            t.op[i][j] = Op::Start;
            if (i == 0 && j == 0) {
                t.cost[0][0] = 0;
                continue;
            }
            // Dropping a held note, or matching it with one that is not held, would raise only one
            // of the two counts and land in a blocked cell. The counts can rise only together, so
            // held notes pair up in order.
            if (ha[i] != hb[j]) continue;  // a held note must meet itself
            std::uint64_t& cost = t.cost[i][j];
            Op& op = t.op[i][j];
            // An unreached predecessor must be skipped, because adding a weight to the maximum
            // value would wrap round to a small cost.
            if (i >= 1 && j >= 1 && t.cost[i - 1][j - 1] != kInfinite) {
                const int d = std::abs(int{b[j - 1].pitch} - int{a[i - 1].pitch});
                const std::uint64_t c = t.cost[i - 1][j - 1] + std::uint64_t{w.voice_movement} * d;
                if (c < cost) {
                    cost = c;
                    op = Op::Match;
                }
            }
            if (i >= 1 && t.cost[i - 1][j] != kInfinite) {
                const std::uint64_t c = t.cost[i - 1][j] + w.note_change;
                // The strict comparison leaves ties with the earlier option, in the order Match,
                // Drop, Add. With movement weight 1 and change weight 2, a shift of 4 semitones
                // costs 4 either way and stays a Match.
                if (c < cost) {
                    cost = c;
                    op = Op::Drop;
                }
            }
            if (j >= 1 && t.cost[i][j - 1] != kInfinite) {
                const std::uint64_t c = t.cost[i][j - 1] + w.note_change;
                if (c < cost) {
                    cost = c;
                    op = Op::Add;
                }
            }
        }
    }
}

[[noreturn]] void broken_alignment() {
    std::fprintf(stderr, "fret: the note alignment of a transition has no path\n");
    std::abort();
}

// Follows the operations from the end cell back to (0, 0), calling
// visit(op, i, j) for the operation that reached cell (i, j).
template <typename Visit>
void walk_back(const Table& t, Visit visit) {
    // Happens when the two lists contain different numbers of held notes, since the end cell is
    // then blocked.
    if (t.cost[t.n][t.m] == kInfinite) broken_alignment();
    std::size_t i = t.n, j = t.m;
    while (i > 0 || j > 0) {
        const Op op = t.op[i][j];
        if (op == Op::Start) broken_alignment();
        visit(op, i, j);
        // A Match steps back in both lists, a Drop only in the first and an Add only in the
        // second.
        if (op != Op::Add) --i;
        if (op != Op::Drop) --j;
    }
}

}  // namespace

HeldStrings held_strings(const Voicing& from, const Voicing& to) {
    HeldStrings held{};
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const SoundingPitch p = from.pitches[i];
        const SoundingPitch q = to.pitches[i];
        const StringState s = from.fingering[i];
        const StringState r = to.fingering[i];
        // The fret is compared only for fretted strings, as the other kinds are fully described by
        // their kind.
        const bool same_state =
            s.kind == r.kind && (s.kind != StringKind::Fretted || s.fret == r.fret);
        // The pitches must agree as well, because the same fret sounds differently if the two
        // voicings use different open pitches.
        held[i] = p.sounding && q.sounding && p.pitch == q.pitch && same_state;
    }
    return held;
}

VoiceAlignment align_voices(const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b,
                            const HeldStrings& held, const TransitionWeights& weights) {
    Table t;
    fill_table(t, a, b, held, weights);
    VoiceAlignment out;
    walk_back(t, [&](Op op, std::size_t i, std::size_t j) {
        switch (op) {
            case Op::Match:
                // Distances add up without sign, so moves of +2 and -3 give 5. Sums and counts do
                // not depend on order, so the backward walk needs no reversal here.
                out.movement = static_cast<std::uint16_t>(
                    out.movement + std::abs(int{b[j - 1].pitch} - int{a[i - 1].pitch}));
                break;
            case Op::Drop:
                out.dropped += 1;
                break;
            default:
                out.added += 1;
                break;
        }
    });
    return out;
}

std::vector<AlignmentStep> alignment_steps(const std::vector<SoundingNote>& a,
                                           const std::vector<SoundingNote>& b,
                                           const HeldStrings& held,
                                           const TransitionWeights& weights) {
    Table t;
    fill_table(t, a, b, held, weights);
    std::vector<AlignmentStep> steps;
    walk_back(t, [&](Op op, std::size_t i, std::size_t j) {
        switch (op) {
            case Op::Match:
                // Unlike the total in align_voices, the step keeps the sign: from 60 to 57 is -3.
                steps.push_back(
                    {a[i - 1], b[j - 1],
                     static_cast<std::int16_t>(int{b[j - 1].pitch} - int{a[i - 1].pitch})});
                break;
            case Op::Drop:
                steps.push_back({a[i - 1], std::nullopt, std::nullopt});
                break;
            default:
                steps.push_back({std::nullopt, b[j - 1], std::nullopt});
                break;
        }
    });
    // The walk runs from the last notes to the first, so the steps are turned round to follow the
    // input order.
    std::reverse(steps.begin(), steps.end());
    return steps;
}

}  // namespace fret
