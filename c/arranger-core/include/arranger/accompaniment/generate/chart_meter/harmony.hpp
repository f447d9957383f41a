#pragma once
// The song harmony a generation composes over: the chords whose symbols
// parse, the notices about the others, and whether a section stays silent.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

struct SupportedChords {
    std::vector<std::uint64_t> indices;
    std::vector<std::string> notices;

    bool operator==(const SupportedChords&) const = default;
};

struct SongHarmony {
    std::vector<std::uint64_t> supported;
    std::vector<std::string> notices;
    std::uint8_t silent = 0;

    bool operator==(const SongHarmony&) const = default;
};

// The index of every chord whose symbol parses, and "chord {} ({}) was
// retained in the song but omitted from generation" for every other one.
SupportedChords collect_supported_chords(const std::vector<sequencer::SongChord>& chords);

// The supported chords of the song. Outside section mode a song without one
// fails ("at least one supported chord is required to generate
// accompaniment") unless a catalog style plays a chart written all "N.C.";
// in section mode such a section composes silent with a notice. Only the
// catalog recipe of `settings` is read.
std::expected<SongHarmony, BandError> prepare_song_harmony(const sequencer::Song& song,
                                                           const GrooveSettings& settings,
                                                           bool section_mode);

}  // namespace arranger
