// The control lane: how comping controls project the song's harmony, which
// controls fail, and the merge of their strikes into the planned strokes.
#include "arranger/strum/planner/catalog/controls/lane.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../planning/song_fixture.hpp"
#include "arranger/strum/planner/catalog/builder.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;
using song_fixture::chart;
using A = CompingAction;

// Checks the lane from three sides: the harmony it projects from a song and its controls, the
// strokes that result when its strikes are merged into a plan, and the complete score planned with
// it. A song's first comping control other than Silence triggers the lane, which then reads the
// rest of the controls from the same song. Projected chords get names of their own, and an
// identity map leads back to the authored chords. The full planning test checks that these inner
// names do not reach the score.
PlaybackInstruction control(std::uint64_t start, std::uint64_t end, A action) {
    return {start, end, static_cast<std::uint8_t>(action), InstructionPart::Comping};
}

// G over the first bar, D over the second.
sequencer::Song two_chords(std::vector<PlaybackInstruction> controls, std::uint64_t length = 7680) {
    sequencer::Song song = chart({{"G", 0, 3840}, {"D", 3840, 3840}}, length);
    song.playback_instructions = std::move(controls);
    return song;
}

// (start, length, song chord) of every projected chord, in order.
struct Projected {
    std::uint64_t start;
    std::uint64_t length;
    std::string from;
    bool operator==(const Projected&) const = default;
};

// The projected names are numbered from 0 in order, and at() throws if one is missing from the
// map, so a broken map cannot pass unnoticed.
std::vector<Projected> projected(const ControlLane& lane) {
    std::vector<Projected> out;
    for (std::size_t i = 0; i < lane.song.chords.size(); ++i) {
        const sequencer::SongChord& chord = lane.song.chords[i];
        EXPECT_EQ(chord.id, "guitar-control-" + std::to_string(i));
        out.push_back({chord.start_tick, chord.length_ticks, lane.identity_map.at(chord.id)});
    }
    return out;
}

// Picks the trigger as the first comping control that is not Silence (action 3). A song holding
// only silences has none, which counts as a failure of the test itself.
std::expected<ControlLane, GuitarCaptureError> lane_of(const sequencer::Song& song) {
    for (const PlaybackInstruction& i : song.playback_instructions) {
        if (i.part == InstructionPart::Comping && i.action != 3) return build_control_lane(song, i);
    }
    ADD_FAILURE() << "no trigger";
    return std::unexpected(GuitarCaptureError::control("no trigger"));
}

TEST(ControlLane, ProjectedHarmony) {
    struct Case {
        const char* name;
        std::vector<PlaybackInstruction> controls;
        std::vector<Projected> chords;
    };
    // Each chord is a start, a length and its source. A hold from 1920 to 5760 gives the first
    // chord 3840 ticks and leaves D 7680 - 5760 = 1920. A shot opens a new projected chord at its
    // start but does not split at its end, so one at 4800 runs on for 2880 ticks. Suppression
    // splits nothing, and Silence removes its range.
    const std::vector<Case> cases{
        {"hold inside a chord strikes it",
         {control(960, 1920, A::Hold)},
         {{0, 960, "chord-1"}, {960, 2880, "chord-1"}, {3840, 3840, "chord-2"}}},
        {"hold over two chords keeps the first",
         {control(1920, 5760, A::Hold)},
         {{0, 1920, "chord-1"}, {1920, 3840, "chord-1"}, {5760, 1920, "chord-2"}}},
        {"hold continuation continues its hold",
         {control(960, 1920, A::Hold), control(1920, 4800, A::HoldContinuation)},
         {{0, 960, "chord-1"}, {960, 3840, "chord-1"}, {4800, 2880, "chord-2"}}},
        {"suppressed attacks keep the sounding chord",
         {control(960, 1920, A::SuppressAttacks)},
         {{0, 3840, "chord-1"}, {3840, 3840, "chord-2"}}},
        {"a shot and the rest of its chord",
         {control(0, 480, A::Shot)},
         {{0, 3840, "chord-1"}, {3840, 3840, "chord-2"}}},
        {"a restrike on a chord start always starts anew",
         {control(0, 960, A::Silence), control(3840, 4800, A::Restrike)},
         {{960, 2880, "chord-1"}, {3840, 3840, "chord-2"}}},
        {"silence leaves a hole",
         {control(1920, 2880, A::Silence), control(4800, 5760, A::Shot)},
         {{0, 1920, "chord-1"},
          {2880, 960, "chord-1"},
          {3840, 960, "chord-2"},
          {4800, 2880, "chord-2"}}},
    };
    for (const Case& c : cases) {
        const auto lane = lane_of(two_chords(c.controls));
        ASSERT_TRUE(lane.has_value()) << c.name << ": " << lane.error().to_string();
        EXPECT_EQ(projected(*lane), c.chords) << c.name;
        // The lane keeps the full list of controls, yet its projected song retains only the
        // silences. The other actions are already expressed as harmony there, and the stroke
        // planner refuses them.
        EXPECT_EQ(lane->controls, c.controls) << c.name;
        std::vector<PlaybackInstruction> silences;
        for (const PlaybackInstruction& i : c.controls) {
            if (i.action == 3) silences.push_back(i);
        }
        EXPECT_EQ(lane->song.playback_instructions, silences) << c.name;
    }
}

