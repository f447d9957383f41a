// The fretboard search against a brute-force search and a checker written
// from the playing rules alone.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/fretboard/solving.hpp"
#include "arranger/bassline/line.hpp"
#include "base/digest.hpp"
#include "base/mix.hpp"
#include "fixtures.hpp"
#include "golden/golden.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// Open-string pitches as MIDI note numbers, lowest string first. Each fret adds a semitone, so
// twelve frets on the top string reach 43 + 12 = 55.
constexpr int kOpenStrings[4] = {28, 33, 38, 43};

// One round's playing conditions. The brute-force search and the checker read the same record that
// supplies the solver's arguments, so all of them work under equal limits.
struct Setting {
    BassHandLimits limits;
    std::uint16_t ticks_per_quarter = 960;
    float tempo = 120.0f;
    std::uint16_t release_ms = 0;
    std::uint8_t gate = 100;
    bool motion = true;
};

// Converts milliseconds to ticks, rounding up so that a required time is never shortened. At 120
// BPM and 960 ticks per quarter, 10 ms is 19.2 ticks and becomes 20.
std::uint64_t ticks_up(double ms, const Setting& s) {
    return static_cast<std::uint64_t>(
        std::ceil(ms * static_cast<double>(s.tempo) * s.ticks_per_quarter / 60000.0));
}

struct Hand {
    int string;  // 0-based
    int fret;
    int anchor;
    int option;  // 0 or 1
    int pitch() const { return kOpenStrings[string] + fret; }
};

// Every way to play `pitch` (or any note of its class within 28..=55).
std::vector<Hand> hands_for(int written, const Setting& s) {
    // With octave_free at 0, pitch 28 can only be the open lowest string, which still yields 24
    // hands: twelve anchors times two options.
    std::vector<Hand> hands;
    for (int string = 0; string < 4; ++string) {
        for (int fret = 0; fret <= 12; ++fret) {
            const int pitch = kOpenStrings[string] + fret;
            if (pitch % 12 != written % 12) continue;
            if (s.limits.octave_free == 0 && pitch != written) continue;
            for (int anchor = 1; anchor <= 12; ++anchor) {
                // An open string leaves the hand free to rest at any anchor. A fretted note must
                // lie within hand_width frets counted from the anchor.
                if (fret != 0 && (fret < anchor || fret >= anchor + s.limits.hand_width)) continue;
                for (int option = 0; option < 2; ++option) {
                    hands.push_back({string, fret, anchor, option});
                }
            }
        }
    }
    return hands;
}

// The cost of moving from a to b between notes e and f, or none. The
// realized end of e is also returned through `release`.
std::optional<std::uint64_t> step_cost(const Setting& s, const BassEvent& e, const Hand& a,
                                       const BassEvent& f, const Hand& b, std::uint64_t* release) {
    // r is the interval actually played and w the written one. They differ when octave_free moved
    // a note to another octave.
    const int r = b.pitch() - a.pitch();
    const int w = int(*f.pitch) - int(*e.pitch);
    // Roles add limits on top of the general leap. After role 5 the played step is at most two
    // semitones; next to role 4 a written interval of up to 7 may not grow beyond 7; next to role
    // 2 a written octave must keep its size and direction.
    if (s.motion) {
        if (e.role == 5 && std::abs(r) > 2) return std::nullopt;
        if ((e.role == 4 || f.role == 4) && std::abs(w) <= 7 && std::abs(r) > 7) {
            return std::nullopt;
        }
        if ((e.role == 2 || f.role == 2) && std::abs(w) == 12 && r != w) return std::nullopt;
    }
    if (std::abs(r) > s.limits.leap) return std::nullopt;
    const bool same = a.option == b.option;
    const int strings = std::abs(a.string - b.string);
    // Measured from onset to onset. Repeating the same option needs repeat_ms, changing it needs
    // attack_ms, and each string crossed adds crossing_ms.
    const double onset_ms =
        (same ? s.limits.repeat_ms : s.limits.attack_ms) + double(s.limits.crossing_ms) * strings;
    if (f.tick - e.tick < ticks_up(onset_ms, s)) return std::nullopt;
    const int frets = std::abs(a.anchor - b.anchor);
    const std::uint64_t shift = ticks_up(double(s.limits.shift_ms) * frets, s);
    // The unsigned differences below require that e ends no later than f starts; otherwise they
    // would wrap to huge values. random_line guarantees this by never making a note longer than
    // its gap.
    const std::uint64_t end = e.tick + e.duration_ticks;
    std::uint64_t needed = 0;
    // After an open string the hand can move from the onset of e. After a fretted note it has to
    // wait for the end, unless the note is cut short.
    if (a.fret == 0) {
        if (shift > f.tick - e.tick) return std::nullopt;
    } else if (shift > f.tick - end) {
        // If the shift takes 100 ticks and only 60 are free, the note must give up 40. The
        // allowance is rounded down (32 ms at 120 BPM is 61.44, so 61) and the kept part is
        // rounded up, so both roundings favour the note's length.
        needed = shift - (f.tick - end);
        const auto allowance = static_cast<std::uint64_t>(std::floor(
            double(s.ticks_per_quarter) * double(s.tempo) * double(s.release_ms) / 60000.0));
        const std::uint64_t keep = (e.duration_ticks * s.gate + 99) / 100;
        if (needed > allowance || needed > e.duration_ticks - keep) return std::nullopt;
    }
    if (release) *release = needed;
    // An open string that fails this test has already returned above, so the extra point is
    // charged exactly when the note was shortened.
    const bool shifted_late = a.fret != 0 ? shift > f.tick - end : shift > f.tick - e.tick;
    // Moving two frets and one string with the same option and no shortening costs 40 + 5 + 2 =
    // 47.
    return std::uint64_t(20 * frets + 5 * strings + (same ? 2 : 0) + (shifted_late ? 1 : 0));
}

