/*
 * Starts, watches and stops the audio output without holding up the interface while a device
 * opens. start_audio_output launches a startup thread, which launches the worker that opens and
 * owns the stream; readiness travels back over one channel and the finished RunningOutput over
 * another, until poll_audio_output picks it up and attaches its link to the session. From then on
 * polling reads the shared StreamStatus, where the worker and the stream's error callback record
 * failures. Dropping a RunningOutput sends a stop and joins the worker, so the stream is closed by
 * the time the drop returns.
 */
#include "cpal/output/output.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

#include "cpal/device/output.hpp"
#include "cpal/realtime/request.hpp"

namespace cpal {
namespace {

constexpr std::string_view kWorkerUnavailable = "Audio worker unavailable";
constexpr std::string_view kDeviceOffline = "Device offline";

// A diagnostic of the worker: on standard error and as the status message.
void report_diagnostic(StreamStatus& status, std::string text) {
    // Printing comes first because the text is moved into the status afterwards.
    std::fprintf(stderr, "audio-core: %s\n", text.c_str());
    std::lock_guard lock(status.mutex);
    status.message = std::move(text);
}

void wait_for_stop(sync_core::ChannelReceiver<StopCommand>& commands) {
    // A command or a closed channel both end the wait.
    (void)commands.recv();
}

}  // namespace

RunningOutput::~RunningOutput() {
    stop_and_join_worker(*this);
}

// Blocks until the worker has left its loop and closed the stream. An output that was moved from
// or already joined has no joinable thread and is skipped, so a repeated call does nothing.
void stop_and_join_worker(RunningOutput& output) noexcept {
    if (!output.worker_.joinable()) return;
    try {
        (void)output.commands_.send(StopCommand{});
        output.worker_.join();
    } catch (...) {
        // join fails only for a thread that cannot be joined: nothing to do.
    }
}

AudioOutput::AudioOutput(AudioOutput&& other) noexcept
    : inserts(std::move(other.inserts)),
      running(std::move(other.running)),
      starting(std::move(other.starting)) {
    // Moving from an optional leaves it engaged with a moved-from value, so both are reset to make
    // the source read as neither starting nor running.
    other.running.reset();
    other.starting.reset();
}

AudioOutput::~AudioOutput() {
    // Dropping the receiver first makes a startup still in progress fail to deliver its result,
    // and the startup thread then disposes of it. Only an output already running is joined here;
    // the insert mailbox is destroyed after that.
    starting.reset();
    running.reset();
}

std::optional<std::uint32_t> output_sample_rate(const AudioOutput& output) noexcept {
    // The rate is known only once poll_audio_output has taken over the running output; until then,
    // and after a failure, there is none.
    if (!output.running) return std::nullopt;
    return output.running->info().sample_rate;
}

// No text means the stream may go on. A clock not yet verified counts as healthy, so a stream is
// not dropped while its watchdog is still deciding.
std::optional<std::string_view> stream_failure_text(std::uint8_t kind) noexcept {
    switch (kind) {
        case kStreamRunning:
        case kStreamClockUnverified:
            return std::nullopt;
        case kStreamDeviceGone:
            return "audio output device is no longer available";
        case kStreamBackendError:
            return "audio output backend reported a stream error";
        case kStreamNoPlaybackClock:
            return "audio output device is consuming samples without a playback clock";
        default:
            return "audio output stream reported an unknown error";
    }
}

// Waits for Ready or Failed and handles the deadline messages itself. With a budget of 5 s, a
// suspension arriving after 2 s leaves 3 s; the suspended stretch may last a minute, and after the
// resume the wait still has those 3 s.
std::expected<ReadyMessage, sync_core::RecvTimeoutError> await_stream_ready(
    sync_core::ChannelReceiver<ReadyMessage>& ready, std::chrono::nanoseconds budget) {
    using Clock = std::chrono::steady_clock;
    // A1.
    std::chrono::nanoseconds remaining = std::max(budget, std::chrono::nanoseconds::zero());
    bool timed = true;
    for (;;) {
        // A2.
        std::optional<ReadyMessage> message;
        if (timed) {
            const auto before = Clock::now();
            auto got = ready.recv_timeout(remaining);
            if (!got) return std::unexpected(got.error());
            const auto spent = Clock::now() - before;
            // Only time spent in a timed wait is charged, and the result stops at zero so that the
            // next wait never gets a negative duration.
            remaining = spent >= remaining ? std::chrono::nanoseconds::zero() : remaining - spent;
            message = std::move(*got);
        } else {
            auto got = ready.recv();
            if (!got) return std::unexpected(sync_core::RecvTimeoutError::disconnected);
            message = std::move(*got);
        }
        // A3: the budget that remained when the suspension began is kept
        // untouched while untimed.
        if (std::holds_alternative<ready::SuspendDeadline>(*message)) {
            timed = false;
            continue;
        }
        if (std::holds_alternative<ready::ResumeDeadline>(*message)) {
            timed = true;
            continue;
        }
        // A4.
        return std::move(*message);
    }
}

// Returning from here ends the stream, because the caller then destroys it. Each path therefore
// waits for a stop command or a closed channel, except when the watchdog reports that there is no
// playback clock.
void audio_worker_loop(sync_core::ChannelReceiver<StopCommand>& commands,
                       const std::optional<WorkerPromotion>& promotion, StreamStatus& status) {
    // L1.
    if (!promotion || !promotion->slot) {
        wait_for_stop(commands);
        return;
    }
    // L2.
    PromotionMessage message;
    for (;;) {
        // One timed wait serves both purposes: a stop is noticed at once, while each timeout gives
        // a chance to look at the promotion slot.
        auto got = commands.recv_timeout(kCommandStep);
        // A value is a stop and a disconnect means the controlling side is gone; only a timeout
        // goes on to the slot.
        if (got || got.error() == sync_core::RecvTimeoutError::disconnected) return;
        message = take_promotion(*promotion->slot);
        if (message.kind != kPromotionEmpty) break;
    }
    // L3.
    if (message.kind == kPromotionNoClock) {
        // The kind is stored before returning, so the next poll finds the reason and drops the
        // output with the matching text.
        status.failure_kind.store(kStreamNoPlaybackClock, std::memory_order_release);
        return;
    }
    // L4: only a kind still unverified becomes running; a device error
    // written meanwhile stays.
    std::uint8_t unverified = kStreamClockUnverified;
    status.failure_kind.compare_exchange_strong(unverified, kStreamRunning,
                                                std::memory_order_acq_rel);
    // Realtime scheduling is requested only for direct hardware with a confirmed clock; otherwise
    // the stream keeps playing under normal scheduling.
    if (!promotion->direct_hardware || message.kind != kPromotionClock) {
        wait_for_stop(commands);
        return;
    }
    auto grant = request_realtime(message.thread, promotion->buffer_frames,
                                  std::max(promotion->sample_rate, kRealtimeMinRate));
    // A refused request is reported but does not fail the stream.
    if (!grant) {
        report_diagnostic(status,
                          fmt::format("realtime audio scheduling unavailable: {}", grant.error()));
        wait_for_stop(commands);
        return;
    }
    wait_for_stop(commands);
    // The release happens before this function returns, hence while the caller still holds the
    // stream open.
    if (auto released = release_realtime(*grant); !released) {
        report_diagnostic(status, fmt::format("could not release realtime audio scheduling: {}",
                                              released.error()));
    }
    // L5.
}

void run_output_worker(OutputConfig config, RenderContext context,
                       sync_core::ChannelSender<ReadyMessage> ready,
                       sync_core::ChannelReceiver<StopCommand> commands,
                       std::shared_ptr<StreamStatus> status) noexcept {
    // The function is noexcept, so an exception leaving it would terminate the process.
    try {
        // O1, O2.
        auto opened = open_output_stream(config, std::move(context), status, ready);
        if (!opened) {
            // O3: a starter that gave up does not hear it.
            (void)ready.send(ready::Failed{std::move(opened.error())});
            return;
        }
        // O4: a starter that gave up closes the stream here.
        if (!ready.send(ready::Ready{opened->info})) return;
        // The opened stream stays on this thread's stack throughout the loop, so its lifetime is
        // exactly that of the loop.
        audio_worker_loop(commands, opened->promotion, *status);
        // The stream closes with `opened`, freeing the callback state.
    } catch (...) {
        // Nothing escapes the thread: the ready channel closes, which the
        // starter reports.
    }
}

std::expected<RunningOutput, OutputError> start_output_worker(OutputConfig config,
                                                              RenderContext context) {
    // W1.
    auto [ready_tx, ready_rx] = sync_core::new_bounded_channel<ReadyMessage>(0);
    auto [command_tx, command_rx] = sync_core::new_unbounded_channel<StopCommand>();
    auto status = new_stream_status(config.clock_watchdog);
    // The budget is copied now because the context is moved into the thread below.
    const auto budget = context.ready_budget;
    // W2.
    std::thread worker;
    try {
        // The lambda is mutable so that its captures can be moved on into the worker. The status
        // is copied, as the starter hands its own pointer to the RunningOutput.
        worker = std::thread([config = std::move(config), context = std::move(context),
                              ready = std::move(ready_tx), commands = std::move(command_rx),
                              status]() mutable noexcept {
            pthread_setname_np(pthread_self(), kWorkerThreadName);
            run_output_worker(std::move(config), std::move(context), std::move(ready),
                              std::move(commands), std::move(status));
        });
    } catch (const std::system_error& e) {
        return std::unexpected(
            OutputError::stream(fmt::format("could not spawn output worker: {}", e.what())));
    }
    // W3.
    auto message = await_stream_ready(ready_rx, budget);
    if (!message) {
        if (message.error() == sync_core::RecvTimeoutError::timed_out) {
            // W5: detached; its report will find nobody and it closes the
            // stream by itself.
            worker.detach();
            return std::unexpected(OutputError::timed_out(
                static_cast<std::uint64_t>(std::chrono::milliseconds(budget).count())));
        }
        // A disconnect means the worker has dropped its sender and is on its way out. The thread
        // must be joined or detached before return, as destroying a joinable std::thread
        // terminates the process.
        worker.join();
        return std::unexpected(
            OutputError::stream("output worker exited before the stream became ready"));
    }
    if (auto* failed = std::get_if<ready::Failed>(&*message)) {
        worker.join();
        return std::unexpected(std::move(failed->error));
    }
    // W4.
    auto& info = std::get<ready::Ready>(*message).info;
    return RunningOutput(std::move(command_tx), std::move(info), std::move(status),
                         std::move(worker));
}

void run_output_startup(sync_core::ChannelSender<OutputStartup> report, player::Role role,
                        std::shared_ptr<player::SharedOutputState> control,
                        player::RepaintWaker waker,
                        sync_core::MailboxConsumer<player::InsertOffer> inserts,
                        std::chrono::milliseconds ready_budget) noexcept {
    // Runs on its own thread because starting the worker can block for the whole ready budget, and
    // longer while the deadline is suspended.
    try {
        // The lambda funnels each outcome into one value, so failure and success share the single
        // send below. Should the link be unavailable after the worker started, leaving the lambda
        // destroys the running output, which stops the worker.
        auto result = [&]() -> OutputStartup {
            // T1.
            auto [link_tx, link_rx] = sync_core::new_bounded_channel<player::OutputLink>(1);
            // T2.
            auto meter = spawn_meter_notifier([waker] { waker.wake(); });
            if (!meter) return startup::Failed{std::move(meter.error())};
            // T3.
            RenderContext context{
                std::move(link_tx), std::move(inserts), std::move(control), std::move(*meter), role,
                ready_budget};
            auto running = start_output_worker(player_output_config(), std::move(context));
            if (!running) return startup::Failed{running.error().to_string()};
            // T4: sent before Ready.
            auto link = link_rx.recv();
            if (!link) return startup::Failed{"receiving on a closed channel"};
            // T5.
            return startup::Running{std::move(*running), std::move(*link)};
        }();
        // T6: an interface that dropped its output drops the result here,
        // which stops and joins a running worker.
        if (report.try_send(std::move(result))) waker.wake();
    } catch (...) {
        // The channel closes without a result: the poll reports the worker
        // unavailable.
    }
}

std::expected<AudioOutput, std::string> start_audio_output(
    player::Role role, std::shared_ptr<player::SharedOutputState> control,
    player::RepaintWaker waker, std::chrono::milliseconds ready_budget) {
    // S1.
    auto [report_tx, report_rx] = sync_core::new_bounded_channel<OutputStartup>(1);
    // The sending half stays with the returned AudioOutput, so inserts can be offered before the
    // device is open; the receiving half travels through the startup thread into the render
    // context.
    auto [insert_tx, insert_rx] =
        sync_core::new_owned_mailbox<player::InsertOffer>(player::kInsertMailboxSlots);
    // S2, S3.
    try {
        // Success from here means only that startup has begun. Device errors arrive later through
        // poll_audio_output; a failure to create the thread is returned directly.
        std::thread thread([report = std::move(report_tx), role, control = std::move(control),
                            waker = std::move(waker), inserts = std::move(insert_rx),
                            ready_budget]() mutable noexcept {
            pthread_setname_np(pthread_self(), kStartupThreadName);
            run_output_startup(std::move(report), role, std::move(control), std::move(waker),
                               std::move(inserts), ready_budget);
        });
        thread.detach();
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    // S4.
    return AudioOutput(std::move(report_rx), std::move(insert_tx));
}

// Meant to be called repeatedly. An empty result covers both still starting and running well, and
// a failure is returned once: the state behind it is cleared, so later polls stay quiet.
std::optional<std::string> poll_audio_output(AudioOutput& output, player::Session& session) {
    // P1.
    output.inserts.collect_retired();
    // P2.
    if (output.starting) {
        auto got = output.starting->try_recv();
        // An empty channel means startup is still in progress, so the receiver is kept for the
        // next poll.
        if (!got && got.error() == sync_core::TryRecvError::empty) return std::nullopt;
        // The channel carries a single result, so the receiver is finished with whether that was a
        // value or a disconnect.
        output.starting.reset();
        if (!got) return std::string(kWorkerUnavailable);
        // P3.
        if (auto* failed = std::get_if<startup::Failed>(&*got)) return std::move(failed->text);
        auto& running = std::get<startup::Running>(*got);
        // The session gets its link before the output is marked running. The same poll then goes
        // on to check the status, so a stream that failed straight after starting is caught now.
        player::attach_output_link(session, std::move(running.link));
        output.running.emplace(std::move(running.output));
    }
    // P4.
    if (output.running) {
        const auto kind = output.running->status()->failure_kind.load(std::memory_order_acquire);
        if (auto text = stream_failure_text(kind)) {
            // This blocks while the worker is joined. The text stays valid because it views a
            // string literal and not the output being destroyed.
            output.running.reset();
            return std::string(*text);
        }
    }
    return std::nullopt;
}

// Takes ownership of the processor in every case: when the mailbox is closed, the processor is
// destroyed with the error return and not handed back.
std::expected<void, std::string> hand_insert_to_output(
    AudioOutput& output, std::unique_ptr<player::InsertProcessor> processor) {
    // H1.
    output.inserts.collect_retired();
    // H2.
    if (output.inserts.closed()) return std::unexpected(std::string(kDeviceOffline));
    // H3.
    output.inserts.publish(
        std::make_unique<player::InsertOffer>(player::InsertOffer{std::move(processor)}));
    // Success means the offer was published; nothing here waits for the render side to take it up.
    return {};
}

}  // namespace cpal