// Each song breaks one rule, and the whole message is compared, so the tests also show which rule
// was hit.
TEST(ControlLane, RefusedControls) {
    const std::string no_harmony =
        "guitar control: a guitar strike needs concrete harmony at its exact start";
    const std::string no_hold =
        "guitar control: a hold continuation requires its contiguous captured guitar strike; a "
        "clipped source cannot manufacture one";
    // G ends at 1920 and D starts at 3840, so the hold at 2000 falls between them.
    sequencer::Song gap = chart({{"G", 0, 1920}, {"D", 3840, 3840}}, 7680);
    gap.playback_instructions = {control(2000, 2500, A::Hold)};
    EXPECT_EQ(lane_of(gap).error().to_string(), no_harmony);
    // The song lasts until 9600 but its harmony stops at 7680. A chord's end is exclusive, so a
    // strike exactly there finds nothing.
    EXPECT_EQ(lane_of(two_chords({control(7680, 8000, A::Hold)}, 9600)).error().to_string(),
              no_harmony);
    // The continuation touches the earlier control at 1920, but neither a shot nor a silence opens
    // a hold that could be continued.
    for (const A before : {A::Shot, A::Silence}) {
        EXPECT_EQ(lane_of(two_chords({control(960, 1920, before),
                                      control(1920, 2880, A::HoldContinuation)}))
                      .error()
                      .to_string(),
                  no_hold);
    }
    // The right kind of control precedes, but it ends 120 ticks too soon; contiguous means the end
    // and the start are equal.
    EXPECT_EQ(
        lane_of(two_chords({control(960, 1800, A::Hold), control(1920, 2880, A::HoldContinuation)}))
            .error()
            .to_string(),
        no_hold);
    // Here a chord entry does cover the strike, but it is N.C., which gets its own message.
    sequencer::Song silent = chart({{"N.C.", 0, 3840}, {"D", 3840, 3840}}, 7680);
    silent.playback_instructions = {control(960, 1920, A::Shot)};
    EXPECT_EQ(lane_of(silent).error().to_string(),
              "guitar control: a guitar strike over N.C. must be authored as Silence, not an "
              "invented chord");
    // G runs to 4000 and overlaps D by 160 ticks.
    sequencer::Song overlapping = chart({{"G", 0, 4000}, {"D", 3840, 3840}}, 7680);
    overlapping.playback_instructions = {control(960, 1920, A::Hold)};
    const auto refused = lane_of(overlapping);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar song: controlled guitar requires ordered, nonoverlapping authored harmony");
    // Every strike starts a projected chord: 4097 shots are one too many.
    sequencer::Song shots = chart({{"G", 0, 4097 * 20}}, 4097 * 20);
    for (std::uint64_t k = 0; k < 4097; ++k) {
        shots.playback_instructions.push_back(control(k * 20, k * 20 + 10, A::Shot));
    }
    EXPECT_EQ(lane_of(shots).error().to_string(),
              "guitar bounded preparation: controlled harmonic projection capacity");
    // With the last shot gone, 4096 projected chords remain, which is the largest number accepted.
    shots.playback_instructions.pop_back();
    EXPECT_TRUE(lane_of(shots).has_value());
}