// An octave away from the written pitch costs 120000, while one step costs at most 20 * 11 + 15 +
// 2 + 1 = 238. In the short brute-force lines, keeping the register therefore outweighs any saving
// in movement.
std::uint64_t own_cost(const Hand& h, const BassEvent& note) {
    return 10000u * std::uint64_t(std::abs(h.pitch() - int(*note.pitch)));
}

// Least total over every feasible choice of hands, all notes kept.
std::optional<std::uint64_t> brute_force(const Setting& s, const std::vector<BassEvent>& line) {
    std::vector<std::vector<Hand>> choices;
    for (const BassEvent& event : line) choices.push_back(hands_for(*event.pitch, s));
    std::optional<std::uint64_t> best;
    std::vector<Hand> path;
    // Tries every combination depth first without pruning, which is only affordable for a few
    // notes. The lambda receives itself as a parameter so that it can recurse.
    const auto walk = [&](auto&& self, std::size_t k, std::uint64_t total) -> void {
        if (k == line.size()) {
            if (!best || total < *best) best = total;
            return;
        }
        for (const Hand& h : choices[k]) {
            std::uint64_t next = total + own_cost(h, line[k]);
            if (k == 0) {
                // The first note has no step before it and pays its anchor instead, which favours
                // low positions. check_solution charges the same amount.
                next += std::uint64_t(h.anchor);
            } else {
                const auto step = step_cost(s, line[k - 1], path.back(), line[k], h, nullptr);
                // An impossible step drops every continuation through this hand. If all paths end
                // this way, best stays empty and the line counts as unplayable.
                if (!step) continue;
                next += *step;
            }
            path.push_back(h);
            self(self, k + 1, next);
            path.pop_back();
        }
    };
    walk(walk, 0, 0);
    return best;
}

