/*
 * Lays captured guitar scores over a performed song through compose_performed_guitar and checks
 * the score or the exact error text that comes back. Inputs holds a working two-verse performance;
 * many tests start from it, edit it and read text(), where an empty string means success. Other
 * tests build their own song, source window and occurrence list to cut slices, lay silent sources
 * or reach size budgets. The last test calls the mapping, fitting and meter helpers directly.
 * Messages are compared in full, so rewording one breaks a test even if the same input is still
 * refused.
 */
#include "arranger/strum/planner/compose/assembly.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <golden/golden.hpp>
#include <string>
#include <vector>

#include "../admission/guitar_fixture.hpp"
#include "arranger/strum/planner/planning/silent.hpp"

namespace arranger {
namespace {

using namespace guitar_fixture;
using sequencer::InstructionPart;
using sequencer::PerformedPart;
using sequencer::Song;
using sequencer::SongChord;
using sequencer::SongSection;

// The symbol is parsed into the chord's musical fields, except for N.C., which is filled in by
// hand with the unknown quality and does not reach the parser. A symbol that fails to parse marks
// the test as failed but does not stop it, so the chord is still returned with its id and ticks
// set.
SongChord chord(std::string id, const char* symbol, std::uint64_t start, std::uint64_t length) {
    SongChord c;
    c.id = std::move(id);
    c.start_tick = start;
    c.length_ticks = length;
    // The view makes this a comparison of text; comparing the bare pointer with the literal would
    // compare addresses.
    if (std::string_view(symbol) == "N.C.") {
        c.symbol = symbol;
        c.source = "user";
        c.quality = sequencer::kUnknownChordQuality;
    } else if (!sequencer::parse_chord_event(c, symbol)) {
        ADD_FAILURE() << symbol;
    }
    return c;
}

// One string serves as both id and label, so it is copied twice rather than moved. The end is an
// absolute tick, unlike the length that chord() takes.
SongSection section(std::string id, std::uint64_t start, std::uint64_t end) {
    return {.id = id, .label = id, .start_tick = start, .end_tick = end};
}

// Tempo and meter keep the defaults of Song, and tests rely on them: VerifyFlag expects a ceiling
// of 120, and the 3/4 cases have to set their meter themselves. Sections may be left out.
Song song_of(std::uint64_t length, std::vector<SongChord> chords,
             std::vector<SongSection> sections = {}) {
    Song song;
    song.name = "Performed";
    song.length_ticks = length;
    song.chords = std::move(chords);
    song.sections = std::move(sections);
    return song;
}

// The output end is derived from the source length, so a part made here is equally long on both
// sides; a test for unequal lengths must edit a field afterwards. For example, source 0 to 7680
// placed at 7680 plays until 15360.
PerformedPart occurrence(std::string source, std::uint64_t source_start, std::uint64_t source_end,
                         std::uint64_t start, std::uint64_t repetition = 0) {
    // Braced initialisers are evaluated in order, so step_id has copied the name before section_id
    // moves it away.
    return {.step_id = "step-" + source,
            .section_id = std::move(source),
            .source_start = source_start,
            .source_end = source_end,
            .performance_start = start,
            .performance_end = start + (source_end - source_start),
            .repetition = repetition};
}

// The two bars, the G chord released in time for the C that follows when
// the source repeats.
GuitarScore repeatable_source() {
    Builder b = two_bars();
    // Notes 16 to 21 are the six strings of the last G strum. At 120 BPM and 960 ticks a beat,
    // 1.92 ticks pass per millisecond, so 74 ms of left-hand preparation come to 142.08 ticks,
    // rounded up to 143. Releasing at 7537 leaves just that much before a C at 7680.
    for (std::size_t i = 16; i < 22; ++i) b.score.notes[i].end_tick = 7680 - 143;
    return b.admitted();
}

// The verse played twice.
struct Inputs {
    // The chord and section ids differ from the source key "verse", so a test can tell which
    // identities in the result come from the performed song and which from the source.
    Song song = song_of(15360,
                        {chord("p1", "C", 0, 3840), chord("p2", "G", 3840, 3840),
                         chord("p3", "C", 7680, 3840), chord("p4", "G", 11520, 3840)},
                        {section("verse-1", 0, 7680), section("verse-2", 7680, 15360)});
    // The key is the id that an occurrence names in section_id. The two numbers are the window of
    // captured ticks that occurrences may draw from.
    CapturedSourceScores sources{{"verse", {repeatable_source(), 0, 7680}}};
    // Both passes read the same source ticks and differ in output start and repetition. End to end
    // they must cover the song's 15360 ticks without a gap.
    std::vector<PerformedPart> occurrences{occurrence("verse", 0, 7680, 0, 0),
                                           occurrence("verse", 0, 7680, 7680, 1)};
    // When on, the assembled score must pass the physical check; when off, it comes back with a
    // provisional witness. It also chooses the policy when no source is enabled.
    bool verify = true;

