/*
 * Lays text out into rows of positioned glyphs and paints them as a textured mesh. lay_out decodes
 * the UTF-8 text, has a Placer turn each character into a glyph, and breaks or shortens rows
 * according to the wrap mode; finish then sets row positions, total size and ink box. Characters
 * or sizes missing from the atlas make the Placer ask for the pass to be discarded, so that it can
 * run again with them baked. A galley records the atlas generation it was made with, and
 * paint_galley lays it out again when that has changed.
 */
#include "gui/text/galley.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "gui/context.hpp"
#include "text_state.hpp"

namespace gui {

namespace {

constexpr char32_t kEllipsis = 0x2026;
// Must encode the same character as kEllipsis, since one goes into the stored text and the other
// into the glyph row.
constexpr std::string_view kEllipsisUtf8 = "\xE2\x80\xA6";

// The character at `i` (moved past it); a byte that starts no well-formed
// sequence is U+FFFD and takes one byte.
char32_t decode(std::string_view s, std::size_t& i) {
    // Needs i to be inside the string. For E2 80 A6 the lead byte gives 2, the next makes it 0x80
    // and the last 0x2026.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c0 = b(i);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF,
    // so these match no branch and len stays 0.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
        cp = c0 & 0x1Fu;
        min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        cp = c0 & 0x0Fu;
        min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        cp = c0 & 0x07u;
        min = 0x10000;
    }
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char ck = b(i + static_cast<std::size_t>(k));
        if ((ck & 0xC0u) != 0x80u) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (ck & 0x3Fu);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogate values are
    // not characters either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

// Ideographic scripts break between any two characters.
bool breaks_anywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000;
}

// Places characters of one font, and asks for the pass to be run again over
// a rebuilt atlas when the atlas lacks one of them.
class Placer {
  public:
    // The initialisers use one another, so font_ must stay declared after state_.
    Placer(Context& ctx, const FontId& font)
        : ctx_(ctx), state_(detail::text_state(ctx)), font_(state_.resolve(font, ctx.frame_nr())) {
        if (font_.added) ask_discard();
    }

    // The size asked for in points, which does not depend on the font being baked yet.
    float row_height() const { return font_.size; }
    std::uint64_t generation() const { return state_.generation(); }

    // x is measured from the start of the row and y from its top; finish adds the row's own offset
    // later. Without a baked glyph the result has no advance and is invisible, but keeps its
    // character and byte offset.
    GalleyGlyph place(char32_t c, std::uint32_t byte_offset, float x) {
        bool added = false;
        const ImFontGlyph* g = state_.glyph(font_, c, added);
        if (added) ask_discard();
        GalleyGlyph out;
        out.chr = c;
        out.byte_offset = byte_offset;
        out.x = x;
        if (g == nullptr) return out;
        const float s = font_.scale;
        out.advance = g->AdvanceX * s;
        // A space has an advance but nothing to draw, so its quad stays empty and painting skips
        // it.
        out.visible = g->Visible != 0;
        if (out.visible) {
            out.quad = {{x + g->X0 * s, g->Y0 * s}, {x + g->X1 * s, g->Y1 * s}};
            out.uv = {{g->U0, g->V0}, {g->U1, g->V1}};
        }
        return out;
    }

  private:
    void ask_discard() {
        if (!ctx_.in_pass()) return;
        const std::uint64_t pass = ctx_.cumulative_pass_nr();
        // The pass number is kept in the shared text state, so many layouts in one pass make a
        // single request.
        if (state_.discard_asked_pass == pass) return;
        state_.discard_asked_pass = pass;
        ctx_.request_discard("new glyphs");
    }

    Context& ctx_;
    detail::TextState& state_;
    detail::ResolvedFont font_;
};

float end_of(const GalleyGlyph& g) {
    return g.x + g.advance;
}

// Row width without white space at its end.
float ink_width(const std::vector<GalleyGlyph>& glyphs) {
    // Walks back from the end: "ab " is as wide as "ab", and a row of nothing but spaces is 0
    // wide.
    for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it) {
        if (!is_space(it->chr)) return end_of(*it);
    }
    return 0.0f;
}

