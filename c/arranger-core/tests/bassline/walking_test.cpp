#include "arranger/bassline/jazz/walking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace arranger {
namespace {

// The walking row on a constant clock: 120 BPM, quarter notes.
BassLineControls walking(std::uint8_t subdivisions = 1) {
    BassLineControls c = lookup_bass_pattern(7);
    c.clock_kind = BassLineControls::kConstantClock;
    c.tempo = 120.0f;
    c.subdivisions = subdivisions;
    return c;
}

// One section "A" with one chord per two-second bar (4/4 at 120 BPM).
BassInput bars(const std::vector<std::string>& chords, float bar = 2.0f) {
    BassInputSection section;
    section.label = "A";
    section.section_role = 1;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        section.measures.push_back(
            {chords[i], bar * static_cast<float>(i), bar * static_cast<float>(i + 1)});
    }
    section.end_seconds = bar * static_cast<float>(chords.size());
    BassInput input;
    input.sections.push_back(section);
    return input;
}

std::vector<int> pitches(const BassLine& line) {
    std::vector<int> out;
    for (const BassLineNote& note : line.notes) out.push_back(note.position.pitch.midi_note);
    return out;
}

bool is_approach(const BassLineNote& note) {
    return note.tags == std::vector<BassNoteTag>{BassNoteTag::Approach};
}

