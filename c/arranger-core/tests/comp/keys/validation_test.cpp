/*
 * Tests the checks a keyboard part has to pass: validate_keyboard_part for a part with its chords
 * and rests, check_keyboard_performance for bare notes, dampers and rests, and two helpers that
 * recognise a no-chord and compare a part's harmony with a song. The rule tables start each case
 * from a fresh valid value, apply one edit and compare the complete error text. Some edits break
 * more than one rule, so the expected message also pins the order in which the checks run. Spans
 * are half-open ticks: one event may end on the tick where the next begins.
 */
#include "arranger/comp/keys/validation.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "arranger/comp/keys/compose.hpp"
#include "chart.hpp"

namespace arranger {
namespace {

// The tests compare these texts in full, so rewording a message in the validator fails them. One
// text can cover several rules: kNote stands for bad order, pitch, velocity, span or hand, and for
// a note that sounds in a rest.
constexpr char kSource[] = "Invalid keyboard source length or resolution.";
constexpr char kLength[] = "Invalid keyboard performance length.";
constexpr char kControls[] = "Too many keyboard controls.";
constexpr char kSpans[] = "Overlapping or invalid keyboard controls.";
constexpr char kDamper[] = "Keyboard damper crosses a hard silence.";
constexpr char kNote[] = "Invalid, unsorted or silenced keyboard note.";
constexpr char kHeld[] = "Repeated active key or unplayable hand span.";
constexpr char kInterval[] = "Invalid keyboard chord interval.";
constexpr char kRest[] = "Keyboard rest does not match written harmony.";
constexpr char kFingering[] = "Keyboard fingering does not fit its harmony.";
constexpr char kGrip[] = "Keyboard note outside its written grip.";
constexpr char kSilent[] = "A keyboard chord has no sounding notes.";
constexpr char kUnbound[] = "Unbound keyboard note or rest.";

// Maps success to an empty string, so a single EXPECT_EQ covers both outcomes and a mismatch
// prints the message that came back.
std::string error_text(const std::expected<void, std::string>& result) {
    return result ? std::string() : result.error();
}

// The fixed velocity of 70 lies inside the accepted range, so a case that fails does so for the
// field it edits.
KeyboardNote note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                  std::uint8_t hand = kRightHand) {
    return KeyboardNote{.start = start, .end = end, .pitch = pitch, .velocity = 70, .hand = hand};
}

// Two bars: C struck twice, then a written no-chord.
KeyboardPart small_part() {
    KeyboardPart part;
    part.length_ticks = 7680;
    // The two chords abut at tick 3840 and together fill the part. The no-chord carries an empty
    // voicing, since nothing may sound under it.
    part.chords = {{"C", {60, 64, 67}, 0, 3840}, {"N.C.", {}, 3840, 7680}};
    // Sorted by start, then by rising pitch, as the performance check demands. The cases below
    // address these notes by index: notes[1] is the 64 at tick 0 and notes[4] the 67 at tick 1920,
    // so inserting or reordering notes here changes what they test.
    part.notes = {note(0, 1000, 60, kLeftHand), note(0, 1000, 64), note(0, 1000, 67),
                  note(1920, 3000, 64), note(1920, 3000, 67)};
    // The pedal lifts 80 ticks before the rest at 3840; a damper reaching into a rest is an error.
    part.dampers = {{60, 3760}};
    // Covers exactly the span of the no-chord. A missing rest or one with another start gives
    // kRest.
    part.rests = {{3840, 7680}};
    return part;
}

TEST(KeysValidation, SmallPartPasses) {
    EXPECT_EQ(error_text(validate_keyboard_part(small_part())), "");
}

TEST(KeysValidation, EveryRuleOfAPart) {
    // The edit changes a fresh small_part() in place. The message is the whole text expected from
    // error_text, and the label is printed when the comparison fails.
    struct Case {
        const char* what;
        std::function<void(KeyboardPart&)> edit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"resolution 23", [](KeyboardPart& p) { p.ticks_per_quarter = 23; }, kSource},
        {"resolution 9601", [](KeyboardPart& p) { p.ticks_per_quarter = 9601; }, kSource},
        {"resolution 24", [](KeyboardPart& p) { p.ticks_per_quarter = 24; }, ""},
        {"resolution 9600", [](KeyboardPart& p) { p.ticks_per_quarter = 9600; }, ""},
        {"length 0", [](KeyboardPart& p) { p.length_ticks = 0; }, kSource},
        {"65537 chords", [](KeyboardPart& p) { p.chords.resize(kMaxKeyboardChords + 1); }, kSource},
        {"numerator 0", [](KeyboardPart& p) { p.numerator = 0; },
         "time-signature numerator 0 must be in 1..=32"},
        {"denominator 3", [](KeyboardPart& p) { p.denominator = 3; },
         "time-signature denominator 3 must be a power of two in 1..=32"},
        {"performance checked", [](KeyboardPart& p) { p.notes[1].hand = 2; }, kNote},
        {"chord before the previous end", [](KeyboardPart& p) { p.chords[1].start = 3000; },
         kInterval},
        {"chord past the length", [](KeyboardPart& p) { p.chords[1].end = 7681; }, kInterval},
        {"long symbol", [](KeyboardPart& p) { p.chords[0].symbol = "C" + std::string(256, ' '); },
         kInterval},
        {"rest under a chord name", [](KeyboardPart& p) { p.chords[1].symbol = "Am"; }, kRest},
        {"rest spelled loosely", [](KeyboardPart& p) { p.chords[1].symbol = " n.c.\t"; }, ""},
        {"rest missing", [](KeyboardPart& p) { p.rests.clear(); }, kRest},
        {"rest of another span", [](KeyboardPart& p) { p.rests[0].start = 4000; }, kRest},
        {"voicing of no candidate",
         [](KeyboardPart& p) {
             // 68 in place of 67 is no tone of a C chord. The notes still play 67, which this
             // voicing lacks, but the fingering is judged before the notes, so kFingering is
             // reported and not kGrip.
             p.chords[0].voicing = {60, 64, 68};
         },
         kFingering},
        {"unvoicable symbol", [](KeyboardPart& p) { p.chords[0].symbol = "Hx"; },
         "Cannot voice Hx on the keyboard."},
        {"key off the voicing", [](KeyboardPart& p) { p.notes[4].pitch = 65; }, kGrip},
        {"note past its chord",
         [](KeyboardPart& p) {
             // The no-chord becomes a playable chord and its rest goes, so nothing is silenced
             // after 3840. The note 1920..3900 then breaks just the rule that a note stays within
             // its chord. The second chord has no notes of its own, yet the grip error comes
             // first.
             p.chords[1] = {"C", {60, 64, 67}, 3840, 7680};
             p.rests.clear();
             p.notes[4].end = 3900;
         },
         kGrip},
        {"empty chord span",
         [](KeyboardPart& p) {
             // A chord 0..0 keeps the chords in order and overlaps nothing, so the empty span
             // itself is what gets refused.
             p.chords.insert(p.chords.begin(), KeyboardChord{"C", {60, 64, 67}, 0, 0});
         },
         kInterval},
        {"chord without notes",
         [](KeyboardPart& p) {
             // A voiced chord needs at least one note. Dropping the rest as well keeps the rest
             // check from answering first.
             p.chords[1] = {"C", {60, 64, 67}, 3840, 7680};
             p.rests.clear();
         },
         kSilent},
        {"note after the last chord",
         [](KeyboardPart& p) {
             p.chords.pop_back();
             // Without this line the leftover rest would belong to no chord and give the same
             // message, as the next case does, and the note would go untested.
             p.rests.clear();
             p.notes.push_back(note(4000, 4100, 64));
         },
         kUnbound},
        {"rest of no chord", [](KeyboardPart& p) { p.chords.pop_back(); }, kUnbound},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so an edit cannot leak into the next one.
        KeyboardPart part = small_part();
        c.edit(part);
        EXPECT_EQ(error_text(validate_keyboard_part(part)), c.message) << c.what;
    }
}

