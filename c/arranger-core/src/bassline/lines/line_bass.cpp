/*
 * Composes a full bass line from the measures of the input. The jazz walking style goes to its own
 * composer; the other styles are built one measure at a time, then collected, sorted and given
 * their tuning and end. For one style a last pass moves approach notes next to the roots they lead
 * into, which needs the notes in time order.
 */
#include "arranger/bassline/lines/line_bass.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "arranger/bassline/jazz/walking.hpp"
#include "arranger/bassline/lines/line_section.hpp"
#include "arranger/bassline/positions.hpp"
#include "base/sort.hpp"

namespace arranger {
namespace {

constexpr std::uint8_t kJazzWalkingStyle = 7;

}  // namespace

// Orders by start, then by end. The sort is stable, so notes with equal times keep the order in
// which they were added.
void sort_line_notes(std::vector<BassLineNote>& notes) {
    base::stable_merge_sort(notes, [](const BassLineNote& a, const BassLineNote& b) {
        if (a.start < b.start) return true;
        if (b.start < a.start) return false;
        return a.end < b.end;
    });
}

// Looks at neighbouring pairs and moves an approach note to one semitone below or above the root
// that follows. Only the position changes; times, level and role stay.
void retarget_walking_jazz_approaches(std::vector<BassLineNote>& notes,
                                      const BassLineControls& controls) {
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        BassLineNote& note = notes[i];
        const BassLineNote& next = notes[i + 1];
        if (note.role != kBassRoleApproach || next.role != kBassRoleRoot ||
            !has_bass_position(next.position)) {
            continue;
        }
        const float gap = next.start - note.end;
        // The pause before the root may be at most half the note's length plus 0.01 s: a note of
        // 0.4 s allows 0.21 s. After a longer pause the note is left alone.
        if (!(gap <= std::max(note.end - note.start, 0.01f) * 0.5f + 0.01f)) continue;

        const int t = next.position.pitch.midi_note;
        // Distances are measured from the note before the approach, or from the root itself when
        // there is none.
        int r = t;
        if (i > 0 && has_bass_position(notes[i - 1].position)) {
            r = notes[i - 1].position.pitch.midi_note;
        }
        std::vector<fret::FretPosition> kept;
        for (int offset : {-1, 1}) {
            // Adding 12 keeps the sum from going negative: class 0 with offset -1 gives 11.
            const int pitch_class = (next.position.pitch.pitch_class + 12 + offset) % 12;
            auto found = best_bass_position(static_cast<std::uint8_t>(pitch_class), controls, true,
                                            static_cast<std::int16_t>(t + offset));
            // The lookup is given a pitch to aim for, but a result in another octave would not be
            // a neighbour, so only an exact match is kept.
            if (found && found->pitch.midi_note == t + offset) kept.push_back(*found);
        }
        base::stable_merge_sort(kept,
                                [&](const fret::FretPosition& a, const fret::FretPosition& b) {
                                    const int da = std::abs(a.pitch.midi_note - r);
                                    const int db = std::abs(b.pitch.midi_note - r);
                                    if (da != db) return da < db;
                                    // On equal distance the semitone below the root comes first.
                                    return a.pitch.midi_note <= t && b.pitch.midi_note > t;
                                });
        if (!kept.empty()) note.position = kept.front();
    }
}

std::expected<BassLine, BassLineError> compose_line_bass(BassInput input,
                                                         BassLineControls controls) {
    if (controls.style == kJazzWalkingStyle) {
        // The seed is fixed at 0, so this path gives the same line for the same input.
        return compose_walking_bass(std::move(input), std::move(controls), 0);
    }
    BassLine line;
    float end = 0.0f;
    auto add = [&](const DrumMeasure& measure, const std::optional<std::string>& label,
                   std::uint8_t role) -> std::optional<BassLineError> {
        auto section = compose_line_section(measure, controls, label, role);
        if (!section) return section.error();
        for (BassLineNote& note : section->notes) line.notes.push_back(std::move(note));
        // Measures need not come in time order, so the end is the latest one seen, not the last.
        end = std::max(end, section->end);
        return std::nullopt;
    };
    if (auto error = for_each_bass_measure(input, add)) return std::unexpected(std::move(*error));
    sort_line_notes(line.notes);
    if (controls.style == kWalkingJazzStyle) retarget_walking_jazz_approaches(line.notes, controls);
    if (line.notes.empty()) line.warnings.emplace_back(kEmptyBassLineWarning);
    line.tuning = std::move(controls.tuning);
    line.end = end;
    line.style = controls.style;
    return line;
}

}  // namespace arranger
