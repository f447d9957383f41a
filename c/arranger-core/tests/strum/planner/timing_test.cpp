#include "arranger/strum/planner/timing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "arranger/accompaniment/generate/engine/draws.hpp"

namespace arranger {
namespace {

using fret::StringState;
using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(CompingAction, BytesAboveFiveCarryNoStroke) {
    EXPECT_EQ(comping_action(0), CompingAction::HoldContinuation);
    EXPECT_EQ(comping_action(3), CompingAction::Silence);
    EXPECT_EQ(comping_action(5), CompingAction::Restrike);
    EXPECT_EQ(comping_action(6), std::nullopt);
    EXPECT_EQ(comping_action(255), std::nullopt);
}

StyleManifest with_maximum(float maximum) {
    StyleManifest manifest;
    manifest.maximum_bpm = maximum;
    return manifest;
}

TEST(RoleTempoCeiling, CapsByTimeMode) {
    struct Case {
        float maximum;
        std::uint8_t time_mode;
        float ceiling;
    };
    const Case cases[] = {
        {200.0f, kTimeModeNormal, 200.0f},
        {200.0f, kTimeModeHalf, 200.0f},    // cap 640
        {200.0f, kTimeModeDouble, 160.0f},  // cap 160
        {150.0f, kTimeModeDouble, 150.0f},
        {400.0f, kTimeModeNormal, 320.0f},
        {700.0f, kTimeModeHalf, 640.0f},
        {400.0f, kTimeModeNotApplicable, 320.0f},  // read as normal time
        {kNaN, kTimeModeNormal, 320.0f},
        {kNaN, kTimeModeHalf, 640.0f},
        {kNaN, kTimeModeDouble, 160.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(role_tempo_ceiling(with_maximum(c.maximum), c.time_mode), c.ceiling)
            << c.maximum << " mode " << int{c.time_mode};
    }
}

GuitarScore score_with_roles(std::uint32_t policy,
                             std::vector<std::pair<float, std::uint8_t>> roles) {
    GuitarScore score;
    score.tempo = 97.0f;
    score.policy_revision = policy;
    for (const auto& [maximum, mode] : roles) {
        GuitarRole role;
        role.manifest.maximum_bpm = maximum;
        role.time_mode = mode;
        score.roles.push_back(role);
    }
    return score;
}

TEST(PhysicalPlanningTempo, LeastRoleCeiling) {
    EXPECT_EQ(physical_planning_tempo(score_with_roles(2, {})), 97.0f);
    EXPECT_EQ(physical_planning_tempo(score_with_roles(1, {})), 97.0f);
    // Revision 2 caps by time mode; revision 1 takes the maximum tempo alone.
    EXPECT_EQ(physical_planning_tempo(score_with_roles(2, {{200.0f, kTimeModeDouble}})), 160.0f);
    EXPECT_EQ(physical_planning_tempo(score_with_roles(1, {{200.0f, kTimeModeDouble}})), 200.0f);
    EXPECT_EQ(physical_planning_tempo(score_with_roles(2, {{500.0f, kTimeModeHalf}})), 500.0f);
    EXPECT_EQ(physical_planning_tempo(score_with_roles(2, {{700.0f, kTimeModeHalf}})), 640.0f);
    EXPECT_EQ(physical_planning_tempo(
                  score_with_roles(2, {{240.0f, kTimeModeNormal}, {180.0f, kTimeModeNormal}})),
              180.0f);
    // NaN operands give way, in either place.
    EXPECT_EQ(physical_planning_tempo(
                  score_with_roles(1, {{kNaN, kTimeModeNormal}, {180.0f, kTimeModeNormal}})),
              180.0f);
    EXPECT_EQ(physical_planning_tempo(
                  score_with_roles(1, {{180.0f, kTimeModeNormal}, {kNaN, kTimeModeNormal}})),
              180.0f);
    EXPECT_EQ(physical_planning_tempo(score_with_roles(2, {{kNaN, kTimeModeDouble}})), 160.0f);
    EXPECT_TRUE(std::isnan(physical_planning_tempo(score_with_roles(1, {{kNaN, 0}}))));
}

constexpr HandBounds kBounds{60, 6, 45, 3, 18, 8, 8};

struct Grip {
    fret::Fingering states;
    StringPitches pitches;
};

Grip grip(std::initializer_list<std::pair<int, int>> frets) {
    // Each pair is (string, fret); fret 0 open; other strings muted.
    Grip g{};
    const std::uint8_t open[6] = {40, 45, 50, 55, 59, 64};
    for (const auto& [string, fret] : frets) {
        g.states[string] =
            fret == 0 ? StringState::open() : StringState::fretted(static_cast<std::uint8_t>(fret));
        g.pitches[string] = static_cast<std::uint8_t>(open[string] + fret);
    }
    return g;
}

PreparationRequirement prepare(const Grip& a, const Grip& b) {
    return chord_change_preparation(a.states, a.pitches, b.states, b.pitches, kBounds);
}

TEST(ChordChangePreparation, Rules) {
    const Grip c_major = grip({{1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}});
    EXPECT_EQ(prepare(c_major, c_major), (PreparationRequirement{0, 0, 0}));
    // An open string that becomes muted changes no fretting.
    Grip muted_top = c_major;
    muted_top.states[5] = StringState::muted();
    muted_top.pitches[5].reset();
    EXPECT_EQ(prepare(c_major, muted_top), (PreparationRequirement{0, 0, 0}));
    // Fretted at 2 and 3 to fretted at 3 on the first string alone: 2 + 1
    // changes, shift 1: 18 + 24 + 8.
    EXPECT_EQ(prepare(grip({{2, 2}, {3, 3}}), grip({{2, 3}})), (PreparationRequirement{50, 1, 3}));
    // Placing fingers on an open grip: no shift without fretted strings on
    // both sides, but the fixed part is due.
    EXPECT_EQ(prepare(grip({{0, 0}, {5, 0}}), grip({{1, 2}, {2, 2}})),
              (PreparationRequirement{8 * 2 + 8, 0, 2}));
    // A fretted string that keeps its fret changes nothing; the lowest
    // fretted frets set the shift (5 to 1: 4 frets).
    EXPECT_EQ(prepare(grip({{1, 5}, {2, 7}}), grip({{1, 5}, {3, 1}})),
              (PreparationRequirement{18 * 4 + 8 * 2 + 8, 4, 2}));
    // Same states but another pitch (a retuned string) is not identical, yet
    // changes no fretting.
    Grip retuned = c_major;
    retuned.pitches[5] = 65;
    EXPECT_EQ(prepare(c_major, retuned), (PreparationRequirement{0, 0, 0}));
}

TEST(ChordChangePreparation, UsesTheBoundsOfTheLeftRole) {
    const HandBounds slow{60, 6, 45, 3, 80, 30, 50};
    const Grip a = grip({{2, 2}, {3, 3}});
    const Grip b = grip({{2, 3}});
    EXPECT_EQ(chord_change_preparation(a.states, a.pitches, b.states, b.pitches, slow).milliseconds,
              80u + 90u + 50u);
    GuitarConfiguration configuration;
    EXPECT_EQ(hand_bounds(configuration), kBounds);
}

TEST(HandBoundTicks, CeilingAtThePlanningTempo) {
    // ceil(ms x tempo x ticks per quarter / 60000), saturating.
    EXPECT_EQ(ms_to_ticks_ceil(60, 200.0f, 960), 192u);
    EXPECT_EQ(ms_to_ticks_ceil(45, 120.0f, 960), 87u);  // 86.4
    const Grip a = grip({{2, 2}, {3, 3}});
    const Grip b = grip({{2, 3}});
    const auto change = prepare(a, b);
    EXPECT_EQ(ms_to_ticks_ceil(static_cast<double>(change.milliseconds), 160.0f, 960), 128u);
    EXPECT_EQ(ms_to_ticks_ceil(50, kNaN, 960), 0u);
    EXPECT_EQ(ms_to_ticks_ceil(1e300, 320.0f, 9600), std::numeric_limits<std::uint64_t>::max());
}

PlaybackInstruction comp(std::uint64_t start, std::uint64_t end, std::uint8_t action) {
    return {start, end, action, InstructionPart::Comping};
}

TEST(SweepRespectsInstructions, Cases) {
    const std::vector<PlaybackInstruction> controls = {
        comp(960, 1920, 1),   // Hold
        comp(1920, 2880, 2),  // SuppressAttacks
        comp(3840, 4800, 4),  // Shot
        comp(4800, 5760, 5),  // Restrike
        comp(6000, 6500, 3),  // Silence
    };
    struct Case {
        std::uint64_t onset, last_onset;
        bool respects;
    };
    const Case cases[] = {
        {960, 1000, true},    // at a hold's start, inside it
        {961, 1000, false},   // one tick later inside the hold
        {960, 1920, false},   // reaches the hold's end
        {900, 960, false},    // starts before a control and reaches it
        {900, 959, true},     // ends before it
        {0, 30, true},        // before every control
        {1920, 1930, false},  // at a suppressing control's start
        {3840, 3850, true},   // shot
        {4800, 4810, true},   // restrike
        {6000, 6010, false},  // silence
        {2880, 2890, true},   // between controls: the end is exclusive
        {6500, 9000, true},   // after every control
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sweep_respects_instructions(controls, c.onset, c.last_onset), c.respects)
            << c.onset << ".." << c.last_onset;
    }
    EXPECT_TRUE(sweep_respects_instructions({}, 5, 500));
    // An action byte without a stroke never admits a strum inside it.
    const std::vector<PlaybackInstruction> odd = {comp(0, 960, 6)};
    EXPECT_FALSE(sweep_respects_instructions(odd, 0, 10));
}

TEST(HoldChainEnd, Chains) {
    const std::vector<PlaybackInstruction> controls = {
        comp(0, 480, 1),     comp(480, 960, 0),   comp(960, 1440, 0),  // chain to 1440
        comp(1920, 2400, 1), comp(2401, 2880, 0),                      // gap ends it
        comp(2880, 3000, 4), comp(3000, 3100, 0),                      // not a hold
        comp(3840, 4320, 1), comp(4320, 4800, 2),                      // other action stops
    };
    EXPECT_EQ(hold_chain_end(controls, 0), 1440u);
    EXPECT_EQ(hold_chain_end(controls, 1920), 2400u);
    EXPECT_EQ(hold_chain_end(controls, 2880), std::nullopt);
    EXPECT_EQ(hold_chain_end(controls, 3840), 4320u);
    EXPECT_EQ(hold_chain_end(controls, 480), std::nullopt);  // a continuation, not a hold
    EXPECT_EQ(hold_chain_end(controls, 1), std::nullopt);
    EXPECT_EQ(hold_chain_end(controls, 9000), std::nullopt);
}

}  // namespace
}  // namespace arranger
