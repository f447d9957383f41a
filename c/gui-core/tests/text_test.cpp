/*
 * Checks how fonts are registered, how glyphs get into the atlas and how text is laid out, by
 * running whole frames on a harness. Text is laid out into a galley, painted on one layer, and
 * counted again from the shapes of that layer. A character the atlas does not hold yet makes a
 * frame run a second pass, so the order of frames within a test decides the pass counts. Tests
 * that measure text lay it out over two frames first. Each test has its own harness and thus
 * begins with none of its text baked.
 */
#include "base/text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "gui/testing.hpp"
#include "gui/text/fonts.hpp"
#include "gui/text/galley.hpp"

namespace {

using gui::FontFamily;
using gui::FontId;
using gui::Galley;
using gui::testing::Harness;

// A layer of its own, so that counting its shapes finds the text painted here and nothing else.
const gui::LayerId kLayer{gui::Order::Middle, gui::Id::from_text("text")};
const gui::Color32 kInk = gui::Color32::opaque(20, 30, 40);

// Collects the fault reports of one test.
class Faults {
  public:
    Faults() {
        // The reporter is shared by the whole process and points at this object, so the object
        // must stay where it is while installed, and the destructor has to take the reporter away.
        gui::set_fault_reporter([this](std::string_view m) { messages.emplace_back(m); });
    }
    ~Faults() { gui::set_fault_reporter({}); }
    std::vector<std::string> messages;
};

// Lays out and paints `text` in every pass; keeps the galley of the last pass.
gui::FullOutput show(Harness& h, const std::string& text, FontId font, Galley* out = nullptr) {
    return h.run([&](gui::Context& ctx) {
        Galley g = gui::layout_single_line(ctx, text, font);
        gui::paint_galley(ctx.layer_painter(kLayer), {10.0f, 10.0f}, g, kInk);
        // Moved out after painting, since painting still needs the galley.
        if (out != nullptr) *out = std::move(g);
    });
}

// A galley laid out once the atlas holds everything it needs.
Galley settled(Harness& h, const std::function<Galley(gui::Context&)>& lay_out) {
    Galley g;
    // The first frame asks for the glyphs and the second measures with all of them baked. Each
    // call therefore advances the harness by two frames, which matters where a test counts frames.
    h.run([&](gui::Context& ctx) { g = lay_out(ctx); });
    h.run([&](gui::Context& ctx) { g = lay_out(ctx); });
    return g;
}

// Counts four vertices to a glyph and checks on the way that the meshes draw from the font atlas.
// Blank characters paint no quad and are not counted.
std::size_t painted_quads(Harness& h) {
    std::size_t quads = 0;
    for (const gui::ClippedShape& s : h.context().layer_shapes(kLayer)) {
        if (const auto* m = std::get_if<gui::MeshShape>(&s.shape)) {
            EXPECT_EQ(m->mesh.texture, gui::kFontTexture);
            quads += m->mesh.vertices.size() / 4;
        }
    }
    return quads;
}

// Matches `painted_quads` when everything laid out was painted: a space is a glyph of the row but
// not a visible one.
std::size_t visible_glyphs(const Galley& g) {
    std::size_t n = 0;
    for (const auto& row : g.rows) {
        for (const auto& gl : row.glyphs) n += gl.visible ? 1 : 0;
    }
    return n;
}

// Row limits are byte offsets into the galley's text, the end excluded, so multi-byte characters
// come out whole.
std::string row_text(const Galley& g, std::size_t r) {
    return g.text.substr(g.rows[r].byte_begin, g.rows[r].byte_end - g.rows[r].byte_begin);
}

// Uses two frames per call, through `settled`, and may bake new sizes or characters into the
// harness's atlas.
float advance_of(Harness& h, FontId font, std::string_view text) {
    return settled(h,
                   [&](gui::Context& ctx) {
                       return gui::layout_single_line(ctx, std::string(text), font);
                   })
        .size.x;
}

TEST(Fonts, VariationTagsAreCheckedOpenTypeTags) {
    struct Case {
        std::string_view tag;
        bool valid;
    };
    // A tag has exactly four bytes of printable ASCII, and spaces may stand at the end only: "ab
    // " passes, " wgh" and "w gh" do not. The accented case has four bytes as well but fails for
    // not being ASCII.
    const Case cases[] = {
        {"wght", true},        {"opsz", true},  {"ab  ", true},  {"wgh", false},
        {"wghtx", false},      {" wgh", false}, {"w gh", false}, {"wg\x01t", false},
        {"w\xC3\xA9t", false}, {"", false},
    };
    for (const Case& c : cases) {
        const auto tag = gui::VariationTag::parse(c.tag);
        EXPECT_EQ(tag.has_value(), c.valid) << c.tag;
        if (tag) {
            EXPECT_EQ(tag->text(), c.tag);
        } else {
            EXPECT_EQ(tag.error().to_string(), "Invalid variation axis tag");
        }
    }
    gui::FontData data = gui::FontData::borrowed({});
    ASSERT_TRUE(data.set_variation("wght", 400.0f));
    // Setting an axis again replaces its value, so one entry with 600 remains. The refused tag
    // below adds none.
    ASSERT_TRUE(data.set_variation("wght", 600.0f));
    const auto bad = data.set_variation("wgh", 1.0f);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "Invalid variation axis tag");
    ASSERT_EQ(data.variations.size(), 1u);
    EXPECT_EQ(data.variations[0].tag.text(), "wght");
    EXPECT_EQ(data.variations[0].value, 600.0f);
}

