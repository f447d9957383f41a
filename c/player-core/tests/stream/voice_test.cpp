/*
 * Checks the instrument engine from creation to output. It covers which rates and sounds are
 * accepted, how score events become synthesizer messages for a kit member or string, how the kit's
 * channel gains ramp, and how rendering limits and clears the buffers. Most tests create an
 * engine, play events with play_instrument_event, render into float buffers and then look at the
 * energy or at the engine's own state. Gains given at creation hold from the first frame, whereas
 * set_kit_mix on a live engine ramps towards them, and a hard silence ends such a ramp at once.
 */
#include "player/stream/voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace player {
namespace {

// Turns success and failure into one string, so the table below can hold both kinds of expectation
// in a single column.
std::string outcome(const std::expected<InstrumentEngine, Error>& engine) {
    return engine ? "ok" : engine.error().to_string();
}

Sound drums_sound() {
    return Sound{};
}

TEST(InstrumentEngineCreation, RatesSoundsAndMissingBanks) {
    Sound loud = drums_sound();
    // The sounds differ from the default in one setting apiece, so a refusal can be pinned on that
    // setting. A pan of -101 is one step past the -100 that the next test shows to be accepted.
    loud.kit.channels[3].db = 13;
    Sound wide = drums_sound();
    wide.kit.channels[0].pan = -101;
    Sound patched = drums_sound();
    patched.patch = ProgramDescriptor::factory("Nylon");
    Sound keys_with_kit;
    keys_with_kit.kit.channels[0].mute = true;
    Sound keys_unnamed;
    keys_unnamed.patch = ProgramDescriptor::factory("");
    Sound keys_named;
    keys_named.patch = ProgramDescriptor::factory("Grand");
    struct Case {
        Role role;
        std::uint32_t rate;
        Sound sound;
        const char* expected;
    };
    // Both ends of the rate range, 16000 and 192000, are accepted and their outer neighbours
    // refused. A sound that does not fit the role gives the same message as a bad rate. The rate
    // is checked before the recordings, as the last guitar row shows: at 192001 it reports the
    // clock, not the missing bank.
    const std::vector<Case> cases = {
        {Role::drums, 15999, drums_sound(), "Unsupported audio clock"},
        {Role::drums, 192001, drums_sound(), "Unsupported audio clock"},
        {Role::drums, 16000, drums_sound(), "ok"},
        {Role::drums, 192000, drums_sound(), "ok"},
        {Role::drums, 48000, loud, "Unsupported audio clock"},
        {Role::drums, 48000, wide, "Unsupported audio clock"},
        {Role::drums, 48000, patched, "Unsupported audio clock"},
        {Role::keys, 48000, Sound{}, "ok"},
        {Role::keys, 48000, keys_named, "ok"},
        {Role::keys, 15999, Sound{}, "Unsupported audio clock"},
        {Role::keys, 48000, keys_with_kit, "Unsupported audio clock"},
        {Role::keys, 48000, keys_unnamed, "Unsupported audio clock"},
        {Role::bass, 48000, Sound{}, "Recordings unavailable for Bass"},
        {Role::guitar, 44100, keys_named, "Recordings unavailable for Guitar"},
        {Role::guitar, 192001, Sound{}, "Unsupported audio clock"},
    };
    for (const Case& c : cases) {
        const auto engine = create_instrument_engine(c.role, c.rate, c.sound);
        EXPECT_EQ(outcome(engine), c.expected)
            << static_cast<int>(c.role) << " at " << c.rate << " Hz";
        if (engine) {
            EXPECT_EQ(engine->role, c.role);
            EXPECT_EQ(engine->sample_rate, c.rate);
            // Only keys and drums succeed in the table, so index 0 stands for the piano and 2 for
            // the kit.
            EXPECT_EQ(engine->variant.index(), c.role == Role::keys ? 0u : 2u);
        }
    }
}

TEST(InstrumentEngineCreation, KitMembersStartAtTheirChannelGainsAndBypassIsNeutral) {
    Sound sound;
    // The members of a channel are level in dB, pan, mute and solo, in that order.
    sound.kit.channels[0] = {-20, 0, false, false};
    sound.kit.channels[1] = {0, 0, true, false};
    sound.kit.channels[2] = {6, -100, false, false};
    sound.kit.channels[5] = {-60, 0, false, false};
    auto plain = create_instrument_engine(Role::drums, 48000, sound);
    ASSERT_TRUE(plain) << plain.error().to_string();
    const auto& kit = std::get<KitEngine>(plain->variant);
    ASSERT_EQ(kit.members.size(), kKitMembers);
    EXPECT_EQ(kit.mix, sound.kit);
    EXPECT_EQ(kit.ramp_frames, 240u);
    // -20 dB is a factor of 10^(-20/20) = 0.1, and a centred pan leaves it unchanged on both
    // sides.
    EXPECT_NEAR(kit.members[0].current.left, 0.1f, 1e-6f);
    EXPECT_EQ(kit.members[1].current, (ChannelGain{0.0f, 0.0f}));
    EXPECT_EQ(kit.members[2].current.right, 0.0f);
    // A pan fully to the left multiplies that side by the square root of 2 and empties the other;
    // 6 dB adds a factor of about 1.995, which makes roughly 2.82.
    EXPECT_NEAR(kit.members[2].current.left, std::sqrt(2.0f) * 1.9952623f, 1e-5f);
    EXPECT_EQ(kit.members[3].current, (ChannelGain{1.0f, 1.0f}));
    // -60 dB is treated as off: the gain is exactly 0, not the 0.001 that the formula would give.
    EXPECT_EQ(kit.members[5].current, (ChannelGain{0.0f, 0.0f}));
    for (const KitSynth& member : kit.members) {
        // A new engine stands on its targets already, so the first notes are not faded in or out.
        EXPECT_EQ(member.current, member.target);
        EXPECT_EQ(member.frames_left, 0u);
    }

    sound.bypass = true;
    // Channel 4 is soloed on top of the earlier settings to show that bypass overrides the whole
    // kit: without it, the other channels would be at 0.
    sound.kit.channels[4].solo = true;
    auto bypassed = create_instrument_engine(Role::drums, 48000, sound);
    ASSERT_TRUE(bypassed) << bypassed.error().to_string();
    const auto& neutral = std::get<KitEngine>(bypassed->variant);
    EXPECT_EQ(neutral.mix, KitMix{});
    for (const KitSynth& member : neutral.members) {
        EXPECT_EQ(member.current, (ChannelGain{1.0f, 1.0f}));
        EXPECT_EQ(member.target, (ChannelGain{1.0f, 1.0f}));
    }
}

TEST(InstrumentEngineCreation, RampLengthIsFiveMillisecondsAndAtLeastOneFrame) {
    // Five milliseconds at 44100 Hz are 220.5 frames, and the half frame is dropped.
    for (const auto& [rate, frames] : std::vector<std::pair<std::uint32_t, std::uint64_t>>{
             {16000, 80}, {44100, 220}, {192000, 960}}) {
        auto engine = create_instrument_engine(Role::drums, rate, Sound{});
        ASSERT_TRUE(engine) << engine.error().to_string();
        EXPECT_EQ(std::get<KitEngine>(engine->variant).ramp_frames, frames) << rate;
    }
}

// Builds an event with fixed ticks, since these tests play it directly and not by its time.
// Without a lift, a guitar note-off sends no release sound.
ScoreEvent note(std::uint8_t pitch, std::uint8_t velocity, std::uint8_t lane = 0,
                std::uint8_t take = 0, std::optional<std::uint8_t> lift = std::nullopt) {
    ScoreEvent e;
    e.start_tick = 0;
    e.end_tick = 960;
    e.pitch = pitch;
    e.velocity = velocity;
    e.lane = lane;
    e.take = take;
    e.lift = lift;
    return e;
}

TEST(InstrumentEngineRouting, KitNotesReachTheirMembers) {
    // Member 5 takes the cymbals listed here and also serves as the fallback, so 0, 34, 60 and
    // even 255 land there and the result is always a usable member index.
    const std::vector<std::pair<std::uint8_t, std::size_t>> table = {
        {34, 5}, {35, 0}, {36, 0}, {37, 1}, {40, 1},  {41, 3}, {42, 2},  {43, 3},  {44, 2},
        {45, 3}, {46, 2}, {47, 3}, {48, 3}, {49, 5},  {50, 3}, {51, 4},  {52, 5},  {53, 4},
        {54, 5}, {58, 5}, {59, 4}, {60, 5}, {100, 5}, {0, 5},  {127, 5}, {255, 5},
    };
    for (const auto& [pitch, member] : table) {
        EXPECT_EQ(kit_member_for_note(pitch), member) << int(pitch);
        // Routing must agree with the lookup, because it decides which member's synthesizer gets
        // the message.
        EXPECT_EQ(route_synth_event(Role::drums, note(pitch, 90), true).member, member)
            << int(pitch);
    }
}

TEST(InstrumentEngineRouting, MessagesOfKitBassAndGuitarNotes) {
    struct Case {
        const char* what;
        Role role;
        ScoreEvent event;
        bool note_on;
        std::vector<SynthMessage> expected;
    };
    // A message holds note-on or note-off, channel, take, key and velocity; note-offs carry take 0
    // and velocity 0. The guitar note-off may be followed by a note-on for the release sound,
    // whose take field is the lift. Its velocity is half that of the note, rounded down and kept
    // within 12 to 47: 20 gives 12, 61 gives 30 and 100 gives 47.
    const std::vector<Case> cases = {
        {"kit note-on", Role::drums, note(38, 100, 38, 2), true, {{true, 9, 2, 38, 100}}},
        {"kit velocity 0 is a note-off",
         Role::drums,
         note(38, 0, 38, 2),
         true,
         {{false, 9, 0, 38, 0}}},
        {"kit note-off", Role::drums, note(38, 100, 38, 2), false, {{false, 9, 0, 38, 0}}},
        {"kit note-off above 127 is skipped", Role::drums, note(200, 100), false, {}},
        {"bass plays on channel 0", Role::bass, note(40, 80, 3, 1), true, {{true, 0, 1, 40, 80}}},
        {"bass note-off", Role::bass, note(40, 80, 3, 1), false, {{false, 0, 0, 40, 0}}},
        {"guitar plays on its string",
         Role::guitar,
         note(52, 70, 3, 2, 4),
         true,
         {{true, 3, 2, 52, 70}}},
        {"guitar release, soft",
         Role::guitar,
         note(52, 20, 3, 2, 4),
         false,
         {{false, 3, 0, 52, 0}, {true, 10, 4, 52, 12}}},
        {"guitar release, loud",
         Role::guitar,
         note(52, 100, 3, 2, 4),
         false,
         {{false, 3, 0, 52, 0}, {true, 10, 4, 52, 47}}},
        {"guitar release, middle",
         Role::guitar,
         note(52, 61, 3, 2, 4),
         false,
         {{false, 3, 0, 52, 0}, {true, 10, 4, 52, 30}}},
        {"lowest string releases on 6",
         Role::guitar,
         note(40, 50, 0, 0, 3),
         false,
         {{false, 0, 0, 40, 0}, {true, 6, 3, 40, 25}}},
        {"string 2 releases on 8",
         Role::guitar,
         note(40, 50, 2, 0, 6),
         false,
         {{false, 2, 0, 40, 0}, {true, 8, 6, 40, 25}}},
        {"highest string releases on 12",
         Role::guitar,
         note(64, 94, 5, 0, 5),
         false,
         {{false, 5, 0, 64, 0}, {true, 12, 5, 64, 47}}},
        {"no lift, no release", Role::guitar, note(64, 94, 5), false, {{false, 5, 0, 64, 0}}},
        {"keys send nothing here", Role::keys, note(60, 90), true, {}},
    };
    // Release channels start at 6 for string 0 and jump over 9, the channel the kit uses: string 2
    // goes to 8, but string 3 goes to 10.
    for (const Case& c : cases) {
        const RoutedEvent routed = route_synth_event(c.role, c.event, c.note_on);
        // This has to be fatal: the loop below indexes the expected list by the routed count.
        ASSERT_EQ(routed.count, c.expected.size()) << c.what;
        for (std::size_t i = 0; i < routed.count; ++i) {
            EXPECT_EQ(routed.messages[i], c.expected[i]) << c.what << ", message " << i;
        }
    }
}

// Squares cannot cancel out and the sum is kept in double, so a result of exactly 0.0 means that
// every sample was zero.
double energy(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return sum;
}

// Each note sounds only while the channel of its member is soloed. The drum
// bank has no sound for note 100, so 60 (hi bongo) stands for the notes
// outside 35..59 here; the table above routes 100 itself.
TEST(InstrumentEngineRouting, SoloingOneChannelShowsWhichMemberSoundsANote) {
    const std::vector<std::pair<std::uint8_t, std::size_t>> table = {
        {37, 1}, {59, 4}, {49, 5}, {60, 5}, {36, 0}};
    // Solos of members 2 and 3 match no note in the table, so all five notes must stay silent
    // there.
    for (std::size_t solo = 0; solo < kKitMembers; ++solo) {
        Sound sound;
        sound.kit.channels[solo].solo = true;
        for (const auto& [pitch, member] : table) {
            // A fresh engine for each pair keeps the tail of one note out of the next measurement.
            // Passing the solo at creation avoids a ramp, during which the other members would
            // still be heard.
            auto engine = create_instrument_engine(Role::drums, 48000, sound);
            ASSERT_TRUE(engine) << engine.error().to_string();
            play_instrument_event(*engine, note(pitch, 110), true);
            std::vector<float> left(4096), right(4096);
            render_instrument(*engine, left, right);
            const double e = energy(left) + energy(right);
            if (solo == member) {
                EXPECT_GT(e, 1e-3) << "note " << int(pitch) << " solo " << solo;
            } else {
                EXPECT_EQ(e, 0.0) << "note " << int(pitch) << " solo " << solo;
            }
        }
    }
}

TEST(InstrumentEngineKit, ChangingOneChannelRampsOnlyItsMemberOverFiveMilliseconds) {
    auto engine = create_instrument_engine(Role::drums, 48000, Sound{});
    ASSERT_TRUE(engine) << engine.error().to_string();
    auto& kit = std::get<KitEngine>(engine->variant);
    KitMix mix;
    mix.channels[2].db = -60;  // hi-hats: 1.0 -> 0.0
    set_kit_mix(*engine, mix);
    EXPECT_EQ(kit.mix, mix);
    for (std::size_t i = 0; i < kKitMembers; ++i) {
        // The five untouched channels already have the gain they are asked for, so no ramp is
        // started for them.
        EXPECT_EQ(kit.members[i].frames_left, i == 2 ? 240u : 0u) << i;
    }
    EXPECT_EQ(kit.members[2].target, (ChannelGain{0.0f, 0.0f}));
    EXPECT_EQ(kit.members[2].step.left, -1.0f / 240.0f);

    std::vector<float> left(120), right(120);
    render_instrument(*engine, left, right);
    // Half of the 240 steps have been made: 1 - 120 / 240 = 0.5.
    EXPECT_NEAR(kit.members[2].current.left, 0.5f, 1e-5f);
    EXPECT_EQ(kit.members[2].frames_left, 120u);
    // The size of the buffers sets how many frames the ramp advances. 119 more stop it one frame
    // short, to show that it does not end early.
    left.assign(119, 0.0f);
    right.assign(119, 0.0f);
    render_instrument(*engine, left, right);
    EXPECT_EQ(kit.members[2].frames_left, 1u);
    EXPECT_GT(kit.members[2].current.left, 0.0f);  // not there yet
    left.assign(1, 0.0f);
    right.assign(1, 0.0f);
    render_instrument(*engine, left, right);
    EXPECT_EQ(kit.members[2].frames_left, 0u);
    // 240 rounded steps need not add up to exactly -1, so the last frame must set the target
    // itself.
    EXPECT_EQ(kit.members[2].current, (ChannelGain{0.0f, 0.0f}));  // exactly the target
    for (std::size_t i = 0; i < kKitMembers; ++i) {
        if (i != 2) {
            EXPECT_EQ(kit.members[i].current, (ChannelGain{1.0f, 1.0f})) << i;
        }
    }

    set_kit_mix(*engine, mix);  // the same kit again
    // With gains equal to their targets, a repeated mix must not start another ramp.
    for (const KitSynth& member : kit.members) EXPECT_EQ(member.frames_left, 0u);
}

TEST(InstrumentEngineKit, AHardSilenceMidRampLandsEveryMemberOnItsTarget) {
    auto engine = create_instrument_engine(Role::drums, 48000, Sound{});
    ASSERT_TRUE(engine) << engine.error().to_string();
    auto& kit = std::get<KitEngine>(engine->variant);
    KitMix mix;
    mix.channels[0].pan = 100;
    // One solo sends the other channels to 0, so the pan of channel 0 has no effect on its target.
    mix.channels[4].solo = true;
    set_kit_mix(*engine, mix);
    std::vector<float> left(100), right(100);
    render_instrument(*engine, left, right);
    // 240 - 100 = 140 frames of the ramp remain.
    EXPECT_EQ(kit.members[0].frames_left, 140u);

    silence_instrument(*engine, false);  // a soft silence keeps ramping
    EXPECT_EQ(kit.members[0].frames_left, 140u);
    silence_instrument(*engine, true);
    for (std::size_t i = 0; i < kKitMembers; ++i) {
        EXPECT_EQ(kit.members[i].frames_left, 0u) << i;
        EXPECT_EQ(kit.members[i].current, kit.members[i].target) << i;
    }
    // Member 4 was at 1 before the solo and keeps that gain, while member 0 jumps the rest of its
    // way to 0.
    EXPECT_EQ(kit.members[4].current, (ChannelGain{1.0f, 1.0f}));
    EXPECT_EQ(kit.members[0].current, (ChannelGain{0.0f, 0.0f}));  // not soloed
}

TEST(InstrumentEngineKit, AHardSilenceCutsTheKitASoftOneLetsItRing) {
    for (const bool hard : {false, true}) {
        auto engine = create_instrument_engine(Role::drums, 48000, Sound{});
        ASSERT_TRUE(engine) << engine.error().to_string();
        play_instrument_event(*engine, note(49, 127), true);  // a long crash
        play_instrument_event(*engine, note(38, 127), true);
        std::vector<float> left(1024), right(1024);
        render_instrument(*engine, left, right);
        silence_instrument(*engine, hard);
        render_instrument(*engine, left, right);  // the cut's short fade
        left.assign(4096, 0.0f);
        right.assign(4096, 0.0f);
        // Only this third stretch is measured, since the block just after the cut may still hold
        // its fade. After a hard silence it must be exactly zero; after a soft one the crash is
        // still ringing.
        render_instrument(*engine, left, right);
        if (hard) {
            EXPECT_EQ(energy(left) + energy(right), 0.0);
        } else {
            EXPECT_GT(energy(left) + energy(right), 1.0);
        }
    }
}

TEST(InstrumentEngineOutput, SoftLimiter) {
    // Up to 0.82 a sample passes unchanged. Above that the result is 0.82 + 0.16 * tanh((|x| -
    // 0.82) / 0.16) with the sign put back, so 0.9 gives tanh(0.08 / 0.16) = tanh(0.5). Large
    // finite values end at 0.98, while infinities and NaN become 0.
    const std::vector<std::pair<float, float>> table = {
        {0.0f, 0.0f},
        {0.5f, 0.5f},
        {-0.82f, -0.82f},
        {0.9f, 0.82f + 0.16f * 0.46211716f},  // tanh(0.5)
        {-0.9f, -(0.82f + 0.16f * 0.46211716f)},
        {0.98f, 0.82f + 0.16f * 0.76159416f},  // tanh(1)
        {3.0f, 0.98f},
        {-3.0f, -0.98f},
        {1e30f, 0.98f},
        {INFINITY, 0.0f},
        {-INFINITY, 0.0f},
        {NAN, 0.0f},
    };
    for (const auto& [in, out] : table) EXPECT_NEAR(soft_limit(in), out, 2e-7f) << in;
    // The tolerance above would let a value slightly over the ceiling pass, so the bound is
    // checked separately.
    EXPECT_LE(soft_limit(3.0f), 0.98f);
    EXPECT_EQ(instrument_output_gain(Role::keys), 1.48f);
    EXPECT_EQ(instrument_output_gain(Role::bass), 6.5f);
    EXPECT_EQ(instrument_output_gain(Role::drums), 6.0f);
    EXPECT_EQ(instrument_output_gain(Role::guitar), 1.8f);
}

TEST(InstrumentEngineOutput, RendersTheShorterSliceAndClearsTheRest) {
    auto one = create_instrument_engine(Role::drums, 48000, Sound{});
    auto two = create_instrument_engine(Role::drums, 48000, Sound{});
    ASSERT_TRUE(one && two);
    // Both engines get the same notes in the same order, so the second serves as the reference for
    // what 200 plain frames should hold.
    for (auto* engine : {&*one, &*two}) {
        play_instrument_event(*engine, note(38, 127), true);
        play_instrument_event(*engine, note(36, 127), true);
    }
    // The fill of 5 lies above anything the limiter can return, so a sample that was left alone
    // would stand out.
    std::vector<float> left(300, 5.0f), right(200, 5.0f);
    render_instrument(*one, left, right);
    std::vector<float> left2(200), right2(200);
    render_instrument(*two, left2, right2);
    EXPECT_GT(energy(left2), 1e-3);
    EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + 200), left2);
    EXPECT_EQ(right, right2);
    // The left buffer's last 100 frames have no right partner: they are zeroed, not rendered and
    // not left at 5.
    for (std::size_t i = 200; i < 300; ++i) ASSERT_EQ(left[i], 0.0f) << i;
    for (float s : left2) EXPECT_LE(std::fabs(s), 0.98f);

    // A hosted engine makes no sound of its own even after a note-on, but it still clears both
    // buffers, including the part of the longer one beyond the shorter.
    InstrumentEngine hosted = hosted_instrument_engine(Role::drums, 48000);
    std::vector<float> l(64, 1.0f), r(32, 1.0f);
    play_instrument_event(hosted, note(38, 127), true);
    render_instrument(hosted, l, r);
    EXPECT_EQ(energy(l) + energy(r), 0.0);
}

