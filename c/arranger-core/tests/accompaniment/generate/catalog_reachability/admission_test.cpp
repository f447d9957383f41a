/*
 * Tests the admission step that decides whether a written bass line can be fingered, both at a
 * maximum planning tempo and at the song's own tempo. On success the admission calls edit the
 * event list in place, dropping notes or moving them by octaves; on failure the list is expected
 * back untouched. The result has two layers: an error, or an optional that is empty for synth bass
 * and otherwise holds positions, index lists and limits. The last tests feed hand-built data to
 * the contour check and to the index and rebuild helpers.
 */
#include "arranger/accompaniment/generate/catalog_reachability/admission.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../../playability/fixtures.hpp"
#include "arranger/bassline/line.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// A reference to the shared standard settings, so a test that needs other limits has to take its
// own copy first, as the one with the wider leap does.
const BassHandSettings& kSettings = kStandardBassHandSettings;

// The arguments run tick, pitch, duration. The role defaults to root, and that matters for the
// outcome: a root that cannot be fingered makes the admission fail, while a note with
// kBassRoleOther in the same place is dropped.
BassEvent note(std::uint64_t tick, std::uint8_t pitch, std::uint64_t duration,
               std::uint8_t role = kBassRoleRoot,
               BassArticulation articulation = BassArticulation::Finger) {
    BassEvent event = testing::bass(tick, pitch, 0, duration);
    event.role = role;
    event.articulation = static_cast<std::uint8_t>(articulation);
    event.chord_id = "c1";
    event.section_id = "verse";
    event.section_role = 2;
    return event;
}

// Four notes 960 ticks apart, each 480 long, so the hand has 480 ticks of rest before each next
// attack. The line fits even at 320 BPM. It is built anew on each call, which lets a test compare
// its edited list with a fresh copy.
std::vector<BassEvent> walking_line() {
    return {note(0, 28, 480), note(960, 31, 480, kBassRoleFifth), note(1920, 33, 480),
            note(2880, 35, 480, kBassRoleThird)};
}

// Gives one comparable string for either result. A skipped synth bass would also read "admitted",
// because only the outer layer is tested here.
std::string error_text(const BassAdmissionOutcome& outcome) {
    return outcome ? std::string("admitted") : outcome.error().to_string();
}

TEST(CatalogBassAdmission, SynthIsSkippedBeforeAnyCheck) {
    const sequencer::Song song = testing::bare_song(2);
    std::vector<BassEvent> events = walking_line();
    // An empty reference and a NaN tempo are both refused for a fingered bass in the tests below,
    // so success here shows that the instrument is looked at before either of them.
    const auto outcome =
        admit_catalog_reachability(song, BassInstrument::Synth, events, {},
                                   std::numeric_limits<float>::quiet_NaN(), kSettings);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(events, walking_line());
}

