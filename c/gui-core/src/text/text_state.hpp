#pragma once
// The fonts of one context and its on-demand atlas: the definitions in force
// and those waiting for the next frame, one FreeType face per font, and per
// (family, half-point size) the characters drawn so far.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/text/fonts.hpp"

struct ImFont;
struct ImFontAtlas;
struct ImFontGlyph;

namespace gui::detail {

class FontFace;

// A font ready for layout: the baked font (none until the atlas has it) and
// points per baked pixel at the size asked for.
struct ResolvedFont {
    struct Entry* entry = nullptr;
    const ImFont* font = nullptr;
    float scale = 0.0f;
    float size = 0.0f;
    // True when the size was new to the atlas.
    bool added = false;
};

struct Entry {
    FontFamily family;
    std::set<char32_t> wanted;
    const ImFont* font = nullptr;
    // The pixel size the font was baked at.
    float pixels = 0.0f;
    std::uint64_t last_used_frame = 0;
    bool known = false;
};

class TextState {
  public:
    TextState();
    ~TextState();
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

    // ---- definitions (any thread) ----
    void set_fonts(FontDefinitions definitions);
    void add_font(FontInsert insert);
    FontDefinitions next_definitions() const;
    bool has_family(const FontFamily& family) const;
    std::optional<std::string> glyph_source(const FontFamily& family, char32_t c) const;

    // ---- atlas (interface thread) ----
    // True when the next frame or pass must rebuild: new definitions, new
    // characters or sizes, or another pixel density.
    bool needs_rebuild(float pixels_per_point) const;
    // Clears and rebuilds the atlas (ImGui's default font first, then every
    // baked font); returns false (after reporting) when the build failed and
    // only the default font is left.
    bool rebuild(ImFontAtlas& atlas, float pixels_per_point, std::uint64_t frame_nr);
    std::uint64_t generation() const { return generation_; }
    std::uint64_t rebuilds() const { return rebuilds_; }
    std::uint64_t baked_fonts() const { return baked_fonts_; }
    std::uint64_t baked_glyphs() const { return baked_glyphs_; }
    // The cumulative pass that layout last asked to discard ("new glyphs").
    std::optional<std::uint64_t> discard_asked_pass;

    // ---- layout (interface thread) ----
    ResolvedFont resolve(const FontId& font, std::uint64_t frame_nr);
    // The glyph of `c`, or the fallback glyph (or nothing while the font is
    // not baked). Records characters that a font of the family has and the
    // atlas lacks; returns true in `added` when that is new.
    const ImFontGlyph* glyph(const ResolvedFont& font, char32_t c, bool& added);

  private:
    struct Defs {
        FontDefinitions definitions;
        std::map<std::string, std::shared_ptr<FontFace>> faces;
    };
    // The family searched for `family`: itself when it has fonts, else the proportional one.
    const std::vector<std::string>* family_fonts(const Defs& defs, const FontFamily& family,
                                                 FontFamily* used) const;
    static std::shared_ptr<FontFace> open_checked(const std::string& name, const FontData& data);
    int half_points(float size) const;
    // The largest pixel size at which every glyph of `chars` fits the atlas
    // builder's scratch blocks.
    // (`wanted` at most).
    int safe_pixels(int wanted, const std::vector<std::string>& names,
                    const std::set<char32_t>& chars) const;

    mutable std::mutex mutex_;
    Defs current_;
    std::optional<Defs> pending_;
    std::map<std::pair<FontFamily, int>, Entry> entries_;
    bool new_wants_ = false;
    float atlas_ppp_ = 1.0f;
    std::vector<std::vector<std::uint32_t>> ranges_;
    std::uint64_t generation_ = 1;
    std::uint64_t rebuilds_ = 0;
    std::uint64_t baked_fonts_ = 0;
    std::uint64_t baked_glyphs_ = 0;
};

}  // namespace gui::detail

namespace gui::detail {
// The context's text state (owned by the context).
TextState& text_state(Context& ctx);
}  // namespace gui::detail