// Checks a solved line against the rules and returns its total cost.
std::uint64_t check_solution(const Setting& s, const std::vector<BassEvent>& input,
                             const std::vector<BassEvent>& realized,
                             const BassReachability& result) {
    EXPECT_EQ(realized.size(), result.positions.size());
    std::uint64_t total = 0;
    std::vector<std::uint64_t> omitted;
    // Inputs skipped between two positions, and those left after the last one, are the omitted
    // notes. Rebuilding that list here checks the solver's own.
    std::size_t next_input = 0;
    std::uint64_t shifts = 0;
    for (std::size_t k = 0; k < result.positions.size(); ++k) {
        const BassPosition& p = result.positions[k];
        for (; next_input < p.input_index; ++next_input) omitted.push_back(next_input);
        next_input = p.input_index + 1;
        EXPECT_EQ(p.output_index, k);
        EXPECT_EQ(p.start_tick, input[p.input_index].tick);
        // The solver numbers strings from 1, and only the parity of its technique option matters
        // to these rules.
        const Hand h{p.state.string_number - 1, p.state.fret, p.state.anchor,
                     p.state.technique_option % 2};
        EXPECT_EQ(h.pitch(), p.state.pitch);
        EXPECT_EQ(realized[k].pitch, std::optional<std::uint8_t>(p.state.pitch));
        EXPECT_EQ(p.state.fretted, p.state.fret > 0 ? 1 : 0);
        EXPECT_TRUE(p.state.fret == 0 || (p.state.anchor <= p.state.fret &&
                                          p.state.fret < p.state.anchor + s.limits.hand_width));
        total += own_cost(h, input[p.input_index]);
        if (k == 0) {
            total += p.state.anchor;
            continue;
        }
        const BassPosition& q = result.positions[k - 1];
        const Hand g{q.state.string_number - 1, q.state.fret, q.state.anchor,
                     q.state.technique_option % 2};
        std::uint64_t release = 0;
        // The step joins neighbouring kept notes, even across omitted ones. It uses the input
        // durations, so the release it returns can be compared with how much the solver really
        // cut.
        const auto step = step_cost(s, input[q.input_index], g, input[p.input_index], h, &release);
        EXPECT_TRUE(step.has_value()) << "pair " << k - 1 << "->" << k;
        // A failed EXPECT does not stop the test, so this keeps the empty optional from being
        // read.
        if (!step) continue;
        total += *step;
        EXPECT_EQ(realized[k - 1].duration_ticks, input[q.input_index].duration_ticks - release);
        if (q.state.anchor != p.state.anchor) ++shifts;
    }
    for (; next_input < input.size(); ++next_input) omitted.push_back(next_input);
    EXPECT_EQ(result.omitted, omitted);
    EXPECT_EQ(result.position_shifts, shifts);
    for (std::uint64_t index : omitted) {
        const BassEvent& event = input[index];
        EXPECT_TRUE(event.accent == 0 && (event.role == 4 || event.role == 5 || event.role == 6))
            << "required note " << index << " omitted";
    }
    return total;
}

// A repeatable number source: the same seed gives the same lines on every run. Adding or
// reordering draws changes everything drawn later, including the golden line. n must not be zero.
struct Draw {
    std::uint64_t state;
    std::uint64_t next(std::uint64_t n) {
        state = base::mix(state + 0x9E3779B97F4A7C15ull);
        return state % n;
    }
};

std::vector<BassEvent> random_line(Draw& draw, std::size_t count, bool all_required,
                                   std::uint64_t shortest_gap = 0) {
    static constexpr std::uint64_t kGaps[] = {60, 90, 120, 160, 240, 480};
    static constexpr std::uint8_t kRequiredRoles[] = {0, 1, 2, 3};
    std::vector<BassEvent> line;
    std::uint64_t tick = 0;
    int pitch = 28 + int(draw.next(28));
    for (std::size_t i = 0; i < count; ++i) {
        // A shortest_gap of 160 lifts the gaps of 60, 90 and 120 to 160, which leaves long lines
        // more time to be played.
        const std::uint64_t gap = std::max(kGaps[draw.next(6)], shortest_gap);
        // About one note in three loses a third of its gap, for example 80 ticks instead of 120,
        // leaving a rest in which the hand can shift.
        BassEvent event = testing::bass(tick, static_cast<std::uint8_t>(pitch), 0,
                                        gap - (draw.next(3) == 0 ? gap / 3 : 0));
        // Optional notes (passing, ghost) come unaccented.
        static constexpr std::uint8_t kAnyRoles[] = {0, 1, 3, 4, 6};
        event.role = all_required ? kRequiredRoles[draw.next(4)] : kAnyRoles[draw.next(5)];
        // The draw comes before the role test so that each note uses it up whatever its role.
        // Swapping the operands would change every later value.
        event.accent = draw.next(4) == 0 && event.role < 4 ? 1 : 0;
        line.push_back(event);
        tick += gap;
        pitch = std::clamp(pitch + int(draw.next(15)) - 7, 28, 55);
    }
    return line;
}

