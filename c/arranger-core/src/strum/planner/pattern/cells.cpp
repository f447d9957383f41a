/*
 * Plans when the strokes of one chord fall. strum_pattern_cells draws a one-bar pattern of eighths
 * for a family from the seed and the bar number. plan_chord_attacks walks the bars the chord
 * covers, shifts each cell by the groove feel, drops those that do not fit, and may add an
 * optional turnaround stroke at the end of a four-bar group or of the song. The attacks come out
 * in tick order with no tick twice. A turnaround without room is reported as an omission instead.
 */
#include "arranger/strum/planner/pattern/cells.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"
#include "rhythm/feel/groove.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {
namespace {

using sequencer::PlaybackInstruction;

// The row draw and the turnaround draw start from the same seed; a salt for each keeps them apart.
constexpr std::uint64_t kRowSalt = 0x242920A9A2A3AAA8ULL;
constexpr std::uint64_t kTurnaroundSalt = 0x23AAA324800000ULL;
constexpr std::uint8_t kFamilies = 9;

// One half-bar item: position 0..=3 in eighths; flags bit 0 an up-stroke, a
// value of 2 or more a partial stroke.
struct Item {
    std::uint8_t position = 0;
    // So 0 is a full down-stroke, 1 a full up-stroke, 2 a partial down-stroke and 3 a partial
    // up-stroke.
    std::uint8_t flags = 0;
};

struct List {
    std::array<Item, 4> items{};
    std::uint8_t count = 0;
};

// Takes at most four items. A fifth would index past the array, which is a compile error in the
// constexpr tables below.
constexpr List list(std::initializer_list<Item> items) {
    List out;
    for (const Item& item : items) out.items[out.count++] = item;
    return out;
}

// The four half-bar lists of every family.
constexpr std::array<std::array<List, 4>, kFamilies> kLists{{
    // 0 pop
    {list({{0, 0}, {2, 0}}), list({{0, 0}, {2, 0}, {3, 1}}), list({{0, 0}, {1, 3}, {3, 1}}),
     list({{0, 0}, {1, 1}, {2, 0}, {3, 3}})},
    // 1 rock
    {list({{0, 0}, {2, 0}}), list({{0, 0}, {2, 0}, {3, 3}}), list({{0, 0}, {1, 3}, {2, 0}}),
     list({{0, 0}, {1, 1}, {3, 1}})},
    // 2 blues
    {list({{0, 0}, {1, 1}, {2, 0}}), list({{0, 0}, {2, 0}, {3, 1}}), list({{0, 0}, {1, 3}, {3, 1}}),
     list({{0, 0}, {2, 2}})},
    // 3 funk
    {list({{1, 1}, {3, 2}}), list({{1, 1}}), list({{1, 1}, {2, 2}, {3, 3}}),
     list({{1, 1}, {3, 1}})},
    // 4 jazz
    {list({{1, 1}}), list({{1, 0}, {3, 3}}), list({{1, 1}, {3, 2}}), list({{1, 0}})},
    // 5 folk and country
    {list({{0, 0}, {2, 2}}), list({{0, 0}, {2, 0}, {3, 1}}), list({{0, 0}, {1, 3}, {2, 0}}),
     list({{0, 0}, {3, 3}})},
    // 6 reggae and ska
    {list({{1, 1}, {3, 1}}), list({{1, 1}}), list({{1, 1}, {3, 3}}), list({{1, 1}, {3, 2}})},
    // 7 bossa nova
    {list({{0, 0}, {3, 1}}), list({{0, 0}, {2, 2}, {3, 1}}), list({{0, 0}, {1, 3}, {3, 1}}),
     list({{0, 0}, {2, 3}})},
    // 8 other
    {list({{0, 0}}), list({{0, 0}, {3, 3}}), list({{0, 0}, {2, 2}}), list({{0, 0}, {1, 3}})},
}};

// Selection rows: per bar of a four-bar group, (first-half list, second-half list).
constexpr std::array<std::array<std::array<std::uint8_t, 2>, 4>, 8> kRows{{
    {{{0, 0}, {0, 0}, {0, 2}, {3, 1}}},
    {{{0, 1}, {0, 1}, {2, 1}, {3, 0}}},
    {{{0, 2}, {0, 2}, {1, 2}, {3, 1}}},
    {{{1, 0}, {1, 0}, {1, 3}, {2, 0}}},
    {{{1, 2}, {1, 2}, {0, 3}, {2, 2}}},
    {{{2, 0}, {2, 0}, {3, 1}, {0, 2}}},
    {{{2, 1}, {2, 1}, {3, 2}, {1, 3}}},
    {{{3, 0}, {3, 0}, {0, 2}, {1, 1}}},
}};

// Anchors per family: (eighth, accent).
struct Anchor {
    // Counted over the whole bar, 0..=7, unlike Item::position, which starts again in each half.
    std::uint8_t eighth = 0;
    std::uint8_t accent = 0;
};
struct Anchors {
    std::array<Anchor, 2> items{};
    // Items beyond the count are filler. The last family has a count of 1; if its second item were
    // read too, it would replace the accent on eighth 0, because the search keeps the last match.
    std::uint8_t count = 0;
};
constexpr Anchors kSharedAnchors{{{{0, 1}, {4, 1}}}, 2};
constexpr std::array<Anchors, kFamilies> kAnchors{{
    kSharedAnchors,           // pop
    kSharedAnchors,           // rock
    kSharedAnchors,           // blues
    {{{{1, 1}, {5, 1}}}, 2},  // funk
    {{{{1, 0}, {5, 1}}}, 2},  // jazz
    {{{{0, 1}, {4, 1}}}, 2},  // folk and country
    {{{{1, 1}, {5, 1}}}, 2},  // reggae and ska
    {{{{0, 1}, {4, 0}}}, 2},  // bossa nova
    {{{{0, 1}, {0, 0}}}, 1},  // other
}};

// The configured feel wins over the style's own, and straight is used when neither is set, so the
// result is never kNone.
rhythm::Feel strum_feel(const GuitarRole& role) {
    if (role.configuration.feel.kind != rhythm::Feel::kNone) return role.configuration.feel;
    const rhythm::Feel style = role.manifest.engine.groove_feel;
    if (style.kind != rhythm::Feel::kNone) return style;
    return {rhythm::Feel::kStraight, 1.0f};
}

bool is_comping(const PlaybackInstruction& instruction) {
    return instruction.part == sequencer::InstructionPart::Comping;
}

// The end is exclusive: an instruction that ends at tick 960 does not contain 960, so a stroke may
// fall exactly there.
bool comping_contains(const sequencer::Song& song, std::uint64_t tick) {
    return std::any_of(song.playback_instructions.begin(), song.playback_instructions.end(),
                       [&](const PlaybackInstruction& i) {
                           return is_comping(i) && i.start_tick <= tick && tick < i.end_tick;
                       });
}

}  // namespace

