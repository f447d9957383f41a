#pragma once
// File jobs' hand-back: the outcome channel (capacity 1, one sender on the
// "performance-file" thread, one receiver on the interface thread), the
// file-job slot of the player's state and its per-frame poll.
//
// Threads: `OutcomeSender::send` runs on the job's thread and may wait while
// the channel is full; `OutcomeReceiver::try_receive` never waits.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "player/session/document.hpp"
#include "player_kit/files/dialog.hpp"

namespace player_kit {

struct FileJobOutcome {
    enum class Kind : std::uint8_t {
        Opened,     // `document` holds the opened document
        Saved,      // saved, or exported
        Cancelled,  // the dialog closed without a choice
        Failed,     // the job's failure text was dropped before sending
    };
    Kind kind = Kind::Failed;
    std::unique_ptr<player::Document> document;
};

namespace detail {
struct OutcomeChannel {
    std::mutex mutex;
    std::condition_variable room;
    std::optional<FileJobOutcome> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

class OutcomeSender {
  public:
    OutcomeSender(OutcomeSender&&) noexcept = default;
    OutcomeSender& operator=(OutcomeSender&& other) noexcept;
    OutcomeSender(const OutcomeSender&) = delete;
    OutcomeSender& operator=(const OutcomeSender&) = delete;
    ~OutcomeSender();

    // Waits while the channel holds an untaken outcome, then leaves this one
    // there; false (and the outcome dropped) when the receiver is gone.
    bool send(FileJobOutcome outcome);

  private:
    friend std::pair<OutcomeSender, class OutcomeReceiver> new_outcome_channel();
    explicit OutcomeSender(std::shared_ptr<detail::OutcomeChannel> channel)
        : channel_(std::move(channel)) {}
    void close() noexcept;
    std::shared_ptr<detail::OutcomeChannel> channel_;
};

class OutcomeReceiver {
  public:
    OutcomeReceiver(OutcomeReceiver&&) noexcept = default;
    OutcomeReceiver& operator=(OutcomeReceiver&& other) noexcept;
    OutcomeReceiver(const OutcomeReceiver&) = delete;
    OutcomeReceiver& operator=(const OutcomeReceiver&) = delete;
    ~OutcomeReceiver();

    enum class Status : std::uint8_t {
        Received,      // `outcome` holds it
        Empty,         // nothing yet
        Disconnected,  // the sender went without sending
    };
    struct Received {
        Status status = Status::Empty;
        std::optional<FileJobOutcome> outcome;
    };
    // Never waits.
    Received try_receive();

  private:
    friend std::pair<OutcomeSender, OutcomeReceiver> new_outcome_channel();
    explicit OutcomeReceiver(std::shared_ptr<detail::OutcomeChannel> channel)
        : channel_(std::move(channel)) {}
    void close() noexcept;
    std::shared_ptr<detail::OutcomeChannel> channel_;
};

std::pair<OutcomeSender, OutcomeReceiver> new_outcome_channel();

// The running file job: its outcome's receiver, its thread and the token
// that closes its dialog. Emptying the slot (or dropping it) cancels a dialog
// still shown, lets the job find the receiver gone and joins the thread;
// once the outcome was taken the thread only wakes the interface and ends.
struct FileJobSlot {
    OutcomeReceiver receiver;
    std::thread thread;
    std::shared_ptr<DialogCancel> cancel;

    FileJobSlot(OutcomeReceiver receiver, std::thread thread,
                std::shared_ptr<DialogCancel> cancel = nullptr)
        : receiver(std::move(receiver)), thread(std::move(thread)), cancel(std::move(cancel)) {}
    FileJobSlot(FileJobSlot&&) noexcept = default;
    FileJobSlot& operator=(FileJobSlot&& other) noexcept;
    ~FileJobSlot();

  private:
    void stop() noexcept;
};

struct PlayerState;

// The file-job step of the frame's poll: nothing while no outcome has come;
// then the slot is emptied and the outcome applied (opened: playback stops
// in the standalone program and the document is applied with the history
// cleared, "failed" when the session refuses it; saved: "saved"; cancelled:
// the status cleared; failed, or a job gone without sending: "failed").
void poll_file_job(PlayerState& state);

}  // namespace player_kit
