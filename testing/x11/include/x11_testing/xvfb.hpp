#pragma once
// X servers for tests. Every test starts its own server on a free display and
// points DISPLAY at it; the server stops with the object, or when the thread
// that started it ends (start servers on the test's own thread). Openbox adds a window
// manager to it for tests of moves, resizes and window states.
#include <sys/types.h>

#include <expected>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace x11_testing {

// A private Xvfb. start() picks a free display number with -displayfd, sets
// DISPLAY to it and waits until the server takes connections.
class Xvfb {
  public:
    // `depth` is the depth of screen 0 (24 or 32 for the editor tests);
    // `extra` are further server arguments.
    static std::expected<Xvfb, std::string> start(int depth = 24,
                                                  std::vector<std::string> extra = {});
    Xvfb(Xvfb&& other) noexcept;
    Xvfb& operator=(Xvfb&&) = delete;
    Xvfb(const Xvfb&) = delete;
    ~Xvfb();

    // ":<n>"
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

  private:
    Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
    pid_t pid_ = -1;
    std::string display_;
};

// Openbox managing the screen of the current DISPLAY. start() returns once
// the window manager has announced itself on the root window (or fails after
// 30 s); the object stops it by its process ID.
class Openbox {
  public:
    static std::expected<Openbox, std::string> start();
    Openbox(Openbox&& other) noexcept;
    Openbox& operator=(Openbox&&) = delete;
    Openbox(const Openbox&) = delete;
    ~Openbox();

    pid_t pid() const { return pid_; }

  private:
    explicit Openbox(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
};

// Stops a child process: SIGTERM, then SIGKILL when it has not ended within
// `grace_ms`; always reaps it.
void stop_process(pid_t pid, int grace_ms = 5000);

// A minimal X server on a free display's abstract socket: it accepts
// connections, describes one 24-bit screen, answers every QueryExtension with
// "absent", and answers nothing else. Serves one client at a time on its own
// thread until destroyed.
class FakeServer {
  public:
    static std::expected<std::unique_ptr<FakeServer>, std::string> start();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    const std::string& display() const { return display_; }

  private:
    FakeServer() = default;
    void serve();
    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    std::string display_;
    std::thread thread_;
};

// Sets an environment variable for the lifetime of the object (unset when
// `value` is null) and restores the old value afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace x11_testing
