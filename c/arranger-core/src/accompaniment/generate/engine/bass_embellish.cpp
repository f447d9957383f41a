/*
 * Adds up to two quiet extra notes to each bar of a finished bass line. The pattern picks the two
 * offsets, and each new note starts as a copy of an existing note that serves as its model, then
 * gets its own tick, velocity, length and sometimes pitch. Models and neighbours are looked up in
 * a snapshot taken at the start, while additions go into the live list, which is sorted at the
 * end.
 */
#include "arranger/accompaniment/generate/engine/bass_embellish.hpp"

#include <algorithm>
#include <optional>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/bass_score.hpp"
#include "arranger/accompaniment/generate/engine/bass_vary.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/phrase/selection.hpp"
#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"
#include "harmony/note/chord.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// The pitch of {target - 1, target + 1} nearest to `current`, the lower on a
// tie.
std::uint8_t approach_pitch(std::uint8_t target, std::uint8_t current) noexcept {
    std::optional<std::uint8_t> best;
    int best_distance = 0;
    for (const int candidate : {int{target} - 1, int{target} + 1}) {
        // Keeps the result in the MIDI range. For target 0 only 1 is left, and for target 127 only
        // 126.
        if (candidate < 0 || candidate > 127) continue;
        const int d = candidate > current ? candidate - current : current - candidate;
        // The strict comparison makes the lower candidate win a tie, since it is tried first. With
        // target 40 and current 45 the distances are 6 and 4, so 41 is chosen.
        if (!best || d < best_distance) {
            best = static_cast<std::uint8_t>(candidate);
            best_distance = d;
        }
    }
    return best.value_or(current);
}

}  // namespace

// Returns two tick offsets from the start of the bar. With 480 ticks per quarter the default pair
// is 840 and 1800, and the walking pair is 240 and 1200. An offset past the end of a short bar is
// dropped by the caller.
std::pair<std::uint64_t, std::uint64_t> bass_embellish_offsets(BassPattern pattern,
                                                               std::uint64_t beat) noexcept {
    switch (pattern) {
        case BassPattern::funk_octave_ghost:
            return {15 * beat / 8, 31 * beat / 8};
        case BassPattern::walking_jazz:
        case BassPattern::jazz_walking:
            return {beat / 2, 5 * beat / 2};
        case BassPattern::country_two_beat:
            return {beat + beat / 2, 7 * beat / 2};
        default:
            return {7 * beat / 4, 15 * beat / 4};
    }
}

