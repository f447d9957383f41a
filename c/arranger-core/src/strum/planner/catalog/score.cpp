/*
 * Turns a plan of guitar strokes into playable notes in two stages. First, realize_catalog_strokes
 * walks the harmonic entries in order, chooses strings for the planned strokes and keeps or drops
 * each stroke by pick and hand timing; a stroke that opens an entry may push out earlier
 * unanchored ones. Then place_catalog_notes takes the realized strokes, runs backwards to fix
 * where each string stops, and runs forwards to append notes and gestures to the score. Both
 * stages take their limits from stroke_ticks and their string onsets from strike_tick, so they
 * need the same role and ticks per quarter. Planned lists are indexed by harmonic entry and need
 * rising ticks.
 */
#include "arranger/strum/planner/catalog/score.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"

namespace arranger {
namespace {

using K = StyleKind;
using sequencer::PlaybackInstruction;

constexpr std::uint64_t kTouchSalt = 0x23AB192B000000ULL;
constexpr std::uint64_t kFigureTouchSalt = 0x23AB1A2B000000ULL;
// Free time between the end of a string's minimum gate and its next strike. Admission demands it
// and gate placement trims by it, so the two stages must share this value.
constexpr std::uint64_t kRepluckMarginMs = 10;

constexpr std::string_view kEntryCannotFit =
    "complete harmonic entry cannot fit the declared sweep, minimum hold, same-string recovery or "
    "real hand-change boundary";
constexpr std::string_view kRoleOmitted =
    "authored role omitted by actual pick recovery, string gate or chord-change preparation";
constexpr std::string_view kYieldsToEntry =
    "non-harmonic role yields to the next complete harmonic entry and physical recovery";
constexpr std::string_view kNoAttackRemains =
    "no concrete harmonic attack remains after instruction and hand admission";
constexpr std::string_view kCyclicExceeds =
    "captured cyclic harmonic entries exceed physical recovery";
constexpr std::string_view kYieldsToLoop =
    "optional final role yields to real cyclic pick recovery";
constexpr std::string_view kGateCannotRetain =
    "per-string gate cannot retain the minimum after actual re-pluck/preparation";

// Ring shares of recipes 3..=25.
constexpr std::uint8_t kRingShares[] = {55, 55, 85, 55, 85, 95, 85, 55, 55, 85, 95, 40,
                                        40, 40, 40, 85, 55, 85, 85, 85, 85, 85, 95};

// Operands are unsigned, so the smaller is taken from the larger; a plain a - b would wrap to a
// huge number when b is greater.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : b - a;
}

// Modes 6 and 7 share three treatments: the small delay of unaccented strokes, the ring caps by
// style, and their own velocity table.
bool figure_touch(std::uint8_t mode) {
    return mode == 6 || mode == 7;
}

bool is_metal(const GuitarRole& role) {
    switch (role.manifest.catalog_recipe) {
        case K::HardRock:
        case K::Punk:
        case K::HeavyMetal:
        case K::ThrashMetal:
        case K::GrooveMetal:
        case K::AlternativeMetal:
        case K::ProgressiveMetal:
            return true;
        default:
            return false;
    }
}

// Strings come out in rising index order. The mode 7 pick logic depends on this, since it treats
// position 0 and position n - 1 as the two ends of the voicing.
std::vector<std::uint8_t> sounding_strings(const HarmonicEntry& entry) {
    std::vector<std::uint8_t> strings;
    for (std::uint8_t s = 0; s < fret::kGuitarStrings; ++s) {
        if (entry.fingering[s].kind != fret::StringKind::Muted) strings.push_back(s);
    }
    return strings;
}

// Both open and muted strings yield fret 0, so a caller must filter muted strings out first if it
// needs to tell them apart.
StrokeString string_of(const HarmonicEntry& entry, std::uint8_t s) {
    const fret::StringState state = entry.fingering[s];
    return {s, state.kind == fret::StringKind::Fretted ? state.fret : std::uint8_t{0}};
}

// The strings a planned stroke plays, with the single picks of mode 7 and
// the power chords of mode 6 in the metal styles.
std::vector<StrokeString> stroke_strings(const GuitarRole& role, const HarmonicEntry& entry,
                                         const CatalogStroke& stroke,
                                         const RealizedStroke* last_admitted,
                                         std::uint64_t entry_index) {
    const std::uint8_t mode = role.configuration.playing_mode;
    if (mode == 7 &&
        (stroke.stroke_kind == kStrokeSingle || stroke.stroke_kind == kStrokeRootFifth)) {
        const std::vector<std::uint8_t> sounding = sounding_strings(entry);
        const std::size_t n = sounding.size();
        if (n == 0) return {};
        std::size_t index = 0;
        if (stroke.stroke_kind == kStrokeSingle) {
            // Scales string_set from the range 0 to 5 onto positions 0 to n - 1, rounding to
            // nearest. With four sounding strings and string_set 3 this is (3 * 3 + 2) / 5 = 2.
            // The clamp below handles a string_set above 5.
            index = (std::size_t{stroke.string_set} * (n - 1) + 2) / 5;
            index = std::min(index, n - 1);
        } else {
            const auto chosen =
                select_stroke_strings(entry, kStrokeRootFifth, stroke.string_set, stroke.direction);
            // Only the first string of the root-fifth selection is picked. If nothing was
            // selected, or that string is not sounding, the index stays at 0.
            if (!chosen.empty()) {
                const auto at = std::find(sounding.begin(), sounding.end(), chosen.front().string);
                if (at != sounding.end()) index = static_cast<std::size_t>(at - sounding.begin());
            }
        }
        // Avoids picking the same string twice in a row inside one entry by stepping to a
        // neighbour. A repeat across an entry change is allowed, and a single sounding string has
        // no neighbour to move to.
        if (last_admitted && last_admitted->entry_index == entry_index &&
            !last_admitted->strings.empty() &&
            last_admitted->strings.front().string == sounding[index] && n > 1) {
            // The step cannot leave the range: moving down needs index above 0 or index equal to n
            // - 1, which is at least 1 because n > 1. An unaccented up stroke on position 0
            // therefore moves up.
            if (stroke.accent && index == 0) {
                // An accented pick keeps the bass string.
            } else if ((index > 0 && stroke.direction == kUpStroke) || index == n - 1) {
                --index;
            } else {
                ++index;
            }
        }
        return {string_of(entry, sounding[index])};
    }
    std::vector<StrokeString> strings =
        select_stroke_strings(entry, stroke.stroke_kind, stroke.string_set, stroke.direction);
    // Looks for the first pair of neighbouring strings whose pitches lie 5 or 7 semitones apart, a
    // fourth or a fifth, and plays just those two. When no pair qualifies, the full selection is
    // kept.
    if (mode == 6 && stroke.stroke_kind == kStrokeAll && is_metal(role)) {
        for (std::size_t i = 0; i + 1 < strings.size(); ++i) {
            const std::uint8_t a = strings[i].string;
            const std::uint8_t b = strings[i + 1].string;
            if (distance(a, b) != 1 || !entry.pitches[a] || !entry.pitches[b]) continue;
            const std::uint64_t interval = distance(*entry.pitches[a], *entry.pitches[b]);
            if (interval == 5 || interval == 7) return {strings[i], strings[i + 1]};
        }
    }
    return strings;
}

// The ring cap of modes 6 and 7 in percent of a quarter, by style kind.
std::optional<std::uint64_t> ring_cap(const GuitarRole& role, const CatalogStroke& stroke) {
    const bool up = stroke.direction == kUpStroke;
    const bool accent = stroke.accent != 0;
    switch (role.manifest.catalog_recipe) {
        case K::ModernPop:
            return up ? std::optional<std::uint64_t>(40) : std::nullopt;
        case K::Funk:
            return accent ? 24 : 14;
        case K::Motown:
            return 31;
        case K::Swing:
        case K::Bebop:
            return accent ? 46 : 32;
        case K::House:
            return 34;
        case K::Country:
        case K::Americana:
            return up ? std::optional<std::uint64_t>(38) : std::nullopt;
        case K::LatinJazz:
        case K::Samba:
        case K::Salsa:
            return 38;
        case K::Reggae:
            return 14;
        case K::Ska:
            return 21;
        default:
            return std::nullopt;
    }
}

// Computes the unrounded velocity of one string; o is its place in the sweep, not its string
// number. The result may fall outside 1 to 127, and place_catalog_notes rounds and clamps it.
double touch(const GuitarRole& role, const HarmonicEntry& entry, const RealizedStroke& realized,
             std::uint64_t o, std::uint8_t string, std::uint8_t pitch) {
    const GuitarConfiguration& configuration = role.configuration;
    const CatalogStroke& stroke = realized.stroke;
    const bool up = stroke.direction == kUpStroke;
    const bool accent = stroke.accent != 0;
    const double position = static_cast<double>(o);
    // The jitter depends on the seed, the string and the realized tick, not on call order, so
    // adding or dropping another stroke leaves this note's jitter alone.
    const std::uint64_t index = std::uint64_t{string} ^ stroke.tick;
    double v = 0.0;
    if (figure_touch(configuration.playing_mode)) {
        // The checks run in priority order: a stroke on the entry's start gets 102 whether or not
        // it is accented, then accents, then up strokes, then the rest.
        v = stroke.tick == entry.start_tick ? 102.0 : accent ? 91.0 : up ? 69.0 : 78.0;
        if (configuration.playing_mode == 7) {
            std::uint8_t highest = 0;
            for (const auto& p : entry.pitches) {
                if (p && *p > highest) highest = *p;
            }
            // Brings out the top note and softens the low ones. For a plain down stroke starting
            // from 78, the highest pitch above 48 gets 87, other pitches above 48 get 74, and
            // pitches up to 48 get 69.
            if (pitch > 48) {
                if (pitch == highest) {
                    v += 9.0;
                } else if (!accent) {
                    v -= 4.0;
                }
            } else {
                v -= 9.0;
            }
        } else {
            v -= up ? position * 3.0 : position * 2.2;
            if (pitch < 49) v -= 4.0;
        }
        const double u = seeded_unit(configuration.seed, kFigureTouchSalt, index);
        // A draw of 0.5 leaves the velocity unchanged. Optional strokes vary over a wider range
        // than required ones.
        v += (u - 0.5) * (stroke.optional ? 8.0 : 5.0);
    } else {
        const double u = seeded_unit(configuration.seed, kTouchSalt, index);
        v = (accent ? 96.0 : 76.0) - 1.5 * position + (u - 0.5) * 6.0;
    }
    // This adjustment comes after the jitter, so position 1 and the up strokes of position 2 scale
    // the jitter too, while the other adjustments are plain offsets.
    switch (configuration.hand_position) {
        case 1:
            v = v * (up ? 0.73 : 0.81) - 1.7 * position;
            break;
        case 2:
            if (up) {
                v = v * 0.91;
            } else {
                v = v + ((accent || o == 0) ? 15.0 : 7.0);
            }
            break;
        case 3:
            v = v + (accent ? 7.0 : -6.0);
            break;
        default:
            break;
    }
    // Intensity 0 keeps 45 percent of the velocity and intensity 1 keeps it all. For example, 96
    // at intensity 0.5 becomes 96 * 0.725 = 69.6.
    return v * (0.45 + 0.55 * static_cast<double>(configuration.intensity));
}

}  // namespace

