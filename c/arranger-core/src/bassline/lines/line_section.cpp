/*
 * Composes the bass notes for one chord of one measure. The chord's time is cut into steps or, for
 * the two-beat style, into bars of the meter, and a short repeating pattern gives each cell its
 * level, length and target. Groove feel or simple swing then shifts the cells, and each is turned
 * into a note around one anchor position. Times stay in seconds throughout, with trips through a
 * beat clock where meter or feel matters, and results are held inside the chord again afterwards.
 */
#include "arranger/bassline/lines/line_section.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "base/numeric.hpp"
#include "harmony/note/chord.hpp"
#include "rhythm/feel/groove.hpp"

namespace arranger {
namespace {

using A = BassArticulation;

// level, gate, target kind, articulation, accent
// clang-format off
constexpr PatternCell kCells[] = {
    // 0 neutral
    {0.72f, 0.95f, 0, A::Sustain, 1},
    // 1 rock_eighth_drive
    {0.86f, 0.78f, 0, A::Pick, 1},
    {0.74f, 0.72f, 0, A::Pick, 0},
    {0.78f, 0.72f, 1, A::Pick, 0},
    {0.76f, 0.72f, 0, A::Pick, 0},
    // 2 funk_octave_ghost
    {0.88f, 0.48f, 0, A::Slap, 1},
    {0.38f, 0.35f, 6, A::Ghost, 0},
    {0.82f, 0.45f, 2, A::Pop, 1},
    {0.32f, 0.35f, 6, A::Ghost, 0},
    {0.76f, 0.48f, 1, A::Finger, 0},
    {0.30f, 0.35f, 6, A::Ghost, 0},
    {0.78f, 0.45f, 2, A::Pop, 0},
    {0.28f, 0.35f, 6, A::Ghost, 0},
    // 3 walking_jazz
    {0.76f, 0.88f, 0, A::Legato, 1},
    {0.68f, 0.82f, 3, A::Legato, 0},
    {0.70f, 0.82f, 1, A::Legato, 0},
    {0.66f, 0.82f, 5, A::Legato, 0},
    // 4 metal_low_pedal
    {0.94f, 0.55f, 0, A::PalmMute, 1},
    {0.78f, 0.45f, 0, A::PalmMute, 0},
    {0.82f, 0.45f, 0, A::PalmMute, 0},
    {0.86f, 0.55f, 2, A::Pick, 1},
    // 5 pop_pocket
    {0.78f, 0.78f, 0, A::Finger, 1},
    {0.62f, 0.62f, 1, A::Finger, 0},
    {0.70f, 0.62f, 2, A::Finger, 0},
    {0.66f, 0.72f, 0, A::Finger, 0},
    // 6 country_two_beat
    {0.82f, 0.68f, 0, A::Finger, 1},
    {0.68f, 0.62f, 1, A::Finger, 0},
};
// clang-format on

// First cell and count of each style 0..=6.
constexpr std::size_t kPatternStart[] = {0, 1, 5, 13, 17, 21, 25, 27};
// These checks tie the cell table to its start offsets. Adding or removing a cell means updating
// kPatternStart from that style on, or a style would read its neighbour's cells.
static_assert(std::size(kCells) == 27);
static_assert(kPatternStart[7] == std::size(kCells));

constexpr float kMinimumChordSeconds = 0.01f;

// x held to lo..=hi; hi wins when the bounds cross by rounding.
float clamp_to(float x, float lo, float hi) {
    // std::clamp has undefined behaviour when lo is above hi, so min and max are used here.
    return std::min(std::max(x, lo), hi);
}

BassLineError timing() {
    return BassLineError::invalid_timing();
}

bool swing_ratio_ok(const BassLineControls& controls) {
    // The ratio is checked for swing only; other feels pass whatever it holds.
    if (controls.groove_feel_kind != rhythm::Feel::kSwing) return true;
    const float r = controls.groove_feel_ratio;
    return std::isfinite(r) && r >= 1.0f && r <= 3.0f;
}

// How many steps the chord s..e is cut into, before the grid caps it.
std::uint64_t step_count(float s, float e, const BassLineControls& controls,
                         std::size_t cell_count) {
    if (controls.clock_kind == BassLineControls::kConstantClock) {
        const float len = std::max(e - s, kMinimumChordSeconds);
        // This is steps per second. Two subdivisions at 120 bpm give 4, so a chord of 2 s has 8
        // steps and one of 2.1 s has 8.4, rounded up to 9.
        const double u = static_cast<double>(std::max<std::uint8_t>(controls.subdivisions, 1)) *
                         static_cast<double>(std::max(controls.tempo, 1.0f)) / 60.0;
        const double x = u * static_cast<double>(len);
        const float spread = std::max(std::fabs(s) + std::fabs(e), len);
        // Chord times are floats, so the error in their difference grows with their size. The
        // tolerance follows that size and is capped at 0.01 of a step. Without it a length of
        // 8.0001 steps, meant as 8, would be rounded up to 9.
        const double eps = std::min(static_cast<double>(spread) * 0x1p-21 * u, 0.01);
        const double r = std::round(x);
        const double n = std::fabs(x - r) > eps ? std::ceil(x) : r;
        return std::max<std::uint64_t>(base::sat_cast<std::uint64_t>(n), 1);
    }
    // Without a constant tempo the pattern is played at least once in full, and more steps are
    // used when more beats fall inside the chord.
    std::uint64_t n = cell_count;
    if (controls.beat_times.size() >= 2) {
        std::uint64_t inside = 0;
        // The last beat time is left out, as it only closes the beat before it.
        for (std::size_t i = 0; i + 1 < controls.beat_times.size(); ++i) {
            const float t = controls.beat_times[i];
            // The shared small shift puts a beat on a chord border into the chord that starts
            // there, not into the one that ends.
            if (t >= s - 0.000001f && t < e - 0.000001f) ++inside;
        }
        n = std::max(n, inside);
    }
    return n;
}

}  // namespace

std::span<const PatternCell> bass_pattern_cells(std::uint8_t style) {
    // Styles from 7 up have no cells of their own and use the neutral pattern. Style 2 starts at 5
    // and ends before 13, which gives 8 cells.
    const std::size_t s = style < 7 ? style : 0;
    return std::span<const PatternCell>(kCells).subspan(kPatternStart[s],
                                                        kPatternStart[s + 1] - kPatternStart[s]);
}

std::span<const PatternCell> all_bass_pattern_cells() {
    return kCells;
}

std::expected<rhythm::BeatClock, BassLineError> line_section_clock(const BassLineControls& controls,
                                                                   float step_seconds) {
    // With fewer than two beat times there is no beat length to read, so one is derived from the
    // steps: 0.25 s a step and 2 subdivisions make a beat of 0.5 s, or 120 bpm.
    if (controls.clock_kind != BassLineControls::kConstantClock && controls.beat_times.size() < 2) {
        const float beat =
            step_seconds * static_cast<float>(std::max<std::uint8_t>(controls.subdivisions, 1));
        auto clock = rhythm::new_beat_clock(rhythm::ConstantTempo{
            static_cast<double>(60.0f / beat), static_cast<double>(controls.clock_offset)});
        if (!clock) return std::unexpected(timing());
        return std::move(*clock);
    }
    return bass_controls_clock(controls);
}

// Feel is defined on beats, so the time goes to beats, is shifted within the meter and comes back
// to seconds. A failure in any of the three stages is reported as invalid timing.
std::expected<float, BassLineError> apply_feel_to_seconds(float time,
                                                          const rhythm::BeatClock& clock,
                                                          std::uint32_t feel_kind, float ratio,
                                                          std::uint8_t numerator,
                                                          std::uint8_t denominator) {
    auto beats = rhythm::seconds_to_beats(clock, time);
    if (!beats) return std::unexpected(timing());
    auto moved = rhythm::apply_feel_in_meter(
        rhythm::Feel{feel_kind, ratio}, rhythm::feel_meter(numerator, denominator), false, *beats);
    if (!moved) return std::unexpected(timing());
    auto seconds = rhythm::beats_to_seconds(clock, *moved);
    if (!seconds) return std::unexpected(timing());
    return *seconds;
}

// Repeats the pattern until steps cells are made, cutting it off wherever the chord ends. With
// start 2, step 0.25 and gate 0.78 the first cell runs from 2 to 2.195.
std::vector<TimedCell> expand_pattern_cells(std::span<const PatternCell> pattern, float start,
                                            float step, float end, std::uint64_t steps) {
    std::vector<TimedCell> cells;
    if (pattern.empty()) return cells;
    cells.reserve(steps);
    for (std::uint64_t i = 0; i < steps; ++i) {
        const PatternCell& cell = pattern[i % pattern.size()];
        // Multiplying by the index, instead of adding step each time, keeps rounding errors from
        // building up.
        const float s = start + static_cast<float>(i) * step;
        const float e = std::min(end, s + step * cell.gate);
        cells.push_back(
            {s, e, cell.level, cell.gate, cell.target_kind, cell.articulation, cell.accent});
    }
    return cells;
}

// Places cells by the meter rather than by steps, so a chord that starts in the middle of a bar
// keeps the bar's pulse. The result can be empty when no pulse falls inside the chord.
std::expected<std::vector<TimedCell>, BassLineError> two_beat_cells(
    float start, float end, const BassLineControls& controls) {
    const std::uint8_t num = controls.time_signature_numerator;
    const std::uint8_t den = controls.time_signature_denominator;
    const bool den_ok = den == 1 || den == 2 || den == 4 || den == 8 || den == 16 || den == 32;
    if (num < 1 || num > 32 || !den_ok) return std::unexpected(timing());

    // Beat q and bar Q in quarter notes; P beats a bar.
    double q = 4.0 / den;
    std::int64_t beats_per_bar = num;
    // Compound meters are counted in groups of three: 6/8 becomes 2 beats of 1.5 quarter notes and
    // 12/8 becomes 4. A 3/8 bar is too short for this and keeps 3 beats of 0.5.
    if (den >= 8 && num >= 6 && num % 3 == 0) {
        q = 12.0 / den;
        beats_per_bar = num / 3;
    }
    const double bar = static_cast<double>(beats_per_bar) * q;

    std::expected<rhythm::BeatClock, BassLineError> clock = std::unexpected(timing());
    if (controls.clock_kind == BassLineControls::kBeatTimeClock && controls.beat_times.size() < 2) {
        // The span is one bar.
        const double tempo = bar * 60.0 / (static_cast<double>(end) - static_cast<double>(start));
        if (!std::isfinite(start) || !std::isfinite(tempo) || !(tempo > 0.0)) {
            return std::unexpected(timing());
        }
        auto made = rhythm::new_beat_clock(rhythm::ConstantTempo{tempo, start});
        if (!made) return std::unexpected(timing());
        clock = std::move(*made);
    } else {
        clock = bass_controls_clock(controls);
        if (!clock) return std::unexpected(clock.error());
    }

    auto bs = rhythm::seconds_to_beats(*clock, start);
    auto be = rhythm::seconds_to_beats(*clock, end);
    if (!bs || !be || !std::isfinite(*bs) || !std::isfinite(*be) || !(*bs < *be)) {
        return std::unexpected(timing());
    }
    const double first_f = std::floor(*bs / bar);
    // The small subtraction keeps a chord that ends right on a bar line out of the next bar: beats
    // 0 to 8 in 4/4 cover bars 0 and 1.
    const double last_f = std::floor((*be - 1e-9) / bar);
    // Inside the signed 64-bit range: below 2^63 in magnitude.
    constexpr double kLimit = 9223372036854775808.0;
    // Checked before the conversion below, where saturation would quietly turn a huge bar number
    // into a wrong one.
    if (!std::isfinite(first_f) || !std::isfinite(last_f) || first_f < -kLimit ||
        first_f >= kLimit || last_f < -kLimit || last_f >= kLimit) {
        return std::unexpected(timing());
    }
    const auto first = base::sat_cast<std::int64_t>(first_f);
    const auto last = base::sat_cast<std::int64_t>(last_f);
    std::vector<TimedCell> cells;
    if (last < first) return cells;
    const std::int64_t max_bars = 1'000'000 / beats_per_bar;
    // last - first + 1 > max_bars, without overflow.
    if (static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) >=
        static_cast<std::uint64_t>(max_bars)) {
        return std::unexpected(timing());
    }

