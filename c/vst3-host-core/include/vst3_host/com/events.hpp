#pragma once
// The input event list a hosted plug-in reads inside `process`: room for a
// fixed number of VST3 events, each kept with the order it was added in.
//
// Same contract as the parameter changes: the plug-in calls it inside
// `process`, the host fills it from the same thread between calls, nothing
// allocates after creation, and a poisoned list answers 1 or a count of 0.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vst3/abi/processor.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"

namespace vst3_host {

inline constexpr std::size_t kInputEventCapacity = 256;

class InputEventList final : public vst3::Object<InputEventList, vst3::IEventList> {
  public:
    static InputEventList* create(std::size_t capacity = kInputEventCapacity);

    vst3::int32 getEventCount() noexcept override;
    vst3::tresult getEvent(vst3::int32 index, vst3::Event* event) noexcept override;
    vst3::tresult addEvent(vst3::Event* event) noexcept override;

    // Host side, same thread as `process`.
    std::expected<void, vst3::LockFailure> clear();
    // Appends a copy; false when the list is full.
    std::expected<bool, vst3::LockFailure> append(const vst3::Event& event);
    // Appends copies while there is room, under one lock; the number added.
    std::expected<std::size_t, vst3::LockFailure> append(std::span<const vst3::Event> events);
    // Orders the events by sample offset, ties in the order they were added.
    std::expected<void, vst3::LockFailure> sort_by_offset();
    std::size_t capacity() const noexcept { return capacity_; }

    void poison_state() noexcept;

  private:
    friend class vst3::Object<InputEventList, vst3::IEventList>;
    explicit InputEventList(std::size_t capacity);
    ~InputEventList() = default;

    struct Stored {
        vst3::Event event;
        std::uint64_t insertion;
    };

    bool push(const vst3::Event& event) noexcept;

    vst3::PoisonMutex mutex_;
    const std::size_t capacity_;
    std::vector<Stored> events_;  // reserved to the capacity
    std::uint64_t insertions_ = 0;
};

}  // namespace vst3_host