TEST(Fonts, InsertedAtEitherEndOfTheirFamiliesForTheNextFrame) {
    Harness h;
    gui::Context& ctx = h.context();
    const gui::FontData sans = gui::FontDefinitions::default_set().font_data.at("DejaVuSans");
    const FontFamily button = FontFamily::named("button");
    // Highest puts a font at the front of a family and Lowest at its end, and a family not known
    // yet is created. "button" grows from "first" to "first, last", and "top" then goes in front.
    gui::add_font(ctx, {"first",
                        sans,
                        {{FontFamily::proportional(), gui::FontPriority::Highest},
                         {button, gui::FontPriority::Lowest}}});
    gui::add_font(ctx, {"last",
                        sans,
                        {{FontFamily::proportional(), gui::FontPriority::Lowest},
                         {button, gui::FontPriority::Lowest}}});
    gui::add_font(ctx, {"top", sans, {{button, gui::FontPriority::Highest}}});
    const gui::FontDefinitions defs = gui::font_definitions(ctx);
    EXPECT_EQ(defs.families.at(FontFamily::proportional()),
              (std::vector<std::string>{"first", "DejaVuSans", "NotoSansSymbols2", "last"}));
    EXPECT_EQ(defs.families.at(button), (std::vector<std::string>{"top", "first", "last"}));
    EXPECT_EQ(defs.families.at(FontFamily::monospace()),
              (std::vector<std::string>{"DejaVuSansMono", "NotoSansSymbols2"}));
    // In force from the next frame on.
    EXPECT_FALSE(gui::has_family(ctx, button));
    h.run([](gui::Context&) {});
    EXPECT_TRUE(gui::has_family(ctx, button));
    EXPECT_FALSE(gui::has_family(ctx, FontFamily::named("other")));
}

