/*
 * Varies a bass line by placing at most one extra chord tone in each bar, with the seed choosing
 * which tone and where. For each bar, vary_bass copies an earlier note of the sounding chord as a
 * model and moves it to a nearby fifth or third. The result either overwrites an off-beat note
 * already at that spot or is squeezed in before the next note. The searches rely on the events
 * being in tick order, which insert_bass_note restores after each insertion.
 */
#include "arranger/accompaniment/generate/engine/bass_vary.hpp"

#include <algorithm>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/phrase/motif.hpp"
#include "arranger/accompaniment/phrase/selection.hpp"
#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"
#include "harmony/note/chord.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

// Scans from the back, so with events in tick order the hit is the latest pitched, non-ghost note
// of this chord at or before tick. The pitch test lets the caller dereference the model's pitch
// unchecked.
std::optional<std::size_t> bass_model_index(std::span<const BassEvent> events, std::uint64_t tick,
                                            const std::string& chord_id) {
    for (std::size_t i = events.size(); i-- > 0;) {
        const BassEvent& e = events[i];
        if (e.tick <= tick && e.pitch && e.role != kBassRoleGhost && e.chord_id == chord_id) {
            return i;
        }
    }
    return std::nullopt;
}

// Searches p - 7 to p + 7, cut to 0..127. A distance of 0xFF can't occur inside that window, so it
// marks "no match". Near the edges a class may be absent: p = 0 searches 0..7, which has no pitch
// of class 9.
std::optional<std::uint8_t> nearest_pitch_in_window(std::uint8_t p, std::uint8_t pitch_class) {
    constexpr std::pair<std::uint8_t, std::uint8_t> kNone{0xFF, 0};
    const auto low = static_cast<std::uint8_t>(std::max(int{p} - 7, 0));
    const auto high = static_cast<std::uint8_t>(std::min(int{p} + 7, 127));
    const auto [distance, pitch] = nearest_pitch_of_class(pitch_class, p, low, high, kNone);
    if (distance == kNone.first) return std::nullopt;
    return pitch;
}

void insert_bass_note(std::vector<BassEvent>& events, BassEvent note) {
    for (std::size_t i = events.size(); i-- > 0;) {
        BassEvent& e = events[i];
        if (e.tick < note.tick) {
            // Shortens the closest earlier note so it ends by the new one: a note at 480 lasting
            // 480 drops to 240 when the new note starts at 720.
            e.duration_ticks = std::min(e.duration_ticks, note.tick - e.tick);
            break;
        }
    }
    events.push_back(std::move(note));
    sort_bass_events_by_tick_pitch(events);
}

void vary_bass(const sequencer::Song& song, const GrooveSettings& settings,
               const GenerationOptions& bass_policy, std::vector<BassEvent>& events) {
    // The default seed gives 0 and leaves the line untouched; one above it gives 1, two above
    // gives 2.
    const std::uint64_t v = (bass_policy.seed - default_generation_options().seed) % 3;
    if (v == 0 || bass_policy.bass_variation == 0) return;
    const std::uint64_t beat = song.ticks_per_quarter;
    const std::uint64_t bar = std::uint64_t{song.time_signature.numerator} * beat * 4 /
                              std::max<std::uint64_t>(song.time_signature.denominator, 1);
    // A non-zero bar also means a non-zero beat, so the division and the modulo by these values
    // below are defined.
    if (bar == 0 || song.chords.empty()) return;
    // With 480 ticks per quarter, the fifth goes at 720 and the third at 1200 ticks into the bar.
    const std::uint64_t offset = v == 1 ? 3 * beat / 2 : 5 * beat / 2;
    const std::size_t tone = v == 1 ? 2 : 1;
    const std::uint8_t role = v == 1 ? kBassRoleFifth : kBassRoleThird;
    const std::uint64_t reach = beat / 16;

    const std::uint64_t bars = (song.length_ticks + bar - 1) / bar;
    for (std::uint64_t k = 0; k < bars; ++k) {
        const std::uint64_t t = felt_tick(song, settings, base::sat_add(k * bar, offset));
        if (t >= std::min(base::sat_add(k * bar, bar), song.length_ticks)) continue;
        const sequencer::SongChord* chord = song_chord_at(song, t);
        if (chord == nullptr) continue;
        const auto model = bass_model_index(events, t, chord->id);
        if (!model) continue;
        const auto parsed = harmony::parse_chord_name(chord->symbol);
        if (!parsed) continue;
        const auto tones = harmony::chord_pitch_classes(*parsed);
        if (tones.size() < tone + 1) continue;

        BassEvent note = events[*model];
        note.accent = 0;
        note.role = role;
        note.pitch = nearest_pitch_in_window(*note.pitch, tones[tone]);

        // Only off-beat, non-ghost notes within a sixteenth of a beat of t are overwritten. The
        // new note takes over their tick, length and velocity, so the rhythm and the event order
        // by tick stay as they were.
        const auto replaced = std::find_if(events.begin(), events.end(), [&](const BassEvent& e) {
            const std::uint64_t d = e.tick >= t ? e.tick - t : t - e.tick;
            return d <= reach && e.tick % beat != 0 && e.role != kBassRoleGhost;
        });
        if (replaced != events.end()) {
            note.tick = replaced->tick;
            note.duration_ticks = replaced->duration_ticks;
            note.velocity = replaced->velocity;
            *replaced = std::move(note);
            continue;
        }
        std::uint64_t room = song_chord_end(*chord);
        const auto after = std::find_if(events.begin(), events.end(),
                                        [t](const BassEvent& e) { return e.tick > t; });
        if (after != events.end()) room = std::min(room, after->tick);
        // Needs at least two free ticks, because 3 * 1 / 4 would round down to a zero duration.
        if (room <= base::sat_add(t, std::uint64_t{1})) continue;
        note.tick = t;
        note.duration_ticks = 3 * (room - t) / 4;
        note.velocity = static_cast<std::uint8_t>(std::max<std::int64_t>(
            1, base::round_sat<std::int64_t>(0.84 * static_cast<double>(note.velocity))));
        insert_bass_note(events, std::move(note));
    }
}

}  // namespace arranger