TEST(InstrumentEngineOutput, LoudKitStaysBelowTheLimiterCeiling) {
    auto engine = create_instrument_engine(Role::drums, 48000, Sound{});
    ASSERT_TRUE(engine);
    // Eight notes at full velocity start together, to push the sum past the point where the
    // limiter begins to bend the signal.
    for (std::uint8_t pitch : {35, 36, 38, 40, 42, 49, 51, 57}) {
        play_instrument_event(*engine, note(pitch, 127), true);
    }
    std::vector<float> left(2048), right(2048);
    render_instrument(*engine, left, right);
    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    EXPECT_GT(peak, 0.82f);  // the limiter was reached
    EXPECT_LE(peak, 0.98f);
}

TEST(InstrumentEnginePiano, NoteOffRespectsThePedal) {
    auto engine = create_instrument_engine(Role::keys, 48000, Sound{});
    ASSERT_TRUE(engine) << engine.error().to_string();
    synth::PianoRuntime& piano = *std::get<InstrumentEngine::Piano>(engine->variant).runtime;
    // Tells whether a voice of the key is still sounding with its gate open. This differs from
    // key_held, which follows the key alone: under the pedal a key can be up while its voice stays
    // gated.
    const auto gated = [&](std::uint8_t key) {
        for (const synth::PianoVoice& v : piano.voices()) {
            if (v.key == key && v.gate != 0 && v.sounding()) return true;
        }
        return false;
    };
    play_instrument_event(*engine, note(60, 100), true);
    play_instrument_event(*engine, note(64, 100), true);
    EXPECT_TRUE(piano.key_held(60));
    synth::set_sustain_pedal(piano, true);
    play_instrument_event(*engine, note(60, 100), false);
    EXPECT_FALSE(piano.key_held(60));
    EXPECT_TRUE(gated(60));  // sustained by the pedal
    // A soft silence lifts the pedal as well as the keys, so it releases both note 60, which only
    // the pedal was sustaining, and note 64, which was still held down.
    silence_instrument(*engine, false);
    EXPECT_FALSE(piano.sustain_pedal_down());
    EXPECT_FALSE(piano.key_held(64));
    EXPECT_FALSE(gated(60));
    EXPECT_FALSE(gated(64));

    // This also shows that the engine goes on playing normally after the silence, with the pedal
    // up.
    play_instrument_event(*engine, note(67, 100), true);
    play_instrument_event(*engine, note(67, 100), false);
    EXPECT_FALSE(gated(67));  // no pedal: released at once
}

}  // namespace
}  // namespace player
