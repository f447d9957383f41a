// The test X client against a private server: windows that do not exist (or
// have gone) answer empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "x11_testing/client.hpp"
#include "x11_testing/xvfb.hpp"

namespace {

class X11Client : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = std::make_unique<x11_testing::ScopedEnv>("DISPLAY", nullptr);
        auto server = x11_testing::Xvfb::start();
        ASSERT_TRUE(server.has_value()) << server.error();
        server_.emplace(std::move(*server));
    }
    void TearDown() override {
        server_.reset();
        display_.reset();
    }

    std::unique_ptr<x11_testing::ScopedEnv> display_;
    std::optional<x11_testing::Xvfb> server_;
};

// Every question about a window that is not there comes back empty, many
// times over: each refusal is the caller's, never the process's error
// handler's, and none is left behind (the sanitizer builds check leaks).
TEST_F(X11Client, AWindowThatIsNotThereAnswersEmpty) {
    x11_testing::Client x;
    ASSERT_TRUE(x.ok());
    constexpr std::uint32_t kGone = 0x00BADBADu;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(x.origin(kGone), std::nullopt);
        EXPECT_EQ(x.root_geometry(kGone), std::nullopt);
        EXPECT_FALSE(x.viewable(kGone));
        EXPECT_FALSE(x.managed(kGone));
        EXPECT_FALSE(x.under_pointer(kGone));
        EXPECT_EQ(x.pixels(kGone, 4, 4), std::nullopt);
        x.ask_to_close(kGone);
    }
    EXPECT_EQ(x.find_class("nothing-here"), 0u);
    EXPECT_TRUE(x.windows_with_class("nothing-here", 2).empty());
}

}  // namespace
