/*
 * Checks the pieces a session worker relies on when it changes sounds: the slot that remembers
 * which program is loaded, the choice of kit mix for a score frame, and the building of an
 * instrument. The slot is compared with a wanted descriptor to tell whether the same program is
 * already there. Building yields a main engine and a separate audition engine from one role, rate
 * and sound, or an error whose text is checked.
 */
#include "player/session/worker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace player {
namespace {

// Digests from here differ in their last byte alone, so a comparison that stops early would
// wrongly call two of them equal.
ProgramDigest digest_with(std::uint8_t last) {
    ProgramDigest digest{};
    digest.fill(0x11);
    digest.back() = last;
    return digest;
}

TEST(PatchSlot, StartsWithNothingLoadedWhichNeverMatches) {
    PatchSlot slot;
    // Tags 0, 1 and 2 stand for direct, factory and user programs, as the table below shows; 3
    // marks the empty slot.
    EXPECT_EQ(slot.tag(), 3u);
    EXPECT_FALSE(slot.matches(ProgramDescriptor::direct()));
    EXPECT_FALSE(slot.matches(ProgramDescriptor::factory("Grand")));
}

TEST(PatchSlot, MatchesTheSameKindNameBytesAndEveryDigestByte) {
    struct Case {
        ProgramDescriptor stored;
        ProgramDescriptor wanted;
        std::uint8_t tag;
        bool matches;
    };
    // Names match byte for byte, with no folding of case, trimming or Unicode normalization: the
    // two accented spellings look alike, but one ends in C3 A9 and the other in 65 CC 81. The tag
    // follows the stored descriptor, whatever is wanted.
    const std::vector<Case> cases = {
        {ProgramDescriptor::direct(), ProgramDescriptor::direct(), 0, true},
        {ProgramDescriptor::direct(), ProgramDescriptor::factory("Grand"), 0, false},
        {ProgramDescriptor::factory("Grand"), ProgramDescriptor::factory("Grand"), 1, true},
        {ProgramDescriptor::factory("Grand"), ProgramDescriptor::factory("grand"), 1, false},
        {ProgramDescriptor::factory("Grand"), ProgramDescriptor::factory("Grand "), 1, false},
        {ProgramDescriptor::factory("Caf\xc3\xa9"), ProgramDescriptor::factory("Cafe\xcc\x81"), 1,
         false},
        {ProgramDescriptor::user(digest_with(1)), ProgramDescriptor::user(digest_with(1)), 2, true},
        {ProgramDescriptor::user(digest_with(1)), ProgramDescriptor::user(digest_with(2)), 2,
         false},
        {ProgramDescriptor::user(digest_with(1)), ProgramDescriptor::direct(), 2, false},
    };
    for (const Case& c : cases) {
        PatchSlot slot;
        slot.store(c.stored);
        EXPECT_EQ(slot.tag(), c.tag);
        EXPECT_EQ(slot.matches(c.wanted), c.matches)
            << c.stored.value.index() << " against " << c.wanted.value.index();
    }
}

// A bypassed sound, or a link that ignores the take's sound, plays the
// neutral kit: the frame must not bring the take's channels back.
TEST(ScoreFrameKit, TheTakesChannelsUnlessTheInstrumentIgnoresTheSound) {
    Sound sound;
    sound.kit.channels[0] = {-20, 40, false, false};
    sound.kit.channels[3] = {0, 0, true, false};
    EXPECT_EQ(frame_kit(sound, false), sound.kit);
    EXPECT_EQ(frame_kit(sound, true), KitMix{});
    sound.bypass = true;
    EXPECT_EQ(frame_kit(sound, false), KitMix{});
}

TEST(PlayingInstrument, BothEnginesAreBuiltForOneRoleRateAndSound) {
    Sound sound;
    // A level other than the default, so the comparisons below show that the sound's mix reached
    // both engines.
    sound.kit.channels[2].db = -9;
    auto built = build_playing_instrument(Role::drums, 44100, sound);
    ASSERT_TRUE(built) << built.error().to_string();
    EXPECT_EQ(built->engine.sample_rate, 44100u);
    EXPECT_EQ(built->auditions.engine.sample_rate, 44100u);
    EXPECT_EQ(built->auditions.engine.role, Role::drums);
    EXPECT_EQ(std::get<KitEngine>(built->engine.variant).mix, sound.kit);
    EXPECT_EQ(std::get<KitEngine>(built->auditions.engine.variant).mix, sound.kit);
    EXPECT_EQ(built->auditions.started, 0u);
    EXPECT_EQ(built->auditions.horizon, 0u);
    for (const AuditionSlot& slot : built->auditions.slots) EXPECT_FALSE(slot.sounding);

    const std::vector<std::pair<Role, std::string>> failures = {
        {Role::bass, "Recordings unavailable for Bass"},
        {Role::guitar, "Recordings unavailable for Guitar"}};
    for (const auto& [role, text] : failures) {
        auto failed = build_playing_instrument(role, 48000, Sound{});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().to_string(), text);
    }
    // Drums built without error at 44100 above, so the refusal here comes from the rate and not
    // from the role.
    auto clock = build_playing_instrument(Role::drums, 15999, Sound{});
    ASSERT_FALSE(clock);
    EXPECT_EQ(clock.error().to_string(), "Unsupported audio clock");
}

}  // namespace
}  // namespace player
