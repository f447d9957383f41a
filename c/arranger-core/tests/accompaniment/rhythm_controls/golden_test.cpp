// The performance of eight bars of bass and drum strikes with both lanes
// admitted, pinned by a digest of every performed event.
#include "golden/golden.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "arranger/accompaniment/rhythm_controls/perform.hpp"
#include "base/digest.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

using namespace rhythm_testing;
using sequencer::DrumPiece;

// Eight bars run twice through the four-chord cycle, so bars 0 and 4 share chord C and root 36.
constexpr std::uint64_t kBars = 8;

// Builds the input bar by bar on top of control_song: a chord, its lane instructions, four bass
// quarters and a drum pattern. Captured parts come to 32 bass notes and 96 drum hits, twelve hits
// a bar. Events are appended bar by bar, so ticks never go backwards within a lane.
RhythmControlSource grooved_source() {
    RhythmControlSource source;
    sequencer::Song& song = source.song;
    song = control_song(kBars);
    // control_song spans the whole song with one chord; it has to go before the per-bar chords are
    // added, or the two sets would overlap.
    song.chords.clear();
    const std::string section_id = "a";
    const char* const symbols[] = {"C", "F", "G", "Am"};
    const std::uint8_t roots[] = {36, 41, 43, 45};
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        const std::uint64_t start = bar * 3840;
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", bar);
        chord.start_tick = start;
        chord.length_ticks = 3840;
        EXPECT_TRUE(sequencer::parse_chord_event(chord, symbols[bar % 4]).has_value());
        song.chords.push_back(chord);
        // A stop on the last bar's fourth beat, a hold-free silence in bar 2.
        song.playback_instructions.push_back(
            bass_lane(start + 1920, start + 2400, bar % 2 ? 1 : 4));
        // Bass and drums act in the same half-beat window, for example ticks 1920 to 2400 of bar
        // 0. The drum action is 4 in each bar, while the bass alternates 4 in even bars with 1 in
        // odd bars.
        song.playback_instructions.push_back(drum_lane(start + 1920, start + 2400, 4));
        // In bar 2 this covers ticks 10560 to 11520, starting after the strike window has closed
        // at 10080, so the drum lane's instructions do not overlap.
        if (bar == 2)
            song.playback_instructions.push_back(drum_lane(start + 2880, start + 3840, 2));
        // The last bar starts at 26880, so this bass instruction runs from 29760 to 30720, exactly
        // the end of the song.
        if (bar == kBars - 1) {
            song.playback_instructions.push_back(bass_lane(start + 2880, start + 3840, 3));
        }
        const std::uint8_t root = roots[bar % 4];
        // For C this gives 36, 43, 36, 41. The highest pitch is 45 + 7 = 52 over Am, inside the
        // playable bass range of 28 to 55.
        const std::uint8_t line[] = {root, static_cast<std::uint8_t>(root + 7), root,
                                     static_cast<std::uint8_t>(root + 5)};
        for (std::uint64_t beat = 0; beat < 4; ++beat) {
            BassEvent event = note(start + beat * 960, 900, beat % 2 == 0 ? 0 : 4, line[beat]);
            // note() labels its event "c1", which here is the chord of bar 1, so the label is
            // replaced with the current bar's chord.
            event.chord_id = chord.id;
            event.section_id = section_id;
            source.bass_events.push_back(event);
        }
        for (std::uint64_t eighth = 0; eighth < 8; ++eighth) {
            const std::uint64_t tick = start + eighth * 480;
            // Kicks land on eighths 0 and 4, snares on 2 and 6, each pushed before the hi-hat of
            // the same tick. That insertion order is part of the input behind the digest.
            if (eighth % 4 == 0) source.drum_events.push_back(hit(DrumPiece::Kick, tick));
            if (eighth % 4 == 2) source.drum_events.push_back(hit(DrumPiece::Snare, tick));
            DrumEvent hat = hit(DrumPiece::ClosedHiHat, tick);
            hat.velocity = eighth % 2 == 0 ? 90 : 50;
            if (eighth % 2 == 1) hat.articulation = sequencer::kArticulationGhost;
            source.drum_events.push_back(hat);
        }
    }
    return source;
}

// Writes one line per event, bass first, with the origin taken from the parallel origins list at
// the same index. A missing pitch prints as -1, and the drum piece prints as its enum number, so
// renumbering the enum changes the digest.
std::string listing(const RhythmControlResult& result) {
    std::string text;
    for (std::size_t i = 0; i < result.bass_events.size(); ++i) {
        const BassEvent& e = result.bass_events[i];
        text += fmt::format("b {} {} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                            e.pitch ? int{*e.pitch} : -1, e.role, e.articulation, e.accent,
                            e.velocity, result.bass_origins[i]);
    }
    for (std::size_t i = 0; i < result.drum_events.size(); ++i) {
        const DrumEvent& e = result.drum_events[i];
        text += fmt::format("d {} {} {} {} {} {} {}\n", e.tick, e.duration_ticks,
                            static_cast<int>(e.piece), e.articulation, e.accent, e.velocity,
                            result.drum_origins[i]);
    }
    return text;
}

TEST(RhythmControlGolden, EightBarsOfStrikes) {
    PlayabilityLimits settings = plain_settings();
    // Engaging both optional limits is what makes admission run for the two lanes, which both have
    // instructions.
    settings.drum_kit = DrumKitLimits{};
    settings.bass_hand = kStandardBassHandSettings.plucked;
    const RhythmControlSource source = grooved_source();
    const auto result = perform_rhythm_controls(source, settings);
    ASSERT_TRUE(result.has_value()) << result.error().to_string();
    const std::string events = listing(*result);
    // The span only views the characters of the listing, so that string must stay alive and
    // unchanged until the hash is taken.
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(events.data()), events.size());
    ASSERT_TRUE(result->admission.drum_kit_plan.has_value());
    const std::string text = fmt::format(
        "sha256 {}\nbass {}\ndrums {}\nomitted bass {}\nomitted drums {}\nkit work {}\n"
        "first {}",
        base::sha256_hex(bytes), result->bass_events.size(), result->drum_events.size(),
        fmt::join(result->admission.omitted_bass_origins, " "),
        fmt::join(result->admission.omitted_drum_origins, " "),
        result->admission.drum_kit_plan->work_used, events.substr(0, events.find('\n') + 1));
    EXPECT_GOLDEN("c/arranger-core/tests/golden/rhythm_controls_eight_bars.txt", text);
    // The digest can be pinned only if the run is repeatable, so a second run on the same source
    // must equal the first in full.
    const auto again = perform_rhythm_controls(source, settings);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *result);
}

}  // namespace
}  // namespace arranger
