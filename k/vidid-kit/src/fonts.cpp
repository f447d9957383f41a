/*
 * Registers the kit's fonts with a gui context and finds a CJK fallback font on disk.
 * install_kit_fonts adds the embedded Inter faces, then the toolkit's own fonts as fallbacks,
 * points the text styles at the kit's families, and finally adds the CJK font. That font is
 * searched for near the module and the executable, then in system folders; a file is read only
 * after its owner and write permissions, and those of its folders, pass a check. The bytes found
 * are cached for the whole process, and contexts borrow them. Without such a font, installation
 * goes on and only the CJK fallback is left out.
 */
#include "vidid/fonts.hpp"

#include <brotli/decode.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "gui/context.hpp"
#include "gui/text/fonts.hpp"
#include "gui/ui.hpp"
#include "kit_fonts.hpp"

namespace vidid {
namespace {

namespace fs = std::filesystem;

// 16 MiB as a first guess, so that a large font needs few regrowths while unpacking.
constexpr std::size_t kBrotliInitialBuffer = std::size_t{16} << 20;

// Accepts files of root or of the effective user, the account whose rights the process is using.
bool trusted_owner(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

bool trusted_folder(const struct stat& st) {
    if (!S_ISDIR(st.st_mode) || !trusted_owner(st)) return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    // A folder writable by others passes only if root owns it and the sticky bit is set, since
    // that bit stops users from replacing each other's entries. Mode 1777 owned by root passes;
    // 0777 does not.
    return st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
}

// Sole owner of a descriptor. Copying is deleted because two owners would close the same number
// twice; a negative value, from a failed open, is accepted and not closed.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::optional<FontBytes> read_whole(const fs::path& path) {
    // Non-blocking mode keeps open from hanging on a FIFO with no writer. The type is then checked
    // on the open descriptor, so the check concerns the very file that is read.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxFontFileBytes) {
        return std::nullopt;
    }
    FontBytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // A file that shrank after fstat ends early here, and the buffer is cut to what was read.
        // One that grew is read only up to the size first seen.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<FontBytes> brotli_decompress(std::span<const std::uint8_t> input) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    FontBytes out(kBrotliInitialBuffer);
    std::size_t available_in = input.size();
    const std::uint8_t* next_in = input.data();
    std::size_t written = 0;
    std::optional<FontBytes> result;
    while (true) {
        // Output space and pointer are worked out afresh each round, because the resize below can
        // move the buffer. The input variables carry on where the decoder stopped.
        std::size_t available_out = out.size() - written;
        std::uint8_t* next_out = out.data() + written;
        const BrotliDecoderResult r = BrotliDecoderDecompressStream(
            state, &available_in, &next_in, &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) {
            // Trailing bytes after the stream mean a damaged file.
            if (available_in == 0) {
                out.resize(written);
                result = std::move(out);
            }
            break;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            // The buffer doubles up to the file limit: 16 MiB, 32, 64 and so on, with the last
            // step cut to the limit. A stream that still wants room there is refused, which bounds
            // what a small compressed file can unpack to.
            if (out.size() >= kMaxFontFileBytes) break;
            out.resize(std::min(out.size() * 2, kMaxFontFileBytes));
            continue;
        }
        break;  // an error, or input that ends inside the stream
    }
    // Success and failure inside the loop both leave by break, so the decoder is released here in
    // either case; result stays empty unless the stream ended properly.
    BrotliDecoderDestroyInstance(state);
    return result;
}

struct InterInstance {
    float weight;
    std::span<const std::uint8_t> (*bytes)();
};

// Keep these in ascending weight: the search in inter_font_data relies on it to settle ties. The
// first entry is also the answer for NaN.
constexpr std::array<InterInstance, 3> kInterInstances = {{
    {400.0f, fonts_asset::inter_regular},
    {500.0f, fonts_asset::inter_medium},
    {600.0f, fonts_asset::inter_semibold},
}};

std::optional<fs::path> executable_path() {
    std::error_code error;
    // Reads the link through Linux's proc filesystem. On failure the search simply goes on without
    // the executable's folder.
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

}  // namespace

bool has_font_signature(std::span<const std::uint8_t> bytes) noexcept {
    // The length test comes first so that the four-byte comparisons stay inside the buffer; an
    // empty file fails here.
    if (bytes.size() < 12) return false;
    static constexpr std::array<std::array<std::uint8_t, 4>, 4> kSignatures = {{
        {0x00, 0x01, 0x00, 0x00},
        {'O', 'T', 'T', 'O'},
        {'t', 'r', 'u', 'e'},
        {'t', 't', 'c', 'f'},
    }};
    for (const auto& signature : kSignatures) {
        if (std::memcmp(bytes.data(), signature.data(), 4) == 0) return true;
    }
    return false;
}

std::optional<FontBytes> read_font_file(const fs::path& path) {
    std::optional<FontBytes> bytes = read_whole(path);
    if (!bytes) return std::nullopt;
    // Compression is recognised by the extension alone, in lower case. The signature is checked
    // afterwards, on the unpacked bytes, so both forms must end up as a font.
    if (path.extension() == ".br") {
        bytes = brotli_decompress(*bytes);
        if (!bytes) return std::nullopt;
    }
    if (!has_font_signature(*bytes)) return std::nullopt;
    return bytes;
}

bool is_trusted_font_path(const fs::path& path, const fs::path& ancestor) {
    const fs::path file = path.lexically_normal();
    const fs::path top = ancestor.lexically_normal();
    const fs::path relative = file.lexically_relative(top);
    // An empty result means the paths cannot be related, for example one absolute and one
    // relative; it must be tested before the first element is read. A leading ".." means the file
    // lies outside the ancestor.
    if (relative.empty() || *relative.begin() == "..") return false;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !trusted_owner(st) ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return false;
    }
    fs::path folder = file.parent_path();
    // Checks each folder from the file's own up to and including the ancestor, because write
    // access to any of them would allow the file to be swapped. For /opt/app/fonts/a.otf under
    // /opt/app, that is /opt/app/fonts and then /opt/app. The second stop condition ends the walk
    // at the root.
    while (true) {
        if (::stat(folder.c_str(), &st) != 0 || !trusted_folder(st)) return false;
        if (folder == top || folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return true;
}

std::optional<fs::path> module_directory() {
    Dl_info info{};
    // Asking for the address of this very function yields the file that contains this code, which
    // is the plugin when it is loaded as a shared library, not the host program.
    if (::dladdr(reinterpret_cast<const void*>(&module_directory), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        return std::nullopt;
    }
    const fs::path parent = fs::path(info.dli_fname).parent_path();
    if (parent.empty()) return std::nullopt;
    return parent;
}

std::vector<fs::path> cjk_start_directories(const std::optional<fs::path>& module_dir,
                                            const std::optional<fs::path>& executable) {
    std::vector<fs::path> dirs;
    if (module_dir) dirs.push_back(*module_dir);
    if (executable && executable->has_parent_path()) {
        const fs::path parent = executable->parent_path();
        // A program that contains the code itself yields the same folder twice; it is listed once.
        // The module's folder stays first and so is searched first.
        if (!parent.empty() && std::find(dirs.begin(), dirs.end(), parent) == dirs.end()) {
            dirs.push_back(parent);
        }
    }
    return dirs;
}

std::vector<FontCandidate> cjk_candidates(std::span<const fs::path> start_dirs) {
    static constexpr std::array<std::string_view, 4> kSubfolders = {
        "share/tarsel-software/fonts", "Resources/fonts", "resources/fonts", "fonts"};
    static constexpr std::array<std::string_view, 2> kFiles = {"NotoSansCJKsc-Regular.otf.br",
                                                               "NotoSansCJKsc-Regular.otf"};
    std::vector<FontCandidate> candidates;
    for (const fs::path& start : start_dirs) {
        fs::path level = start;
        // Climbs at most six levels, start included, with eight candidates each. From /opt/a/lib
        // it tries that folder, /opt/a, /opt and /, then stops because the root is its own parent.
        // The level is stored with each file as the ancestor for the permission check.
        for (int up = 0; up < 6; ++up) {
            for (const std::string_view sub : kSubfolders) {
                for (const std::string_view file : kFiles) {
                    candidates.push_back({level / sub / file, level});
                }
            }
            const fs::path parent = level.parent_path();
            if (parent.empty() || parent == level) break;
            level = parent;
        }
    }
    return candidates;
}

std::vector<fs::path> cjk_system_files() {
    return {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
            "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc"};
}

// The first file that passes both the permission check and reading wins, so list order is
// priority. A bad candidate is skipped rather than ending the search, and an empty result means
// that none was usable.
FontBytes locate_cjk_font(std::span<const fs::path> start_dirs,
                          std::span<const fs::path> system_files) {
    for (const FontCandidate& candidate : cjk_candidates(start_dirs)) {
        if (!is_trusted_font_path(candidate.file, candidate.level)) continue;
        if (auto bytes = read_font_file(candidate.file)) return std::move(*bytes);
    }
    for (const fs::path& file : system_files) {
        // System files have no start folder, so their folders are checked all the way up to the
        // root.
        if (!is_trusted_font_path(file, file.root_path())) continue;
        if (auto bytes = read_font_file(file)) return std::move(*bytes);
    }
    return {};
}

FontBytes locate_cjk_font() {
    const std::vector<fs::path> starts =
        cjk_start_directories(module_directory(), executable_path());
    const std::vector<fs::path> system = cjk_system_files();
    return locate_cjk_font(starts, system);
}

// The search runs once, on first use, and C++ makes that initialisation thread-safe. An empty
// result is cached too, so a font added later is not noticed until the process restarts.
std::span<const std::uint8_t> cjk_font_bytes() {
    // Kept for the life of the process; never freed.
    static const FontBytes* const bytes = new FontBytes(locate_cjk_font());
    return *bytes;
}

gui::FontData inter_font_data(float weight) {
    const InterInstance* nearest = &kInterInstances[0];
    // Comparisons with NaN are false anyway; the test makes the regular face the stated answer.
    // Otherwise 460 picks 500, while 450 lies midway and stays at 400.
    if (!std::isnan(weight)) {
        for (const InterInstance& instance : kInterInstances) {
            // Strictly nearer only: a tie keeps the lighter instance.
            if (std::fabs(weight - instance.weight) < std::fabs(weight - nearest->weight)) {
                nearest = &instance;
            }
        }
    }
    // The weight axis is set to the chosen face's own weight, not the requested one. The results
    // of both axis settings are ignored, so a refusal does not stop the font from being used.
    gui::FontData data = gui::FontData::borrowed(nearest->bytes());
    data.index = 0;
    (void)data.set_variation("wght", nearest->weight);
    (void)data.set_variation("opsz", 14.0f);
    return data;
}

void install_kit_fonts(gui::Context& ctx) {
    const gui::FontFamily button = gui::FontFamily::named(std::string(kButtonFamily));
    const gui::FontFamily emphasis = gui::FontFamily::named(std::string(kEmphasisFamily));
    gui::add_font(ctx, {std::string(kInterRegularFont),
                        inter_font_data(400.0f),
                        {{gui::FontFamily::proportional(), gui::FontPriority::Highest}}});
    gui::add_font(ctx, {std::string(kInterEmphasisFont),
                        inter_font_data(600.0f),
                        {{emphasis, gui::FontPriority::Highest}}});
    gui::add_font(ctx, {std::string(kInterButtonFont),
                        inter_font_data(500.0f),
                        {{button, gui::FontPriority::Highest}}});
    // Glyphs Inter lacks (symbols, arrows, icon glyphs) come from the
    // toolkit's own fonts in the kit's families as in the proportional one.
    const gui::FontDefinitions defaults = gui::FontDefinitions::default_set();
    if (const auto family = defaults.families.find(gui::FontFamily::proportional());
        family != defaults.families.end()) {
        for (const std::string& name : family->second) {
            const auto data = defaults.font_data.find(name);
            // A family can list a name that has no data; it is skipped. The prefix below registers
            // the font under a name of its own, apart from the toolkit's entry.
            if (data == defaults.font_data.end()) continue;
            gui::add_font(ctx, {std::string(kUiFallbackPrefix) + name,
                                data->second,
                                {{button, gui::FontPriority::Lowest},
                                 {emphasis, gui::FontPriority::Lowest}}});
        }
    }
    set_kit_text_style_families(ctx);
    install_cjk_fallback(ctx);
}

// The font data borrows the bytes, so they must outlive the context's use of them; the overload
// below meets this with the process-wide cache. Empty input leaves the context unchanged.
void install_cjk_fallback(gui::Context& ctx, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    gui::FontData data = gui::FontData::borrowed(bytes);
    // Face 0 is used, which matters for .ttc files because these hold several faces.
    data.index = 0;
    data.tweak.hinting = false;
    gui::add_font(
        ctx, {std::string(kCjkFontName),
              std::move(data),
              {{gui::FontFamily::proportional(), gui::FontPriority::Lowest},
               {gui::FontFamily::monospace(), gui::FontPriority::Lowest},
               {gui::FontFamily::named(std::string(kButtonFamily)), gui::FontPriority::Lowest},
               {gui::FontFamily::named(std::string(kEmphasisFamily)), gui::FontPriority::Lowest}}});
}

void install_cjk_fallback(gui::Context& ctx) {
    install_cjk_fallback(ctx, cjk_font_bytes());
}

void set_kit_text_style_families(gui::Context& ctx) {
    // Changes only the family and keeps each style's size. A style that is absent is not created.
    // The families named here are the ones install_kit_fonts registers, so call it through there
    // or after adding them.
    gui::all_styles_mut(ctx, [](gui::Style& style) {
        if (const auto button = style.text_styles.find(gui::TextStyle::Button);
            button != style.text_styles.end()) {
            button->second.family = gui::FontFamily::named(std::string(kButtonFamily));
        }
        if (const auto heading = style.text_styles.find(gui::TextStyle::Heading);
            heading != style.text_styles.end()) {
            heading->second.family = gui::FontFamily::named(std::string(kEmphasisFamily));
        }
    });
}

// Takes only the family from the style; the size is the caller's, even when an override font has
// its own. The order is override, Heading, Body, then proportional, so once the kit's styles are
// set, text without an override uses the emphasis family.
gui::FontId ui_font_id(const gui::Ui& ui, float size) {
    const gui::Style& style = ui.style();
    gui::FontFamily family = gui::FontFamily::proportional();
    if (style.override_font_id) {
        family = style.override_font_id->family;
    } else if (const auto heading = style.text_styles.find(gui::TextStyle::Heading);
               heading != style.text_styles.end()) {
        family = heading->second.family;
    } else if (const auto body = style.text_styles.find(gui::TextStyle::Body);
               body != style.text_styles.end()) {
        family = body->second.family;
    }
    return {size, std::move(family)};
}

}  // namespace vidid
