/*
 * Turns the chord entries of a score into timed notes. For each entry it works out when the hand
 * must leave for the next chord, asks plan_chord_attacks for the strokes up to then, and gives
 * each stroke its strings, its end and one note per string. Notes, gestures, preparation spans and
 * omissions are appended to the score along the way, so after an error it holds what was built so
 * far. Note and gesture keys are positions in their lists, which is why both may only grow at the
 * end.
 */
#include "arranger/strum/planner/planning/build.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/pattern/cells.hpp"
#include "arranger/strum/planner/planning/strum.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/mix.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

// Salt of the strum touch draw.
constexpr std::uint64_t kStrumTouchSalt = 0x23AAAB22800000ULL;

// A silence the strum may not sound into: every span but preparations and
// disabled sources.
bool is_silence(const TickSpan& span) noexcept {
    // Preparations need no test here, because the ones added below already limit the strokes
    // through window_end.
    return span.kind != kSpanPreparation && span.kind != kSpanDisabledSource;
}

struct Sounding {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
};

}  // namespace

// A percentage of the distance to the next stroke. With 240 ticks between strokes, 55 holds the
// notes for 132 ticks and 85 for 204.
std::uint8_t strum_hold_share(GuitarTextureFamily family) noexcept {
    switch (family) {
        case GuitarTextureFamily::Funk:
        case GuitarTextureFamily::Jazz:
        case GuitarTextureFamily::ReggaeAndSka:
            return 55;
        default:
            return 85;
    }
}

std::uint8_t strum_velocity(const GuitarConfiguration& configuration, std::uint64_t tick,
                            bool accent, std::uint64_t position) noexcept {
    const double base_velocity = accent ? 96.0 : 76.0;
    // The tick goes into the hash but the string does not, so the notes of one stroke share a draw
    // and differ only by position.
    const double u = base::unit_from_bits(
        base::mix(configuration.seed ^ (tick * base::kGolden) ^ kStrumTouchSalt));
    const double scale = static_cast<double>(configuration.intensity) * 0.55 + 0.45;
    const double v =
        scale * (base_velocity + (u - 0.5) * 6.0 - 1.5 * static_cast<double>(position));
    const std::int64_t rounded = base::round_sat<std::int64_t>(v);
    // The lower limit is 1 because MIDI reads a note-on with velocity 0 as a note-off.
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(rounded, 1, 127));
}

