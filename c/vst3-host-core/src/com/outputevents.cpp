/*
 * Captures the events and parameter changes a plug-in outputs while processing. A configuration is
 * checked first, then OutputCapture makes an event store, a parameter store or both, with room set
 * aside in advance. For each chunk the host calls open, the plug-in adds events that are validated
 * and copied with their payloads into fixed pools, and complete sorts them by absolute frame. Set
 * the bus channels before opening, since they decide which note events are accepted; reset empties
 * the stores for another run. The event store's mutex guards its state, and lock failures reach
 * the host as one unavailable error.
 */
#include "vst3_host/com/outputevents.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vst3_host {

using namespace vst3;

namespace {

// Event counts and indexes cross the plug-in interface as int32, so larger capacities are refused.
constexpr std::size_t kMaxCaptureCount =
    static_cast<std::size_t>(std::numeric_limits<int32>::max());

// Stops at the maximum instead of wrapping, so a large count cannot turn back into 0.
void count(std::uint32_t& counter) noexcept {
    if (counter != std::numeric_limits<std::uint32_t>::max()) {
        ++counter;
    }
}

bool unit(double value) noexcept {
    return value >= 0.0 && value <= 1.0;  // NaN fails
}

bool valid_pitch(int16 pitch) noexcept {
    return pitch >= 0 && pitch < 128;
}

HostError unavailable() {
    return HostError::plain(HostError::Kind::SharedProcessorUnavailable);
}

// Drops the value and the kind of lock failure, leaving success or one host error.
template <typename T>
std::expected<void, HostError> or_unavailable(const std::expected<T, LockFailure>& result) {
    if (!result) {
        return std::unexpected(unavailable());
    }
    return {};
}

}  // namespace

std::expected<OutputCaptureConfig, HostError> check_output_capture(OutputCaptureConfig config) {
    const auto invalid = std::unexpected(HostError::plain(HostError::Kind::InvalidOutputCapture));
    // Sorting brings duplicates together for adjacent_find: buses 3, 1, 3 become 1, 3, 3 and are
    // refused. The caller gets the sorted list back.
    std::sort(config.buses.begin(), config.buses.end());
    if (std::adjacent_find(config.buses.begin(), config.buses.end()) != config.buses.end()) {
        return invalid;
    }
    // Buses and event room must be given together or not at all. The same holds for lanes and
    // points below, and payload pools make sense only when events are captured.
    if (config.buses.empty() != (config.event_capacity == 0)) {
        return invalid;
    }
    if (config.buses.empty() && (config.data_capacity != 0 || config.text_capacity != 0)) {
        return invalid;
    }
    if ((config.lane_capacity == 0) != (config.point_capacity == 0)) {
        return invalid;
    }
    if (config.event_capacity > kMaxCaptureCount || config.lane_capacity > kMaxCaptureCount ||
        config.point_capacity > kMaxCaptureCount) {
        return invalid;
    }
    return config;
}

// ---- OutputEventStore ------------------------------------------------------

OutputEventStore* OutputEventStore::create(const OutputCaptureConfig& config) {
    return new OutputEventStore(config);
}

OutputEventStore::OutputEventStore(const OutputCaptureConfig& config)
    : event_capacity_(config.event_capacity) {
    buses_.reserve(config.buses.size());
    for (std::uint32_t index : config.buses) {
        // Channels start at 0, so events that name a channel are refused until set_bus_channels
        // has run.
        buses_.push_back(Bus{index, 0});
    }
    events_.reserve(config.event_capacity);
    // The pools are given their full size now and are not resized later, because stored events
    // point into them and growth would move the bytes.
    data_pool_.resize(config.data_capacity);
    text_pool_.resize(config.text_capacity);
}

// Gives null for a negative index and for a bus that is not captured. The sign check comes first,
// as the cast would turn -1 into a large unsigned index.
const OutputEventStore::Bus* OutputEventStore::bus(int32 index) const noexcept {
    if (index < 0) {
        return nullptr;
    }
    for (const Bus& entry : buses_) {
        if (entry.index == static_cast<std::uint32_t>(index)) {
            return &entry;
        }
    }
    return nullptr;
}

// The plug-in sees only the open chunk. With 12 events stored and chunk_first_ at 9, it is told 3,
// and its index 0 is stored event 9.
int32 OutputEventStore::getEventCount() noexcept {
    return guarded<int32>(0, [&]() -> int32 {
        auto guard = mutex_.lock();
        return guard && active_ ? static_cast<int32>(events_.size() - chunk_first_) : 0;
    });
}

