/*
 * Picks out the chords the generator can use and decides what happens when there are none. A whole
 * song without usable harmony is an error unless a catalog style meets an all no-chord chart,
 * while a section falls silent instead, usually with a notice.
 */
#include "arranger/accompaniment/generate/chart_meter/harmony.hpp"

#include <algorithm>

#include "arranger/accompaniment/band/finish_operations.hpp"
#include "arranger/accompaniment/generate/engine/measures.hpp"

namespace arranger {

namespace {

// The quality of a chord known only by its free label.
constexpr std::uint8_t kFreeLabelQuality = 21;

}  // namespace

SupportedChords collect_supported_chords(const std::vector<sequencer::SongChord>& chords) {
    SupportedChords result;
    // The call fills both members: it returns the indices and adds its notices through the second
    // argument.
    result.indices = parsable_chord_indices(chords, result.notices);
    return result;
}

std::expected<SongHarmony, BandError> prepare_song_harmony(const sequencer::Song& song,
                                                           const GrooveSettings& settings,
                                                           bool section_mode) {
    SupportedChords collected = collect_supported_chords(song.chords);
    SongHarmony harmony{std::move(collected.indices), std::move(collected.notices), 0};
    // If all chords of a section are known just by a free label, the supported list is emptied
    // even where a label could be parsed. A single chord of another quality keeps the list.
    // Notices gathered so far remain.
    if (section_mode && std::ranges::all_of(song.chords, [](const sequencer::SongChord& chord) {
            return chord.quality == kFreeLabelQuality;
        })) {
        harmony.supported.clear();
    }
    const bool legacy = settings.catalog_recipe == StyleKind::NoStyle;
    // Stays false for legacy styles and for an empty chord list, so neither gets the no-chord
    // exemption below.
    const bool all_no_chord =
        !legacy && !song.chords.empty() && remaining_chords_are_no_chord(song.chords);
    if (!section_mode && !all_no_chord && harmony.supported.empty()) {
        return std::unexpected(BandError::song_model(
            "at least one supported chord is required to generate accompaniment"));
    }
    if (section_mode && harmony.supported.empty() && !all_no_chord) {
        harmony.notices.emplace_back(
            legacy ? "This section has no supported harmony; its legacy band part stays silent."
                   : "This section has no supported harmony; bass stays silent while the written "
                     "drum part continues.");
    }
    // Set for an all no-chord section too, though that case adds no notice above. Outside section
    // mode it stays 0.
    harmony.silent = section_mode && harmony.supported.empty() ? 1 : 0;
    return harmony;
}

}  // namespace arranger