TEST(Fonts, EachCharacterComesFromTheFirstFontOfTheFamilyThatHasIt) {
    Harness h;
    gui::Context& ctx = h.context();
    const gui::FontDefinitions defaults = gui::FontDefinitions::default_set();
    const FontFamily mixed = FontFamily::named("mixed");
    // Both fonts go in at the end, so the order of the two calls makes the monospace face the
    // first one searched.
    gui::add_font(
        ctx,
        {"mono", defaults.font_data.at("DejaVuSansMono"), {{mixed, gui::FontPriority::Lowest}}});
    gui::add_font(
        ctx, {"sans", defaults.font_data.at("DejaVuSans"), {{mixed, gui::FontPriority::Lowest}}});
    h.run([](gui::Context&) {});
    // U+01C4 is in the proportional face only.
    EXPECT_EQ(gui::glyph_source(ctx, mixed, 'i'), "mono");
    EXPECT_EQ(gui::glyph_source(ctx, mixed, U'\u01C4'), "sans");
    // A character no font has gives no source, although drawing it would show a replacement glyph.
    EXPECT_EQ(gui::glyph_source(ctx, mixed, U'\uE000'), std::nullopt);
    // An unknown family searches the proportional one.
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::named("none"), 'i'), "DejaVuSans");

    // The baked glyphs agree: "i" is as wide as in the monospace family,
    // U+01C4 as in the proportional family.
    const float mono_i = advance_of(h, {20.0f, FontFamily::monospace()}, "i");
    const float sans_i = advance_of(h, {20.0f, FontFamily::proportional()}, "i");
    const float sans_dz = advance_of(h, {20.0f, FontFamily::proportional()}, "\u01C4");
    // The two faces must differ in width here, or the comparisons below could not tell which face
    // was used.
    ASSERT_NE(mono_i, sans_i);
    EXPECT_EQ(advance_of(h, {20.0f, mixed}, "i"), mono_i);
    EXPECT_EQ(advance_of(h, {20.0f, mixed}, "\u01C4"), sans_dz);
}

TEST(Fonts, NewCharactersCostOneDiscardedPassOfTheirFrame) {
    Harness h;
    const FontId body{14.0f, FontFamily::proportional()};
    Galley g;
    gui::FullOutput out = show(h, "Hello", body, &g);
    // The first pass finds the glyphs absent and is thrown away; the second draws them. The number
    // of new characters does not matter: five letters still cost one extra pass.
    EXPECT_EQ(out.passes, 2u);
    EXPECT_EQ(h.context().discard_reasons(), std::vector<std::string>{"new glyphs"});
    EXPECT_EQ(visible_glyphs(g), 5u);
    EXPECT_EQ(painted_quads(h), 5u);
    bool atlas_sent = false;
    for (const auto& [id, delta] : out.textures.set) atlas_sent |= id == gui::kFontTexture;
    EXPECT_TRUE(atlas_sent);

    out = show(h, "Hello", body, &g);
    EXPECT_EQ(out.passes, 1u);
    // With nothing new to bake, no part of the atlas is sent again.
    EXPECT_TRUE(out.textures.empty());

    // A new character, and a new size, each cost one pass again.
    out = show(h, "Hello \u0416", body, &g);
    EXPECT_EQ(out.passes, 2u);
    // Five letters and the new one; the space between them is not visible.
    EXPECT_EQ(visible_glyphs(g), 6u);
    EXPECT_EQ(painted_quads(h), 6u);
    out = show(h, "Hello", {17.5f, FontFamily::proportional()}, &g);
    EXPECT_EQ(out.passes, 2u);
    EXPECT_EQ(painted_quads(h), 5u);
    // The larger size did not push out the first one, so going back to 14 points needs no second
    // pass.
    EXPECT_EQ(show(h, "Hello \u0416", body).passes, 1u);
}

TEST(Fonts, CharacterNoFontHasIsTheFallbackGlyphAndAskedForOnce) {
    Harness h;
    const FontId body{14.0f, FontFamily::proportional()};
    Galley g;
    EXPECT_EQ(show(h, "a\uE000b", body, &g).passes, 2u);
    // Taken after the first frame. If the unknown character were asked for again in each frame,
    // this number would keep growing.
    const std::uint64_t rebuilds = gui::atlas_info(h.context()).rebuilds;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(show(h, "a\uE000b", body, &g).passes, 1u);
    }
    EXPECT_EQ(gui::atlas_info(h.context()).rebuilds, rebuilds);
    // "a" and "b", and the space, "?" and U+FFFD every baked font carries.
    EXPECT_EQ(gui::atlas_info(h.context()).baked_glyphs, 5u);
    ASSERT_EQ(g.rows.size(), 1u);
    ASSERT_EQ(g.rows[0].glyphs.size(), 3u);
    // Drawn as the replacement character U+FFFD.
    Galley replacement;
    show(h, "\uFFFD", body, &replacement);
    show(h, "\uFFFD", body, &replacement);
    ASSERT_EQ(replacement.rows[0].glyphs.size(), 1u);
    // Glyph 1 is the unknown character between "a" and "b". Its advance equals that of the
    // replacement character, so the letters after it are placed accordingly.
    EXPECT_EQ(g.rows[0].glyphs[1].advance, replacement.rows[0].glyphs[0].advance);
    EXPECT_GT(g.rows[0].glyphs[1].advance, 0.0f);
    EXPECT_TRUE(g.rows[0].glyphs[1].visible);
}

