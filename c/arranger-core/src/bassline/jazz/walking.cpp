/*
 * Composes walking bass lines: a root on the first beat of each chord, chord tones after it, and
 * an approach note on the last beat when another chord follows without a gap. The chord spans are
 * sorted, checked and merged first, then each is cut into beats and walked note by note. The
 * current pitch, the direction and a note counter run on from chord to chord, so each choice
 * depends on the ones before it. A separate search at the end picks a whole line at once, as the
 * cheapest path through given target pitches.
 */
#include "arranger/bassline/jazz/walking.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "arranger/bassline/positions.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"
#include "fret/octave/tuning.hpp"

namespace arranger {
namespace {

// Chords closer than this (in seconds) touch.
constexpr float kTouch = 0.00001f;
// Beat positions closer than this to a chord's edge belong to the edge.
constexpr double kBeatEdge = 0.00001;

BassLineError timing() {
    return BassLineError::invalid_timing();
}

BassLineError no_position() {
    return BassLineError::no_position();
}

bool has_position_at(int pitch, const BassLineControls& controls) {
    // The cast needs a pitch that fits 16 bits; the callers here stay within the low..high range
    // or two semitones of a target inside it.
    return has_bass_position(bass_position_for_pitch(static_cast<std::int16_t>(pitch), controls));
}

// Interval classes that a walking line may use: no seconds, fourths, ninths
// or elevenths.
bool is_walking_tone_class(int interval_class) {
    // The class is an interval above the chord root modulo 12, so a ninth (14) counts as 2 and is
    // refused like a second.
    return interval_class != 1 && interval_class != 2 && interval_class != 5;
}

std::uint8_t span_bass(const ChordSpan& span) {
    return span.parsed.has_bass() ? span.parsed.bass : span.parsed.root;
}

}  // namespace

// The approach note from `current` into target `t`: a neighbour of t within
// a fifth of `current`, the nearest first; on equal distance the one on the
// side the line is moving from. The seed takes the best or the second best.
int walking_approach_pitch(int t, int current, int direction, std::uint64_t seed, int low, int high,
                           const BassLineControls& controls) {
    std::vector<int> candidates;
    // With t = 40 and current = 36 the distances are 3, 5, 2 and 6, so the sorted order is 38, 39,
    // 41, 42. An even seed then gives 38 and an odd one 39.
    for (int c : {t - 1, t + 1, t - 2, t + 2}) {
        if (c < low || c > high || std::abs(c - current) > 7) continue;
        if (!has_position_at(c, controls)) continue;
        candidates.push_back(c);
    }
    // With no reachable neighbour the line repeats its current pitch instead of failing. This
    // return also keeps the modulo below from dividing by zero.
    if (candidates.empty()) return current;
    base::stable_merge_sort(candidates, [&](int a, int b) {
        const int da = std::abs(a - current);
        const int db = std::abs(b - current);
        if (da != db) return da < db;
        // Moving up, a pitch below the target wins a tie, so that the line goes on rising into it;
        // otherwise a pitch above wins.
        if (direction > 0) return a <= t && b > t;
        return a > t && b <= t;
    });
    const std::uint64_t choices = std::min<std::uint64_t>(candidates.size(), 2);
    return candidates[seed % choices];
}

// Spans come back in time order, without overlaps beyond kTouch; gaps between them are allowed.
// One chord name that doesn't parse, or one bad time, fails the whole input.
std::expected<std::vector<ChordSpan>, BassLineError> collect_chord_spans(const BassInput& input) {
    std::vector<ChordSpan> spans;
    auto add = [&](const DrumMeasure& measure, const std::optional<std::string>& label,
                   std::uint8_t role) -> std::optional<BassLineError> {
        auto parsed = harmony::parse_chord_name(measure.symbol);
        if (!parsed) return bass_line_error_from_harmony(parsed.error());
        spans.push_back({measure.symbol, measure.start_seconds, measure.end_seconds,
                         std::move(*parsed), label, role});
        return std::nullopt;
    };
    if (auto error = for_each_bass_measure(input, add)) return std::unexpected(std::move(*error));
    // The times are checked only in the loop below, so a start can still be NaN here. A plain
    // float comparison would then give the sort no consistent order, hence the key.
    base::stable_merge_sort(spans, [](const ChordSpan& a, const ChordSpan& b) {
        return base::float_total_order_key(a.start) < base::float_total_order_key(b.start);
    });

    std::vector<ChordSpan> result;
    result.reserve(spans.size());
    for (ChordSpan& span : spans) {
        if (!std::isfinite(span.start) || !(span.start >= 0.0f) || !std::isfinite(span.end) ||
            !(span.start < span.end)) {
            return std::unexpected(timing());
        }
        if (!result.empty()) {
            ChordSpan& last = result.back();
            // Sorting has put the earlier start first, so a positive difference means that this
            // span begins before the last one ends.
            if (last.end - span.start > kTouch) return std::unexpected(timing());
            // A chord repeated without a gap under the same label and role becomes one longer
            // span: C at 0..2 and C at 2..4 give C at 0..4. The walk then goes on through the
            // repeat instead of starting again on the root.
            if (span.chord == last.chord && span.section_label == last.section_label &&
                span.section_role == last.section_role &&
                std::fabs(span.start - last.end) < kTouch) {
                last.end = span.end;
                continue;
            }
        }
        result.push_back(std::move(span));
    }
    return result;
}

// Gives the chord's own start, then each multiple of step strictly inside it. For beats 0.5 to 4
// with step 1 that is 0.5, 1, 2, 3, with end at 4. The count in made is that of the beats already
// used by earlier chords, so the limit check takes them into account.
std::expected<WalkingBeats, BassLineError> walking_beat_positions(const rhythm::BeatClock& clock,
                                                                  std::uint64_t made, float start,
                                                                  float end, double step) {
    auto b0 = rhythm::seconds_to_beats(clock, start);
    auto b1 = rhythm::seconds_to_beats(clock, end);
    if (!b0 || !b1) return std::unexpected(timing());
    const auto sane = [](double x) { return std::isfinite(x) && std::fabs(x) <= 1e12; };
    // These bounds come before the integer conversions, so that floor and ceil below work on
    // moderate values. The negated comparison also refuses an empty chord.
    if (!sane(*b0) || !sane(*b1) || !(*b0 < *b1) || made > kMaxWalkingBeats ||
        (*b1 - *b0) / step > static_cast<double>(kMaxWalkingBeats)) {
        return std::unexpected(timing());
    }
    WalkingBeats beats;
    beats.positions.push_back(*b0);
    beats.end = *b1;
    // The edge tolerance stops a tiny first note: a start at beat 0.999995 counts as beat 1, so
    // the next position is 2 and not 1.
    const auto first = base::sat_cast<std::int64_t>(std::floor((*b0 + kBeatEdge) / step));
    const auto last = base::sat_sub(
        base::sat_cast<std::int64_t>(std::ceil((*b1 - kBeatEdge) / step)), std::int64_t{1});
    const std::int64_t g = base::sat_sub(last, first);
    if (g > 0) {
        const auto gap = static_cast<std::uint64_t>(g);
        if (gap > kMaxWalkingBeats || made + gap > kMaxWalkingBeats) {
            return std::unexpected(timing());
        }
        for (std::int64_t i = 1; i <= g; ++i) {
            // Each position is computed from its integer index, so rounding errors don't add up
            // along a long chord.
            const double x = static_cast<double>(first + i) * step;
            if (x < *b1 - kBeatEdge) beats.positions.push_back(x);
        }
    }
    return beats;
}

// Scans upwards and replaces the best only when strictly nearer, so a tie goes to the lower pitch:
// for class 0 and current 42, both 36 and 48 are 6 away and 36 wins. Fails when no playable pitch
// of that class lies in low..high.
std::expected<int, BassLineError> nearest_chord_root_pitch(std::uint8_t pitch_class, int current,
                                                           int low, int high,
                                                           const BassLineControls& controls) {
    std::optional<int> best;
    for (int k = low; k <= high; ++k) {
        if (base::mod12(k) != pitch_class || !has_position_at(k, controls)) continue;
        if (!best || std::abs(k - current) < std::abs(*best - current)) best = k;
    }
    if (!best) return std::unexpected(no_position());
    return *best;
}

// Picks the cheapest playable chord tone within a fifth of current. For a chord on C with
// intervals 0, 4, 7, current 36, direction 1 and counter 1, the preferred interval is 4. Pitch 40
// then costs 8 - 8 = 0, against 14 for 43, 15 for 31 and 21 for staying on 36.
std::expected<int, BassLineError> next_walking_pitch(const harmony::Chord& chord, int current,
                                                     int direction, std::uint64_t counter, int low,
                                                     int high, const BassLineControls& controls) {
    std::vector<int> tones;
    bool tone_class[12] = {};
    for (std::uint8_t interval : chord.intervals) {
        const int c = interval % 12;
        if (!is_walking_tone_class(c)) continue;
        tones.push_back(interval);
        tone_class[c] = true;
    }
    // The counter / 4 term shifts the rotation by one every four notes. With four tones the
    // counters 0 to 3 prefer tones 0, 1, 2, 3 and the counters 4 to 7 prefer 1, 2, 3, 0. When no
    // tone is left, the 0 is harmless filler, since the search below finds nothing and fails.
    const int preferred = tones.empty() ? 0 : tones[(counter + counter / 4) % tones.size()] % 12;

    std::optional<int> best;
    int best_cost = 0;
    for (int k = low; k <= high; ++k) {
        const int c = base::mod12(k - chord.root);
        if (!tone_class[c] || std::abs(k - current) > 7) continue;
        if (!has_position_at(k, controls)) continue;
        const int move = k - current;
        const int sign = move > 0 ? 1 : (move < 0 ? -1 : 0);
        int cost = 2 * std::abs(move);
        if (move == 0) cost += 16;
        // Staying put has sign 0, which never equals a direction of 1 or -1, so a repeated note
        // pays this 5 on top of its 16.
        if (sign != direction) cost += 5;
        if (c == preferred) cost -= 8;
        if (!best || cost < best_cost) {
            best = k;
            best_cost = cost;
        }
    }
    if (!best) return std::unexpected(no_position());
    return *best;
}

// The same input, controls and seed give the same line, since the seed is the only source of
// variation: its low bit sets the first direction, its remainder by 4 the starting counter, and
// its parity the choice of approach note. Any failing step discards the whole line.
std::expected<BassLine, BassLineError> compose_walking_bass(BassInput input,
                                                            BassLineControls controls,
                                                            std::uint64_t seed) {
    if (!std::isfinite(controls.level) || !(controls.level >= 0.0f) || !(controls.level <= 1.25f)) {
        return std::unexpected(timing());
    }
    if (controls.groove_feel_kind == 1) {
        const float r = controls.groove_feel_ratio;
        if (!std::isfinite(r) || !(r >= 1.0f) || !(r <= 3.0f)) return std::unexpected(timing());
    }
    auto clock = bass_controls_clock(controls);
    if (!clock) return std::unexpected(clock.error());

    auto collected = collect_chord_spans(input);
    if (!collected) return std::unexpected(collected.error());
    const std::vector<ChordSpan>& spans = *collected;

    const int lowest = fret::lowest_tuning_pitch(controls.tuning).midi_note;
    const int low = lowest;
    // The range is at most 27 semitones above the lowest string and never goes past pitch 60. A
    // lowest pitch of 28 gives 28..55, with the walk starting from 36.
    const int high = std::min(lowest + 27, 60);
    int p = lowest + 8;
    int d = (seed & 1) != 0 ? -1 : 1;
    std::uint64_t n = seed % 4;
    // Zero subdivisions makes the line move every two beats instead of every beat.
    const double step = controls.subdivisions != 0 ? 1.0 : 2.0;
    // The target of the last approach note, when the previous chord ended on one.
    bool approached = false;
    int led_to = 0;

    BassLine line;
    std::uint64_t made = 0;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        const ChordSpan& span = spans[s];
        auto beats = walking_beat_positions(*clock, made, span.start, span.end, step);
        if (!beats) return std::unexpected(beats.error());

        auto first = nearest_chord_root_pitch(span_bass(span), p, low, high, controls);
        if (!first) return std::unexpected(first.error());
        // After an approach note the root is the very pitch that note was aimed at, so the two
        // stay a pair.
        if (approached) *first = led_to;
        approached = false;

        const ChordSpan* next = nullptr;
        // Across a gap there is no next chord to lead into, so the last beat stays an ordinary
        // chord tone.
        if (s + 1 < spans.size() && std::fabs(spans[s + 1].start - span.end) < kTouch) {
            next = &spans[s + 1];
        }

        const std::vector<double>& positions = beats->positions;
        const std::size_t m = positions.size();
        for (std::size_t j = 0; j < m; ++j) {
            int pitch = 0;
            bool approach = false;
            // This test comes first, so a chord with a single beat plays its root and gets no
            // approach note.
            if (j == 0) {
                pitch = *first;
            } else if (j == m - 1 && next != nullptr) {
                auto target = nearest_chord_root_pitch(span_bass(*next), p, low, high, controls);
                if (!target) return std::unexpected(target.error());
                pitch = walking_approach_pitch(*target, p, d, seed, low, high, controls);
                led_to = *target;
                approached = true;
                approach = true;
            } else {
                auto walked = next_walking_pitch(span.parsed, p, d, n, low, high, controls);
                if (!walked) return std::unexpected(walked.error());
                pitch = *walked;
            }
            // Near the ends of the range the direction turns, for the notes that follow this one.
            // With a lowest pitch of 28 it turns down from 50 and up from 33; in between it keeps
            // its value.
            if (pitch >= lowest + 22) {
                d = -1;
            } else if (pitch <= lowest + 5) {
                d = 1;
            }

            const double b = positions[j];
            const double b_next = j + 1 < m ? positions[j + 1] : beats->end;
            auto start = rhythm::beats_to_seconds(*clock, b);
            // Notes sound for 0.91 of the way to the next position, which leaves a short gap: one
            // beat at 120 bpm lasts 0.455 s.
            auto end = rhythm::beats_to_seconds(*clock, b + 0.91 * (b_next - b));
            if (!start || !end) return std::unexpected(timing());
            // The trip from seconds to beats and back can round past the chord's edges, so both
            // ends are held inside the span.
            const float note_start = std::max(*start, span.start);
            const float note_end = std::min(*end, span.end);
            if (!(note_end > note_start)) return std::unexpected(timing());

            BassLineNote note;
            note.chord = span.chord;
            if (approach) note.tags.push_back(BassNoteTag::Approach);
            note.section_label = span.section_label;
            note.position = bass_position_for_pitch(static_cast<std::int16_t>(pitch), controls);
            note.start = note_start;
            note.end = note_end;
            const float level = controls.level * (j == 0 ? 0.91f : 0.83f);
            // The accepted control level goes up to 1.25, so the product can pass 1: 1.25 * 0.91 =
            // 1.1375 is held to 1.
            note.level = std::min(std::max(level, 0.0f), 1.0f);
            note.accent = j == 0 ? 1 : 0;
            if (j == 0) {
                note.role = kBassRoleRoot;
            } else if (approach) {
                note.role = kBassRoleApproach;
            } else {
                // The interval is measured from the chord root even when the chord has another
                // bass note. The fifth covers 6 to 8, so flat and sharp fifths count too, while a
                // root played after the first beat falls under the other role.
                const int interval = base::mod12(pitch - span.parsed.root);
                if (interval == 3 || interval == 4) {
                    note.role = kBassRoleThird;
                } else if (interval >= 6 && interval <= 8) {
                    note.role = kBassRoleFifth;
                } else {
                    note.role = kBassRoleOther;
                }
            }
            note.articulation = BassArticulation::Finger;
            note.section_role = span.section_role;
            line.notes.push_back(std::move(note));

            p = pitch;
            ++n;
        }
        made += m;
    }
    // The tuning is moved out only now, because the position lookups in the loop read controls up
    // to the last note.
    line.tuning = std::move(controls.tuning);
    line.end = spans.empty() ? 0.0f : spans.back().end;
    line.style = 7;
    return line;
}

