#pragma once
// What fills the input parameter queues of each processed chunk: the
// caller's automation lanes, the parameter changes mapped from MIDI
// controllers, and the edits the plug-in's own controller performed. Also
// the two rules that end a chunk early so that no queue needs more points
// than it holds.
//
// Everything here runs on the thread that holds the processor lock and
// allocates nothing once its buffers exist.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vst3_host/com/application.hpp"
#include "vst3_host/com/params.hpp"
#include "vst3_host/error.hpp"

namespace vst3_host {

inline constexpr std::size_t kAutomationLaneLimit = 128;
// Queues for controller edits, beyond those of lanes and mapped changes.
inline constexpr std::size_t kEditQueueAllowance = 128;
inline constexpr std::size_t kEditDrainCapacity = 4096;

// One point of a lane: its sample counted from the first frame of the call,
// and a normalized value.
struct AutomationPoint {
    std::uint64_t sample = 0;
    double value = 0.0;
};

// A lane with points of its own. A lane without a point list ends the list.
struct AutomationLane {
    vst3::ParamID parameter = 0;
    std::optional<std::span<const AutomationPoint>> points;
};

// Points [start, end) of a shared point list.
struct PointRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

// A lane naming a range of the shared list; one without a range ends the list.
struct RangedAutomationLane {
    vst3::ParamID parameter = 0;
    std::optional<PointRange> range;
};

struct SharedPointLanes {
    std::span<const RangedAutomationLane> lanes;
    std::span<const AutomationPoint> points;
};

// The caller gives lanes in one of the two forms.
using AutomationLanes = std::variant<std::span<const AutomationLane>, SharedPointLanes>;

// The value of a lane at `frame`: linear between the last point at or
// before it and the next one, the last value after the last point. The
// points are those of a validated lane.
double lane_value_at(std::span<const AutomationPoint> points, std::uint64_t frame) noexcept;

// The validated lanes of one call, in parameter order.
class LaneSet {
  public:
    struct Lane {
        vst3::ParamID parameter = 0;
        std::span<const AutomationPoint> points;
    };

    // Validates the lanes against a call of `frames` frames and keeps them.
    // On failure the set is empty.
    std::expected<void, HostError> assign(const AutomationLanes& lanes, std::size_t frames,
                                          std::size_t limit = kAutomationLaneLimit);
    void clear() noexcept { count_ = 0; }

    std::span<const Lane> lanes() const noexcept { return {lanes_.data(), count_}; }
    std::size_t size() const noexcept { return count_; }
    bool has(vst3::ParamID parameter) const noexcept;

  private:
    std::array<Lane, kAutomationLaneLimit> lanes_{};
    std::size_t count_ = 0;
};

// Where a chunk starting at `start` may end at the latest, given that it
// would otherwise end at `end`: one frame after the 31st point of a lane
// that lies after the chunk's first frame.
std::size_t lane_chunk_end(const LaneSet& lanes, std::size_t start, std::size_t end) noexcept;

// One queue per lane for chunk [start, end), in lane order: the value at the
// first frame at offset 0, the lane's points inside the chunk, and the value
// at the last frame when it differs from the last one written.
std::expected<void, HostError> fill_lane_queues(InputParameterChanges& changes,
                                                const LaneSet& lanes, std::size_t start,
                                                std::size_t end);

// A parameter change made from a MIDI controller event. Lists of them are
// sorted by parameter, then sample, with at most one change per parameter
// and sample, and never name a parameter that has a lane in the same call.
struct MappedControllerChange {
    std::uint64_t sample = 0;
    double value = 0.0;
    std::size_t position = 0;  // of the source event in the caller's list
    vst3::ParamID parameter = 0;

    bool operator==(const MappedControllerChange&) const = default;
};

// The latest end of a chunk starting at `start` for mapped changes: a
// parameter's first change after the chunk start begins a chunk of its own,
// and a chunk ends at the change whose points would pass a queue's room.
std::size_t mapped_chunk_end(std::span<const MappedControllerChange> changes, std::size_t start,
                             std::size_t end) noexcept;

// One queue per parameter with changes in [start, end), each change a step
// (with a point holding the previous value one frame before it where
// needed). Returns the number of parameters filled.
std::expected<std::size_t, HostError> fill_mapped_queues(
    InputParameterChanges& changes, std::span<const MappedControllerChange> mapped,
    std::size_t start, std::size_t end);

// The controller edits taken for one render.
class EditDrain {
  public:
    EditDrain() { edits_.reserve(kEditDrainCapacity); }

    // Moves the oldest queued edits over, as many as there is room for,
    // without waiting for the handler (a held or poisoned lock takes
    // nothing this time). Returns the number taken.
    std::size_t take(HostComponentHandler& handler) noexcept { return handler.drain(edits_); }

    std::span<const ParameterEdit> edits() const noexcept { return edits_; }
    void clear() noexcept { edits_.clear(); }

  private:
    std::vector<ParameterEdit> edits_;
};

// Places the drained edits into the first chunk of `chunk_length` frames, in
// the order performed, and empties the drain. An edit of a parameter with a
// lane, or with a mapped change at the call's first frame, is skipped.
// Edits of one parameter meet in one point; an edit that would need a queue
// beyond the edits' allowance (128 beyond the lanes and the
// `mapped_parameters` filled in this chunk) is dropped.
std::expected<void, HostError> place_edits(InputParameterChanges& changes, EditDrain& drain,
                                           const LaneSet& lanes,
                                           std::span<const MappedControllerChange> mapped,
                                           std::size_t chunk_length, std::size_t mapped_parameters);

}  // namespace vst3_host