TEST(Fonts, TheSubmenuArrowComesFromTheSymbolFaceOfTheDefaultSet) {
    Harness h;
    const FontId body{14.0f, FontFamily::proportional()};
    Galley arrow;
    Galley replacement;
    show(h, "\u23F5", body, &arrow);
    show(h, "\u23F5", body, &arrow);
    show(h, "\uFFFD", body, &replacement);
    show(h, "\uFFFD", body, &replacement);
    gui::Context& ctx = h.context();
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::proportional(), U'\u23F5'), "NotoSansSymbols2");
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::monospace(), U'\u23F5'), "NotoSansSymbols2");
    // DejaVu still draws what it has.
    EXPECT_EQ(gui::glyph_source(ctx, FontFamily::proportional(), U'\u25B6'), "DejaVuSans");
    ASSERT_EQ(arrow.rows.at(0).glyphs.size(), 1u);
    const gui::GalleyGlyph& a = arrow.rows[0].glyphs[0];
    const gui::GalleyGlyph& r = replacement.rows.at(0).glyphs.at(0);
    EXPECT_TRUE(a.visible);
    // A different place in the atlas and a different quad show that the arrow has a glyph of its
    // own and is not the replacement drawn under its name.
    EXPECT_NE(a.uv, r.uv);
    EXPECT_NE(a.quad, r.quad);
}

TEST(Fonts, FontFreeTypeRefusesIsDroppedWithOneReport) {
    // Declared before the harness and so destroyed after it: a report made while the harness goes
    // away still finds its receiver.
    Faults faults;
    Harness h;
    // The first 1000 bytes keep the start of a real font file but not the tables behind it, so it
    // is FreeType that must refuse it.
    const auto whole = gui::FontDefinitions::default_set().font_data.at("DejaVuSans").bytes();
    gui::add_font(h.context(), {"cut",
                                gui::FontData::owned({whole.begin(), whole.begin() + 1000}),
                                {{FontFamily::proportional(), gui::FontPriority::Highest}}});
    // The report comes from `add_font` itself, before any frame has run.
    ASSERT_EQ(faults.messages.size(), 1u);
    EXPECT_NE(faults.messages[0].find("\"cut\""), std::string::npos) << faults.messages[0];
    EXPECT_FALSE(gui::font_definitions(h.context()).font_data.contains("cut"));
    Galley g;
    show(h, "Still", {14.0f, FontFamily::proportional()}, &g);
    // All five letters are drawn from the default fonts, and drawing does not report the dropped
    // font again.
    EXPECT_EQ(painted_quads(h), 5u);
    EXPECT_EQ(faults.messages.size(), 1u);

    // The same in a whole set: the good fonts stay.
    gui::FontDefinitions defs = gui::FontDefinitions::default_set();
    defs.font_data.emplace("empty", gui::FontData::owned({}));
    // Put first in the family, where it would be searched before the good fonts. Dropping it has
    // to remove the name from the family too, not just its data.
    defs.families[FontFamily::proportional()].insert(
        defs.families[FontFamily::proportional()].begin(), "empty");
    gui::set_fonts(h.context(), defs);
    // One report from each half of the test, as the list is not cleared in between.
    EXPECT_EQ(faults.messages.size(), 2u);
    EXPECT_EQ(gui::font_definitions(h.context()).families.at(FontFamily::proportional()),
              (std::vector<std::string>{"DejaVuSans", "NotoSansSymbols2"}));
    show(h, "Still", {14.0f, FontFamily::proportional()});
    EXPECT_EQ(painted_quads(h), 5u);
}

