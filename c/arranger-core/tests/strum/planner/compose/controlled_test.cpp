/*
 * Composes guitar scores under playback controls such as hold, shot and silence through
 * compose_controlled_guitar, then checks attacks, spans, instructions and error texts. A
 * Performance carries the song, captured sources, occurrences and the looping and fallback flags;
 * most tests edit one and pass it to compose(), and error_text() turns success into an empty
 * string. band_finish() wraps the same call in a retry, with the fallback first off and then on.
 * Attack positions are compared through onsets(), and two of the scores are also held against
 * golden listings.
 */
#include "arranger/strum/planner/compose/controlled.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <golden/golden.hpp>
#include <string>
#include <vector>

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "controls/controlled_fixture.hpp"

namespace arranger {
namespace {

using namespace controlled_fixture;

std::expected<GuitarScore, GuitarCaptureError> compose(const Performance& p) {
    return compose_controlled_guitar(p.song, p.sources, p.occurrences, p.looping, p.fallback);
}

std::string error_text(const Performance& p) {
    const auto score = compose(p);
    return score ? std::string() : score.error().to_string();
}

// A short listing of a controlled score for its golden.
std::string listing(const GuitarScore& s) {
    std::string text = fmt::format("length {} schema {} policy {} roles {}\n", s.length_ticks,
                                   s.schema_revision, s.policy_revision, s.roles.size());
    for (const auto& i : s.instructions) {
        text += fmt::format("control {}..{} action {}\n", i.start_tick, i.end_tick, i.action);
    }
    for (const HarmonicEntry& e : s.entries) {
        text += fmt::format("entry {} {} {}..{} role {}\n", e.identity, e.chord, e.start_tick,
                            e.end_tick, e.role_index);
    }
    for (const GuitarGesture& g : s.gestures) {
        text += fmt::format("gesture {} entry {} {}..{} notes {}\n", g.key, g.entry_index,
                            g.onset_tick, g.last_onset_tick, fmt::join(g.note_keys, ","));
    }
    for (const GuitarNote& n : s.notes) {
        // source_key is printed in hex because an attack struck from a chord entry gets a key
        // built on 1 << 52, which then reads as 0x10000000000001 and so on, easy to tell from a
        // small captured key.
        text += fmt::format("note {} from {:#x} {}..{} string {} velocity {}\n", n.key,
                            n.source_key, n.start_tick, n.end_tick, n.string, n.velocity);
    }
    for (const TickSpan& span : s.spans) {
        text += fmt::format("span {}..{} kind {}\n", span.start, span.end, span.kind);
    }
    for (const OptionalOmission& o : s.witness.omissions) {
        text += fmt::format("omission {} at {}: {}\n", o.identity, o.tick, o.reason);
    }
    text +=
        fmt::format("witness gap {} proofs {} looping {} ceiling {}\n",
                    s.witness.min_pick_gap ? fmt::to_string(*s.witness.min_pick_gap) : "-",
                    s.witness.boundary_proofs.size(), s.witness.looping, s.witness.tempo_ceiling);
    return text;
}

// One tick per gesture in stored order, taken from its first string, so a strum spread over many
// ticks counts once.
std::vector<std::uint64_t> onsets(const GuitarScore& s) {
    std::vector<std::uint64_t> out;
    for (const GuitarGesture& g : s.gestures) out.push_back(g.onset_tick);
    return out;
}

// The band's guitar finish: first without the template fallback, once more
// with it on the template error.
std::expected<GuitarScore, GuitarCaptureError> band_finish(Performance p, bool& fell_back) {
    // p is a copy, so switching the fallback off and on does not touch the caller's Performance.
    p.fallback = false;
    fell_back = false;
    auto first = compose(p);
    // The retry is limited to the template error. Success and other errors return at once with
    // fell_back still false, so an error of another kind keeps its first message.
    if (first || first.error().kind != GuitarCaptureError::Kind::ControlledTemplate) return first;
    fell_back = true;
    p.fallback = true;
    return compose(p);
}

TEST(ControlledGuitar, HoldOverTheStrummedSource) {
    Performance p;
    p.sources.erase("picked");
    // A strummed source is stored under the old key, so both halves of the song are strummed. Its
    // window starts at 0, which is why the occurrence below reads 0 to 7680, while the picked
    // source in SeamlessOccurrencesMerge is read from 7680.
    p.sources["picked"] = {strummed_builder().admitted(), 0, 7680};
    // The strummed source opens with C, so the performed chord at 7680 is made a C to agree with
    // it.
    p.song.chords[2] = chord("p3", "C", 7680, 3840);
    p.occurrences[1] = occurrence("picked", 0, 7680, 7680);
    // The hold covers the first C bar alone. The strum at 1920 goes, while its counterpart in the
    // second pass, at 9600, stays.
    p.song.playback_instructions = {comping(0, 3840, kHold)};
    const auto score = compose(p);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->schema_revision, kGuitarSchemaInstructions);
    EXPECT_EQ(score->policy_revision, kCatalogGuitarPolicy);
    EXPECT_EQ(score->instructions, (std::vector<PlaybackInstruction>{comping(0, 3840, kHold)}));
    // The up strum inside the hold gives way to the hold's own attack.
    EXPECT_EQ(onsets(*score),
              (std::vector<std::uint64_t>{0, 3840, 5760, 7680, 9600, 11520, 13440}));
    // The held C rings to the G's preparation: 143 ticks before 3840.
    ASSERT_GE(score->notes.size(), 5u);
    // The five strings of the C struck at tick 0 all end together at 3840 - 143 = 3697, before the
    // hold itself ends.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(score->notes[i].end_tick, 3697u) << i;
    EXPECT_TRUE(check_stored_admission(*score).has_value());
    EXPECT_GOLDEN("c/arranger-core/tests/golden/controlled_guitar_hold.txt", listing(*score));
    // Composing again gives an equal score.
    EXPECT_EQ(compose(p), score);
}

TEST(ControlledGuitar, BandRetriesWithTheTemplateFallback) {
    Performance p;
    p.song.playback_instructions = {comping(7680, 11520, kHold)};
    // The picked A's first captured gesture sounds its lowest string alone.
    p.fallback = false;
    // With the fallback off, the hold needs a complete captured chord attack to copy. A single
    // string is not one, so composing stops instead of striking a partial chord.
    EXPECT_EQ(error_text(p),
              "guitar source composition: controlled source span lacks its complete captured "
              "chord-entry template");
    bool fell_back = false;
    const auto score = band_finish(p, fell_back);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_TRUE(fell_back);
    // The hold's attack on the A is struck from the captured chord entry:
    // every sounding string, keyed after captured entry 0 of its source.
    const auto attack = std::find_if(score->gestures.begin(), score->gestures.end(),
                                     [](const GuitarGesture& g) { return g.onset_tick == 7680; });
    // This has to be an ASSERT, since the loop below dereferences attack.
    ASSERT_NE(attack, score->gestures.end());
    std::vector<std::uint64_t> keys;
    // Note keys serve as indexes into notes here, which requires that a composed score numbers its
    // notes by position.
    for (const std::uint64_t k : attack->note_keys) keys.push_back(score->notes[k].source_key);
    // The attack has no captured notes of its own to name, so its keys start from this base, far
    // above the small keys of captured notes. The offsets 1 to 5 stand for the five strings
    // struck.
    const std::uint64_t base = std::uint64_t{1} << 52;
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{base + 1, base + 2, base + 3, base + 4, base + 5}));
    // No captured strum is re-placed inside the hold, and the picked G keeps
    // its single-string first pick.
    EXPECT_EQ(onsets(*score),
              (std::vector<std::uint64_t>{0, 1920, 3840, 5760, 7680, 11520, 13440}));
    EXPECT_TRUE(check_stored_admission(*score).has_value());
    EXPECT_GOLDEN("c/arranger-core/tests/golden/controlled_guitar_fallback.txt", listing(*score));
    // Turning the fallback on from the start gives the same score as the retry, so the failed
    // first attempt leaves nothing behind.
    p.fallback = true;
    EXPECT_EQ(compose(p), score);
}