// Expects the right edge of each row to be set already. It shifts the quads in place, so a second
// run would move them twice. Ink covers visible glyphs only and stays the default Rect when there
// are none.
void finish(Galley& g, float row_height) {
    float width = 0.0f;
    bool any_ink = false;
    Rect ink;
    for (std::size_t r = 0; r < g.rows.size(); ++r) {
        GalleyRow& row = g.rows[r];
        const float top = static_cast<float>(r) * row_height;
        row.rect.min = {0.0f, top};
        row.rect.max.y = top + row_height;
        width = std::max(width, row.rect.max.x);
        for (GalleyGlyph& gl : row.glyphs) {
            if (!gl.visible) continue;
            gl.quad = gl.quad.translate({0.0f, top});
            if (!any_ink) {
                ink = gl.quad;
                any_ink = true;
            } else {
                ink = {{std::min(ink.min.x, gl.quad.min.x), std::min(ink.min.y, gl.quad.min.y)},
                       {std::max(ink.max.x, gl.quad.max.x), std::max(ink.max.y, gl.quad.max.y)}};
            }
        }
    }
    g.size = {width, static_cast<float>(g.rows.size()) * row_height};
    g.ink = ink;
}

Galley lay_out(Context& ctx, std::string text, FontId font, TextWrap wrap, float width) {
    Galley g;
    g.font = std::move(font);
    g.wrap = wrap;
    g.width = width;
    Placer placer(ctx, g.font);
    g.atlas_generation = placer.generation();
    // A view into text, so text must stay untouched until the last use of s, in the elision step.
    const std::string_view s = text;

    // Starting with one row gives empty text the height of a line.
    std::vector<GalleyRow> rows(1);
    float x = 0.0f;
    // The glyph a wrapped row may start with next, when a break was seen.
    std::size_t break_at = 0;
    std::size_t i = 0;
    const bool single_row = wrap == TextWrap::Elide;
    bool cut_at_newline = false;
    while (i < s.size()) {
        const std::size_t at = i;
        const char32_t c = decode(s, i);
        // The newline belongs to neither row: in "a\nb" the first row covers bytes 0 to 1 and the
        // second begins at 2. A newline at the end leaves an empty last row.
        if (c == '\n') {
            rows.back().byte_end = at;
            if (single_row) {
                cut_at_newline = true;
                break;
            }
            rows.emplace_back().byte_begin = i;
            x = 0.0f;
            break_at = 0;
            continue;
        }
        GalleyGlyph gl = placer.place(c, static_cast<std::uint32_t>(at), x);
        GalleyRow& row = rows.back();
        // Spaces may hang over the edge, and a character too wide for any row still gets placed,
        // because an empty row never breaks.
        if (wrap == TextWrap::Wrap && !row.glyphs.empty() && !is_space(c) &&
            x + gl.advance > width) {
            if (breaks_anywhere(c)) break_at = row.glyphs.size();
            // Without a break opportunity the row is split right before the current character, in
            // the middle of a word.
            const std::size_t k = break_at > 0 ? break_at : row.glyphs.size();
            GalleyRow next;
            next.byte_begin = k < row.glyphs.size() ? row.glyphs[k].byte_offset : at;
            // Take width 30, advances of 10 and "a bcd": c at x 30 does not fit and break_at is 2.
            // The b at x 20 moves to the next row with a shift of 20 and lands at 0, and c follows
            // at 10.
            const float shift = k < row.glyphs.size() ? row.glyphs[k].x : x;
            for (std::size_t m = k; m < row.glyphs.size(); ++m) {
                GalleyGlyph moved = row.glyphs[m];
                moved.x -= shift;
                moved.quad = moved.quad.translate({-shift, 0.0f});
                next.glyphs.push_back(moved);
            }
            row.glyphs.resize(k);
            row.byte_end = next.byte_begin;
            x -= shift;
            gl.x -= shift;
            gl.quad = gl.quad.translate({-shift, 0.0f});
            // Adding a row can reallocate the vector and invalidate the reference row, so the code
            // below fetches the last row afresh.
            rows.push_back(std::move(next));
            // break_at is an index into the row just closed and means nothing in the new one.
            break_at = 0;
        }
        GalleyRow& cur = rows.back();
        // Allows a break before this character, and the test after the push allows one behind it;
        // a space only gets the one behind.
        if (breaks_anywhere(c) && !cur.glyphs.empty()) break_at = cur.glyphs.size();
        cur.glyphs.push_back(gl);
        x += gl.advance;
        if (is_space(c) || breaks_anywhere(c)) break_at = cur.glyphs.size();
        cur.byte_end = i;
    }
    if (!cut_at_newline) rows.back().byte_end = s.size();
    for (GalleyRow& row : rows) {
        row.rect.max.x = wrap == TextWrap::Wrap
                             ? ink_width(row.glyphs)
                             : (row.glyphs.empty() ? 0.0f : end_of(row.glyphs.back()));
    }

    if (wrap == TextWrap::Elide) {
        GalleyRow& row = rows.front();
        if (cut_at_newline || row.rect.max.x > width) {
            // Placed at x 0 first, because its advance is needed to know how much text fits; it is
            // moved once the cut is known.
            GalleyGlyph ellipsis = placer.place(kEllipsis, 0, 0.0f);
            // With width 50, advances of 10 and an ellipsis of 12, room is 38: three glyphs stay,
            // ending at 30, and the row is 42 wide. If room is negative, no glyph is kept and the
            // ellipsis stands alone.
            const float room = width - ellipsis.advance;
            std::size_t n = 0;
            while (n < row.glyphs.size() && end_of(row.glyphs[n]) <= room) ++n;
            row.glyphs.resize(n);
            std::size_t cut = 0;
            if (n > 0) {
                std::size_t k = row.glyphs[n - 1].byte_offset;
                // Decoding the last kept character again moves k past it, which gives the cut in
                // bytes whatever the length of its encoding.
                decode(s, k);
                cut = k;
            }
            const float ex = n > 0 ? end_of(row.glyphs[n - 1]) : 0.0f;
            ellipsis.x = ex;
            ellipsis.byte_offset = static_cast<std::uint32_t>(cut);
            ellipsis.quad = ellipsis.quad.translate({ex, 0.0f});
            row.glyphs.push_back(ellipsis);
            row.byte_end = cut + kEllipsisUtf8.size();
            row.rect.max.x = end_of(ellipsis);
            // The new string is built in full before it replaces text; after this line s must not
            // be read.
            text = std::string(s.substr(0, cut)) + std::string(kEllipsisUtf8);
            g.elided = true;
        }
    }
    g.rows = std::move(rows);
    g.text = std::move(text);
    finish(g, placer.row_height());
    return g;
}

}  // namespace

