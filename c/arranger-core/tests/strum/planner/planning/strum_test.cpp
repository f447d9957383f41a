// The ordinary strum road: the order of its checks, the tempo range, the
// hand's preparation windows, strokes that cannot keep their gate, partial
// and up-strokes, the note bound and the touch.
#include "arranger/strum/planner/planning/strum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/pattern/cells.hpp"
#include "arranger/strum/planner/planning/build.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "arranger/style/builtin.hpp"
#include "song_fixture.hpp"

namespace arranger {
namespace {

using song_fixture::chart;
using song_fixture::four_bars;

StyleManifest pop() {
    return builtin_manifest(StyleKind::ModernPop);
}

// A built-in style the family policy does not admit.
StyleManifest unadmitted() {
    // The style is found by asking the policy itself, so the tests do not depend on a named style
    // staying unadmitted.
    for (std::size_t k = 0; k < kStyleKindCount; ++k) {
        StyleManifest manifest = builtin_manifest(static_cast<StyleKind>(k));
        if (!guitar_family_policy(manifest)) return manifest;
    }
    // If the policy admits every style there is nothing to find. The failure is recorded and pop()
    // only keeps the return value valid.
    ADD_FAILURE() << "every style is admitted";
    return pop();
}

// GoogleTest's ASSERT macros cannot be used in a function that returns a value, so a failed plan
// is recorded with EXPECT and an empty score is handed back.
GuitarScore planned(const sequencer::Song& song, const GuitarConfiguration& configuration = {}) {
    auto score = plan_strum_guitar(song, pop(), configuration);
    EXPECT_TRUE(score.has_value()) << score.error().to_string();
    return score ? *score : GuitarScore{};
}

// The build's input as the entry makes it.
StrumBuildInput input_for(const sequencer::Song& song, const GuitarScore& score) {
    StrumBuildInput input;
    input.configuration = score.roles.front().configuration;
    // Only the address is kept, so the song must outlive the returned input.
    input.song = &song;
    // Times are converted at the style's fastest tempo because a given number of milliseconds
    // spans the most ticks there. At a ceiling of 120 BPM, 10 ms is 19.2 ticks, rounded up to 20.
    const float ceiling = score.roles.front().manifest.maximum_bpm;
    input.gate_ticks =
        ms_to_ticks_ceil(input.configuration.min_gate_ms, ceiling, song.ticks_per_quarter);
    input.release_gap_ticks = ms_to_ticks_ceil(10.0, ceiling, song.ticks_per_quarter);
    input.tempo_ceiling = ceiling;
    input.family = static_cast<GuitarTextureFamily>(score.roles.front().texture);
    return input;
}

// The score as the entry hands it to the build: no strokes, no preparations.
GuitarScore unbuilt(GuitarScore score) {
    // The build appends to the notes already in the score, so old strokes would be counted twice.
    // Spans of other kinds stay, because silences and rests are input that limits how long a
    // stroke can sound.
    score.notes.clear();
    score.gestures.clear();
    score.witness.omissions.clear();
    std::erase_if(score.spans, [](const TickSpan& s) { return s.kind == kSpanPreparation; });
    return score;
}

// Where a call carries two faults, the expected error belongs to the earlier check. Together these
// calls fix the order: style manifest, configuration, explicit playing mode, family policy.
TEST(StrumPlanning, ChecksInTheirOrder) {
    GuitarConfiguration mode5;
    mode5.playing_mode = 5;
    GuitarConfiguration broken = mode5;
    // Mode 5 stays set while the intensity goes out of range, so this configuration has two faults
    // and the validation error has to win over the one about the mode.
    broken.intensity = 2.0f;
    const std::string explicit_mode =
        "guitar options: explicit playing modes require catalog planning";
    // After a valid configuration, before the family policy.
    EXPECT_EQ(plan_strum_guitar(four_bars(), pop(), mode5).error().to_string(), explicit_mode);
    EXPECT_EQ(plan_strum_guitar(four_bars(), unadmitted(), mode5).error().to_string(),
              explicit_mode);
    EXPECT_EQ(plan_strum_guitar(four_bars(), pop(), broken).error(),
              validate_guitar_configuration(broken).error());
    EXPECT_EQ(plan_strum_guitar(four_bars(), unadmitted(), GuitarConfiguration{}).error(),
              guitar_family_policy(unadmitted()).error());
    // The song before the manifest.
    sequencer::Song bad = four_bars();
    bad.chords.front().length_ticks = 0;
    StyleManifest no_id = pop();
    no_id.id = StyleId::unchecked("");
    EXPECT_EQ(plan_strum_guitar(bad, no_id, mode5).error().kind, GuitarCaptureError::Kind::Song);
    EXPECT_EQ(plan_strum_guitar(four_bars(), no_id, broken).error().to_string(),
              "guitar song: " + validate_style_manifest(no_id).error().to_string());
    // The strum road plays 4/4 only.
    EXPECT_EQ(plan_strum_guitar(four_bars({3, 4}), pop(), GuitarConfiguration{}).error().kind,
              GuitarCaptureError::Kind::Meter);
}

TEST(StrumPlanning, TempoUpToTheStyleMaximum) {
    StyleManifest manifest = pop();
    // A fixed maximum gives the test a known edge. Both ends of the range are inclusive: 130 and
    // the style's minimum are accepted, and 0.01 BPM beyond either is refused.
    manifest.maximum_bpm = 130.0f;
    const std::string refused = "guitar song: song tempo outside captured style range";
    EXPECT_TRUE(plan_strum_guitar(four_bars({4, 4}, 130.0f), manifest, {}).has_value());
    EXPECT_EQ(plan_strum_guitar(four_bars({4, 4}, 130.01f), manifest, {}).error().to_string(),
              refused);
    EXPECT_TRUE(plan_strum_guitar(four_bars({4, 4}, manifest.minimum_bpm), manifest, {}));
    EXPECT_EQ(plan_strum_guitar(four_bars({4, 4}, manifest.minimum_bpm - 0.01f), manifest, {})
                  .error()
                  .to_string(),
              refused);
    // Hand timing is planned at the ceiling, whatever the song's tempo.
    const auto slow = plan_strum_guitar(four_bars({4, 4}, 90.0f), manifest, {});
    const auto fast = plan_strum_guitar(four_bars({4, 4}, 130.0f), manifest, {});
    ASSERT_TRUE(slow && fast);
    // The comparison is in ticks. At 90 BPM the same notes simply last longer, which leaves the
    // hand more real time than it needs.
    EXPECT_EQ(slow->notes, fast->notes);
    EXPECT_EQ(slow->witness.tempo_ceiling, 130.0f);
}

TEST(StrumPlanning, LastEntryPreparesTowardTheLoop) {
    // Both settings run through the same steps. Without looping no chord follows the last one, so
    // there is no hand change to prepare and the search must come back empty.
    for (const std::uint8_t looping : {0, 1}) {
        GuitarConfiguration configuration;
        configuration.looping = looping;
        const sequencer::Song song = four_bars();
        const GuitarScore score = planned(song, configuration);
        // Four bars give five entries because the third bar holds two chords. front() and back()
        // below rely on the list being filled.
        ASSERT_EQ(score.entries.size(), 5u);
        const HarmonicEntry& last = score.entries.back();
        const HarmonicEntry& first = score.entries.front();
        const auto toward_loop =
            std::find_if(score.spans.begin(), score.spans.end(), [&](const TickSpan& s) {
                // A preparation ends at the onset it leads to, so one that ends with the last
                // entry can only lead back to the first chord.
                return s.kind == kSpanPreparation && s.end == last.end_tick;
            });
        if (looping == 0) {
            EXPECT_EQ(toward_loop, score.spans.end());
            continue;
        }
        ASSERT_NE(toward_loop, score.spans.end());
        // The need is worked out from the same two grips in playing order, the closing D to the
        // opening G, so the expected span is not a fixed number tied to one voicing.
        const PreparationRequirement need =
            chord_change_preparation(last.fingering, last.pitches, first.fingering, first.pitches,
                                     hand_bounds(configuration));
        // A change that takes no time gets no span, so a need of 0 ms would leave the start tick
        // below with nothing to verify.
        ASSERT_GT(need.milliseconds, 0u);
        // Rounding up keeps the span from being shorter than the time the hand needs, even at the
        // style's fastest tempo.
        const std::uint64_t p =
            ms_to_ticks_ceil(static_cast<double>(need.milliseconds), pop().maximum_bpm, 960);
        // Entry 0 starts at 0: the next onset is one song length on.
        EXPECT_EQ(toward_loop->start, song.length_ticks - p);
        EXPECT_EQ(score.witness.looping, 1);
    }
}

TEST(StrumPlanning, IdenticalGripsNeedNoPreparation) {
    // Repeating the symbol still makes four entries. What decides about a preparation is whether
    // the hand moves, not whether a new chord begins.
    const sequencer::Song song =
        chart({{"G", 0, 3840}, {"G", 3840, 3840}, {"G", 7680, 3840}, {"G", 11520, 3840}}, 15360);
    const GuitarScore score = planned(song);
    ASSERT_EQ(score.entries.size(), 4u);
    // This guards the final check: if the planner chose different grips for the same symbol,
    // preparations would be justified and their presence would prove nothing.
    for (const HarmonicEntry& entry : score.entries) {
        ASSERT_EQ(entry.fingering, score.entries.front().fingering);
    }
    EXPECT_TRUE(std::none_of(score.spans.begin(), score.spans.end(),
                             [](const TickSpan& s) { return s.kind == kSpanPreparation; }));
}

TEST(StrumPlanning, StrokesThatCannotKeepTheirGate) {
    GuitarConfiguration configuration;
    configuration.fill = 1.0f;  // a turnaround closes the last bar
    const sequencer::Song song = four_bars();
    const GuitarScore score = planned(song, configuration);
    const auto turnaround = std::find_if(score.gestures.begin(), score.gestures.end(),
                                         [](const GuitarGesture& g) { return g.optional == 1; });
    ASSERT_NE(turnaround, score.gestures.end());
    const std::uint64_t t = turnaround->onset_tick;

    // A silence right after the turnaround: it is dropped and recorded.
    GuitarScore dropped = unbuilt(score);
    // The silence begins one tick after the onset, which leaves the stroke a single tick, far less
    // than its minimum gate.
    dropped.spans.push_back({t + 1, t + 2, kSpanNoChord});
    ASSERT_TRUE(build_strum_score(dropped, input_for(song, score)).has_value());
    // Exactly one gesture is missing: dropping an optional stroke must not end the build or take
    // its neighbours along.
    EXPECT_EQ(dropped.gestures.size(), score.gestures.size() - 1);
    ASSERT_EQ(dropped.witness.omissions.size(), 1u);
    EXPECT_EQ(dropped.witness.omissions[0],
              (OptionalOmission{score.entries[turnaround->entry_index].identity,
                                "optional turnaround has no minimum gate before next "
                                "gesture/preparation",
                                t}));

    // The same after a pattern stroke refuses the source at its tick.
    const GuitarGesture& pattern = score.gestures[1];
    // The stroke has to be a required one. An optional one would be dropped and recorded, as
    // above, and the build would succeed.
    ASSERT_EQ(pattern.optional, 0);
    GuitarScore refused = unbuilt(score);
    // The first case used a no-chord and this one uses a comping rest, so both kinds are shown to
    // cut a stroke short.
    refused.spans.push_back({pattern.onset_tick + 1, pattern.onset_tick + 2, kSpanCompingRest});
    const auto error = build_strum_score(refused, input_for(song, score));
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error(),
              GuitarCaptureError::physical_witness(
                  pattern.onset_tick,
                  "required/style gesture has no60ms gate plus sweep before hand/control "
                  "boundary"));
    // A preparation span does not silence a stroke.
    GuitarScore prepared = unbuilt(score);
    // Place and length equal those of the refused span, so the kind alone makes the difference.
    prepared.spans.push_back({pattern.onset_tick + 1, pattern.onset_tick + 2, kSpanPreparation});
    EXPECT_TRUE(build_strum_score(prepared, input_for(song, score)).has_value());
}

TEST(StrumPlanning, StrokeStringsSweepAndHolds) {
    // Eight bars of G on all six strings; seeds until some bar plays an up-stroke.
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> bars;
    for (std::uint64_t b = 0; b < 8; ++b) bars.emplace_back("G", b * 3840, 3840);
    const sequencer::Song song = chart(bars, 8 * 3840);
    // This is the delay between neighbouring strings. At a ceiling of 120 BPM, 6 ms would be 11.52
    // ticks, rounded up to 12.
    const std::uint64_t sweep = ms_to_ticks_ceil(6.0, pop().maximum_bpm, 960);
    bool up_on_six = false;
    // Whether an up-stroke occurs depends on the seed. Up to 15 seeds are tried, ending with the
    // first that yields one on six strings, and the last expectation fails if none does, so the
    // test cannot pass without having seen one.
    for (std::uint64_t seed = 1; seed < 16 && !up_on_six; ++seed) {
        GuitarConfiguration configuration;
        configuration.seed = seed;
        configuration.min_strings = 6;
        const GuitarScore score = planned(song, configuration);
        for (const GuitarGesture& g : score.gestures) {
            // note_keys holds indices into score.notes in the order the strings are struck, so
            // front() is the note that sounds on the gesture's onset.
            const GuitarNote& first = score.notes[g.note_keys.front()];
            for (std::size_t j = 0; j < g.note_keys.size(); ++j) {
                const GuitarNote& n = score.notes[g.note_keys[j]];
                // Subtracting the smaller from the larger serves both directions. The delay
                // follows the distance in strings, not the count of notes: from string 5 to string
                // 3 is two sweeps, even if string 4 is not played.
                const std::uint64_t strings =
                    first.string > n.string ? first.string - n.string : n.string - first.string;
                EXPECT_EQ(n.start_tick, g.onset_tick + strings * sweep);
                // The strings start one after another but are released together, so a string
                // struck later sounds for a shorter time.
                EXPECT_EQ(n.end_tick, first.end_tick);
            }
            // Strokes with fewer notes are passed over here. A full up-stroke begins on string 5
            // and reaches string 0 five sweeps later.
            if (g.direction == kUpStroke && g.note_keys.size() == 6) {
                up_on_six = true;
                EXPECT_EQ(first.string, 5);
                const GuitarNote& low = score.notes[g.note_keys.back()];
                EXPECT_EQ(low.string, 0);
                EXPECT_EQ(low.start_tick, g.onset_tick + 5 * sweep);
            }
        }
    }
    EXPECT_TRUE(up_on_six);
}

TEST(StrumPlanning, PartialStrokeOnTwoStringsPlaysOne) {
    const sequencer::Song song = chart({{"G5", 0, 3840}}, 3840);
    bool partial = false;
    for (std::uint64_t seed = 1; seed < 16 && !partial; ++seed) {
        GuitarConfiguration configuration;
        configuration.seed = seed;
        // A normal plan supplies a complete role and entry. The entry is then overwritten by hand,
        // so the test does not depend on which voicing the planner would choose for G5.
        GuitarScore score = planned(four_bars(), configuration);
        score.entries.resize(1);
        HarmonicEntry& entry = score.entries.front();
        // This is the id that chart() gives to the first chord of the song.
        entry.identity = "chord-1";
        entry.start_tick = 0;
        entry.end_tick = 3840;
        entry.fingering = {fret::StringState::fretted(3), fret::StringState::fretted(5),
                           fret::StringState::muted(),    fret::StringState::muted(),
                           fret::StringState::muted(),    fret::StringState::muted()};
        // Pitches must agree with the fingering: in standard tuning fret 3 on the lowest string is
        // 40 + 3 = 43 and fret 5 on the next is 45 + 5 = 50. Muted strings have no pitch.
        entry.pitches = {43, 50, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        // Spans and length still describe the four-bar song and have to be cut down to the single
        // bar left.
        score.spans.clear();
        score.length_ticks = 3840;
        GuitarScore built = unbuilt(score);
        StrumBuildInput input = input_for(song, score);
        input.configuration.looping = 0;
        ASSERT_TRUE(build_strum_score(built, input).has_value());
        std::vector<OptionalOmission> omissions;
        // The attacks are planned again from the same entry and role to learn which strokes are
        // partial. Gestures are matched to them by index, so the counts must agree first.
        const auto attacks =
            plan_chord_attacks(song, entry, score.roles.front(), 3840, 12, omissions);
        ASSERT_TRUE(attacks.has_value());
        ASSERT_EQ(built.gestures.size(), attacks->size());
        for (std::size_t k = 0; k < attacks->size(); ++k) {
            // The flag gathers over all strokes and seeds. It ends the search once a partial
            // stroke has been seen and makes the test fail if there was none.
            partial |= (*attacks)[k].partial != 0;
            const std::vector<std::uint64_t>& keys = built.gestures[k].note_keys;
            // A full stroke takes both sounding strings. A partial one takes a single string, and
            // it must be the upper, string 1.
            ASSERT_EQ(keys.size(), (*attacks)[k].partial ? 1u : 2u);
            if ((*attacks)[k].partial) {
                EXPECT_EQ(built.notes[keys[0]].string, 1);
            }
        }
    }
    EXPECT_TRUE(partial);
}

TEST(StrumPlanning, NoteCountBound) {
    const sequencer::Song song = four_bars();
    const GuitarScore score = planned(song);
    const std::size_t made = score.notes.size();
    GuitarNote filler;
    filler.start_tick = 0;
    filler.end_tick = 1;
    // 65,536 notes in all are accepted; the 65,537th fails.
    GuitarScore fits = unbuilt(score);
    // The build adds its own notes behind the filler, so this leaves exactly enough room. If it
    // made 100 notes, 65,436 fillers would bring the total to 65,536.
    fits.notes.assign(kMaxGuitarNotes - made, filler);
    EXPECT_TRUE(build_strum_score(fits, input_for(song, score)).has_value());
    EXPECT_EQ(fits.notes.size(), kMaxGuitarNotes);
    GuitarScore over = unbuilt(score);
    over.notes.assign(kMaxGuitarNotes - made + 1, filler);
    EXPECT_EQ(build_strum_score(over, input_for(song, score)).error().to_string(),
              "guitar bounded preparation: guitar note count");
}

TEST(StrumPlanning, TouchAndHoldShares) {
    struct Row {
        std::uint64_t seed;
        std::uint64_t tick;
        bool accent;
        std::uint64_t position;
        float intensity;
        std::uint8_t velocity;
    };
    // The velocities are exact, so a change in the calculation shows even when the result stays
    // plausible. The first two rows share seed, tick and intensity; accent and position alone
    // separate 86 from 61.
    for (const Row& r :
         {Row{12345, 1920, true, 0, 0.82f, 86}, Row{12345, 1920, false, 5, 0.82f, 61},
          Row{0, 0, true, 0, 1.0f, 96}, Row{7, 480, false, 2, 0.0f, 34}}) {
        GuitarConfiguration configuration;
        configuration.seed = r.seed;
        configuration.intensity = r.intensity;
        EXPECT_EQ(strum_velocity(configuration, r.tick, r.accent, r.position), r.velocity)
            << r.seed << " " << r.tick;
    }
    GuitarConfiguration loud;
    loud.intensity = 1.0f;
    // Even at full intensity, an unaccented stroke at position 60 falls to the lower limit, and
    // the result stops at 1 instead of reaching 0.
    EXPECT_EQ(strum_velocity(loud, 0, false, 60), 1);  // clamped at the bottom
    using F = GuitarTextureFamily;
    // The nine families named here fall into two groups, with shares of 55 and 85. The lists are
    // written out, so a family added to the enum is not tested until it joins one of them.
    for (const F family : {F::Funk, F::Jazz, F::ReggaeAndSka}) {
        EXPECT_EQ(strum_hold_share(family), 55);
    }
    for (const F family : {F::Pop, F::Rock, F::Blues, F::FolkAndCountry, F::BossaNova, F::Other}) {
        EXPECT_EQ(strum_hold_share(family), 85);
    }
}

}  // namespace
}  // namespace arranger