TEST(ControlledGuitar, SilenceOnly) {
    // Over silent sources: no rest spans, the Silence controls as instructions.
    Song silent;
    silent.name = "Silent";
    silent.length_ticks = 7680;
    silent.chords = {chord("n1", "N.C.", 0, 7680)};
    const auto source = plan_silent_guitar(silent, kCatalogGuitarPolicy, 0);
    ASSERT_TRUE(source.has_value()) << source.error().to_string();
    // The first two silences touch at 1920 and come out as one, 960 to 2880. The third starts at
    // 3840, after a gap of 960 ticks, and stays separate.
    silent.playback_instructions = {comping(960, 1920, kSilence), comping(1920, 2880, kSilence),
                                    comping(3840, 4800, kSilence)};
    const CapturedSourceScores sources{{"silent", {*source, 0, 7680}}};
    const PerformedPart whole[] = {occurrence("silent", 0, 7680, 0)};
    // The looping flag is on and is read back from the witness as 1. The fallback can stay off
    // because silence strikes no chord and needs no template.
    const auto score = compose_controlled_guitar(silent, sources, whole, true, false);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->spans, (std::vector<TickSpan>{{0, 7680, kSpanNoChord}}));
    EXPECT_EQ(score->instructions,
              (std::vector<PlaybackInstruction>{comping(960, 2880, kSilence),
                                                comping(3840, 4800, kSilence)}));
    EXPECT_EQ(score->schema_revision, kGuitarSchemaInstructions);
    EXPECT_EQ(score->witness.looping, 1);
    EXPECT_TRUE(check_stored_admission(*score).has_value());

    // Over a disabled source every disabled stretch becomes Silence, also
    // where no instruction lies.
    Performance p;
    // The silence ends at 9600, but the source under it is disabled up to 15360. The instruction
    // grows to the whole stretch, while the rest span keeps the written 7680 to 9600.
    p.song.playback_instructions = {comping(7680, 9600, kSilence)};
    // Dropping the score but keeping the map entry makes the source disabled; an id missing from
    // the map would be an error instead.
    p.sources["picked"].score.reset();
    const auto rested = compose(p);
    ASSERT_TRUE(rested.has_value()) << rested.error().to_string();
    EXPECT_EQ(rested->instructions,
              (std::vector<PlaybackInstruction>{comping(7680, 15360, kSilence)}));
    EXPECT_EQ(rested->spans, (std::vector<TickSpan>{{7680, 15360, kSpanDisabledSource},
                                                    {7680, 9600, kSpanCompingRest}}));
    // The four strums of the first source are all that is left to play.
    EXPECT_EQ(rested->gestures.size(), 4u);
}

