#pragma once
// Laid-out text ("galleys"): one line, wrapped at a width, or cut to a width
// with "…". Characters are placed one after another at their advances (no
// shaping, no kerning); a font size is the height of a row. Sizes are baked
// at the nearest half point and scaled to the size asked for, so widths
// follow the size in proportion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/color.hpp"
#include "gui/geometry.hpp"
#include "gui/style.hpp"

namespace gui {

class Context;
class Painter;

// One placed character. Positions are in points from the galley's top left.
struct GalleyGlyph {
    char32_t chr = 0;
    // Where the character starts in the galley's text.
    std::uint32_t byte_offset = 0;
    // Pen position and advance.
    float x = 0.0f;
    float advance = 0.0f;
    // The glyph's quad (empty for a glyph without ink) and its atlas coordinates.
    Rect quad;
    Rect uv;
    bool visible = false;
};

struct GalleyRow {
    // Left edge at 0; its width leaves out white space where a wrapped row breaks.
    Rect rect;
    std::vector<GalleyGlyph> glyphs;
    // The bytes of the galley's text this row shows (a row break not included).
    std::size_t byte_begin = 0;
    std::size_t byte_end = 0;
};

enum class TextWrap : std::uint8_t { SingleLine, Wrap, Elide };

struct Galley {
    // The text shown: the text asked for, or its cut prefix followed by "…".
    std::string text;
    FontId font;
    TextWrap wrap = TextWrap::SingleLine;
    // The wrap or cut width (unused for a single line).
    float width = 0.0f;
    std::vector<GalleyRow> rows;
    // Widest row by the number of rows times the row height.
    Vec2 size;
    // The union of all glyph quads; empty (min = max = 0) without ink.
    Rect ink;
    // True when the text was cut.
    bool elided = false;
    // The atlas the glyph coordinates belong to.
    std::uint64_t atlas_generation = 0;
};

// Rows break at "\n" in every mode. Invalid UTF-8 shows as U+FFFD.
Galley layout_single_line(Context& ctx, std::string text, FontId font);
// Breaks after white space (or between CJK characters) so that each row fits
// in `width`; a word wider than that breaks between characters.
Galley layout_wrapped(Context& ctx, std::string text, FontId font, float width);
// One row: when the text (up to its first "\n") is wider than `width`, the
// longest prefix of whole characters that fits together with "…".
Galley layout_elided(Context& ctx, std::string text, FontId font, float width);

// Paints the galley with its top left at `pos` (moved onto the pixel grid)
// in one colour. A galley laid out over an older atlas is laid out again.
void paint_galley(const Painter& painter, Vec2 pos, const Galley& galley, Color32 color);

}  // namespace gui