    std::expected<GuitarScore, GuitarCaptureError> compose() const {
        return compose_performed_guitar(song, sources, occurrences, verify);
    }
    std::string text() const {
        const auto score = compose();
        return score ? std::string() : score.error().to_string();
    }
};

// A short listing of a score for its golden.
std::string listing(const GuitarScore& s) {
    // Everything is printed in stored order, with a dash for an absent identity or pick gap. Notes
    // show both their new key and the captured source_key, so a change in renumbering appears in
    // the golden text. Changing a format string here requires a new golden file.
    std::string text = fmt::format("length {} schema {} policy {} roles {}\n", s.length_ticks,
                                   s.schema_revision, s.policy_revision, s.roles.size());
    for (const GuitarRole& role : s.roles) {
        text += fmt::format("role {} {}\n", role.manifest.id.text(),
                            role.source_identity.value_or("-"));
    }
    for (const HarmonicEntry& e : s.entries) {
        text +=
            fmt::format("entry {} {} {}..{} role {} section {}\n", e.identity, e.chord,
                        e.start_tick, e.end_tick, e.role_index, e.source_identity.value_or("-"));
    }
    for (const GuitarGesture& g : s.gestures) {
        text += fmt::format("gesture {} entry {} {}..{} notes {}\n", g.key, g.entry_index,
                            g.onset_tick, g.last_onset_tick, fmt::join(g.note_keys, ","));
    }
    for (const GuitarNote& n : s.notes) {
        text += fmt::format("note {} from {} {}..{} string {} fret {} entry {} {} gesture {} {}\n",
                            n.key, n.source_key, n.start_tick, n.end_tick, n.string, n.fret,
                            n.entry_index, n.entry_identity, n.gesture_key,
                            n.source_identity.value_or("-"));
    }
    for (const TickSpan& span : s.spans) {
        text += fmt::format("span {}..{} kind {}\n", span.start, span.end, span.kind);
    }
    const PhysicalWitness& w = s.witness;
    text += fmt::format("witness gap {} proofs {} notes {} gestures {} ceiling {}\n",
                        w.min_pick_gap ? fmt::to_string(*w.min_pick_gap) : "-",
                        w.boundary_proofs.size(), w.note_count, w.gesture_count, w.tempo_ceiling);
    return text;
}

// The source's 2 entries, 4 gestures and 22 notes are copied for each pass and become 4, 8 and 44,
// while its single role is shared.
TEST(PerformedGuitar, RepeatedSourceLaidTwice) {
    const Inputs inputs;
    const auto score = inputs.compose();
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    // Roles once, material once per occurrence.
    ASSERT_EQ(score->roles.size(), 1u);
    // A role is named after the source key, whereas the entry checked below is named after the
    // section of the performed song in which it starts.
    EXPECT_EQ(score->roles[0].source_identity, "verse");
    ASSERT_EQ(score->entries.size(), 4u);
    EXPECT_EQ(score->entries[2].identity, "p3");
    EXPECT_EQ(score->entries[2].source_identity, "verse-2");
    EXPECT_EQ(score->entries[2].start_tick, 7680u);
    ASSERT_EQ(score->notes.size(), 44u);
    // The second pass is numbered on from the first: its opening note gets key 22, after keys 0 to
    // 21, but its source_key goes back to 0, the key it had when captured.
    EXPECT_EQ(score->notes[22].key, 22u);
    EXPECT_EQ(score->notes[22].source_key, 0u);
    EXPECT_EQ(score->notes[22].entry_identity, "p3");
    ASSERT_EQ(score->gestures.size(), 8u);
    // Gestures have to follow the renumbering of their notes. The first strum's five notes,
    // shifted by 22, are 22 to 26; keeping the captured keys would tie this gesture to notes of
    // the first pass.
    EXPECT_EQ(score->gestures[4].note_keys, (std::vector<std::uint64_t>{22, 23, 24, 25, 26}));
    EXPECT_EQ(score->schema_revision, kGuitarSchemaOrdinary);
    EXPECT_EQ(score->policy_revision, kStrumGuitarPolicy);
    // Verified, with its witness stored.
    EXPECT_EQ(score->witness.note_count, 44u);
    // Four entries in a row meet at three chord changes, including the one at 7680 where the two
    // passes join.
    EXPECT_EQ(score->witness.boundary_proofs.size(), 3u);
    EXPECT_TRUE(check_stored_admission(*score).has_value());
    EXPECT_GOLDEN("c/arranger-core/tests/golden/performed_guitar_two_verses.txt", listing(*score));

    // Composing again gives the same score.
    EXPECT_EQ(inputs.compose(), score);
}

TEST(PerformedGuitar, VerifyFlag) {
    // Played twice, a G released at 7600 leaves only 80 ticks before the C.
    Inputs inputs;
    // This is the source without the earlier release made by repeatable_source(). It is admitted
    // on its own, and the conflict arises only where the second pass starts with a new chord.
    inputs.sources["verse"].score = two_bars().admitted();
    EXPECT_EQ(inputs.text(),
              "guitar physical witness at tick 7680: selected shared phrase needs 74ms left-hand "
              "preparation after fretted release at 7600; 80 ticks available, 143 required; other "
              "routes were not exhaustively tempo-searched");
    // The same input is accepted once the flag is off, so it is verification of the joined score
    // that refuses it, not the laying of the material.
    inputs.verify = false;
    const auto unverified = inputs.compose();
    ASSERT_TRUE(unverified.has_value()) << unverified.error().to_string();
    // Unverified: the provisional witness at the song's tempo.
    EXPECT_EQ(unverified->witness.note_count, 0u);
    EXPECT_EQ(unverified->witness.tempo_ceiling, 120.0f);
    EXPECT_EQ(unverified->witness.policy_revision, kStrumGuitarPolicy);
}

// The name labels a failing case, mutate edits a fresh Inputs, and expected is the whole error
// text, or empty when the edited input must still compose.
struct Mutation {
    const char* name;
    std::function<void(Inputs&)> mutate;
    std::string expected;
};

void run(const std::vector<Mutation>& cases) {
    for (const Mutation& c : cases) {
        // Built anew for each case, so that the edits of one cannot leak into the next.
        Inputs inputs;
        c.mutate(inputs);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
        EXPECT_EQ(inputs.text(), c.expected) << c.name;
    }
}

TEST(PerformedGuitar, InputMessages) {
    const std::string control =
        "guitar control: instruction-bearing guitar needs an explicit source/held-envelope "
        "composition adapter; legacy source assembly cannot turn Hold/Shot/SuppressAttacks into "
        "silence";
    // The reference return type matters: with a deduced type the lambda would return a copy and
    // the edits would be lost. The verse source must hold a score when this is called.
    const auto verse = [](Inputs& in) -> GuitarScore& { return *in.sources["verse"].score; };
    run({
        {"input capacity",
         [](Inputs& in) {
             // Two things are wrong here, the overlong id and the tempo. The capacity message
             // wins, which fixes the order: bounds are checked before the song model, whose own
             // message is expected in the next case.
             in.song.chords[0].id = std::string(1025, 'p');
             in.song.tempo_bpm = 400.0f;
         },
         "guitar bounded preparation: source identity/chord text"},
        {"song validation", [](Inputs& in) { in.song.tempo_bpm = 400.0f; },
         "guitar song: invalid song model: tempo 400 must be finite and in 20..=320 BPM"},
        {"a comping hold",
         [](Inputs& in) {
             // A hold aimed at the comping part is refused, while the same ticks and action aimed
             // at the drums in the next case pass.
             in.song.playback_instructions = {{0, 960, 1, InstructionPart::Comping}};
         },
         control},
        {"a drum hold is not the guitar's",
         [](Inputs& in) {
             in.song.playback_instructions = {{0, 960, 1, InstructionPart::Drums}};
         },
         ""},
        {"an instruction-bearing source",
         [&](Inputs& in) { verse(in).schema_revision = kGuitarSchemaInstructions; }, control},
        {"a chart-pulse source with controls",
         [&](Inputs& in) {
             verse(in).schema_revision = kGuitarSchemaChartPulse;
             // The chart-pulse schema can be composed, so here it is the instruction list that is
             // refused. Action 3 in the song's own list would become a rest, but inside a source
             // it is not accepted.
             verse(in).instructions = {{0, 960, 3, InstructionPart::Comping}};
         },
         control},
        {"a 3/4 song on the strum road",
         [](Inputs& in) {
             in.song.time_signature = {3, 4};
         },
         "guitar currently supports phase-aware 4/4; encountered 3/4"},
        {"257 sources",
         [](Inputs& in) {
             // 256 extra sources and the verse make 257. The extras have no score and no
             // occurrence names them, so it is the number of map entries that is limited.
             for (int i = 0; i < 256; ++i) {
                 in.sources[fmt::format("x{:03}", i)] = CapturedSourceScore{std::nullopt, 0, 1};
             }
         },
         "guitar bounded preparation: source/occurrence capacity"},
        {"4097 occurrences", [](Inputs& in) { in.occurrences.resize(4097); },
         "guitar bounded preparation: source/occurrence capacity"},
        {"an empty source key",
         [](Inputs& in) {
             // No occurrence uses this source, yet its key is checked, so an entry in the map has
             // to be well formed even when it is not played.
             in.sources[""] = CapturedSourceScore{std::nullopt, 0, 1};
         },
         "guitar source composition: canonical source identity/span"},
        {"an empty window",
         [](Inputs& in) {
             // Start and end are equal, so the window holds no ticks. Being disabled and unused
             // does not excuse it.
             in.sources["bridge"] = CapturedSourceScore{std::nullopt, 5, 5};
         },
         "guitar source composition: canonical source identity/span"},
        {"a stored witness that differs", [&](Inputs& in) { verse(in).witness.note_count = 0; },
         "guitar performance: stored admission differs from recomputed actual physical witness"},
        {"a window longer than the score",
         [](Inputs& in) { in.sources["verse"].window_end_tick = 7681; },
         "guitar source composition: canonical source clock differs from performed song"},
        {"a source at another tempo", [&](Inputs& in) { verse(in).tempo = 119.0f; },
         "guitar source composition: canonical source clock differs from performed song"},
    });
}

// The cases cover the mapping from source ticks to song ticks and the match between captured and
// performed chords. An empty expectation marks an edit that composing tolerates, such as a later
// chord hidden by earlier ones.
TEST(PerformedGuitar, OccurrenceMessages) {
    const std::string segments =
        "guitar source composition: segments must be contiguous equal-length bounded source/output "
        "spans";
    const std::string cover =
        "guitar source composition: segments do not cover the performed song; disabled sources "
        "must be explicit";
    const std::string harmony =
        "guitar source composition: canonical source harmony differs from performed chart";
    run({
        {"no occurrences", [](Inputs& in) { in.occurrences.clear(); }, cover},
        {"one occurrence short", [](Inputs& in) { in.occurrences.pop_back(); }, cover},
        {"controls before coverage",
         [](Inputs& in) {
             // An empty list alone gives the coverage message of the first case; with a control
             // present, the control message comes first.
             in.occurrences.clear();
             in.song.playback_instructions = {{0, 960, 4, InstructionPart::Comping}};
         },
         "guitar control: instruction-bearing guitar needs an explicit source/held-envelope "
         "composition adapter; legacy source assembly cannot turn Hold/Shot/SuppressAttacks into "
         "silence"},
        {"an empty source id", [](Inputs& in) { in.occurrences[1].section_id.clear(); },
         "guitar source composition: segment source identity bounds"},
        {"an uncaptured source", [](Inputs& in) { in.occurrences[1].section_id = "chorus"; },
         "guitar source composition: source chorus has no captured guitar decision"},
        {"a gap", [](Inputs& in) { in.occurrences[1] = occurrence("verse", 1, 7680, 7681); },
         segments},
        {"lengths differ", [](Inputs& in) { in.occurrences[1].source_end = 7679; }, segments},
        {"past the song",
         [](Inputs& in) {
             // Song, last chord and last section are shortened together so that the song stays
             // consistent in itself. The occurrences still end at 15360, one tick beyond it, and
             // that is what is reported.
             in.song.length_ticks = 15359;
             in.song.chords[3].length_ticks = 3839;
             in.song.sections[1].end_tick = 15359;
         },
         segments},
        {"past the window", [](Inputs& in) { in.sources["verse"].window_start_tick = 1; },
         "guitar source composition: canonical source clock differs from performed song"},
        {"another chord", [](Inputs& in) { in.song.chords[2] = chord("p3", "Am", 7680, 3840); },
         harmony},
        {"a chord ending early", [](Inputs& in) { in.song.chords[2].length_ticks = 3000; },
         harmony},
        {"no chord", [](Inputs& in) { in.song.chords.erase(in.song.chords.begin() + 2); },
         "guitar source composition: performed source span has no harmonic owner"},
        {"no section", [](Inputs& in) { in.song.sections.clear(); }, ""},
        // Overlapping chords: the first one written owns the tick.
        {"an overlapping chord written first",
         [](Inputs& in) {
             // Standing first in the list, the Am owns ticks 3000 to 3999, so the captured G that
             // starts at 3840 meets an Am.
             in.song.chords.insert(in.song.chords.begin(), chord("px", "Am", 3000, 1000));
         },
         harmony},
        {"the same span written twice",
         [](Inputs& in) {
             // Inserted before p2 on the very same ticks, the Am hides the performed G completely.
             in.song.chords.insert(in.song.chords.begin() + 1, chord("px", "Am", 3840, 3840));
         },
         harmony},
        {"an overlapping chord written last",
         [](Inputs& in) { in.song.chords.push_back(chord("px", "Am", 3000, 1000)); }, ""},
        {"a chord written last over a gap",
         [](Inputs& in) {
             // p3 now starts at 8000, which leaves 7680 to 7999 to px, while p2 keeps 7000 to 7679
             // because it was written earlier. The captured C at 7680 thus finds C all the way to
             // 11520, though two chords share the stretch.
             in.song.chords[2].start_tick = 8000;
             in.song.chords[2].length_ticks = 3520;
             in.song.chords.push_back(chord("px", "C", 7000, 4520));
         },
         ""},
    });
    // Without a section the entries keep no source identity.
    Inputs bare;
    bare.song.sections.clear();
    const auto score = bare.compose();
    ASSERT_TRUE(score.has_value());
    EXPECT_FALSE(score->entries[0].source_identity.has_value());
    EXPECT_FALSE(score->notes[0].source_identity.has_value());
    // Each entry and note takes the identity of the chord that owns its start.
    Inputs overlapped;
    // This is the chart of the table's last case, now checked for identities. The third entry
    // starts at 7680, before p3 at 8000, so it takes its name from px, and so does the first note
    // of the second pass.
    overlapped.song.chords[2].start_tick = 8000;
    overlapped.song.chords[2].length_ticks = 3520;
    overlapped.song.chords.push_back(chord("px", "C", 7000, 4520));
    const auto owned = overlapped.compose();
    ASSERT_TRUE(owned.has_value()) << owned.error().to_string();
    EXPECT_EQ(owned->entries[2].identity, "px");
    EXPECT_EQ(owned->notes[22].entry_identity, "px");
}

// The two bars where the first C strum rings to 1920 and the up strum at
// 1920 crosses the strings 130 ticks apart, all but its last string ending
// when that last string is struck at 2440.
CapturedSourceScores sliceable() {
    Builder b;
    b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    // The five strings of the up strum sound at 1920, 2050, 2180, 2310 and 2440.
    b.strum(0, 0, kCDown, 1920).strum(0, 1920, kCUp, 3600, 130);
    b.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);
    // Notes 5 to 8 are the first four strings of the up strum; note 9 starts at 2440 and keeps its
    // end at 3600. A slice ending at 2440 therefore cuts no sounding note, only the sweep, and the
    // two errors for cuts can be told apart.
    for (std::size_t i = 5; i < 9; ++i) b.score.notes[i].end_tick = 2440;
    return {{"verse", {b.admitted(), 0, 7680}}};
}

std::string slice_text(std::uint64_t source_start, std::uint64_t source_end,
                       const char* symbol = "C") {
    // The song is exactly as long as the slice and holds a single chord, so callers must stay
    // within one captured chord. The slice is placed at tick 0, so source_start decides whether
    // the bar phase still agrees.
    const std::uint64_t length = source_end - source_start;
    const Song song =
        song_of(length, {chord("p1", symbol, 0, length)}, {section("intro", 0, length)});
    const PerformedPart part[] = {occurrence("verse", source_start, source_end, 0)};
    const auto score = compose_performed_guitar(song, sliceable(), part, true);
    return score ? std::string() : score.error().to_string();
}

TEST(PerformedGuitar, Slices) {
    // A note ending on the slice end is kept; the C entry is clipped.
    const Song song = song_of(1920, {chord("p1", "C", 0, 1920)}, {section("intro", 0, 1920)});
    const PerformedPart part[] = {occurrence("verse", 0, 1920, 0)};
    const auto score = compose_performed_guitar(song, sliceable(), part, true);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    ASSERT_EQ(score->entries.size(), 1u);
    EXPECT_EQ(score->entries[0].end_tick, 1920u);
    EXPECT_EQ(score->entries[0].source_identity, "intro");
    // These are the five strings of the down strum. The up strum starts at 1920 and is left out,
    // because the slice end is exclusive for attacks.
    EXPECT_EQ(score->notes.size(), 5u);
    EXPECT_EQ(score->notes.back().end_tick, 1920u);
    EXPECT_EQ(score->gestures.size(), 1u);

    EXPECT_EQ(slice_text(0, 1920), "");
    // The up strum's last string is struck on the slice end.
    EXPECT_EQ(slice_text(0, 2440),
              "guitar source composition: partial source cuts an in-flight physical sweep");
    // At 2000 the string struck at 1920 still sounds until 2440, and the sweep is unfinished as
    // well; the held note is the one reported.
    EXPECT_EQ(slice_text(0, 2000),
              "guitar source composition: partial source cuts a held note; no manufactured "
              "attack/envelope is emitted");
    // 3840 is one whole bar into the source, so it falls on the same beat as output tick 0 and the
    // slice may be moved. A start at 960, the second beat, is refused below.
    EXPECT_EQ(slice_text(3840, 7680, "G"), "");
    // Same length, another beat of the bar.
    EXPECT_EQ(slice_text(960, 2880),
              "guitar source composition: source/output meter phase differs; canonical guitar "
              "attacks cannot be relabeled to a new bar phase");
}

TEST(PerformedGuitar, DisabledSourcesAndRests) {
    // A disabled source gives one span over its occurrence.
    Inputs inputs;
    // The window has ticks but no score. Placed at 15360, it extends the song to 19200, where no
    // chord or section is written; a disabled source needs neither.
    inputs.sources["bridge"] = CapturedSourceScore{std::nullopt, 7680, 11520};
    inputs.song.length_ticks = 19200;
    inputs.occurrences.push_back(occurrence("bridge", 7680, 11520, 15360));
    // Comping silences become rests after every occurrence's material.
    inputs.song.playback_instructions = {{1800, 1920, 3, InstructionPart::Comping},
                                         {9480, 9600, 3, InstructionPart::Comping},
                                         {0, 960, 1, InstructionPart::Bass}};
    const auto score = inputs.compose();
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    // Spans are not sorted by tick: the disabled stretch at 15360 stands before the rests. 9480 is
    // 1800 plus the 7680 of one verse, so both rests fall at the same place in their pass. The
    // bass instruction adds no span.
    EXPECT_EQ(score->spans, (std::vector<TickSpan>{{15360, 19200, kSpanDisabledSource},
                                                   {1800, 1920, kSpanCompingRest},
                                                   {9480, 9600, kSpanCompingRest}}));
    // The silences live on as spans alone, so the score keeps the ordinary schema and needs no
    // instruction list.
    EXPECT_TRUE(score->instructions.empty());
    EXPECT_EQ(score->schema_revision, kGuitarSchemaOrdinary);

    // No enabled source: the verify flag chooses the policy and its meter
    // preparation.
    Inputs silent;
    // 5760 ticks are two bars of 3/4 at 2880 each. No chords are given, since the only source is
    // disabled.
    silent.song = song_of(5760, {});
    silent.song.time_signature = {3, 4};
    silent.sources = {{"verse", {std::nullopt, 0, 5760}}};
    silent.occurrences = {occurrence("verse", 0, 5760, 0)};
    EXPECT_EQ(silent.text(), "guitar currently supports phase-aware 4/4; encountered 3/4");
    silent.verify = false;
    const auto catalog = silent.compose();
    ASSERT_TRUE(catalog.has_value()) << catalog.error().to_string();
    EXPECT_EQ(catalog->policy_revision, kCatalogGuitarPolicy);
    EXPECT_EQ(catalog->spans, (std::vector<TickSpan>{{0, 5760, kSpanDisabledSource}}));
}

TEST(PerformedGuitar, NoChordRestsAndOmissions) {
    // A silent source keeps its N.C. rests where the performed chart has N.C.
    Song written = song_of(3840, {chord("n1", "N.C.", 0, 1920), chord("n2", "N.C.", 1920, 1920)},
                           {section("intro", 0, 3840)});
    // The source comes from a chart with two N.C. chords, so it carries rests that must be
    // compared with the performed chart even though nothing is played.
    const auto silent = plan_silent_guitar(written, kStrumGuitarPolicy, 0);
    ASSERT_TRUE(silent.has_value()) << silent.error().to_string();
    const CapturedSourceScores sources{{"intro", {*silent, 0, 3840}}};
    const PerformedPart part[] = {occurrence("intro", 0, 3840, 0)};
    // Source and occurrence stay fixed, so the results below differ by the performed chart alone.
    const auto text = [&](const Song& song) {
        const auto score = compose_performed_guitar(song, sources, part, true);
        return score ? std::string() : score.error().to_string();
    };
    // One N.C. chord over both captured ones is enough: the ticks must be N.C., but they need not
    // be divided in the same way.
    Song performed = song_of(3840, {chord("m1", "N.C.", 0, 3840)});
    EXPECT_EQ(text(performed), "");
    performed.chords[0] = chord("m1", "C", 0, 3840);
    EXPECT_EQ(text(performed),
              "guitar source composition: canonical N.C. rest differs from performed harmony");
    // The harmony is right again, but the chord starts at 1920, so the first half of the rest has
    // no chord to belong to.
    performed.chords[0] = chord("m1", "N.C.", 1920, 1920);
    EXPECT_EQ(text(performed),
              "guitar source composition: performed N.C. rest has no harmonic owner");

    // An omission takes the identity of the performed chord at its tick.
    Builder b;
    b.entry("chord-1", "C", c_grip(), 0, 3840).strum(0, 0, kCDown, 1800).strum(0, 1920, kCUp, 3600);
    // The source has no entry or note after 3840, so this record at 5000 is all that ties it to
    // the second half of the chart. Its own identity, chord-2, is replaced by p2.
    b.score.witness.omissions.push_back({"chord-2", "a turnaround left out", 5000});
    const CapturedSourceScores with_omission{{"verse", {b.admitted(), 0, 7680}}};
    const PerformedPart whole[] = {occurrence("verse", 0, 7680, 0)};
    // The Am is accepted because the source has no entry after 3840 to compare it with.
    Song chart = song_of(7680, {chord("p1", "C", 0, 3840), chord("p2", "Am", 3840, 3840)});
    const auto score = compose_performed_guitar(chart, with_omission, whole, true);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->witness.omissions,
              (std::vector<OptionalOmission>{{"p2", "a turnaround left out", 5000}}));
    // Without p2 the chart's last chord ends at 3840, and tick 5000 is left without an owner.
    chart.chords.pop_back();
    const auto orphan = compose_performed_guitar(chart, with_omission, whole, true);
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error().to_string(),
              "guitar source composition: fill omission has no performed harmonic owner");
}

