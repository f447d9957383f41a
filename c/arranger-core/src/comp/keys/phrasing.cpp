/*
 * Turns voiced chords into timed keyboard notes, damper spans and rests. For each chord, the song
 * clock is walked in bar segments: collect_onsets lays out the grid of a segment, decide_hit picks
 * which grid points the pattern strikes, and the hits are gathered for the whole chord. Only then
 * does strike write notes, because a hit's length depends on the tick of the next one. Variation
 * comes from hashes of the seed, the chord index and the bar or tick, not from a running random
 * state. The strike budget is shared by all chords.
 */
#include "arranger/comp/keys/phrasing.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>

#include "base/mix.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"
#include "rhythm/feel/groove.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {
namespace {

using sequencer::ClockSpan;

enum class HitKind : std::uint8_t { Full, Upper, Single };

// One strike of a chord before it becomes notes.
struct Hit {
    // Full strikes the whole voicing, Upper its top two notes, Single one note.
    HitKind kind = HitKind::Full;
    std::uint64_t w = 0;  // the note a Single strikes, counted from the bottom
    std::uint64_t tick = 0;
    bool accent = false;
};

// The per-song values every chord uses.
struct Phrasing {
    // Held by reference, so the controls must outlive this object.
    const KeyboardControls& controls;
    double ticks_per_ms = 0.0;
    std::uint64_t min_gap = 0;             // ticks between two hits of a chord (50 ms)
    double roll_step_limit = 0.0;          // ticks between the notes of a roll (21 ms)
    std::uint64_t damper_shift_limit = 0;  // damper shift (18 ms times |dynamics|)
    std::uint64_t stab_length_limit = 1;   // longest stab (two fifths of a quarter)
    std::uint64_t ticks_per_quarter = 0;
    bool driving = false;
    std::int32_t velocity_base = 0;
    std::uint32_t fill_percent = 0;
    // Counts down by one for each grid onset examined, struck or not, and so bounds the work over
    // the whole song.
    std::uint64_t budget = kKeyboardStrikeBudget;
    bool exhausted = false;
};

// Low 32 bits of the mix of a position for chord k's state.
std::uint32_t chord_hash(std::uint64_t chord_state, std::uint64_t seed, std::uint64_t position) {
    // The rotation moves the position's low bits away from the seed's low bits before the two are
    // combined.
    return static_cast<std::uint32_t>(base::mix(chord_state + (std::rotl(position, 25) ^ seed)));
}

// True for 6/8, 9/8 and 12/8. 3/8 is left out by the lower bound of 6, and a bar with explicit
// beat groups follows those instead.
bool is_compound(const ClockSpan& span) {
    const auto& meter = span.time_signature;
    return meter.denominator == 8 && meter.numerator % 3 == 0 && meter.numerator >= 6 &&
           span.beat_groups.empty();
}

// Whether an offset inside the bar falls on a beat of the span's meter.
bool on_beat(const ClockSpan& span, std::uint64_t offset, std::uint64_t beat_period) {
    if (!span.beat_groups.empty()) {
        // Beats fall at the running sum of the groups: 2, 2, 3 puts them at units 0, 2 and 4 of
        // the bar.
        std::uint64_t beat = 0;
        for (const std::uint8_t group : span.beat_groups) {
            if (offset == beat) return true;
            beat += group * span.unit_ticks;
        }
        return false;
    }
    return offset % beat_period == 0;
}

struct Onset {
    std::uint64_t tick = 0;
    bool on_beat = false;
};

// The grid onsets of one bar segment: its own start, then the grid positions
// strictly inside it, swung in simple meters.
void collect_onsets(const Phrasing& p, const ClockSpan& span, std::vector<Onset>& onsets) {
    onsets.clear();
    const bool compound = is_compound(span);
    const std::uint64_t step0 =
        base::sat_cast<std::uint64_t>(static_cast<float>(span.unit_ticks) / p.controls.time_factor);
    // Compound meters step by whole units and simple ones by half units: with unit_ticks 480 and
    // time factor 1, a simple bar has a grid of 240 and a beat of 480. The lower limit of 1 keeps
    // the loop advancing and the modulo free of a zero divisor.
    const std::uint64_t step = std::max<std::uint64_t>(compound ? step0 : step0 >> 1, 1);
    const std::uint64_t period = std::max<std::uint64_t>(step0, 1);
    const std::uint64_t beat_period = compound ? 3 * period : period;
    const std::uint64_t off = span.offset_in_bar;
    const std::uint64_t stop = off + (span.end_tick - span.start_tick);
    // The tick at which the bar begins, from which swung positions are counted even when the chord
    // enters mid-bar.
    const std::uint64_t base_tick = span.start_tick - off;
    onsets.push_back({span.start_tick, on_beat(span, off, beat_period)});
    // Starts at the grid point at or before the segment, since swing can push that point inside
    // it. Positions at or before the segment's start are dropped below because the start is
    // already in the list.
    for (std::uint64_t g = off - off % step; g < stop; g += step) {
        std::uint64_t position = g;
        if (!compound) {
            if (const auto swung = rhythm::swing_tick_offset(p.controls.feel, g, period)) {
                position = *swung;
            }
        }
        if (position > off && position < stop) {
            onsets.push_back({base_tick + position, on_beat(span, position, beat_period)});
        }
    }
}

// What the pattern strikes at onset j of a segment, if anything.
std::optional<Hit> decide_hit(const Phrasing& p, std::size_t j, std::size_t n, std::uint32_t h,
                              bool pickup, const Onset& onset) {
    // In a segment of 8 onsets `half` is 4, the middle of the bar. j counts from the segment's
    // start, so after a mid-bar chord change the pattern begins anew.
    const std::size_t half = n / 2;
    const std::uint8_t m = p.controls.mode;
    const bool d = p.driving;
    const bool beat_or_first = onset.on_beat || j == 0;
    const auto hit = [&](HitKind kind, bool accent, std::uint64_t w = 0) {
        return std::optional<Hit>(Hit{kind, w, onset.tick, accent});
    };
    // Shared by both branches of Stabs: the last of each four onsets and pickups are struck, and
    // mode 2 adds the middle and the second of each four.
    const auto stab_rule = [&]() -> std::optional<Hit> {
        if (j % 4 == 3 || pickup) return hit(HitKind::Upper, beat_or_first);
        if (m == 2 && (j == half || j % 4 == 1)) return hit(HitKind::Upper, beat_or_first);
        return std::nullopt;
    };
    switch (p.controls.pattern) {
        case KeyboardPattern::Comp:
            if (j == 0) return hit(HitKind::Full, true);
            if (m == 0) return std::nullopt;
            // Comp varies on the hash's lowest bit. With 8 onsets in mode 1, an even hash or a
            // driving song strikes 0 and 4; an odd hash otherwise strikes 0 and anticipates the
            // middle at 3.
            if (n >= 3 && j == half && (h % 2 == 0 || d)) return hit(HitKind::Full, onset.on_beat);
            if (j + 1 == half && h % 2 == 1 && !d) return hit(HitKind::Upper, onset.on_beat);
            if (m == 1) return pickup ? hit(HitKind::Upper, onset.on_beat) : std::nullopt;
            if (m == 2 && (j % 4 == 2 || pickup)) return hit(HitKind::Upper, onset.on_beat);
            return std::nullopt;
        case KeyboardPattern::Broken: {
            const std::uint64_t a = h % 2 == 0 ? 2 : 1;
            const std::uint64_t b = h % 2 == 0 ? 1 : 2;
            // Order of the broken notes, counted from the bottom: an even hash gives 0 2 1 2 0 1 2
            // 1, an odd one swaps the ones and twos. strike wraps the index for voicings with
            // fewer notes.
            const std::uint64_t t[8] = {0, a, b, a, 0, b, a, b};
            if (d && j == 0) return hit(HitKind::Full, true);
            // Mode 0 thins the figure to the beats, though the segment's first onset is kept even
            // off the beat.
            if (j > 0 && m == 0 && !onset.on_beat) return std::nullopt;
            if (m == 2 && j == half) return hit(HitKind::Full, onset.on_beat || half == 0);
            if (m == 2 && j % 4 == 3) return hit(HitKind::Upper, beat_or_first);
            return hit(HitKind::Single, beat_or_first, t[j % 8]);
        }
        case KeyboardPattern::Stabs:
            if (!d && h % 3 == 0 && m > 0) {
                if (n < 4 && j == 0) return hit(HitKind::Full, true);
                // When the hash is divisible by 3, a bar of four or more onsets leaves its first
                // one silent and enters at the second. Driving songs and mode 0 don't take this
                // branch.
                if (n >= 4 && j == 1) return hit(HitKind::Upper, onset.on_beat);
                return stab_rule();
            }
            if (j == 0) return hit(HitKind::Full, true);
            if (m == 0) return pickup ? hit(HitKind::Upper, onset.on_beat) : std::nullopt;
            return stab_rule();
        case KeyboardPattern::Pad:
            if (j == 0) return hit(HitKind::Full, true);
            if (j == half && n >= 4 && (d || m == 2)) return hit(HitKind::Upper, onset.on_beat);
            return std::nullopt;
        case KeyboardPattern::Unresolved:
            break;
    }
    return std::nullopt;
}

// Share of the available time a note sounds, in percent. Staccato overrides the pattern, while
// legato lengthens all but stabs: accented Comp goes from 79 to 93, and the limit of 85 before
// adding 14 keeps Pad at 99, below the next hit.
std::uint64_t length_percent(KeyboardPattern pattern, KeyboardTouch touch, bool accent) {
    std::uint64_t percent = 0;
    switch (pattern) {
        case KeyboardPattern::Comp:
            percent = accent ? 79 : 58;
            break;
        case KeyboardPattern::Broken:
            percent = 81;
            break;
        case KeyboardPattern::Stabs:
            percent = 49;
            break;
        default:
            percent = 98;
            break;
    }
    if (touch == KeyboardTouch::Staccato) return 37;
    if (touch == KeyboardTouch::Legato && pattern != KeyboardPattern::Stabs) {
        return std::min<std::uint64_t>(percent, 85) + 14;
    }
    return percent;
}

std::int32_t touch_offset(KeyboardTouch touch, bool low, bool top, bool accent) {
    switch (touch) {
        case KeyboardTouch::Legato:
            return low ? -22 : -17;
        case KeyboardTouch::Staccato:
            return accent ? 13 : -7;
        case KeyboardTouch::Rolled:
            return top ? 8 : -6;
        case KeyboardTouch::Plain:
            break;
    }
    return 0;
}

// The velocity offset O and the timing P (ms) of one note under the dynamics.
struct Shape {
    float offset = 0.0f;
    float timing_ms = 0.0f;
};

// Negative dynamics let the top note lead and delay the ones below it; otherwise the anchor comes
// first and the others follow by a few milliseconds. The caller scales both values by the strength
// of the dynamics, so these are the amounts at full strength.
Shape dynamics_shape(float dynamics, bool top, bool anchor, bool accent) {
    if (dynamics < 0.0f) {
        if (top) return {5.0f, 0.0f};
        if (anchor) return {-4.0f, 10.5f};
        return {-8.0f, 5.5f};
    }
    if (anchor) return {accent ? 8.0f : 3.0f, 0.0f};
    if (top) return {4.0f, 3.8f};
    return {accent ? 2.0f : -5.0f, 2.4f};
}

// Appends the notes of one hit that lasts until `next`.
void strike(const Phrasing& p, const KeyboardChord& chord, const Hit& hit, std::uint64_t next,
            std::uint32_t h2, std::vector<KeyboardNote>& notes) {
    const KeyboardControls& c = p.controls;
    std::uint64_t delay = 0;
    // Accents and strict timing stay on the grid. Other hits drag by up to 10 ms times humanize,
    // but by no more than a sixth of the gap to the next hit.
    if (!hit.accent && !c.strict_timing) {
        const double spread =
            static_cast<double>(h2 % 11) * p.ticks_per_ms * static_cast<double>(c.humanize);
        delay = std::min((next - hit.tick) / 6, base::sat_cast<std::uint64_t>(spread));
    }
    const std::uint64_t hit_start = hit.tick + delay;
    const std::uint64_t room = next - hit_start;
    const std::uint64_t percent = length_percent(c.pattern, c.touch, hit.accent);
    const std::uint64_t cap = c.pattern == KeyboardPattern::Stabs ? p.stab_length_limit : room;
    // Measured from the delayed start, so a late hit still ends by `next`. The minimum of 1 avoids
    // an empty note when the room is tiny.
    const std::uint64_t duration =
        std::max<std::uint64_t>(1, std::min(base::sat_mul(percent, room) / 100, cap));
    // Accents add 9 to 17, other hits -4 to 4. One value serves the whole hit, so its notes rise
    // and fall together.
    const std::int32_t hit_offset =
        hit.accent ? static_cast<std::int32_t>(h2 % 9) + 9 : static_cast<std::int32_t>(h2 % 9) - 4;
    // Ranges from 0.712 to 1.288 at full humanize and is exactly 1 when humanize is 0.
    const float timing_scale = 1.0f + (static_cast<float>(h2 % 17) - 8.0f) * 0.036f * c.humanize;
    const float strength = std::fabs(c.dynamics);

    const std::size_t n = chord.voicing.size();
    const std::size_t first_note = notes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool struck = hit.kind == HitKind::Full ||
                            (hit.kind == HitKind::Upper && i + 2 >= n) ||
                            (hit.kind == HitKind::Single && i == hit.w % n);
        if (!struck) continue;
        const std::uint8_t pitch = chord.voicing[i];
        const bool low = i == 0 && pitch < kLeftHandBelow;
        const bool top = i + 1 == n;
        // The lowest note actually struck, which for an Upper hit is the second from the top.
        const bool anchor = hit.kind == HitKind::Upper ? i + 2 == n : i == 0;

        std::int32_t dynamics_offset = 0;
        float timing_ms = 0.0f;
        if (c.dynamics != 0.0f && hit.kind != HitKind::Single) {
            const Shape shape = dynamics_shape(c.dynamics, top, anchor, hit.accent);
            dynamics_offset = base::round_sat<std::int16_t>(shape.offset * strength);
            if (!c.strict_timing && c.touch != KeyboardTouch::Rolled) {
                timing_ms = shape.timing_ms * strength * timing_scale;
            }
        }
        std::uint64_t offset = 0;
        if (c.touch == KeyboardTouch::Rolled && hit.kind != HitKind::Single) {
            // Counts the struck notes from 0, so the first note of a roll falls on the hit itself
            // in both cases.
            const std::uint64_t index = hit.kind == HitKind::Full ? i : i + 2 - n;
            const std::uint64_t step = base::sat_cast<std::uint64_t>(
                std::min(p.roll_step_limit, static_cast<double>(duration / 6)));
            // A step is at most a sixth of the duration, so the fourth note of a roll starts no
            // later than halfway and still ends after it starts.
            offset = index * step;
        } else {
            const std::uint64_t shift =
                base::round_sat<std::uint64_t>(static_cast<double>(timing_ms) * p.ticks_per_ms);
            offset = std::min(duration / 6, shift);
        }
        // Example for an accented top note with plain touch and no dynamics: base 61, hit offset
        // 13 and voice offset 3 give 77. The sum is clamped to 18 to 119 below.
        const std::int32_t voice_offset = top ? 3 : low ? -10 : -3;
        const std::int32_t velocity = p.velocity_base + hit_offset +
                                      touch_offset(c.touch, low, top, hit.accent) +
                                      dynamics_offset + voice_offset;
        notes.push_back(KeyboardNote{
            .start = hit_start + offset,
            .end = hit_start + duration,
            .pitch = pitch,
            .velocity = static_cast<std::uint8_t>(std::clamp(velocity, 18, 119)),
            .hand = low ? kLeftHand : kRightHand,
        });
    }
    // Stable: two notes of one pitch at one tick (a voicing that doubles a
    // note) keep their voicing order. A hit has a few notes: sorted in place.
    base::stable_insertion_sort(notes.begin() + static_cast<std::ptrdiff_t>(first_note),
                                notes.end(), [](const KeyboardNote& a, const KeyboardNote& b) {
                                    // Rolls and shifts can reorder the notes, for instance when
                                    // the bottom one is delayed most. Only the notes of this hit
                                    // are sorted; earlier hits stay untouched.
                                    return a.start != b.start ? a.start < b.start
                                                              : a.pitch < b.pitch;
                                });
}

}  // namespace

