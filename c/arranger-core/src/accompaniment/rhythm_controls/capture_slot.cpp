/*
 * Holds an optional capture on the heap through a unique pointer, with null meaning empty, and
 * gives it value semantics: copies are deep and equality compares contents. The special members
 * are defined here, where the capture type is complete, as the pointer needs that to destroy it.
 */
#include "arranger/accompaniment/rhythm_controls/capture_slot.hpp"

#include <utility>

#include "arranger/accompaniment/rhythm_controls/capture.hpp"

namespace arranger {

RhythmCaptureSlot::RhythmCaptureSlot() noexcept = default;

RhythmCaptureSlot::RhythmCaptureSlot(std::nullopt_t) noexcept {}

RhythmCaptureSlot::RhythmCaptureSlot(const RhythmControlCapture& capture)
    : value_(std::make_unique<RhythmControlCapture>(capture)) {}

RhythmCaptureSlot::RhythmCaptureSlot(RhythmControlCapture&& capture)
    : value_(std::make_unique<RhythmControlCapture>(std::move(capture))) {}

RhythmCaptureSlot::RhythmCaptureSlot(const RhythmCaptureSlot& other)
    : value_(other.value_ ? std::make_unique<RhythmControlCapture>(*other.value_) : nullptr) {}

RhythmCaptureSlot::RhythmCaptureSlot(RhythmCaptureSlot&& other) noexcept = default;

RhythmCaptureSlot& RhythmCaptureSlot::operator=(const RhythmCaptureSlot& other) {
    if (this != &other) {
        // The copy is built before the old capture is released, so a failed allocation leaves this
        // slot unchanged.
        value_ = other.value_ ? std::make_unique<RhythmControlCapture>(*other.value_) : nullptr;
    }
    return *this;
}

RhythmCaptureSlot& RhythmCaptureSlot::operator=(RhythmCaptureSlot&& other) noexcept = default;

RhythmCaptureSlot& RhythmCaptureSlot::operator=(std::nullopt_t) noexcept {
    value_.reset();
    return *this;
}

RhythmCaptureSlot::~RhythmCaptureSlot() = default;

void RhythmCaptureSlot::reset() noexcept {
    value_.reset();
}

bool RhythmCaptureSlot::operator==(const RhythmCaptureSlot& other) const {
    // Two empty slots are equal; an empty and a filled one are not. Past this line both pointers
    // can be dereferenced.
    if (!value_ || !other.value_) return !value_ && !other.value_;
    return *value_ == *other.value_;
}

}  // namespace arranger