TEST(PerformedGuitar, ChartPulseRolesMakeSchema3) {
    Builder b = two_bars(kCatalogGuitarPolicy);
    // The same early release as in repeatable_source(), needed here too because the source is
    // played twice with verification on.
    for (std::size_t i = 16; i < 22; ++i) b.score.notes[i].end_tick = 7680 - 143;
    b.score.schema_revision = kGuitarSchemaChartPulse;
    b.score.roles[0].chart_pulse = ChartPulse{1, 0};
    Inputs inputs;
    inputs.sources["verse"].score = b.admitted();
    const auto score = inputs.compose();
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    // Schema and policy follow the source. Inputs leaves verify on and the catalog policy still
    // comes out, unlike a performance with no enabled source, where the flag decides.
    EXPECT_EQ(score->schema_revision, kGuitarSchemaChartPulse);
    EXPECT_EQ(score->policy_revision, kCatalogGuitarPolicy);
    EXPECT_EQ(score->roles.size(), 1u);
}

// A one-bar-per-slice source whose first bar holds 1000 hand-preparation spans.
CapturedSourceScores busy_source() {
    GuitarScore score;
    score.length_ticks = 7680;
    // Each span is three ticks long, so the thousand fill 0 to 3000 and the bar from 3840 on stays
    // empty. Playing that empty bar scans the spans without laying them.
    for (std::uint64_t i = 0; i < 1000; ++i)
        score.spans.push_back({3 * i, 3 * i + 3, kSpanPreparation});
    // A source is refused if its stored witness differs from a recomputed one, as InputMessages
    // shows, so it is computed here rather than left at its default.
    auto witness = verify_guitar_score(score);
    EXPECT_TRUE(witness.has_value());
    score.witness = *witness;
    return {{"busy", {score, 0, 7680}}};
}

