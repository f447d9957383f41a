#pragma once
// The plan's slot for a rhythm-control capture. The capture is built from the
// plan's own event records and the playability limits, which themselves see
// the plan, so the slot holds it out of line: an optional value with deep
// copies and field-by-field equality, like std::optional.
#include <memory>
#include <optional>

namespace arranger {

struct RhythmControlCapture;  // accompaniment/rhythm_controls/capture.hpp

class RhythmCaptureSlot {
  public:
    RhythmCaptureSlot() noexcept;
    RhythmCaptureSlot(std::nullopt_t) noexcept;
    RhythmCaptureSlot(const RhythmControlCapture& capture);
    RhythmCaptureSlot(RhythmControlCapture&& capture);
    RhythmCaptureSlot(const RhythmCaptureSlot& other);
    RhythmCaptureSlot(RhythmCaptureSlot&& other) noexcept;
    RhythmCaptureSlot& operator=(const RhythmCaptureSlot& other);
    RhythmCaptureSlot& operator=(RhythmCaptureSlot&& other) noexcept;
    RhythmCaptureSlot& operator=(std::nullopt_t) noexcept;
    ~RhythmCaptureSlot();

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    void reset() noexcept;

    // The held capture; the slot must hold one.
    const RhythmControlCapture& operator*() const noexcept { return *value_; }
    RhythmControlCapture& operator*() noexcept { return *value_; }
    const RhythmControlCapture* operator->() const noexcept { return value_.get(); }
    RhythmControlCapture* operator->() noexcept { return value_.get(); }

    // Both empty, or both holding equal captures.
    bool operator==(const RhythmCaptureSlot& other) const;

  private:
    std::unique_ptr<RhythmControlCapture> value_;
};

}  // namespace arranger
