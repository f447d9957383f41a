/*
 * Checks how a bass part is matched to hand limits and how failures are turned into text, without
 * running any fingering search. Selection takes an instrument, its events and the settings, and
 * returns either a refusal or an optional set of limits, so having no limits is a successful
 * answer. The remaining tests pin exact message strings, including how a fretboard error is nested
 * inside a realization error. A change to wording, argument order or index printing therefore
 * shows up here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "arranger/bassline/line.hpp"
#include "fixtures.hpp"

namespace arranger {
namespace {

// Tick 0 and pitch 40 are fixed because these tests vary nothing but the articulation. The event
// stores it as a byte, hence the cast.
BassEvent played(BassArticulation articulation) {
    BassEvent event = testing::bass(0, 40);
    event.articulation = static_cast<std::uint8_t>(articulation);
    return event;
}

// Both repeat times sit exactly on the upper bound of two attack periods: 60 = 2 x 30 and 70 = 2 x
// 35. Lowering an attack time without its repeat time would make the settings fail validation.
TEST(BassHandSettings, TheStandardValues) {
    const BassHandSettings& s = kStandardBassHandSettings;
    EXPECT_EQ(s.phrase_release_ms, 32);
    EXPECT_EQ(s.plucked, (BassHandLimits{30, 60, 8, 18, 4, 12, BassTechnique::Fingerstyle, 1}));
    EXPECT_EQ(s.acoustic, (BassHandLimits{35, 70, 10, 28, 3, 12, BassTechnique::Fingerstyle, 1}));
    EXPECT_EQ(s.retained_gate_percent, 50);
    // Default-constructed settings must equal the named constant, so a value changed in one place
    // has to be changed in the other.
    EXPECT_EQ(BassHandSettings{}, s);
    EXPECT_TRUE(validate_bass_hand_limits(s.plucked).has_value());
    EXPECT_TRUE(validate_bass_hand_limits(s.acoustic).has_value());
}

// Acoustic and Pick fix the technique whatever the events say: picked events still give
// Fingerstyle on the acoustic, and finger events still give AlternatePick on the pick bass. The
// Finger instrument alone derives it from the articulations here, and a Legato note beside a
// Finger note does not count as a pick attack.
TEST(SelectBassHandLimits, ByInstrumentAndArticulations) {
    const BassHandSettings& s = kStandardBassHandSettings;
    const std::vector<BassEvent> finger = {played(BassArticulation::Finger),
                                           played(BassArticulation::Legato)};
    const std::vector<BassEvent> picked = {played(BassArticulation::Pick),
                                           played(BassArticulation::Pick)};
    const std::vector<BassEvent> mixed = {played(BassArticulation::Pick),
                                          played(BassArticulation::Finger)};
    // Takes the limits by value, so the shared settings stay unchanged while the expected
    // technique is filled in.
    const auto with = [](BassHandLimits limits, BassTechnique technique) {
        limits.technique = technique;
        return std::optional<BassHandLimits>(limits);
    };
    // The rows hold pointers to the event lists, so each list, even the empty one, needs a named
    // variable that outlives the table.
    struct Case {
        const char* name;
        BassInstrument instrument;
        const std::vector<BassEvent>* events;
        std::optional<BassHandLimits> limits;
    };
    const std::vector<BassEvent> none;
    const std::vector<Case> cases = {
        {"synth has no limits", BassInstrument::Synth, &mixed, std::nullopt},
        {"acoustic", BassInstrument::Acoustic, &picked,
         with(s.acoustic, BassTechnique::Fingerstyle)},
        {"pick", BassInstrument::Pick, &finger, with(s.plucked, BassTechnique::AlternatePick)},
        {"finger, all picked", BassInstrument::Finger, &picked,
         with(s.plucked, BassTechnique::AlternatePick)},
        {"finger, none picked", BassInstrument::Finger, &finger,
         with(s.plucked, BassTechnique::Fingerstyle)},
        {"finger without events", BassInstrument::Finger, &none,
         with(s.plucked, BassTechnique::Fingerstyle)},
    };
    for (const Case& c : cases) {
        auto limits = select_bass_hand_limits(c.instrument, *c.events, s);
        ASSERT_TRUE(limits.has_value()) << c.name;
        // The dereference removes only the success-or-error layer. What is compared is still
        // optional, which lets the synth row expect an empty value.
        EXPECT_EQ(*limits, c.limits) << c.name;
    }

    // The same mixed list passes for the synth above; it is refused here because the finger bass
    // would need two techniques within one line.
    auto refused = select_bass_hand_limits(BassInstrument::Finger, mixed, s);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(fmt_bass_tempo_realization_error(refused.error()),
              "finger bass mixes sampled finger and pick attacks; an explicit technique-change "
              "policy is required");
}

// A repeat of 61 ms is one more than two attack periods of 30 ms. The refusal already names
// AlternatePick, so the policy error is reported together with the technique chosen for the
// instrument.
TEST(SelectBassHandLimits, InvalidSettingsAreNotReachable) {
    BassHandSettings broken = kStandardBassHandSettings;
    broken.plucked.repeat_ms = 61;
    auto refused = select_bass_hand_limits(BassInstrument::Pick, {}, broken);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "catalog Pick bass (AlternatePick) is not reachable: invalid fretboard policy: hand "
              "width 1..=4, attack 1..=1000 ms, repeat 1..=2 attack periods, crossing 0..=250 ms, "
              "shift 1..=1000 ms/fret, leap 1..=24 semitones required");
    // Synth never looks at the settings.
    EXPECT_TRUE(select_bass_hand_limits(BassInstrument::Synth, {}, broken).has_value());
}

TEST(FormatBassEventError, RendersTheErrorsText) {
    EXPECT_EQ(format_bass_event_error(BassFretboardError::unsupported_pitch(3)),
              "bass event 3 must be a pitched note in MIDI range 28..=55");
    EXPECT_EQ(format_bass_event_error(BassFretboardError::invalid_timeline("retained layers are "
                                                                           "nonempty")),
              "invalid fretboard timeline: retained layers are nonempty");
}

// The contour arguments are the retry error, the rule, the two event indices and the proposed
// interval; 4, 5, 3 prints as 4->5 with interval 3. An absent retry error prints None and a
// present one is wrapped in Some(...). The not-reachable text names the instrument before the
// technique, the reverse of the argument order.
TEST(BassTempoRealizationError, DisplayTexts) {
    using E = BassTempoRealizationError;
    const std::vector<std::pair<E, std::string>> cases = {
        {E::contour_violation(std::nullopt, kContourApproachRule, 4, 5, 3),
         "catalog bass contour 4->5 must retain an approach resolving within two semitones, "
         "proposed interval is 3; exact-register retry: None"},
        {E::contour_violation(BassFretboardError::too_many_events(), kContourPassingRule, 0, 2, 9),
         "catalog bass contour 0->2 must retain the bounded written passing motion, proposed "
         "interval is 9; exact-register retry: Some(fretboard input exceeds 16384 events)"},
        {E::contour_violation(std::nullopt, kContourOctaveRule, 7, 8, 0),
         "catalog bass contour 7->8 must retain the written octave interval, proposed interval is "
         "0; exact-register retry: None"},
        {E::mixed_technique(),
         "finger bass mixes sampled finger and pick attacks; an explicit technique-change policy "
         "is required"},
        {E::reference_changed(6),
         "maximum-tempo bass reference changes the written score at input event 6"},
        {E::active_tempo_removes_note(),
         "active-tempo realization would remove an already selected maximum-tempo note"},
        {E::not_reachable(BassFretboardError::required_note_unreachable(1, 150),
                          BassTechnique::Fingerstyle, BassInstrument::Acoustic),
         "catalog Acoustic bass (Fingerstyle) is not reachable: required bass event 1 at tick 150 "
         "has no reachable fingering under this policy"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(fmt_bass_tempo_realization_error(error), text);
    }
}

}  // namespace
}  // namespace arranger
