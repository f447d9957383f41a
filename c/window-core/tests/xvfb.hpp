#pragma once
// A private X server for one test: Xvfb on a free display it picks itself
// (-displayfd), made the process's DISPLAY, stopped by its process ID.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace window_test {

class Xvfb {
  public:
    Xvfb() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error_ = "pipe failed";
            return;
        }
        // The write end is inherited by the server.
        ::fcntl(fds[1], F_SETFD, 0);
        const std::string fd_text = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb",         "-displayfd", fd_text, "-screen", "0",
                                         "1280x1024x24", "-nolisten",  "tcp",   "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            pid_ = -1;
            error_ = "cannot start Xvfb";
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.empty() || number.back() != '\n') {
            if (::poll(&p, 1, 20000) <= 0) break;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1) break;
            number.push_back(c);
        }
        ::close(fds[0]);
        if (number.empty() || number.back() != '\n') {
            error_ = "Xvfb did not report its display";
            return;
        }
        number.pop_back();
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
    }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// Openbox on the current DISPLAY, ready once it has announced itself on the
// root window; stopped by its process ID.
class Openbox {
  public:
    Openbox();
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;
    bool ok() const { return ready_; }
    const std::string& error() const { return error_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string error_;
};

// The pointer of the current DISPLAY driven through XTEST, on a connection
// of its own.
class FakePointer {
  public:
    FakePointer();
    ~FakePointer();
    FakePointer(const FakePointer&) = delete;
    FakePointer& operator=(const FakePointer&) = delete;
    bool ok() const { return display_ != nullptr; }
    void move_to(int x, int y);
    void button(bool pressed);

  private:
    void* display_ = nullptr;
};

}  // namespace window_test