    // Bars of four or more beats get a note every two beats, shorter bars one on each beat. The
    // count rounds up, so five beats give notes on 0, 2 and 4.
    const std::int64_t half = beats_per_bar >= 4 ? 2 : 1;
    const std::int64_t cells_per_bar = (beats_per_bar + half - 1) / half;
    const std::span<const PatternCell> pattern = bass_pattern_cells(kCountryTwoBeatStyle);
    for (std::int64_t b = first; b <= last; ++b) {
        for (std::int64_t j = 0; j < cells_per_bar; ++j) {
            const std::int64_t index = j * half;
            const double x = static_cast<double>(b) * bar + static_cast<double>(index) * q;
            // Pulses outside the chord are skipped. The tolerance keeps one at the chord's start
            // despite rounding and drops one at its end.
            if (x < *bs - 0.000001 || x >= *be - 0.000001) continue;
            // The first cell belongs to the bar's downbeat and the second to all later pulses, so
            // the choice depends on the place in the bar and not on the place in the chord.
            const PatternCell& cell = index == 0 ? pattern[0] : pattern[1];
            // The last pulse of an odd bar covers just what is left: in five beats the note on 4
            // has length 1, not 2.
            const double length = static_cast<double>(std::min(half, beats_per_bar - index));
            auto s = rhythm::beats_to_seconds(*clock, x);
            auto e =
                rhythm::beats_to_seconds(*clock, x + static_cast<double>(cell.gate) * length * q);
            if (!s || !e) return std::unexpected(timing());
            const float cs = std::max(*s, start);
            const float ce = std::min(*e, end);
            if (!(ce > cs)) continue;
            cells.push_back(
                {cs, ce, cell.level, cell.gate, cell.target_kind, cell.articulation, cell.accent});
        }
    }
    return cells;
}

