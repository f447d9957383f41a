/*
 * Installs the label font families and chooses, for a given text, a family and size able to draw
 * it. Texts are decoded from UTF-8 and compared with fixed coverage sets; the requested family
 * decides which sets are tried and in what order. install_studio_label_fonts has to run on a
 * context first, because label_font_for_text returns a named family only if that context has it
 * and otherwise falls back to the interface font. The coverage strings have to agree with the
 * glyphs in the CJK faces, since a text is matched against the strings and not against the fonts.
 */
#include "vidid_studio/label_fonts.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gui/text/fonts.hpp"
#include "gui/ui.hpp"
#include "studio_fonts.hpp"
#include "vidid/fonts.hpp"

namespace vidid_studio {

// A text uses a set only if all its characters are in it. The leading space lets labels of several
// words pass. None of the sets holds Latin letters or digits, so a label mixing them with CJK
// matches no set and ends at the interface font.
const std::string_view kBrushCoverage =
    " 人光共励包压合和响唱器声头子学峰感扬拟振旋校模正比气波混滤激电相真移空管箱络缩谐转间音颤高";
const std::string_view kStampCoverage =
    " 专业人位体保值八关冲分制前动助動化原台合听吸呼响器噪在均声实實專峰幅应度待應手护播放效整析果"
    "業正测混測版电相等箱級级综聲聽脉衝衡試護试載载过過閘關门限電音響驅驱體";
const std::string_view kEngravedCoverage =
    " 人体值像光八共制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声子学學室展峰幅度延录微态"
    "感態房扩抑拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱級絡縮级络缩耳聲衡調諧调"
    "踏軌轉轨迟遲錄間閘门间限雙電音響頭頻類顫频颤驅驱體高齒齿";
const std::string_view kBlockCoverage =
    " 人体保值像光八共冲制刺削前加动励動勵包化压厚去双台合吸呼和响唱器噪均壓声头奏子学學室展峰幅应"
    "度延录微态感態應房扩扬抑护拟振揚擬擴效旋板果校模正段比气氣波混滤激濾电相真移空立等管箱節級絡縮"
    "级络缩耳聲脈脉节衝衡調諧護调谐踏軌載轉轨转载过迟過遲錄間閘门间降限雙電音響頭頻類顫频颤驅驱體高"
    "齒齿";

namespace {

// Doubles as the error mark, so a text that really contains U+FFFD is treated like ill-formed
// text.
constexpr char32_t kInvalid = 0xFFFD;

// The next character of UTF-8 text; an ill-formed sequence gives U+FFFD and
// moves one byte on.
char32_t next_char(std::string_view text, std::size_t& i) noexcept {
    // char may be signed, and without the conversion bytes from 0x80 up could compare as negative.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
    // to 0, below 0x80, and is refused.
    char32_t min = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return kInvalid;
    }
    // The sequence is cut off by the end of the text. Stepping on by one byte here and in the
    // other failures guarantees that the callers' loops end.
    if (i + length > text.size()) {
        ++i;
        return kInvalid;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        // Each continuation byte adds six bits. 人 is E4 BA BA: the lead leaves 4, the next byte
        // makes 0x13A and the last 0x4EBA.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, values past the end of Unicode and surrogates, which are not
    // characters on their own.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += length;
    return c;
}

bool contains(std::string_view coverage, char32_t wanted) noexcept {
    for (std::size_t i = 0; i < coverage.size();) {
        if (next_char(coverage, i) == wanted) return true;
    }
    return false;
}

// True once a character at or above U+0530 appears, so Latin, Greek and Cyrillic stay below the
// limit. An ill-formed byte counts as reaching it, because it decodes to U+FFFD.
bool reaches_armenian(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        if (next_char(text, i) >= 0x0530) return true;
    }
    return false;
}

// One face of a label family: its font name and its bytes.
struct LabelFace {
    std::string_view name;
    std::span<const std::uint8_t> (*bytes)();
};

struct LabelFamily {
    std::string_view family;
    std::vector<LabelFace> faces;  // in search order; the first is named like the family
};

// The families in install order. DejaVu completes what a face lacks of Latin;
// the lettering families take Latin from the face they stand in for (brush
// from script, stamp from barlow, engraved from serif, block from DejaVu Sans
// Bold) and CJK subset to their coverage set.
std::vector<LabelFamily> label_families() {
    using namespace fonts_asset;
    return {
        {"barlow", {{"barlow", label_barlow}}},
        {"serif", {{"serif", label_serif}, {"serif-dejavu", label_dejavu_serif_bold_latin}}},
        {"script",
         {{"script", label_script},
          {"script-dejavu", label_dejavu_serif_bold_italic_latin},
          {"script-dejavu-extended", label_dejavu_serif_bold_italic_extended}}},
        {"digital", {{"digital", label_digital}, {"digital-dejavu", label_dejavu_sans_bold_latin}}},
        {"brush",
         {{"brush", label_brush_latin},
          {"brush-dejavu", label_dejavu_serif_bold_italic_latin},
          {"brush-cjk", label_brush_cjk}}},
        {"stamp", {{"stamp", label_barlow}, {"stamp-cjk", label_stamp_cjk}}},
        {"engraved",
         {{"engraved", label_engraved_latin},
          {"engraved-dejavu", label_dejavu_serif_bold_latin},
          {"engraved-cjk", label_engraved_cjk}}},
        {"block", {{"block", label_dejavu_sans_bold_latin}, {"block-cjk", label_block_cjk}}},
    };
}

// A choice not yet checked against the installed families. The view may point at the caller's
// family argument, so it must not outlive the call.
struct Candidate {
    std::string_view family;
    float size = 0.0f;
};

}  // namespace