// source_start selects the bar: 0 for the one full of spans, 3840 for the empty one. The song has
// no chords, which is accepted because the source has no entries or notes to match.
std::string busy_text(std::size_t bars, std::uint64_t source_start) {
    const Song song = song_of(bars * 3840, {});
    std::vector<PerformedPart> parts;
    for (std::size_t i = 0; i < bars; ++i) {
        parts.push_back(occurrence("busy", source_start, source_start + 3840, i * 3840, i));
    }
    const auto score = compose_performed_guitar(song, busy_source(), parts, false);
    return score ? std::string() : score.error().to_string();
}

TEST(PerformedGuitar, Budgets) {
    // Every occurrence counts its source's 1000 spans, laid or not.
    EXPECT_EQ(busy_text(4000, 3840), "");
    // One more occurrence raises the scan from 4,000,000 spans to 4,001,000. Both counts stay
    // below the 4097 occurrences refused earlier, so that limit does not interfere.
    EXPECT_EQ(busy_text(4001, 3840), "guitar bounded preparation: compiled source scan budget");
    // Laid 65 times the spans fit; the 66th occurrence passes 65,536.
    EXPECT_EQ(busy_text(65, 0), "");
    EXPECT_EQ(busy_text(66, 0), "guitar bounded preparation: compiled guitar event capacity");
}