tresult OutputEventStore::getEvent(int32 index, Event* event) noexcept {
    if (event == nullptr || index < 0) {
        return kInvalidArgument;
    }
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = mutex_.lock();
        if (!guard) {
            return kResultFalse;
        }
        if (!active_ || static_cast<std::size_t>(index) >= events_.size() - chunk_first_) {
            return kInvalidArgument;
        }
        *event = events_[chunk_first_ + static_cast<std::size_t>(index)].event;
        return kResultOk;
    });
}

tresult OutputEventStore::addEvent(Event* event) noexcept {
    return guarded(kResultFalse, [&]() -> tresult {
        auto guard = mutex_.lock();
        if (!guard) {
            return kResultFalse;
        }
        const tresult result = event == nullptr ? kInvalidArgument : accept(*event);
        // Refusals are counted by reason, so the host can tell afterwards that events were lost. A
        // failed lock returns earlier and is not counted.
        if (result == kInvalidArgument) {
            count(counters_.invalid);
        } else if (result == kNotImplemented) {
            count(counters_.not_implemented);
        } else if (result == kOutOfMemory) {
            count(counters_.full);
        }
        return result;
    });
}

// Checks and stores one event; the mutex is held.
tresult OutputEventStore::accept(Event event) {
    // The offset must lie inside the open chunk: for length_ 512, 511 is accepted and 512 is not.
    // With no open chunk every event is invalid.
    if (!active_ || event.sampleOffset < 0 ||
        static_cast<std::size_t>(event.sampleOffset) >= length_ ||
        !std::isfinite(event.ppqPosition)) {
        return kInvalidArgument;
    }
    const Bus* target = bus(event.busIndex);
    if (target == nullptr) {
        return kInvalidArgument;
    }
    // Channels run from 0 to one less than the bus's count, so a bus with 0 channels accepts no
    // note, pressure or controller event.
    auto channel_ok = [&](std::int32_t channel) {
        return channel >= 0 && channel < target->channels;
    };
    // Pool room needed by a data or text event.
    std::size_t data_bytes = 0;
    std::size_t text_units = 0;
    const void* source = nullptr;
    switch (event.type) {
        case Event::kNoteOnEvent: {
            const NoteOnEvent& note = event.noteOn;
            if (!channel_ok(note.channel) || !valid_pitch(note.pitch) ||
                !std::isfinite(note.tuning) || !unit(note.velocity) || note.length < 0) {
                return kInvalidArgument;
            }
            break;
        }
        case Event::kNoteOffEvent: {
            const NoteOffEvent& note = event.noteOff;
            if (!channel_ok(note.channel) || !valid_pitch(note.pitch) ||
                !std::isfinite(note.tuning) || !unit(note.velocity)) {
                return kInvalidArgument;
            }
            break;
        }
        case Event::kPolyPressureEvent: {
            const PolyPressureEvent& pressure = event.polyPressure;
            if (!channel_ok(pressure.channel) || !valid_pitch(pressure.pitch) ||
                !unit(pressure.pressure)) {
                return kInvalidArgument;
            }
            break;
        }
        // This event has no channel or pitch check here; apart from the common checks above, its
        // value must lie between 0 and 1.
        case Event::kNoteExpressionValueEvent:
            if (!unit(event.noteExpressionValue.value)) {
                return kInvalidArgument;
            }
            break;
        case Event::kNoteExpressionIntValueEvent:
            break;
        case Event::kDataEvent:
            data_bytes = event.data.size;
            source = event.data.bytes;
            break;
        case Event::kNoteExpressionTextEvent:
            text_units = event.noteExpressionText.textLen;
            source = event.noteExpressionText.text;
            break;
        case Event::kChordEvent:
            text_units = event.chord.textLen;
            source = event.chord.text;
            break;
        case Event::kScaleEvent:
            text_units = event.scale.textLen;
            source = event.scale.text;
            break;
        case Event::kLegacyMIDICCOutEvent: {
            // Taken by reference because the event is this method's own copy and value2 may be
            // cleared in it before it is stored.
            LegacyMIDICCOutEvent& cc = event.midiCCOut;
            // The unsigned cast turns negative values into 128 or more, -1 becoming 255, so one
            // comparison refuses everything outside 0 to 127.
            const auto value = static_cast<std::uint8_t>(cc.value);
            const auto value2 = static_cast<std::uint8_t>(cc.value2);
            if (cc.channel < 0 || cc.channel > 15 || !channel_ok(cc.channel) || value >= 128) {
                return kInvalidArgument;
            }
            // The second value is checked for these two controllers. For others it is set to 0, so
            // stray content is not stored and does not cause a refusal.
            if (cc.controlNumber == ControllerNumbers::kPitchBend ||
                cc.controlNumber == ControllerNumbers::kCtrlPolyPressure) {
                if (value2 >= 128) {
                    return kInvalidArgument;
                }
            } else {
                cc.value2 = 0;
            }
            break;
        }
        default:
            return kNotImplemented;
    }
    // A null pointer is fine as long as the payload is empty.
    if (source == nullptr && (data_bytes > 0 || text_units > 0)) {
        return kInvalidArgument;
    }
    // The text must be aligned for TChar, or the event is refused as invalid.
    if (text_units > 0 && reinterpret_cast<std::uintptr_t>(source) % alignof(TChar) != 0) {
        return kInvalidArgument;
    }
    // All checks end here, before a pool or the list is changed, so a refused event leaves no
    // partial payload. Comparing with the room left avoids an overflowing sum: with 200 of 256
    // bytes used, 56 more fit and 57 do not.
    if (events_.size() == event_capacity_ || data_bytes > data_pool_.size() - data_used_ ||
        text_units > text_pool_.size() - text_used_) {
        return kOutOfMemory;
    }
    // A pointer of the plug-in's never outlives the call: empty payloads
    // are stored without one.
    if (event.type == Event::kDataEvent) {
        event.data.bytes = nullptr;
    }
    if (data_bytes > 0) {
        std::memcpy(data_pool_.data() + data_used_, source, data_bytes);
        // The stored event now points at the copy in the pool, so the plug-in may reuse its buffer
        // once the call returns.
        event.data.bytes = data_pool_.data() + data_used_;
        data_used_ += data_bytes;
    }
    if (event.type == Event::kNoteExpressionTextEvent || event.type == Event::kChordEvent ||
        event.type == Event::kScaleEvent) {
        // Stays null for empty text, which also replaces any pointer the plug-in sent along with a
        // length of 0.
        TChar* copy = nullptr;
        if (text_units > 0) {
            copy = text_pool_.data() + text_used_;
            std::memcpy(copy, source, text_units * sizeof(TChar));
            text_used_ += text_units;
        }
        switch (event.type) {
            case Event::kNoteExpressionTextEvent:
                event.noteExpressionText.text = copy;
                break;
            case Event::kChordEvent:
                event.chord.text = copy;
                break;
            default:
                event.scale.text = copy;
                break;
        }
    }
    // The offset counts from the chunk's start, so it is turned into an absolute frame that can be
    // compared across chunks: start 1024 and offset 10 give frame 1034.
    const std::uint64_t frame = start_ + static_cast<std::uint64_t>(event.sampleOffset);
    events_.push_back(CapturedEvent{event, frame, insertions_++});  // within the reserved room
    return kResultOk;
}