TEST(Fonts, SizesLongNotDrawnLeaveTheAtlasAtItsNextRebuild) {
    Harness h;
    show(h, "big", {30.0f, FontFamily::proportional()});
    show(h, "small", {10.0f, FontFamily::proportional()});
    EXPECT_EQ(gui::atlas_info(h.context()).baked_fonts, 2u);
    // "big" was frame 1 and "small" frame 2, so these are frames 3 to 600. They bake nothing new,
    // and unused sizes leave at a rebuild, so both sizes are still there afterwards.
    for (int frame = 0; frame < 598; ++frame) show(h, "small", {10.0f, FontFamily::proportional()});
    // 30 points was drawn 600 frames ago: kept by this rebuild.
    show(h, "smaller", {10.0f, FontFamily::proportional()});
    EXPECT_EQ(gui::atlas_info(h.context()).baked_fonts, 2u);
    // The "t" is new at this size and forces a rebuild in frame 602. The large size was last drawn
    // 601 frames ago, one more than is kept, and goes.
    show(h, "smallest", {10.0f, FontFamily::proportional()});
    EXPECT_EQ(gui::atlas_info(h.context()).baked_fonts, 1u);
    // Drawn again, it is baked again.
    EXPECT_EQ(show(h, "big", {30.0f, FontFamily::proportional()}).passes, 2u);
    EXPECT_EQ(gui::atlas_info(h.context()).baked_fonts, 2u);
}

// The baked atlas and the painted text of a frame, pinned: a changed face,
// subset, rasterizer or placement shows here.
TEST(Galleys, PaintedFrameAndAtlasGolden) {
    Harness h;
    gui::FullOutput first;
    const auto ui = [](gui::Context& ctx) {
        const gui::Painter p = ctx.layer_painter(kLayer);
        const gui::Galley line = gui::layout_single_line(
            ctx, "Vantorelle \u2192 \u0416\u03A9 \u2026", {14.0f, FontFamily::proportional()});
        // The fraction in x takes part in the golden result, so a change in how positions are
        // rounded shows up.
        gui::paint_galley(p, {10.3f, 10.0f}, line, kInk);
        const gui::Galley wrapped = gui::layout_wrapped(ctx, "Tempo 120 BPM, swing",
                                                        {11.5f, FontFamily::monospace()}, 60.0f);
        gui::paint_galley(p, {10.0f, 40.0f}, wrapped, kInk);
    };
    // The first frame is kept for the atlas it uploads. The second must finish in one pass, and
    // its primitives are the ones pinned.
    first = h.run(ui);
    const gui::FullOutput out = h.run(ui);
    ASSERT_EQ(out.passes, 1u);
    std::string atlas;
    for (const auto& [id, delta] : first.textures.set) {
        if (id != gui::kFontTexture) continue;
        std::vector<std::uint8_t> bytes;
        // The atlas digest covers the alpha of each pixel and leaves the colour channels out.
        for (const gui::Color32 c : delta.image.pixels) bytes.push_back(c.a);
        atlas = fmt::format("atlas {}x{} sha256 {}\n", delta.image.width, delta.image.height,
                            base::sha256_hex(bytes));
    }
    std::size_t vertices = 0;
    for (const auto& p : out.primitives) vertices += p.mesh.vertices.size();
    // Size, counts and digests stand on separate lines, so a mismatch shows whether the atlas, the
    // amount of geometry or its contents changed.
    EXPECT_GOLDEN(
        "c/gui-core/tests/golden/text_frame.txt",
        atlas + fmt::format("primitives {}\nvertices {}\nsha256 {}\n", out.primitives.size(),
                            vertices, gui::testing::primitives_digest(out.primitives)));
}

