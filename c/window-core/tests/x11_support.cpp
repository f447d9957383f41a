#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

#include "xvfb.hpp"

namespace window_test {

Openbox::Openbox() {
    std::vector<std::string> args = {"openbox", "--sm-disable"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        error_ = "cannot start openbox";
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error_ = "cannot open the display";
        return;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 200 && !ready_; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            count == 1) {
            ready_ = true;
        }
        if (data != nullptr) XFree(data);
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    if (!ready_) error_ = "openbox did not announce itself";
}

Openbox::~Openbox() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

FakePointer::FakePointer() : display_(XOpenDisplay(nullptr)) {}
FakePointer::~FakePointer() {
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}
void FakePointer::move_to(int x, int y) {
    auto* d = static_cast<Display*>(display_);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XSync(d, False);
}
void FakePointer::button(bool pressed) {
    auto* d = static_cast<Display*>(display_);
    XTestFakeButtonEvent(d, 1, pressed ? True : False, 0);
    XSync(d, False);
}

}  // namespace window_test
