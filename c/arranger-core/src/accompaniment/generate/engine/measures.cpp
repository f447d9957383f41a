/*
 * Groups a song's chords into timed measures, one per chord, and turns those groups into the
 * section inputs for drums and bass. collect_drum_measures gives each listed chord to the first
 * section containing its start and gathers the rest as loose measures. The span builders then
 * attach label, times and groove role by section index. Chord positions normally come from a list
 * such as the one parsable_chord_indices builds, and they are bounds-checked here because
 * chord_time_span aborts on a bad index.
 */
#include "arranger/accompaniment/generate/engine/measures.hpp"

#include <array>

#include "arranger/bassline/input.hpp"
#include "harmony/note/chord.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// An index beyond the used list counts as free, so a short list doesn't block later chords.
bool is_free(const std::vector<bool>& used, std::uint64_t index) {
    return index >= used.size() || !used[index];
}

}  // namespace

// Roles 2 and 3 share groove role 2, so later ones shift down by one: 4 becomes 3 and 10 becomes
// 9. Anything above 10 also maps to 9.
std::uint8_t section_groove_role(std::uint8_t section_role) noexcept {
    static constexpr std::array<std::uint8_t, 11> kGrooveRoles{0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9};
    return section_role < kGrooveRoles.size() ? kGrooveRoles[section_role] : 9;
}

DrumMeasures collect_drum_measures(const sequencer::Song& song,
                                   const std::vector<std::uint64_t>& chord_positions) {
    DrumMeasures result;
    // Shared across all sections, so a chord inside two overlapping sections, or listed twice
    // within one, is claimed only once.
    std::vector<bool> taken(song.chords.size(), false);
    for (std::size_t s = 0; s < song.sections.size(); ++s) {
        const sequencer::SongSection& section = song.sections[s];
        SectionMeasures entry{s, {}};
        for (const std::uint64_t position : chord_positions) {
            if (position >= song.chords.size() || taken[position]) continue;
            const std::uint64_t start = song.chords[position].start_tick;
            // Only the chord's start matters and the section end is excluded. With sections
            // 0..1920 and 1920..3840, a chord starting at 1920 belongs to the second, and one
            // starting at 1800 stays whole in the first even if it rings past 1920.
            if (start < section.start_tick || start >= section.end_tick) continue;
            taken[position] = true;
            entry.measures.push_back(chord_time_span(song, position));
        }
        // Empty sections are left out, so a position in result.sections need not match
        // song.sections; use section_index to get back to the song.
        if (!entry.measures.empty()) result.sections.push_back(std::move(entry));
    }
    result.loose = leftover_measure_chords(chord_positions, taken, song);
    return result;
}

// Skips positions outside the song as well as used ones, keeping the order of chord_positions.
std::vector<DrumMeasure> leftover_measure_chords(const std::vector<std::uint64_t>& chord_positions,
                                                 const std::vector<bool>& used,
                                                 const sequencer::Song& song) {
    std::vector<DrumMeasure> measures;
    for (const std::uint64_t position : chord_positions) {
        if (position >= song.chords.size() || !is_free(used, position)) continue;
        measures.push_back(chord_time_span(song, position));
    }
    return measures;
}

// Takes entries by value so their measure lists can be moved out. Entries whose section index is
// outside the song are dropped, so the result can be shorter than the input.
std::vector<GrooveSection> drum_section_spans(std::vector<SectionMeasures> entries,
                                              const sequencer::Song& song) {
    std::vector<GrooveSection> sections;
    sections.reserve(entries.size());
    for (SectionMeasures& entry : entries) {
        if (entry.section_index >= song.sections.size()) continue;
        const sequencer::SongSection& section = song.sections[entry.section_index];
        sections.push_back(GrooveSection{
            .label = section.label,
            .measures = std::move(entry.measures),
            .start_seconds = static_cast<float>(song_tick_seconds(song, section.start_tick)),
            .end_seconds = static_cast<float>(song_tick_seconds(song, section.end_tick)),
            .groove_role = section_groove_role(section.kind),
        });
    }
    return sections;
}

// Follows the same steps as drum_section_spans; note that section_role receives the mapped groove
// role, not the song's raw section kind.
std::vector<BassInputSection> bass_section_spans(std::vector<SectionMeasures> entries,
                                                 const sequencer::Song& song) {
    std::vector<BassInputSection> sections;
    sections.reserve(entries.size());
    for (SectionMeasures& entry : entries) {
        if (entry.section_index >= song.sections.size()) continue;
        const sequencer::SongSection& section = song.sections[entry.section_index];
        sections.push_back(BassInputSection{
            .label = section.label,
            .measures = std::move(entry.measures),
            .start_seconds = static_cast<float>(song_tick_seconds(song, section.start_tick)),
            .end_seconds = static_cast<float>(song_tick_seconds(song, section.end_tick)),
            .section_role = section_groove_role(section.kind),
        });
    }
    return sections;
}

// Indices refer to the full chord list and ascend. Each chord whose symbol doesn't parse adds a
// message to notes, whose earlier entries are kept.
std::vector<std::uint64_t> parsable_chord_indices(const std::vector<sequencer::SongChord>& chords,
                                                  std::vector<std::string>& notes) {
    std::vector<std::uint64_t> indices;
    indices.reserve(chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i) {
        if (harmony::parse_chord_name(chords[i].symbol)) {
            indices.push_back(i);
        } else {
            notes.push_back("chord " + chords[i].id + " (" + chords[i].symbol +
                            ") was retained in the song but omitted from generation");
        }
    }
    return indices;
}

}  // namespace arranger
