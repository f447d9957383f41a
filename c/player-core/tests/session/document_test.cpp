/*
 * Pins down the value rules of a take's settings without opening a session: defaults, validity
 * limits, mixer gains, chart replacement and beat re-takes. The tests mostly start from
 * default_take_settings(kDrumsProfile), change one part and compare. The edit functions change the
 * Settings they are given in place, so a refused edit is checked against a copy made beforehand.
 * Take numbers and region order carry over from one edit to the next within a test, so the order
 * of its steps matters.
 */
#include "player/session/document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace player;

// Only the role differs from the drums profile, so when the two profiles judge the same settings
// differently, the role is the cause.
constexpr PlayerProfile kKeysProfile{kDrumsProfile.scenes, kDrumsProfile.opening_chart,
                                     kDrumsProfile.opening_bpm, Role::keys};

TEST(Document, DefaultsComeFromTheProfile) {
    const Settings take = default_take_settings(kDrumsProfile);
    EXPECT_EQ(take.chart, "G | D/F# | Em C | D");
    EXPECT_EQ(take.bpm, 106);
    EXPECT_EQ(take.scene, 0);
    EXPECT_FALSE(take.style.has_value());
    EXPECT_EQ(take.density, 0.44f);
    EXPECT_EQ(take.effort, 0.70f);
    EXPECT_EQ(take.hand, HandPosition::natural);
    EXPECT_EQ(take.shaping, (Shaping{0.5f, 1.0f}));
    EXPECT_TRUE(sound_is_default(take.sound));
    EXPECT_EQ(take.take, 0u);
    EXPECT_TRUE(take.variations.empty());
    // The validity table below edits these defaults, so its rows mean something only if the
    // unedited defaults pass.
    EXPECT_TRUE(settings_are_valid(take, kDrumsProfile));

    const Document doc = new_document(kDrumsProfile);
    EXPECT_EQ(doc.version, 1);
    EXPECT_EQ(doc.role, Role::drums);
    EXPECT_EQ(doc.takes[0], take);
    EXPECT_EQ(doc.takes[1], take);
    EXPECT_FALSE(doc.alternate);
    EXPECT_EQ(doc.level, 0.85f);
    EXPECT_TRUE(doc.follow);
}

TEST(Document, SettingsValidity) {
    // Comparisons with NaN are false, so a range check written as "below 0 or above 1" would let
    // it through; the NaN rows guard against that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(Settings&)> edit;
        bool valid;
    };
    // Each row makes one edit to valid defaults, and limits are probed from both sides: bpm 40 and
    // 220 pass, 39 and 221 fail. The chart limit counts bytes, and the blank chart includes
    // U+3000, so blankness covers more than ASCII spaces.
    const Case cases[] = {
        {"blank chart", [](Settings& s) { s.chart = " \n\r\t\u3000"; }, false},
        {"2048-byte chart", [](Settings& s) { s.chart = std::string(2048, 'G'); }, true},
        {"2049-byte chart", [](Settings& s) { s.chart = std::string(2049, 'G'); }, false},
        {"bpm 40", [](Settings& s) { s.bpm = 40; }, true},
        {"bpm 220", [](Settings& s) { s.bpm = 220; }, true},
        {"bpm 39", [](Settings& s) { s.bpm = 39; }, false},
        {"bpm 221", [](Settings& s) { s.bpm = 221; }, false},
        {"scene 2", [](Settings& s) { s.scene = 2; }, true},
        {"scene 3", [](Settings& s) { s.scene = 3; }, false},
        {"density 1", [](Settings& s) { s.density = 1.0f; }, true},
        {"density 1.0001", [](Settings& s) { s.density = 1.0001f; }, false},
        {"density NaN", [=](Settings& s) { s.density = nan; }, false},
        {"effort -0.01", [](Settings& s) { s.effort = -0.01f; }, false},
        {"balance NaN", [=](Settings& s) { s.shaping.balance = nan; }, false},
        {"ring 1.5", [](Settings& s) { s.shaping.ring = 1.5f; }, false},
        {"style 53", [](Settings& s) { s.style = arranger::StyleKind::World; }, true},
        {"style 54", [](Settings& s) { s.style = arranger::StyleKind::NoStyle; }, false},
        {"hand 3", [](Settings& s) { s.hand = HandPosition::third; }, true},
        {"hand 4", [](Settings& s) { s.hand = static_cast<HandPosition>(4); }, false},
        {"16 variations",
         [](Settings& s) {
             // Sixteen copies of the same region pass: validity limits the number of entries and
             // does not refuse duplicates.
             s.variations.assign(16, Variation{{0, 1}, 1});
         },
         true},
        {"17 variations",
         [](Settings& s) {
             s.variations.assign(17, Variation{{0, 1}, 1});
         },
         false},
        {"variation beats are not held against the chart here",
         [](Settings& s) {
             // Even a reversed range, 9 to 3, passes here; edit_beat_regions is what refuses such
             // a range when a region is requested.
             s.variations = {Variation{{9, 3}, 1}};
         },
         true},
        {"factory patch for drums",
         [](Settings& s) { s.sound.patch = ProgramDescriptor::factory("Grand"); }, false},
        {"db 13", [](Settings& s) { s.sound.kit.channels[3].db = 13; }, false},
        {"db -60", [](Settings& s) { s.sound.kit.channels[3].db = -60; }, true},
        {"pan -101", [](Settings& s) { s.sound.kit.channels[0].pan = -101; }, false},
        {"mute, solo and bypass are free",
         [](Settings& s) {
             s.sound.bypass = true;
             s.sound.kit.channels[1].mute = true;
             s.sound.kit.channels[2].solo = true;
         },
         true},
    };
    for (const Case& c : cases) {
        // Fresh defaults for each row keep one row's edit from affecting the next.
        Settings s = default_take_settings(kDrumsProfile);
        c.edit(s);
        EXPECT_EQ(settings_are_valid(s, kDrumsProfile), c.valid) << c.what;
    }
}