TEST(BassFretboardExhaustive, SmallRequiredLinesMatchABruteForceSearch) {
    Draw draw{20};
    int solved = 0;
    int refused = 0;
    for (int round = 0; round < 240; ++round) {
        Setting s;
        s.limits =
            round % 3 == 0 ? kStandardBassHandSettings.acoustic : kStandardBassHandSettings.plucked;
        s.limits.octave_free = static_cast<std::uint8_t>(round % 2);
        s.tempo = 60.0f + 20.0f * float(draw.next(13));
        // Rounds with remainder 0 forbid shortening through a zero allowance, and those with
        // remainder 1 through a gate of 100 that keeps the whole note. The other rounds allow
        // both.
        s.release_ms = round % 4 == 0 ? 0 : 32;
        s.gate = round % 4 == 1 ? 100 : 50;
        s.motion = round % 5 != 0;
        // Two to four notes, few enough for the exhaustive search.
        const std::vector<BassEvent> line = random_line(draw, 2 + draw.next(3), true);
        sequencer::Song song = testing::bare_song(4, s.tempo);
        std::vector<BassEvent> events = line;
        const auto result = solve_bass_fretboard_reachability(s.limits, song, events, s.release_ms,
                                                              s.gate, s.motion, s.tempo);
        const std::optional<std::uint64_t> best = brute_force(s, line);
        ASSERT_EQ(result.has_value(), best.has_value()) << "round " << round;
        if (!result) {
            EXPECT_EQ(result.error().kind, BassFretboardError::Kind::RequiredNoteUnreachable);
            // A refusal must leave the caller's events unchanged.
            EXPECT_EQ(events, line);
            ++refused;
            continue;
        }
        ++solved;
        // One comparison covers two claims: the solution obeys the rules, and its cost equals the
        // minimum found by brute force.
        EXPECT_EQ(check_solution(s, line, events, *result), *best) << "round " << round;
    }
    // Both outcomes are exercised.
    EXPECT_GT(solved, 60);
    EXPECT_GT(refused, 10);
}

TEST(BassFretboardExhaustive, EveryRealizedPairOfLongLinesIsPlayable) {
    Draw draw{7};
    int solved = 0;
    for (int round = 0; round < 40; ++round) {
        Setting s;
        s.limits = kStandardBassHandSettings.plucked;
        // The song runs at 120 BPM, but the solver gets 160 as its tempo ceiling, so the checker
        // also has to measure times at 160.
        s.tempo = 160.0f;
        s.release_ms = 32;
        s.gate = 50;
        const std::vector<BassEvent> line = random_line(draw, 200, false, 160);
        sequencer::Song song = testing::bare_song(64, 120.0f);
        std::vector<BassEvent> events = line;
        const auto result = solve_bass_fretboard_reachability(s.limits, song, events, s.release_ms,
                                                              s.gate, true, s.tempo);
        if (!result) {
            EXPECT_EQ(result.error().kind, BassFretboardError::Kind::RequiredNoteUnreachable);
            continue;
        }
        // The returned total is ignored, since 200 notes are too many for a brute-force minimum.
        // Only playability, the omissions and the shortenings are verified.
        check_solution(s, line, events, *result);
        ++solved;
    }
    EXPECT_GT(solved, 20);
}

TEST(BassFretboardExhaustive, GoldenSolution) {
    Draw draw{2026};
    const std::vector<BassEvent> line = random_line(draw, 400, false, 160);
    sequencer::Song song = testing::bare_song(64, 120.0f);
    std::vector<BassEvent> events = line;
    const auto result = solve_bass_fretboard_reachability(kStandardBassHandSettings.plucked, song,
                                                          events, 32, 50, true, 240.0f);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    // The listing spells out each position, omission and shortening, but only its digest goes into
    // the golden text. A changed fingering therefore fails even when all the counts stay equal.
    std::string listing;
    for (const BassPosition& p : result->positions) {
        listing += fmt::format("{} {} {} s{} f{} a{} o{}\n", p.input_index, p.start_tick,
                               p.state.pitch, p.state.string_number, p.state.fret, p.state.anchor,
                               p.state.technique_option);
    }
    listing += fmt::format("omitted {}\n", fmt::join(result->omitted, " "));
    listing += fmt::format("reregistered {}\n", fmt::join(result->reregistered, " "));
    for (const BassShortening& s : result->shortened) {
        listing += fmt::format("shortened {} {}\n", s.index, s.ticks);
    }
    const std::string text = fmt::format(
        "positions {}\nomitted {}\nreregistered {}\nshortened {}\nposition_shifts {}\n"
        "sha256 {}\n",
        result->positions.size(), result->omitted.size(), fmt::join(result->reregistered, " "),
        result->shortened.size(), result->position_shifts,
        base::sha256_hex(
            std::span(reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size())));
    EXPECT_GOLDEN("c/arranger-core/tests/golden/bass_fretboard_solution.txt", text);
}

}  // namespace
}  // namespace arranger