TEST(PerformedGuitar, Helpers) {
    const std::map<std::uint64_t, std::uint64_t> notes{{3, 10}, {4, 11}};
    // The order of the request is kept, not that of the map: 4 then 3 gives 11 then 10.
    EXPECT_EQ(remap_gesture_notes(std::vector<std::uint64_t>{4, 3}, notes),
              (std::vector<std::uint64_t>{11, 10}));
    // Key 5 is not in the map. One missing note fails the whole gesture instead of shortening it.
    const auto partial = remap_gesture_notes(std::vector<std::uint64_t>{3, 5}, notes);
    ASSERT_FALSE(partial.has_value());
    EXPECT_EQ(partial.error().to_string(), "guitar source composition: partial gesture membership");

    const CapturedSourceScore window{std::nullopt, 3840, 7680};
    struct Case {
        const char* name;
        PerformedPart part;
        // The output tick at which the part has to start; 99 for a part starting at 100 is already
        // a misfit.
        std::uint64_t cursor;
        bool fits;
    };
    // The song length passed below is 10000. The part past the song ends at 6200 + 3840 = 10040,
    // and the two that leave the window stick out by one tick each, at 3839 and 7681.
    const Case cases[] = {
        {"whole window", occurrence("s", 3840, 7680, 100), 100, true},
        {"part of it", occurrence("s", 4000, 5000, 100), 100, true},
        {"not at the cursor", occurrence("s", 3840, 7680, 100), 99, false},
        {"past the song", occurrence("s", 3840, 7680, 6200), 6200, false},
        {"before the window", occurrence("s", 3839, 5000, 0), 0, false},
        {"after the window", occurrence("s", 5000, 7681, 0), 0, false},
        {"empty", occurrence("s", 5000, 5000, 0), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(occurrence_fits_source(c.part, window, c.cursor, 10000), c.fits) << c.name;
    }
    // occurrence() gives equal lengths, so the output is shortened by hand to 3839 ticks for 3840
    // of source.
    PerformedPart uneven = occurrence("s", 3840, 7680, 0);
    uneven.performance_end -= 1;
    EXPECT_FALSE(occurrence_fits_source(uneven, window, 0, 10000));

    const auto clock = [](std::vector<sequencer::MeterPoint> points) {
        // The result is dereferenced unchecked, so the points passed in must form a valid clock
        // over a 4/4 base of 15360 ticks.
        return *sequencer::build_clock(4, 4, 960, 15360, points, 0);
    };
    const sequencer::Clock plain = clock({});
    // These points state 4/4 again over a 4/4 base, so they change nothing and must not count as a
    // difference.
    const sequencer::Clock restated = clock({{0, 0, {4, 4}, {}}, {3840, 0, {4, 4}, {}}});
    const sequencer::Clock waltz = clock({{3840, 0, {3, 4}, {}}});
    const sequencer::Clock late_waltz = clock({{7680, 0, {3, 4}, {}}});
    const sequencer::Clock grouped_waltz = clock({{3840, 0, {3, 4}, {2, 1}}});
    EXPECT_TRUE(meter_changes_match(plain, restated));
    EXPECT_TRUE(meter_changes_match(waltz, waltz));
    EXPECT_FALSE(meter_changes_match(plain, waltz));
    // A change is compared by its tick as well as its meter: 3840 against 7680.
    EXPECT_FALSE(meter_changes_match(waltz, late_waltz));
    // Tick and meter agree here; the explicit 2 and 1 grouping is enough to make the clocks
    // differ.
    EXPECT_FALSE(meter_changes_match(waltz, grouped_waltz));
}

}  // namespace
}  // namespace arranger
