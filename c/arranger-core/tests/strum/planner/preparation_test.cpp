/*
 * Tests the checks a song passes before a guitar part is planned: size limits, recognising a
 * no-chord, finding the span at a tick, and preparing the meter. Limits are tried at the last
 * accepted value and one step beyond, so a shifted bound shows. The failure helpers turn a result
 * into "ok" or its error text, which tells the tests which check refused and thereby in what order
 * checks run. Several songs go through both the ordinary and the catalog road, because the
 * ordinary one is stricter about meter, beat groups, comping controls and scan cost.
 */
#include "arranger/strum/planner/preparation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arranger {
namespace {

using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;
using sequencer::Song;
using sequencer::SongChord;

constexpr std::uint64_t kBar = 3840;

// Only the numerator varies and the beat is always a quarter, so four bars of 3/4 come to 4 × 960
// × 3 = 11520 ticks. The single section has to end with the song.
Song song_of_bars(std::uint64_t bars, std::uint8_t numerator = 4) {
    Song song;
    song.time_signature = {numerator, 4};
    song.length_ticks = bars * 960 * numerator;
    song.sections.push_back({"a", "A", 0, song.length_ticks, 1.0f, 10});
    return song;
}

// The start tick is left at its default, so chords made in bulk with assign() all lie on top of
// each other. That is enough here, because the checks that get them count chords or measure text.
SongChord chord(std::string id, std::string symbol, std::uint8_t quality = 0) {
    SongChord c;
    c.id = std::move(id);
    c.symbol = std::move(symbol);
    c.quality = quality;
    c.length_ticks = 960;
    return c;
}

std::string failure(const std::expected<void, GuitarCaptureError>& result) {
    return result ? std::string("ok") : result.error().to_string();
}

// Takes results that carry a value and ignores it. For expected<void> the plain overload above is
// the better match.
template <typename T>
std::string failure(const std::expected<T, GuitarCaptureError>& result) {
    return result ? std::string("ok") : result.error().to_string();
}

TEST(SongInputCapacity, CollectionsComeFirst) {
    const std::string capacity = "guitar bounded preparation: song input collection capacity";
    const std::string text = "guitar bounded preparation: source identity/chord text";

    Song song = song_of_bars(1);
    song.chords.assign(65536, chord("c", "C"));
    EXPECT_EQ(failure(check_song_input_capacity(song)), "ok");
    // This chord breaks two limits: it is the 65,537th, and its id has 1025 bytes. Expecting the
    // collection message shows that counts are checked before text.
    song.chords.push_back(chord(std::string(1025, 'x'), "C"));
    EXPECT_EQ(failure(check_song_input_capacity(song)), capacity);

    Song sections = song_of_bars(1);
    sections.sections.assign(65537, {"s", "S", 0, 1, 1.0f, 10});
    EXPECT_EQ(failure(check_song_input_capacity(sections)), capacity);
    sections.sections.pop_back();
    EXPECT_EQ(failure(check_song_input_capacity(sections)), "ok");

    Song instructions = song_of_bars(1);
    instructions.playback_instructions.assign(65537, {});
    EXPECT_EQ(failure(check_song_input_capacity(instructions)), capacity);
    instructions.playback_instructions.pop_back();
    EXPECT_EQ(failure(check_song_input_capacity(instructions)), "ok");

    Song meters = song_of_bars(1);
    // Meter points have a much lower limit than the other collections: 4096 instead of 65,536.
    meters.meter_points.assign(4097, {});
    EXPECT_EQ(failure(check_song_input_capacity(meters)), capacity);
    meters.meter_points.pop_back();
    EXPECT_EQ(failure(check_song_input_capacity(meters)), "ok");
}

TEST(SongInputCapacity, TextLengths) {
    const std::string text = "guitar bounded preparation: source identity/chord text";
    struct Case {
        std::size_t id_bytes, symbol_bytes, section_bytes;
        bool passes;
    };
    // Each failing row makes one field a byte too long and keeps the others at one byte, so every
    // length is shown to be checked by itself.
    const Case cases[] = {
        {1024, 1024, 1024, true},
        {1025, 1, 1, false},
        {1, 1025, 1, false},
        {1, 1, 1025, false},
    };
    for (const Case& c : cases) {
        Song song = song_of_bars(1);
        song.chords.push_back(
            chord(std::string(c.id_bytes, 'i'), std::string(c.symbol_bytes, 's')));
        song.sections[0].id = std::string(c.section_bytes, 'a');
        EXPECT_EQ(failure(check_song_input_capacity(song)), c.passes ? "ok" : text)
            << c.id_bytes << " " << c.symbol_bytes << " " << c.section_bytes;
    }
}

TEST(NoChord, SpellingAndQuality) {
    constexpr std::uint8_t kUnknown = sequencer::kUnknownChordQuality;
    EXPECT_TRUE(is_no_chord(chord("c", "N.C.", kUnknown)));
    EXPECT_TRUE(is_no_chord(chord("c", "n.c.", kUnknown)));
    EXPECT_TRUE(is_no_chord(chord("c", " N.C. ", kUnknown)));  // trimmed like every other reader
    EXPECT_FALSE(is_no_chord(chord("c", "N.C", kUnknown)));
    // The spelling alone is not enough: with a known quality this is an ordinary chord.
    EXPECT_FALSE(is_no_chord(chord("c", "N.C.", 0)));
    EXPECT_FALSE(is_no_chord(chord("c", "NC", kUnknown)));
}

TEST(FindSpanAtTick, LastSpanStartingAtOrBefore) {
    const std::vector<TickSpan> spans = {{0, 480, 0}, {480, 960, 3}, {1920, 2400, 0}};
    // Addresses are compared, not contents. The result points into the caller's storage and is
    // good only as long as that storage is.
    EXPECT_EQ(find_span_at_tick(spans, 0), &spans[0]);
    EXPECT_EQ(find_span_at_tick(spans, 479), &spans[0]);
    EXPECT_EQ(find_span_at_tick(spans, 480), &spans[1]);
    // The end of a span is exclusive. The last span starting before 960 is the second, but it ends
    // there and the next begins at 1920, so nothing is found.
    EXPECT_EQ(find_span_at_tick(spans, 960), nullptr);
    EXPECT_EQ(find_span_at_tick(spans, 1919), nullptr);
    EXPECT_EQ(find_span_at_tick(spans, 2399), &spans[2]);
    EXPECT_EQ(find_span_at_tick(std::span<const TickSpan>{}, 0), nullptr);

    // The same lookup works on playback instructions. The first one starts at 100, so tick 99 lies
    // before them all.
    const std::vector<PlaybackInstruction> instructions = {{100, 480, 3, InstructionPart::Comping},
                                                           {480, 960, 1, InstructionPart::Comping}};
    EXPECT_EQ(find_span_at_tick(instructions, 99), nullptr);
    EXPECT_EQ(find_span_at_tick(instructions, 480), &instructions[1]);
    EXPECT_EQ(find_span_at_tick(instructions, 960), nullptr);
}

TEST(PrepareGuitarMeter, FragmentBounds) {
    // In a plain song each bar is one fragment, so 4096 bars sit exactly on the limit.
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(song_of_bars(4096))), "ok");
    EXPECT_EQ(failure(prepare_catalog_meter(song_of_bars(4096))), "ok");
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(song_of_bars(4097))),
              "guitar bounded preparation: at most4096 physical bar fragments");
    EXPECT_EQ(failure(prepare_catalog_meter(song_of_bars(4097))),
              "guitar bounded preparation: physical meter fragments");

    // A meter change inside a bar cuts it in two fragments.
    Song cut = song_of_bars(4096);
    // The second point lies 960 ticks into the last bar and splits it into 960 and 2880 ticks.
    // That makes 4095 + 2 = 4097 fragments, although the song still has 4096 bars and the meter
    // stays 4/4.
    cut.meter_points = {{0, 0, {4, 4}, {}}, {kBar * 4095 + 960, 960, {4, 4}, {}}};
    ASSERT_EQ(failure(prepare_catalog_meter(song_of_bars(4096))), "ok");
    EXPECT_EQ(failure(prepare_catalog_meter(cut)),
              "guitar bounded preparation: physical meter fragments");
}

