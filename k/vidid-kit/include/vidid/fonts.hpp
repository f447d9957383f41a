#pragma once
// The kit's fonts: Inter at three weights, the toolkit's own fonts behind it
// in the kit's families, and the CJK fallback font (where the kit looks for it
// and how a candidate file is read).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gui/style.hpp"
#include "gui/text/fonts.hpp"

namespace gui {
class Context;
class Ui;
}  // namespace gui

namespace vidid {

// Font and family names the kit registers.
inline constexpr std::string_view kCjkFontName = "vidid-cjk";
inline constexpr std::string_view kButtonFamily = "vidid-button";
inline constexpr std::string_view kEmphasisFamily = "vidid-emphasis";
inline constexpr std::string_view kInterRegularFont = "vidid-inter-regular";
inline constexpr std::string_view kInterButtonFont = "vidid-inter-button";
inline constexpr std::string_view kInterEmphasisFont = "vidid-inter-emphasis";
// Copies of the toolkit's default proportional fonts are registered under
// this prefix followed by the font's name.
inline constexpr std::string_view kUiFallbackPrefix = "vidid-ui-fallback-";

// The embedded Inter (text design) of the weight nearest to `weight` among
// 400, 500 and 600 (a tie takes the lighter; a weight that is not a number
// takes 400): borrowed bytes, face 0, the toolkit's default tweak, and the
// variation settings "wght" (the instance's weight) and "opsz" 14. The faces
// are static instances, so the settings record which instance they are.
gui::FontData inter_font_data(float weight);

// Registers every kit font into the context and gives its text styles the
// kit's families: Inter 400 first in the proportional family, Inter 600 first
// in "vidid-emphasis", Inter 500 first in "vidid-button"; a copy of each font
// of the toolkit's default proportional family (named kUiFallbackPrefix and
// the font's name) last in "vidid-button" and "vidid-emphasis"; then
// set_kit_text_style_families and install_cjk_fallback. Called once while the
// application is created.
void install_kit_fonts(gui::Context& ctx);

using FontBytes = std::vector<std::uint8_t>;

// Largest font accepted, read or decompressed; a larger candidate is skipped.
inline constexpr std::size_t kMaxFontFileBytes = std::size_t{64} << 20;

// True when the bytes are at least 12 long and start with an OpenType
// signature (00 01 00 00, "OTTO", "true" or "ttcf").
bool has_font_signature(std::span<const std::uint8_t> bytes) noexcept;

// The bytes of one candidate: the whole file, Brotli-decompressed when its
// extension is exactly "br", accepted only with a font signature. A file that
// is missing, unreadable, not a regular file, larger than kMaxFontFileBytes
// (before or after decompression), not decodable or without a signature gives
// nothing.
std::optional<FontBytes> read_font_file(const std::filesystem::path& path);

// True when `path` and every folder above it up to and including `ancestor`
// belong to root or to this user and are not writable by the group or by
// others (a root-owned folder with the sticky bit, such as the temporary
// folder, excepted), so no other local user can have placed the file. A
// `path` outside `ancestor` is not trusted.
bool is_trusted_font_path(const std::filesystem::path& path, const std::filesystem::path& ancestor);

// The folder of the file that holds the running code (the program or the
// plug-in's shared object), or nothing.
std::optional<std::filesystem::path> module_directory();

// The folders the search starts from: the module directory, then the
// executable's folder unless it is the same path.
std::vector<std::filesystem::path> cjk_start_directories(
    const std::optional<std::filesystem::path>& module_dir,
    const std::optional<std::filesystem::path>& executable_path);

// The candidate files beside the start directories, in search order: each
// start directory and up to five of its ancestors, each with the subfolders
// "share/tarsel-software/fonts", "Resources/fonts", "resources/fonts" and
// "fonts", each with the compressed file before the plain one. Each entry
// holds the candidate and the ancestor it was found under.
struct FontCandidate {
    std::filesystem::path file;
    std::filesystem::path level;
};
std::vector<FontCandidate> cjk_candidates(std::span<const std::filesystem::path> start_dirs);

// The system collections tried after the folders beside the program.
std::vector<std::filesystem::path> cjk_system_files();

// The first trusted candidate that read_font_file accepts, then the first
// trusted system file; empty when nothing is found.
FontBytes locate_cjk_font(std::span<const std::filesystem::path> start_dirs,
                          std::span<const std::filesystem::path> system_files);
// The search from this program's own folders.
FontBytes locate_cjk_font();

// The process-wide CJK font bytes, located on the first call (by any thread)
// and kept for the life of the process.
std::span<const std::uint8_t> cjk_font_bytes();

// Registers `bytes` (borrowed: they must outlive the context) as "vidid-cjk",
// face 0, hinting off, no variation settings, last in the proportional, the
// monospace, "vidid-button" and "vidid-emphasis" families. Empty bytes
// register nothing, so the other fonts draw on alone. The first form uses
// cjk_font_bytes().
void install_cjk_fallback(gui::Context& ctx, std::span<const std::uint8_t> bytes);
void install_cjk_fallback(gui::Context& ctx);

// In both per-theme styles of the context, the Button text style takes the
// "vidid-button" family and the Heading text style "vidid-emphasis"; sizes
// stay, and a text style a style lacks is not added.
void set_kit_text_style_families(gui::Context& ctx);

// The font of ordinary interface text in `ui`: the style's override font's
// family when set, else the Heading text style's family, else the Body text
// style's, else the proportional family; at `size`.
gui::FontId ui_font_id(const gui::Ui& ui, float size);

}  // namespace vidid
