/*
 * Turns font definitions into baked ImGui fonts, on demand. set_fonts and add_font open and check
 * faces, then queue the result as pending; rebuild puts it in force. In the meantime, layout calls
 * resolve for a size and glyph for characters, and both record what the atlas lacks in entries_
 * and raise new_wants_. needs_rebuild reports that, and rebuild bakes the recorded sizes and
 * characters and hands the fonts back to the entries. The mutex guards the definitions and
 * new_wants_, while entries_ is also used outside it and so belongs to the interface thread.
 */
#include "gui/text/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "gui/context.hpp"
#include "text_state.hpp"
#include "toolkit_fonts.hpp"

namespace gui {

// The glyph ranges are built as 32-bit numbers and handed to ImGui through a pointer cast, which
// only works while both types have the same size.
static_assert(sizeof(ImWchar) == sizeof(std::uint32_t), "32-bit characters");

std::string FontError::to_string() const {
    switch (kind) {
        case Kind::InvalidVariationAxisTag:
            break;
    }
    return "Invalid variation axis tag";
}

// Accepts exactly four printable ASCII characters, with spaces only as padding at the end: "ab  "
// passes, "ab c" fails at the c that follows a space, and a leading space fails at once.
std::expected<VariationTag, FontError> VariationTag::parse(std::string_view text) {
    const FontError invalid{FontError::Kind::InvalidVariationAxisTag};
    if (text.size() != 4 || text[0] == ' ') return std::unexpected(invalid);
    bool space_seen = false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) return std::unexpected(invalid);
        if (c == ' ') {
            space_seen = true;
        } else if (space_seen) {
            return std::unexpected(invalid);
        }
    }
    VariationTag tag;
    std::copy(text.begin(), text.end(), tag.chars_.begin());
    return tag;
}

// Keeps a view and no owner, so the caller's bytes must outlive this object, its copies and the
// faces opened over them.
FontData FontData::borrowed(std::span<const std::uint8_t> bytes) {
    FontData d;
    d.bytes_ = bytes;
    return d;
}

// The view is taken after the vector has moved into shared storage. Copies share that storage, so
// their views stay valid as long as one of them lives.
FontData FontData::owned(std::vector<std::uint8_t> bytes) {
    FontData d;
    d.owned_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    d.bytes_ = {d.owned_->data(), d.owned_->size()};
    return d;
}

// Keeps at most one setting per tag added here: a repeated tag overwrites the value in place. A
// tag that does not parse leaves the list unchanged.
std::expected<void, FontError> FontData::set_variation(std::string_view tag, float value) {
    auto parsed = VariationTag::parse(tag);
    if (!parsed) return std::unexpected(parsed.error());
    for (VariationSetting& v : variations) {
        if (v.tag == *parsed) {
            v.value = value;
            return {};
        }
    }
    variations.push_back({*parsed, value});
    return {};
}

FontDefinitions FontDefinitions::default_set() {
    FontDefinitions d;
    d.font_data.emplace(kDefaultProportionalFont, FontData::borrowed(fonts_asset::dejavu_sans()));
    d.font_data.emplace(kDefaultMonospaceFont, FontData::borrowed(fonts_asset::dejavu_sans_mono()));
    d.font_data.emplace(kDefaultSymbolFont,
                        FontData::borrowed(fonts_asset::noto_sans_symbols2_technical()));
    // Order is search order: the symbol font comes second in both families, so it is consulted
    // only for characters the text font lacks.
    d.families[FontFamily::proportional()] = {std::string(kDefaultProportionalFont),
                                              std::string(kDefaultSymbolFont)};
    d.families[FontFamily::monospace()] = {std::string(kDefaultMonospaceFont),
                                           std::string(kDefaultSymbolFont)};
    return d;
}