TEST(ComposeWalkingBass, HandWorkedBarForBothSeeds) {
    const struct {
        std::uint64_t seed;
        std::vector<int> pitches;
        std::vector<std::uint8_t> roles;
    } cases[] = {
        // Up from C2: the third (preferred), the fifth, then the approach
        // candidate nearest to G2 is G2 itself (two above F2).
        {0, {36, 40, 43, 43, 41}, {0, 3, 1, 5, 0}},
        // Down first; the second-best approach into F1 is F#1.
        {1, {36, 31, 34, 30, 29}, {0, 1, 4, 5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        auto line = compose_walking_bass(bars({"C7", "F7"}), walking(), c.seed);
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->notes.size(), 8u);
        for (std::size_t j = 0; j < 5; ++j) {
            const BassLineNote& note = line->notes[j];
            EXPECT_EQ(note.position.pitch.midi_note, c.pitches[j]) << j;
            EXPECT_EQ(note.role, c.roles[j]) << j;
            EXPECT_EQ(is_approach(note), j == 3) << j;
            EXPECT_EQ(note.accent, j % 4 == 0 ? 1 : 0);
            EXPECT_EQ(note.level, 0.88f * (j % 4 == 0 ? 0.91f : 0.83f));
            EXPECT_EQ(note.articulation, BassArticulation::Finger);
            EXPECT_EQ(note.start, 0.5f * static_cast<float>(j));
            EXPECT_FLOAT_EQ(note.end, 0.5f * static_cast<float>(j) + 0.455f);
            EXPECT_EQ(note.chord, j < 4 ? "C7" : "F7");
            EXPECT_EQ(note.section_label, "A");
            EXPECT_EQ(note.section_role, 1);
        }
    }
}

// What every walking line keeps to, whatever the chords and the seed.
void expect_walking_rules(const BassLine& line, int low, int high) {
    for (std::size_t i = 0; i < line.notes.size(); ++i) {
        const BassLineNote& note = line.notes[i];
        const int pitch = note.position.pitch.midi_note;
        EXPECT_TRUE(has_bass_position(note.position));
        EXPECT_GE(pitch, low);
        EXPECT_LE(pitch, high);
        EXPECT_LT(note.start, note.end);
        if (i > 0) {
            EXPECT_LE(std::abs(pitch - line.notes[i - 1].position.pitch.midi_note), 7) << i;
            EXPECT_LE(line.notes[i - 1].end, note.start) << i;
        }
        auto chord = harmony::parse_chord_name(note.chord);
        ASSERT_TRUE(chord.has_value());
        const int bass = chord->has_bass() ? chord->bass : chord->root;
        const int interval = ((pitch - chord->root) % 12 + 12) % 12;
        if (note.accent == 1) {
            EXPECT_EQ(note.role, 0);
            EXPECT_EQ(pitch % 12, bass) << i;
        } else if (is_approach(note)) {
            EXPECT_EQ(note.role, 5);
            ASSERT_LT(i + 1, line.notes.size());
            const BassLineNote& next = line.notes[i + 1];
            EXPECT_EQ(next.accent, 1);
            const int target = next.position.pitch.midi_note;
            EXPECT_TRUE(std::abs(pitch - target) <= 2 ||
                        pitch == line.notes[i - 1].position.pitch.midi_note)
                << i;
        } else {
            std::set<int> tones;
            for (std::uint8_t t : chord->intervals) tones.insert(t % 12);
            EXPECT_TRUE(tones.contains(interval)) << i << " " << note.chord;
            EXPECT_NE(interval, 2);
            EXPECT_NE(interval, 5);
            EXPECT_EQ(note.role, interval == 3 || interval == 4   ? 3
                                 : interval >= 6 && interval <= 8 ? 1
                                                                  : 4);
        }
    }
}

TEST(ComposeWalkingBass, TwelveBarBlues) {
    const BassInput blues =
        bars({"C7", "F7", "C7", "C7", "F7", "F7", "C7", "C7", "G7", "F7", "C7", "G7"});
    for (std::uint64_t seed : {0u, 1u, 2u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        auto line = compose_walking_bass(blues, walking(), seed);
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->notes.size(), 48u);
        EXPECT_EQ(line->end, 24.0f);
        EXPECT_EQ(line->style, 7);
        EXPECT_TRUE(line->warnings.empty());
        EXPECT_EQ(line->tuning, fret::standard_bass_tuning());
        // Repeated bars merge: C7 C7, F7 F7 and C7 C7 get one downbeat each.
        std::vector<std::size_t> accents, approaches;
        for (std::size_t i = 0; i < 48; ++i) {
            EXPECT_EQ(line->notes[i].start, 0.5f * static_cast<float>(i));
            if (line->notes[i].accent == 1) accents.push_back(i);
            if (is_approach(line->notes[i])) approaches.push_back(i);
        }
        EXPECT_EQ(accents, (std::vector<std::size_t>{0, 4, 8, 16, 24, 32, 36, 40, 44}));
        EXPECT_EQ(approaches, (std::vector<std::size_t>{3, 7, 15, 23, 31, 35, 39, 43}));
        expect_walking_rules(*line, 28, 55);
        // The same seed gives the same line.
        EXPECT_EQ(compose_walking_bass(blues, walking(), seed), line);
    }
    EXPECT_NE(pitches(*compose_walking_bass(blues, walking(), 0)),
              pitches(*compose_walking_bass(blues, walking(), 1)));
}

TEST(ComposeWalkingBass, IiVICycleInHalfNotes) {
    const BassInput cycle = bars({"Dm7", "G7", "Cmaj7", "Cmaj7", "Cm7", "F7", "Bbmaj7", "Bbmaj7",
                                  "Bbm7", "Eb7", "Abmaj7", "G7/B"});
    for (std::uint64_t seed : {0u, 3u}) {
        SCOPED_TRACE(seed);
        auto line = compose_walking_bass(cycle, walking(0), seed);
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->notes.size(), 24u);
        // Half notes: beats 1 and 3 of every bar.
        for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(line->notes[i].start, 1.0f * i);
        expect_walking_rules(*line, 28, 55);
        // Two-note chords end on an approach; the merged Cmaj7 walks through.
        std::vector<std::size_t> approaches;
        for (std::size_t i = 0; i < 24; ++i) {
            if (is_approach(line->notes[i])) approaches.push_back(i);
        }
        EXPECT_EQ(approaches, (std::vector<std::size_t>{1, 3, 7, 9, 11, 15, 17, 19, 21}));
        // The slash chord starts on its bass, B.
        EXPECT_EQ(line->notes[22].position.pitch.pitch_class, 11);
    }
}

