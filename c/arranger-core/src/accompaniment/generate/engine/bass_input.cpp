/*
 * Groups the song's measures with the helper the drums also use, then turns the section groups
 * into bass spans and passes the loose measures on unchanged.
 */
#include "arranger/accompaniment/generate/engine/bass_input.hpp"

#include <utility>

#include "arranger/accompaniment/generate/engine/measures.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

BassInput bass_input_measures(const sequencer::Song& song,
                              const std::vector<std::uint64_t>& chord_positions) {
    DrumMeasures grouped = collect_drum_measures(song, chord_positions);
    return BassInput{
        .sections = bass_section_spans(std::move(grouped.sections), song),
        .loose = std::move(grouped.loose),
    };
}

}  // namespace arranger
