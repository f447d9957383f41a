/*
 * Decides where drum fills go and writes them into the drum events. Points are found at phrase
 * boundaries by a seeded chance and at section ends unconditionally, then each becomes up to four
 * strokes in the span just before its tick. The stroke pattern comes from the catalog tables, a
 * seeded random mix or a fixed template, depending on the groove settings. Groove hits in the way
 * are cleared before the strokes are appended. Draws are keyed by seed and tick, so the same input
 * gives the same fills.
 */
#include "arranger/accompaniment/performance/policy.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "../../internal/fill_strokes.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/performance/catalog_fills.hpp"
#include "arranger/accompaniment/performance/fills.hpp"
#include "arranger/groove/generation/feel.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;
using namespace internal::fill_strokes;

// Drum feel kinds 2..=8, kind 9 form A and B, the other kinds' form A and B.
// clang-format off
constexpr std::array<FillTemplate, 11> kLegacyFills{{
    {{ghost(kSnare, 0.24f),  // kind 2
      plain(kClosed, 0.42f),
      ghost(kSnare, 0.30f),
      accented(kSnare, 0.80f)}},
    {{ghost(kSnare, 0.20f),  // kind 3
      plain(kSnare, 0.50f),
      plain(kHigh, 0.48f),
      accented(kSnare, 0.66f)}},
    {{accented(kSnare, 0.80f),  // kind 4
      plain(kHigh, 0.74f),
      plain(kLowMid, 0.78f),
      accented(kLow, 0.90f)}},
    {{plain(kClosed, 0.46f),  // kind 5
      plain(kSnare, 0.58f),
      plain(kLowMid, 0.62f),
      accented(kSnare, 0.80f)}},
    {{plain(kHigh, 0.54f),  // kind 6
      plain(kLowMid, 0.60f),
      plain(kLow, 0.66f),
      accented(kLow, 0.82f)}},
    {{accented(kSnare, 0.78f),  // kind 7
      plain(kSnare, 0.68f),
      plain(kLow, 0.72f),
      accented(kSnare, 0.88f)}},
    {{ghost(kSnare, 0.24f),  // kind 8
      plain(kSnare, 0.46f),
      ghost(kSnare, 0.28f),
      accented(kSnare, 0.74f)}},
    {{plain(kSnare, 0.54f),  // kind 9, form A
      plain(kHigh, 0.56f),
      accented(kSnare, 0.66f),
      accented(kSnare, 0.66f)}},
    {{plain(kSnare, 0.52f),  // kind 9, form B
      plain(kLowMid, 0.55f),
      accented(kLow, 0.62f),
      accented(kLow, 0.62f)}},
    {{accented(kSnare, 0.70f),  // kinds 0, 1 and others, form A
      plain(kHigh, 0.60f),
      plain(kLowMid, 0.64f),
      accented(kLow, 0.84f)}},
    {{accented(kSnare, 0.70f),  // kinds 0, 1 and others, form B
      plain(kSnare, 0.58f),
      plain(kLowMid, 0.64f),
      accented(kSnare, 0.84f)}},
}};
// clang-format on

constexpr std::uint8_t kTripletFeelKind = 3;

// The seed class of a seed: (seed - default seed) modulo 3, wrapping.
std::uint64_t seed_class(std::uint64_t seed) noexcept {
    return (seed - kDefaultGenerationSeed) % 3;
}

// Kinds beyond the feel table use 0.76 instead of reading past its end.
float feel_level(std::uint8_t drum_feel_kind) noexcept {
    const auto feels = drum_feels();
    return drum_feel_kind < feels.size() ? feels[drum_feel_kind].level : 0.76f;
}

// A catalog context takes precedence over the groove's own feel, and unit matters only to the
// latter. With no feel, or when the feel cannot be applied, the tick comes back unchanged, so
// timing trouble never costs a stroke.
std::uint64_t felt_fill_tick(const sequencer::Song& song, const GrooveSettings& settings,
                             const CatalogTimingContext* context, std::uint64_t unit,
                             std::uint64_t tick) {
    if (context != nullptr)
        return felt_catalog_tick(context->clock, context->song, context->feel, tick);
    if (settings.feel.kind == rhythm::Feel::kNone) return tick;
    const auto felt = rhythm::apply_feel_to_tick(
        settings.feel, tick, unit,
        rhythm::feel_meter(song.time_signature.numerator, song.time_signature.denominator));
    return felt ? *felt : tick;
}

}  // namespace