// Converts the configured milliseconds at the role's tempo ceiling. A millisecond spans more ticks
// at a faster tempo, so the tempo used here decides how strict the limits are. The values are
// returned by position and must follow the field order of StrokeTicks.
StrokeTicks stroke_ticks(const GuitarRole& role, std::uint16_t ticks_per_quarter) {
    const float ceiling = role_tempo_ceiling(role.manifest, role.time_mode);
    const GuitarConfiguration& c = role.configuration;
    const auto ticks = [&](double ms) { return ms_to_ticks_ceil(ms, ceiling, ticks_per_quarter); };
    return {ticks(c.sweep_ms_per_string), ticks(c.min_gate_ms), ticks(c.pick_recovery_ms),
            ticks(c.pick_recovery_ms_per_string), ticks(kRepluckMarginMs)};
}

// The sweep costs time per string crossed, not per string played. With tick 100, sweep 10 and
// strings 0 and 2, string 2 sounds at 120 even though string 1 is skipped. It works in both
// directions because it measures from the stroke's first string.
std::uint64_t strike_tick(const RealizedStroke& stroke, std::uint8_t string, std::uint64_t sweep) {
    const std::uint64_t first = stroke.strings.empty() ? string : stroke.strings.front().string;
    return base::sat_add(stroke.stroke.tick, base::sat_mul(sweep, distance(string, first)));
}

