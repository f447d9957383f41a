#include "fret/phrase/alignment.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fret {

namespace {

constexpr std::uint64_t kInfinite = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kSide = kGuitarStrings + 1;

enum class Op : std::uint8_t { Start, Match, Drop, Add };

struct Cell {
    std::uint64_t cost = kInfinite;
    std::uint16_t movement = 0;
    std::uint8_t added = 0;
    std::uint8_t dropped = 0;
    Op op = Op::Start;
};

// Edit-distance table over the two note lists; cell (i, j) aligns a[0..i)
// with b[0..j).
struct Table {
    std::array<std::array<Cell, kSide>, kSide> cells{};
    std::size_t n = 0;
    std::size_t m = 0;

    const Cell& end() const { return cells[n][m]; }
};

[[noreturn]] void too_many_notes() {
    std::fprintf(stderr, "fret: a voicing has more than six sounding notes\n");
    std::abort();
}

Table fill_table(const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b,
                 const HeldStrings& held, const TransitionWeights& w) {
    if (a.size() > kGuitarStrings || b.size() > kGuitarStrings) too_many_notes();
    Table t;
    t.n = a.size();
    t.m = b.size();
    // Held notes seen before each position.
    std::array<int, kSide> ha{}, hb{};
    for (std::size_t i = 0; i < t.n; ++i) {
        ha[i + 1] = ha[i] + (a[i].string < kGuitarStrings && held[a[i].string] ? 1 : 0);
    }
    for (std::size_t j = 0; j < t.m; ++j) {
        hb[j + 1] = hb[j] + (b[j].string < kGuitarStrings && held[b[j].string] ? 1 : 0);
    }
    t.cells[0][0].cost = 0;
    for (std::size_t i = 0; i <= t.n; ++i) {
        for (std::size_t j = 0; j <= t.m; ++j) {
            if (i == 0 && j == 0) continue;
            if (ha[i] != hb[j]) continue;  // a held note must meet itself
            Cell& cell = t.cells[i][j];
            if (i >= 1 && j >= 1 && t.cells[i - 1][j - 1].cost != kInfinite) {
                const Cell& prev = t.cells[i - 1][j - 1];
                const int d = std::abs(int{b[j - 1].pitch} - int{a[i - 1].pitch});
                const std::uint64_t cost = prev.cost + std::uint64_t{w.voice_movement} * d;
                if (cost < cell.cost) {
                    cell = prev;
                    cell.cost = cost;
                    cell.movement = static_cast<std::uint16_t>(prev.movement + d);
                    cell.op = Op::Match;
                }
            }
            if (i >= 1 && t.cells[i - 1][j].cost != kInfinite) {
                const Cell& prev = t.cells[i - 1][j];
                const std::uint64_t cost = prev.cost + w.note_change;
                if (cost < cell.cost) {
                    cell = prev;
                    cell.cost = cost;
                    cell.dropped = static_cast<std::uint8_t>(prev.dropped + 1);
                    cell.op = Op::Drop;
                }
            }
            if (j >= 1 && t.cells[i][j - 1].cost != kInfinite) {
                const Cell& prev = t.cells[i][j - 1];
                const std::uint64_t cost = prev.cost + w.note_change;
                if (cost < cell.cost) {
                    cell = prev;
                    cell.cost = cost;
                    cell.added = static_cast<std::uint8_t>(prev.added + 1);
                    cell.op = Op::Add;
                }
            }
        }
    }
    return t;
}

[[noreturn]] void broken_alignment() {
    std::fprintf(stderr, "fret: the note alignment of a transition has no path\n");
    std::abort();
}

}  // namespace

HeldStrings held_strings(const Voicing& from, const Voicing& to) {
    HeldStrings held{};
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const SoundingPitch p = from.pitches[i];
        const SoundingPitch q = to.pitches[i];
        const StringState s = from.fingering[i];
        const StringState r = to.fingering[i];
        const bool same_state =
            s.kind == r.kind && (s.kind != StringKind::Fretted || s.fret == r.fret);
        held[i] = p.sounding && q.sounding && p.pitch == q.pitch && same_state;
    }
    return held;
}

VoiceAlignment align_voices(const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b,
                            const HeldStrings& held, const TransitionWeights& weights) {
    const Table t = fill_table(a, b, held, weights);
    const Cell& end = t.end();
    if (end.cost == kInfinite) broken_alignment();
    return VoiceAlignment{end.movement, end.added, end.dropped};
}

std::vector<AlignmentStep> alignment_steps(const std::vector<SoundingNote>& a,
                                           const std::vector<SoundingNote>& b,
                                           const HeldStrings& held,
                                           const TransitionWeights& weights) {
    const Table t = fill_table(a, b, held, weights);
    if (t.end().cost == kInfinite) broken_alignment();
    std::vector<AlignmentStep> steps;
    std::size_t i = t.n, j = t.m;
    while (i > 0 || j > 0) {
        switch (t.cells[i][j].op) {
            case Op::Match:
                steps.push_back(
                    {a[i - 1], b[j - 1],
                     static_cast<std::int16_t>(int{b[j - 1].pitch} - int{a[i - 1].pitch})});
                --i;
                --j;
                break;
            case Op::Drop:
                steps.push_back({a[i - 1], std::nullopt, std::nullopt});
                --i;
                break;
            case Op::Add:
                steps.push_back({std::nullopt, b[j - 1], std::nullopt});
                --j;
                break;
            case Op::Start:
                broken_alignment();
        }
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

}  // namespace fret
