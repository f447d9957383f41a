/*
 * Pins the text of bass line errors and their path through neighbouring error types. A harmony
 * error is converted into a bass line error, which a band error can then carry and print.
 */
#include "arranger/bassline/error.hpp"

#include <gtest/gtest.h>

#include "arranger/accompaniment/band/error.hpp"
#include "harmony/note/error.hpp"

namespace arranger {
namespace {

using K = BassLineError::Kind;

TEST(BassLineError, EveryKindHasItsText) {
    const struct {
        // Timing, position and event errors have fixed texts, while the others append the
        // offending input after a colon.
        BassLineError error;
        const char* text;
    } cases[] = {
        {BassLineError::invalid_timing(), "invalid bass timing"},
        {{K::InvalidRoot, "H"}, "invalid root: H"},
        {{K::InvalidChordName, "Cxyz"}, "invalid chord name: Cxyz"},
        {{K::UnsupportedChordQuality, "C13b5#9"}, "unsupported chord quality: C13b5#9"},
        {{K::InvalidDegree, "b14"}, "invalid degree: b14"},
        {BassLineError::no_position(), "no bass position found"},
        {BassLineError::no_events(), "no bass line events generated"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.text);
        // The free function and the method must give the same text.
        EXPECT_EQ(fmt_bass_line_error(c.error), c.text);
    }
}

TEST(BassLineError, HarmonyErrorsMapToTheirKindOrToInvalidDegree) {
    using H = harmony::HarmonyError::Kind;
    const struct {
        H harmony;
        BassLineError expected;
    } cases[] = {
        {H::InvalidRoot, {K::InvalidRoot, "X"}},
        {H::InvalidChordName, {K::InvalidChordName, "X"}},
        {H::UnsupportedChordQuality, {K::UnsupportedChordQuality, "X"}},
        {H::InvalidDegree, {K::InvalidDegree, "X"}},
        {H::InvalidScale, {K::InvalidDegree, "invalid scale: X"}},
        {H::InvalidPitch, {K::InvalidDegree, "invalid pitch: X"}},
        {H::InvalidMelodyTargets, {K::InvalidDegree, "invalid melody targets: X"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bass_line_error_from_harmony(harmony::HarmonyError{c.harmony, "X"}), c.expected);
    }
}

TEST(BassLineError, BandErrorCarriesItAndShowsItsTextAlone) {
    const BassLineError error{K::InvalidChordName, "Q7"};
    const BandError band = BandError::bass_line(error);
    EXPECT_EQ(band.kind, BandError::Kind::BassLine);
    EXPECT_EQ(band.bass_line_error, error);
    // The band error adds no prefix of its own, so the reader sees the bass line text alone.
    EXPECT_EQ(format_band_error(band), "invalid chord name: Q7");
    EXPECT_EQ(BandError::bass_line(BassLineError::no_position()).to_string(),
              "no bass position found");
}

}  // namespace
}  // namespace arranger
