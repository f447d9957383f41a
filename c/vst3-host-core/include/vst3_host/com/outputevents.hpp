#pragma once
// Output capture: the event list through which a plug-in's output events
// are collected (with their bytes and texts moved into the store's own
// pools), the capture configuration and its check, and the pair of stores
// a render opens for each chunk and completes or resets at its end.
//
// Same contract as the output parameter store: the plug-in calls in from
// `process`, the host works the stores from the same thread between calls,
// nothing allocates after creation, and refused writes are counted.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "vst3/abi/processor.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"
#include "vst3_host/com/outputparams.hpp"
#include "vst3_host/error.hpp"
#include "vst3_host/runtime/topology.hpp"

namespace vst3_host {

// Part of the instance setup.
struct OutputCaptureConfig {
    std::vector<std::uint32_t> buses;  // event output buses to capture
    std::size_t event_capacity = 0;
    std::size_t data_capacity = 0;  // bytes of data events
    std::size_t text_capacity = 0;  // UTF-16 units of text, chord and scale events
    std::size_t lane_capacity = 0;
    std::size_t point_capacity = 0;

    bool operator==(const OutputCaptureConfig&) const = default;
};

// The configuration with its buses sorted, or HostError 14.
std::expected<OutputCaptureConfig, HostError> check_output_capture(OutputCaptureConfig config);

// One captured event; pointers of data and text events point into the
// store's pools.
struct CapturedEvent {
    vst3::Event event{};
    std::uint64_t frame = 0;      // from the first frame of the render
    std::uint64_t insertion = 0;  // order of arrival within the render
};

struct EventCaptureCounters {
    std::uint32_t invalid = 0;
    std::uint32_t not_implemented = 0;
    std::uint32_t full = 0;

    bool operator==(const EventCaptureCounters&) const = default;
};

class OutputEventStore final : public vst3::Object<OutputEventStore, vst3::IEventList> {
  public:
    // Reserves the events and pools of a checked configuration; throws when
    // it cannot.
    static OutputEventStore* create(const OutputCaptureConfig& config);

    // The events added since the current chunk was opened; none while closed.
    vst3::int32 getEventCount() noexcept override;
    vst3::tresult getEvent(vst3::int32 index, vst3::Event* event) noexcept override;
    // Accepts a valid event of a captured bus inside the open chunk: 2 for an
    // invalid one, 3 for an unknown type, 6 without room; each counted.
    vst3::tresult addEvent(vst3::Event* event) noexcept override;

    // Host side, same thread as `process`.
    // The channel counts of the captured buses, as listed at preparation.
    std::expected<void, vst3::LockFailure> set_bus_channels(std::span<const EventBusEntry> buses);
    // Open for chunk [start, start + length); earlier chunks' events stay.
    std::expected<void, vst3::LockFailure> open(std::uint64_t start, std::size_t length);
    // Closed, events ordered by frame (ties by arrival).
    std::expected<void, vst3::LockFailure> complete();
    // Emptied and closed, counters at 0.
    std::expected<void, vst3::LockFailure> reset();

    // Reading (allocates; never on the audio thread).
    std::expected<std::vector<CapturedEvent>, vst3::LockFailure> events();
    std::expected<EventCaptureCounters, vst3::LockFailure> counters();
    std::expected<bool, vst3::LockFailure> active();

    void poison_state() noexcept;

  private:
    friend class vst3::Object<OutputEventStore, vst3::IEventList>;
    explicit OutputEventStore(const OutputCaptureConfig& config);
    ~OutputEventStore() = default;

    struct Bus {
        std::uint32_t index = 0;
        std::int32_t channels = 0;
    };

    vst3::tresult accept(vst3::Event event);
    const Bus* bus(vst3::int32 index) const noexcept;

    vst3::PoisonMutex mutex_;
    bool active_ = false;
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
    std::vector<Bus> buses_;
    std::vector<CapturedEvent> events_;  // reserved to the event capacity
    std::size_t event_capacity_ = 0;
    std::size_t chunk_first_ = 0;  // the first event of the open chunk
    std::vector<vst3::uint8> data_pool_;
    std::size_t data_used_ = 0;
    std::vector<vst3::TChar> text_pool_;
    std::size_t text_used_ = 0;
    std::uint64_t insertions_ = 0;
    EventCaptureCounters counters_;
};

// Both stores of an instance's output capture; either may be absent.
class OutputCapture {
  public:
    // Checks the configuration (HostError 14) and reserves the stores
    // (HostError 15). No buses and no lanes give no capture.
    static std::expected<std::optional<OutputCapture>, HostError> create(
        const OutputCaptureConfig& config);

    OutputCapture(OutputCapture&& other) noexcept;
    OutputCapture& operator=(OutputCapture&& other) noexcept;
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    ~OutputCapture();

    // The captured event output buses, sorted.
    std::span<const std::uint32_t> buses() const noexcept { return buses_; }
    // Keeps the channel counts of the captured buses listed at preparation.
    std::expected<void, HostError> set_bus_channels(std::span<const EventBusEntry> buses);

    // HostError 47 for a poisoned store.
    std::expected<void, HostError> open(std::uint64_t start, std::size_t length);
    std::expected<void, HostError> complete();
    std::expected<void, HostError> reset();

    // For ProcessData; null when that store is absent.
    vst3::IEventList* output_events() noexcept;
    vst3::IParameterChanges* output_parameters() noexcept;
    OutputEventStore* event_store() noexcept { return events_; }
    OutputParameterStore* parameter_store() noexcept { return parameters_; }

  private:
    OutputCapture() = default;

    std::vector<std::uint32_t> buses_;
    OutputEventStore* events_ = nullptr;          // one reference, ours
    OutputParameterStore* parameters_ = nullptr;  // one reference, ours
};

}  // namespace vst3_host