TEST(ComposeWalkingBass, ShortChordsAndGaps) {
    BassInput input;
    input.loose = {{"C", 0.0f, 0.3f}, {"F", 0.3f, 2.3f}, {"G", 2.4f, 4.4f}};
    auto line = compose_walking_bass(input, walking(), 0);
    ASSERT_TRUE(line.has_value());
    // C: one note, no approach. F: its own start, then the beat grid 1, 1.5 ..;
    // its last beat is no approach, since G starts 0.1 s later.
    std::vector<float> starts;
    for (const BassLineNote& note : line->notes) {
        starts.push_back(note.start);
        EXPECT_FALSE(is_approach(note));
        EXPECT_EQ(note.section_role, kNoSectionRole);
        EXPECT_FALSE(note.section_label.has_value());
    }
    EXPECT_EQ(starts, (std::vector<float>{0.0f, 0.3f, 0.5f, 1.0f, 1.5f, 2.0f, 2.4f, 2.5f, 3.0f,
                                          3.5f, 4.0f}));
    // Each note lasts 91 % of the way to the next position or the chord's end.
    EXPECT_FLOAT_EQ(line->notes[0].end, 0.91f * 0.3f);
    EXPECT_FLOAT_EQ(line->notes[1].end, 0.3f + 0.91f * 0.2f);
    EXPECT_FLOAT_EQ(line->notes[5].end, 2.0f + 0.91f * 0.3f);
    EXPECT_EQ(line->end, 4.4f);
}

TEST(ComposeWalkingBass, RegisterFollowsTheLowestString) {
    // From 36 the nearest E is E2 (40); from 31 on a five-string it is E1 (28).
    BassInput input = bars({"E"});
    EXPECT_EQ(compose_walking_bass(input, walking(), 0).value().notes[0].position.pitch.midi_note,
              40);
    BassLineControls five = walking();
    five.tuning = fret::bass_tuning_preset(1);
    auto line = compose_walking_bass(input, five, 0);
    ASSERT_TRUE(line.has_value());
    ASSERT_FALSE(line->notes.empty());
    EXPECT_EQ(line->notes[0].position.pitch.midi_note, 28);
    EXPECT_EQ(line->tuning, five.tuning);
    expect_walking_rules(*line, 23, 50);
    for (const BassLineNote& note : line->notes) EXPECT_TRUE(note.tags.empty());
}

TEST(ComposeWalkingBass, EmptyInputGivesAnEmptyLine) {
    auto line = compose_walking_bass(BassInput{}, walking(), 0);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->notes.empty());
    EXPECT_TRUE(line->warnings.empty());
    EXPECT_EQ(line->end, 0.0f);
}

TEST(ComposeWalkingBass, Errors) {
    const BassLineError timing = BassLineError::invalid_timing();
    const BassInput input = bars({"C7"});
    for (float level : {-0.1f, 1.26f, std::numeric_limits<float>::quiet_NaN()}) {
        BassLineControls c = walking();
        c.level = level;
        EXPECT_EQ(compose_walking_bass(input, c, 0).error(), timing);
    }
    BassLineControls c = walking();
    c.level = 1.25f;
    EXPECT_TRUE(compose_walking_bass(input, c, 0).has_value());
    c.groove_feel_kind = 1;
    c.groove_feel_ratio = 0.5f;
    EXPECT_EQ(compose_walking_bass(input, c, 0).error(), timing);
    c = walking();
    c.clock_kind = BassLineControls::kBeatTimeClock;
    EXPECT_EQ(compose_walking_bass(input, c, 0).error(), timing);
    c.beat_times = {0.0f, 0.5f, 1.0f};
    EXPECT_TRUE(compose_walking_bass(input, c, 0).has_value());

    EXPECT_EQ(compose_walking_bass(bars({"C7", "Xm"}), walking(), 0).error().kind,
              BassLineError::Kind::InvalidRoot);
    BassInput overlapping;
    overlapping.loose = {{"C", 0.0f, 2.0f}, {"F", 1.5f, 3.0f}};
    EXPECT_EQ(compose_walking_bass(overlapping, walking(), 0).error(), timing);
    BassInput negative;
    negative.loose = {{"C", -1.0f, 2.0f}};
    EXPECT_EQ(compose_walking_bass(negative, walking(), 0).error(), timing);

    c = walking();
    c.highest_fret = 0;
    c.open_strings = 0;
    EXPECT_EQ(compose_walking_bass(input, c, 0).error(), BassLineError::no_position());
}