TEST(Document, SoundValidityByRole) {
    Sound sound;
    sound.patch = ProgramDescriptor::factory("Warm Keys");
    EXPECT_TRUE(sound_is_valid(sound, Role::keys));
    EXPECT_FALSE(sound_is_valid(sound, Role::drums));
    sound.patch = ProgramDescriptor::user(ProgramDigest{});
    EXPECT_TRUE(sound_is_valid(sound, Role::bass));
    sound.patch = ProgramDescriptor::factory("");
    EXPECT_FALSE(sound_is_valid(sound, Role::guitar));
    // Any kit channel other than the default is wrong for keys.
    Sound kit_changed;
    kit_changed.kit.channels[5].mute = true;
    EXPECT_FALSE(sound_is_valid(kit_changed, Role::keys));
    EXPECT_TRUE(sound_is_valid(kit_changed, Role::drums));
    EXPECT_FALSE(sound_is_default(kit_changed));

    Settings keys = default_take_settings(kKeysProfile);
    keys.sound.patch = ProgramDescriptor::factory("Warm Keys");
    EXPECT_TRUE(settings_are_valid(keys, kKeysProfile));
    // The settings are the same as in the line above; the profile passed in supplies the role that
    // makes the patch invalid.
    EXPECT_FALSE(settings_are_valid(keys, kDrumsProfile));

    Sound bypassed;
    bypassed.bypass = true;
    EXPECT_FALSE(sound_is_default(bypassed));
}

TEST(Document, KitChannelGains) {
    EXPECT_EQ(kit_channel_gain(Channel{0, 0, false, false}, false), (ChannelGain{1.0f, 1.0f}));
    // -60 dB is treated as silence, not as 10^(-60/20) = 0.001, which is why the level loop below
    // starts at -59.
    EXPECT_EQ(kit_channel_gain(Channel{-60, 0, false, false}, false), (ChannelGain{0.0f, 0.0f}));
    EXPECT_EQ(kit_channel_gain(Channel{-128, 0, false, false}, false), (ChannelGain{0.0f, 0.0f}));
    EXPECT_EQ(kit_channel_gain(Channel{0, 0, true, false}, false), (ChannelGain{0.0f, 0.0f}));
    // Centre pan gives 1.0 on both sides, and full pan raises the remaining side by sqrt(2): at +6
    // dB that is about 1.414 * 1.995 = 2.82.
    const ChannelGain right = kit_channel_gain(Channel{6, 100, false, false}, false);
    EXPECT_EQ(right.left, 0.0f);
    EXPECT_NEAR(right.right, std::sqrt(2.0) * std::pow(10.0, 6.0 / 20.0), 1e-6);
    // Every level within a rounding or two of 10^(db / 20).
    for (int db = -59; db <= 12; ++db) {
        const double exact = std::pow(10.0, db / 20.0);
        const ChannelGain g =
            kit_channel_gain(Channel{static_cast<std::int8_t>(db), 0, false, false}, false);
        // The tolerance scales with the expected gain, since a fixed one would be far too loose at
        // -59 dB, where the gain is only about 0.0011.
        EXPECT_NEAR(g.left, exact, 2.5e-7 * exact) << db;
        EXPECT_EQ(g.left, g.right) << db;
    }
    // Above 12 dB and beyond full pan are clamped.
    EXPECT_EQ(kit_channel_gain(Channel{127, -128, false, false}, false),
              kit_channel_gain(Channel{12, -100, false, false}, false));

    KitMix kit;
    kit.channels[2].solo = true;
    kit.channels[4].solo = true;
    kit.channels[4].mute = true;  // soloed and muted: silent, still silences the others
    const auto gains = kit_channel_gains(kit);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        const ChannelGain expected = i == 2 ? ChannelGain{1.0f, 1.0f} : ChannelGain{0.0f, 0.0f};
        EXPECT_EQ(gains[i], expected) << i;
    }
}

