/*
 * Turns drum measures given in seconds into timed, levelled groove slots. Each measure's bounds
 * are converted to quarters by a constant-tempo clock, the bars of a grid anchored at quarter zero
 * are walked step by step, and the groove kind decides which pieces sound at each step. Swing or
 * feel then shifts the hits, which are kept only if they fall inside the measure and are converted
 * back to seconds. The jazz kind takes its own path with beat-based rules in place of the step
 * tables. A failure in any measure ends the whole request with one drum timing error, and the
 * collected slots are sorted last.
 */
#include "arranger/groove/generation/clocking.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>

#include "../../internal/drum_pieces.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"
#include "rhythm/clock/beats.hpp"

namespace arranger {
namespace {

using rhythm::Feel;
using sequencer::DrumPiece;
// Wide enough for the bar count between any two 64-bit bar numbers and for its product with the
// steps per bar.
__extension__ typedef __int128 i128;

// Every failure inside the clock ends the drum part with one text.
struct Failed {};
template <typename T>
using Result = std::expected<T, Failed>;
constexpr std::unexpected<Failed> kFailed{Failed{}};

constexpr double kMaxSteps = 1'000'000.0;
constexpr std::uint64_t kMaxStepCount = 1'000'000;
// Start tolerance of a placed hit and the bar boundary's, in quarters.
constexpr double kPlacementSlack = 0.000001;
constexpr double kBarSlack = 0.000000001;

constexpr GrooveHit hit(DrumPiece piece, float level) {
    return GrooveHit{piece, level, 0, false};
}
constexpr GrooveHit accented(DrumPiece piece, float level) {
    return GrooveHit{piece, level, sequencer::kArticulationAccented, true};
}
constexpr GrooveHit ghost(DrumPiece piece, float level) {
    return GrooveHit{piece, level, sequencer::kArticulationGhost, false};
}

// Collects a step's few hits without growing a vector hit by hit.
class StepHits {
  public:
    // The array takes three hits and the index is not checked. The tables below put at most two
    // hits in a step; a table that needs more than three must enlarge the array.
    void push_back(const GrooveHit& h) noexcept { hits_[count_++] = h; }
    std::vector<GrooveHit> list() const { return {hits_.begin(), hits_.begin() + count_}; }

  private:
    std::array<GrooveHit, 3> hits_{};
    std::ptrdiff_t count_ = 0;
};

using internal::is_timekeeping;

// Pattern positions per beat.
std::uint64_t positions_per_beat(std::uint8_t groove_kind) noexcept {
    return groove_kind == 3 ? 3 : 4;
}

// The meter as the groove clock reads it. Compound here means a numerator
// that is a multiple of 3 from 6 up over an eighth or shorter.
struct GrooveMeter {
    double beat_unit = 1.0;  // quarters
    std::uint64_t beats_per_bar = 4;
    double bar_length = 4.0;  // quarters
    bool compound = false;
};

Result<GrooveMeter> groove_meter(const sequencer::TimeSignature& meter) {
    const unsigned numerator = meter.numerator;
    const unsigned denominator = meter.denominator;
    // A denominator of zero has no bit set and is refused here, before the division below.
    if (numerator < 1 || numerator > 32 || denominator > 32 || !std::has_single_bit(denominator)) {
        return kFailed;
    }
    GrooveMeter m;
    // 6/8 is compound: a beat of 12 / 8 = 1.5 quarters, two beats, a bar of 3.0. 7/8 is simple:
    // seven beats of 0.5 make 3.5. 6/4 stays simple because its denominator is below 8.
    m.compound = numerator % 3 == 0 && numerator >= 6 && denominator >= 8;
    m.beat_unit = (m.compound ? 12.0 : 4.0) / static_cast<double>(denominator);
    m.beats_per_bar = m.compound ? numerator / 3 : numerator;
    m.bar_length = m.beat_unit * static_cast<double>(m.beats_per_bar);
    return m;
}

// The constant-tempo clock that turns seconds into quarters and back.
class SecondsClock {
  public:
    // The constructor is private, so a SecondsClock exists only with a tempo that new_beat_clock
    // accepted.
    static Result<SecondsClock> of(const GrooveSetting& setting) {
        if (!setting.tempo) return kFailed;
        auto clock = rhythm::new_beat_clock(
            rhythm::ConstantTempo{*setting.tempo, setting.clock_offset_seconds});
        if (!clock) return kFailed;
        return SecondsClock(std::move(*clock));
    }