std::expected<void, LockFailure> OutputEventStore::set_bus_channels(
    std::span<const EventBusEntry> buses) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    // Each captured bus takes its count from the given list. A bus not listed drops to 0 channels,
    // a negative count becomes 0, and if an index is listed twice the later entry wins.
    for (Bus& entry : buses_) {
        entry.channels = 0;
        for (const EventBusEntry& listed : buses) {
            if (listed.index == entry.index) {
                entry.channels = std::max<std::int32_t>(listed.channels, 0);
            }
        }
    }
    return {};
}

std::expected<void, LockFailure> OutputEventStore::open(std::uint64_t start, std::size_t length) {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    active_ = true;
    start_ = start;
    length_ = length;
    // Events of earlier chunks stay stored but fall before this mark, which hides them from the
    // plug-in.
    chunk_first_ = events_.size();
    return {};
}

std::expected<void, LockFailure> OutputEventStore::complete() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    // The chunk is closed before sorting, since sorting mixes events of different chunks and
    // chunk_first_ would no longer separate them. Payload pointers survive the sort because they
    // point into the pools, not at list entries.
    active_ = false;
    chunk_first_ = events_.size();
    // Frame and arrival make the key total.
    std::sort(events_.begin(), events_.end(), [](const CapturedEvent& a, const CapturedEvent& b) {
        if (a.frame != b.frame) {
            return a.frame < b.frame;
        }
        return a.insertion < b.insertion;
    });
    return {};
}

std::expected<void, LockFailure> OutputEventStore::reset() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    active_ = false;
    start_ = 0;
    length_ = 0;
    // Clearing keeps the reserved room, and the pools keep their size with only their fill marks
    // going back to 0. Bus channels are kept as well, so a new run can open at once with the same
    // layout.
    events_.clear();
    chunk_first_ = 0;
    data_used_ = 0;
    text_used_ = 0;
    insertions_ = 0;
    counters_ = {};
    return {};
}