TEST(ComposeWalkingBass, BeatBudget) {
    // 60 BPM: one beat a second. One chord may take 65,536 beats, not more.
    BassLineControls c = walking();
    c.tempo = 60.0f;
    BassInput input;
    input.loose = {{"C", 0.0f, 65536.0f}};
    auto line = compose_walking_bass(input, c, 0);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->notes.size(), 65536u);
    input.loose = {{"C", 0.0f, 65537.0f}};
    EXPECT_EQ(compose_walking_bass(input, c, 0).error(), BassLineError::invalid_timing());
}

TEST(CollectChordSpans, SortsMergesAndChecks) {
    BassInput input;
    BassInputSection verse;
    verse.label = "verse";
    verse.section_role = 2;
    verse.measures = {{"F", 2.0f, 4.0f}, {"F", 4.0f, 6.0f}, {"F", 6.000005f, 7.0f}};
    input.sections.push_back(verse);
    input.loose = {{"C", 0.0f, 2.0f}, {"F", 7.0f, 8.0f}, {"F", 8.5f, 9.0f}};
    auto spans = collect_chord_spans(input);
    ASSERT_TRUE(spans.has_value());
    ASSERT_EQ(spans->size(), 4u);
    EXPECT_EQ((*spans)[0].chord, "C");
    EXPECT_EQ((*spans)[0].section_role, kNoSectionRole);
    // Touching (within 10 us) measures of one chord, label and role merge.
    EXPECT_EQ((*spans)[1].start, 2.0f);
    EXPECT_EQ((*spans)[1].end, 7.0f);
    EXPECT_EQ((*spans)[1].section_label, "verse");
    // Another label (none), or a gap, keeps a span of its own.
    EXPECT_EQ((*spans)[2].start, 7.0f);
    EXPECT_FALSE((*spans)[2].section_label.has_value());
    EXPECT_EQ((*spans)[3].start, 8.5f);
    EXPECT_EQ((*spans)[3].parsed.root, 5);

    // A start up to 10 us before the last end is accepted; more is an overlap.
    input = BassInput{};
    input.loose = {{"C", 0.0f, 1.0f}, {"G", 0.999995f, 2.0f}};
    EXPECT_TRUE(collect_chord_spans(input).has_value());
    input.loose = {{"C", 0.0f, 1.0f}, {"G", 0.9999f, 2.0f}};
    EXPECT_EQ(collect_chord_spans(input).error(), BassLineError::invalid_timing());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (DrumMeasure bad : {DrumMeasure{"C", nan, 1.0f}, DrumMeasure{"C", 0.0f, nan},
                            DrumMeasure{"C", 1.0f, 1.0f}, DrumMeasure{"C", -0.5f, 1.0f}}) {
        input.loose = {bad};
        EXPECT_EQ(collect_chord_spans(input).error(), BassLineError::invalid_timing());
    }
    // A chord that does not parse fails first, whatever its time.
    input.loose = {{"C", nan, 1.0f}, {"H7", 0.0f, 1.0f}};
    EXPECT_EQ(collect_chord_spans(input).error().kind, BassLineError::Kind::InvalidRoot);
}

TEST(CollectChordSpans, NaNStartsSortLastAndFail) {
    BassInput input;
    input.loose = {{"C", std::numeric_limits<float>::quiet_NaN(), 1.0f}, {"G", 0.0f, 1.0f}};
    EXPECT_EQ(collect_chord_spans(input).error(), BassLineError::invalid_timing());
}

TEST(WalkingBeatPositions, GridAndBudget) {
    auto clock = rhythm::new_beat_clock(rhythm::ConstantTempo{60.0, 0.0});
    ASSERT_TRUE(clock.has_value());
    // The chord's own start, then whole beats.
    auto beats = walking_beat_positions(*clock, 0, 0.25f, 3.0f, 1.0);
    ASSERT_TRUE(beats.has_value());
    EXPECT_EQ(beats->positions, (std::vector<double>{0.25, 1.0, 2.0}));
    EXPECT_EQ(beats->end, 3.0);
    beats = walking_beat_positions(*clock, 0, 1.0f, 9.0f, 2.0);
    EXPECT_EQ(beats->positions, (std::vector<double>{1.0, 2.0, 4.0, 6.0, 8.0}));
    // Five beats add four grid notes: at most 65,536 notes so far and after.
    EXPECT_TRUE(walking_beat_positions(*clock, 65532, 0.0f, 5.0f, 1.0).has_value());
    EXPECT_FALSE(walking_beat_positions(*clock, 65533, 0.0f, 5.0f, 1.0).has_value());
    EXPECT_TRUE(walking_beat_positions(*clock, 65536, 0.0f, 1.0f, 1.0).has_value());
    EXPECT_FALSE(walking_beat_positions(*clock, 65537, 0.0f, 1.0f, 1.0).has_value());
    EXPECT_FALSE(walking_beat_positions(*clock, 0, 1.0f, 1.0f, 1.0).has_value());
    EXPECT_FALSE(walking_beat_positions(*clock, 0, 0.0f, 2e12f, 1.0).has_value());
}