TEST(CatalogBassAdmission, MaximumTempoMustCoverTheSongAndStayAtMost320) {
    const sequencer::Song song = testing::bare_song(2, 120.0f);
    const std::string text =
        "catalog Finger bass (Fingerstyle) is not reachable: invalid fretboard policy: maximum "
        "planning tempo must cover the active clock and be at most 320 BPM";
    // One value for each way to fail: 119.5 lies below the song's 120, 320.5 above the cap, and
    // NaN and infinity are not usable tempos. NaN compares false with everything, so a plain "too
    // low or too high" test would let it through.
    for (float tempo : {119.5f, 320.5f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
        std::vector<BassEvent> events = walking_line();
        EXPECT_EQ(error_text(admit_catalog_reachability_owned(song, BassInstrument::Finger, events,
                                                              tempo, kSettings)),
                  text)
            << tempo;
        EXPECT_EQ(events, walking_line());
    }
    // Both ends of the range are allowed: a maximum equal to the song tempo, and the cap itself.
    for (float tempo : {120.0f, 320.0f}) {
        std::vector<BassEvent> events = walking_line();
        EXPECT_TRUE(
            admit_catalog_reachability_owned(song, BassInstrument::Finger, events, tempo, kSettings)
                .has_value())
            << tempo;
    }
}

TEST(CatalogBassAdmission, TheReferenceMustKeepEveryWrittenFieldButDurations) {
    const sequencer::Song song = testing::bare_song(2);
    // Each case edits one field of the third note only, which is why every message in the loop
    // names input event 2.
    const auto changed = [](auto edit) {
        std::vector<BassEvent> reference = walking_line();
        edit(reference[2]);
        return reference;
    };
    // The pitch case moves 33 to 45, a whole octave. The solver may move notes by octaves, but the
    // reference may not differ from the written line even by that much.
    const std::vector<std::pair<const char*, std::vector<BassEvent>>> cases = {
        {"tick", changed([](BassEvent& e) { e.tick += 1; })},
        {"velocity", changed([](BassEvent& e) { e.velocity = 99; })},
        {"accent", changed([](BassEvent& e) { e.accent = 1; })},
        {"pitch", changed([](BassEvent& e) { e.pitch = 45; })},
        {"pitch presence", changed([](BassEvent& e) { e.pitch.reset(); })},
        {"role", changed([](BassEvent& e) { e.role = kBassRoleOctave; })},
        {"articulation", changed([](BassEvent& e) { e.articulation = 6; })},
        {"chord label", changed([](BassEvent& e) { e.chord_id = "c2"; })},
        {"section label", changed([](BassEvent& e) { e.section_id.reset(); })},
        {"section role", changed([](BassEvent& e) { e.section_role = 3; })},
    };
    for (const auto& [name, reference] : cases) {
        std::vector<BassEvent> events = walking_line();
        EXPECT_EQ(error_text(admit_catalog_reachability(song, BassInstrument::Finger, events,
                                                        reference, 120.0f, kSettings)),
                  "maximum-tempo bass reference changes the written score at input event 2")
            << name;
        EXPECT_EQ(events, walking_line()) << name;
    }

    std::vector<BassEvent> shorter = walking_line();
    // With three reference notes against four written ones, the first index without a partner is
    // 3, and that is the event reported.
    shorter.pop_back();
    std::vector<BassEvent> events = walking_line();
    EXPECT_EQ(error_text(admit_catalog_reachability(song, BassInstrument::Finger, events, shorter,
                                                    120.0f, kSettings)),
              "maximum-tempo bass reference changes the written score at input event 3");

    // Durations are not compared; the admitted list keeps its own.
    std::vector<BassEvent> other_lengths = walking_line();
    // The reference notes last 120 ticks against 480 in the written line. Comparing the result
    // with walking_line() proves that the shorter lengths do not leak into the admitted events.
    for (BassEvent& e : other_lengths) e.duration_ticks = 120;
    events = walking_line();
    auto outcome = admit_catalog_reachability(song, BassInstrument::Finger, events, other_lengths,
                                              120.0f, kSettings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    EXPECT_EQ(events, walking_line());
}

TEST(CatalogBassAdmission, ALineThatFitsIsReturnedUnchanged) {
    const sequencer::Song song = testing::bare_song(2);
    std::vector<BassEvent> events = walking_line();
    auto outcome =
        admit_catalog_reachability_owned(song, BassInstrument::Finger, events, 320.0f, kSettings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    ASSERT_TRUE(outcome->has_value());
    const AdmittedBass& admitted = **outcome;
    EXPECT_EQ(events, walking_line());
    EXPECT_TRUE(admitted.reachability.omitted.empty());
    EXPECT_TRUE(admitted.reachability.reregistered.empty());
    EXPECT_TRUE(admitted.reachability.shortened.empty());
    // The positions cover all four events in input order, which together with the three empty
    // lists means that nothing was dropped, moved or shortened.
    EXPECT_EQ(solved_event_indices(admitted.reachability.positions),
              (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(admitted.limits, kSettings.plucked);
}

TEST(CatalogBassAdmission, MixedPickingAndTheAcousticInstrument) {
    const sequencer::Song song = testing::bare_song(2);
    std::vector<BassEvent> mixed = walking_line();
    // One picked note among fingered ones is enough for the finger bass to be refused.
    mixed[1].articulation = static_cast<std::uint8_t>(BassArticulation::Pick);
    std::vector<BassEvent> events = mixed;
    EXPECT_EQ(error_text(admit_catalog_reachability_owned(song, BassInstrument::Finger, events,
                                                          160.0f, kSettings)),
              "finger bass mixes sampled finger and pick attacks; an explicit technique-change "
              "policy is required");
    EXPECT_EQ(events, mixed);

    // The acoustic bass plays the picked note with a finger and hands the
    // articulation back.
    auto outcome =
        admit_catalog_reachability_owned(song, BassInstrument::Acoustic, events, 160.0f, kSettings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(events, mixed);
    // The limits show that the pick mark had no influence: the technique stays Fingerstyle
    // although the returned events still carry Pick on the second note.
    EXPECT_EQ((*outcome)->limits.technique, BassTechnique::Fingerstyle);
    EXPECT_EQ((*outcome)->limits.attack_ms, 35);

    // A picked bass plays every note with alternate strokes.
    std::vector<BassEvent> picked = walking_line();
    for (BassEvent& e : picked) e.articulation = static_cast<std::uint8_t>(BassArticulation::Pick);
    // The same Finger instrument is used as in the refused mixed case. What changes the technique
    // is that all the events now agree on Pick.
    events = picked;
    outcome =
        admit_catalog_reachability_owned(song, BassInstrument::Finger, events, 160.0f, kSettings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    EXPECT_EQ(events, picked);
    EXPECT_EQ((*outcome)->limits.technique, BassTechnique::AlternatePick);
    for (const BassPosition& position : (*outcome)->reachability.positions) {
        // For this picked line, each solved state must carry a technique option of 2 or higher.
        EXPECT_GE(position.state.technique_option, 2);
    }
}

TEST(CatalogBassAdmission, ANoteDroppedAtTheMaximumTempoStaysDropped) {
    const sequencer::Song song = testing::bare_song(2, 120.0f);
    // The passing note 150 ticks after the root is too close at 320 BPM (154
    // ticks) but not at 120.
    const std::vector<BassEvent> line = {note(0, 40, 100), note(150, 40, 100, kBassRoleOther),
                                         note(480, 40, 480)};
    std::vector<BassEvent> events = line;
    auto outcome =
        admit_catalog_reachability_owned(song, BassInstrument::Finger, events, 320.0f, kSettings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    ASSERT_TRUE(outcome->has_value());
    // Omitted indices count in the list as it was passed in, not in the shorter list that comes
    // back.
    EXPECT_EQ((*outcome)->reachability.omitted, std::vector<std::uint64_t>{1});
    EXPECT_EQ(solved_event_indices((*outcome)->reachability.positions),
              (std::vector<std::uint64_t>{0, 2}));
    // The song runs at 120 BPM, where 150 ticks last about 78 ms and the note would fit. It is
    // still gone, so the selection made at the maximum tempo is binding for the slower one.
    EXPECT_EQ(events, (std::vector<BassEvent>{line[0], line[2]}));

    // At 240 BPM the passing note stays in.
    events = line;
    // At 240 BPM the same 30 ms come to 115.2 ticks, which is less than the 150 available.
    outcome =
        admit_catalog_reachability_owned(song, BassInstrument::Finger, events, 240.0f, kSettings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    EXPECT_TRUE((*outcome)->reachability.omitted.empty());
    EXPECT_EQ(events, line);
}

TEST(CatalogBassAdmission, IndicesReferToTheAdmittedList) {
    const sequencer::Song song = testing::bare_song(2, 120.0f);
    // At 320 BPM the passing note is too close to the root and D3 is out of
    // reach from F1; the plan drops the one and moves the other to D2.
    const std::vector<BassEvent> line = {
        note(0, 29, 100), note(150, 40, 100, kBassRoleOther),
        note(480, 50, 480, kBassRoleRoot, BassArticulation::Legato)};
    std::vector<BassEvent> events = line;
    auto outcome =
        admit_catalog_reachability_owned(song, BassInstrument::Finger, events, 320.0f, kSettings);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    ASSERT_TRUE(outcome->has_value());
    const BassReachability& reach = (*outcome)->reachability;
    // The indices number the input list: the moved note is event 2 here although it is the second
    // of two events returned. Code that uses them to look into the edited list would read past its
    // end.
    EXPECT_EQ(solved_event_indices(reach.positions), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(reach.omitted, std::vector<std::uint64_t>{1});
    EXPECT_EQ(reach.reregistered, std::vector<std::uint64_t>{2});
    BassEvent moved = line[2];
    // Pitch 50 goes down one octave to 38, which is 9 semitones above the 29 before it instead of
    // 21. All other fields, the Legato mark included, must survive the move.
    moved.pitch = 38;
    EXPECT_EQ(events, (std::vector<BassEvent>{line[0], moved}));
}

TEST(CatalogBassAdmission, TheSongTempoMayNotDropAFurtherNote) {
    const sequencer::Song song = testing::bare_song(2, 120.0f);
    // Against the reference the F1 root rests before the passing C3, so the
    // hand has time to shift; the admitted F1 rings into it and three frets
    // of shift (104 ticks) exceed every release.
    BassHandSettings wide = kSettings;
    // The 21 semitones from 29 to 50 are more than the standard settings accept in one step. With
    // the leap limit at 24 that refusal is out of the way, and the time needed for the shift
    // decides the result.
    wide.plucked.leap = 24;
    std::vector<BassEvent> reference = {note(0, 29, 100), note(480, 48, 480, kBassRoleOther)};
    reference[1].pitch = 50;
    // The copy is taken after the pitch change, so both lists have 50 as their second note and
    // differ only in the first duration. That difference passes the reference comparison, which
    // ignores durations.
    std::vector<BassEvent> events = reference;
    // The first note now sounds from tick 0 to 480, right up to the next attack, while in the
    // reference it ends at 100 and leaves 380 ticks free.
    events[0].duration_ticks = 480;
    const std::vector<BassEvent> before = events;
    // The maximum tempo equals the song tempo here, so the two stages differ only in the durations
    // they see. The first keeps both notes, the second would lose one, and that is an error, not a
    // second round of dropping.
    EXPECT_EQ(error_text(admit_catalog_reachability(song, BassInstrument::Finger, events, reference,
                                                    120.0f, wide)),
              "active-tempo realization would remove an already selected maximum-tempo note");
    EXPECT_EQ(events, before);
}

TEST(CatalogBassAdmission, UnreachableLinesNameInstrumentAndTechnique) {
    const sequencer::Song song = testing::bare_song(2, 120.0f);
    // The same spacing as in the dropped-note test, but both notes are roots. The second one is
    // required, so the whole line fails and the message gives its index and tick.
    std::vector<BassEvent> events = {note(0, 40, 100), note(150, 40, 100)};
    const std::vector<BassEvent> before = events;
    EXPECT_EQ(error_text(admit_catalog_reachability_owned(song, BassInstrument::Acoustic, events,
                                                          320.0f, kSettings)),
              "catalog Acoustic bass (Fingerstyle) is not reachable: required bass event 1 at "
              "tick 150 has no reachable fingering under this policy");
    EXPECT_EQ(events, before);
}

TEST(AdmitBassAtTempo, HeldNotesMayMoveByOctaves) {
    const sequencer::Song song = testing::bare_song(2, 120.0f);
    // D3 is out of reach from F1 (21 semitones); D2 is not.
    const std::vector<BassEvent> line = {
        note(0, 29, 480), note(480, 50, 480, kBassRoleRoot, BassArticulation::Legato)};
    std::vector<BassEvent> events = line;
    // This entry point takes the settings before a single tempo, and needs no reference list.
    auto outcome = admit_bass_at_tempo(song, BassInstrument::Finger, events, kSettings, 120.0f);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->reachability.reregistered, std::vector<std::uint64_t>{1});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].pitch, std::optional<std::uint8_t>(38));
    // Moving the note by an octave must not cost any of its length.
    EXPECT_EQ(events[1].duration_ticks, 480u);

    // Without held notes the release attempt moves it the same way.
    std::vector<BassEvent> plain = line;
    plain[1].articulation = 0;
    events = plain;
    outcome = admit_bass_at_tempo(song, BassInstrument::Finger, events, kSettings, 120.0f);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    EXPECT_EQ(events[1].pitch, std::optional<std::uint8_t>(38));

    // An exact line is admitted as written with octave_free 0 limits.
    events = walking_line();
    // The events are marked Finger while the instrument is Pick. They come back exactly as they
    // went in, so the marks are not rewritten to match the instrument.
    outcome = admit_bass_at_tempo(song, BassInstrument::Pick, events, kSettings, 200.0f);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
    EXPECT_EQ(events, walking_line());
    EXPECT_EQ((*outcome)->limits.octave_free, 0);
}

TEST(CheckWrittenContour, TheThreeRules) {
    // Builds only the positions, which tie a realized note to its written index. The size is read
    // before the push, so reach({0, 2}) yields the pairs (0, 0) and (2, 1): written event 2 is the
    // second realized note.
    const auto reach = [](std::initializer_list<std::uint64_t> indices) {
        BassReachability r;
        for (std::uint64_t i : indices) r.positions.push_back({i, r.positions.size(), 0, {}});
        return r;
    };
    // A violation lists the rule, the written indices of the two notes and the realized distance
    // in semitones. An empty optional means that the contour is accepted.
    struct Case {
        const char* name;
        std::vector<BassEvent> written;
        std::vector<BassEvent> realized;
        BassReachability reachability;
        std::optional<ContourViolation> violation;
    };
    // The approach limit lies between the first two cases: a distance of 3 fails and 2 passes,
    // even when the motion turns from up to down. The passing case fails because the written 40 to
    // 45 is 5 semitones and the realized 40 to 48 is 8. The octave case fails at distance 0, but
    // the same flattening passes when a written note between the two was left out.
    const std::vector<Case> cases = {
        {"approach moving three semitones",
         {note(0, 40, 10, kBassRoleApproach), note(10, 42, 10)},
         {note(0, 40, 10, kBassRoleApproach), note(10, 43, 10)},
         reach({0, 1}),
         ContourViolation{kContourApproachRule, 0, 1, 3}},
        {"approach resolving by two",
         {note(0, 40, 10, kBassRoleApproach), note(10, 42, 10)},
         {note(0, 40, 10, kBassRoleApproach), note(10, 38, 10)},
         reach({0, 1}),
         std::nullopt},
        {"passing motion widened",
         {note(0, 40, 10), note(10, 38, 10), note(20, 45, 10, kBassRoleOther)},
         {note(0, 40, 10), note(20, 48, 10, kBassRoleOther)},
         reach({0, 2}),
         ContourViolation{kContourPassingRule, 0, 2, 8}},
        {"written octave flattened",
         {note(0, 40, 10), note(10, 52, 10, kBassRoleOctave)},
         {note(0, 40, 10), note(10, 40, 10, kBassRoleOctave)},
         reach({0, 1}),
         ContourViolation{kContourOctaveRule, 0, 1, 0}},
        {"octave rule needs neighbours",
         {note(0, 40, 10), note(10, 45, 10), note(20, 52, 10, kBassRoleOctave)},
         {note(0, 40, 10), note(20, 40, 10, kBassRoleOctave)},
         reach({0, 2}),
         std::nullopt},
        {"an unpitched note ends the check",
         {note(0, 40, 10), note(10, 40, 10), note(20, 52, 10, kBassRoleOctave)},
         {note(0, 40, 10), BassEvent{}, note(20, 40, 10, kBassRoleOctave)},
         reach({0, 1, 2}),
         std::nullopt},
        {"a single note",
         {note(0, 40, 10, kBassRoleApproach)},
         {note(0, 48, 10, kBassRoleApproach)},
         reach({0}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_written_contour(c.written, c.realized, c.reachability), c.violation)
            << c.name;
    }
}

TEST(CatalogReachabilityPieces, IndicesAndRebuild) {
    const std::vector<BassEvent> events = {note(0, 40, 10), note(10, 45, 10), BassEvent{},
                                           note(30, 47, 10, kBassRoleRoot, BassArticulation::Pick)};
    std::vector<BassPosition> positions = {
        {0, 0, 0, {}}, {1, 1, 10, {}}, {2, 2, 20, {}}, {3, 3, 30, {}}};
    // Against the written pitches 40, 45, none and 47, the first and last positions agree. The
    // second differs, and the third counts as repitched because the event has no pitch at all.
    positions[0].state.pitch = 40;
    positions[1].state.pitch = 33;
    positions[2].state.pitch = 40;
    positions[3].state.pitch = 47;
    EXPECT_EQ(solved_event_indices(positions), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(repitched_event_indices(positions, events), (std::vector<std::uint64_t>{1, 2}));
    // Index 4 is one past the four events. The helper then returns no list at all instead of a
    // partial one.
    positions[3].input_index = 4;
    EXPECT_EQ(repitched_event_indices(positions, events), std::nullopt);

    // The kept indices are deliberately out of order and one longer than the solved list. The
    // result stops at the shorter length and follows the order of the kept indices.
    const std::vector<std::uint64_t> kept = {3, 1, 0};
    const std::vector<BassEvent> solved = {note(0, 35, 1), note(0, 33, 1)};
    auto rebuilt = rebuild_admitted_events(kept, events, solved, false);
    ASSERT_TRUE(rebuilt.has_value());
    ASSERT_EQ(rebuilt->size(), 2u);
    // Only the pitch is taken from the solved note, whose tick 0 and duration 1 must not show up.
    // With the last argument false, the Pick mark is also reset to 0; with true, it stays.
    BassEvent first = events[3];
    first.pitch = 35;
    first.articulation = 0;
    EXPECT_EQ((*rebuilt)[0], first);
    BassEvent second = events[1];
    second.pitch = 33;
    EXPECT_EQ((*rebuilt)[1], second);
    auto allowed = rebuild_admitted_events(kept, events, solved, true);
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ((*allowed)[0].articulation, static_cast<std::uint8_t>(BassArticulation::Pick));
    const std::vector<std::uint64_t> outside = {4};
    EXPECT_EQ(rebuild_admitted_events(outside, events, solved, true), std::nullopt);
}

}  // namespace
}  // namespace arranger