// The table is laid out by kind: 2 to 8 fill indices 0 to 6 and ignore the form, kind 9 uses 7 and
// 8, and the remaining kinds share 9 and 10. Reordering kLegacyFills would break this arithmetic.
const FillTemplate& legacy_fill_template(std::uint8_t drum_feel_kind,
                                         LegacyFillForm form) noexcept {
    const std::size_t b = form == LegacyFillForm::B ? 1 : 0;
    if (drum_feel_kind >= 2 && drum_feel_kind <= 8) return kLegacyFills[drum_feel_kind - 2];
    if (drum_feel_kind == 9) return kLegacyFills[7 + b];
    return kLegacyFills[9 + b];
}

FillTemplate choose_legacy_fill(std::uint8_t drum_feel_kind, std::uint64_t seed,
                                std::uint64_t fill_tick) noexcept {
    LegacyFillForm form = LegacyFillForm::A;
    if (drum_feel_kind == 9) {
        // Kind 9 ties its form to the seed class, so all its fills in a song share one form: A for
        // class 1, B for classes 0 and 2.
        form = seed_class(seed) == 1 ? LegacyFillForm::A : LegacyFillForm::B;
    } else if (drum_feel_kind < 2 || drum_feel_kind > 9) {
        // These kinds draw per fill tick instead, so both forms can occur in one song.
        form = seeded_unit(seed, kLegacyFillFormSalt, fill_tick) < 0.5 ? LegacyFillForm::A
                                                                       : LegacyFillForm::B;
    }
    return legacy_fill_template(drum_feel_kind, form);
}

// Draws each stroke's piece on its own but keeps the levels rising from first to last, so any mix
// still builds towards the accent.
FillTemplate legacy_random_fill(std::uint8_t drum_feel_kind, std::uint64_t seed,
                                std::uint64_t fill_tick) noexcept {
    static constexpr std::array<DrumPiece, 2> kFirst{kSnare, kHigh};
    static constexpr std::array<DrumPiece, 3> kSecond{kSnare, kHigh, kLowMid};
    static constexpr std::array<DrumPiece, 3> kThird{kSnare, kLowMid, kLow};
    static constexpr std::array<DrumPiece, 2> kFourth{kSnare, kLow};
    // The four picks share this key and differ only by salt. Each pick's bound must match the size
    // of its array.
    const std::uint64_t x = seed ^ (fill_tick * base::kGolden);
    // Kinds 8 and 9 soften only the first and last strokes; the two in the middle keep their
    // levels.
    const bool soft = drum_feel_kind == 8 || drum_feel_kind == 9;
    return {{
        plain(kFirst[pick(x ^ kLegacyFillPickSalts[0], 2)], soft ? 0.38f : 0.48f),
        plain(kSecond[pick(x ^ kLegacyFillPickSalts[1], 3)], 0.52f),
        plain(kThird[pick(x ^ kLegacyFillPickSalts[2], 3)], 0.60f),
        accented(kFourth[pick(x ^ kLegacyFillPickSalts[3], 2)], soft ? 0.66f : 0.78f),
    }};
}