// Registers the faces under their family in the listed order, the first with the highest priority
// and the completions with the lowest, so a completion serves characters the main face lacks. Font
// names differ even where the bytes are shared: the barlow bytes are added as both barlow and
// stamp.
void install_studio_label_fonts(gui::Context& ctx) {
    for (const LabelFamily& family : label_families()) {
        const gui::FontFamily named = gui::FontFamily::named(std::string(family.family));
        bool first = true;
        for (const LabelFace& face : family.faces) {
            gui::FontData data = gui::FontData::borrowed(face.bytes());
            if (face.name == "digital") {
                // Play is static: the setting records the heavy instance.
                (void)data.set_variation("wght", 850.0f);
            }
            // The family's own face goes first, its completions after it.
            gui::add_font(
                ctx, {std::string(face.name),
                      std::move(data),
                      {{named, first ? gui::FontPriority::Highest : gui::FontPriority::Lowest}}});
            first = false;
        }
    }
}

// One missing or ill-formed character rejects the whole text, so a label is never split between
// lettering styles. Empty text is covered.
bool covers(std::string_view coverage, std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_char(text, i);
        if (c == kInvalid || !contains(coverage, c)) return false;
    }
    return true;
}

// Accepts characters below U+0250 plus the non-breaking hyphen, the en dash and the right single
// quote, which ordinary labels use. Empty text counts as Latin; ill-formed text does not.
bool is_latin_label(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_char(text, i);
        if (c < 0x0250 || c == 0x2011 || c == 0x2013 || c == 0x2019) continue;
        return false;
    }
    return true;
}

// Latin text keeps the requested family and size. Other text goes to a lettering family with a
// fixed size chosen by compact, so size then matters just for script below Armenian and for the
// fallback. For example, 混合 in barlow with compact set is covered by the stamp set and gives stamp
// at 17.
LabelFontChoice label_font_for_text(const gui::Ui& ui, std::string_view family,
                                    std::string_view text, float size, bool compact) {
    std::optional<Candidate> candidate;
    if (is_latin_label(text)) {
        // Returns before the check for installed families, since this is the built-in monospace
        // family and not one of the named ones.
        if (family == "mono") return {gui::FontFamily::monospace(), size};
        candidate = Candidate{family, size};
    } else {
        const auto block = [&]() -> std::optional<Candidate> {
            if (covers(kBlockCoverage, text)) return Candidate{"block", compact ? 14.0f : 19.0f};
            return std::nullopt;
        };
        // Tries engraved and then block, so a text outside both yields no candidate.
        const auto engraved = [&]() -> std::optional<Candidate> {
            if (covers(kEngravedCoverage, text)) {
                return Candidate{"engraved", compact ? 15.0f : 21.0f};
            }
            return block();
        };
        if (family == "script") {
            // Greek and Cyrillic stay in script at the requested size; the brush set is for CJK
            // and would reject them.
            if (!reaches_armenian(text)) {
                candidate = Candidate{family, size};
            } else if (covers(kBrushCoverage, text)) {
                candidate = Candidate{"brush", compact ? 17.5f : 27.0f};
            } else {
                candidate = engraved();
            }
        } else if (family == "barlow") {
            if (covers(kStampCoverage, text)) {
                candidate = Candidate{"stamp", compact ? 17.0f : 26.0f};
            } else {
                candidate = block();
            }
        } else if (family == "serif") {
            candidate = engraved();
        } else {
            // All other families, including digital and mono, have just the block set for
            // non-Latin text.
            candidate = block();
        }
    }
    if (candidate) {
        gui::FontFamily named = gui::FontFamily::named(std::string(candidate->family));
        // Without this check, an unknown family name or a context without the label fonts would be
        // given a family it cannot resolve.
        if (gui::has_family(ui.ctx(), named)) return {std::move(named), candidate->size};
    }
    // The fallback never enlarges the text: size 24 is cut to 18, or to 14 when compact, while
    // size 12 stays 12.
    const gui::FontId font = vidid::ui_font_id(ui, std::min(size, compact ? 14.0f : 18.0f));
    return {font.family, font.size};
}

}  // namespace vidid_studio