TEST(NextWalkingPitch, NinthChordPrefersItsFourTones) {
    harmony::Chord c9;
    c9.root = 0;
    c9.intervals = {0, 4, 7, 10, 14};
    const BassLineControls c = walking();
    // Counter 0..5 prefers 0, 4, 7, 10, 4, 7; from C2 going up.
    const int expected[] = {40, 40, 43, 34, 40, 43};
    for (std::uint64_t n = 0; n < 6; ++n) {
        EXPECT_EQ(next_walking_pitch(c9, 36, 1, n, 28, 55, c).value_or(-1), expected[n]) << n;
    }
    // The ninth's class is never chosen.
    for (int p = 30; p <= 50; ++p) {
        for (int d : {-1, 1}) {
            for (std::uint64_t n = 0; n < 4; ++n) {
                const auto pitch = next_walking_pitch(c9, p, d, n, 28, 55, c);
                ASSERT_TRUE(pitch.has_value()) << p << " " << d << " " << n;
                EXPECT_NE(*pitch % 12, 2);
            }
        }
    }
    EXPECT_EQ(next_walking_pitch(c9, 36, 1, 0, 50, 55, c).error(), BassLineError::no_position());
}

TEST(NearestChordRootPitch, NearestPlayableAndLowerOnTies) {
    const BassLineControls c = walking();
    EXPECT_EQ(nearest_chord_root_pitch(6, 36, 28, 55, c).value_or(-1),
              30);  // 30 and 42 both 6 away
    EXPECT_EQ(nearest_chord_root_pitch(0, 43, 28, 55, c).value_or(-1), 48);
    EXPECT_EQ(nearest_chord_root_pitch(0, 36, 37, 47, c).error(), BassLineError::no_position());
    EXPECT_EQ(nearest_chord_root_pitch(12, 36, 28, 55, c).error(), BassLineError::no_position());
}

TEST(WalkingApproachPitch, NearestNeighbourOfTheTargetAndTiesByDirection) {
    const BassLineControls c = walking();  // E1 string: register 28..=55
    const struct {
        int target, current, direction;
        std::uint64_t seed;
        int expected;
    } cases[] = {
        // From the target itself: 39 and 41 are both one away. Going up the
        // one at or below the target comes first, going down the one above.
        {40, 40, +1, 0, 39},
        {40, 40, +1, 1, 41},
        {40, 40, -1, 0, 41},
        {40, 40, -1, 1, 39},
        {28, 28, -1, 0, 29},  // 27 and 26 are below the register: 29 then 30
        {28, 28, -1, 1, 30},
        {55, 55, +1, 0, 54},  // 56 and 57 are above it: 54 then 53
        {55, 55, +1, 1, 53},
        // Without a tie the distance alone decides, whatever the direction:
        // from 43 the order is 42, 41, 39, 38; from 37 it is 38, 39, 41, 42.
        {40, 43, -1, 0, 42},
        {40, 43, +1, 1, 41},
        {40, 37, +1, 0, 38},
        {40, 37, -1, 1, 39},
        {40, 43, -1, 2, 42},  // any even seed takes the best
        {40, 43, +1, 3, 41},  // any odd seed the second best
        // Only neighbours within a fifth (7 semitones) of the current pitch:
        // from 48 that is 42 and 41; from 31, 38 alone (the seed cannot
        // take a second best); from 50 none, so the note repeats 50.
        {40, 48, +1, 0, 42},
        {40, 48, +1, 1, 41},
        {40, 49, +1, 1, 42},  // 41 is eight away
        {40, 31, +1, 1, 38},
        {40, 50, -1, 1, 50},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(walking_approach_pitch(k.target, k.current, k.direction, k.seed, 28, 55, c),
                  k.expected)
            << k.target << " from " << k.current << " direction " << k.direction << " seed "
            << k.seed;
    }
    // A narrower register bounds the candidates on both sides: into 30 within
    // 30..=55, 31 then 32 (not 29); into 50 within 28..=50, 49 then 48 (not 51).
    EXPECT_EQ(walking_approach_pitch(30, 30, -1, 1, 30, 55, c), 32);
    EXPECT_EQ(walking_approach_pitch(50, 50, +1, 1, 28, 50, c), 48);
}

