#pragma once
// The player's audio device output (standalone program only).
//
// The interface thread starts an output without waiting: the thread
// "instrument-output" asks a worker to open the device and reports the
// result on a channel of capacity 1 that the interface polls once per frame.
// The worker, "audio-core output worker", owns the device stream for its
// whole life: it reports the stream ready (the wait for it counts no time
// spent building the render stream), watches the playback clock, asks for
// real-time scheduling of the device's callback thread on direct hardware
// devices, and waits for the stop command.
//
// Threads: everything here except the two threads' bodies runs on the
// interface thread. The device callback shares nothing with it but the
// stream status (atomic failure kind) and the insert mailbox.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "cpal/output/render.hpp"
#include "cpal/output/types.hpp"
#include "cpal/output/watchdog.hpp"
#include "player/hosting/insert.hpp"
#include "player/session/waker.hpp"
#include "player/session/worker.hpp"
#include "sync/channel/bounded.hpp"
#include "sync/channel/owned/mailbox.hpp"

namespace cpal {

// Thread names, cut to Linux's 15 bytes.
inline constexpr const char* kStartupThreadName = "instrument-outp";
inline constexpr const char* kWorkerThreadName = "audio-core outp";

// The worker's wait for a command while the watchdog measures.
inline constexpr std::chrono::milliseconds kCommandStep{10};
// The lowest rate a real-time request names.
inline constexpr std::uint32_t kRealtimeMinRate = 8000;

// Asks the worker to stop.
struct StopCommand {};

// A worker with a running stream. Dropping it stops and joins the worker.
class RunningOutput {
  public:
    RunningOutput(sync_core::ChannelSender<StopCommand> commands, StreamInfo info,
                  std::shared_ptr<StreamStatus> status, std::thread worker)
        : commands_(std::move(commands)),
          info_(std::move(info)),
          status_(std::move(status)),
          worker_(std::move(worker)) {}
    RunningOutput(RunningOutput&&) noexcept = default;
    RunningOutput& operator=(RunningOutput&&) = delete;
    RunningOutput(const RunningOutput&) = delete;
    RunningOutput& operator=(const RunningOutput&) = delete;
    ~RunningOutput();

    const StreamInfo& info() const noexcept { return info_; }
    const std::shared_ptr<StreamStatus>& status() const noexcept { return status_; }
    // The worker has not been joined yet.
    bool joinable() const noexcept { return worker_.joinable(); }

  private:
    friend void stop_and_join_worker(RunningOutput& output) noexcept;
    sync_core::ChannelSender<StopCommand> commands_;
    StreamInfo info_;
    std::shared_ptr<StreamStatus> status_;
    std::thread worker_;  // not joinable once joined
};

// Sends one stop command (a closed channel is ignored), then joins the
// worker; at once when it was already joined.
void stop_and_join_worker(RunningOutput& output) noexcept;

namespace startup {
struct Running {
    RunningOutput output;
    player::OutputLink link;
};
struct Failed {
    std::string text;
};
}  // namespace startup

// The one message of the start-up channel.
using OutputStartup = std::variant<startup::Running, startup::Failed>;

// The player's output, one at a time. Dropping it drops the start-up
// receiver (a start-up thread still running then stops what it started),
// stops and joins a running worker, and last lets go of the insert mailbox.
struct AudioOutput {
    AudioOutput(std::optional<sync_core::ChannelReceiver<OutputStartup>> starting_,
                sync_core::MailboxProducer<player::InsertOffer> inserts_)
        : inserts(std::move(inserts_)), starting(std::move(starting_)) {}
    // The source is left inert (nothing starting, nothing running).
    AudioOutput(AudioOutput&& other) noexcept;
    AudioOutput& operator=(AudioOutput&&) = delete;
    ~AudioOutput();

    // Declared in reverse order of dropping.
    sync_core::MailboxProducer<player::InsertOffer> inserts;  // 4 slots
    std::optional<RunningOutput> running;
    std::optional<sync_core::ChannelReceiver<OutputStartup>> starting;
};

// The rate of a running output.
std::optional<std::uint32_t> output_sample_rate(const AudioOutput& output) noexcept;

// S1 to S4: starts the detached thread "instrument-output"; the system's
// error text when it cannot start. `ready_budget` is the wait for the
// worker's stream (kReadyBudget in the product).
std::expected<AudioOutput, std::string> start_audio_output(
    player::Role role, std::shared_ptr<player::SharedOutputState> control,
    player::RepaintWaker waker, std::chrono::milliseconds ready_budget = kReadyBudget);

// The start-up thread's body (T1 to T6); `budget` as above.
void run_output_startup(sync_core::ChannelSender<OutputStartup> report, player::Role role,
                        std::shared_ptr<player::SharedOutputState> control,
                        player::RepaintWaker waker,
                        sync_core::MailboxConsumer<player::InsertOffer> inserts,
                        std::chrono::milliseconds ready_budget) noexcept;

// W1 to W5: starts the worker and waits for its stream within the context's
// ready budget (a time-out detaches the worker, which closes its stream once
// its report finds nobody).
std::expected<RunningOutput, OutputError> start_output_worker(OutputConfig config,
                                                              RenderContext context);

// A1 to A4: the first Ready or Failed; the budget runs only outside a
// SuspendDeadline..ResumeDeadline bracket.
std::expected<ReadyMessage, sync_core::RecvTimeoutError> await_stream_ready(
    sync_core::ChannelReceiver<ReadyMessage>& ready, std::chrono::nanoseconds budget);

// The worker's body (O1 to O4).
void run_output_worker(OutputConfig config, RenderContext context,
                       sync_core::ChannelSender<ReadyMessage> ready,
                       sync_core::ChannelReceiver<StopCommand> commands,
                       std::shared_ptr<StreamStatus> status) noexcept;

// L1 to L5, while the stream runs.
void audio_worker_loop(sync_core::ChannelReceiver<StopCommand>& commands,
                       const std::optional<WorkerPromotion>& promotion, StreamStatus& status);

// P1 to P4, once per frame: a text to report, or nothing.
std::optional<std::string> poll_audio_output(AudioOutput& output, player::Session& session);

// H1 to H3: none detaches the current insert; "Device offline" once the
// render stream is gone.
std::expected<void, std::string> hand_insert_to_output(
    AudioOutput& output, std::unique_ptr<player::InsertProcessor> processor);

// The text of a failure kind; none for 0 (running) and 4 (not yet verified).
std::optional<std::string_view> stream_failure_text(std::uint8_t kind) noexcept;

}  // namespace cpal