TEST(PrepareGuitarMeter, OrdinaryRoadPlaysPlain44Only) {
    const Song waltz = song_of_bars(4, 3);
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(waltz)),
              "guitar currently supports phase-aware 4/4; encountered 3/4");
    EXPECT_EQ(failure(prepare_catalog_meter(waltz)), "ok");

    // A later 3/4 bar is found where it starts.
    Song change = song_of_bars(4);
    change.meter_points = {{0, 0, {4, 4}, {}}, {2 * kBar, 0, {3, 4}, {}}};
    // Two 4/4 bars end at 7680 and two 3/4 bars add 5760, so the song ends on a bar line at 13440.
    // The section end has to follow.
    change.length_ticks = 2 * kBar + 2 * 2880;
    change.sections[0].end_tick = change.length_ticks;
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(change)),
              "guitar currently supports phase-aware 4/4; encountered 3/4");

    Song grouped = song_of_bars(2);
    grouped.meter_points = {{0, 0, {4, 4}, {4}}};
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(grouped)), "ok");
    // Both groupings add up to four beats. A single group of four changes nothing and is accepted,
    // while a split one is refused on the ordinary road.
    grouped.meter_points[0].beat_groups = {2, 2};
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(grouped)),
              "guitar control: authored nonuniform beat grouping not yet supported");
    EXPECT_EQ(failure(prepare_catalog_meter(grouped)), "ok");
}

