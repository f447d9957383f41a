/*
 * Checks how guitar playback controls are laid over a two-bar chord score. The first stage merges
 * the song's comping instructions and the score's silent spans into one list of controls; the
 * second rebuilds the score's entries, roles and spans from such a list. The second stage is fed
 * hand-written lists rather than the first stage's output, so a failure points to one stage. The
 * last test covers the interval helpers alone, without a score.
 */
#include "arranger/strum/planner/compose/controls/timeline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlled_fixture.hpp"

namespace arranger {
namespace {

using namespace controlled_fixture;

using Controls = std::vector<PlaybackInstruction>;

// An assembled guitar of two bars: C then G, with the given silences.
GuitarScore assembled(std::vector<TickSpan> spans = {}) {
    Builder b(kCatalogGuitarPolicy);
    // Bar one is [0, 3840) and bar two [3840, 7680); the ticks expected in the tests follow from
    // these. Silences leave both chords in place, so a test that wants a stretch without harmony
    // has to drop the entry itself.
    b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    b.score.spans = std::move(spans);
    return b.score;
}

Song song_with(Controls instructions) {
    Song song;
    song.name = "Controlled";
    song.length_ticks = 7680;
    song.playback_instructions = std::move(instructions);
    return song;
}

std::expected<Controls, GuitarCaptureError> resolve(Controls instructions,
                                                    std::vector<TickSpan> spans = {}) {
    return resolve_guitar_controls(song_with(std::move(instructions)), assembled(std::move(spans)));
}

TEST(ControlTimeline, ResolvedActions) {
    struct Case {
        const char* name;
        Controls instructions;
        std::vector<TickSpan> spans;
        Controls expected;
    };
    // What follows a silence depends on the action it cut. With a rest at 960 to 1920, a hold over
    // 0 to 3840 ends in Suppress, because a cut strike does not sound again, while a restrike
    // resumes as Restrike. Neighbouring results are joined: the suppressed end of a hold (1200 to
    // 1920) and its continuation (1920 to 3840) give one Suppress, and the silences 3840 to 5760
    // and 5000 to 7680 give one Silence. N.C. and preparation spans produce none.
    const std::vector<Case> cases = {
        {"a hold over two chords is one record",
         {comping(0, 7680, kHold)},
         {},
         {comping(0, 7680, kHold)}},
        {"a hold cut by a rest",
         {comping(0, 3840, kHold)},
         {{960, 1920, kSpanCompingRest}},
         {comping(0, 960, kHold), comping(960, 1920, kSilence), comping(1920, 3840, kSuppress)}},
        {"a hold cut by a disabled source",
         {comping(0, 3840, kHold)},
         {{960, 1920, kSpanDisabledSource}},
         {comping(0, 960, kHold), comping(960, 1920, kSilence), comping(1920, 3840, kSuppress)}},
        {"a restrike cut by a rest",
         {comping(0, 3840, kRestrike)},
         {{960, 1920, kSpanCompingRest}},
         {comping(0, 960, kRestrike), comping(960, 1920, kSilence),
          comping(1920, 3840, kRestrike)}},
        {"a shot cut by a rest",
         {comping(0, 3840, kShot)},
         {{960, 1920, kSpanCompingRest}},
         {comping(0, 960, kShot), comping(960, 1920, kSilence), comping(1920, 3840, kSuppress)}},
        {"a hold cut by a chord boundary continues",
         {comping(1920, 5760, kHold)},
         {{3000, 3840, kSpanPreparation}},
         {comping(1920, 5760, kHold)}},
        {"a continuation after a hold cut by a rest suppresses",
         {comping(0, 1920, kHold), comping(1920, 3840, kHoldContinuation)},
         {{960, 1200, kSpanCompingRest}},
         {comping(0, 960, kHold), comping(960, 1200, kSilence), comping(1200, 3840, kSuppress)}},
        {"a new hold after a cut hold strikes again",
         {comping(0, 1920, kHold), comping(1920, 3840, kHold)},
         {{960, 1200, kSpanCompingRest}},
         {comping(0, 960, kHold), comping(960, 1200, kSilence), comping(1200, 1920, kSuppress),
          comping(1920, 3840, kHold)}},
        {"silences become Silence also outside instructions",
         {comping(0, 960, kShot)},
         {{3840, 5760, kSpanDisabledSource}, {5000, 7680, kSpanCompingRest}},
         {comping(0, 960, kShot), comping(3840, 7680, kSilence)}},
        {"no instructions, no silences", {}, {{0, 960, kSpanNoChord}}, {}},
        {"other parts are not read", {{0, 960, kHold, InstructionPart::Drums}}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto resolved = resolve(c.instructions, c.spans);
        ASSERT_TRUE(resolved.has_value()) << c.name << ": " << resolved.error().to_string();
        EXPECT_EQ(*resolved, c.expected) << c.name;
    }
    // Both instructions claim 960 to 1920. Such an overlap is refused rather than settled by
    // order; only the error's kind is pinned, not its text.
    const auto overlapping = resolve({comping(0, 1920, kHold), comping(960, 2880, kShot)});
    ASSERT_FALSE(overlapping.has_value());
    EXPECT_EQ(overlapping.error().kind, GuitarCaptureError::Kind::SourceComposition);
}

std::expected<ControlledHarmony, GuitarCaptureError> harmony(Controls controls,
                                                             std::vector<TickSpan> spans = {}) {
    // Hands the controls over as written, with no resolving step, so a caller has to list Silence
    // and Suppress records itself.
    return build_controlled_harmony(assembled(std::move(spans)), controls);
}

struct Piece {
    std::string identity;
    std::uint64_t start;
    std::uint64_t end;
    // Index of the chord in the score before the controls: 0 for chord-1, 1 for chord-2. Two
    // pieces cut from one chord share it.
    std::uint64_t source;

    bool operator==(const Piece&) const = default;
};

std::vector<Piece> pieces(const ControlledHarmony& h) {
    std::vector<Piece> out;
    // The two vectors are parallel, so source_entries must be at least as long as entries.
    for (std::size_t i = 0; i < h.entries.size(); ++i) {
        out.push_back({h.entries[i].identity, h.entries[i].start_tick, h.entries[i].end_tick,
                       h.source_entries[i]});
    }
    return out;
}

TEST(ControlTimeline, HarmonyUnderControls) {
    // A hold over both chords keeps the C for the whole span.
    const auto held = harmony({comping(0, 7680, kHold)});
    ASSERT_TRUE(held.has_value()) << held.error().to_string();
    EXPECT_EQ(pieces(*held), (std::vector<Piece>{{"chord-1", 0, 7680, 0}}));
    EXPECT_EQ(held->roles.size(), 1u);
    EXPECT_TRUE(held->spans.empty());

    // A continuation after a hold ending at its start continues that chord.
    const auto continued =
        harmony({comping(1920, 3840, kHold), comping(3840, 5760, kHoldContinuation)});
    ASSERT_TRUE(continued.has_value()) << continued.error().to_string();
    // The strike at 1920 splits chord-1 although the chord does not change. Hold and continuation
    // then form one entry that runs past the chord change at 3840, and chord-2 starts only where
    // the controls end, at 5760.
    EXPECT_EQ(pieces(*continued), (std::vector<Piece>{{"chord-1", 0, 1920, 0},
                                                      {"chord-1", 1920, 5760, 0},
                                                      {"chord-2", 5760, 7680, 1}}));

    // A silence clears the strike: the rest of a cut hold sounds nothing.
    const auto cut = harmony(
        {comping(0, 960, kHold), comping(960, 1920, kSilence), comping(1920, 3840, kSuppress)});
    ASSERT_TRUE(cut.has_value()) << cut.error().to_string();
    EXPECT_EQ(pieces(*cut),
              (std::vector<Piece>{{"chord-1", 0, 960, 0}, {"chord-2", 3840, 7680, 1}}));
    // Only the Silence leaves a span. The suppressed ticks 1920 to 3840 have neither an entry nor
    // a span.
    EXPECT_EQ(cut->spans, (std::vector<TickSpan>{{960, 1920, kSpanCompingRest}}));

    // Rests: a disabled source, a Silence control, N.C. without harmony.
    GuitarScore silent_end =
        assembled({{3840, 5760, kSpanDisabledSource}, {5760, 7680, kSpanNoChord}});
    // Removes chord-2, so that the two silent spans alone account for bar two.
    silent_end.entries.pop_back();
    const Controls silence{comping(960, 1920, kSilence)};
    const auto rests = build_controlled_harmony(silent_end, silence);
    ASSERT_TRUE(rests.has_value()) << rests.error().to_string();
    EXPECT_EQ(rests->spans, (std::vector<TickSpan>{{960, 1920, kSpanCompingRest},
                                                   {3840, 5760, kSpanDisabledSource},
                                                   {5760, 7680, kSpanNoChord}}));
    // chord-1 returns at 1920 because no Suppress follows the silence, unlike in the cut hold
    // above.
    EXPECT_EQ(pieces(*rests),
              (std::vector<Piece>{{"chord-1", 0, 960, 0}, {"chord-1", 1920, 3840, 0}}));
}

TEST(ControlTimeline, HarmonyMessages) {
    const std::string hold =
        "guitar control: a performed hold continuation has no captured preceding strike";
    const std::string fingering =
        "guitar control: an instruction strike needs its captured concrete guitar fingering";
    struct Case {
        const char* name;
        Controls controls;
        std::string expected;
    };
    // In these rows a continuation passes only if a hold ends exactly where it starts: both at 960
    // is accepted, while an end at 960 and a start at 1920 leave a gap. A shot or a silence that
    // touches the start does not count.
    const std::vector<Case> cases = {
        {"a continuation first in the song", {comping(0, 960, kHoldContinuation)}, hold},
        {"a continuation after a gap",
         {comping(0, 960, kHold), comping(1920, 2880, kHoldContinuation)},
         hold},
        {"a continuation after a shot",
         {comping(0, 960, kShot), comping(960, 1920, kHoldContinuation)},
         hold},
        {"a continuation after a silence",
         {comping(0, 960, kHold), comping(960, 1920, kSilence),
          comping(1920, 2880, kHoldContinuation)},
         hold},
        {"a continuation after a hold",
         {comping(0, 960, kHold), comping(960, 1920, kHoldContinuation)},
         ""},
    };
    for (const Case& c : cases) {
        const auto built = harmony(c.controls);
        // Success maps to the empty string, so one comparison covers rows that pass and rows that
        // fail.
        EXPECT_EQ(built ? std::string() : built.error().to_string(), c.expected) << c.name;
    }
    // A hold whose start lies on N.C. has no fingering to strike.
    GuitarScore no_chord = assembled({{3840, 7680, kSpanNoChord}});
    no_chord.entries.pop_back();
    const Controls on_nc{comping(3840, 7680, kHold)};
    const auto refused = build_controlled_harmony(no_chord, on_nc);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), fingering);
}

TEST(ControlTimeline, RolesAreRenumberedInFirstUse) {
    GuitarScore two_roles = assembled();
    two_roles.roles.push_back(two_roles.roles[0]);
    two_roles.roles[1].configuration.playing_mode = 3;
    // The first chord now uses role 1 and the second still uses role 0. Numbering by first use
    // swaps them, and the entries' indices have to be rewritten to match the new table.
    two_roles.entries[0].role_index = 1;
    const Controls controls{comping(3840, 7680, kShot)};
    const auto built = build_controlled_harmony(two_roles, controls);
    ASSERT_TRUE(built.has_value()) << built.error().to_string();
    ASSERT_EQ(built->roles.size(), 2u);
    EXPECT_EQ(built->roles[0].configuration.playing_mode, 3);
    EXPECT_EQ(built->entries[0].role_index, 0u);
    EXPECT_EQ(built->entries[1].role_index, 1u);
}

TEST(ControlTimeline, TickInIntervals) {
    // Intervals include their start and exclude their end, so 10 and 30 are outside while 29 is
    // inside.
    const TickIntervals intervals{{0, 10}, {20, 30}};
    EXPECT_TRUE(tick_in_intervals(intervals, 0));
    EXPECT_FALSE(tick_in_intervals(intervals, 10));
    EXPECT_TRUE(tick_in_intervals(intervals, 29));
    EXPECT_FALSE(tick_in_intervals(intervals, 30));
    EXPECT_FALSE(tick_in_intervals({}, 0));
    // A span's third value is a bit position in the mask, and the spans need not be sorted. 0b1100
    // selects 2 and 3: 0 to 10, 5 to 25 and 20 to 30 join into 0 to 30. 0b0100 drops the last of
    // these, leaving 0 to 25.
    const std::vector<TickSpan> spans{{20, 30, 3}, {0, 10, 2}, {5, 25, 2}, {40, 50, 1}};
    EXPECT_EQ(merge_span_intervals(spans, 0b1100), (TickIntervals{{0, 30}}));
    EXPECT_EQ(merge_span_intervals(spans, 0b0100), (TickIntervals{{0, 25}}));
}

}  // namespace
}  // namespace arranger
