#pragma once
// The standalone program's runner: what the process is (a probe child of the
// instrument host, the acceptance smoke run, a help request, an invalid
// invocation or the windowed player) is decided here from the command line.
// Standalone only: the plug-in never references it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gui/window_options.hpp"
#include "player_kit/app.hpp"

namespace player_kit {

// The product's application identifier, also the window class.
inline constexpr std::string_view kAppId = "com.tarselsoftware.vantorelle";

// The window's inner size and its minimum, in logical points.
inline constexpr gui::Vec2 kWindowSize{1080.0f, 694.0f};
inline constexpr gui::Vec2 kWindowMinimumSize{800.0f, 574.0f};

// The help text: the display name, a line feed, the application identifier,
// " [--help | --acceptance-smoke --output-dir <directory>]" and a line feed.
std::string usage_text(const AppDescriptor& descriptor, std::string_view app_id);

// The window icon decoded from a PNG to straight 8-bit RGBA (any PNG colour
// type and depth is converted; at most 4,096 x 4,096); none when the bytes do
// not decode.
std::optional<gui::IconImage> decode_window_icon(std::span<const std::uint8_t> png);

// The player window's options: titled with the display name, classed with
// `app_id`, 1080 x 694 (at least 800 x 574), transparent, without the window
// manager's decorations, with the decoded icon when there is one; the window
// geometry and interface memory are kept between runs.
gui::WindowOptions player_window_options(const AppDescriptor& descriptor,
                                         std::span<const std::uint8_t> icon_png,
                                         std::string_view app_id);

// The process: `args` are the arguments after the program name, as raw
// bytes. The probe child modes are offered them first (their status when one
// ran); then only the first argument is examined:
//   none                 the window; 0 when it closes, 1 with one line
//                        "<display name> — <error>" on standard error when
//                        it cannot start or run
//   "--acceptance-smoke" the smoke run with the arguments after it
//   "--help", "-h"       the usage text on standard output, 0
//   anything else        2, nothing written
int run_app(const AppDescriptor& descriptor, std::span<const std::uint8_t> icon_png,
            std::string_view app_id, std::span<const std::string> args);

}  // namespace player_kit