TEST(ControlledGuitar, SeamlessOccurrencesMerge) {
    // The strummed source cut at 1944, inside its up strum (1920..1968),
    // and played on without a seam: one occurrence, the strum kept.
    Performance p;
    // The first two parts meet at 1944 in both source and output, so the source is read on without
    // a jump. Treated as separate pieces, the first would end in the middle of the sweep.
    p.occurrences = {occurrence("strummed", 0, 1944, 0), occurrence("strummed", 1944, 7680, 1944),
                     occurrence("picked", 7680, 15360, 7680)};
    // The hold on the G bar removes the up strum at 5760, which is why the onsets go from 3840
    // straight to 7680.
    p.song.playback_instructions = {comping(3840, 7680, kHold)};
    p.fallback = true;
    const auto score = compose(p);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(onsets(*score),
              (std::vector<std::uint64_t>{0, 1920, 3840, 7680, 9600, 11520, 13440}));
    // With a seam at the cut the strum would be cut.
    p.occurrences[1] = occurrence("strummed", 1944, 7680, 1944);
    // The source now resumes at 1945 while the output resumes at 1944. With the output end moved
    // to 7679, both lengths are 5735, so the part is even in itself, but tick 7679 is left
    // uncovered before the picked part at 7680.
    p.occurrences[1].source_start = 1945;
    p.occurrences[1].performance_end = 7679;
    EXPECT_EQ(error_text(p),
              "guitar source composition: controlled fragments must each preserve their bounded "
              "equal-length source/output mapping");
}