// Tests two separate limits: the pick must have travelled from the previous stroke, and each
// string must have rung long enough since its own last strike, which may belong to a much earlier
// stroke. A null previous skips the first test. A candidate without strings is refused.
bool admit_stroke_timing(const RealizedStroke* previous, const LastStrikes& last,
                         const RealizedStroke& candidate, const StrokeTicks& ticks) {
    if (candidate.strings.empty()) return false;
    if (previous && !previous->strings.empty()) {
        const std::uint64_t a = previous->strings.front().string;
        const std::uint64_t b = previous->strings.back().string;
        const std::uint64_t f = candidate.strings.front().string;
        // The pick is free once the previous sweep ends, it recovers, and it travels to the new
        // first string. A stroke at 100 over strings 0 to 3, with sweep 5, recovery 20 and 4 per
        // string, lets a stroke starting on string 0 begin at 100 + 15 + 20 + 12 = 147.
        std::uint64_t earliest =
            base::sat_add(previous->stroke.tick, base::sat_mul(ticks.sweep, distance(a, b)));
        earliest = base::sat_add(earliest, ticks.recovery);
        earliest =
            base::sat_add(earliest, base::sat_mul(ticks.recovery_per_string, distance(b, f)));
        if (candidate.stroke.tick < earliest) return false;
    }
    for (const StrokeString& s : candidate.strings) {
        const std::uint64_t x = strike_tick(candidate, s.string, ticks.sweep);
        // The minimum gate must fit before the limit for each string, so the strings struck last
        // in a slow sweep are the ones most likely to fail.
        if (base::sat_add(x, ticks.gate) > candidate.limit_tick) return false;
        if (const auto y = last[s.string]) {
            if (x < base::sat_add(base::sat_add(*y, ticks.gate), ticks.margin)) return false;
        }
    }
    return true;
}