TEST(PrepareGuitarMeter, CompingControls) {
    Song song = song_of_bars(2);
    song.playback_instructions = {{0, 960, 3, InstructionPart::Comping},
                                  {960, 1920, 1, InstructionPart::Bass},
                                  {3840, 4800, 3, InstructionPart::Comping}};
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(song)), "ok");
    // The bass instruction above has the same third field, 1, and passed. It is refused only for
    // comping, so the part counts as well as the value.
    song.playback_instructions.push_back({5000, 6000, 1, InstructionPart::Comping});
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(song)),
              "guitar control: comping Hold/Shot/SuppressAttacks need their explicit guitar "
              "gesture adapter; not discarded");
    EXPECT_EQ(failure(prepare_catalog_meter(song)), "ok");
}

TEST(PrepareGuitarMeter, ScanBudget) {
    // (chords + 1 fragment) x 16 x (no-chords + instructions + 64) <= 8,000,000.
    const std::string budget = "guitar bounded preparation: metric/control preparation scan budget";
    Song song = song_of_bars(1);
    // (7811 + 1) × 16 × 64 = 7,999,488 stays within the budget. One more chord gives 7813 × 1024 =
    // 8,000,512 and goes over.
    song.chords.assign(7811, chord("c", "C"));
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(song)), "ok");
    song.chords.push_back(chord("c", "C"));
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(song)), budget);
    // The catalog road accepts the very song that was just refused, so the budget does not apply
    // there.
    EXPECT_EQ(failure(prepare_catalog_meter(song)), "ok");

    // Each no-chord and each instruction widens the second factor:
    // (999 + 1) x 16 x (1 + 435 + 64) = 8,000,000 passes, one more
    // instruction does not.
    Song marked = song_of_bars(1);
    marked.chords.assign(999, chord("c", "C"));
    // Replacing a chord keeps the count at 999. The no-chord counts in both factors, as one of the
    // chords and as one of the no-chords.
    marked.chords.front() = chord("n", "N.C.", sequencer::kUnknownChordQuality);
    // These use a comping value the ordinary road accepts, so only the budget can refuse the song.
    marked.playback_instructions.assign(435, {0, 1, 3, InstructionPart::Comping});
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(marked)), "ok");
    marked.playback_instructions.push_back({0, 1, 3, InstructionPart::Comping});
    EXPECT_EQ(failure(prepare_ordinary_guitar_clock(marked)), budget);
}

TEST(PrepareGuitarMeter, ClockFailuresAreSongErrors) {
    Song empty = song_of_bars(1);
    // A song without length has no valid clock, which makes song_clock() fail inside both
    // preparations.
    empty.length_ticks = 0;
    const auto ordinary = prepare_ordinary_guitar_clock(empty);
    ASSERT_FALSE(ordinary.has_value());
    EXPECT_EQ(ordinary.error().kind, GuitarCaptureError::Kind::Song);
    // The clock's own message is passed on unchanged, and only the kind is added to it.
    EXPECT_EQ(ordinary.error().text, sequencer::song_clock(empty).error());
    const auto catalog = prepare_catalog_meter(empty);
    ASSERT_FALSE(catalog.has_value());
    EXPECT_EQ(catalog.error().kind, GuitarCaptureError::Kind::Song);
}

}  // namespace
}  // namespace arranger