TEST(Galleys, WidthsFollowTheSizeFromTheNearestHalfPointBake) {
    Harness h;
    const auto width = [&](float size) {
        return advance_of(h, {size, FontFamily::proportional()}, "Vantorelle");
    };
    const float w14 = width(14.0f);
    const float w20 = width(20.0f);
    // DejaVu Sans advances, hinted at 14 and 20 pixels.
    EXPECT_EQ(w14, 60.0f);
    EXPECT_EQ(w20, 87.0f);
    // 14.2 is scaled from the 14-point bake, 14.4 from the 14.5-point one.
    EXPECT_NEAR(width(14.2f), w14 * 14.2f / 14.0f, 1e-3f);
    const float w14_5 = width(14.5f);
    EXPECT_NEAR(width(14.4f), w14_5 * 14.4f / 14.5f, 1e-3f);
    // Hinting rounds the advances at each baked size, so the 14.5-point width is not the 14-point
    // one scaled. This is what makes the check above tell the two bakes apart.
    EXPECT_NE(w14_5, w14 * 14.5f / 14.0f);
    const Galley g = settled(h, [](gui::Context& ctx) {
        return gui::layout_single_line(ctx, "Vantorelle", {14.0f, FontFamily::proportional()});
    });
    EXPECT_EQ(g.size.y, 14.0f);
    // Huge sizes are scaled from a 512-point bake; sizes that are no number draw nothing.
    EXPECT_NEAR(width(5120.0f), width(512.0f) * 10.0f, 0.5f);
    // NaN compares false with everything, so it has to be caught before a bake size is chosen; the
    // result is a width of zero.
    EXPECT_EQ(width(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(Galleys, PixelDensityRebakesAtTheSameSizeInPoints) {
    Harness h;
    const FontId body{14.0f, FontFamily::proportional()};
    show(h, "Vantorelle", body);
    const gui::AtlasInfo one = gui::atlas_info(h.context());
    // Takes effect with the next frame, for the same text and the same size in points.
    h.viewport().pixels_per_point = 2.0f;
    Galley g;
    // The characters are already known, so they are baked for the new density without throwing a
    // pass away.
    EXPECT_EQ(show(h, "Vantorelle", body, &g).passes, 1u);
    const gui::AtlasInfo two = gui::atlas_info(h.context());
    EXPECT_EQ(two.rebuilds, one.rebuilds + 1);
    EXPECT_EQ(g.size.y, 14.0f);
    // The width is near 60 but not equal to it: hinting at 28 pixels rounds other advances than
    // hinting at 14.
    EXPECT_NEAR(g.size.x, 60.0f, 3.0f);
    // Baked at 28 pixels: two texels per point.
    const gui::GalleyGlyph& v = g.rows.at(0).glyphs.at(0);
    ASSERT_TRUE(v.visible);
    // Texture coordinates are fractions of the atlas, so their height times the atlas height gives
    // texels, and at density 2 the quad in points times two must give the same number.
    EXPECT_NEAR(v.quad.height() * 2.0f, v.uv.height() * static_cast<float>(two.height), 1e-3f);
    EXPECT_GE(v.quad.height() * 2.0f, 16.0f);
}

TEST(Galleys, WrapAfterSpacesAndInsideLongWords) {
    Harness h;
    const FontId body{14.0f, FontFamily::proportional()};
    const float fits = advance_of(h, body, "alpha beta");
    // The row overflows inside "gamma" and breaks after the space before it.
    const float room = advance_of(h, body, "alpha beta ga") + 0.5f;
    const Galley g = settled(h, [&](gui::Context& ctx) {
        return gui::layout_wrapped(ctx, "alpha beta gamma\ndelta", body, room);
    });
    ASSERT_EQ(g.rows.size(), 3u);
    // The space stays in the bytes of the row, so joining rows loses no text, although the width
    // below leaves it out.
    EXPECT_EQ(row_text(g, 0), "alpha beta ");
    EXPECT_EQ(row_text(g, 1), "gamma");
    // The newline ends the row before it and belongs to the text of neither row.
    EXPECT_EQ(row_text(g, 2), "delta");
    // The space where the row breaks is not part of its width.
    EXPECT_EQ(g.rows[0].rect.width(), fits);
    EXPECT_EQ(g.rows[1].rect.min.y, 14.0f);
    // Three rows of 14 points each, with no extra space between them.
    EXPECT_EQ(g.size.y, 42.0f);
    EXPECT_EQ(g.rows[1].glyphs.front().x, 0.0f);

    const float abc = advance_of(h, body, "abc");
    const Galley word = settled(h, [&](gui::Context& ctx) {
        // A word without a break inside is cut between characters once it fills the row: eight
        // letters in rows of three give 3, 3 and 2.
        return gui::layout_wrapped(ctx, "abcdefgh", body, abc + 0.5f);
    });
    ASSERT_EQ(word.rows.size(), 3u);
    EXPECT_EQ(row_text(word, 0), "abc");
    EXPECT_EQ(row_text(word, 1), "def");
    EXPECT_EQ(row_text(word, 2), "gh");
    for (const auto& row : word.rows) EXPECT_LE(row.rect.width(), abc + 0.5f);

    // Ideographs break on either side, after an earlier space too.
    const float latin = advance_of(h, body, "ab cd");
    const Galley cjk = settled(h, [&](gui::Context& ctx) {
        // The last possible break wins. The first ideograph does not fit, and the row breaks right
        // before it; going back to the space would leave just "ab " in the first row.
        return gui::layout_wrapped(ctx, "ab cd混响", body, latin + 1.0f);
    });
    ASSERT_EQ(cjk.rows.size(), 2u);
    EXPECT_EQ(row_text(cjk, 0), "ab cd");
    EXPECT_EQ(row_text(cjk, 1), "混响");
}

TEST(Galleys, CutWithAnEllipsisOnCharacterBoundaries) {
    Harness h;
    const FontId body{14.0f, FontFamily::proportional()};
    const std::string text = "Громкость ударных";
    const float full = advance_of(h, body, text);
    // Half the full width makes a cut certain, whatever the exact advances are.
    const float room = full / 2.0f;
    const Galley g =
        settled(h, [&](gui::Context& ctx) { return gui::layout_elided(ctx, text, body, room); });
    ASSERT_TRUE(g.elided);
    ASSERT_EQ(g.rows.size(), 1u);
    EXPECT_TRUE(base::is_valid_utf8(g.text));
    ASSERT_GE(g.text.size(), 3u);
    // The ellipsis takes three bytes in UTF-8. What stands before them has to be the unchanged
    // beginning of the text.
    EXPECT_EQ(g.text.substr(g.text.size() - 3), "\xE2\x80\xA6");
    const std::string prefix = g.text.substr(0, g.text.size() - 3);
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
    EXPECT_LE(g.size.x, room);
    // One more character would not fit.
    std::size_t next = prefix.size() + 1;
    while ((static_cast<unsigned char>(text[next]) & 0xC0u) == 0x80u) ++next;
    // Shows that the cut is as late as possible: with one more character and the ellipsis the text
    // is wider than the room.
    EXPECT_GT(advance_of(h, body, text.substr(0, next) + "\xE2\x80\xA6"), room);
    EXPECT_EQ(g.rows[0].glyphs.back().chr, U'\u2026');

    // Text that fits stays whole; a row break cuts.
    const Galley fits = settled(
        h, [&](gui::Context& ctx) { return gui::layout_elided(ctx, text, body, full + 1.0f); });
    EXPECT_FALSE(fits.elided);
    EXPECT_EQ(fits.text, text);
    const Galley two = settled(
        h, [&](gui::Context& ctx) { return gui::layout_elided(ctx, "ab\ncd", body, 500.0f); });
    // Width is no reason here, as 500 points hold both parts. An elided text has one row, so
    // whatever follows the newline is cut.
    EXPECT_TRUE(two.elided);
    EXPECT_EQ(two.text, "ab\xE2\x80\xA6");
}

TEST(Galleys, InkOfXLiesInsideItsBoxBelowTheAscent) {
    Harness h;
    const FontId body{20.0f, FontFamily::proportional()};
    const Galley g =
        settled(h, [&](gui::Context& ctx) { return gui::layout_single_line(ctx, "x", body); });
    EXPECT_GT(g.ink.width(), 0.0f);
    EXPECT_GE(g.ink.min.x, 0.0f);
    EXPECT_LE(g.ink.max.x, g.size.x);
    // An x-height glyph: its top well below the top of the row, its foot on
    // the baseline, above the descent.
    EXPECT_GT(g.ink.min.y, 0.3f * g.size.y);
    EXPECT_LT(g.ink.max.y, 0.9f * g.size.y);
    const Galley blank =
        settled(h, [&](gui::Context& ctx) { return gui::layout_single_line(ctx, " ", body); });
    // A space has an advance but leaves no marks, so its ink is the empty rectangle while its box
    // still has a width.
    EXPECT_EQ(blank.ink, gui::Rect{});
    EXPECT_GT(blank.size.x, 0.0f);
}

TEST(Galleys, InvalidUtf8ShowsReplacementCharacters) {
    Harness h;
    const FontId body{14.0f, FontFamily::proportional()};
    const Galley g = settled(h, [&](gui::Context& ctx) {
        // 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte character that "z" does not
        // continue. Each gives one replacement, and "z" survives.
        return gui::layout_single_line(ctx, std::string("a\xFF\xC3z", 4), body);
    });
    ASSERT_EQ(g.rows[0].glyphs.size(), 4u);
    EXPECT_EQ(g.rows[0].glyphs[1].chr, U'\uFFFD');
    EXPECT_EQ(g.rows[0].glyphs[2].chr, U'\uFFFD');
    EXPECT_EQ(g.rows[0].glyphs[3].chr, U'z');
    // Offsets count the bytes that were passed in. Counted in replaced text, where each U+FFFD
    // takes three bytes, "z" would be at 7.
    EXPECT_EQ(g.rows[0].glyphs[3].byte_offset, 3u);
}

}  // namespace

namespace {

TEST(FontsThreads, RegisteredFromAnotherThreadWhileFramesRun) {
    Harness h;
    const gui::FontData sans = gui::FontDefinitions::default_set().font_data.at("DejaVuSans");
    // Fonts are added and looked up here while the main thread runs frames on the same context, so
    // registration, lookup and baking overlap in an order that differs from run to run.
    std::thread adder([&] {
        for (int i = 0; i < 20; ++i) {
            // Three names take turns, so from the fourth round on an existing font is added again.
            // That moves it to the end of the family and does not list it twice.
            gui::add_font(h.context(), {"extra" + std::to_string(i % 3),
                                        sans,
                                        {{FontFamily::named("extra"), gui::FontPriority::Lowest}}});
            (void)gui::has_family(h.context(), FontFamily::named("extra"));
            (void)gui::glyph_source(h.context(), FontFamily::named("extra"), 'a');
        }
    });
    for (int frame = 0; frame < 20; ++frame) {
        // Early frames may run before the family exists; such text is drawn from the proportional
        // fonts. Nothing is checked inside the loop, since the result depends on timing.
        show(h, "Frame " + std::to_string(frame), {14.0f, FontFamily::named("extra")});
    }
    // Must come before the checks: the order of the family is final once the last insertion is
    // done, and the next frame puts it in force.
    adder.join();
    show(h, "Done", {14.0f, FontFamily::named("extra")});
    // Each insertion moved its font to the end: the last three were 2, 0, 1.
    EXPECT_EQ(gui::font_definitions(h.context()).families.at(FontFamily::named("extra")),
              (std::vector<std::string>{"extra2", "extra0", "extra1"}));
    // The front of the family is the font that has gone longest without being added again: round
    // 17 added "extra2", rounds 18 and 19 the other two.
    EXPECT_EQ(gui::glyph_source(h.context(), FontFamily::named("extra"), 'a'), "extra2");
    EXPECT_EQ(painted_quads(h), 4u);
}

}  // namespace
