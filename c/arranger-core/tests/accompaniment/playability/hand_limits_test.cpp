/*
 * Checks the numeric bounds on a bass player's hand and the wording of fretboard errors. The first
 * test takes one accepted set of limits, changes it a row at a time and compares the verdict and
 * refusal text of the validator. The other two build errors through their factory functions and
 * read back the rendered text or the stored fields. The tests share no state and can run in any
 * order.
 */
#include "arranger/accompaniment/playability/fretboard/hand_limits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arranger {
namespace {

TEST(BassHandLimits, Bounds) {
    // One text covers each refusal below, so the caller learns the full set of bounds but not
    // which field broke them.
    const std::string refused =
        "invalid fretboard policy: hand width 1..=4, attack 1..=1000 ms, repeat 1..=2 attack "
        "periods, crossing 0..=250 ms, shift 1..=1000 ms/fret, leap 1..=24 semitones required";
    const BassHandLimits plucked{30, 60, 8, 18, 4, 12, BassTechnique::Fingerstyle, 1};
    const BassHandLimits acoustic{35, 70, 10, 28, 3, 12, BassTechnique::Fingerstyle, 1};
    EXPECT_TRUE(validate_bass_hand_limits(plucked));
    EXPECT_TRUE(validate_bass_hand_limits(acoustic));

    using Edit = void (*)(BassHandLimits&);
    // The rows sit on both sides of a bound. Repeat is relative to attack: with attack 30 it may
    // run from 30 to 60, so 29 and 61 fail. Raising attack to 1000 therefore needs repeat raised
    // in the same row, since 60 would be less than one period.
    const std::vector<std::pair<Edit, bool>> cases = {
        {[](BassHandLimits& l) { l.hand_width = 0; }, false},
        {[](BassHandLimits& l) { l.hand_width = 5; }, false},
        {[](BassHandLimits& l) { l.attack_ms = 0; }, false},
        {[](BassHandLimits& l) { l.attack_ms = 1001; }, false},
        {[](BassHandLimits& l) { l.repeat_ms = 29; }, false},
        {[](BassHandLimits& l) { l.repeat_ms = 30; }, true},
        {[](BassHandLimits& l) { l.repeat_ms = 61; }, false},
        {[](BassHandLimits& l) { l.attack_ms = 1000, l.repeat_ms = 2000; }, true},
        {[](BassHandLimits& l) { l.crossing_ms = 250; }, true},
        {[](BassHandLimits& l) { l.crossing_ms = 251; }, false},
        {[](BassHandLimits& l) { l.shift_ms = 0; }, false},
        {[](BassHandLimits& l) { l.shift_ms = 1001; }, false},
        {[](BassHandLimits& l) { l.leap = 0; }, false},
        {[](BassHandLimits& l) { l.leap = 24; }, true},
        {[](BassHandLimits& l) { l.leap = 25; }, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh copy per row keeps one edit from leaking into the next verdict.
        BassHandLimits limits = plucked;
        cases[i].first(limits);
        const auto valid = validate_bass_hand_limits(limits);
        EXPECT_EQ(valid.has_value(), cases[i].second) << i;
        if (!valid) {
            EXPECT_EQ(valid.error().to_string(), refused) << i;
        }
    }
}

TEST(BassFretboardError, Texts) {
    using E = BassFretboardError;
    // Event numbers are printed as passed in, without adding one, and enum values appear by name.
    const std::vector<std::pair<E, std::string>> cases = {
        {E::invalid_timeline("event 3 must be nonempty, in bounds, ordered and monophonic"),
         "invalid fretboard timeline: event 3 must be nonempty, in bounds, ordered and "
         "monophonic"},
        {E::too_many_events(), "fretboard input exceeds 16384 events"},
        {E::unsupported_pitch(4), "bass event 4 must be a pitched note in MIDI range 28..=55"},
        {E::unsupported_articulation(2, BassArticulation::Pick, BassTechnique::Fingerstyle),
         "bass event 2 uses unsupported articulation Pick for Fingerstyle"},
        {E::unsupported_articulation(5, BassArticulation::Slap, BassTechnique::AlternatePick),
         "bass event 5 uses unsupported articulation Slap for AlternatePick"},
        {E::required_note_unreachable(1, 960),
         "required bass event 1 at tick 960 has no reachable fingering under this policy"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}

TEST(BassFretboardError, ArticulationPayload) {
    // Callers can branch on the fields without parsing text; the technique is stored in the field
    // called mode.
    const auto error = BassFretboardError::unsupported_articulation(7, BassArticulation::Pop,
                                                                    BassTechnique::AlternatePick);
    EXPECT_EQ(error.kind, BassFretboardError::Kind::UnsupportedArticulation);
    EXPECT_EQ(error.index, 7u);
    EXPECT_EQ(error.articulation, BassArticulation::Pop);
    EXPECT_EQ(error.mode, BassTechnique::AlternatePick);
}

}  // namespace
}  // namespace arranger