TEST(ControlLane, MergedStrikes) {
    const sequencer::Song song =
        chart({{"G", 0, 3840}, {"N.C.", 3840, 1920}, {"D", 5760, 1920}}, 7680);
    const std::vector<PlaybackInstruction> controls{
        control(0, 480, A::Shot), control(960, 1440, A::Restrike), control(1920, 2400, A::Hold),
        control(5760, 6240, A::SuppressAttacks), control(6720, 7200, A::Hold)};
    // Kind, string set and direction all differ from those of an inserted strike, so the expected
    // lists show which strokes survived and which were replaced.
    const auto stroke = [](std::uint64_t tick, std::uint8_t anchored, std::uint8_t accent) {
        CatalogStroke s;
        s.tick = tick;
        s.stroke_kind = 3;
        s.string_set = 5;
        s.direction = kUpStroke;
        s.anchored = anchored;
        s.accent = accent;
        return s;
    };
    // What a control inserts: a full down stroke with accent and anchor, whatever stroke was
    // planned at that tick.
    const auto strike = [](std::uint64_t tick) {
        CatalogStroke s;
        s.tick = tick;
        s.stroke_kind = 0;
        s.string_set = 0;
        s.direction = kDownStroke;
        s.accent = 1;
        s.anchored = 1;
        return s;
    };
    // There are two lists for three song chords because N.C. gets none; the merge has to skip it
    // when it pairs lists with chords.
    const std::vector<std::vector<CatalogStroke>> planned{
        {stroke(0, 1, 1), stroke(480, 0, 0), stroke(1000, 0, 0), stroke(2880, 0, 0)},
        {stroke(5760, 1, 1), stroke(6000, 0, 0), stroke(7440, 0, 0)},
    };
    // The shot replaces the planned stroke at 0, and 480 survives since a control's end is
    // exclusive. The restrike removes the stroke at 1000 and adds none, while the hold adds one at
    // 1920. In the second list the suppression removes 5760 and 6000, and the hold brings a strike
    // at 6720.
    const auto merged = merge_lane_strikes(controls, song.chords, planned);
    const std::vector<std::vector<CatalogStroke>> expected{
        {strike(0), stroke(480, 0, 0), strike(1920), stroke(2880, 0, 0)},
        {strike(6720), stroke(7440, 0, 0)},
    };
    EXPECT_EQ(merged, expected);
    // The result stops at the shorter of the two lists.
    EXPECT_EQ(merge_lane_strikes(controls, song.chords, {planned.data(), 1}).size(), 1u);
}

TEST(ControlLane, CatalogPlanningWithAndWithoutALane) {
    const StyleManifest manifest = builtin_manifest(StyleKind::ModernPop);
    const ChartPulse pulse{1, 0};
    // Silence alone needs no lane, so the score must equal one built with a null lane and must
    // carry no instructions, with or without a chart pulse.
    sequencer::Song rests = song_fixture::four_bars();
    rests.playback_instructions = {control(3840, 7680, A::Silence)};
    for (const std::optional<ChartPulse>& p : {std::optional<ChartPulse>{}, std::optional(pulse)}) {
        const auto score = plan_catalog_guitar(rests, manifest, {}, p);
        ASSERT_TRUE(score.has_value()) << score.error().to_string();
        EXPECT_TRUE(score->instructions.empty());
        EXPECT_EQ(score->schema_revision, p ? 3u : 1u);
        EXPECT_EQ(score->roles.front().chart_pulse, p);
        EXPECT_EQ(*score,
                  *build_catalog_guitar_score(rests, manifest, {}, kTimeModeNormal, nullptr, p));
    }

    sequencer::Song held = song_fixture::four_bars();
    // The silence now travels with the other controls, because the score stores the whole list
    // once a lane exists.
    held.playback_instructions = {control(960, 1920, A::Hold),
                                  control(1920, 2880, A::HoldContinuation),
                                  control(5760, 6720, A::Silence), control(11520, 12000, A::Shot)};
    for (const std::optional<ChartPulse>& p : {std::optional<ChartPulse>{}, std::optional(pulse)}) {
        const auto score = plan_catalog_guitar(held, manifest, {}, p);
        ASSERT_TRUE(score.has_value()) << score.error().to_string();
        // The pulse decides the revision when both features are present: 3 with it, 2 with the
        // instructions alone.
        EXPECT_EQ(score->schema_revision, p ? 3u : 2u);
        EXPECT_EQ(score->instructions, held.playback_instructions);
        // A result of 0 from rfind with position 0 means the name starts with that prefix, which
        // the lane's own names do not.
        for (const HarmonicEntry& entry : score->entries) {
            EXPECT_EQ(entry.identity.rfind("chord-", 0), 0u) << entry.identity;
        }
        // Notes hold both an index and a name for their entry; both must still agree after the
        // names are mapped back.
        for (const GuitarNote& note : score->notes) {
            EXPECT_EQ(note.entry_identity, score->entries[note.entry_index].identity);
        }
        for (const OptionalOmission& omission : score->witness.omissions) {
            EXPECT_EQ(omission.identity.rfind("chord-", 0), 0u) << omission.identity;
        }
        // The hold and the shot strike at their starts.
        for (const std::uint64_t tick : {960u, 11520u}) {
            EXPECT_TRUE(std::any_of(score->gestures.begin(), score->gestures.end(),
                                    [&](const GuitarGesture& g) { return g.onset_tick == tick; }))
                << tick;
        }
    }
}

}  // namespace
}  // namespace arranger