// Finds the line with the lowest total cost, beat by beat. Each layer holds the pitches reachable
// on that beat, each with its cheapest cost so far and a link to the pitch before it; following
// the links back from the cheapest last entry gives the line. Targets are pitches, and each
// allowed set has one bit per pitch class, bit 0 for class 0.
std::expected<std::vector<std::uint8_t>, BassLineError> search_walking_line(
    std::span<const std::uint8_t> targets, std::span<const std::uint16_t> allowed,
    std::span<const bool> approach, std::uint8_t low, std::uint8_t high) {
    const std::size_t beats = targets.size();
    if (high < low || high - low > kMaxWalkingRange || beats > kMaxWalkingBeats ||
        allowed.size() != beats || approach.size() != beats || high > 127) {
        return std::unexpected(no_position());
    }
    for (std::uint8_t target : targets) {
        if (target > 127) return std::unexpected(no_position());
    }
    for (std::uint16_t set : allowed) {
        // Twelve bits give at most 4095. An empty set is refused even on an approach beat, where
        // the set may go unused.
        if (set == 0 || set > 4095) return std::unexpected(no_position());
    }
    if (beats == 0) return std::vector<std::uint8_t>{};

    struct Entry {
        std::uint32_t back;
        std::uint32_t cost;
        std::uint8_t pitch;
    };
    const std::size_t width = static_cast<std::size_t>(high - low) + 1;
    std::vector<Entry> entries;
    entries.reserve(std::min<std::size_t>(beats * width, beats * 16));
    std::vector<std::size_t> layer_start;
    layer_start.reserve(beats + 1);
    layer_start.push_back(0);

    for (std::size_t j = 0; j < beats; ++j) {
        // An approach beat may use any pitch in range, but on the last beat there is nothing to
        // lead to, so the allowed set applies there again.
        const bool free = approach[j] && j + 1 < beats;
        const int target = targets[j];
        const std::size_t previous_begin = j > 0 ? layer_start[j - 1] : 0;
        const std::size_t previous_end = layer_start[j];
        for (int k = low; k <= high; ++k) {
            if (!free && (allowed[j] & (1u << (k % 12))) == 0) continue;
            // A wrong pitch class costs as much as 12 semitones. For target 40, pitch 28 costs 24
            // and its neighbour 41 costs 2 + 24 = 26, so the right note an octave away is still
            // cheaper.
            std::uint32_t own = static_cast<std::uint32_t>(2 * std::abs(k - target));
            if (k % 12 != target % 12) own += 24;
            if (j == 0) {
                entries.push_back({0, own, static_cast<std::uint8_t>(k)});
                continue;
            }
            std::optional<std::uint32_t> best_move;
            std::uint32_t best_index = 0;
            for (std::size_t e = previous_begin; e < previous_end; ++e) {
                const int distance = std::abs(entries[e].pitch - k);
                if (distance > 7) continue;
                // The note after an approach beat must lie one or two semitones away from it, so
                // an approach always resolves by step.
                if (approach[j - 1] && (distance < 1 || distance > 2)) continue;
                std::uint32_t move =
                    base::sat_add(entries[e].cost, static_cast<std::uint32_t>(4 * distance));
                if (distance == 0) move = base::sat_add(move, std::uint32_t{5});
                if (!best_move || move < *best_move) {
                    best_move = move;
                    // The link is stored relative to the start of the previous layer, and the walk
                    // back adds that start again.
                    best_index = static_cast<std::uint32_t>(e - previous_begin);
                }
            }
            if (!best_move) continue;
            entries.push_back(
                {best_index, base::sat_add(own, *best_move), static_cast<std::uint8_t>(k)});
        }
        // A beat that no pitch can reach breaks every path, so the search ends here and later
        // layers always have a predecessor to look at.
        if (entries.size() == layer_start.back()) return std::unexpected(no_position());
        layer_start.push_back(entries.size());
    }

    std::size_t chosen = layer_start[beats - 1];
    // The strict comparison keeps the first of equal costs, which is the lowest pitch, as layers
    // are filled upwards.
    for (std::size_t e = chosen + 1; e < layer_start[beats]; ++e) {
        if (entries[e].cost < entries[chosen].cost) chosen = e;
    }
    std::vector<std::uint8_t> pitches(beats);
    for (std::size_t j = beats; j-- > 0;) {
        pitches[j] = entries[chosen].pitch;
        if (j > 0) chosen = layer_start[j - 1] + entries[chosen].back;
    }
    return pitches;
}

}  // namespace arranger