void embellish_bass(const sequencer::Song& song, const GrooveSettings& settings,
                    const GenerationOptions& bass_policy, std::vector<BassEvent>& events) {
    const std::uint64_t beat = song.ticks_per_quarter;
    // At 480 ticks per quarter, 4/4 gives 1920 ticks and 6/8 gives 6 * 480 * 4 / 8 = 1440.
    const std::uint64_t bar = std::uint64_t{song.time_signature.numerator} * beat * 4 /
                              std::max<std::uint64_t>(song.time_signature.denominator, 1);
    // A zero bar length would divide by zero in the bar count below.
    if (beat < 8 || bar == 0) return;
    const BassPattern pattern = settings.engine.bass_pattern;
    const bool walking =
        pattern == BassPattern::walking_jazz || pattern == BassPattern::jazz_walking;
    const auto [first, second] = bass_embellish_offsets(pattern, beat);
    const std::uint64_t offsets[2] = {first, second};
    const float shrink = static_cast<float>(bass_pattern_shaping(pattern).length_shrink);
    // Lower intensity shortens the added notes. A shrink of 0.18 at intensity 0.5 gives 1 - 0.18 *
    // 0.5 = 0.91.
    const float length_factor = 1.0f - shrink * (1.0f - bass_policy.intensity);

    // Keeps added notes from becoming models or limits for later ones, and keeps indices stable
    // while the live list grows.
    const std::vector<BassEvent> snapshot = clone_bass_events(events);
    // Rounds up so that a partial last bar is visited. A length of 4000 with bars of 1920 gives 3
    // bars; the last has 160 ticks left, less than a beat of 480, and is skipped below.
    const std::uint64_t bars = (song.length_ticks + bar - 1) / bar;
    for (std::uint64_t k = 0; k < bars; ++k) {
        const std::uint64_t bar_start = k * bar;
        const std::uint64_t bar_end = std::min(base::sat_add(bar_start, bar), song.length_ticks);
        if (bar_end - bar_start < beat) continue;
        for (std::uint64_t pass = 0; pass < 2; ++pass) {
            if (song.chords.empty()) continue;
            const std::uint64_t t =
                felt_tick(song, settings, base::sat_add(bar_start, offsets[pass]));
            if (t >= bar_end) continue;
            const sequencer::SongChord* chord = song_chord_at(song, t);
            if (chord == nullptr) continue;
            const auto model = bass_model_index(snapshot, t, chord->id);
            if (!model) continue;

            // A note within one tick of the new position occupies it. The search uses the live
            // list, so a note added earlier also blocks. The metal_low_pedal pattern goes on and
            // overwrites the note it finds.
            const auto near = std::find_if(events.begin(), events.end(), [t](const BassEvent& e) {
                return (e.tick >= t ? e.tick - t : t - e.tick) <= 1;
            });
            const bool has_near = near != events.end();
            if (has_near && pattern != BassPattern::metal_low_pedal) continue;

            // The tick the new note must not pass: the earliest of the chord's end, the next
            // snapshot note, and the end of the section, or of the song outside sections.
            std::uint64_t room = song_chord_end(*chord);
            const auto after = std::find_if(snapshot.begin(), snapshot.end(),
                                            [t](const BassEvent& e) { return e.tick > t; });
            if (after != snapshot.end()) room = std::min(room, after->tick);
            const sequencer::SongSection* section = song_section_at(song, t);
            room = std::min(room, section != nullptr ? section->end_tick : song.length_ticks);
            // At least two free ticks are required, which also keeps room - t positive in the
            // length below.
            if (room <= base::sat_add(t, std::uint64_t{1})) continue;

            const BassEvent& source = snapshot[*model];
            BassEvent note = source;
            note.tick = t;
            note.accent = 0;
            note.velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
                base::round_sat<std::int64_t>(0.84 * static_cast<double>(source.velocity)), 1,
                127));
            // Fills four fifths of the free space, scaled by the length factor. From 840 to a
            // limit of 960 that is 96 ticks, and a factor of 0.91 gives 87.
            note.duration_ticks = std::max<std::uint64_t>(
                base::round_sat<std::uint64_t>(static_cast<double>(length_factor) *
                                               static_cast<double>(4 * (room - t) / 5)),
                1);

            // Takes pitch and role from the first pitched root under the same chord; without one
            // the model's values stay.
            if (pattern == BassPattern::funk_octave_ghost) {
                const auto root =
                    std::find_if(snapshot.begin(), snapshot.end(), [&](const BassEvent& e) {
                        return e.chord_id == source.chord_id && e.role == kBassRoleRoot && e.pitch;
                    });
                if (root != snapshot.end()) {
                    note.pitch = root->pitch;
                    note.role = kBassRoleRoot;
                    note.articulation = static_cast<std::uint8_t>(BassArticulation::Finger);
                }
            }
            // The second note leads into the following bar by a semitone, provided the first
            // snapshot note from there on is a pitched root. This comes after the funk branch and
            // so overrides the root chosen there. Walking patterns keep the model's pitch.
            if (pass == 1 && !walking) {
                const auto next =
                    std::find_if(snapshot.begin(), snapshot.end(),
                                 [&](const BassEvent& e) { return e.tick >= bar_end; });
                if (next != snapshot.end() && next->pitch && next->role == kBassRoleRoot) {
                    note.pitch = approach_pitch(*next->pitch, note.pitch.value_or(0));
                    note.role = kBassRoleApproach;
                }
            }
            // Uses the chord's third listed tone near the model's pitch. A symbol that does not
            // parse, or a chord with fewer than three tones, leaves the pitch unchanged.
            if (pass == 0 && pattern == BassPattern::metal_low_pedal) {
                const auto parsed = harmony::parse_chord_name(chord->symbol);
                if (parsed) {
                    const auto tones = harmony::chord_pitch_classes(*parsed);
                    if (tones.size() >= 3) {
                        note.pitch = nearest_pitch_in_window(*source.pitch, tones[2]);
                        note.role = kBassRoleFifth;
                    }
                }
            }
            // The iterator is still valid because the live list has not changed since the search.
            if (has_near) {
                *near = std::move(note);
            } else {
                insert_bass_note(events, std::move(note));
            }
        }
    }
    sort_bass_events_by_tick_pitch(events);
}

}  // namespace arranger
