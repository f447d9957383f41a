/*
 * Turns the command line into one of four outcomes: a plugin probe, the acceptance run, the usage
 * text or the player window. The probe is tried first, then the first argument, and only an empty
 * argument list reaches the window. The window gets its icon from the PNG bytes, while its creator
 * keeps copies of those bytes and the descriptor to build the application once a context exists.
 * The result is the process exit code: 0 for success, 1 for a failed run and 2 for unknown
 * arguments, unless the probe or the acceptance run supplies its own.
 */
#include "player_kit/native/entry.hpp"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <memory>
#include <vector>

#include "player_kit/native/app.hpp"
#include "player_kit/native/proof.hpp"
#include "vidid/shell_window.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "window/native.hpp"

namespace player_kit {
namespace {

// Larger icons are refused rather than decoded into a huge allocation.
constexpr png_uint_32 kIconMaxSide = 4096;

// Writes all of `bytes` to `fd`; false at the first error.
bool write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the data: if 60 of 100 bytes go out, the next call starts
        // at byte 60 and asks for 40. An interrupted call is repeated from the same place.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The windowed player's application creator: the player's application
// behind the window runner's interface.
std::expected<std::unique_ptr<window::App>, std::string> create_player_window(
    gui::Context& ctx, const AppDescriptor& descriptor, std::span<const std::uint8_t> icon_png) {
    auto app = create_player_app(ctx, descriptor, icon_png);
    if (!app) return std::unexpected(std::move(app.error()));
    return std::make_unique<PlayerWindowApp>(std::move(*app));
}

}  // namespace

std::string usage_text(const AppDescriptor& descriptor, std::string_view app_id) {
    std::string text = descriptor.display_name;
    text += '\n';
    text += app_id;
    text += " [--help | --acceptance-smoke --output-dir <directory>]\n";
    return text;
}

// An icon that can't be decoded gives an empty result, not an error, so the window options are
// still complete without it.
std::optional<gui::IconImage> decode_window_icon(std::span<const std::uint8_t> png) {
    if (png.empty()) return std::nullopt;
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified interface requires a zeroed structure with the version set before the
    // first read.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    // The header has been read but no pixels yet, so the size is checked before memory is
    // reserved. At the largest allowed size, 4096 by 4096 with 4 bytes a pixel, the buffer takes
    // 67,108,864 bytes.
    if (image.width == 0 || image.height == 0 || image.width > kIconMaxSide ||
        image.height > kIconMaxSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Straight (not premultiplied) 8-bit RGBA, whatever the file holds.
    image.format = PNG_FORMAT_RGBA;
    gui::IconImage icon;
    icon.width = image.width;
    icon.height = image.height;
    // PNG_IMAGE_SIZE depends on the format, which must already be set to RGBA here.
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks for tightly packed rows. On success libpng releases its own read
    // state, so the last return needs no png_image_free.
    if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return icon;
}

gui::WindowOptions player_window_options(const AppDescriptor& descriptor,
                                         std::span<const std::uint8_t> icon_png,
                                         std::string_view app_id) {
    gui::WindowOptions options = vidid::viewport_for_app(descriptor.display_name);
    options.app_id = std::string(app_id);
    options.inner_size = kWindowSize;
    options.min_inner_size = kWindowMinimumSize;
    options.icon = decode_window_icon(icon_png);
    options.persist_window = true;
    return options;
}

int run_app(const AppDescriptor& descriptor, std::span<const std::uint8_t> icon_png,
            std::string_view app_id, std::span<const std::string> args) {
    // 1. A probe child runs nothing else.
    if (const std::optional<int> child = vst3_host::run_probe_mode(args)) return *child;

    // 2. Only the first argument is examined.
    if (!args.empty()) {
        const std::string& first = args.front();
        if (first == "--acceptance-smoke") {
            // These views borrow the caller's strings, which stay alive for the whole call. The
            // option itself is dropped, so the acceptance run sees only what follows it.
            const std::vector<std::string_view> rest(args.begin() + 1, args.end());
            return run_acceptance_smoke(descriptor, rest);
        }
        if (first == "--help" || first == "-h") {
            (void)write_all(STDOUT_FILENO, usage_text(descriptor, app_id));
            return 0;
        }
        return 2;
    }

    // 3, 4. The window, whose creator owns copies of the descriptor and the
    // icon bytes.
    const gui::WindowOptions options = player_window_options(descriptor, icon_png, app_id);
    // The icon bytes are copied into a vector because the span does not own them.
    const window::AppCreator creator =
        [descriptor, icon = std::vector<std::uint8_t>(icon_png.begin(), icon_png.end())](
            gui::Context& ctx) { return create_player_window(ctx, descriptor, icon); };
    const std::expected<void, std::string> ran =
        window::run_native(descriptor.display_name, options, creator);
    // 5.
    if (ran) return 0;
    (void)write_all(STDERR_FILENO, descriptor.display_name + " \u2014 " + ran.error() + "\n");
    return 1;
}

}  // namespace player_kit
