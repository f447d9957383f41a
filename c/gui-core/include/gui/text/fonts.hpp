#pragma once
// Fonts of a context: font data registered under names, and families (the
// proportional, the monospace and named ones), each an ordered list of font
// names searched in order for every character. The atlas bakes only what is
// drawn: text layout that meets a character or a size not baked yet records
// it, and the pass is discarded ("new glyphs") and run again over a rebuilt
// atlas.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/style.hpp"

namespace gui {

class Context;

struct FontError {
    enum class Kind : std::uint8_t { InvalidVariationAxisTag };
    Kind kind = Kind::InvalidVariationAxisTag;
    std::string to_string() const;
    friend bool operator==(const FontError&, const FontError&) = default;
};

// The four-character OpenType tag of a variation axis ("wght", "opsz"):
// printable ASCII, spaces only at the end.
class VariationTag {
  public:
    static std::expected<VariationTag, FontError> parse(std::string_view text);
    std::string_view text() const { return {chars_.data(), chars_.size()}; }
    friend bool operator==(const VariationTag&, const VariationTag&) = default;

  private:
    VariationTag() = default;
    std::array<char, 4> chars_{};
};

struct VariationSetting {
    VariationTag tag;
    float value = 0.0f;
    friend bool operator==(const VariationSetting&, const VariationSetting&) = default;
};

// Adjustments of one font's glyphs within a family.
struct FontTweak {
    // Glyph size relative to the font size asked for.
    float scale = 1.0f;
    // Moves the glyphs down by this share of the font size, and by `y_offset` points.
    float y_offset_factor = 0.0f;
    float y_offset = 0.0f;
    // Hinting of the outlines; unset keeps the rasterizer's default (on).
    std::optional<bool> hinting;
    friend bool operator==(const FontTweak&, const FontTweak&) = default;
};

// One face of a font file: its bytes (borrowed from the program image or
// owned), the face index in a collection, a tweak and the variation settings.
// Every face is a static instance: the settings record which instance the
// bytes are; they do not change the outlines.
class FontData {
  public:
    FontData() = default;
    // The bytes must outlive every context that uses the font.
    static FontData borrowed(std::span<const std::uint8_t> bytes);
    static FontData owned(std::vector<std::uint8_t> bytes);

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // Sets (or replaces) the value of an axis; an invalid tag gives
    // "Invalid variation axis tag" and changes nothing.
    std::expected<void, FontError> set_variation(std::string_view tag, float value);

    std::uint32_t index = 0;
    FontTweak tweak;
    std::vector<VariationSetting> variations;

    // Equal when they show the same bytes (same place in memory) with the same settings.
    friend bool operator==(const FontData& a, const FontData& b) {
        return a.bytes_.data() == b.bytes_.data() && a.bytes_.size() == b.bytes_.size() &&
               a.index == b.index && a.tweak == b.tweak && a.variations == b.variations;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::shared_ptr<const std::vector<std::uint8_t>> owned_;
};

// The fonts of a context: data by font name, and the font names of each
// family in search order.
struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    std::map<FontFamily, std::vector<std::string>> families;

    // The toolkit's default set: "DejaVuSans" first in the proportional
    // family and "DejaVuSansMono" first in the monospace family (embedded
    // subsets: Latin, Greek, Cyrillic and the symbol blocks), then
    // "NotoSansSymbols2" in both (Miscellaneous Technical: media controls
    // such as the submenu arrow U+23F5).
    static FontDefinitions default_set();
};

inline constexpr std::string_view kDefaultProportionalFont = "DejaVuSans";
inline constexpr std::string_view kDefaultMonospaceFont = "DejaVuSansMono";
inline constexpr std::string_view kDefaultSymbolFont = "NotoSansSymbols2";

enum class FontPriority : std::uint8_t { Highest, Lowest };

// A font to register and the families it joins: first (highest priority) or last.
struct FontInsert {
    std::string name;
    FontData data;
    std::vector<std::pair<FontFamily, FontPriority>> families;
};

// Registering fonts takes effect when the context rebuilds its fonts for its
// next frame. Each font is opened with FreeType when it is registered: one
// that FreeType refuses is dropped with one fault report (`report_fault`),
// and the other fonts still draw. Safe from any thread.
void set_fonts(Context& ctx, FontDefinitions definitions);
// Adds a font (replacing data of the same name) and inserts its name into
// each family listed (moved there when it was already in it).
void add_font(Context& ctx, FontInsert insert);
// The definitions as the next frame will use them.
FontDefinitions font_definitions(Context& ctx);

// The fonts in force (as built for the current frame):
// true when the family has at least one font.
bool has_family(Context& ctx, const FontFamily& family);
// The name of the font of the family that supplies the character (the first
// that has it); nothing when none has it. A family without fonts searches
// the proportional family.
std::optional<std::string> glyph_source(Context& ctx, const FontFamily& family, char32_t c);

// Facts about the font atlas, for tests and benchmarks.
struct AtlasInfo {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // RGBA bytes of the atlas texture.
    std::uint64_t bytes = 0;
    // Rebuilds since the context was made.
    std::uint64_t rebuilds = 0;
    // Baked (family, pixel size) fonts.
    std::uint64_t baked_fonts = 0;
    // Characters baked over all fonts.
    std::uint64_t baked_glyphs = 0;
};
AtlasInfo atlas_info(Context& ctx);

}  // namespace gui
