// The performance file, its document reader and the chord chart.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz_properties/properties.hpp"
#include "player/chart/grid.hpp"
#include "player/session/document_file.hpp"
#include "sequencer/model/song.hpp"

namespace fuzz_properties {

namespace {

// The scenes, opening chart and opening tempo are copied from the drums profile, so of the four
// values given here only the role differs.
constexpr player::PlayerProfile kKeysProfile{player::kDrumsProfile.scenes,
                                             player::kDrumsProfile.opening_chart,
                                             player::kDrumsProfile.opening_bpm, player::Role::keys};
// Checks walk this list in order and return at the first broken contract, so a fault under the
// drums profile is reported before the keys profile is tried.
constexpr std::array<const player::PlayerProfile*, 2> kProfiles = {&player::kDrumsProfile,
                                                                   &kKeysProfile};

}  // namespace

// Each profile judges the bytes independently. A refusal by one only moves on to the next, so
// bytes that neither profile accepts still keep the contract, and bytes that both accept go
// through the full round trip twice.
std::string check_performance_file(std::string_view bytes) {
    for (const player::PlayerProfile* profile : kProfiles) {
        const auto loaded = player::load_performance_file(bytes, *profile);
        if (!loaded) {
            if (loaded.error().to_string().empty()) return "a refusal without a message";
            continue;
        }
        if (!player::check_document(loaded->document, *profile)) {
            return "a loaded document fails its check";
        }
        // The insert is optional, and its absence is no fault. When present it is held to the
        // file's own byte limit.
        if (loaded->insert &&
            !player::check_insert_state(*loaded->insert, player::kFileByteLimit)) {
            return "a loaded insert state fails its check";
        }
        // Saving starts from the loaded values, not from the input, so the saved text may differ
        // from `bytes`. What has to survive is the value: input A loads as V, V saves as B, and B
        // must load as V again.
        const auto saved =
            player::save_performance_file(loaded->document, loaded->insert, *profile);
        if (!saved) return "a loaded document does not save: " + saved.error().to_string();
        const auto again = player::load_performance_file(*saved, *profile);
        if (!again) return "a saved document does not load: " + again.error().to_string();
        if (!(*again == *loaded)) return "a saved document loads differently";
        // Here texts are compared: the V read from B has to save as exactly B. B is never compared
        // with A, so tidying the input on the first save is allowed.
        const auto resaved =
            player::save_performance_file(again->document, again->insert, *profile);
        if (!resaved || *resaved != *saved) return "saving is not stable";
    }
    return {};
}

std::string check_document(std::string_view bytes) {
    const auto decoded = player::decode_document(bytes);
    if (!decoded) {
        if (decoded.error().to_string().empty()) return "a refusal without a message";
        return {};
    }
    for (const player::PlayerProfile* profile : kProfiles) {
        const auto encoded = player::encode_document(*decoded, *profile);
        // A refusal to encode is excused only if `check_document` also refuses the same document
        // under the same profile, and says why. The loop then goes on to the next profile.
        if (!encoded) {
            // Only the profile's own check may refuse a decoded document.
            const auto checked = player::check_document(*decoded, *profile);
            if (checked) return "a checked document does not encode";
            if (checked.error().to_string().empty()) return "a check failed without a message";
            continue;
        }
        // Decoding takes no profile, so whichever profile wrote the text, the result has to equal
        // the document first decoded.
        const auto again = player::decode_document(*encoded);
        if (!again) return "an encoded document does not decode: " + again.error().to_string();
        if (!(*again == *decoded)) return "an encoded document decodes differently";
        const auto reencoded = player::encode_document(*again, *profile);
        if (!reencoded || *reencoded != *encoded) return "encoding is not stable";
    }
    return {};
}

// The reading at 106 BPM is the reference for the whole check. A refused chart does not return
// early, because its error is still compared with the errors at the other tempos.
std::string check_chord_chart(std::string_view bytes) {
    const auto song = player::parse_chord_chart(bytes, 106);
    if (!song) {
        if (song.error().to_string().empty()) return "a refusal without a message";
    } else {
        if (!sequencer::validate_song(*song)) return "an accepted chart gives an invalid song";
        // A bar is four quarters, widened to 64 bits before multiplying. With 480 ticks per
        // quarter a bar is 1920, so a length of 3840 passes as two bars and 2000 fails.
        const std::uint64_t bar = 4 * std::uint64_t{song->ticks_per_quarter};
        if (song->chords.empty() || song->chords.size() > player::kMaxChartBars * 4) {
            return "an accepted chart has no chords or too many";
        }
        // Zero needs its own test because it would pass the remainder test.
        if (song->length_ticks == 0 || song->length_ticks % bar != 0 ||
            song->length_ticks > player::kMaxChartBars * bar) {
            return "an accepted chart does not fill whole bars";
        }
        // `tick` is where the previous chord ended, and the next must start exactly there. After a
        // first chord of 960 ticks the second has to start at 960: 1000 would be a gap and 900 an
        // overlap, and both fail.
        std::uint64_t tick = 0;
        for (const sequencer::SongChord& chord : song->chords) {
            if (chord.start_tick != tick || chord.length_ticks == 0) {
                return "the chords of an accepted chart leave gaps";
            }
            tick += chord.length_ticks;
        }
        // The loop cannot see a gap after the last chord or a chord running past the end; this
        // comparison does.
        if (tick != song->length_ticks) return "the chords do not end with the song";
    }
    // The tempo decides nothing about the chart's text.
    for (const std::uint16_t bpm : {std::uint16_t{40}, std::uint16_t{220}}) {
        const auto other = player::parse_chord_chart(bytes, bpm);
        if (other.has_value() != song.has_value()) return "the tempo changes what the chart reads";
        // Reading `song->chords` is allowed here because the line before has returned unless both
        // readings succeeded or both failed.
        if (other && other->chords != song->chords) return "the tempo changes the chords";
        if (!other && other.error() != song.error()) return "the tempo changes the refusal";
    }
    return {};
}

}  // namespace fuzz_properties