struct Search {
    std::vector<std::uint8_t> targets;
    std::vector<std::uint16_t> allowed;
    std::vector<bool> approach;
    std::uint8_t low = 28;
    std::uint8_t high = 55;

    std::expected<std::vector<std::uint8_t>, BassLineError> run() const {
        const std::unique_ptr<bool[]> flags(new bool[approach.size() + 1]);
        std::copy(approach.begin(), approach.end(), flags.get());
        return search_walking_line(targets, allowed,
                                   std::span<const bool>(flags.get(), approach.size()), low, high);
    }
};

constexpr std::uint16_t kAll = 0x0FFF;

TEST(SearchWalkingLine, FollowsTargetsWithinAFifth) {
    Search s{{36, 43, 48}, {kAll, kAll, kAll}, {false, false, false}};
    EXPECT_EQ(*s.run(), (std::vector<std::uint8_t>{36, 43, 48}));
    // An octave leap is not taken; the repeat at the lower end is.
    s = Search{{36, 48}, {kAll, kAll}, {false, false}};
    EXPECT_EQ(*s.run(), (std::vector<std::uint8_t>{36, 36}));
    // Allowed classes are kept: E only on the second beat.
    s = Search{{36, 37}, {kAll, 1u << 4}, {false, false}};
    EXPECT_EQ(*s.run(), (std::vector<std::uint8_t>{36, 40}));
    EXPECT_TRUE(Search{}.run().value().empty());
}

TEST(SearchWalkingLine, ApproachBeatsMoveByOneOrTwo) {
    // The approach beat ignores its allowed set and leads by a step into E.
    Search s{{40, 40}, {1u << 0, 1u << 4}, {true, false}};
    EXPECT_EQ(*s.run(), (std::vector<std::uint8_t>{39, 40}));
    // On the last beat the flag frees nothing.
    s = Search{{40}, {1u << 0}, {true}};
    EXPECT_EQ(*s.run(), (std::vector<std::uint8_t>{36}));
}

TEST(SearchWalkingLine, RefusesBadArguments) {
    const Search good{{40, 40}, {kAll, kAll}, {false, false}};
    std::vector<Search> bad(8, good);
    bad[0].low = 40, bad[0].high = 39;
    bad[1].low = 18, bad[1].high = 55;  // 37 semitones
    bad[2].low = 100, bad[2].high = 128;
    bad[3].targets[1] = 128;
    bad[4].allowed[0] = 0;
    bad[5].allowed[1] = 4096;
    bad[6].approach.pop_back();
    bad[7].allowed = {kAll, kAll, kAll};
    for (const Search& s : bad) EXPECT_EQ(s.run().error(), BassLineError::no_position());
    Search wide = good;
    wide.low = 19;  // 36 semitones is allowed
    EXPECT_TRUE(wide.run().has_value());
    // No playable step: only C allowed, then only F#, in a one-octave register.
    Search stuck{{36, 42}, {1u << 0, 1u << 6}, {false, false}, 36, 40};
    EXPECT_EQ(stuck.run().error(), BassLineError::no_position());
}

TEST(SearchWalkingLine, BeatBudget) {
    Search s;
    s.low = s.high = 40;
    s.targets.assign(65536, 40);
    s.allowed.assign(65536, kAll);
    s.approach.assign(65536, false);
    auto line = s.run();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->size(), 65536u);
    s.targets.push_back(40);
    s.allowed.push_back(kAll);
    s.approach.push_back(false);
    EXPECT_EQ(s.run().error(), BassLineError::no_position());
}

}  // namespace
}  // namespace arranger
