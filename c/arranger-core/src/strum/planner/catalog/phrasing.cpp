/*
 * Plans guitar strokes for a song and returns them as one list per sounding chord. The song is
 * walked in clock fragments; each is divided into beat groups, on which pattern cells or figures
 * are laid, sometimes changed or extended by a fill, and group_offset and place turn their
 * positions into song ticks. The strokes of the whole song are then sorted and thinned to one per
 * tick, and after that cut into chord windows, each normally opened by an anchored down stroke.
 * Variation and fill draws are keyed by the seed and a bar ordinal rather than by a running
 * generator, so one bar's draw does not depend on another's.
 */
#include "arranger/strum/planner/catalog/phrasing.hpp"

#include <algorithm>
#include <string>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"
#include "sequencer/model/meter_policy.hpp"
#include "sequencer/timing/entry/bars.hpp"

namespace arranger {
namespace {

using sequencer::PlaybackInstruction;

struct Group {
    std::uint64_t start = 0;   // inside the bar
    std::uint64_t length = 0;  // ticks
};

// The per-source readings of the role.
struct Plan {
    std::uint8_t m = kNoPlayingMode;
    bool figures = false;
    std::uint8_t first_attack_kind = kStrokeAll;
    std::uint8_t fill_stroke_kind = kStrokeTopTwo;
    rhythm::Feel feel;
    std::uint8_t time_mode = kTimeModeNormal;
    std::optional<ChartPulse> pulse;
};

// Settles the fallbacks once, so the planning loop need not look back at the role for them.
Plan read_plan(const GuitarRole& role) {
    Plan plan;
    plan.m = role.configuration.playing_mode;
    // These modes take their cells from bar_figure and fill_figure for each bar and skip the
    // seeded variations; the others reuse one base pattern.
    plan.figures = plan.m >= 4 && plan.m <= 7;
    const std::uint8_t d = effective_playing_mode(plan.m);
    // The first attack is chosen by the effective mode, whereas the fill stroke below goes by the
    // mode as configured, so the two can differ for the same role.
    plan.first_attack_kind =
        plan.m != kNoPlayingMode && (d == 1 || d == 3 || d == 5) ? kStrokeSingle : kStrokeAll;
    plan.fill_stroke_kind =
        plan.m == 1 || plan.m == 3 || plan.m == 5 ? kStrokeSingle : kStrokeTopTwo;
    plan.feel = role.configuration.feel;
    // The feel comes from the configuration, else from the groove of the manifest, else it is
    // straight, so it is never kNone afterwards.
    if (plan.feel.kind == rhythm::Feel::kNone) {
        plan.feel = role.manifest.engine.groove_feel;
        if (plan.feel.kind == rhythm::Feel::kNone) plan.feel = {rhythm::Feel::kStraight, 1.0f};
    }
    plan.time_mode = role.time_mode == kTimeModeNotApplicable ? kTimeModeNormal : role.time_mode;
    plan.pulse = role.chart_pulse;
    return plan;
}

// Beat groups without a chart pulse, in beats of the denominator.
std::vector<std::uint8_t> beat_group_beats(std::uint8_t n, std::uint8_t q,
                                           std::span<const std::uint8_t> authored) {
    // Up to this denominator each beat is its own group and authored groups are not consulted: 4/4
    // gives 1, 1, 1, 1.
    if (q <= 7) return std::vector<std::uint8_t>(n, 1);
    if (!authored.empty()) return {authored.begin(), authored.end()};
    // Meters that do not divide into threes, or are too short to, become pairs with an odd beat
    // joined to the last: 7/8 gives 2, 2, 3 and 3/8 gives a single 3. One beat is handled apart
    // because n / 2 would leave an empty vector, on which back() is undefined.
    if (n < 6 || n % 3 != 0) {
        if (n == 1) return {1};
        std::vector<std::uint8_t> beats(n / 2, 2);
        if (n % 2 == 1) beats.back() = 3;
        return beats;
    }
    return std::vector<std::uint8_t>(n / 3, 3);
}

// The mapped, windowed tick of a stroke at `in_bar` inside the fragment, or none.
std::optional<std::uint64_t> place(const sequencer::ClockSpan& fragment, const Plan& plan,
                                   std::uint64_t in_bar, std::uint8_t pass) {
    // Positions count from the bar line, but a fragment may begin inside the bar. For a fragment
    // starting at tick 2400 with offset 480, a mapped position of 960 lands on 2880, while 240
    // lies before the fragment and is dropped.
    const auto mapped =
        map_time_mode(in_bar, plan.time_mode, pass, fragment.bar_ticks, fragment.bar_ordinal);
    if (!mapped || *mapped < fragment.offset_in_bar) return std::nullopt;
    const std::uint64_t tick = fragment.start_tick + (*mapped - fragment.offset_in_bar);
    // The end is exclusive, so a stroke on the boundary is left to the fragment that follows.
    if (tick >= fragment.end_tick) return std::nullopt;
    return tick;
}

bool inside(const std::vector<PlaybackInstruction>& rests, std::uint64_t tick) {
    return find_span_at_tick(std::span<const PlaybackInstruction>(rests), tick) != nullptr;
}

}  // namespace

// Turns a quarter step of a group, 0 to 3, into ticks from the group's start.
std::expected<std::uint64_t, GuitarCaptureError> group_offset(std::uint64_t length,
                                                              std::uint8_t sub, bool compound,
                                                              const rhythm::Feel& feel) {
    // A compound group has three steps, so quarter steps 0, 1, 2, 3 fall on thirds 0, 0, 1, 2:
    // with 720 ticks they give 0, 0, 240 and 480. Steps 0 and 1 share a tick, and
    // order_catalog_strokes later keeps one stroke there.
    if (compound) return length * ((3 * std::uint64_t{sub}) / 4) / 3;
    auto felt = rhythm::swing_tick_offset(feel, length * sub / 4, length);
    if (!felt) return std::unexpected(GuitarCaptureError::song(felt.error().to_string()));
    return *felt;
}

// Translates a position in the pattern's bar to one in the real bar, or to none where this bar
// does not cover it.
std::optional<std::uint64_t> map_time_mode(std::uint64_t tick, std::uint8_t time_mode,
                                           std::uint8_t pass, std::uint64_t bar_ticks,
                                           std::uint64_t bar) {
    // Half time spreads one pattern bar over two real ones. With 1920 ticks, position 1200 doubles
    // to 2400: an even bar has no place for it, and the following odd bar puts it at 480.
    if (time_mode == kTimeModeHalf) {
        const std::uint64_t doubled = base::sat_mul(tick, std::uint64_t{2});
        const std::uint64_t e = bar % 2 == 1 ? bar_ticks : 0;
        if (e <= doubled && doubled < base::sat_add(bar_ticks, e)) return doubled - e;
        return std::nullopt;
    }
    // Double time squeezes two pattern bars into one, the pass telling which half. Position 480 in
    // pass 1 of a 1920-tick bar gives 2400 / 2 = 1200; an odd total rounds up.
    if (time_mode == kTimeModeDouble) {
        const std::uint64_t total =
            base::sat_add(base::sat_mul(std::uint64_t{pass}, bar_ticks), tick);
        return total / 2 + total % 2;
    }
    return tick;
}

// Leaves ticks strictly ascending, which the chord windows rely on. Anchored strokes sort first
// within a tick and std::unique keeps the first, so an anchor wins; otherwise the stable sort
// favours the stroke that was added earlier.
void order_catalog_strokes(std::vector<CatalogStroke>& strokes) {
    base::stable_merge_sort(strokes, [](const CatalogStroke& a, const CatalogStroke& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.anchored > b.anchored;
    });
    strokes.erase(std::unique(strokes.begin(), strokes.end(),
                              [](const CatalogStroke& a, const CatalogStroke& b) {
                                  return a.tick == b.tick;
                              }),
                  strokes.end());
}

std::expected<std::vector<std::vector<CatalogStroke>>, GuitarCaptureError> plan_catalog_strokes(
    const sequencer::Song& song, const GuitarRole& role) {
    auto clock = prepare_catalog_meter(song);
    if (!clock) return std::unexpected(clock.error());
    // Once this has passed, silences are the only comping instructions left, so they can later be
    // gathered as rests without looking at the action.
    for (const PlaybackInstruction& instruction : song.playback_instructions) {
        if (instruction.part == sequencer::InstructionPart::Comping &&
            comping_action(instruction.action) != CompingAction::Silence) {
            return std::unexpected(GuitarCaptureError::control(
                "guitar Hold/Shot/SuppressAttacks requires an explicit performed instruction "
                "adapter"));
        }
    }

    const Plan plan = read_plan(role);
    const GuitarConfiguration& configuration = role.configuration;
    const std::uint64_t seed = configuration.seed;
    const std::vector<CatalogCell> base_cells = select_catalog_pattern(role);
    std::vector<CatalogStroke> strokes;
    std::uint64_t groups_so_far = 0;

    sequencer::ClockSpanWalk walk(*clock, 0, song.length_ticks);
    while (const auto fragment = sequencer::next_clock_span(walk)) {
        const std::uint8_t n = fragment->time_signature.numerator;
        const std::uint8_t q = fragment->time_signature.denominator;
        const std::uint64_t u = fragment->unit_ticks;
        const std::uint64_t bar_ticks = fragment->bar_ticks;

        // Beat groups.
        std::vector<Group> groups;
        if (plan.pulse) {
            // With a pulse, a fragment must start on the bar line and fill its bar; being cut
            // short is accepted only at the end of the song.
            const bool whole = fragment->end_tick - fragment->start_tick == bar_ticks ||
                               fragment->end_tick == song.length_ticks;
            if (fragment->offset_in_bar != 0 || !whole) {
                return std::unexpected(GuitarCaptureError::song(
                    "new chart-pulse source planning needs a downbeat start and complete internal "
                    "bars; captured partial occurrences must use source composition"));
            }
            auto written = sequencer::compose_written_meter(
                n, q, song.ticks_per_quarter, fragment->beat_groups, plan.pulse->revision,
                static_cast<sequencer::StylePulse>(plan.pulse->pulse));
            if (!written)
                return std::unexpected(GuitarCaptureError::song(written.error().to_string()));
            for (const sequencer::CompositionMeasure& measure : written->measures) {
                const std::uint64_t span = measure.end_tick - measure.start_tick;
                for (std::uint8_t g = 0; g < measure.numerator; ++g) {
                    const std::uint64_t length = span / measure.numerator;
                    groups.push_back({measure.start_tick + g * length, length});
                }
            }
        } else {
            std::uint64_t start = 0;
            for (const std::uint8_t beats : beat_group_beats(n, q, fragment->beat_groups)) {
                groups.push_back({start, beats * u});
                start += beats * u;
            }
        }
        // Taken before the counter grows. With a pulse the pattern runs on across bar lines: after
        // a bar of three groups, the next starts at pattern group 3. Without one, each fragment
        // starts again at group 0.
        const std::uint64_t group_offset_count = plan.pulse ? groups_so_far : 0;
        groups_so_far += groups.size();
        // Signed, because group_count - 2 below is negative when the fragment has a single group.
        const auto group_count = static_cast<std::int64_t>(groups.size());

        const bool section_end = fragment->end_tick == song.length_ticks ||
                                 std::any_of(song.sections.begin(), song.sections.end(),
                                             [&](const sequencer::SongSection& s) {
                                                 return s.end_tick == fragment->end_tick;
                                             });
        const bool section_flag = plan.figures && section_end;

        // Counts bars of the pattern rather than of the song. In half time bars 4 and 5 both
        // become 2; in double time bar 4 becomes 8 and, on the second pass, 9.
        std::uint64_t ordinal = fragment->bar_ordinal;
        if (plan.time_mode == kTimeModeHalf) ordinal /= 2;
        if (plan.time_mode == kTimeModeDouble) ordinal *= 2;
        const std::uint8_t passes = plan.time_mode == kTimeModeDouble ? 2 : 1;

        for (std::uint8_t pass = 0; pass < passes; ++pass) {
            const std::uint64_t S = ordinal + pass;
            std::vector<CatalogCell> cells = base_cells;
            std::vector<CatalogCell> fill_cells;
            if (plan.figures) {
                cells = bar_figure(role, S);
                fill_cells = fill_figure(role, S);
            }
            // Three independent bits, each switching one variation below. Dividing by 4 makes the
            // four bars of a phrase share the same draw.
            const std::uint64_t v = pick(draw_key(seed, kCatalogVariationSalt, S / 4), 8);
            const bool phrase_end = S % 4 == 3;
            bool fill = false;
            // A fill may fall in the last bar of a phrase or, for figures, at a section end. In
            // double time the section end counts for the second pass alone, since that one fills
            // the latter half of the bar.
            if (configuration.fill > 0.0f &&
                (phrase_end ||
                 (section_flag && (plan.time_mode != kTimeModeDouble || pass == 1)))) {
                fill = seeded_unit(seed, kCatalogFillSalt, S) <
                       static_cast<double>(configuration.fill);
            }

            for (std::int64_t g = 0; g < group_count; ++g) {
                const Group& group = groups[static_cast<std::size_t>(g)];
                const bool last_two = g >= group_count - 2;
                const bool from_fill = plan.figures && fill && last_two;
                const std::vector<CatalogCell>& source = from_fill ? fill_cells : cells;
                // Fill cells are numbered from the start of the fill: in a bar of four groups,
                // groups 2 and 3 read fill groups 0 and 1. Other cells repeat every four groups.
                const std::int64_t pattern_group =
                    from_fill ? g - (group_count - 2)
                              : static_cast<std::int64_t>(
                                    (static_cast<std::uint64_t>(g) + group_offset_count) % 4);
                for (const CatalogCell& original : source) {
                    if (original.position / 4 != pattern_group) continue;
                    CatalogCell cell = original;
                    std::uint8_t sub = cell.position % 4;
                    // Anchored cells are exempt from the variations, so the strokes that carry the
                    // pattern stay where they are.
                    if (!plan.figures && !cell.anchored) {
                        if (phrase_end && (v & 1) != 0 && sub == 2) sub = 3;
                        if ((v & 2) != 0 && cell.stroke_type == kStrokeSingle) {
                            if (cell.string_set == 3) {
                                cell.string_set = 5;
                            } else if (cell.string_set == 5) {
                                cell.string_set = 3;
                            }
                        }
                        if ((v & 4) != 0) cell.direction ^= 1;
                    }
                    bool optional = from_fill;
                    // These two modes get no extra fill stroke; instead the loose strokes in the
                    // last two groups are altered and marked optional.
                    if (fill && (plan.m == 2 || plan.m == 3) && last_two && !cell.anchored) {
                        optional = true;
                        if (plan.m == 2) {
                            cell.stroke_type = kStrokeTopTwo;
                        } else if (cell.stroke_type == kStrokeSingle) {
                            // Exchanges 1 with 4 and 2 with 3, and sends 5 to 3; index 0 is
                            // unused. It acts on the value the variation above may have left: a 5
                            // that became 3 ends as 2.
                            constexpr std::uint8_t kSwap[6] = {0, 4, 3, 2, 1, 3};
                            if (cell.string_set >= 1 && cell.string_set <= 5) {
                                cell.string_set = kSwap[cell.string_set];
                            }
                        }
                    }
                    const StrokeChoice choice =
                        adapt_cell_for_mode(role, cell.stroke_type, cell.string_set);
                    // Decided group by group: in 7/8 grouped as 2, 2, 3 only the last group is
                    // divided into thirds.
                    const bool compound = group.length == 3 * u && q >= 8 && !plan.pulse;
                    auto offset = group_offset(group.length, sub, compound, plan.feel);
                    if (!offset) return std::unexpected(offset.error());
                    const auto tick = place(*fragment, plan, group.start + *offset, pass);
                    // Losing a stroke here is normal: in half time each bar has room for just part
                    // of the pattern.
                    if (!tick) continue;
                    strokes.push_back({*tick, choice.stroke_kind, choice.string_set, cell.direction,
                                       cell.accent, cell.anchored,
                                       static_cast<std::uint8_t>(optional ? 1 : 0)});
                }
            }

            if (fill && (plan.m == kNoPlayingMode || plan.m == 0 || plan.m == 1)) {
                // The extra stroke falls on the last eighth of the bar, tick 1680 of 1920. With a
                // pulse it takes the middle of the last group, moved by the feel: a last group of
                // 480 gives 1440 + 240 = 1680 before any swing.
                std::uint64_t in_bar = bar_ticks * 7 / 8;
                if (plan.pulse) {
                    const Group& last = groups.back();
                    auto offset = group_offset(last.length, 2, false, plan.feel);
                    if (!offset) return std::unexpected(offset.error());
                    in_bar = (bar_ticks - last.length) + *offset;
                }
                if (const auto tick = place(*fragment, plan, in_bar, pass)) {
                    // Being unanchored and added after the bar's cells, this stroke gives way to a
                    // pattern stroke already on the same tick.
                    strokes.push_back({*tick, plan.fill_stroke_kind, 5, kUpStroke, 0, 0, 1});
                }
            }
        }
    }

    // Must follow the whole walk, because fills and passes can add strokes out of order, and must
    // precede the binary search for each chord's start.
    order_catalog_strokes(strokes);

    auto timeline =
        sequencer::validate_playback_instructions(song.playback_instructions, song.length_ticks);
    if (!timeline) return std::unexpected(GuitarCaptureError::song(timeline.error().to_string()));
    std::vector<PlaybackInstruction> rests;
    for (const PlaybackInstruction& instruction : *timeline) {
        if (instruction.part == sequencer::InstructionPart::Comping) rests.push_back(instruction);
    }

    const float ceiling = role_tempo_ceiling(role.manifest, role.time_mode);
    // The least room a chord's first stroke needs before the chord ends: the gate alone for odd
    // modes, otherwise the gate plus five times the sweep per string. A gate of 60 and a sweep of
    // 8 give 100 ms.
    const double strum_ms = plan.m % 2 == 1
                                ? static_cast<double>(configuration.min_gate_ms)
                                : static_cast<double>(configuration.min_gate_ms +
                                                      5 * configuration.sweep_ms_per_string);
    const std::uint64_t strum_length = ms_to_ticks_ceil(strum_ms, ceiling, song.ticks_per_quarter);

    std::vector<std::vector<CatalogStroke>> lists;
    for (const sequencer::SongChord& chord : song.chords) {
        if (is_no_chord(chord)) continue;
        const std::uint64_t start = chord.start_tick;
        const std::uint64_t end = base::sat_add(start, chord.length_ticks);
        const auto first =
            std::lower_bound(strokes.begin(), strokes.end(), start,
                             [](const CatalogStroke& s, std::uint64_t t) { return s.tick < t; });
        std::vector<CatalogStroke> list;
        for (auto it = first; it != strokes.end() && it->tick < end; ++it) {
            if (!inside(rests, it->tick)) list.push_back(*it);
        }
        // A first stroke with enough room becomes the chord's attack even when it comes after the
        // chord start. With a strum length of 100, a stroke at 240 in a chord from 0 to 1920 is
        // promoted; one at 200 in a chord from 0 to 240 is not, and an attack is added at 0
        // instead.
        if (!list.empty() && end >= base::sat_add(list.front().tick, strum_length)) {
            CatalogStroke& head = list.front();
            head.direction = kDownStroke;
            head.accent = 1;
            head.anchored = 1;
            // Figures keep their own stroke kind and strings, but the opening stroke may no longer
            // be left out.
            if (plan.figures) {
                head.optional = 0;
            } else {
                head.stroke_kind = plan.first_attack_kind;
                head.string_set = 0;
            }
        } else if (!inside(rests, start)) {
            // The anchored attack takes the chord start; a planned stroke on
            // the same tick gives way to it.
            if (!list.empty() && list.front().tick == start) list.erase(list.begin());
            list.insert(list.begin(),
                        CatalogStroke{start, plan.first_attack_kind, 0, kDownStroke, 1, 1, 0});
        }
        // The list is added even when rests have emptied it, so the result has one list for each
        // chord that is not a no-chord, in song order. Skipped no-chords mean its index is not the
        // chord's index in the song.
        lists.push_back(std::move(list));
    }
    return lists;
}

}  // namespace arranger