std::expected<KeyboardPerformance, std::string> phrase_keyboard_part(
    const sequencer::Song& song, const std::vector<KeyboardChord>& chords,
    const KeyboardControls& controls) {
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(std::move(clock.error()));

    Phrasing p{.controls = controls};
    p.ticks_per_quarter = song.ticks_per_quarter;
    // At 120 bpm and 480 ticks per quarter this is 0.96, which makes the minimum gap 48 ticks and
    // the roll step at most 20.
    p.ticks_per_ms =
        static_cast<double>(song.tempo_bpm) * static_cast<double>(song.ticks_per_quarter) / 60000.0;
    p.min_gap = base::sat_cast<std::uint64_t>(std::ceil(50.0 * p.ticks_per_ms));
    p.roll_step_limit = std::round(21.0 * p.ticks_per_ms);
    p.damper_shift_limit = base::round_sat<std::uint64_t>(
        18.0 * p.ticks_per_ms * static_cast<double>(std::fabs(controls.dynamics)));
    p.stab_length_limit = std::max<std::uint64_t>(1, (2 * p.ticks_per_quarter) / 5);
    std::int32_t section_base = 35;
    if (!song.sections.empty()) {
        // The first section alone sets the drive and the base velocity, and they hold for the
        // whole song.
        switch (song.sections.front().kind) {
            case 3:
            case 4:
            case 5:
                p.driving = true;
                section_base = 41;
                break;
            case 1:
            case 7:
            case 9:
                section_base = 28;
                break;
            default:
                break;
        }
    }
    p.velocity_base = std::clamp<std::int32_t>(
        section_base + base::round_sat<std::int16_t>(52.0f * controls.intensity), INT16_MIN,
        INT16_MAX);
    // Compared with the hash modulo 100, so a fill of 0.25 allows a pickup for remainders 0 to 24.
    p.fill_percent = base::sat_cast<std::uint32_t>(100.0f * controls.fill);

    KeyboardPerformance out;
    std::vector<Onset> onsets;
    std::vector<Hit> hits;
    for (std::size_t k = 0; k < chords.size(); ++k) {
        const KeyboardChord& chord = chords[k];
        // An empty voicing marks a chord without harmony: it yields a rest and no notes.
        if (chord.voicing.empty()) {
            out.rests.push_back({chord.start, chord.end});
            continue;
        }
        if (chord.end < chord.start || chord.end > clock->length_ticks()) {
            return std::unexpected(
                sequencer::TimingError::invalid_range(chord.start, chord.end, clock->length_ticks())
                    .to_string());
        }
        const std::uint64_t chord_state = static_cast<std::uint64_t>(k) * base::kGolden;
        const bool last_chord = k + 1 == chords.size();
        hits.clear();
        sequencer::ClockSpanWalk walk(*clock, chord.start, chord.end);
        while (const auto span = sequencer::next_clock_span(walk)) {
            collect_onsets(p, *span, onsets);
            const std::size_t n = onsets.size();
            const std::uint32_t h = chord_hash(chord_state, controls.seed, span->bar_ordinal);
            for (std::size_t j = 0; j < n; ++j) {
                // This break leaves only the onset loop, so the flag is tested again after it to
                // give up the whole part.
                if (p.budget < 2) {
                    p.exhausted = true;
                    break;
                }
                --p.budget;
                // Onsets too close to the chord's last hit are skipped, which can happen where a
                // new bar segment begins. The list is cleared for each chord, so its first hit is
                // never suppressed by the chord before.
                if (!hits.empty() && onsets[j].tick - hits.back().tick < p.min_gap) continue;
                // A pickup can only be the last onset of a segment with at least four onsets, and
                // never occurs in the final chord, which has nothing to lead into.
                const bool pickup = j + 1 == n && n >= 4 && !last_chord &&
                                    h % 100 < p.fill_percent && controls.fill > 0.0f;
                if (auto hit = decide_hit(p, j, n, h, pickup, onsets[j])) hits.push_back(*hit);
            }
            if (p.exhausted) {
                return std::unexpected(
                    std::string("Keyboard arrangement exceeds the event limit."));
            }
        }
        for (std::size_t i = 0; i < hits.size(); ++i) {
            // The last hit may ring until the chord ends; the others stop at the next hit.
            const std::uint64_t next = i + 1 < hits.size() ? hits[i + 1].tick : chord.end;
            strike(p, chord, hits[i], next, chord_hash(chord_state, controls.seed, hits[i].tick),
                   out.notes);
            if (out.notes.size() > kMaxKeyboardEvents) {
                return std::unexpected(std::string("Too many keyboard notes."));
            }
        }
        const std::uint64_t tpq = p.ticks_per_quarter;
        // Stabs and staccato would be blurred by a held damper, and a chord shorter than a quarter
        // gets none, which also keeps `down` before `up`.
        if (!hits.empty() && chord.end - chord.start >= tpq &&
            controls.pattern != KeyboardPattern::Stabs &&
            controls.touch != KeyboardTouch::Staccato) {
            const bool later = controls.dynamics >= 0.0f;
            // The shifts are at most half of the margins below, so the span stays inside the
            // chord. With 480 ticks per quarter the margins are 30 and 40 and the largest shifts
            // 15 and 20. Dynamics of zero or more narrow the span, negative ones widen it.
            const std::uint64_t down_shift = std::min(tpq / 32, p.damper_shift_limit);
            const std::uint64_t up_shift = std::min(tpq / 24, p.damper_shift_limit);
            const std::uint64_t down = chord.start + tpq / 16;
            const std::uint64_t up = chord.end - tpq / 12;
            out.dampers.push_back({later ? down + down_shift : down - down_shift,
                                   later ? up - up_shift : up + up_shift});
        }
    }
    return out;
}

}  // namespace arranger
