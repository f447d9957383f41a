#include "window/cursors.hpp"

#include <array>
#include <string_view>

namespace window {

namespace {

// 16 x 16 hands: '#' outline, 'o' fill, anything else clear.
constexpr std::array<std::string_view, 16> kOpenHand = {
    "      ##        ",  //
    "   ## #o###     ",  //
    "  #oo##oo#o#    ",  //
    "  #oo##oo#oo#   ",  //
    "   #oo#oo#oo# # ",  //
    "   #oo#oo#oo##o#",  //
    " ## #ooooooo#oo#",  //
    "#oo##ooooooooo# ",  //
    "#ooo#ooooooooo# ",  //
    " #ooooooooooooo#",  //
    "  #ooooooooooo# ",  //
    "  #oooooooooo#  ",  //
    "   #ooooooooo#  ",  //
    "    #oooooooo#  ",  //
    "     #oooooo#   ",  //
    "     ########   ",  //
};
constexpr std::array<std::string_view, 16> kClosedHand = {
    "                ",  //
    "                ",  //
    "                ",  //
    "                ",  //
    "    ## ## ##    ",  //
    "   #oo#oo#oo##  ",  //
    "   #ooooooooo#o#",  //
    "    #oooooooooo#",  //
    "   ##ooooooooo# ",  //
    "  #oooooooooooo#",  //
    "  #ooooooooooo# ",  //
    "   #oooooooooo# ",  //
    "   #ooooooooo#  ",  //
    "    #oooooooo#  ",  //
    "     #oooooo#   ",  //
    "     ########   ",  //
};

CursorImage from_rows(const std::array<std::string_view, 16>& rows) {
    CursorImage image;
    image.width = 16;
    image.height = 16;
    image.hot_x = 8;
    image.hot_y = 8;
    image.argb.reserve(16 * 16);
    for (const std::string_view row : rows) {
        for (int x = 0; x < 16; ++x) {
            const char c =
                x < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(x)] : ' ';
            // Opaque or clear only: premultiplied and straight agree.
            image.argb.push_back(c == '#' ? 0xFF000000u : c == 'o' ? 0xFFFFFFFFu : 0u);
        }
    }
    return image;
}

}  // namespace

std::optional<CursorImage> generated_cursor(gui::CursorIcon icon) {
    switch (icon) {
        case gui::CursorIcon::Grab:
            return from_rows(kOpenHand);
        case gui::CursorIcon::Grabbing:
            return from_rows(kClosedHand);
        default:
            return std::nullopt;
    }
}

}  // namespace window
