/*
 * Runs the application's entry point in the test process and checks its exit status and both
 * output streams for help requests, refused arguments and a start without a display. The
 * command-line tests go through one helper that captures the streams around the call. The
 * remaining tests build the window options directly and feed the icon decoder small PNG images
 * encoded in memory, along with damaged and oversized ones. Environment changes are scoped to a
 * test, because they affect the whole process.
 */
#include "player_kit/native/entry.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace player_kit {
namespace {

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Both captures must start before the call and be collected after it, as GoogleTest allows one
// open capture per stream. Nothing may return early in between, or the next call would find a
// capture still running.
Outcome run(const std::vector<std::string>& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.status = run_app(standalone_descriptor(), {}, kAppId, args);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// An environment variable unset for the object's life.
class ScopedUnset {
  public:
    // Keeps the pointer, not a copy of the name, so the name must outlive the object; the callers
    // pass literals.
    explicit ScopedUnset(const char* name) : name_(name) {
        // The old value is copied into a string before unsetenv, because the pointer from getenv
        // need not stay valid once the environment changes.
        if (const char* old = std::getenv(name)) old_ = old;
        unsetenv(name);
    }
    ~ScopedUnset() {
        // A variable that was not set stays unset. One that was set to an empty text is restored
        // as such, since the optional then holds an empty string.
        if (old_) setenv(name_, old_->c_str(), 1);
    }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    ScopedUnset(const ScopedUnset&) = delete;
    ScopedUnset& operator=(const ScopedUnset&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Encodes in two passes, the first for the size and the second for the bytes. The pixels must be
// packed without row padding, in the layout that the format names.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t format, const std::vector<std::uint8_t>& px) {
    // Zeroed because libpng's simplified interface expects the unused fields, its opaque pointer
    // among them, to be null or zero.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng writes only the needed size into size. The row stride of 0
    // makes it work out the stride from the width and format.
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr), 0);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, px.data(), 0, nullptr), 0);
    // The second call stores the length really written, so any surplus is cut off.
    bytes.resize(size);
    return bytes;
}

constexpr const char* kUsage =
    "Vantorelle\ncom.tarselsoftware.vantorelle [--help | --acceptance-smoke --output-dir "
    "<directory>]\n";

// Help wins when it comes first, even with further arguments, but "-h" behind another argument
// does not count. Near misses in case, dashes or trailing characters end with status 2.
TEST(RunAppTest, OnlyTheFirstArgumentChoosesAndOnlyExactHelpFormsPrintTheUsage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"-h"}, 0, kUsage},
        {{"--help"}, 0, kUsage},
        {{"-h", "--acceptance-smoke"}, 0, kUsage},
        {{"--help", "--vst3"}, 0, kUsage},
        {{"-H"}, 2, ""},
        {{"--HELP"}, 2, ""},
        {{"-help"}, 2, ""},
        {{"help"}, 2, ""},
        {{"--help=1"}, 2, ""},
        {{""}, 2, ""},
        {{"--help "}, 2, ""},
        {{"--output-dir", "/nonexistent/x", "--acceptance-smoke"}, 2, ""},
        // Reaches the smoke run, which refuses its missing folder.
        {{"--acceptance-smoke"}, 2, ""},
        {{"--acceptance-smoke", "--output-dir"}, 2, ""},
        {{"--acceptance-smoke", "--help"}, 2, ""},
        // The probe child's own usage error comes first.
        {{"--vst3-probe"}, 2, ""},
        {{"--vst3-presets", "-h"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::string label;
        // Brackets make empty and padded arguments visible in a failure message: an empty one
        // shows as [] and "--help " as [--help ].
        for (const std::string& a : c.args) label += "[" + a + "]";
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << label;
        EXPECT_EQ(o.out, c.out) << label;
        // Refusals are silent too: the status alone reports them.
        EXPECT_EQ(o.err, "") << label;
    }
}

TEST(RunAppTest, UsageTextFollowsTheDescriptorAndIdentifier) {
    AppDescriptor d = standalone_descriptor();
    d.display_name = "Other";
    EXPECT_EQ(usage_text(d, "org.example.other"),
              "Other\norg.example.other [--help | --acceptance-smoke --output-dir <directory>]\n");
}

