// Which instrument the session's worker builds for a take's sound, and what
// the patch slot records: a bypassed take and a stream that ignores the
// take's sound both play the direct instrument on the neutral kit. Also: an
// edit of the ring alone is a shaping edit. Real worker thread; run under
// ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/stream.hpp"
#include "session_fixtures.hpp"

namespace player {
namespace {

using namespace session_test;

constexpr PlayerProfile kKeysProfile{kDrumsProfile.scenes, kDrumsProfile.opening_chart,
                                     kDrumsProfile.opening_bpm, Role::keys};

// Applies `settings` and waits for its take.
void apply(Session& session, const Settings& settings) {
    ASSERT_TRUE(apply_session_request(session, {settings}));
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
}

KitMix loud_kit() {
    KitMix kit;
    kit.channels[1] = {-12, 30, false, false};
    return kit;
}

TEST(SessionSoundThreads, ABypassedTakeRecordsAndBuildsTheDirectInstrument) {
    Session session = open(kKeysProfile);
    auto stream = open_offline_render(session, 48000);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const PatchSlot& slot = *session.output_link()->patch;
    EXPECT_EQ(slot.tag(), 0u);  // the opening take plays direct

    Settings grand = session.applied_settings();
    grand.sound.patch = ProgramDescriptor::factory("Grand");
    apply(session, grand);
    EXPECT_EQ(slot.tag(), 1u);
    EXPECT_TRUE(slot.matches(ProgramDescriptor::factory("Grand")));
    const Held patched = render_block(*stream);
    ASSERT_NE(patched.instrument, nullptr);

    // Bypassed, the same patch is not what plays: a new direct instrument.
    Settings bypassed = grand;
    bypassed.sound.bypass = true;
    apply(session, bypassed);
    EXPECT_EQ(slot.tag(), 0u);
    EXPECT_FALSE(slot.matches(ProgramDescriptor::factory("Grand")));
    const Held direct = render_block(*stream);
    ASSERT_NE(direct.instrument, nullptr);
    EXPECT_NE(direct.instrument, patched.instrument);
    EXPECT_EQ(direct.frame->kit, KitMix{});

    // Another patch while bypassed changes nothing that plays.
    Settings other = bypassed;
    other.sound.patch = ProgramDescriptor::factory("Upright");
    apply(session, other);
    EXPECT_EQ(slot.tag(), 0u);
    EXPECT_EQ(render_block(*stream).instrument, direct.instrument);
}

TEST(SessionSoundThreads, ABypassedDrumTakePlaysTheNeutralKit) {
    Session session = open();
    auto stream = open_offline_render(session, 48000);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    Settings bypassed = session.applied_settings();
    bypassed.sound.kit = loud_kit();
    bypassed.sound.bypass = true;
    apply(session, bypassed);
    const Held held = render_block(*stream);
    ASSERT_NE(held.instrument, nullptr);
    EXPECT_EQ(held.frame->kit, KitMix{});
    const auto* kit = std::get_if<KitEngine>(&held.instrument->engine.variant);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->mix, KitMix{});
}

TEST(SessionSoundThreads, AStreamThatIgnoresTheTakesSoundKeepsTheDirectInstrument) {
    for (const Role role : {Role::keys, Role::drums}) {
        SCOPED_TRACE(role == Role::keys ? "keys" : "drums");
        Session session = open(role == Role::keys ? kKeysProfile : kDrumsProfile);
        auto [link, stream] = new_render_stream(role, 48000);
        link.ignore_take_sound = true;
        attach_output_link(session, std::move(link));
        ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
        const PatchSlot& slot = *session.output_link()->patch;
        EXPECT_EQ(slot.tag(), 0u);
        const Held first = render_block(stream);
        ASSERT_NE(first.instrument, nullptr);

        // The take's own sound: a patch for keys, a kit for drums.
        Settings sounded = session.applied_settings();
        if (role == Role::keys) {
            sounded.sound.patch = ProgramDescriptor::factory("Grand");
        } else {
            sounded.sound.kit = loud_kit();
        }
        apply(session, sounded);
        EXPECT_EQ(slot.tag(), 0u);
        const Held held = render_block(stream);
        EXPECT_EQ(held.instrument, first.instrument);
        EXPECT_EQ(held.frame->kit, KitMix{});
        if (const auto* kit = std::get_if<KitEngine>(&held.instrument->engine.variant)) {
            EXPECT_EQ(kit->mix, KitMix{});
        }
    }
}

TEST(SessionSoundThreads, AnEditOfTheRingAloneShapesTheTake) {
    Session session = open();
    ASSERT_TRUE(is<SessionEvent::Prepared>(wait_for_event(session)));
    const auto neutral = session.prepared_score();
    Settings ring = session.applied_settings();
    ring.shaping.ring = std::nextafter(1.0f, 0.0f);
    apply(session, ring);
    EXPECT_NE(session.prepared_score(), neutral);
    EXPECT_EQ(session.applied_settings().shaping.balance, 0.5f);
}

}  // namespace
}  // namespace player
