#pragma once
// Two small catalog sources for the controlled guitar, admitted by storing
// their verified witness (pop at 120 BPM, 960 ticks per quarter: see the
// admission fixture for the tick values of the hand bounds):
// - "strummed": C then G, a down and an up strum over each, the G released
//   143 ticks before the source's end so that a C can follow it;
// - "picked": A then G in playing mode 3, each chord first picked on its
//   lowest sounding string alone, then strummed; the G released 143 ticks
//   before the end.
// The performed song plays "strummed" then "picked": C G A G, one bar each.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../../admission/guitar_fixture.hpp"
#include "arranger/accompaniment/band/captures.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger::controlled_fixture {

using namespace guitar_fixture;
using sequencer::InstructionPart;
using sequencer::PerformedPart;
using sequencer::PlaybackInstruction;
using sequencer::Song;
using sequencer::SongChord;
using sequencer::SongSection;

inline constexpr std::uint8_t kHoldContinuation = 0;
inline constexpr std::uint8_t kHold = 1;
inline constexpr std::uint8_t kSuppress = 2;
inline constexpr std::uint8_t kSilence = 3;
inline constexpr std::uint8_t kShot = 4;
inline constexpr std::uint8_t kRestrike = 5;

inline PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t action) {
    return {start, end, action, InstructionPart::Comping};
}

inline SongChord chord(std::string id, const char* symbol, std::uint64_t start,
                       std::uint64_t length) {
    SongChord c;
    c.id = std::move(id);
    c.start_tick = start;
    c.length_ticks = length;
    if (std::string_view(symbol) == "N.C.") {
        c.symbol = symbol;
        c.source = "user";
        c.quality = sequencer::kUnknownChordQuality;
    } else if (!sequencer::parse_chord_event(c, symbol)) {
        ADD_FAILURE() << symbol;
    }
    return c;
}

inline PerformedPart occurrence(std::string source, std::uint64_t source_start,
                                std::uint64_t source_end, std::uint64_t start) {
    return {.step_id = "step-" + source,
            .section_id = std::move(source),
            .source_start = source_start,
            .source_end = source_end,
            .performance_start = start,
            .performance_end = start + (source_end - source_start),
            .repetition = 0};
}

// The strummed source before admission.
inline Builder strummed_builder() {
    Builder b = two_bars(kCatalogGuitarPolicy);
    for (std::size_t i = 16; i < 22; ++i) b.score.notes[i].end_tick = 7680 - 143;
    return b;
}

// The picked source before admission: an A grip (x02220) sounds strings 1..5,
// its lowest string 1; the G grip all six, its lowest string 0.
inline Builder picked_builder() {
    Builder b(kCatalogGuitarPolicy);
    b.score.roles[0].configuration.playing_mode = 3;
    b.entry("chord-1", "A", a_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    b.strum(0, 0, {1}, 1800).strum(0, 1920, kCDown, 3600);
    b.strum(1, 3840, {0}, 5700).strum(1, 5760, kGDown, 7680 - 143);
    return b;
}

// The performed song C G | A G over the two sources, one section each.
struct Performance {
    Song song;
    CapturedSourceScores sources;
    std::vector<PerformedPart> occurrences;
    bool looping = true;
    bool fallback = false;

    Performance() {
        song.name = "Performed";
        song.length_ticks = 15360;
        song.chords = {chord("p1", "C", 0, 3840), chord("p2", "G", 3840, 3840),
                       chord("p3", "A", 7680, 3840), chord("p4", "G", 11520, 3840)};
        song.sections = {
            {.id = "verse", .label = "verse", .start_tick = 0, .end_tick = 7680},
            {.id = "chorus", .label = "chorus", .start_tick = 7680, .end_tick = 15360}};
        sources = {{"picked", {picked_builder().admitted(), 7680, 15360}},
                   {"strummed", {strummed_builder().admitted(), 0, 7680}}};
        occurrences = {occurrence("strummed", 0, 7680, 0), occurrence("picked", 7680, 15360, 7680)};
    }

    GuitarScore& strummed() { return *sources.at("strummed").score; }
    GuitarScore& picked() { return *sources.at("picked").score; }
};

}  // namespace arranger::controlled_fixture

namespace arranger {

inline void PrintTo(const OptionalOmission& o, std::ostream* os) {
    *os << "{" << o.identity << ", \"" << o.reason << "\", " << o.tick << "}";
}

}  // namespace arranger