    Result<double> beats(float seconds) const {
        const auto beats = rhythm::seconds_to_beats(clock_, seconds);
        if (!beats) return kFailed;
        return *beats;
    }

    Result<float> seconds(double beats) const {
        const auto seconds = rhythm::beats_to_seconds(clock_, beats);
        if (!seconds) return kFailed;
        return *seconds;
    }

  private:
    explicit SecondsClock(rhythm::BeatClock clock) : clock_(std::move(clock)) {}
    rhythm::BeatClock clock_;
};

bool in_kit(const GrooveSetting& setting, DrumPiece piece) {
    return std::find(setting.kit_pieces.begin(), setting.kit_pieces.end(), piece) !=
           setting.kit_pieces.end();
}

// The ghost weight is held between 0.1 and 0.85, so a weight of 0 softens ghosts without silencing
// them. A ghost hit of 0.38 with a weight of 0.5 and a setting level of 1.0 gives 0.19.
float slot_level(const GrooveSetting& setting, const GrooveHit& h) {
    const float g = h.articulation == sequencer::kArticulationGhost
                        ? std::clamp(setting.ghost_weight, 0.1f, 0.85f)
                        : 1.0f;
    return std::clamp(h.level * setting.level * g, 0.0f, 1.0f);
}

GrooveSlot make_slot(const GrooveSetting& setting, const GrooveHit& h, float start, float end,
                     std::uint8_t groove_role) {
    return GrooveSlot{start,   end,        slot_level(setting, h), h.accent, h.articulation,
                      h.piece, groove_role};
}

// Progress through the window for the post-rock build.
float window_progress(std::uint64_t pattern_index, std::uint64_t window_positions) {
    return static_cast<float>(pattern_index) /
           static_cast<float>(std::max<std::uint64_t>(window_positions, 1));
}

// Roles 3 and 4 are open from the start; the others open once progress is above 0.55.
bool post_rock_opens(float progress, std::uint8_t groove_role) {
    return groove_role == 3 || groove_role == 4 || progress > 0.55f;
}

Result<std::vector<GrooveSlot>> clock_pattern_measure(
    const GrooveSetting& setting, const GrooveMeter& meter, const SecondsClock& clock,
    const DrumMeasure& measure, std::uint8_t groove_role, const GrooveWindow& window) {
    const auto b0 = clock.beats(measure.start_seconds);
    const auto b1 = clock.beats(measure.end_seconds);
    // The negated comparison refuses empty and reversed measures.
    if (!b0 || !b1 || !std::isfinite(*b0) || !std::isfinite(*b1) || !(*b0 < *b1)) return kFailed;

    const std::uint8_t kind = setting.groove_kind;
    const std::uint8_t count = setting.subdivision_count;
    const std::uint64_t w = positions_per_beat(kind);
    // Kinds 5 and 6 use half the subdivisions, which thins their hi-hat without touching the
    // pattern grid.
    const double f = (kind == 5 || kind == 6) ? 0.5 : 1.0;
    // subdivision_count is per quarter while u0 is per beat: a count of 2 gives 2 for a beat of
    // 1.0 quarter and 3 for a compound beat of 1.5.
    const std::uint64_t u0 = std::clamp<std::uint64_t>(
        base::round_sat<std::uint64_t>(meter.beat_unit * static_cast<double>(count) * f), 1, 64);
    // The common multiple gives one grid that holds both pattern positions and subdivisions. With
    // u0 = 3 and w = 4 there are 12 steps per beat; every 3rd is a pattern position and every 4th
    // a subdivision.
    const std::uint64_t u = std::lcm(u0, w);
    const std::uint64_t steps_per_bar = meter.beats_per_bar * u;

    // This must pass before the loops run, as it limits how many steps they may visit.
    const auto bars =
        groove_bar_range(u, steps_per_bar, *b0, *b1, meter.bar_length, meter.beat_unit);
    if (!bars) return kFailed;

    const auto w0 = clock.beats(window.start_seconds);
    const auto w1 = clock.beats(window.end_seconds);
    if (!w0 || !w1) return kFailed;
    // The window's length in pattern positions, the scale for the post-rock build: 8 quarters with
    // a beat of 1.0 and four positions per beat give 32.
    const std::uint64_t window_positions = std::max<std::uint64_t>(
        base::round_sat<std::uint64_t>(static_cast<double>(w) * (*w1 - *w0) / meter.beat_unit), 1);

    const bool has_feel = setting.groove_feel.kind != Feel::kNone;
    // Swing is a share of one subdivision: 0.3 with a count of 2 delays a hit by 0.15 quarters.
    const double swing_offset =
        static_cast<double>(std::clamp(setting.swing, 0.0f, 0.45f)) / static_cast<double>(count);
    const double hit_length = 0.45 * meter.beat_unit / static_cast<double>(w);
    // Fine subdivisions shorten felt hits. For a beat of 1.0 and w = 4, hit_length is 0.1125; u0 =
    // 2 would allow 0.4 and is capped, while u0 = 8 gives 0.1.
    const double felt_hit_length =
        std::min(0.8 * meter.beat_unit / static_cast<double>(u0), hit_length);
    const std::uint64_t pattern_stride = u / w;
    const std::uint64_t subdivision_stride = u / u0;

    std::vector<GrooveSlot> slots;
    std::vector<GrooveHit> hits;
    for (std::int64_t bar = bars->first; bar <= bars->second; ++bar) {
        for (std::uint64_t j = 0; j < steps_per_bar; ++j) {
            // Computed from the indices, not added up step by step, so rounding errors do not grow
            // along the bar.
            const double position =
                static_cast<double>(bar) * meter.bar_length +
                static_cast<double>(j) / static_cast<double>(u) * meter.beat_unit;
            // p restarts with every bar, while n counts on from the window's start and stays 0
            // before it. The pattern thus follows the bar and the build follows the section.
            const std::uint64_t p = w * j / u;
            const bool pattern_step = j % pattern_stride == 0;
            const bool subdivision_step = j % subdivision_stride == 0;
            const std::uint64_t i = j / subdivision_stride;
            const std::uint64_t n = base::round_sat<std::uint64_t>(
                static_cast<double>(w) * std::max(position - *w0, 0.0) / meter.beat_unit);

            hits.clear();
            // Timekeeping hits from the step table are removed first, and groove_offbeat_hit then
            // adds its own. In the reverse order the added hit could be removed as well.
            if (pattern_step) {
                hits = kind == 6 ? post_rock_step_hits(p % 16, n, window_positions, groove_role)
                                 : groove_step_hits(kind, p);
                retain_playable_groove_hits(hits, count, kind);
            }
            // Kind 3 rides on the thirds of the beat whatever the subdivision count is; the other
            // kinds follow the subdivision grid.
            if (kind == 3 ? pattern_step : subdivision_step) {
                if (auto extra = groove_offbeat_hit(kind, i, p, n, window_positions, groove_role)) {
                    hits.push_back(*extra);
                }
            }

            for (const GrooveHit& h : hits) {
                if (!in_kit(setting, h.piece)) continue;
                double start;
                double end;
                if (!has_feel) {
                    // Only timekeeping pieces and ghosts are swung; the remaining hits stay on the
                    // grid. Kind 3 is already laid out in thirds and gets no offset.
                    const bool swung =
                        kind != 3 && (is_timekeeping(h.piece) ||
                                      h.articulation == sequencer::kArticulationGhost);
                    start = position;
                    // Odd subdivisions are delayed: with a count of 2, position 0.5 rounds to 1
                    // and moves by swing_offset. The test is for non-zero because an odd negative
                    // number leaves -1.
                    if (swung &&
                        base::round_sat<std::int64_t>(position * static_cast<double>(count)) % 2 !=
                            0) {
                        start = position + swing_offset;
                    }
                    end = start + hit_length;
                } else {
                    // Start and end are shifted separately, so the length follows the feel too.
                    const auto felt_start = felt_groove_position(setting, position);
                    const auto felt_end = felt_groove_position(setting, position + felt_hit_length);
                    if (!felt_start || !felt_end) return kFailed;
                    start = *felt_start;
                    end = *felt_end;
                }
                // The grid covers whole bars, so steps outside the measure are dropped here. The
                // slack moves both edges alike: a hit a rounding error before a shared boundary
                // belongs to the later measure, not to both.
                if (!(*b0 - kPlacementSlack <= start && start < *b1 - kPlacementSlack)) continue;
                const auto start_seconds = clock.seconds(start);
                const auto end_seconds = clock.seconds(end);
                if (!start_seconds || !end_seconds) return kFailed;
                // A slot lasts at least a millisecond, even when rounding brings its two times
                // together.
                slots.push_back(make_slot(setting, h, *start_seconds,
                                          std::max(*end_seconds, *start_seconds + 0.001f),
                                          groove_role));
            }
        }
    }
    return slots;
}

// Places jazz hits beat by beat from fixed rules that vary over four bars. Unlike the pattern
// path, it always applies a feel and refuses level and ghost weight settings outside their ranges.
Result<std::vector<GrooveSlot>> clock_jazz_measure(const GrooveSetting& setting,
                                                   const GrooveMeter& meter,
                                                   const SecondsClock& clock,
                                                   const DrumMeasure& measure,
                                                   std::uint8_t groove_role) {
    if (!std::isfinite(setting.level) || setting.level < 0.0f || setting.level > 1.25f ||
        !std::isfinite(setting.ghost_weight) || setting.ghost_weight < 0.0f ||
        setting.ghost_weight > 1.0f) {
        return kFailed;
    }
    // Without a chosen feel, jazz falls back to swing with a ratio of 2.
    const Feel feel =
        setting.groove_feel.kind == Feel::kNone ? Feel{Feel::kSwing, 2.0f} : setting.groove_feel;
    if (!rhythm::check_feel(feel)) return kFailed;
    const std::uint16_t feel_meter =
        rhythm::feel_meter(setting.meter.numerator, setting.meter.denominator);

    const auto b0 = clock.beats(measure.start_seconds);
    const auto b1 = clock.beats(measure.end_seconds);
    if (!b0 || !b1 || !(*b1 > *b0)) return kFailed;
    const double first_bar = std::floor(*b0 / meter.bar_length);
    const double last_bar = std::floor((*b1 - kBarSlack) / meter.bar_length);
    constexpr double kI64Bound = 9223372036854775808.0;  // 2^63
    // The bounds are tested before the conversion to integers, and a NaN fails them as well. The
    // upper test is strict because 2^63 itself does not fit.
    if (!(first_bar >= -kI64Bound && first_bar < kI64Bound && last_bar >= -kI64Bound &&
          last_bar < kI64Bound)) {
        return kFailed;
    }
    const auto first = base::sat_cast<std::int64_t>(first_bar);
    const auto last = base::sat_cast<std::int64_t>(last_bar);
    std::vector<GrooveSlot> slots;
    // A measure shorter than the bar slack that starts on a bar line gives no bars, which is an
    // empty result and not a failure.
    if (first > last) return slots;
    // Charges eight steps per beat, more than the loop places, against the step limit.
    const i128 work =
        (static_cast<i128>(last) - first + 1) * static_cast<i128>(meter.beats_per_bar) * 8;
    if (work > static_cast<i128>(kMaxStepCount)) return kFailed;

    // Where the late hit of a beat lies before the feel is applied: halfway in a simple beat, at
    // the third eighth in 6/8, where 2/3 of 1.5 quarters is 1.0.
    const double skip = meter.compound ? 2.0 / 3.0 : 0.5;
    const std::uint64_t beats = meter.beats_per_bar;
    const std::uint8_t count = setting.subdivision_count;

    for (std::int64_t bar = first; bar <= last; ++bar) {
        // The bar's place in a four-bar cycle. The extra addition keeps it in 0 to 3 for bars
        // before zero: bar -1 gives 3.
        const std::uint64_t c = static_cast<std::uint64_t>(((bar % 4) + 4) % 4);
        for (std::uint64_t k = 0; k < beats; ++k) {
            const double position = static_cast<double>(bar) * meter.bar_length +
                                    static_cast<double>(k) * meter.beat_unit;
            bool failed = false;
            // The lambda cannot return an error to the loop, so it sets failed; later calls then
            // do nothing, and the beat ends in the check below.
            const auto place = [&](const GrooveHit& h, double offset) {
                if (failed || !in_kit(setting, h.piece)) return;
                const double x = position + offset * meter.beat_unit;
                const auto felt = rhythm::apply_feel_in_meter(feel, feel_meter, false, x);
                if (!felt) {
                    failed = true;
                    return;
                }
                const auto start = clock.seconds(*felt);
                if (!start) {
                    failed = true;
                    return;
                }
                // The test is made in seconds on the felt start, without slack. The end is
                // exclusive, so a hit on the boundary is left to a measure that starts there.
                if (*start < measure.start_seconds || *start >= measure.end_seconds) return;
                const auto end = clock.seconds(*felt + 0.1 * meter.beat_unit);
                if (!end || *end <= *start) {
                    failed = true;
                    return;
                }
                slots.push_back(make_slot(setting, h, *start, *end, groove_role));
            };
            // k counts from zero, so odd marks the second and fourth beats of a 4/4 bar. They get
            // the louder ride, the late ride hit and the pedal hi-hat.
            const bool odd = k % 2 == 1;
            place(hit(DrumPiece::Ride, odd ? 0.75f : 0.67f), 0.0);
            if (count > 1 && odd) place(hit(DrumPiece::Ride, 0.43f), skip);
            if (odd) place(hit(DrumPiece::PedalHiHat, 0.56f), 0.0);
            place(hit(DrumPiece::Kick, k == 0 ? 0.24f : 0.19f), 0.0);
            if (count > 1) {
                // The late snare moves one beat further each bar: in 4/4 it falls on k = 1, 2, 3
                // and then 0. The ghost below follows one beat later and needs two beats, or both
                // would land together.
                if (k == (c + 1) % beats) place(hit(DrumPiece::Snare, 0.45f), skip);
                if (c == 2 && k == 0) place(hit(DrumPiece::Snare, 0.39f), 0.0);
                if (count != 2 && beats >= 2 && k == (c + 2) % beats) {
                    place(ghost(DrumPiece::Snare, 0.56f), skip);
                }
            }
            // With one subdivision the other snare hits are left out, and only this one closes
            // every fourth bar.
            if (count == 1 && c == 3 && k == beats - 1) place(hit(DrumPiece::Snare, 0.37f), skip);
            if (failed) return kFailed;
        }
    }
    return slots;
}

// Checks the setting, builds meter and clock, and sends the measure down the jazz or pattern path.
// Its slots are sorted in both cases.
Result<std::vector<GrooveSlot>> clock_measure(const GrooveSetting& setting,
                                              const DrumMeasure& measure, std::uint8_t groove_role,
                                              bool first, const GrooveWindow& window) {
    // Tested here for every groove kind; the positive form inside the negation also turns away a
    // NaN ratio.
    if (setting.groove_feel.kind == Feel::kSwing &&
        !(std::isfinite(setting.groove_feel.ratio) && setting.groove_feel.ratio >= 1.0f &&
          setting.groove_feel.ratio <= 3.0f)) {
        return kFailed;
    }
    if (!std::isfinite(measure.start_seconds) || !std::isfinite(measure.end_seconds)) {
        return kFailed;
    }
    const auto meter = groove_meter(setting.meter);
    if (!meter) return kFailed;
    const auto clock = SecondsClock::of(setting);
    if (!clock) return kFailed;

    // The jazz path returns before the crash below, so it never opens a section with one.
    if (setting.groove_kind == kJazzSwingFeel) {
        auto slots = clock_jazz_measure(setting, *meter, *clock, measure, groove_role);
        if (!slots) return kFailed;
        sort_groove_slots(*slots);
        return slots;
    }

    auto slots = clock_pattern_measure(setting, *meter, *clock, measure, groove_role, window);
    if (!slots) return kFailed;
    // The crash sits exactly on the measure's start, untouched by swing or feel. It lasts 0.1625
    // quarters, about 0.081 seconds at 120 quarters a minute, and at least 0.01 seconds. It is
    // appended last, so the sort must come after it.
    if (first && setting.timekeeping && in_kit(setting, DrumPiece::Crash)) {
        const float s0 = measure.start_seconds;
        const auto beat = clock->beats(s0);
        if (!beat) return kFailed;
        const auto end = clock->seconds(*beat + 0.1625);
        if (!end) return kFailed;
        slots->push_back(make_slot(setting, accented(DrumPiece::Crash, 0.86f), s0,
                                   std::max(*end, s0 + 0.01f), groove_role));
    }
    sort_groove_slots(*slots);
    return slots;
}

}  // namespace

// Clocks the measures of all sections and then the loose ones, each with the window its build is
// measured against. One failing measure discards everything collected so far.
std::expected<std::vector<GrooveSlot>, BandError> generate_groove_slots(
    const std::vector<GrooveSection>& sections, const std::vector<DrumMeasure>& loose_measures,
    const GrooveSetting& setting) {
    std::vector<GrooveSlot> slots;
    const auto append = [&](const DrumMeasure& measure, std::uint8_t role, bool first,
                            const GrooveWindow& window) {
        auto more = clock_measure(setting, measure, role, first, window);
        if (!more) return false;
        slots.insert(slots.end(), more->begin(), more->end());
        return true;
    };

    for (const GrooveSection& section : sections) {
        const GrooveWindow window{section.start_seconds, section.end_seconds};
        for (std::size_t m = 0; m < section.measures.size(); ++m) {
            // The first measure of each section is flagged, so every section can open with a
            // crash.
            if (!append(section.measures[m], section.groove_role, m == 0, window)) {
                return std::unexpected(BandError::drum_timing());
            }
        }
    }
    if (!loose_measures.empty()) {
        // Loose measures share one window that spans them all, found by minimum and maximum so
        // that it does not depend on their order.
        GrooveWindow window{loose_measures.front().start_seconds,
                            loose_measures.front().end_seconds};
        for (const DrumMeasure& measure : loose_measures) {
            window.start_seconds = std::min(window.start_seconds, measure.start_seconds);
            window.end_seconds = std::max(window.end_seconds, measure.end_seconds);
        }
        for (std::size_t m = 0; m < loose_measures.size(); ++m) {
            if (!append(loose_measures[m], kLooseGrooveRole, m == 0, window)) {
                return std::unexpected(BandError::drum_timing());
            }
        }
    }
    // Each measure arrives sorted, but sections and loose measures may interleave in time, so the
    // joined list is sorted again.
    sort_groove_slots(slots);
    return slots;
}

// Clocks a single measure by the same path as generate_groove_slots. To get the same slots, the
// caller must pass the same role, first flag and window.
std::expected<std::vector<GrooveSlot>, BandError> clock_groove_measure(const GrooveSetting& setting,
                                                                       const DrumMeasure& measure,
                                                                       std::uint8_t groove_role,
                                                                       bool first,
                                                                       const GrooveWindow& window) {
    auto slots = clock_measure(setting, measure, groove_role, first, window);
    if (!slots) return std::unexpected(BandError::drum_timing());
    return std::move(*slots);
}

std::vector<GrooveHit> groove_step_hits(std::uint8_t groove_kind, std::uint64_t p) {
    // Patterns span four beats, 12 positions for kind 3 and 16 for the others. A longer bar wraps:
    // the fifth beat of a 5/4 bar has p = 16 and plays position 0 again.
    const std::uint64_t e = groove_kind == 3 ? p % 12 : p % 16;
    // The second and fourth beats on the 16-position grid. Kind 3 does not use this, as its beats
    // start at 0, 3, 6 and 9.
    const bool backbeat = e == 4 || e == 12;
    StepHits hits;
    switch (groove_kind) {
        case 0:
            if (e == 0 || e == 8) hits.push_back(accented(DrumPiece::Kick, 0.70f));
            if (backbeat) hits.push_back(accented(DrumPiece::Snare, 0.66f));
            break;
        case 1:
            if (e == 0 || e == 8 || e == 14) hits.push_back(accented(DrumPiece::Kick, 0.84f));
            if (backbeat) hits.push_back(accented(DrumPiece::Snare, 0.82f));
            break;
        case 2:
            if (e == 0 || e == 6 || e == 10) hits.push_back(accented(DrumPiece::Kick, 0.78f));
            if (backbeat) hits.push_back(accented(DrumPiece::Snare, 0.76f));
            if (e % 4 == 3) hits.push_back(ghost(DrumPiece::Snare, 0.38f));
            break;
        // In thirds of a beat, 3 and 9 open the second and fourth beats, 4 and 10 are the middle
        // thirds after them, and 7 is the middle third of the third beat.
        case 3:
            if (e == 0 || e == 7) hits.push_back(hit(DrumPiece::Kick, 0.42f));
            if (e == 3 || e == 9) hits.push_back(hit(DrumPiece::PedalHiHat, 0.48f));
            if (e == 4 || e == 10) hits.push_back(ghost(DrumPiece::Snare, 0.34f));
            break;
        case 4:
            // A kick on every position, with the odd ones softer.
            hits.push_back(hit(DrumPiece::Kick, e % 2 == 0 ? 0.82f : 0.66f));
            if (backbeat) hits.push_back(accented(DrumPiece::Snare, 0.90f));
            break;
        case 5:
            if (e % 4 == 0) hits.push_back(accented(DrumPiece::Kick, 0.78f));
            if (backbeat) hits.push_back(accented(DrumPiece::Snare, 0.72f));
            break;
        case 7:
            if (e == 0 || e == 6 || e == 10) hits.push_back(accented(DrumPiece::Kick, 0.90f));
            if (backbeat) hits.push_back(accented(DrumPiece::Snare, 0.92f));
            break;
        case 8:
            if (e == 0 || e == 8) {
                hits.push_back(accented(DrumPiece::Kick, 0.74f));
                hits.push_back(ghost(DrumPiece::Snare, 0.48f));
            }
            if (backbeat) {
                hits.push_back(accented(DrumPiece::Snare, 0.82f));
                hits.push_back(hit(DrumPiece::PedalHiHat, 0.40f));
            }
            if (e % 4 == 2) hits.push_back(ghost(DrumPiece::Snare, 0.48f));
            break;
        default:
            break;
    }
    return hits.list();
}

std::vector<GrooveHit> post_rock_step_hits(std::uint64_t position, std::uint64_t pattern_index,
                                           std::uint64_t window_positions,
                                           std::uint8_t groove_role) {
    const std::uint64_t a = position;
    const float x = window_progress(pattern_index, window_positions);
    StepHits hits;
    if (a % 2 == 0) {
        const DrumPiece hat =
            post_rock_opens(x, groove_role) ? DrumPiece::OpenHiHat : DrumPiece::ClosedHiHat;
        hits.push_back(hit(hat, 0.46f + 0.18f * x));
    }
    if (a == 0 || a == 8) hits.push_back(hit(DrumPiece::Kick, 0.58f + 0.2f * x));
    if (a == 4 || a == 12) hits.push_back(accented(DrumPiece::Snare, 0.6f + 0.2f * x));
    if (x > 0.55f) {
        if (a == 6 || a == 10) hits.push_back(hit(DrumPiece::LowMidTom, 0.5f + 0.16f * x));
        if (a == 14) hits.push_back(hit(DrumPiece::LowTom, 0.5f + 0.16f * x));
    }
    return hits.list();
}

// Supplies the steady cymbal pulse, on the beat as well as between beats. Kinds without one, such
// as 8, return nothing.
std::optional<GrooveHit> groove_offbeat_hit(std::uint8_t groove_kind,
                                            std::uint64_t subdivision_index, std::uint64_t p,
                                            std::uint64_t pattern_index,
                                            std::uint64_t window_positions,
                                            std::uint8_t groove_role) {
    const bool even = subdivision_index % 2 == 0;
    switch (groove_kind) {
        case 0:
        case 5:
            return hit(DrumPiece::ClosedHiHat, 0.48f);
        case 1:
            return hit(DrumPiece::ClosedHiHat, 0.62f);
        case 2:
            return hit(DrumPiece::ClosedHiHat, even ? 0.52f : 0.36f);
        case 3:
            // Skips the middle third of each beat, leaving the long-short ride figure. The ride is
            // louder at p = 0 and 6, the first and third beats.
            if (p % 3 == 1) return std::nullopt;
            return hit(DrumPiece::Ride, p % 6 == 0 ? 0.70f : 0.50f);
        case 4:
            if (!even) return std::nullopt;
            return hit(DrumPiece::ClosedHiHat, 0.55f);
        case 6: {
            // Uses the same opening rule and level as the hi-hat in post_rock_step_hits; a change
            // to one should be made to both.
            const float x = window_progress(pattern_index, window_positions);
            return hit(
                post_rock_opens(x, groove_role) ? DrumPiece::OpenHiHat : DrumPiece::ClosedHiHat,
                0.46f + 0.18f * x);
        }
        case 7:
            return hit(DrumPiece::ClosedHiHat, 0.68f);
        default:
            return std::nullopt;
    }
}

// Removes timekeeping hits, and also ghosts when the subdivision is coarser than the pattern: kind
// 2 with a count of 2 loses its ghosts, since 2 is below 4. Kind 8 keeps its own from a count of
// 2, because they fall on beats and half beats.
void retain_playable_groove_hits(std::vector<GrooveHit>& hits, std::uint8_t subdivision_count,
                                 std::uint8_t groove_kind) {
    const bool drop_ghosts = subdivision_count < positions_per_beat(groove_kind) &&
                             !(groove_kind == 8 && subdivision_count >= 2);
    std::erase_if(hits, [&](const GrooveHit& h) {
        return is_timekeeping(h.piece) ||
               (drop_ghosts && h.articulation == sequencer::kArticulationGhost);
    });
}

// Slots with equal starts are ordered by piece, and the stable sort keeps the order of insertion
// for equal pieces.
void sort_groove_slots(std::vector<GrooveSlot>& slots) {
    base::stable_merge_sort(slots, [](const GrooveSlot& a, const GrooveSlot& b) {
        if (a.start_seconds < b.start_seconds) return true;
        if (b.start_seconds < a.start_seconds) return false;
        return a.piece < b.piece;
    });
}

std::expected<double, rhythm::RhythmError> felt_groove_position(const GrooveSetting& setting,
                                                                double position) {
    if (setting.groove_feel.kind == Feel::kNone) return position;
    const std::uint16_t meter =
        rhythm::feel_meter(setting.meter.numerator, setting.meter.denominator);
    double straight = position;
    // Kind 3 positions already lie on thirds. The triplet feel is undone first to get a straight
    // position, so that the chosen feel is not applied on top of it.
    if (setting.groove_kind == 3) {
        const auto undone = rhythm::apply_feel_in_meter(
            Feel{Feel::kTriplet, setting.groove_feel.ratio}, meter, true, position);
        if (!undone) return undone;
        straight = *undone;
    }
    return rhythm::apply_feel_in_meter(setting.groove_feel, meter, false, straight);
}

// Returns the first and last bar that the measure touches, both inclusive, or nothing when the
// range is too large to walk. A first above the last is a valid empty range, for which the
// caller's loop does not run.
std::optional<std::pair<std::int64_t, std::int64_t>> groove_bar_range(
    std::uint64_t steps_per_beat, std::uint64_t steps_per_bar, double start_beat, double end_beat,
    double bar_length, double beat_unit) {
    const double first_bar = std::floor(start_beat / bar_length);
    const double last_bar = std::floor((end_beat - kBarSlack) / bar_length);
    constexpr double kI64Bound = 9223372036854775808.0;  // 2^63
    if (!(first_bar >= -kI64Bound && first_bar < kI64Bound && last_bar >= -kI64Bound &&
          last_bar < kI64Bound)) {
        return std::nullopt;
    }
    // Written as a negated comparison so that a NaN is refused too. A 4-quarter measure with 4
    // steps per beat of 1.0 counts as 16 steps.
    if (!(static_cast<double>(steps_per_beat) * (end_beat - start_beat) / beat_unit <= kMaxSteps)) {
        return std::nullopt;
    }
    const auto first = base::sat_cast<std::int64_t>(first_bar);
    const auto last = base::sat_cast<std::int64_t>(last_bar);
    // The loop walks whole bars even where the measure covers only part of one, so the bar product
    // is limited separately from the estimate above.
    const i128 bars = static_cast<i128>(last) - first + 1;
    if (bars > 0 && bars * static_cast<i128>(steps_per_bar) > kMaxStepCount) {
        return std::nullopt;
    }
    return std::pair{first, last};
}

}  // namespace arranger