std::vector<StrumCell> strum_pattern_cells(std::uint8_t family, std::uint64_t seed,
                                           std::uint64_t bar) {
    if (family >= kFamilies) std::abort();  // the family policy never yields one
    // Dropping the low two bits gives the four bars of a group the same draw, so they read one row
    // together. Bar 6 belongs to group 1 and takes the third pair of that row.
    const std::uint64_t row = pick(draw_key(seed, kRowSalt, bar >> 2), 8);
    const auto& pair = kRows[row][bar % 4];
    const Anchors& anchors = kAnchors[family];
    std::vector<StrumCell> cells;
    for (std::size_t half = 0; half < 2; ++half) {
        const List& items = kLists[family][pair[half]];
        for (std::uint8_t i = 0; i < items.count; ++i) {
            const Item item = items.items[i];
            StrumCell cell;
            cell.up = item.flags & 1;
            // The second half starts at eighth 4, so position 3 there becomes eighth 7.
            cell.eighth = static_cast<std::uint8_t>(item.position + 4 * half);
            const Anchor* anchor = nullptr;
            for (std::uint8_t a = 0; a < anchors.count; ++a) {
                if (anchors.items[a].eighth == cell.eighth) anchor = &anchors.items[a];
            }
            // An anchor adds no cell; it changes one the list already has. That cell becomes a
            // full stroke whatever its flags say, takes the anchor's accent, and is later kept
            // even when it comes late in the window.
            if (anchor) {
                cell.partial = 0;
                cell.accent = anchor->accent;
                cell.anchored = 1;
            } else {
                cell.partial = item.flags >= 2 ? 1 : 0;
            }
            cells.push_back(cell);
        }
    }
    return cells;
}

