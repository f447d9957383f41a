// Seams between captured sources: which occurrences hand over, how a final
// chord is shortened or thinned to make its seam, when the admission fails
// (leaving the sources as they were), and what is never touched.
#include "arranger/strum/planner/catalog/boundaries/admission.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../admission/guitar_fixture.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/timing.hpp"

namespace arranger {
namespace {

using namespace guitar_fixture;
using fret::StringState;
using sequencer::PerformedPart;

// D F# A D up the neck: the hand moves eight frets from the G grip.
Grip high_grip() {
    return {{StringState::muted(), StringState::muted(), StringState::open(),
             StringState::fretted(11), StringState::fretted(10), StringState::fretted(10)},
            {std::nullopt, std::nullopt, 50, 66, 69, 74}};
}

// G over two bars struck at 0 and (when `twice`) at 7000, the last stroke
// ringing to the end; the hand shifts at `shift_ms` per fret and the pick
// recovers in `recovery_ms`.
GuitarScore outgoing(std::uint16_t shift_ms, bool twice = true,
                     std::uint32_t policy = kCatalogGuitarPolicy, std::uint16_t recovery_ms = 45) {
    Builder b(policy, 7680);
    b.score.roles.front().configuration.shift_ms_per_fret = shift_ms;
    b.score.roles.front().configuration.pick_recovery_ms = recovery_ms;
    b.entry("chord-1", "G", g_grip(), 0, 7680);
    if (twice) b.strum(0, 0, kGDown, 3600);
    b.strum(0, 7000, kGUp, 7680);
    return b.admitted();
}

// One bar of the high grip, an ordinary strum source.
GuitarScore incoming() {
    Builder b(kStrumGuitarPolicy, 3840);
    b.entry("chord-1", "D", high_grip(), 0, 3840);
    b.strum(0, 0, {2, 3, 4, 5}, 3600);
    return b.admitted();
}

CapturedSourceScores sources(GuitarScore a, std::optional<GuitarScore> b = incoming()) {
    CapturedSourceScores map;
    map["a"] = {std::move(a), 0, 7680};
    if (b) map["b"] = {std::move(*b), 7680, 11520};
    return map;
}

PerformedPart part(std::string source, std::uint64_t from, std::uint64_t to, std::uint64_t out) {
    return {"step", std::move(source), from, to, out, out + (to - from), 0};
}

// a then b, once.
const std::vector<PerformedPart> kInOrder{part("a", 0, 7680, 0), part("b", 7680, 11520, 7680)};

// The bound the seam from the G grip into `to` leaves at 120 BPM, gap 0.
std::uint64_t seam_bound(const GuitarScore& from, const Grip& to) {
    const HarmonicEntry& g = from.entries.back();
    const auto need = chord_change_preparation(g.fingering, g.pitches, to.fingering, to.pitches,
                                               hand_bounds(from.roles.front().configuration));
    return 7680 - ms_to_ticks_ceil(static_cast<double>(need.milliseconds), 120.0f, 960);
}

TEST(BoundaryAdmission, FinalChordShortensToTheBound) {
    CapturedSourceScores map = sources(outgoing(18));
    const CapturedSourceScores before = map;
    ASSERT_TRUE(admit_source_boundaries(map, kInOrder, 11520, false, {}).has_value());
    const std::uint64_t bound = seam_bound(before.at("a").score.value(), high_grip());
    ASSERT_LT(bound, 7680u);
    ASSERT_GT(bound, 7000u + 60 + 116);
    const GuitarScore& a = map.at("a").score.value();
    ASSERT_EQ(a.gestures.size(), 2u);
    EXPECT_TRUE(a.witness.omissions.empty());
    for (std::size_t i = 0; i < a.notes.size(); ++i) {
        const GuitarNote& was = before.at("a").score->notes[i];
        const bool shortened = was.fret != 0 && was.end_tick > bound;
        EXPECT_EQ(a.notes[i].end_tick, shortened ? bound : was.end_tick) << i;
    }
    EXPECT_TRUE(check_stored_admission(a).has_value());
    EXPECT_EQ(map.at("b"), before.at("b"));  // an ordinary source is never adjusted
}

TEST(BoundaryAdmission, FinalStrokesDropUntilTheSeamFits) {
    // Too far to shift in time, or too late to recover the pick (400 ms).
    for (const GuitarScore& tight : {outgoing(80), outgoing(18, true, kCatalogGuitarPolicy, 400)}) {
        CapturedSourceScores map = sources(tight);
        const GuitarScore was = map.at("a").score.value();
        ASSERT_TRUE(admit_source_boundaries(map, kInOrder, 11520, false, {}).has_value());
        const GuitarScore& a = map.at("a").score.value();
        ASSERT_EQ(a.gestures.size(), 1u);
        EXPECT_EQ(a.gestures.front(), was.gestures.front());
        EXPECT_EQ(a.notes, std::vector<GuitarNote>(was.notes.begin(), was.notes.begin() + 6));
        EXPECT_EQ(
            a.witness.omissions,
            (std::vector<OptionalOmission>{
                {"chord-1",
                 "authored final role yields to the actual outgoing source-order hand boundary",
                 7000}}));
        EXPECT_EQ(a.witness.note_count, 6u);
        EXPECT_TRUE(check_stored_admission(a).has_value());
    }
}

TEST(BoundaryAdmission, SingleStrokeThatCannotFitFailsAndKeepsTheSources) {
    CapturedSourceScores map = sources(outgoing(80, false));
    const CapturedSourceScores before = map;
    const auto refused = admit_source_boundaries(map, kInOrder, 11520, false, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              GuitarCaptureError::physical_witness(
                  7000,
                  "actual source-order boundary leaves no complete harmonic entry with the "
                  "captured hand preparation; locked scores were retained"));
    EXPECT_EQ(map, before);
}

TEST(BoundaryAdmission, SourcesLeftAlone) {
    // A partial occurrence hands over nothing.
    {
        CapturedSourceScores map = sources(outgoing(80));
        const CapturedSourceScores before = map;
        const std::vector<PerformedPart> partial{part("a", 0, 3840, 0),
                                                 part("b", 7680, 11520, 3840)};
        ASSERT_TRUE(admit_source_boundaries(map, partial, 7680, false, {}).has_value());
        EXPECT_EQ(map, before);
    }
    // An ordinary source, and an excluded one, keep even a seam too tight.
    {
        CapturedSourceScores map = sources(outgoing(80, true, kStrumGuitarPolicy));
        const CapturedSourceScores before = map;
        ASSERT_TRUE(admit_source_boundaries(map, kInOrder, 11520, true, {}).has_value());
        EXPECT_EQ(map, before);
    }
    {
        CapturedSourceScores map = sources(outgoing(80));
        const CapturedSourceScores before = map;
        ASSERT_TRUE(admit_source_boundaries(map, kInOrder, 11520, true, {"a"}).has_value());
        EXPECT_EQ(map, before);
    }
    // A disabled source in between is passed over; its time is the seam's gap.
    {
        CapturedSourceScores map = sources(outgoing(80));
        map["quiet"] = {};
        const CapturedSourceScores before = map;
        const std::vector<PerformedPart> spaced{part("a", 0, 7680, 0), part("quiet", 0, 1920, 7680),
                                                part("b", 7680, 11520, 9600)};
        ASSERT_TRUE(admit_source_boundaries(map, spaced, 13440, false, {}).has_value());
        EXPECT_EQ(map, before);
    }
}

TEST(BoundaryAdmission, SliceWithoutNotesIsPassedOver) {
    // The second occurrence of a plays only its last, silent, 580 ticks: it
    // records no first note, so a's seam runs into b 580 ticks later.
    CapturedSourceScores direct = sources(outgoing(40));
    ASSERT_TRUE(admit_source_boundaries(direct, kInOrder, 11520, false, {}).has_value());
    EXPECT_EQ(direct.at("a").score->gestures.size(), 1u);  // without the gap a stroke drops

    CapturedSourceScores map = sources(outgoing(40));
    const GuitarScore was = map.at("a").score.value();
    const std::vector<PerformedPart> parts{part("a", 0, 7680, 0), part("a", 7100, 7680, 7680),
                                           part("b", 7680, 11520, 8260)};
    ASSERT_TRUE(admit_source_boundaries(map, parts, 12100, false, {}).has_value());
    const GuitarScore& a = map.at("a").score.value();
    EXPECT_EQ(a.gestures, was.gestures);
    EXPECT_TRUE(a.witness.omissions.empty());
    const std::uint64_t bound = seam_bound(was, high_grip()) + 580;
    ASSERT_LT(bound, 7680u);
    ASSERT_GT(bound, 7000u + 60 + 116);
    for (std::size_t i = 0; i < a.notes.size(); ++i) {
        const bool shortened = was.notes[i].fret != 0 && was.notes[i].end_tick > bound;
        EXPECT_EQ(a.notes[i].end_tick, shortened ? bound : was.notes[i].end_tick) << i;
    }
}

TEST(BoundaryAdmission, SingleLoopingSourceHandsOverToItself) {
    Builder b(kCatalogGuitarPolicy, 7680);
    b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    b.strum(0, 0, kCDown, 1800).strum(0, 1920, kCUp, 3600);
    b.strum(1, 3840, kGDown, 5700).strum(1, 7000, kGUp, 7680);
    const GuitarScore looped = b.admitted();
    const std::vector<PerformedPart> once{part("a", 0, 7680, 0)};

    CapturedSourceScores open = sources(looped, std::nullopt);
    ASSERT_TRUE(admit_source_boundaries(open, once, 7680, false, {}).has_value());
    EXPECT_EQ(open.at("a").score, looped);

    CapturedSourceScores map = sources(looped, std::nullopt);
    ASSERT_TRUE(admit_source_boundaries(map, once, 7680, true, {}).has_value());
    const std::uint64_t bound = seam_bound(looped, c_grip());
    ASSERT_LT(bound, 7680u);
    const GuitarScore& a = map.at("a").score.value();
    for (std::size_t i = 0; i < a.notes.size(); ++i) {
        const GuitarNote& was = looped.notes[i];
        const bool shortened = was.entry_index == 1 && was.fret != 0 && was.end_tick > bound;
        EXPECT_EQ(a.notes[i].end_tick, shortened ? bound : was.end_tick) << i;
    }
}

TEST(BoundaryAdmission, RefusedGraphs) {
    const auto refused = [](CapturedSourceScores map, const std::vector<PerformedPart>& parts,
                            std::uint64_t length = 11520) {
        const CapturedSourceScores before = map;
        const auto result = admit_source_boundaries(map, parts, length, true, {});
        EXPECT_EQ(map, before);
        return result ? std::string("admitted") : result.error().to_string();
    };
    CapturedSourceScores many;
    for (int i = 0; i < 257; ++i) many[std::to_string(1000 + i)] = {};
    EXPECT_EQ(refused(many, {}), "guitar bounded preparation: source boundary graph");
    EXPECT_EQ(refused(sources(outgoing(18)), std::vector<PerformedPart>(4097, part("a", 0, 10, 0))),
              "guitar bounded preparation: source boundary graph");
    EXPECT_EQ(refused(sources(outgoing(18)), {part("c", 0, 7680, 0)}),
              "guitar source composition: missing boundary source");
    EXPECT_EQ(refused(sources(outgoing(18)), {part("b", 0, 3840, 0)}),
              "guitar bounded preparation: source boundary underflow");
    for (const PerformedPart& outside : {part("a", 0, 9000, 0), part("a", 100, 100, 0)}) {
        EXPECT_EQ(refused(sources(outgoing(18)), {outside}),
                  "guitar source composition: source boundary lies outside canonical score");
    }
    EXPECT_EQ(refused(sources(outgoing(18)), {part("a", 0, 7680, 3840), part("b", 7680, 11520, 0)}),
              "guitar source composition: overlapping source boundary");
    // A stored score that no longer passes its admission.
    CapturedSourceScores stale = sources(outgoing(18));
    stale.at("a").score->witness.note_count += 1;
    const auto expected = check_stored_admission(*stale.at("a").score);
    ASSERT_FALSE(expected.has_value());
    EXPECT_EQ(refused(stale, kInOrder), expected.error().to_string());
}

}  // namespace
}  // namespace arranger
