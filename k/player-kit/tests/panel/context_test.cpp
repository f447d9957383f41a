/*
 * Pins the default values of a panel context and the control face derived from it. The face tests
 * change one input at a time, the accent or the part's role, to show that the accent reaches the
 * face and the role does not.
 */
#include "player_kit/panel/context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using gui::Color32;
using player_kit::PanelContext;

TEST(PanelContext, DefaultsAreTheBuiltInProfileInEnglishWithNothingPrepared) {
    const PanelContext context;
    EXPECT_FALSE(context.host_tempo_present);
    EXPECT_EQ(context.host_tempo, 0.0f);
    EXPECT_EQ(context.profile.role, player::Role::drums);
    EXPECT_EQ(context.profile.opening_chart, player::kDrumsProfile.opening_chart);
    EXPECT_EQ(context.profile.opening_bpm, 106);
    EXPECT_EQ(context.profile.scenes[2].style_id, "modern-hip-hop");
    EXPECT_EQ(context.descriptor, player_kit::AppDescriptor{});
    EXPECT_TRUE(context.status_key.empty());
    EXPECT_EQ(context.catalog.active, vidid::Language::English);
    // Looks up a real text, so a catalog that has its language set but no entries would fail here.
    EXPECT_EQ(vidid::lookup_text(context.catalog, "drums"), "Acoustic drums");
    EXPECT_EQ(context.score, nullptr);
    EXPECT_EQ(context.play_position, 0.0);
    EXPECT_EQ(context.meter_level, 0.0f);
    EXPECT_FALSE(context.playing);
    EXPECT_FALSE(context.busy);
    EXPECT_EQ(context.hosting_kind, 0);
    EXPECT_FALSE(context.follow_host);
    EXPECT_FALSE(context.audio_failed);
    EXPECT_TRUE(context.dark_visuals);
}

// The accent has three channels and no alpha. Drawn with alpha 255, its premultiplied form equals
// the plain colour, so {1, 2, 3} arrives unchanged. The second accent shows that the face follows
// the descriptor on each call.
TEST(InstrumentPanelStyle, DrumsFaceWithTheDescriptorsAccentDrawnOpaque) {
    PanelContext context;
    context.descriptor.accent = {1, 2, 3};
    const vidid_studio::ControlFace face = player_kit::instrument_panel_style(context);
    EXPECT_EQ(face.label_family, "barlow");
    EXPECT_EQ(face.plate_color, Color32::premultiplied(0x71, 0x35, 0x27, 255));
    EXPECT_EQ(face.scale_color, Color32::premultiplied(0xF4, 0xE6, 0xC7, 255));
    EXPECT_EQ(face.trim_color, Color32::premultiplied(0xFF, 0xB4, 0x4B, 255));
    EXPECT_EQ(face.accent_color, Color32::premultiplied(1, 2, 3, 255));
    EXPECT_EQ(face.knob_kind, 3);
    EXPECT_EQ(face.detail, 4);

    context.descriptor.accent = {255, 119, 103};
    EXPECT_EQ(player_kit::instrument_panel_style(context).accent_color,
              Color32::premultiplied(255, 119, 103, 255));
}

TEST(InstrumentPanelStyle, OtherPartKindsGetTheSameFace) {
    PanelContext drums;
    drums.descriptor.accent = {9, 8, 7};
    // A full copy that then differs in the role alone, so any difference between the faces would
    // come from the role.
    PanelContext keys = drums;
    keys.profile.role = player::Role::keys;
    EXPECT_EQ(player_kit::instrument_panel_style(keys), player_kit::instrument_panel_style(drums));
}

}  // namespace