// Any error drops the section as a whole; no partial line is returned. The feel kind must not
// exceed kNone, and a slash chord is anchored on its bass note instead of its root.
std::expected<BassLine, BassLineError> compose_line_section(
    const DrumMeasure& measure, const BassLineControls& controls,
    const std::optional<std::string>& section_label, std::uint8_t section_role) {
    if (!std::isfinite(measure.start_seconds) || !std::isfinite(measure.end_seconds) ||
        !std::isfinite(controls.level) || !swing_ratio_ok(controls) ||
        controls.groove_feel_kind > rhythm::Feel::kNone) {
        return std::unexpected(timing());
    }
    auto chord = harmony::parse_chord_name(measure.symbol);
    if (!chord) return std::unexpected(bass_line_error_from_harmony(chord.error()));

    const float s = std::min(measure.start_seconds, measure.end_seconds);
    // A reversed measure isn't stretched between its two times: start 5 and end 3 give 3 to 3.01.
    // An empty measure gets the same minimum length.
    const float e = std::max(s + kMinimumChordSeconds, measure.end_seconds);

    const std::span<const PatternCell> pattern = bass_pattern_cells(controls.style);
    const std::uint64_t n = step_count(s, e, controls, pattern.size());
    // The grid never cuts a chord into more than 256 steps.
    const std::uint64_t grid = std::clamp<std::uint64_t>(controls.grid, 1, 256);
    const std::uint64_t steps = n == 0 ? 1 : std::min(n, grid);
    // The steps always share out the whole chord, so a count rounded up or capped by the grid
    // changes their length: 2.1 s in 9 steps makes 0.233 s each.
    const float step = (e - s) / static_cast<float>(steps);

    const std::uint8_t bass = chord->has_bass() ? chord->bass : chord->root;
    auto anchor = best_bass_position(bass, controls, false, 0);
    if (!anchor) return std::unexpected(anchor.error());

    std::vector<TimedCell> cells;
    if (controls.style == kCountryTwoBeatStyle) {
        auto made = two_beat_cells(s, e, controls);
        if (!made) return std::unexpected(made.error());
        cells = std::move(*made);
    } else {
        cells = expand_pattern_cells(pattern, s, step, e, steps);
    }

    auto clock = line_section_clock(controls, step);
    if (!clock) return std::unexpected(clock.error());

    BassLine line;
    line.tuning = controls.tuning;
    line.end = e;
    line.style = controls.style;
    line.notes.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        TimedCell cell = cells[i];
        float start = cell.start;
        float end = cell.end;
        if (controls.groove_feel_kind == rhythm::Feel::kNone) {
            // Without a feel, every second cell is delayed by a share of the step: swing 0.2 with
            // a step of 0.25 s is 0.05 s late. The start stays a quarter step before the chord's
            // end, to leave room for the note.
            if (i % 2 == 1 && controls.swing > 0.0f && controls.subdivisions != 1) {
                start = std::min(start + controls.swing * step, e - 0.25f * step);
                end = std::min(e, start + step * cell.gate);
            }
            // The minimum length comes first and the chord's end last, so a note never runs past
            // the chord even if that makes it shorter than 0.01 s.
            end = std::max(start + 0.01f, end);
            end = std::min(e, end);
        } else if (controls.subdivisions == 1) {
            // With one subdivision the feel is not applied and the cell keeps its start; only its
            // end is adjusted.
            end = std::min(e, std::max(start + 0.001f, end));
        } else {
            auto felt_start = apply_feel_to_seconds(
                start, *clock, controls.groove_feel_kind, controls.groove_feel_ratio,
                controls.time_signature_numerator, controls.time_signature_denominator);
            if (!felt_start) return std::unexpected(felt_start.error());
            auto felt_end = apply_feel_to_seconds(
                end, *clock, controls.groove_feel_kind, controls.groove_feel_ratio,
                controls.time_signature_numerator, controls.time_signature_denominator);
            if (!felt_end) return std::unexpected(felt_end.error());
            // The feel can push a note past the chord, so the start is held first, with 0.001 s
            // left before the end. The note's end is then held relative to that new start, which
            // is why the order matters.
            start = clamp_to(*felt_start, s, e - 0.001f);
            end = clamp_to(*felt_end, start + 0.001f, e);
            end = std::min(e, std::max(start + 0.001f, end));
        }
        cell.start = start;
        cell.end = end;
        auto note = build_line_note(measure.symbol, *chord, *anchor, cell, controls, section_label,
                                    section_role);
        if (!note) return std::unexpected(note.error());
        // At very large times a float can't take up the small minimum lengths. An empty measure at
        // 1,000,000 s stays empty after adding 0.01, and its notes have no length, so the section
        // is refused here.
        if (!std::isfinite(note->start) || !std::isfinite(note->end) ||
            !(note->start < note->end)) {
            return std::unexpected(timing());
        }
        line.notes.push_back(std::move(*note));
    }
    return line;
}

}  // namespace arranger