// Does not wrap, so the width is never read, but a newline in the text still starts another row.
Galley layout_single_line(Context& ctx, std::string text, FontId font) {
    return lay_out(ctx, std::move(text), std::move(font), TextWrap::SingleLine, 0.0f);
}

Galley layout_wrapped(Context& ctx, std::string text, FontId font, float width) {
    return lay_out(ctx, std::move(text), std::move(font), TextWrap::Wrap, width);
}

Galley layout_elided(Context& ctx, std::string text, FontId font, float width) {
    return lay_out(ctx, std::move(text), std::move(font), TextWrap::Elide, width);
}

void paint_galley(const Painter& painter, Vec2 pos, const Galley& galley, Color32 color) {
    Context& ctx = painter.context();
    // Texture coordinates from an earlier atlas point at the wrong pixels. The recursion goes one
    // level deep: lay_out stamps the current generation and does not rebuild the atlas itself.
    if (galley.atlas_generation != detail::text_state(ctx).generation()) {
        paint_galley(painter, pos,
                     lay_out(ctx, galley.text, galley.font, galley.wrap, galley.width), color);
        return;
    }
    const float ppp = ctx.viewport().pixels_per_point;
    // Snaps the origin to whole pixels so that glyphs are not blurred: at density 2, 10.3 becomes
    // 20.6, rounds to 21 and gives 10.5.
    const Vec2 origin{std::round(pos.x * ppp) / ppp, std::round(pos.y * ppp) / ppp};
    Mesh mesh;
    mesh.texture = kFontTexture;
    for (const GalleyRow& row : galley.rows) {
        for (const GalleyGlyph& gl : row.glyphs) {
            if (!gl.visible) continue;
            const Rect q = gl.quad.translate(origin);
            // Index of the quad's first corner, taken before the four vertices are added; the two
            // triangles share the diagonal from min to max.
            const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
            mesh.vertices.push_back({q.min, gl.uv.min, color});
            mesh.vertices.push_back({{q.max.x, q.min.y}, {gl.uv.max.x, gl.uv.min.y}, color});
            mesh.vertices.push_back({q.max, gl.uv.max, color});
            mesh.vertices.push_back({{q.min.x, q.max.y}, {gl.uv.min.x, gl.uv.max.y}, color});
            mesh.indices.insert(mesh.indices.end(),
                                {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    if (!mesh.indices.empty()) painter.mesh(std::move(mesh));
}

}  // namespace gui