// With both variables unset, neither X11 nor Wayland names a display, so opening the window has to
// fail. The two guards put the variables back even when an assertion leaves the test early.
TEST(RunAppTest, NoArgumentWithoutADisplayIsOneLineAndStatusOne) {
    const ScopedUnset display("DISPLAY");
    const ScopedUnset wayland("WAYLAND_DISPLAY");
    const Outcome o = run({});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("Vantorelle \u2014 cannot open the display: ")) << o.err;
    // Calling back() on an empty string is undefined, so an empty message must end the test here.
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.back(), '\n');
    // The first line break is also the last character, so the message is exactly one line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
}

TEST(WindowOptionsTest, ThePlayerWindowIsUndecoratedTransparentAndSizedWithItsMinimum) {
    const gui::WindowOptions o = player_window_options(standalone_descriptor(), {}, kAppId);
    EXPECT_EQ(o.title, "Vantorelle");
    EXPECT_EQ(o.app_id, "com.tarselsoftware.vantorelle");
    EXPECT_EQ(o.inner_size.x, 1080.0f);
    EXPECT_EQ(o.inner_size.y, 694.0f);
    ASSERT_TRUE(o.min_inner_size.has_value());
    EXPECT_EQ(o.min_inner_size->x, 800.0f);
    EXPECT_EQ(o.min_inner_size->y, 574.0f);
    EXPECT_TRUE(o.transparent);
    EXPECT_FALSE(o.decorations);
    EXPECT_TRUE(o.persist_window);
    // The icon bytes passed in are empty, which yields no icon rather than an error.
    EXPECT_FALSE(o.icon.has_value());
}

TEST(WindowOptionsTest, TheIconIsDecodedToStraightRgba) {
    // A half-transparent pixel keeps its colour: nothing is premultiplied.
    const std::vector<std::uint8_t> rgba = {200, 100, 50, 128, 1, 2, 3, 255};
    const auto png = encode_png(2, 1, PNG_FORMAT_RGBA, rgba);
    const gui::WindowOptions o = player_window_options(standalone_descriptor(), png, kAppId);
    ASSERT_TRUE(o.icon.has_value());
    EXPECT_EQ(o.icon->width, 2u);
    EXPECT_EQ(o.icon->height, 1u);
    // Premultiplied, the first pixel's red would be about 100 (200 × 128 / 255); it must still be
    // 200.
    EXPECT_EQ(o.icon->rgba, rgba);

    // Other colour types are converted: grey becomes opaque RGBA.
    const auto grey = decode_window_icon(encode_png(1, 2, PNG_FORMAT_GRAY, {0, 255}));
    ASSERT_TRUE(grey.has_value());
    EXPECT_EQ(grey->rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(WindowOptionsTest, AnIconThatDoesNotDecodeLeavesNone) {
    const auto png = encode_png(2, 1, PNG_FORMAT_RGBA, std::vector<std::uint8_t>(8, 7));
    // Half of a valid file still has the PNG signature, so this gets further than the garbage
    // below, which fails at once.
    const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    EXPECT_FALSE(decode_window_icon(truncated).has_value());
    EXPECT_FALSE(decode_window_icon(garbage).has_value());
    EXPECT_FALSE(decode_window_icon({}).has_value());
    // Wider than 4,096: refused before its pixels are allocated.
    EXPECT_FALSE(
        decode_window_icon(encode_png(4097, 1, PNG_FORMAT_GRAY, std::vector<std::uint8_t>(4097, 0)))
            .has_value());
    // The limit is inclusive: 4,096 passes where 4,097 is refused.
    EXPECT_TRUE(
        decode_window_icon(encode_png(4096, 1, PNG_FORMAT_GRAY, std::vector<std::uint8_t>(4096, 0)))
            .has_value());
    // A bad icon does not stop the window options from being built; they just carry no icon.
    EXPECT_FALSE(player_window_options(standalone_descriptor(), garbage, kAppId).icon.has_value());
}

}  // namespace
}  // namespace player_kit