TEST(KeysValidation, NoteInARestChordsSpanMeetsTheNextVoicedChord) {
    KeyboardPart part = small_part();
    part.length_ticks = 11520;
    // The part now runs chord, no-chord, chord. The note at 7680 has to be matched with the third
    // chord, so matching must step over the silent one without looking for notes there.
    part.chords.push_back({"C", {60, 64, 67}, 7680, 11520});
    part.notes.push_back(note(7680, 8000, 64));
    EXPECT_EQ(error_text(validate_keyboard_part(part)), "");
    // A key inside the rest is both silenced and outside any grip; the rest
    // test of the performance comes first.
    part.rests = {{3840, 4000}};
    part.chords[1].end = 4000;
    part.chords.insert(part.chords.begin() + 2, KeyboardChord{"N.C.", {}, 4000, 7680});
    // Goes in at index 5, ahead of the note at 7680, to keep the starts sorted; otherwise kNote
    // would be reported for the order.
    part.notes.insert(part.notes.begin() + 5, note(5000, 5100, 64));
    EXPECT_EQ(error_text(validate_keyboard_part(part)), kRest);
    // Now both no-chords have their rest, and the note 5000..5100 sounds inside the second one.
    part.rests.push_back({4000, 7680});
    EXPECT_EQ(error_text(validate_keyboard_part(part)), kNote);
    // Opens a gap of 100 ticks between the rests, which the voiced chord 4000..4100 fills two
    // lines down.
    part.rests = {{3840, 4000}, {4100, 7680}};
    part.chords[2].start = 4100;
    part.chords.insert(part.chords.begin() + 2, KeyboardChord{"C", {60, 64, 67}, 4000, 4100});
    // Starts where one rest ends and ends where the next begins. It touches both without sounding
    // in either, so it passes.
    part.notes[5] = note(4000, 4100, 64);
    EXPECT_EQ(error_text(validate_keyboard_part(part)), "");
    // Starting 100 ticks earlier puts it inside the rest 3840..4000.
    part.notes[5] = note(3900, 4100, 64);
    EXPECT_EQ(error_text(validate_keyboard_part(part)), kNote);
}

