#pragma once
// A bounded single-producer single-consumer ring of 6-byte records, with two
// status fields the consumer writes back for the producer's side to read.
//
// Threads: `ring_push` and the status reads on the producer's thread,
// `ring_pop` and `write_ring_status` on the consumer's thread (normally the
// audio thread). Neither end locks, waits or allocates; a second caller of the
// same end at the same moment gets 0 instead of racing. Producer handles may
// be copied; the consumer handle moves.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace sync_core {

inline constexpr std::size_t kRingEntryBytes = 6;
using RingEntry = std::array<std::uint8_t, kRingEntryBytes>;

namespace detail {

struct RingShared {
    explicit RingShared(std::size_t capacity);

    std::unique_ptr<RingEntry[]> buffer;
    std::size_t capacity = 0;
    std::uint64_t mask = 0;  // capacity - 1
    // Counts of entries ever pushed and popped; the entry of count k lies at
    // index k & mask.
    alignas(64) std::atomic<std::uint64_t> tail{0};
    alignas(64) std::atomic<std::uint64_t> head{0};
    std::atomic<std::uint8_t> producer_busy{0};
    std::atomic<std::uint8_t> consumer_busy{0};
    // Written by the consumer for the producer's side, relaxed.
    alignas(64) std::atomic<double> status_beats{0.0};
    std::atomic<std::uint64_t> status_job{0};
};

}  // namespace detail

class RingProducer {
  public:
    std::size_t capacity() const noexcept { return shared_->capacity; }
    // The status fields as last written by the consumer (0 until then).
    double status_position_beats() const noexcept;
    std::uint64_t status_job() const noexcept;

  private:
    friend std::pair<RingProducer, class RingConsumer> new_spsc_ring(std::size_t);
    friend std::size_t ring_push(RingProducer&, std::span<const RingEntry>) noexcept;
    explicit RingProducer(std::shared_ptr<detail::RingShared> shared)
        : shared_(std::move(shared)) {}
    std::shared_ptr<detail::RingShared> shared_;
};

class RingConsumer {
  public:
    RingConsumer(RingConsumer&&) noexcept = default;
    RingConsumer& operator=(RingConsumer&&) noexcept = default;
    RingConsumer(const RingConsumer&) = delete;
    RingConsumer& operator=(const RingConsumer&) = delete;
    std::size_t capacity() const noexcept { return shared_->capacity; }

  private:
    friend std::pair<RingProducer, RingConsumer> new_spsc_ring(std::size_t);
    friend std::size_t ring_pop(RingConsumer&, std::span<RingEntry>) noexcept;
    friend void write_ring_status(RingConsumer&, double, std::uint64_t) noexcept;
    explicit RingConsumer(std::shared_ptr<detail::RingShared> shared)
        : shared_(std::move(shared)) {}
    std::shared_ptr<detail::RingShared> shared_;
};

// Off the real-time thread. Room for `capacity` entries, rounded up to a
// power of two (at least 1).
std::pair<RingProducer, RingConsumer> new_spsc_ring(std::size_t capacity);

// All or nothing: pushes every entry when they all fit, else none; returns
// the number pushed (0 also when another push is running).
std::size_t ring_push(RingProducer& producer, std::span<const RingEntry> entries) noexcept;

// Pops up to out.size() entries in push order; returns how many (0 also when
// another pop is running).
std::size_t ring_pop(RingConsumer& consumer, std::span<RingEntry> out) noexcept;

void write_ring_status(RingConsumer& consumer, double position_beats, std::uint64_t job) noexcept;

}  // namespace sync_core
