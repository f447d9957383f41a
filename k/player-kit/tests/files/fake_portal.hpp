#pragma once
// A fake desktop portal on a private bus: it owns
// "org.freedesktop.portal.Desktop", answers the file chooser's OpenFile and
// SaveFile on its own thread, records what it was asked and answers the
// request as the test says.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace player_kit::testing {

class FakePortal {
  public:
    enum class Answer : std::uint8_t {
        Chosen,     // response 0 with `uri`
        Cancelled,  // response 1
        Ended,      // response 2
        Silent,     // no response until the request is closed
    };
    struct Call {
        std::string method;  // "OpenFile" or "SaveFile"
        std::string parent;
        std::string title;
        std::string token;
        std::optional<bool> modal;
        std::vector<std::string> filters;  // "name:kind:pattern"
        std::string current_filter;        // the same form
        std::optional<std::string> current_name;
        std::string request_path;
    };

    // Connects to the bus at `address` and takes the portal's name; false in
    // `ready()` when that failed.
    FakePortal(const std::string& address, Answer answer, std::string uri = {});
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool ready() const { return ready_; }
    std::vector<Call> calls() const;
    // The request paths closed through Request.Close.
    std::vector<std::string> closed() const;
    // Waits (at most `seconds`) until `n` calls came in.
    bool wait_for_calls(std::size_t n, int seconds) const;

  private:
    void serve();
    struct Impl;
    Impl* impl_;
    Answer answer_;
    std::string uri_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Call> calls_;
    std::vector<std::string> closed_;
    std::thread thread_;
};

}  // namespace player_kit::testing