// Needs a song and at least one role; the first role serves every entry. Each entry also relies on
// the one after it, so the entries must be in playing order.
std::expected<void, GuitarCaptureError> build_strum_score(GuitarScore& score,
                                                          const StrumBuildInput& input) {
    const sequencer::Song& song = *input.song;
    const GuitarConfiguration& configuration = input.configuration;
    const std::uint16_t ppq = song.ticks_per_quarter;
    const auto ticks = [&](double ms) { return ms_to_ticks_ceil(ms, input.tempo_ceiling, ppq); };
    const HandBounds bounds = hand_bounds(configuration);
    const std::uint64_t sweep = ticks(static_cast<double>(configuration.sweep_ms_per_string));
    const std::uint64_t share = strum_hold_share(input.family);
    const bool looping = (configuration.looping & 1) != 0;
    const GuitarRole& role = score.roles.front();

    for (std::size_t i = 0; i < score.entries.size(); ++i) {
        const HarmonicEntry& entry = score.entries[i];
        const std::uint64_t e = entry.end_tick;

        // Where the hand must leave the chord for the next one.
        std::optional<std::uint64_t> next_onset;
        const HarmonicEntry* next = nullptr;
        if (i + 1 < score.entries.size()) {
            next = &score.entries[i + 1];
            next_onset = next->start_tick;
        } else if (looping) {
            // When looping, the last chord prepares for the first one, a song length later: a
            // first start of 0 in a song of 7680 ticks gives an onset of 7680. A lone entry is its
            // own successor. Without looping, the last chord keeps its full length.
            next = &score.entries.front();
            // Tested before the addition, because the unsigned sum would wrap round to a small
            // tick.
            if (next->start_tick > UINT64_MAX - song.length_ticks) {
                return std::unexpected(
                    GuitarCaptureError::bounded_preparation("loop tick overflow"));
            }
            next_onset = next->start_tick + song.length_ticks;
        }
        std::uint64_t window_end = e;
        if (next_onset) {
            const PreparationRequirement preparation = chord_change_preparation(
                entry.fingering, entry.pitches, next->fingering, next->pitches, bounds);
            const std::uint64_t p = ticks(static_cast<double>(preparation.milliseconds));
            // With the next chord at 1920 and 60 ticks of preparation, a chord ending at 1920
            // closes at 1860 and the rest is recorded as a preparation span. If a gap before the
            // next chord already gives enough time, the window stays at the chord's end and no
            // span is added.
            window_end = std::min(base::sat_sub(*next_onset, p), e);
            if (window_end < e) score.spans.push_back({window_end, e, kSpanPreparation});
        }

        std::vector<Sounding> sounding;
        for (std::uint8_t string = 0; string < fret::kGuitarStrings; ++string) {
            const fret::StringState& state = entry.fingering[string];
            if (state.kind == fret::StringKind::Muted) continue;
            sounding.push_back(
                {string, state.kind == fret::StringKind::Open ? std::uint8_t{0} : state.fret});
        }
        const std::uint64_t chord_sweep =
            sounding.empty() ? 0
                             : base::sat_mul(sweep, std::uint64_t{sounding.back().string} -
                                                        std::uint64_t{sounding.front().string});

        auto attacks =
            plan_chord_attacks(song, entry, role, window_end, chord_sweep, score.witness.omissions);
        if (!attacks) return std::unexpected(attacks.error());

        for (std::size_t k = 0; k < attacks->size(); ++k) {
            const StrumAttack& attack = (*attacks)[k];
            const std::uint64_t t = attack.tick;
            // The last stroke is measured against the chord's end, not against window_end, which
            // limits it separately below.
            const std::uint64_t t_next = k + 1 < attacks->size() ? (*attacks)[k + 1].tick : e;

            // A partial stroke keeps the top two strings, or the top one of a
            // two-string chord.
            const std::size_t keep = attack.partial && !sounding.empty()
                                         ? std::min<std::size_t>(sounding.size(), 3) - 1
                                         : sounding.size();
            // Takes the tail of the ascending list. Of five sounding strings a partial stroke
            // keeps two, of two strings one, and of a single string none.
            std::vector<Sounding> strings(sounding.end() - static_cast<std::ptrdiff_t>(keep),
                                          sounding.end());
            // Skips the stroke when no string is left, since front and back below need at least
            // one.
            if (strings.empty()) continue;
            const std::uint64_t stroke_sweep =
                base::sat_mul(sweep, std::uint64_t{strings.back().string} -
                                         std::uint64_t{strings.front().string});
            const std::uint64_t hold = base::sat_mul(share, base::sat_sub(t_next, t)) / 100;
            // Starts from the held share but asks for at least the gate plus the sweep. The limits
            // that follow can still cut below that minimum, which is why it is tested again
            // afterwards.
            std::uint64_t end =
                base::sat_add(t, std::max(hold, base::sat_add(input.gate_ticks, stroke_sweep)));
            end = std::min(end, window_end);
            end = std::min(end, base::sat_sub(t_next, input.release_gap_ticks));
            // Reversed only now, because the sweep above subtracts front from back and needs
            // ascending order.
            if (attack.up) std::reverse(strings.begin(), strings.end());
            // Looks only at silences that begin after the stroke. One that already covers a note's
            // start is caught in the note loop.
            for (const TickSpan& span : score.spans) {
                if (is_silence(span) && span.start > t) end = std::min(end, span.start);
            }

            // The notes share one end, and the last string starts a whole sweep after the first,
            // so this is the room it needs to sound for the full gate. An optional stroke is
            // recorded as omitted; a required one fails the whole build.
            if (end < base::sat_add(base::sat_add(t, stroke_sweep), input.gate_ticks)) {
                if (attack.optional) {
                    score.witness.omissions.push_back(
                        {entry.identity, std::string(kStrumGateOmission), t});
                    continue;
                }
                return std::unexpected(GuitarCaptureError::physical_witness(
                    t, fmt::format("required/style gesture has no{}ms gate plus sweep before "
                                   "hand/control boundary",
                                   configuration.min_gate_ms)));
            }

            GuitarGesture gesture;
            gesture.key = score.gestures.size();
            gesture.entry_index = i;
            gesture.onset_tick = t;
            gesture.direction = attack.up ? kUpStroke : kDownStroke;
            gesture.optional = attack.optional;
            // Taken after the reversal, so it is the string struck first in either direction. An
            // up-stroke over strings 5, 4 and 2 with a sweep of 10 starts them at t, t + 10 and t
            // + 30.
            const std::uint8_t first = strings.front().string;
            for (std::size_t j = 0; j < strings.size(); ++j) {
                const Sounding& string = strings[j];
                const std::uint64_t distance = string.string > first
                                                   ? std::uint64_t{string.string} - first
                                                   : std::uint64_t{first} - string.string;
                const std::uint64_t start = base::sat_add(t, base::sat_mul(distance, sweep));
                for (const TickSpan& span : score.spans) {
                    // The start of a silence counts as inside it and the end does not. A hit here
                    // fails the build even for an optional stroke.
                    if (is_silence(span) && start >= span.start && start < span.end) {
                        return std::unexpected(GuitarCaptureError::control(
                            "a silence boundary cuts through an in-flight strum; no partial "
                            "substitute emitted"));
                    }
                }
                if (score.notes.size() >= kMaxGuitarNotes) {
                    return std::unexpected(
                        GuitarCaptureError::bounded_preparation("guitar note count"));
                }
                GuitarNote note;
                note.entry_identity = entry.identity;
                note.source_identity = entry.source_identity;
                note.key = score.notes.size();
                note.source_key = note.key;
                note.start_tick = start;
                note.end_tick = end;
                note.gesture_key = gesture.key;
                note.entry_index = i;
                note.direction = gesture.direction;
                note.string = string.string;
                note.fret = string.fret;
                note.pitch = entry.pitches[string.string].value_or(0);
                note.velocity = strum_velocity(configuration, t, attack.accent != 0, j);
                gesture.note_keys.push_back(note.key);
                // Overwritten by each note, so it ends up as the start of the string struck last.
                gesture.last_onset_tick = start;
                score.notes.push_back(std::move(note));
            }
            score.gestures.push_back(std::move(gesture));
        }
    }
    return {};
}

}  // namespace arranger