TEST(KeysValidation, EveryRuleOfAPerformance) {
    struct Case {
        const char* what;
        std::function<void(KeyboardPerformance&)> edit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"plain", [](KeyboardPerformance&) {}, ""},
        {"too many notes",
         [](KeyboardPerformance& p) { p.notes.resize(kMaxKeyboardEvents + 1, note(0, 1, 60)); },
         kLength},
        {"too many dampers",
         [](KeyboardPerformance& p) { p.dampers.resize(kMaxKeyboardEvents + 1); }, kControls},
        {"too many rests", [](KeyboardPerformance& p) { p.rests.resize(kMaxKeyboardEvents + 1); },
         kControls},
        {"empty damper",
         [](KeyboardPerformance& p) {
             p.dampers = {{100, 100}};
         },
         kSpans},
        {"damper past the end",
         [](KeyboardPerformance& p) {
             // The performance is 1000 ticks long, so an end of 1000 would be the last one
             // possible and 1001 is one too far.
             p.dampers = {{100, 1001}};
         },
         kSpans},
        {"overlapping rests",
         [](KeyboardPerformance& p) {
             p.rests = {{500, 700}, {650, 800}};
         },
         kSpans},
        {"damper up where a rest starts",
         [](KeyboardPerformance& p) {
             // The pedal comes up on the very tick the silence begins, which is allowed; with the
             // rest one tick earlier, at 499, the next case fails.
             p.dampers = {{100, 500}};
             p.rests = {{500, 700}};
         },
         ""},
        {"damper into a rest",
         [](KeyboardPerformance& p) {
             p.dampers = {{100, 500}};
             p.rests = {{499, 700}};
         },
         kDamper},
        {"same start and pitch",
         [](KeyboardPerformance& p) { p.notes.push_back(note(0, 100, 67)); }, kNote},
        {"same start, falling pitch",
         [](KeyboardPerformance& p) { p.notes.push_back(note(0, 100, 62)); }, kNote},
        {"earlier start", [](KeyboardPerformance& p) { p.notes.push_back(note(0, 0, 70)); }, kNote},
        {"pitch 20", [](KeyboardPerformance& p) { p.notes[0].pitch = 20; }, kNote},
        {"pitch 109", [](KeyboardPerformance& p) { p.notes[2].pitch = 109; }, kNote},
        {"velocity 0", [](KeyboardPerformance& p) { p.notes[0].velocity = 0; }, kNote},
        {"velocity 128", [](KeyboardPerformance& p) { p.notes[0].velocity = 128; }, kNote},
        {"empty note", [](KeyboardPerformance& p) { p.notes[0].end = 0; }, kNote},
        {"note past the end", [](KeyboardPerformance& p) { p.notes[2].end = 1001; }, kNote},
        {"hand 2", [](KeyboardPerformance& p) { p.notes[1].hand = 2; }, kNote},
        {"hand 200", [](KeyboardPerformance& p) { p.notes[1].hand = 200; }, kNote},
        {"note into a rest",
         [](KeyboardPerformance& p) {
             // The notes of the fixture last until 200 and so run 50 ticks into this rest. With
             // the rest starting at 200, as in the next case, they pass.
             p.rests = {{150, 300}};
         },
         kNote},
        {"note up where a rest starts",
         [](KeyboardPerformance& p) {
             p.rests = {{200, 300}};
         },
         ""},
        {"key struck while held",
         [](KeyboardPerformance& p) { p.notes.push_back(note(100, 300, 64)); }, kHeld},
        {"key struck as it comes up",
         [](KeyboardPerformance& p) { p.notes.push_back(note(200, 300, 64)); }, ""},
        {"hand over an octave",
         [](KeyboardPerformance& p) {
             // 48 to 61 is 13 semitones, one more than an octave. The next case plays the same
             // keys with two hands and passes, so the span is measured for each hand by itself.
             p.notes = {note(0, 200, 48, kLeftHand), note(0, 200, 61, kLeftHand)};
         },
         kHeld},
        {"two hands over an octave",
         [](KeyboardPerformance& p) {
             p.notes = {note(0, 200, 48, kLeftHand), note(0, 200, 61, kRightHand)};
         },
         ""},
        {"sixth key in a hand",
         [](KeyboardPerformance& p) {
             // All six keys lie within nine semitones, so the number of keys is what fails, not
             // the span. The last one enters at tick 10, which shows that keys still held count
             // along with those struck together.
             p.notes = {note(0, 200, 60), note(0, 200, 62), note(0, 200, 64),
                        note(0, 200, 65), note(0, 200, 67), note(10, 200, 69)};
         },
         kHeld},
        {"five keys in a hand",
         [](KeyboardPerformance& p) {
             p.notes = {note(0, 200, 60), note(0, 200, 62), note(0, 200, 64), note(0, 200, 65),
                        note(0, 200, 67)};
         },
         ""},
    };
    for (const Case& c : cases) {
        KeyboardPerformance performance;
        // One left-hand and two right-hand keys, sorted by pitch. The edits on pitch pick the
        // lowest note for 20 and the highest for 109, so the order stays valid and the keyboard's
        // range, 21..108, is what fails.
        performance.notes = {note(0, 200, 60, kLeftHand), note(0, 200, 64), note(0, 200, 67)};
        c.edit(performance);
        EXPECT_EQ(error_text(check_keyboard_performance(performance, 1000)), c.message) << c.what;
    }
    // A length of zero is refused even when there is nothing to play.
    EXPECT_EQ(error_text(check_keyboard_performance({}, 0)), kLength);
}