namespace detail {

namespace {

// Characters every baked font carries: the glyph drawn for a character that
// no font has (ImGui takes the first it finds), and the space.
constexpr char32_t kFallbackChars[] = {0x20, '?', 0xFFFD};

// Baked fonts not drawn for this many frames are left out of the next rebuild.
constexpr std::uint64_t kKeepFrames = 600;

// A failed start leaves library null, which open_checked tests for before it opens a face.
struct FtLibrary {
    FT_Library library = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~FtLibrary() {
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// A FreeType library may not be used from two threads at once; contexts live
// on several threads, so every face has a library of its own.
std::shared_ptr<FtLibrary> ft_library() {
    return std::make_shared<FtLibrary>();
}

}  // namespace

// One opened face, for the questions layout asks before anything is baked.
class FontFace {
  public:
    // Takes over the face, which must have been opened from this library; the shared pointer keeps
    // the library alive for as long as the face.
    FontFace(std::shared_ptr<FtLibrary> library, FT_Face face)
        : library_(std::move(library)), face_(face) {}
    // The body runs before library_ is released, so the face is closed while its library still
    // exists.
    ~FontFace() { FT_Done_Face(face_); }
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    // FreeType answers glyph index 0 for a character missing from the map. The code counts as
    // Unicode because open_checked selected that map.
    bool has(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }

    // The largest pixel size at which the glyph of `c` stays within `limit`
    // bitmap pixels (its outline box, scaled as the atlas builder scales a
    // face, plus room for hinting); 0 when it has no outline box.
    double max_pixels(char32_t c, double limit) const {
        // Unscaled loading gives the metrics in font units, the same units as the ascender and
        // descender they are divided by. A 0 from here makes safe_pixels ignore the glyph, while a
        // 0 from max_pixels_any sends it to the check by glyph.
        if (FT_Load_Char(face_, c, FT_LOAD_NO_SCALE) != 0) return 0.0;
        return fitting_pixels(static_cast<double>(face_->glyph->metrics.width),
                              static_cast<double>(face_->glyph->metrics.height), limit);
    }
    // The same for every glyph of the face at once (its overall box).
    double max_pixels_any(double limit) const {
        return fitting_pixels(static_cast<double>(face_->bbox.xMax) - face_->bbox.xMin,
                              static_cast<double>(face_->bbox.yMax) - face_->bbox.yMin, limit);
    }

  private:
    // Pixel size p at which a box of w x h font units takes at most `limit`
    // pixels: (a p + m)(b p + m) <= limit, with m pixels of margin on each
    // axis for hinting, where the atlas builder gives a line (ascender to
    // descender) p pixels.
    double fitting_pixels(double w, double h, double limit) const {
        const double line = static_cast<double>(face_->ascender) - face_->descender;
        if (line <= 0.0) return 0.0;
        const double a = w / line;
        const double b = h / line;
        constexpr double m = 3.0;
        // A box without area, such as that of a space, would make the division below one by zero.
        if (a * b <= 0.0) return 0.0;
        const double sum = m * (a + b);
        // Positive root of ab p² + m(a + b) p + m² - limit = 0. With a = b = 1 and a limit of
        // 60000, sum is 6 and p is (-6 + sqrt(240000)) / 2, about 241.9; adding the margin of 3
        // gives 244.9 on each side, whose square is 60000.
        return (-sum + std::sqrt(sum * sum - 4.0 * a * b * (m * m - limit))) / (2.0 * a * b);
    }

