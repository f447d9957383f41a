/*
 * Carries the result of a background file job back to the interface and applies it. Sender and
 * receiver share a channel with room for one outcome, guarded by a mutex, and each side marks
 * itself gone when it closes so that the other does not wait for it. `FileJobSlot` owns the
 * receiver, the thread and the cancel flag, and shuts them down in an order that cannot block.
 * `poll_file_job` looks for an outcome without waiting and turns it into a loaded document or a
 * status.
 */
#include "player_kit/files.hpp"

#include <utility>

#include "player_kit/app.hpp"

namespace player_kit {

// Can be called twice, as the first call gives up the channel. An outcome already sent stays in
// the channel and can still be received.
void OutcomeSender::close() noexcept {
    if (!channel_) return;
    {
        const std::lock_guard lock(channel_->mutex);
        channel_->sender_gone = true;
    }
    channel_->room.notify_all();
    channel_.reset();
}

OutcomeSender& OutcomeSender::operator=(OutcomeSender&& other) noexcept {
    // Without this check a self-assignment would close the sender's own channel.
    if (this != &other) {
        close();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

OutcomeSender::~OutcomeSender() {
    close();
}

// Blocks while an earlier outcome has not been collected. False means the receiver has gone and
// the outcome is discarded. The sender must still hold its channel, so a closed one must not be
// used.
bool OutcomeSender::send(FileJobOutcome outcome) {
    std::unique_lock lock(channel_->mutex);
    channel_->room.wait(lock, [&] { return channel_->receiver_gone || !channel_->value; });
    if (channel_->receiver_gone) return false;
    channel_->value = std::move(outcome);
    return true;
}

void OutcomeReceiver::close() noexcept {
    if (!channel_) return;
    // Declared outside the locked block so that the outcome is destroyed after the mutex is
    // released.
    std::optional<FileJobOutcome> dropped;
    {
        const std::lock_guard lock(channel_->mutex);
        channel_->receiver_gone = true;
        dropped = std::move(channel_->value);
        channel_->value.reset();
    }
    // Wakes a `send` that is waiting for room, which then returns false.
    channel_->room.notify_all();
    channel_.reset();
}

OutcomeReceiver& OutcomeReceiver::operator=(OutcomeReceiver&& other) noexcept {
    if (this != &other) {
        close();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

OutcomeReceiver::~OutcomeReceiver() {
    close();
}

// Never waits for an outcome. A stored value is looked at before `sender_gone`, so a job that
// sends and ends at once is still seen as received and not as disconnected.
OutcomeReceiver::Received OutcomeReceiver::try_receive() {
    Received received;
    {
        const std::lock_guard lock(channel_->mutex);
        if (channel_->value) {
            received.status = Status::Received;
            received.outcome = std::move(channel_->value);
            channel_->value.reset();
        } else if (channel_->sender_gone) {
            received.status = Status::Disconnected;
        }
    }
    if (received.status == Status::Received) channel_->room.notify_all();
    return received;
}

std::pair<OutcomeSender, OutcomeReceiver> new_outcome_channel() {
    auto channel = std::make_shared<detail::OutcomeChannel>();
    return {OutcomeSender(channel), OutcomeReceiver(channel)};
}

// The order matters: the job is told to cancel, then the receiver closes, and only then is the
// thread joined. Joining first could wait forever on a job blocked in `send`.
void FileJobSlot::stop() noexcept {
    if (cancel) cancel->cancel();
    {
        // The job's send finds the receiver gone and drops its outcome.
        const OutcomeReceiver gone = std::move(receiver);
    }
    if (thread.joinable()) thread.join();
}

FileJobSlot& FileJobSlot::operator=(FileJobSlot&& other) noexcept {
    if (this != &other) {
        // The old job has to end first, because assigning over a `std::thread` that is still
        // joinable terminates the program.
        stop();
        receiver = std::move(other.receiver);
        thread = std::move(other.thread);
        cancel = std::move(other.cancel);
    }
    return *this;
}

FileJobSlot::~FileJobSlot() {
    stop();
}

void poll_file_job(PlayerState& state) {
    if (!state.file_job) return;
    // The outcome is held by value here, so it outlives the job slot that is reset below.
    OutcomeReceiver::Received received = state.file_job->receiver.try_receive();
    if (received.status == OutcomeReceiver::Status::Empty) return;
    state.file_job.reset();  // joins the job's thread, which only wakes the interface now

    // The job's thread ended without sending anything, which counts as a failure.
    if (received.status == OutcomeReceiver::Status::Disconnected) {
        state.status = std::string(kStatusFailed);
        return;
    }
    FileJobOutcome& outcome = *received.outcome;
    switch (outcome.kind) {
        case FileJobOutcome::Kind::Opened: {
            // Kind 0 stops playback as soon as a file was opened, even if its document is then
            // refused. Other kinds leave the transport alone.
            if (state.hosting_kind == 0) {
                state.play_pending = false;
                state.output->playing.store(0, std::memory_order_relaxed);
            }
            if (!outcome.document) {
                state.status = std::string(kStatusFailed);
                break;
            }
            auto applied = apply_loaded_performance(state, std::move(*outcome.document),
                                                    HistoryArgument::Clear);
            if (!applied) state.status = std::string(kStatusFailed);
            break;
        }
        case FileJobOutcome::Kind::Saved:
            state.status = std::string(kStatusSaved);
            break;
        case FileJobOutcome::Kind::Cancelled:
            // A dismissed dialog is no failure, so the status is simply cleared.
            state.status.reset();
            break;
        case FileJobOutcome::Kind::Failed:
            state.status = std::string(kStatusFailed);
            break;
    }
}

}  // namespace player_kit