TEST(KeysValidation, NoChordTest) {
    sequencer::SongChord chord;
    // A no-chord needs both an unknown quality and the right symbol. The loops vary the symbol
    // under this quality; the end of the test keeps the symbol and changes the quality.
    chord.quality = sequencer::kUnknownChordQuality;
    // Case is ignored and surrounding white space is trimmed, including the no-break space U+00A0,
    // which is not ASCII.
    for (const char* text : {"N.C.", "n.c.", " N.c. ", "\u00a0N.C.\n"}) {
        chord.symbol = text;
        EXPECT_TRUE(is_no_chord(chord)) << text;
    }
    // Both full stops are required and nothing may follow them, so near spellings do not count as
    // silence.
    for (const char* text : {"NC", "N.C", "N.C.7", "No chord", ""}) {
        chord.symbol = text;
        EXPECT_FALSE(is_no_chord(chord)) << text;
    }
    chord.symbol = "N.C.";
    chord.quality = 0;
    EXPECT_FALSE(is_no_chord(chord));
}

TEST(KeysValidation, HarmonyMatchesItsSong) {
    const sequencer::Song song = keys_test::bars_song({"C", "N.C.", "G7"});
    const auto part = compose_keys_part(song, keys_test::comp_controls());
    ASSERT_TRUE(part.has_value());
    EXPECT_TRUE(keys_harmony_matches_song(*part, song));
    // Each edit changes one thing the part was composed from. The symbol is compared exactly, so
    // "G7 " with a trailing space differs from "G7", and a single tick of length is enough to
    // break the match.
    const std::vector<std::function<void(sequencer::Song&)>> edits = {
        [](sequencer::Song& s) { s.chords[2].symbol = "G7 "; },
        [](sequencer::Song& s) { s.ticks_per_quarter = 480; },
        [](sequencer::Song& s) { s.length_ticks += 1; },
        [](sequencer::Song& s) { s.time_signature.numerator = 3; },
        [](sequencer::Song& s) { s.chords[2].length_ticks -= 1; },
        [](sequencer::Song& s) { s.chords.pop_back(); },
        [](sequencer::Song& s) { s.chords[1].quality = 0; },
        [](sequencer::Song& s) { s.meter_points.push_back({}); },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        sequencer::Song changed = song;
        edits[i](changed);
        EXPECT_FALSE(keys_harmony_matches_song(*part, changed)) << i;
    }
    sequencer::Song retimed = song;
    retimed.tempo_bpm = 90.0f;  // the tempo is not part of the harmony
    EXPECT_TRUE(keys_harmony_matches_song(*part, retimed));
}

}  // namespace
}  // namespace arranger
