#pragma once
// State behaviour of the kit's fakes: what getState writes into the host's
// stream, and what setState and setComponentState found in theirs.
//
//   world->settings.state.component = {FakeStreamStep::write(bytes(10)),
//                                      FakeStreamStep::seek(20),
//                                      FakeStreamStep::write(bytes(5))};
//   world->answer("IComponent::setState", kResultFalse);  // refuse a restore
//
// getState runs its steps only when its answer is kResultOk, and stops at
// the first stream call that fails, answering that call's result.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vst3/abi/stream.hpp"

namespace vst3_host::testing {

struct FakeStreamStep {
    enum class Kind : std::uint8_t { Write, Seek };

    Kind kind = Kind::Write;
    std::vector<std::uint8_t> bytes;  // Write: the bytes,
    std::size_t piece = 0;            // in calls of at most this many (0: one call)
    std::int64_t offset = 0;          // Seek: offset and mode
    std::int32_t mode = 0;

    static FakeStreamStep write(std::vector<std::uint8_t> bytes, std::size_t piece = 0);
    static FakeStreamStep seek(std::int64_t offset, std::int32_t mode = 0);
};

// The bytes each state-restoring call read from its stream (from the
// stream's position to its end), in call order.
class FakeStateLog {
  public:
    void add(std::string method, std::vector<std::uint8_t> bytes);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries_;
};

struct FakeStateSettings {
    std::vector<FakeStreamStep> component;   // IComponent::getState
    std::vector<FakeStreamStep> controller;  // IEditController::getState
    // Null: the bytes are read but not kept.
    std::shared_ptr<FakeStateLog> received = std::make_shared<FakeStateLog>();
};

// Runs `steps` on `stream`; kResultOk, or the first failing call's result.
vst3::tresult run_stream_steps(const std::vector<FakeStreamStep>& steps, vst3::IBStream* stream);

// Everything from the stream's position to its end; stops at a failing read.
std::vector<std::uint8_t> read_rest(vst3::IBStream* stream);

}  // namespace vst3_host::testing
