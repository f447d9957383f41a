/*
 * Checks the text a BandError renders to and how it is made from errors of other layers. A table
 * pairs errors with their expected strings: some kinds put a prefix before their payload, while a
 * style error passes its own text through. Song errors must convert to the band error of the same
 * kind.
 */
#include "arranger/accompaniment/band/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

TEST(BandError, RendersEveryKind) {
    const std::pair<BandError, std::string> cases[] = {
        {BandError::song_model("tempo"), "invalid song model: tempo"},
        {BandError::chord("H7"), "invalid chord: H7"},
        {BandError::options("section arrangement exceeds the supported total note count"),
         "invalid generation options: section arrangement exceeds the supported total note "
         "count"},
        {BandError::locked("drums"), "locked accompaniment is incompatible: drums"},
        {BandError::style_error(StyleError::unknown_style_id("nope")),
         StyleError::unknown_style_id("nope").to_string()},
        {BandError::bass_line(BassLineError::no_position()), "no bass position found"},
        {BandError::drum_timing(), "invalid drum timing"},
        {BandError::no_drum_events(), "no drum events generated"},
        {BandError::drum_input("x"), "invalid drum input: x"},
    };
    // Both renderers are held to one string, so wording changed in only one of them fails here.
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.to_string(), text);
        EXPECT_EQ(format_band_error(error), text);
    }
}

TEST(BandError, StyleTextHasNoPrefixOfItsOwn) {
    const StyleError style = StyleError::unknown_style_id("Rock");
    EXPECT_EQ(format_band_error(BandError::style_error(style)), style.to_string());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this phrase.
    EXPECT_EQ(style.to_string().rfind("unknown style id", 0), 0u);
}

TEST(BandError, KeepsTheSongErrorsKind) {
    EXPECT_EQ(BandError::from_song_error(sequencer::SongError::model("m")),
              BandError::song_model("m"));
    EXPECT_EQ(BandError::from_song_error(sequencer::SongError::chord("c")), BandError::chord("c"));
}

}  // namespace
}  // namespace arranger