// Strokes end by the point's tick, which belongs to whatever follows the fill. A section index out
// of range, or a point with no room before it, leaves the events untouched.
void build_drum_fill(const sequencer::Song& song, const GrooveSettings& settings,
                     const GenerationOptions& drum_options, std::vector<DrumEvent>& events,
                     const FillPoint& point, const CatalogTimingContext* context) {
    if (point.section_index >= song.sections.size()) return;
    const sequencer::SongSection& section = song.sections[point.section_index];
    const std::uint64_t fill_tick = point.tick;
    const std::uint64_t q = point.span_unit;
    const bool catalog = settings.catalog_recipe != StyleKind::NoStyle;
    const std::uint8_t drum_feel = settings.engine.drum_feel;

    const DrumFeelShaping shaping = drum_feel_shaping(drum_feel);
    const double level_factor = static_cast<double>(feel_level(drum_feel)) *
                                static_cast<double>(settings.engine.drum_intensity);

    // Subtraction saturates, so a point before its section start gives a span of 0. Capping the
    // span at this distance keeps the fill inside its section and makes fill_tick - span below
    // free of underflow.
    const std::uint64_t distance = base::sat_sub(fill_tick, section.start_tick);
    const std::uint64_t span = std::min(distance, q);
    // Catalog fills are never cut to three slots by feel. For the others, kind 3 implies three
    // only when no feel is set; an explicit non-triplet feel keeps four.
    const bool three_slots =
        !catalog && (drum_feel == 9 || settings.feel.kind == rhythm::Feel::kTriplet ||
                     (settings.feel.kind == rhythm::Feel::kNone && drum_feel == kTripletFeelKind));
    // Each slot needs at least one tick, so a span of 2 allows two slots. Zero slots must stop
    // here, since the clamp below needs a nonempty window.
    const std::uint64_t slots = std::min<std::uint64_t>(three_slots ? 3 : 4, span);
    if (slots == 0) return;

    const double fill_level = static_cast<double>(drum_options.fill_level);
    // A fill density of 0.5 gives 2 * 0.5 + 2 = 3 strokes at most, and 1.0 gives 4. The fill level
    // then scales the smaller of this cap and the slot count.
    const auto density_cap = base::round_sat<std::uint64_t>(
        2.0 * static_cast<double>(settings.engine.fill_density) + 2.0);
    const auto scaled = base::round_sat<std::uint64_t>(
        static_cast<double>(std::min(slots, density_cap)) * fill_level);
    // At least one stroke is kept however low the fill level is, but not more than there are
    // ticks.
    const std::uint64_t strokes = std::min(span, std::max<std::uint64_t>(1, scaled));

    FillTemplate pattern;
    if (catalog) {
        pattern = choose_catalog_fill_variant(static_cast<std::uint8_t>(settings.catalog_recipe),
                                              drum_options.seed, fill_tick);
    } else if (settings.phrase_recipe != kNoPhraseRecipe) {
        pattern = legacy_random_fill(drum_feel, drum_options.seed, fill_tick);
    } else {
        pattern = choose_legacy_fill(drum_feel, drum_options.seed, fill_tick);
    }

    // Feel is applied only to a four-slot fill over a full span. Three-slot and shortened fills
    // keep their even spacing.
    const bool timed = slots == 4 && distance >= q;
    const std::uint64_t window_start = fill_tick - span;
    const double intensity = static_cast<double>(drum_options.intensity);
    // At intensity 1 strokes keep their full length. With a shortening of 0.4 and an intensity of
    // 0.5 the factor is 1 - 0.4 * 0.5 = 0.8.
    const double length_factor = 1.0 - shaping.length_shortening * (1.0 - intensity);

    std::vector<DrumEvent> fill;
    fill.reserve(strokes);
    // Missing strokes are taken from the front, so a thin fill still leads into the next downbeat:
    // 3 strokes in 4 slots start at slot 1. The inner minimum prevents underflow when a fill level
    // above 1 asks for more strokes than slots.
    for (std::uint64_t w = slots - std::min(strokes, slots); w < slots; ++w) {
        // The pattern is aligned to its end too. With three slots, slot 0 reads entry 1, so the
        // final accent survives.
        const FillStroke& entry = pattern[4 - slots + w];
        // Multiplying before dividing spreads rounding over the slots. With a span of 480 and four
        // slots, slot 1 starts 120 ticks into the window, and its end below lies three quarters of
        // a slot later, at 210.
        std::uint64_t start = window_start + w * span / slots;
        std::uint64_t end = start + ((w + 1) * span / slots - w * span / slots) * 3 / 4;
        if (timed) {
            start = felt_fill_tick(song, settings, context, q, start);
            end = felt_fill_tick(song, settings, context, q, end);
        }
        // Feel may push a stroke past the window, so it is pulled back. Stopping at fill_tick - 1
        // leaves at least one tick of duration.
        start = std::clamp(start, window_start, fill_tick - 1);
        end = std::min(end, fill_tick);

        // The end can fall before the start once both have been moved and clamped; the saturating
        // difference and the minimum of 1 still yield a playable length.
        const std::uint64_t shaped_length = std::max<std::uint64_t>(
            1, base::round_sat<std::uint64_t>(static_cast<double>(base::sat_sub(end, start)) *
                                              length_factor));
        const std::uint8_t level = drum_level_byte(static_cast<double>(entry.level) * level_factor);
        const std::uint8_t base_velocity = scale_velocity_for_section(level, section.kind);
        // A missing chord only leaves chord_id empty; the stroke itself is kept.
        const sequencer::SongChord* chord = song_chord_at(song, start);
        fill.push_back(DrumEvent{
            .chord_id = chord != nullptr ? std::optional<std::string>(chord->id) : std::nullopt,
            .section_id = section.id,
            .tick = start,
            .duration_ticks = std::min(fill_tick - start, shaped_length),
            .accent = entry.accent ? std::uint8_t{1} : std::uint8_t{0},
            .fill = 1,
            .articulation = entry.ghost    ? sequencer::kArticulationGhost
                            : entry.accent ? sequencer::kArticulationAccented
                                           : sequencer::kArticulationPlain,
            .piece = entry.piece,
            .section_role = section.kind,
            .velocity = shaped_drum_velocity(base_velocity, drum_options.intensity,
                                             shaping.accent_spread, entry.accent),
        });
    }
    if (fill.empty()) return;
    // Clearing has to precede the insertion, or it would remove the new strokes as well. It starts
    // at the first stroke actually played, so the groove continues through slots a thin fill
    // leaves unused.
    clear_fill_window(events, fill.front().tick, fill_tick, settings.catalog_recipe, fill);
    events.insert(events.end(), fill.begin(), fill.end());
}