TEST(Document, ChartReplacementDropsRegionsOnlyOnChange) {
    Settings s = default_take_settings(kDrumsProfile);
    s.take = 3;
    s.variations = {Variation{{0, 4}, 4}};
    set_take_chart(s, "G | D/F# | Em C | D");
    EXPECT_EQ(s.variations.size(), 1u);
    // Only the last chord differs, yet the region is dropped; the take number stays as it was.
    set_take_chart(s, "G | D/F# | Em C | E");
    EXPECT_TRUE(s.variations.empty());
    EXPECT_EQ(s.chart, "G | D/F# | Em C | E");
    EXPECT_EQ(s.take, 3u);
}

TEST(Document, WholeAndRegionRetakes) {
    Settings s = default_take_settings(kDrumsProfile);
    s.take = 7;
    s.variations = {Variation{{0, 4}, 8}, Variation{{4, 8}, 9}};
    // No range means the whole take. Regions hold numbers 8 and 9, so the new take gets 10, not 8,
    // and does not reuse a region's number.
    ASSERT_TRUE(edit_beat_regions(s, std::nullopt));
    EXPECT_EQ(s.take, 10u);
    EXPECT_TRUE(s.variations.empty());

    // Take numbers wrap.
    s.take = 0xFFFFFFFFu;
    // With no variations left, the number follows s.take: 0xFFFFFFFF + 1 wraps to 0. The region
    // stores it and s.take itself is unchanged.
    ASSERT_TRUE(edit_beat_regions(s, Beats{2, 6}));
    EXPECT_EQ(s.variations, (std::vector<Variation>{{{2, 6}, 0}}));
    EXPECT_EQ(s.take, 0xFFFFFFFFu);

    // A region replaces those inside it and keeps the order of the rest.
    s.variations = {Variation{{0, 2}, 1}, Variation{{8, 12}, 2}, Variation{{3, 5}, 3}};
    // Ranges exclude their end, so {0, 2} only touches {2, 6} and stays, while {3, 5} lies inside
    // and goes. The new region is appended with number 4, following 1 to 3; a plain maximum that
    // included s.take, still 0xFFFFFFFF, would wrap to 0 instead.
    ASSERT_TRUE(edit_beat_regions(s, Beats{2, 6}));
    EXPECT_EQ(s.variations, (std::vector<Variation>{{{0, 2}, 1}, {{8, 12}, 2}, {{2, 6}, 4}}));

    // An empty range, an end past beat 128 and a reversed range all get the same message and leave
    // the settings untouched.
    for (const Beats bad : {Beats{4, 4}, Beats{0, 129}, Beats{5, 3}}) {
        Settings before = s;
        const auto r = edit_beat_regions(s, bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), "Select complete beats");
        EXPECT_EQ(s, before);
    }
}

TEST(Document, SixteenRegionsAtMost) {
    Settings s = default_take_settings(kDrumsProfile);
    // The regions {0, 1}, {2, 3} up to {30, 31} leave gaps, so none replaces another and they take
    // numbers 1 to 16.
    for (std::uint16_t i = 0; i < 16; ++i) {
        ASSERT_TRUE(edit_beat_regions(
            s, Beats{static_cast<std::uint16_t>(2 * i), static_cast<std::uint16_t>(2 * i + 1)}));
    }
    ASSERT_EQ(s.variations.size(), 16u);
    const Settings before = s;
    // The range itself is acceptable, as 128 is the highest end allowed; it is refused because it
    // covers no existing region and would be the seventeenth.
    const auto refused = edit_beat_regions(s, Beats{100, 128});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "Too many individual regions");
    EXPECT_EQ(s, before);
    // Covering two regions replaces them: 15 remain.
    ASSERT_TRUE(edit_beat_regions(s, Beats{0, 3}));
    ASSERT_EQ(s.variations.size(), 15u);
    // {0, 3} covers {0, 1} and {2, 3}, so 16 - 2 + 1 = 15. Its number is 17 because the refused
    // edit used none up.
    EXPECT_EQ(s.variations.back(), (Variation{{0, 3}, 17}));
}

TEST(Document, StyleName) {
    Settings s = default_take_settings(kDrumsProfile);
    s.scene = 1;
    EXPECT_EQ(take_style_name(s, kDrumsProfile.scenes), "funk");
    s.scene = 2;
    EXPECT_EQ(take_style_name(s, kDrumsProfile.scenes), "modern-hip-hop");
    // An explicit style takes precedence over the one the scene implies.
    s.style = arranger::StyleKind::ModernPop;
    EXPECT_EQ(take_style_name(s, kDrumsProfile.scenes), "pop");
    // The scene index must still be in range: 3 yields no name even though a style is set.
    s.scene = 3;
    EXPECT_EQ(take_style_name(s, kDrumsProfile.scenes), std::nullopt);
}

}  // namespace
