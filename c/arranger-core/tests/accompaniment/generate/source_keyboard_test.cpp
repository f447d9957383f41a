/*
 * Checks that a keyboard part is composed once for each source section and shared by that
 * section's occurrences in the performance. The tests combine a two-section song, an A, B, A
 * performance, settings per section and a plan, then inspect the keyboard map attached to the plan
 * or the error text. Locks add an earlier plan as input, whose part is reused if the source still
 * matches. The last tests cover how options and style become keyboard controls, and the adapter
 * that takes a compiled performance.
 */
#include "arranger/accompaniment/generate/source_keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/plan_fixtures.hpp"

namespace arranger {
namespace {

using namespace plan_testing;
using sequencer::InstructionPart;

// Bar 1 is section "a" (C), bar 2 section "b" (G).
sequencer::Song two_section_song() {
    sequencer::Song song = written_song({"C", "G"});
    song.sections = {{"a", "A", 0, kBar, 1.0f, sequencer::kSectionKindNone},
                     {"b", "B", kBar, 2 * kBar, 1.0f, sequencer::kSectionKindNone}};
    return song;
}

// The A, B, A performance of the sectioned plan.
SourcePerformance aba_performance() {
    // The occurrences come from the fixture plan itself, so performance and plan agree on spans
    // and ids. The three bars are the played length, against two bars in the song.
    return SourcePerformance{sectioned_plan().occurrences, {}, 3 * kBar, 960};
}

// Sets the mode of sections "a" and "b" separately; `kKeyboardDisabled` leaves that section
// without a part.
SectionSettingsMap keyboard_settings(std::uint8_t a_mode, std::uint8_t b_mode) {
    return {{"a", band_settings(a_mode)}, {"b", band_settings(b_mode)}};
}

// Returns the error text, or an empty text on success. The band settings passed along have the
// keyboard disabled, so a part can come only from the section settings. The plan is taken by value
// because it is moved into the call.
std::string compose_text(const SourcePerformance& performance, const SectionSettingsMap& settings,
                         const AccompanimentPlan* previous = nullptr,
                         AccompanimentPlan plan = sectioned_plan()) {
    const auto composed =
        compose_keyboard_sources(two_section_song(), performance, band_settings(kKeyboardDisabled),
                                 settings, previous, std::move(plan));
    return composed ? std::string() : composed.error().to_string();
}

TEST(SourceKeyboard, ComposesEachSourceOnceAndValidates) {
    const auto composed = compose_keyboard_sources(
        two_section_song(), aba_performance(), band_settings(kKeyboardDisabled),
        keyboard_settings(1, 2), nullptr, sectioned_plan());
    ASSERT_TRUE(composed.has_value()) << composed.error().to_string();
    ASSERT_TRUE(composed->keyboard.has_value());
    const KeyboardSourceMap& map = *composed->keyboard;
    // Three occurrences but two sources: both plays of "a" share one part, whose length is the
    // source's single bar and not the time it is heard.
    EXPECT_EQ(map.sources.size(), 2u);
    EXPECT_EQ(map.sources.at("a").length_ticks, kBar);
    EXPECT_EQ(map.occurrences, sectioned_plan().occurrences);
    EXPECT_EQ(map.schema_version, 2u);
    EXPECT_EQ(composed->schema_version, kKeyboardPlanSchema);
    // The plan's options follow its first occurrence's section; each entry
    // its own.
    EXPECT_EQ(composed->options.keyboard_mode, 1);
    EXPECT_EQ(composed->section_settings.at("b").options.keyboard_mode, 2);
    // Runs the finished plan through the validator; an empty verdict means that it found nothing
    // to object to.
    EXPECT_EQ(verdict(*composed), "");
}

TEST(SourceKeyboard, SameInputsGiveTheSamePlan) {
    const auto compose = [] {
        return compose_keyboard_sources(two_section_song(), aba_performance(),
                                        band_settings(kKeyboardDisabled), keyboard_settings(1, 2),
                                        nullptr, sectioned_plan());
    };
    const auto first = compose();
    const auto second = compose();
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(*first, *second);
    // Two empty parts would be equal as well, so this makes sure that there were notes to compare.
    EXPECT_FALSE(first->keyboard->sources.at("a").notes.empty());
}

TEST(SourceKeyboard, DisabledSectionsGetNoPart) {
    // Occurrences of "a" remain in the performance, but with its keyboard disabled the map holds
    // no entry for it. Code that looks up a source by occurrence has to expect that.
    const auto some = compose_keyboard_sources(
        two_section_song(), aba_performance(), band_settings(kKeyboardDisabled),
        keyboard_settings(kKeyboardDisabled, 1), nullptr, sectioned_plan());
    ASSERT_TRUE(some.has_value()) << some.error().to_string();
    EXPECT_EQ(some->keyboard->sources.size(), 1u);
    EXPECT_TRUE(some->keyboard->sources.contains("b"));

    const auto none = compose_keyboard_sources(
        two_section_song(), aba_performance(), band_settings(kKeyboardDisabled),
        keyboard_settings(kKeyboardDisabled, kKeyboardDisabled), nullptr, sectioned_plan());
    ASSERT_TRUE(none.has_value());
    // With no section enabled the plan comes back exactly as it went in, without an empty keyboard
    // map.
    EXPECT_EQ(*none, sectioned_plan());
}

TEST(SourceKeyboard, Refusals) {
    // A performance without occurrences is accepted while the keyboard is disabled. The next call
    // enables it in the band settings and is refused, as there is no source to compose for.
    EXPECT_EQ(compose_text(SourcePerformance{{}, {}, 3 * kBar, 960}, {}, nullptr, base_plan(3)),
              "");
    const auto no_source =
        compose_keyboard_sources(two_section_song(), SourcePerformance{{}, {}, 3 * kBar, 960},
                                 band_settings(1), {}, nullptr, base_plan(3));
    ASSERT_FALSE(no_source.has_value());
    EXPECT_EQ(no_source.error().to_string(),
              "invalid generation options: Keyboard needs a source section.");

    SectionSettingsMap bad_options = keyboard_settings(1, 1);
    // One past the upper limit of 2, and in "b" rather than "a", so the options of a later section
    // have to be checked too.
    bad_options["b"].options.alt_time = 3;
    EXPECT_EQ(compose_text(aba_performance(), bad_options),
              "invalid generation options: alt_time must be in 0..=2");

    SourcePerformance missing = aba_performance();
    missing.occurrences[1].source_section = "c";
    SectionSettingsMap with_c = keyboard_settings(1, 1);
    // Settings for "c" are supplied so that they cannot be what is missing; the song simply has no
    // section of that name.
    with_c["c"] = band_settings(1);
    EXPECT_EQ(compose_text(missing, with_c),
              "invalid song model: section band settings refer to a missing source");

    SourcePerformance reversed = aba_performance();
    // Start and end are both 960, an empty span. It is a comping instruction, the kind the
    // keyboard keeps.
    reversed.instructions = {{960, 960, 2, InstructionPart::Comping}};
    EXPECT_EQ(compose_text(reversed, keyboard_settings(1, 1)),
              "invalid song model: instruction 0 has an empty, reversed, or out-of-bounds span");
}

TEST(SourceKeyboard, KeepsOnlyCompingInstructions) {
    SourcePerformance performance = aba_performance();
    // The bass instruction is dropped because it does not concern the keyboard. The comping one is
    // kept with its ticks as given, in the time of the performance.
    performance.instructions = {{0, 960, 2, InstructionPart::Bass},
                                {kBar, kBar + 960, 3, InstructionPart::Comping}};
    const auto composed =
        compose_keyboard_sources(two_section_song(), performance, band_settings(kKeyboardDisabled),
                                 keyboard_settings(1, 1), nullptr, sectioned_plan());
    ASSERT_TRUE(composed.has_value()) << composed.error().to_string();
    EXPECT_EQ(composed->keyboard->controls, (std::vector<sequencer::PlaybackInstruction>{
                                                {kBar, kBar + 960, 3, InstructionPart::Comping}}));
}

TEST(SourceKeyboard, LockReusesThePreviousPartOfTheSameSource) {
    const std::string lock =
        "locked accompaniment is incompatible: Keyboard lock needs the same source, chords and "
        "meter.";
    const auto previous = compose_keyboard_sources(
        two_section_song(), aba_performance(), band_settings(kKeyboardDisabled),
        keyboard_settings(1, 1), nullptr, sectioned_plan());
    ASSERT_TRUE(previous.has_value()) << previous.error().to_string();
    SectionSettingsMap locked = keyboard_settings(1, 1);
    // Only "a" is locked, so only its part has to equal the previous one; "b" is composed again.
    locked["a"].options.keyboard_locked = 1;
    locked["a"].options.seed = 999;  // would compose another part
    const auto kept = compose_keyboard_sources(two_section_song(), aba_performance(),
                                               band_settings(kKeyboardDisabled), locked, &*previous,
                                               sectioned_plan());
    ASSERT_TRUE(kept.has_value()) << kept.error().to_string();
    EXPECT_EQ(kept->keyboard->sources.at("a"), previous->keyboard->sources.at("a"));

    // The same settings without a previous plan: the lock has nothing to copy and is refused,
    // where composing a new part would silently break it.
    EXPECT_EQ(compose_text(aba_performance(), locked), lock);
    AccompanimentPlan moved = *previous;
    // Both occurrences of "a" are shortened by one tick, so the earlier plan consistently
    // describes a different source span and not just one odd occurrence.
    for (auto& occurrence : moved.keyboard->occurrences) {
        if (occurrence.source_section == "a") occurrence.source_end -= 1;
    }
    EXPECT_EQ(compose_text(aba_performance(), locked, &moved), lock);
    AccompanimentPlan other_chords = *previous;
    // The span still matches here, but the stored part was made for a D where the song has a C, so
    // its notes would no longer fit the harmony.
    other_chords.keyboard->sources.at("a").chords[0].symbol = "D";
    EXPECT_EQ(compose_text(aba_performance(), locked, &other_chords), lock);
}

// Starts from a complete built-in style and replaces the id and category, the two fields the
// pattern choice is tested on.
StyleManifest styled(std::string id, StyleCategory category) {
    StyleManifest manifest = builtin_manifest(StyleKind::PopRock);
    manifest.id = StyleId::unchecked(std::move(id));
    manifest.category = category;
    return manifest;
}

TEST(SourceKeyboard, ControlsFromOptionsAndStyle) {
    GenerationOptions options;
    options.keyboard_mode = 1;
    const struct {
        const char* id;
        StyleCategory category;
        KeyboardPattern pattern;
    } patterns[] = {
        {"soft-ballad", StyleCategory::Metal, KeyboardPattern::Broken},
        {"soft-Ballad", StyleCategory::Metal, KeyboardPattern::Pad},
        {"x", StyleCategory::Jazz, KeyboardPattern::Stabs},
        {"x", StyleCategory::BluesAndSoul, KeyboardPattern::Comp},
        {"x", StyleCategory::HipHopAndRnB, KeyboardPattern::Stabs},
        {"x", StyleCategory::FolkAndCountry, KeyboardPattern::Broken},
        {"x", StyleCategory::CinematicAndTraditional, KeyboardPattern::Pad},
        // Funk and Country are read as Blues & Soul and Folk & Country.
        {"x", StyleCategory::Funk, KeyboardPattern::Comp},
        {"x", StyleCategory::Country, KeyboardPattern::Broken},
        {"x", StyleCategory::Rock, KeyboardPattern::Comp},
    };
    for (const auto& p : patterns) {
        EXPECT_EQ(section_keyboard_controls(options, styled(p.id, p.category)).pattern, p.pattern)
            << p.id << " " << static_cast<int>(p.category);
    }
    // A pattern set in the options outranks both the id and the category, which would have given
    // broken chords and stabs.
    options.keyboard_pattern = 4;
    EXPECT_EQ(
        section_keyboard_controls(options, styled("soft-ballad", StyleCategory::Jazz)).pattern,
        KeyboardPattern::Pad);

    GenerationOptions levels;
    // Level 128 is the neutral middle and 255 the full positive end of the dynamics scale.
    levels.keyboard_controls.level = 128;
    const StyleManifest style = styled("x", StyleCategory::Rock);
    EXPECT_EQ(section_keyboard_controls(levels, style).dynamics, 0.0f);
    levels.keyboard_controls.level = 255;
    EXPECT_EQ(section_keyboard_controls(levels, style).dynamics, 1.0f);
    // The level is optional. Once it is cleared, the coarser level mode supplies the dynamics
    // instead, with fixed values that are not symmetrical around zero.
    levels.keyboard_controls.level.reset();
    levels.keyboard_level_mode = kLevelLower;
    EXPECT_EQ(section_keyboard_controls(levels, style).dynamics, -0.68f);
    levels.keyboard_level_mode = kLevelRaise;
    EXPECT_EQ(section_keyboard_controls(levels, style).dynamics, 0.62f);

    GenerationOptions timing;
    // Adding the offset wraps around in 64 bits: the largest value plus 1 is 0, plus 2 is 1.
    // Unsigned overflow is well defined, so the resulting seed is repeatable.
    timing.seed = std::numeric_limits<std::uint64_t>::max();
    timing.keyboard_seed_offset = 2;
    timing.alt_time = kAltTimeDouble;
    // The fill is scaled from a byte to 0..1, and 51 / 255 is 0.2.
    timing.keyboard_controls.fill = 51;
    const KeyboardControls controls = section_keyboard_controls(timing, style);
    EXPECT_EQ(controls.seed, 1u);
    EXPECT_EQ(controls.time_factor, 2.0f);
    EXPECT_EQ(controls.fill, 0.2f);
    // The style's own feel; a style without one comps straight.
    EXPECT_EQ(controls.feel.kind, style.engine.groove_feel.kind == rhythm::Feel::kNone
                                      ? rhythm::Feel::kStraight
                                      : style.engine.groove_feel.kind);
    // A feel given in the options replaces the style's own, ratio included.
    timing.feel_kind = rhythm::Feel::kSwing;
    timing.feel_ratio = 2.5f;
    EXPECT_EQ(section_keyboard_controls(timing, style).feel,
              (rhythm::Feel{rhythm::Feel::kSwing, 2.5f}));
}

TEST(SourceKeyboard, AdapterRendersItsFailure) {
    sequencer::CompiledPerformance performance;
    performance.song = two_section_song();
    // The compiled song has the played length of three bars, while the song passed beside it keeps
    // its two written bars.
    performance.song.length_ticks = 3 * kBar;
    for (const SectionOccurrence& o : sectioned_plan().occurrences) {
        // Each part is filled from one occurrence, so the adapter has to turn them back into the
        // same occurrences, which the comparison below checks.
        performance.parts.push_back({o.occurrence_id, o.source_section, o.source_start,
                                     o.source_end, o.start, o.end, o.repeat_index});
    }
    const auto composed = compose_with_source_adapter(
        two_section_song(), performance, band_settings(kKeyboardDisabled), keyboard_settings(1, 1),
        nullptr, sectioned_plan());
    ASSERT_TRUE(composed.has_value()) << composed.error();
    EXPECT_EQ(composed->keyboard->occurrences, sectioned_plan().occurrences);

    // Repeat indices end at 31, so 40 is refused. The adapter's error is already plain text, which
    // is why no `to_string` call is needed here.
    performance.parts[0].repetition = 40;
    const auto refused = compose_with_source_adapter(
        two_section_song(), performance, band_settings(kKeyboardDisabled), keyboard_settings(1, 1),
        nullptr, sectioned_plan());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              "invalid song model: section occurrence repeat index 40 must be in 0..=31");
}

}  // namespace
}  // namespace arranger