// Points come out in section order with rising ticks inside each section. Phrases are counted from
// the section start, not from the song start.
std::vector<FillPoint> drum_fill_points(const sequencer::Song& song, const GrooveSettings& settings,
                                        const GenerationOptions& drum_options) {
    std::vector<FillPoint> points;
    // Written as a negated comparison so that a NaN fill level also yields no points.
    if (!(drum_options.fill_level > 0.0f) || song.sections.empty()) return points;
    const std::uint32_t bar =
        (std::uint32_t{song.time_signature.numerator} * std::uint32_t{song.ticks_per_quarter} * 4) /
        std::max<std::uint32_t>(song.time_signature.denominator, 1);
    // Four bars, or 7680 ticks in 4/4 at 480 per quarter. The minimum of 1 keeps the loop below
    // advancing when the bar length is 0.
    const std::uint64_t phrase = std::max<std::uint32_t>(bar * 4, 1);
    const double probability = static_cast<double>(settings.engine.fill_probability);
    const double fill_level = static_cast<double>(drum_options.fill_level);
    for (std::size_t i = 0; i < song.sections.size(); ++i) {
        const sequencer::SongSection& section = song.sections[i];
        // Sections of one tick or less get no fill at all, not even at their end.
        if (section.end_tick <= base::sat_add(section.start_tick, std::uint64_t{1})) continue;
        // The end tick is excluded because it gets its own point after the loop; including it
        // would place two fills there.
        for (std::uint64_t m = base::sat_add(section.start_tick, phrase); m < section.end_tick;) {
            if (probability > 0.0) {
                const double u = seeded_unit(drum_options.seed, kFillChanceSalt, m);
                // A higher probability lowers the fill level needed. With probability 0.5 and u =
                // 0.5 the threshold is 1 - 0.5 * 0.5 = 0.75, so a level of 0.8 adds a fill and 0.7
                // does not.
                if (fill_level >= 1.0 - (0.25 + 0.5 * u) * probability) {
                    points.push_back({i, m, song.ticks_per_quarter});
                }
            }
            const std::uint64_t next = base::sat_add(m, phrase);
            if (next == m) break;
            m = next;
        }
        // The section end is not subject to the chance test, so it gets a point even when the fill
        // probability is 0.
        points.push_back({i, section.end_tick, song.ticks_per_quarter});
    }
    return points;
}

// Points are computed in full before any event changes. Fills are then built one by one on the
// same list, so each clearing step also sees the strokes of earlier fills.
void schedule_drum_fills(const sequencer::Song& song, const GrooveSettings& settings,
                         const GenerationOptions& drum_options, std::vector<DrumEvent>& events) {
    for (const FillPoint& point : drum_fill_points(song, settings, drum_options)) {
        build_drum_fill(song, settings, drum_options, events, point);
    }
}

}  // namespace arranger