// Walks the entries once, keeping the admitted strokes, the last strike per string and the note
// count in step. The first stroke of an entry must be admitted or the whole call fails; later
// strokes are optional in that they can be omitted with a recorded reason.
std::expected<CatalogRealization, GuitarCaptureError> realize_catalog_strokes(
    const GuitarScore& score, const GuitarRole& role,
    std::span<const std::vector<CatalogStroke>> planned) {
    const GuitarConfiguration& configuration = role.configuration;
    const std::uint8_t mode = configuration.playing_mode;
    const bool looping = (configuration.looping & 1) != 0;
    const StrokeTicks t = stroke_ticks(role, score.ticks_per_quarter);
    const float ceiling = role_tempo_ceiling(role.manifest, role.time_mode);
    const auto ms_ticks = [&](double ms) {
        return ms_to_ticks_ceil(ms, ceiling, score.ticks_per_quarter);
    };
    const HandBounds bounds = hand_bounds(configuration);
    const std::span<const PlaybackInstruction> controls(score.instructions);

    // Silences by start.
    std::vector<TickSpan> silences;
    for (const TickSpan& span : score.spans) {
        if (span.kind == kSpanNoChord || span.kind == kSpanCompingRest) silences.push_back(span);
    }
    // The upper_bound search further down needs these spans ordered by start.
    base::stable_merge_sort(silences,
                            [](const TickSpan& a, const TickSpan& b) { return a.start < b.start; });
    // A plan shorter than the entry list counts as empty for the remaining entries, which is
    // acceptable only for entries under a full comping rest.
    const auto planned_of = [&](std::size_t w) -> std::span<const CatalogStroke> {
        if (w < planned.size()) return planned[w];
        return {};
    };

    CatalogRealization out;
    std::vector<RealizedStroke>& admitted = out.strokes;
    LastStrikes last{};
    std::uint64_t notes = 0;

    // Undoes the latest admitted stroke. It must work strictly from the back, because each
    // snapshot describes the strikes just before its own stroke. The omission is filed under the
    // entry the stroke belonged to, which may be earlier than the one being processed.
    const auto take_back = [&](std::string_view reason) {
        RealizedStroke stroke = std::move(admitted.back());
        admitted.pop_back();
        last = stroke.snapshot;
        notes -= stroke.strings.size();
        out.omissions.push_back(
            {score.entries[stroke.entry_index].identity, std::string(reason), stroke.stroke.tick});
    };

    const std::size_t entry_count = score.entries.size();
    for (std::size_t w = 0; w < entry_count; ++w) {
        const HarmonicEntry& entry = score.entries[w];
        const std::span<const CatalogStroke> list = planned_of(w);

        // The hand-change boundary.
        std::uint64_t boundary = entry.end_tick;
        std::optional<std::size_t> next;
        if (w + 1 < entry_count) {
            next = w + 1;
        } else if (looping) {
            next = 0;
        }
        if (next) {
            const HarmonicEntry& following = score.entries[*next];
            const auto next_list = planned_of(*next);
            // The hand must be ready for the first planned attack of the next entry, which can
            // come later than the entry's start.
            std::uint64_t attack =
                next_list.empty() ? following.start_tick : next_list.front().tick;
            // On the loop wrap the first entry is one score length away. With length 1920, a first
            // attack at 0 and 40 ticks of preparation, the boundary becomes min(1920, 1880) = 1880
            // if the entry ends at 1920.
            if (*next == 0 && w + 1 >= entry_count)
                attack = base::sat_add(attack, score.length_ticks);
            const PreparationRequirement preparation = chord_change_preparation(
                entry.fingering, entry.pitches, following.fingering, following.pitches, bounds);
            boundary = std::min(
                boundary,
                base::sat_sub(attack, ms_ticks(static_cast<double>(preparation.milliseconds))));
        }

        bool any = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            CatalogStroke stroke = list[i];
            // Lets unaccented strokes inside an entry fall slightly late. Entry openers and
            // accents stay on their planned tick, and so does everything when playback
            // instructions are present.
            if (figure_touch(mode) && i > 0 && !stroke.accent && controls.empty()) {
                const std::uint64_t room =
                    std::min(boundary, i + 1 < list.size() ? list[i + 1].tick : boundary);
                const std::uint64_t cap = ms_ticks(stroke.direction == kUpStroke ? 7.0 : 4.0);
                // At most a fifth of the slack is used, so the gate and margin still fit before
                // the next planned stroke. With tick 480, gate 60, margin 10 and room to 720,
                // spare is 170 / 5 = 34; without slack it is 0 and the stroke does not move.
                const std::uint64_t spare =
                    base::sat_sub(room,
                                  base::sat_add(base::sat_add(stroke.tick, t.gate), t.margin)) /
                    5;
                stroke.tick = base::sat_add(stroke.tick, std::min(cap, spare));
            }

            RealizedStroke candidate;
            candidate.stroke = stroke;
            candidate.entry_index = w;
            // Strings are chosen once and stay valid if strokes are taken back below: take-backs
            // happen for i == 0, when the last admitted stroke belongs to another entry and does
            // not affect the choice.
            candidate.strings = stroke_strings(role, entry, stroke,
                                               admitted.empty() ? nullptr : &admitted.back(), w);
            candidate.limit_tick = boundary;
            // Finds the first silence that starts strictly after the stroke; the strings must stop
            // by then even if the entry goes on.
            const auto silence = std::upper_bound(
                silences.begin(), silences.end(), stroke.tick,
                [](std::uint64_t tick, const TickSpan& s) { return tick < s.start; });
            if (silence != silences.end())
                candidate.limit_tick = std::min(boundary, silence->start);

            bool timing = admit_stroke_timing(admitted.empty() ? nullptr : &admitted.back(), last,
                                              candidate, t);
            // The opening stroke has priority, so earlier unanchored strokes give way one at a
            // time until it fits. An anchored stroke ends the search. If the candidate still
            // fails, the call returns an error, so the strokes removed here are not lost from a
            // returned result.
            while (!timing && i == 0 && !admitted.empty() && !admitted.back().stroke.anchored) {
                take_back(kYieldsToEntry);
                timing = admit_stroke_timing(admitted.empty() ? nullptr : &admitted.back(), last,
                                             candidate, t);
            }
            // The timing test must come first: it refuses empty string lists, which makes the
            // strings.back() call valid.
            const bool admitted_now =
                timing && sweep_respects_instructions(
                              controls, candidate.stroke.tick,
                              strike_tick(candidate, candidate.strings.back().string, t.sweep));
            if (!admitted_now) {
                if (i == 0) {
                    return std::unexpected(GuitarCaptureError::physical_witness(
                        stroke.tick, std::string(kEntryCannotFit)));
                }
                out.omissions.push_back({entry.identity, std::string(kRoleOmitted), stroke.tick});
                continue;
            }
            // The snapshot is taken after any take-back, so that taking this
            // stroke back later restores exactly what it found.
            candidate.snapshot = last;
            for (const StrokeString& s : candidate.strings) {
                last[s.string] = strike_tick(candidate, s.string, t.sweep);
            }
            notes += candidate.strings.size();
            // The count excludes strokes taken back, so it matches the notes that would actually
            // be placed.
            if (notes > kMaxGuitarNotes) {
                return std::unexpected(
                    GuitarCaptureError::bounded_preparation("guitar note count"));
            }
            admitted.push_back(std::move(candidate));
            any = true;
        }

        // A refused opening stroke has already returned, so this point is reached without a stroke
        // only when the entry's plan was empty. That is accepted if one comping rest covers the
        // entry from start to end; several shorter rests do not add up.
        if (!any) {
            const bool rested =
                std::any_of(score.spans.begin(), score.spans.end(), [&](const TickSpan& s) {
                    return s.kind == kSpanCompingRest && s.start <= entry.start_tick &&
                           s.end >= entry.end_tick;
                });
            if (!rested) {
                return std::unexpected(GuitarCaptureError::physical_witness(
                    entry.start_tick, std::string(kNoAttackRemains)));
            }
        }
    }

    // The last stroke must lead back into the first.
    while (looping && admitted.size() > 1) {
        RealizedStroke wrapped = admitted.front();
        wrapped.stroke.tick = base::sat_add(wrapped.stroke.tick, score.length_ticks);
        wrapped.limit_tick = base::sat_add(wrapped.limit_tick, score.length_ticks);
        if (admit_stroke_timing(&admitted.back(), last, wrapped, t)) break;
        if (admitted.back().stroke.anchored) {
            return std::unexpected(
                GuitarCaptureError::physical_witness(0, std::string(kCyclicExceeds)));
        }
        take_back(kYieldsToLoop);
    }
    return out;
}