// The events are copied, but their payload pointers still lead into this store's pools. Read the
// payloads while the store is alive and before a reset lets new events overwrite them.
std::expected<std::vector<CapturedEvent>, LockFailure> OutputEventStore::events() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return events_;
}

std::expected<EventCaptureCounters, LockFailure> OutputEventStore::counters() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return counters_;
}

std::expected<bool, LockFailure> OutputEventStore::active() {
    auto guard = mutex_.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    return active_;
}

void OutputEventStore::poison_state() noexcept {
    mutex_.lock_anyway().poison();
}

// ---- OutputCapture ---------------------------------------------------------

std::expected<std::optional<OutputCapture>, HostError> OutputCapture::create(
    const OutputCaptureConfig& config) {
    auto checked = check_output_capture(config);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    // With nothing to capture the result is an empty optional, not an error. Testing lanes is
    // enough for parameters, because the check above ties points to them.
    if (checked->buses.empty() && checked->lane_capacity == 0) {
        return std::optional<OutputCapture>();
    }
    // Made before the try block so that it owns the event store if creating the parameter store
    // then throws.
    OutputCapture capture;
    try {
        capture.buses_ = checked->buses;
        if (!checked->buses.empty()) {
            capture.events_ = OutputEventStore::create(*checked);
        }
        if (checked->lane_capacity != 0) {
            capture.parameters_ =
                OutputParameterStore::create(checked->lane_capacity, checked->point_capacity);
        }
    } catch (...) {
        // `capture` releases what was made.
        return std::unexpected(HostError::plain(HostError::Kind::OutputCaptureReserve));
    }
    return std::optional<OutputCapture>(std::move(capture));
}

// The source's pointers are set to null, so its destructor does not release references that now
// belong to this object.
OutputCapture::OutputCapture(OutputCapture&& other) noexcept
    : buses_(std::move(other.buses_)),
      events_(std::exchange(other.events_, nullptr)),
      parameters_(std::exchange(other.parameters_, nullptr)) {}

OutputCapture& OutputCapture::operator=(OutputCapture&& other) noexcept {
    if (this != &other) {
        // The old stores move into a local that releases them at the end of the block, after the
        // new pointers are in place. The self-assignment check keeps an object from emptying
        // itself.
        OutputCapture old(std::move(*this));
        buses_ = std::move(other.buses_);
        events_ = std::exchange(other.events_, nullptr);
        parameters_ = std::exchange(other.parameters_, nullptr);
    }
    return *this;
}

OutputCapture::~OutputCapture() {
    if (events_ != nullptr) {
        events_->release();
    }
    if (parameters_ != nullptr) {
        parameters_->release();
    }
}

std::expected<void, HostError> OutputCapture::set_bus_channels(
    std::span<const EventBusEntry> buses) {
    // A capture of parameters alone has no event buses to set, so this counts as success.
    if (events_ == nullptr) {
        return {};
    }
    return or_unavailable(events_->set_bus_channels(buses));
}

std::expected<void, HostError> OutputCapture::open(std::uint64_t start, std::size_t length) {
    // Events open first, and a failure there returns before the parameter store is opened.
    if (events_ != nullptr) {
        if (auto opened = or_unavailable(events_->open(start, length)); !opened) {
            return opened;
        }
    }
    if (parameters_ != nullptr) {
        return or_unavailable(parameters_->open(start, length));
    }
    return {};
}

std::expected<void, HostError> OutputCapture::complete() {
    // Follows the order of open: if the event store fails, the parameter store is not completed.
    if (events_ != nullptr) {
        if (auto completed = or_unavailable(events_->complete()); !completed) {
            return completed;
        }
    }
    if (parameters_ != nullptr) {
        return or_unavailable(parameters_->complete());
    }
    return {};
}

std::expected<void, HostError> OutputCapture::reset() {
    std::expected<void, HostError> result;
    // Both are reset even when one is poisoned.
    if (events_ != nullptr) {
        result = or_unavailable(events_->reset());
    }
    if (parameters_ != nullptr) {
        // If both fail, the parameter store's error replaces the first one; a success here leaves
        // an earlier failure in place.
        if (auto reset = or_unavailable(parameters_->reset()); !reset) {
            result = reset;
        }
    }
    return result;
}

// Null means that events are not captured. The same goes for output_parameters below.
IEventList* OutputCapture::output_events() noexcept {
    return events_ != nullptr ? events_->as<IEventList>() : nullptr;
}

IParameterChanges* OutputCapture::output_parameters() noexcept {
    return parameters_ != nullptr ? parameters_->as<IParameterChanges>() : nullptr;
}

}  // namespace vst3_host
