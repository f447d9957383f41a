// Whole frames of the standalone player at the window's size, compared with
// PNG goldens: English and Simplified Chinese on the dark and the light
// finish. No audio output is started (see the fixture): the footer
// reads "Acoustic drums  ·  Ready" and "01  /  16".
#include <gtest/gtest.h>

#include <string>

#include "gui/testing.hpp"
#include "vidid/fonts.hpp"
#include "whole_frame_fixture.hpp"

namespace {

using whole_frame::Look;

bool cjk_font_missing() {
    return vidid::cjk_font_bytes().empty();
}

TEST(WholeFrameGolden, StandaloneWindowInEachLanguageAndFinish) {
    if (cjk_font_missing()) {
        if (whole_frame::under_ci()) FAIL() << "no CJK font found (Debian's fonts-noto-cjk)";
        GTEST_SKIP() << "no CJK font found (Debian's fonts-noto-cjk)";
    }
    const struct {
        Look look;
        const char* name;
    } cases[] = {
        {{vidid::Language::English, true}, "window_en_dark"},
        {{vidid::Language::English, false}, "window_en_light"},
        {{vidid::Language::SimplifiedChinese, true}, "window_zh_dark"},
        {{vidid::Language::SimplifiedChinese, false}, "window_zh_light"},
    };
    for (const auto& c : cases) {
        whole_frame::StandaloneRig rig(c.look);
        ASSERT_TRUE(rig.ok());
        const auto image = rig.settled_image();
        ASSERT_TRUE(image.has_value()) << c.name << ": the opening take was not prepared";
        // The shipped icon is larger than a product mark may be: none.
        EXPECT_FALSE(rig.app().mark.has_value());
        EXPECT_FALSE(rig.app().state.audio_failed);
        const std::string golden = std::string("k/player-kit/tests/golden/") + c.name + ".png";
        EXPECT_TRUE(dovavu_zir::png::matches_png_golden(golden, *image)) << golden;
    }
}

// Once settled, a frame with no input draws the same primitives again: the
// picture does not depend on how many frames ran.
TEST(WholeFrameGolden, ASettledWindowRedrawsTheSameFrame) {
    whole_frame::StandaloneRig rig({vidid::Language::English, true});
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.settled_image().has_value());
    const std::string a = gui::testing::primitives_digest(rig.frame().primitives);
    const std::string b = gui::testing::primitives_digest(rig.frame().primitives);
    EXPECT_EQ(a, b);
}

}  // namespace