// The table starts at 3, so value 8 reads index 5 and gives 95. Values outside 3 to 25 get 85. The
// caller passes the role's texture here.
std::uint8_t catalog_ring_share(std::uint8_t recipe) noexcept {
    if (recipe >= 3 && recipe <= 25) return kRingShares[recipe - 3];
    return 85;
}

// Gates for all strokes are computed before anything is appended, so a failure leaves the score's
// notes and gestures untouched.
std::expected<void, GuitarCaptureError> place_catalog_notes(
    GuitarScore& score, const GuitarRole& role, std::span<const RealizedStroke> strokes,
    std::optional<std::span<const std::vector<CatalogStroke>>> planned) {
    const GuitarConfiguration& configuration = role.configuration;
    const std::uint64_t ppq = score.ticks_per_quarter;
    const StrokeTicks t = stroke_ticks(role, score.ticks_per_quarter);
    const std::uint64_t share = catalog_ring_share(role.texture);
    const std::span<const PlaybackInstruction> controls(score.instructions);

    // Gates, from the last stroke to the first.
    std::vector<std::vector<std::uint64_t>> gates(strokes.size());
    LastStrikes next_strike{};
    // Running backwards means next_strike already holds the following strike of a string, however
    // many strokes later it comes.
    for (std::size_t k = strokes.size(); k-- > 0;) {
        const RealizedStroke& realized = strokes[k];
        const CatalogStroke& stroke = realized.stroke;
        const std::uint64_t onset = stroke.tick;
        std::uint64_t ring_end = k + 1 < strokes.size()
                                     ? strokes[k + 1].stroke.tick
                                     : score.entries[realized.entry_index].end_tick;
        // The next planned stroke limits the ring even if it was omitted during realization, so a
        // dropped stroke leaves a gap instead of a longer note. Stopping at the first later tick
        // relies on the plan's order.
        if (planned && realized.entry_index < planned->size()) {
            for (const CatalogStroke& p : (*planned)[realized.entry_index]) {
                if (p.tick > onset) {
                    ring_end = std::min(ring_end, p.tick);
                    break;
                }
            }
        }
        // Integer percentage of the gap: share 85 over 480 ticks gives 408.
        std::uint64_t ring = share * base::sat_sub(ring_end, onset) / 100;
        if (figure_touch(configuration.playing_mode)) {
            if (const auto cap = ring_cap(role, stroke)) ring = std::min(ring, ppq * *cap / 100);
        }
        const auto hold_end = hold_chain_end(controls, onset);
        const PlaybackInstruction* holding = find_span_at_tick(controls, onset);
        const bool shot = holding && comping_action(holding->action) == CompingAction::Shot;
        const bool free_ring = configuration.hand_position != 3 || shot;
        const bool lets_ring = figure_lets_ring(role, stroke);

        gates[k].reserve(realized.strings.size());
        for (const StrokeString& s : realized.strings) {
            const std::uint64_t x = strike_tick(realized, s.string, t.sweep);
            std::uint64_t width = ring;
            // Without a chart pulse, a shot takes its share of one quarter instead of the gap to
            // the next stroke, so its length does not depend on what follows.
            if (shot && !role.chart_pulse) width = share * ppq / 100;
            std::uint64_t end = 0;
            // A hold replaces the ring rules completely, including the short cap for hand position
            // 3, but still stops at the stroke's limit.
            if (hold_end) {
                end = std::min(realized.limit_tick, *hold_end);
            } else {
                if (shot || !lets_ring) {
                    end = std::min(realized.limit_tick, base::sat_add(x, std::max(t.gate, width)));
                } else {
                    end = realized.limit_tick;
                }
                // Hand position 3 cuts strings after a sixteenth, or after the minimum gate if
                // that is longer. Shots are exempt.
                if (!free_ring) end = std::min(end, base::sat_add(x, std::max(ppq / 4, t.gate)));
            }
            if (const auto y = next_strike[s.string])
                end = std::min(end, base::sat_sub(*y, t.margin));
            // Strokes admitted with the same ticks already have room for the gate before their
            // limit and before the next strike. What can still fail here is a hold that ends too
            // early.
            if (end < base::sat_add(x, t.gate)) {
                return std::unexpected(
                    GuitarCaptureError::physical_witness(x, std::string(kGateCannotRetain)));
            }
            next_strike[s.string] = x;
            gates[k].push_back(end);
        }
    }

    // Notes and gestures, in playing order.
    for (std::size_t k = 0; k < strokes.size(); ++k) {
        const RealizedStroke& realized = strokes[k];
        const HarmonicEntry& entry = score.entries[realized.entry_index];
        GuitarGesture gesture;
        // Keys equal positions in the score's vectors, so they must be read just before the
        // matching push_back.
        gesture.key = score.gestures.size();
        gesture.entry_index = realized.entry_index;
        gesture.onset_tick = realized.stroke.tick;
        gesture.direction = realized.stroke.direction;
        gesture.optional = realized.stroke.optional;
        for (std::size_t o = 0; o < realized.strings.size(); ++o) {
            const StrokeString& s = realized.strings[o];
            const std::uint8_t pitch = entry.pitches[s.string].value_or(0);
            const double v = touch(role, entry, realized, o, s.string, pitch);
            GuitarNote note;
            note.entry_identity = entry.identity;
            note.source_identity = entry.source_identity;
            note.key = score.notes.size();
            note.source_key = note.key;
            note.start_tick = strike_tick(realized, s.string, t.sweep);
            note.end_tick = gates[k][o];
            note.gesture_key = gesture.key;
            note.entry_index = realized.entry_index;
            note.direction = realized.stroke.direction;
            note.string = s.string;
            note.fret = s.fret;
            note.pitch = pitch;
            // Clamping to at least 1 matters because a MIDI note-on with velocity 0 means note
            // off.
            note.velocity =
                static_cast<std::uint8_t>(std::clamp<int>(round_half_away<int>(v), 1, 127));
            gesture.note_keys.push_back(note.key);
            // Overwritten for each string, so it ends as the onset of the last string in the
            // sweep.
            gesture.last_onset_tick = note.start_tick;
            score.notes.push_back(std::move(note));
        }
        score.gestures.push_back(std::move(gesture));
    }
    return {};
}

}  // namespace arranger