std::expected<std::vector<StrumAttack>, GuitarCaptureError> plan_chord_attacks(
    const sequencer::Song& song, const HarmonicEntry& entry, const GuitarRole& role,
    std::uint64_t window_end, std::uint64_t chord_sweep, std::vector<OptionalOmission>& omissions) {
    auto clock = prepare_ordinary_guitar_clock(song);
    if (!clock) return std::unexpected(clock.error());

    const rhythm::Feel feel = strum_feel(role);
    const GuitarConfiguration& configuration = role.configuration;
    const std::uint64_t ppq = song.ticks_per_quarter;
    // Converted at the style's highest tempo, where a millisecond spans the most ticks, so the
    // gate is long enough at slower tempos too.
    const std::uint64_t gate =
        ms_to_ticks_ceil(configuration.min_gate_ms, role.manifest.maximum_bpm, ppq);
    // The last tick from which a full sweep plus the gate still fits before the window ends. A
    // window end of 1920 with a sweep of 40 and a gate of 60 gives 1820. Saturation stops at 0
    // when the window is shorter than that.
    const std::uint64_t latest = base::sat_sub(window_end, base::sat_add(chord_sweep, gate));
    const std::uint64_t s = entry.start_tick;
    const std::uint64_t e = entry.end_tick;
    if (s > e || e > clock->length_ticks()) {
        return std::unexpected(GuitarCaptureError::song(
            sequencer::TimingError::invalid_range(s, e, clock->length_ticks()).to_string()));
    }
    const std::uint16_t meter = rhythm::feel_meter(4, 4);
    // Works on a tick measured from the start of the bar, so its result can be compared with the
    // span's offset in the bar.
    const auto felt = [&](std::uint64_t tick) -> std::expected<std::uint64_t, GuitarCaptureError> {
        auto placed = rhythm::apply_feel_to_tick(feel, tick, ppq, meter);
        if (!placed) return std::unexpected(GuitarCaptureError::song(placed.error().to_string()));
        return *placed;
    };

    std::vector<StrumAttack> attacks;
    std::vector<OptionalOmission> missed;
    sequencer::ClockSpanWalk walk(*clock, s, e);
    while (const auto span = sequencer::next_clock_span(walk)) {
        const std::uint64_t bar = span->bar_ordinal;
        const std::uint64_t offset = span->offset_in_bar;
        for (const StrumCell& cell : strum_pattern_cells(role.texture, configuration.seed, bar)) {
            // Multiplying before halving keeps the precision: eighth 3 at 480 ticks per quarter
            // gives 720.
            const auto position = felt(cell.eighth * ppq / 2);
            if (!position) return std::unexpected(position.error());
            // A span may begin inside a bar, and cells before that point are not part of it. With
            // an offset of 960 a cell at 720 is skipped, while one at 1200 lands 240 ticks into
            // the span.
            if (*position < offset) continue;
            const std::uint64_t t = span->start_tick + *position - offset;
            if (t >= e || t >= span->end_tick || t < s) continue;
            if (comping_contains(song, t)) continue;
            // Only unanchored strokes are dropped for being late. An anchored one is kept, and
            // build_strum_score fails if it then finds no room for it.
            if (!cell.anchored && t > latest) continue;
            attacks.push_back({t, cell.up, cell.partial, cell.accent, 0});
        }

        // A turnaround needs a fill above 0 and a place to close: the last bar of a four-bar
        // group, or a span that reaches the end of the song.
        if (!(configuration.fill > 0.0f) ||
            !(bar % 4 == 3 || span->end_tick == song.length_ticks)) {
            continue;
        }
        const double u = seeded_unit(configuration.seed, kTurnaroundSalt, bar);
        // The threshold runs from 0.25 to 0.9 as u goes from 0 to 1. A fill below 0.25 never
        // passes, and a fill of 0.5 passes while u is at most about 0.38.
        if (!(static_cast<double>(configuration.fill) >= u * 0.65 + 0.25)) continue;
        const auto position = felt(7 * ppq / 2);
        if (!position) return std::unexpected(position.error());
        if (*position < offset) continue;
        const std::uint64_t t = span->start_tick + *position - offset;
        if (t >= span->end_tick || t < s || t >= e) continue;
        // A pattern stroke already on this tick stays as it is, and the turnaround is not counted
        // as an omission.
        if (std::any_of(attacks.begin(), attacks.end(),
                        [&](const StrumAttack& a) { return a.tick == t; })) {
            continue;
        }
        if (t > latest || comping_contains(song, t)) {
            // Held back in a local list, so that a call which fails later leaves the caller's
            // omissions untouched.
            missed.push_back(
                {entry.identity,
                 "optional turnaround does not fit the authored preparation/control rest", t});
            continue;
        }
        // A partial up-stroke without accent. The final 1 marks it optional, which lets
        // build_strum_score leave it out instead of failing.
        attacks.push_back({t, 1, 1, 0, 1});
    }

    // std::unique compares only neighbours and keeps the first of equals, so the list must be
    // sorted first. A stable sort means that when two strokes share a tick, the one added first
    // survives.
    base::stable_merge_sort(
        attacks, [](const StrumAttack& a, const StrumAttack& b) { return a.tick < b.tick; });
    attacks.erase(
        std::unique(attacks.begin(), attacks.end(),
                    [](const StrumAttack& a, const StrumAttack& b) { return a.tick == b.tick; }),
        attacks.end());

    if (attacks.empty()) {
        // No attacks is a valid result only when a single comping instruction covers the whole
        // chord. Several that cover it between them do not count.
        const bool rested =
            std::any_of(song.playback_instructions.begin(), song.playback_instructions.end(),
                        [&](const PlaybackInstruction& i) {
                            return is_comping(i) && i.start_tick <= s && i.end_tick >= e;
                        });
        if (!rested) {
            return std::unexpected(GuitarCaptureError::chord(
                entry.identity, entry.chord,
                "harmonic span contains no admitted metric guitar attack; unsupported short/phase "
                "placement"));
        }
    }
    omissions.insert(omissions.end(), missed.begin(), missed.end());
    return attacks;
}

}  // namespace arranger
