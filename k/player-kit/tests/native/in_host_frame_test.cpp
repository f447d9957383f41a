// The in-host arrangement of the player at the plug-in editor's size,
// compared with a PNG golden: the "instrument-menus" panel, the workspace and
// the status strip over the whole viewport.
#include <gtest/gtest.h>

#include "whole_frame_fixture.hpp"

namespace {

TEST(WholeFrameGolden, InHostArrangementAtTheEditorSize) {
    whole_frame::InHostRig rig({vidid::Language::English, true});
    ASSERT_TRUE(rig.ok());
    const auto image = rig.settled_image();
    ASSERT_TRUE(image.has_value()) << "the opening take was not prepared";
    EXPECT_TRUE(dovavu_zir::png::matches_png_golden("k/player-kit/tests/golden/in_host_en_dark.png",
                                                    *image));
}

}  // namespace