    std::shared_ptr<FtLibrary> library_;
    FT_Face face_;
};

// The default set goes into force at once, so has_family and glyph_source have answers before the
// first rebuild. The lock comes after set_fonts because that method takes the same non-recursive
// mutex.
TextState::TextState() {
    set_fonts(FontDefinitions::default_set());
    std::lock_guard lock(mutex_);
    current_ = std::move(*pending_);
    pending_.reset();
}

TextState::~TextState() = default;

// Needs no lock: the face gets a library of its own.
std::shared_ptr<FontFace> TextState::open_checked(const std::string& name, const FontData& data) {
    // The checks run as one chain and the first that fails supplies the reason; a null face
    // afterwards means the font is reported and dropped. FreeType reads the font from the given
    // bytes in place and does not copy them.
    auto library = ft_library();
    std::string why;
    FT_Face face = nullptr;
    if (library->library == nullptr) {
        why = "FreeType did not start";
    } else if (data.bytes().empty()) {
        why = "no bytes";
    } else if (data.index > 0x7FFF) {
        // FreeType takes the low 16 bits of its index argument as the face number and the bits
        // above as a variation instance, so larger numbers are refused before the call.
        why = fmt::format("no face {}", data.index);
    } else if (const FT_Error e = FT_New_Memory_Face(library->library, data.bytes().data(),
                                                     static_cast<FT_Long>(data.bytes().size()),
                                                     static_cast<FT_Long>(data.index), &face);
               e != 0) {
        face = nullptr;
        why = fmt::format("FreeType error {}", e);
    } else if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        // No FontFace owns the face yet, so it has to be closed here.
        FT_Done_Face(face);
        face = nullptr;
        why = "no Unicode character map";
    }
    if (face == nullptr) {
        report_fault(fmt::format("font \"{}\" dropped: FreeType cannot open face {} ({})", name,
                                 data.index, why));
        return nullptr;
    }
    return std::make_shared<FontFace>(std::move(library), face);
}

// Replaces whatever was pending, including fonts queued by add_font. Faces are opened before the
// lock is taken, so other threads do not wait for FreeType.
void TextState::set_fonts(FontDefinitions definitions) {
    Defs defs;
    for (auto& [name, data] : definitions.font_data) {
        std::shared_ptr<FontFace> face = open_checked(name, data);
        if (face) {
            defs.faces.emplace(name, std::move(face));
            defs.definitions.font_data.emplace(name, std::move(data));
        }
    }
    // Runs after the fonts, because a name is kept only if its face opened, and only once: {A, B,
    // A} with B unreadable becomes {A}. Lookups with faces.at(n) rely on this. A family may end up
    // empty, and family_fonts then passes over it.
    for (auto& [family, names] : definitions.families) {
        std::vector<std::string>& kept = defs.definitions.families[family];
        for (std::string& n : names) {
            if (defs.faces.contains(n) && std::find(kept.begin(), kept.end(), n) == kept.end())
                kept.push_back(std::move(n));
        }
    }
    std::lock_guard lock(mutex_);
    pending_ = std::move(defs);
}

// A font that cannot be opened changes nothing. An existing name gets the new data, and families
// not listed in the insert keep it at its old place.
void TextState::add_font(FontInsert insert) {
    std::shared_ptr<FontFace> face = open_checked(insert.name, insert.data);
    if (!face) return;
    std::lock_guard lock(mutex_);
    // Starts from the pending set if there is one, so several additions before a rebuild add up
    // instead of replacing each other.
    if (!pending_) pending_ = current_;
    Defs& d = *pending_;
    d.faces[insert.name] = std::move(face);
    d.definitions.font_data.insert_or_assign(insert.name, std::move(insert.data));
    for (const auto& [family, priority] : insert.families) {
        std::vector<std::string>& names = d.definitions.families[family];
        // Removing the name first makes a repeated insert a move: with {A, B}, adding B at highest
        // priority gives {B, A}.
        std::erase(names, insert.name);
        if (priority == FontPriority::Highest) {
            names.insert(names.begin(), insert.name);
        } else {
            names.push_back(insert.name);
        }
    }
}

// Prefers the pending set, so a caller that edits the result and sets it again does not lose
// queued additions. Fonts that failed to open are not in it.
FontDefinitions TextState::next_definitions() const {
    std::lock_guard lock(mutex_);
    return pending_ ? pending_->definitions : current_.definitions;
}

// The caller holds the mutex. The result points into defs and lasts only until those definitions
// are replaced; it is null when neither the family nor the proportional one has fonts. The
// optional used receives the family that answered, which lets rebuild share one bake between a
// family and its substitute.
const std::vector<std::string>* TextState::family_fonts(const Defs& defs, const FontFamily& family,
                                                        FontFamily* used) const {
    for (const FontFamily& f : {family, FontFamily::proportional()}) {
        const auto it = defs.definitions.families.find(f);
        if (it != defs.definitions.families.end() && !it->second.empty()) {
            if (used != nullptr) *used = f;
            return &it->second;
        }
    }
    return nullptr;
}

// Tests the family itself, without the proportional substitute, and looks at the definitions in
// force, not at the pending ones.
bool TextState::has_family(const FontFamily& family) const {
    std::lock_guard lock(mutex_);
    const auto it = current_.definitions.families.find(family);
    return it != current_.definitions.families.end() && !it->second.empty();
}

// Falls back to the proportional family, unlike has_family, so it can name a font for a family
// that has none. The first font in search order wins.
std::optional<std::string> TextState::glyph_source(const FontFamily& family, char32_t c) const {
    std::lock_guard lock(mutex_);
    const std::vector<std::string>* names = family_fonts(current_, family, nullptr);
    if (names == nullptr) return std::nullopt;
    for (const std::string& n : *names) {
        if (current_.faces.at(n)->has(c)) return n;
    }
    return std::nullopt;
}

// A new density matters only once sizes have been asked for. The exact comparison works because
// atlas_ppp_ is a stored copy of the value given to the last rebuild.
bool TextState::needs_rebuild(float pixels_per_point) const {
    std::lock_guard lock(mutex_);
    return pending_.has_value() || new_wants_ ||
           (pixels_per_point != atlas_ppp_ && !entries_.empty());
}

// Size 12.3 doubles to 24.6 and gives 25, which is 12.5 points; 0.1 is raised to 1, and 600 is
// held at 1024.
int TextState::half_points(float size) const {
    // Sizes are baked at the nearest half point, from half a point up to
    // 512 points; larger text is scaled up from that.
    return std::clamp(base::round_sat<int>(size * 2.0f), 1, 2 * 512);
}

// Needs the mutex held and wanted of at least 1, since the final clamp runs from 1 to wanted.
int TextState::safe_pixels(int wanted, const std::vector<std::string>& names,
                           const std::set<char32_t>& chars) const {
    // ImGui's FreeType builder copies each glyph's bitmap into scratch blocks
    // of 256 KiB (64 Ki RGBA pixels) without checking that it fits: a larger
    // glyph overruns the heap. Sizes are kept below that, glyph by glyph, with
    // some room to spare; larger text is scaled up from the largest safe bake.
    constexpr double kLimit = 60000.0;
    // Below the size at which the largest box of every font fits, no glyph
    // needs a look.
    double whole = 1.0e9;
    for (const std::string& n : names) {
        const double scale = static_cast<double>(current_.definitions.font_data.at(n).tweak.scale);
        const double p = current_.faces.at(n)->max_pixels_any(kLimit);
        // The font is drawn at the bake size times its scale, so a limit of 240 pixels at scale 2
        // allows a bake of 120. A font without a usable box or scale sets whole to 0, where it
        // stays, and forces the look at each glyph.
        whole = p > 0.0 && scale > 0.0 ? std::min(whole, p / scale) : 0.0;
    }
    if (static_cast<double>(wanted) <= whole) return wanted;
    double cap = 1.0e9;
    for (const char32_t c : chars) {
        for (const std::string& n : names) {
            const FontFace& face = *current_.faces.at(n);
            if (!face.has(c)) continue;
            const double scale =
                static_cast<double>(current_.definitions.font_data.at(n).tweak.scale);
            const double p = face.max_pixels(c, kLimit);
            if (p > 0.0 && scale > 0.0) cap = std::min(cap, p / scale);
            // Only the first font that has the character counts: ImGui keeps the glyph already
            // there when later fonts are merged.
            break;
        }
    }
    // Rounding down keeps the result under the cap. If no glyph set a limit, cap is still huge and
    // the clamp returns wanted.
    return std::clamp(base::sat_cast<int>(std::floor(cap)), 1, wanted);
}

bool TextState::rebuild(ImFontAtlas& atlas, float pixels_per_point, std::uint64_t frame_nr) {
    std::lock_guard lock(mutex_);
    // The pending set takes effect here, together with the atlas, so faces, family lists and baked
    // fonts change in one step.
    if (pending_) {
        current_ = std::move(*pending_);
        pending_.reset();
    }
    // An entry last used at frame 100 survives a rebuild at frame 700 and goes at 701. Erasing
    // ends the life of the Entry that a ResolvedFont points to, so a ResolvedFont must not be kept
    // across a rebuild.
    std::erase_if(entries_,
                  [&](const auto& e) { return e.second.last_used_frame + kKeepFrames < frame_nr; });
    // The requests are marked as served before the build, so a failed build is not repeated each
    // frame but waits for the next change. The generation also rises on failure, since the old
    // texture coordinates are void either way.
    atlas_ppp_ = pixels_per_point;
    new_wants_ = false;
    ++rebuilds_;
    ++generation_;
    // One baked font per (family searched, pixel size): sizes that meet on
    // the pixel grid share it.
    struct Bake {
        std::set<char32_t> chars;
        const std::vector<std::string>* names = nullptr;
        ImFont* font = nullptr;
        int pixels = 0;
    };
    std::map<std::pair<FontFamily, int>, Bake> bakes;
    // Leads from the size asked for to its shared bake. At 1.25 pixels per point, half-point sizes
    // 25 and 26 give 15.6 and 16.25 pixels, and both use the 16-pixel bake.
    std::map<std::pair<FontFamily, int>, std::pair<FontFamily, int>> bake_of;
    // A broken ImGui invariant throws: it must not leave the frame.
    const auto bake_all = [&]() -> bool {
        atlas.Clear();
        // ImGui falls back on the first font of the atlas as its default, so its own font goes in
        // before the baked ones.
        atlas.AddFontDefault();
        for (auto& [key, entry] : entries_) {
            FontFamily used;
            const std::vector<std::string>* names = family_fonts(current_, key.first, &used);
            // Clear has destroyed the font this pointed to; it must not survive a build that
            // throws or a family without fonts.
            entry.font = nullptr;
            if (names == nullptr) continue;
            const int pixels = std::max(
                1, base::round_sat<int>(static_cast<float>(key.second) * 0.5f * pixels_per_point));
            const std::pair<FontFamily, int> bake_key{used, pixels};
            Bake& b = bakes[bake_key];
            b.names = names;
            b.chars.insert(entry.wanted.begin(), entry.wanted.end());
            bake_of[key] = bake_key;
        }
        // The atlas configurations hold pointers to these ranges until the build, so they live in
        // a member. Growing the outer vector moves the inner ones without moving their buffers,
        // which keeps earlier pointers valid.
        ranges_.clear();
        baked_fonts_ = 0;
        baked_glyphs_ = 0;
        for (auto& [key, bake] : bakes) {
            bake.chars.insert(std::begin(kFallbackChars), std::end(kFallbackChars));
            bake.pixels = safe_pixels(key.second, *bake.names, bake.chars);
            std::vector<std::uint32_t>& ranges = ranges_.emplace_back();
            // The set is sorted, so neighbouring characters merge into inclusive pairs: 0x20,
            // 0x41, 0x42, 0x43 become 0x20, 0x20, 0x41, 0x43. The zero appended after the loop
            // ends the list for ImGui.
            for (const char32_t c : bake.chars) {
                if (!ranges.empty() && ranges.back() + 1 == c) {
                    ranges.back() = c;
                } else {
                    ranges.push_back(c);
                    ranges.push_back(c);
                }
            }
            ranges.push_back(0);
            bool first = true;
            for (const std::string& name : *bake.names) {
                const FontData& data = current_.definitions.font_data.at(name);
                ImFontConfig cfg;
                cfg.FontData = const_cast<std::uint8_t*>(data.bytes().data());
                cfg.FontDataSize = static_cast<int>(data.bytes().size());
                // The bytes belong to the FontData; without this flag the atlas would free them
                // itself.
                cfg.FontDataOwnedByAtlas = false;
                cfg.FontNo = static_cast<int>(data.index);
                const float pixels = static_cast<float>(bake.pixels);
                cfg.SizePixels = std::max(1.0f, std::round(pixels * data.tweak.scale));
                // The factor follows the bake size and y_offset is in points: 20 pixels, factor
                // 0.1, offset 1 and density 2 give 2 + 2 = 4. Rounding keeps glyphs on whole
                // pixels.
                cfg.GlyphOffset = {0.0f, std::round(pixels * data.tweak.y_offset_factor +
                                                    data.tweak.y_offset * pixels_per_point)};
                // The first font creates the ImFont and the others merge into it, so only the
                // first result is kept.
                cfg.MergeMode = !first;
                cfg.GlyphRanges = reinterpret_cast<const ImWchar*>(ranges.data());
                cfg.FontBuilderFlags =
                    data.tweak.hinting.value_or(true)
                        ? 0u
                        : static_cast<unsigned>(ImGuiFreeTypeBuilderFlags_NoHinting);
                // format_to_n writes no terminator; the byte held back stays zero from the
                // configuration's constructor.
                fmt::format_to_n(cfg.Name, sizeof(cfg.Name) - 1, "{} {}px", name, bake.pixels);
                ImFont* font = atlas.AddFont(&cfg);
                if (first) bake.font = font;
                first = false;
            }
            ++baked_fonts_;
            // Counts the characters asked for, not the glyphs the fonts turned out to supply.
            baked_glyphs_ += bake.chars.size();
        }
        return atlas.Build();
    };
    bool built = false;
    try {
        built = bake_all();
    } catch (const std::exception& e) {
        report_fault(e.what());
    }
    if (!built) {
        report_fault("font atlas: the build failed; only the toolkit's own font is left");
        try {
            atlas.Clear();
            atlas.AddFontDefault();
            atlas.Build();
        } catch (const std::exception& e) {
            report_fault(e.what());
        }
        // The bakes went with the second Clear. Null fonts make resolve return scale 0 and glyph
        // return nothing.
        for (auto& [key, entry] : entries_) entry.font = nullptr;
        baked_fonts_ = 0;
        baked_glyphs_ = 0;
        return false;
    }
    // Entries get their fonts only after a successful build. The size stored is the one really
    // baked, possibly below the size wanted, so resolve scales the glyphs up by the right amount.
    for (auto& [key, entry] : entries_) {
        const auto it = bake_of.find(key);
        entry.font = it == bake_of.end() ? nullptr : bakes.at(it->second).font;
        entry.pixels = it == bake_of.end() ? 0.0f : static_cast<float>(bakes.at(it->second).pixels);
    }
    return true;
}

// The entry is filed under the family asked for, not its substitute, so it picks up the right
// fonts once that family is defined. Map nodes do not move, which keeps the returned entry pointer
// valid until a rebuild erases it.
ResolvedFont TextState::resolve(const FontId& font, std::uint64_t frame_nr) {
    const int half = half_points(font.size);
    Entry& e = entries_[{font.family, half}];
    ResolvedFont r;
    // A null font cannot mark a new entry, because it also stays null after a failed build; hence
    // the separate flag, which raises the request once.
    if (!e.known) {
        // A size or family not baked yet.
        e.known = true;
        e.family = font.family;
        std::lock_guard lock(mutex_);
        new_wants_ = true;
        r.added = true;
    }
    e.last_used_frame = frame_nr;
    r.entry = &e;
    r.font = e.font;
    r.size = std::isfinite(font.size) && font.size > 0.0f ? font.size : 0.0f;
    // At density 2, 13.2 points are baked as 26 half points, 26 pixels, so the scale is 13.2 / 26,
    // about 0.508 points per pixel. An advance of 13 pixels then measures 6.6 points.
    r.scale = e.font != nullptr && e.pixels > 0.0f ? r.size / e.pixels : 0.0f;
    return r;
}

const ImFontGlyph* TextState::glyph(const ResolvedFont& font, char32_t c, bool& added) {
    added = false;
    if (font.font != nullptr) {
        // The lookup without fallback tells a missing character from a baked one; the ordinary
        // lookup would return the fallback glyph for both.
        if (const ImFontGlyph* g =
                const_cast<ImFont*>(font.font)->FindGlyphNoFallback(static_cast<ImWchar>(c)))
            return g;
    }
    Entry& e = *font.entry;
    if (!e.wanted.contains(c)) {
        std::lock_guard lock(mutex_);
        // A character no font has is left out of wanted, so it causes no rebuild and is looked up
        // again on later calls, when new definitions may cover it.
        bool covered = false;
        if (const auto* names = family_fonts(current_, e.family, nullptr)) {
            for (const std::string& n : *names) covered = covered || current_.faces.at(n)->has(c);
        }
        if (covered) {
            // Asked for once; a font that has the character in its map but
            // yields no glyph is not asked again.
            e.wanted.insert(c);
            new_wants_ = true;
            added = true;
        }
    }
    return font.font != nullptr ? font.font->FallbackGlyph : nullptr;
}

}  // namespace detail

// Takes effect at the next rebuild. Until then font_definitions shows the queued set, while
// has_family and glyph_source answer from the old one.
void set_fonts(Context& ctx, FontDefinitions definitions) {
    detail::text_state(ctx).set_fonts(std::move(definitions));
}

void add_font(Context& ctx, FontInsert insert) {
    detail::text_state(ctx).add_font(std::move(insert));
}

FontDefinitions font_definitions(Context& ctx) {
    return detail::text_state(ctx).next_definitions();
}

bool has_family(Context& ctx, const FontFamily& family) {
    return detail::text_state(ctx).has_family(family);
}

std::optional<std::string> glyph_source(Context& ctx, const FontFamily& family, char32_t c) {
    return detail::text_state(ctx).glyph_source(family, c);
}

}  // namespace gui
