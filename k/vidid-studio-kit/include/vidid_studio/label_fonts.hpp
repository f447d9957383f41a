#pragma once
// The faces of the instrument-panel lettering and the choice of a face that
// can draw a whole caption.
#include <string_view>

#include "gui/style.hpp"

namespace gui {
class Context;
class Ui;
}  // namespace gui

namespace vidid_studio {

// Besides Latin, the lettering faces draw exactly these characters (each set
// begins with a space, so a space is covered).
extern const std::string_view kBrushCoverage;
extern const std::string_view kStampCoverage;
extern const std::string_view kEngravedCoverage;
extern const std::string_view kBlockCoverage;

// The eight label families, in the order they are installed.
inline constexpr std::string_view kLabelFamilies[] = {"barlow", "serif", "script",   "digital",
                                                      "brush",  "stamp", "engraved", "block"};

// Registers the eight label families, each its own named family made of its
// embedded faces in search order and nothing behind them: the face named like
// the family first (its Latin), then the DejaVu face that completes Latin up
// to U+024F with U+2011, U+2013 and U+2019 (for "script", Greek and Cyrillic
// up to U+052F too), then, for the lettering families, the CJK characters of
// their coverage set and no others. The face "digital" records the variation
// "wght" 850. The bytes are borrowed from the program image. Call after the
// kit's fonts are installed.
void install_studio_label_fonts(gui::Context& ctx);

// True when every character of `text` is in `coverage` (both UTF-8).
bool covers(std::string_view coverage, std::string_view text) noexcept;

// True when every character of `text` is below U+0250 or is U+2011, U+2013 or
// U+2019; an empty text is Latin.
bool is_latin_label(std::string_view text) noexcept;

struct LabelFontChoice {
    gui::FontFamily family;
    float size = 0.0f;
    friend bool operator==(const LabelFontChoice&, const LabelFontChoice&) = default;
};

// The font that draws `text` asked for in the family `family` at `size`:
// the family itself for Latin text ("mono" meaning the monospace family), a
// lettering face whose set covers the text at its own size (the smaller one
// when `compact`), or the interface font at no more than 18 points (14 when
// `compact`). A face is taken only when the context's fonts define it; call
// while drawing.
LabelFontChoice label_font_for_text(const gui::Ui& ui, std::string_view family,
                                    std::string_view text, float size, bool compact);

}  // namespace vidid_studio
