#pragma once
// A private Xvfb per test, with a fresh HOME and no user compose files, and
// small helpers that change the server's keyboard.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_testing/temp_folder.hpp"
#include "x11_testing/xvfb.hpp"

namespace vidid::testing {

class X11Test : public ::testing::Test {
  protected:
    // Depth of the server's screen.
    virtual int depth() const { return 24; }
    void SetUp() override;
    void TearDown() override;

    // Runs setxkbmap with `args` on the test's display; true on success.
    bool setxkbmap(const std::string& args);
    // Maps `keysym` alone on `keycode` and waits until the server took it.
    void map_keysym(std::uint8_t keycode, std::uint32_t keysym);

    std::optional<x11_testing::Xvfb> server_;

  private:
    std::optional<temp_testing::TempFolder> folder_;
    std::string home_;
    std::vector<std::unique_ptr<x11_testing::ScopedEnv>> env_;
};

}  // namespace vidid::testing
