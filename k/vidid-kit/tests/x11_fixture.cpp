/*
 * Gives each test its own X server and home folder, then lets it change that server's keyboard.
 * SetUp builds folder, environment and server in that order, and TearDown undoes them backwards.
 * The keyboard helpers find the server through DISPLAY, so they need a completed SetUp.
 */
#include "x11_fixture.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vidid::testing {

void X11Test::SetUp() {
    folder_.emplace("vidid-home");
    ASSERT_TRUE(folder_->ok());
    home_ = folder_->path().string();
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("HOME", home_.c_str()));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XCOMPOSEFILE", nullptr));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("XDG_CONFIG_HOME", nullptr));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("LC_ALL", nullptr));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("LC_CTYPE", nullptr));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("LANG", nullptr));
    env_.push_back(std::make_unique<x11_testing::ScopedEnv>("DISPLAY", nullptr));
    auto server = x11_testing::Xvfb::start(depth());
    ASSERT_TRUE(server.has_value()) << server.error();
    server_.emplace(std::move(*server));
}

void X11Test::TearDown() {
    server_.reset();
    // Restored in reverse order of setting.
    while (!env_.empty()) env_.pop_back();
    // Goes last, since HOME names this folder until the environment is restored.
    folder_.reset();
}

bool X11Test::setxkbmap(const std::string& args) {
    // Fixed arguments from the test itself; DISPLAY names the private server.
    const std::string command = "setxkbmap " + args + " >/dev/null 2>&1";
    // The shell splits `args` into separate options; a failed shell start also gives false.
    return std::system(command.c_str()) == 0;
}

void X11Test::map_keysym(std::uint8_t keycode, std::uint32_t keysym) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    // The checked request blocks for the server's answer. One keycode with one keysym leaves no
    // separate Shift symbol.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_change_keyboard_mapping_checked(c, 1, keycode, 1, &keysym));
    EXPECT_EQ(error, nullptr);
    // Null after success, which free accepts.
    free(error);
    xcb_disconnect(c);
}

}  // namespace vidid::testing