TEST(ControlledGuitar, OmissionsInsideControlsDisappear) {
    Performance p;
    p.fallback = true;
    Builder b = strummed_builder();
    // The hold set below ends at 3840, with one omission on each side. The one at 1000 lies inside
    // and vanishes; the one at 5000 lies outside, stays, and is renamed from chord-2 to the
    // performed p2.
    b.score.witness.omissions = {{"chord-1", "a fill left out", 1000},
                                 {"chord-2", "a turnaround left out", 5000}};
    p.sources["strummed"].score = b.admitted();
    p.song.playback_instructions = {comping(0, 3840, kHold)};
    const auto score = compose(p);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->witness.omissions,
              (std::vector<OptionalOmission>{{"p2", "a turnaround left out", 5000}}));
}

TEST(ControlledGuitar, Messages) {
    struct Case {
        const char* name;
        std::function<void(Performance&)> mutate;
        std::string expected;
    };
    const std::string reinterpret =
        "guitar control: performed guitar controls require ordinary captured catalog sources; "
        "standalone controlled scores and legacy locks are not reinterpreted";
    const std::vector<Case> cases = {
        {"a policy-1 source",
         [](Performance& p) {
             // The replacement differs in policy: it is made under the strum policy, while
             // controls take catalog sources.
             p.sources["strummed"].score = two_bars(kStrumGuitarPolicy).admitted();
         },
         reinterpret},
        {"a source with controls",
         [](Performance& p) {
             // The source becomes a controlled score in its own right. Its silence is not merged
             // with the song's controls; the whole source is refused.
             GuitarScore& s = p.strummed();
             s.schema_revision = kGuitarSchemaInstructions;
             s.instructions = {comping(0, 960, kSilence)};
         },
         reinterpret},
        {"257 sources",
         [](Performance& p) {
             // 255 extras together with strummed and picked make 257.
             for (int i = 0; i < 255; ++i) {
                 p.sources[fmt::format("x{:03}", i)] = CapturedSourceScore{std::nullopt, 0, 1};
             }
         },
         "guitar bounded preparation: controlled source/occurrence capacity"},
        {"4097 occurrences", [](Performance& p) { p.occurrences.resize(4097); },
         "guitar bounded preparation: controlled source/occurrence capacity"},
        {"an uncaptured source", [](Performance& p) { p.occurrences[1].section_id = "bridge"; },
         "guitar source composition: uncaptured controlled guitar segment source"},
        {"a gap between occurrences",
         [](Performance& p) {
             // Start and end move together, so the lengths still agree and the one-tick gap at
             // 7680 is what is refused.
             p.occurrences[1].performance_start += 1;
             p.occurrences[1].performance_end += 1;
         },
         "guitar source composition: controlled fragments must each preserve their bounded "
         "equal-length source/output mapping"},
        {"a hold over a disabled source is silent",
         [](Performance& p) {
             // With its score gone the source has nothing to strike. The hold is still accepted
             // and does not raise the template error.
             p.sources["strummed"].score.reset();
             p.song.playback_instructions.push_back(comping(0, 960, kHold));
         },
         ""},
        {"a picked chord after a rest without a strum of its own",
         [](Performance& p) { p.song.playback_instructions.push_back(comping(0, 9700, kSilence)); },
         "guitar source composition: uncontrolled picked span has no captured attack"},
        {"a tempo outside the song model", [](Performance& p) { p.song.tempo_bpm = 400.0f; },
         "guitar song: invalid song model: tempo 400 must be finite and in 20..=320 BPM"},
    };
    for (const Case& c : cases) {
        Performance p;
        // The fallback does not help a span outside the controls. In the picked case the silence
        // ends at 9700, after the attack at 9600, and the next one comes at 11520 with another
        // chord, so the rest of the A has no captured attack.
        p.fallback = true;
        // The shared shot makes sure that a control is present even when the mutation adds none.
        // Cases that use push_back add an earlier control behind it, so their list is not in tick
        // order.
        p.song.playback_instructions = {comping(11520, 12000, kShot)};
        c.mutate(p);
        EXPECT_EQ(error_text(p), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace arranger
