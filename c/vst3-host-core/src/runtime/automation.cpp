/*
 * Turns automation lanes, mapped controller changes and single edits into the point queues of one
 * chunk of an audio block. Lanes are checked once by assign, and the later steps rely on the order
 * it enforces. The chunk-end functions shorten a chunk until a parameter's points fit one queue,
 * so they have to run before the fill functions, with the same start. Edits go last, because
 * place_edits looks for queues already taken. Lane and change positions count from the block
 * start, queue offsets from the chunk start.
 */
#include "vst3_host/runtime/automation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace vst3_host {

using namespace vst3;

namespace {

// Points of a lane queue beyond its first and its last.
constexpr std::size_t kLaneInnerPoints = kQueuePointCapacity - 2;

HostError unavailable() {
    return HostError::plain(HostError::Kind::SharedProcessorUnavailable);
}

HostError automation(AutomationError error) {
    return HostError::automation_failed(error);
}

// Needs frame >= start, since the subtraction is unsigned. Frame 300 in a chunk starting at 256
// gives 44; an offset too big for 32 bits is held at the maximum.
std::int32_t offset_in_chunk(std::uint64_t frame, std::size_t start) noexcept {
    const std::uint64_t offset = frame - start;
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(offset, std::numeric_limits<std::int32_t>::max()));
}

// The number of points at or before `frame`.
std::size_t points_through(std::span<const AutomationPoint> points, std::uint64_t frame) noexcept {
    const auto it = std::upper_bound(
        points.begin(), points.end(), frame,
        [](std::uint64_t f, const AutomationPoint& point) { return f < point.sample; });
    return static_cast<std::size_t>(it - points.begin());
}

// Checks one lane's points; `points` already lie inside the caller's buffer.
std::expected<void, HostError> check_points(ParamID parameter,
                                            std::span<const AutomationPoint> points,
                                            std::size_t frames) {
    // A point at frame 0 gives the lane a value from the start, so no chunk can begin before its
    // first point.
    if (points.empty() || points.front().sample != 0) {
        return std::unexpected(automation(AutomationError::missing_initial_point(parameter)));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const AutomationPoint& point = points[i];
        if (point.sample >= frames) {
            return std::unexpected(
                automation(AutomationError::point_outside_block(parameter, point.sample, frames)));
        }
        // Samples must rise strictly, so a step backwards is reported as a repeat too. This keeps
        // the binary searches valid and the divisor in lane_value_at above zero.
        if (i > 0 && point.sample <= points[i - 1].sample) {
            return std::unexpected(
                automation(AutomationError::repeated_sample(parameter, point.sample)));
        }
        // NaN fails both comparisons.
        if (!(point.value >= 0.0 && point.value <= 1.0)) {
            return std::unexpected(
                automation(AutomationError::non_finite_value(parameter, point.sample)));
        }
    }
    return {};
}

// The changes of one parameter: [first, last) of a sorted list.
struct ParameterRun {
    std::size_t first = 0;
    std::size_t last = 0;
};

ParameterRun run_at(std::span<const MappedControllerChange> changes, std::size_t first) noexcept {
    std::size_t last = first + 1;
    while (last < changes.size() && changes[last].parameter == changes[first].parameter) {
        ++last;
    }
    return {first, last};
}

// The first change of the run at or after `frame`.
std::size_t first_from(std::span<const MappedControllerChange> changes, ParameterRun run,
                       std::uint64_t frame) noexcept {
    const auto begin = changes.begin() + static_cast<std::ptrdiff_t>(run.first);
    const auto end = changes.begin() + static_cast<std::ptrdiff_t>(run.last);
    const auto it = std::lower_bound(
        begin, end, frame,
        [](const MappedControllerChange& change, std::uint64_t f) { return change.sample < f; });
    return static_cast<std::size_t>(it - changes.begin());
}

// A change that is not its parameter's first, lies after the chunk start
// and leaves a gap after the previous change needs a point holding the
// previous value one frame before it.
bool needs_hold(std::span<const MappedControllerChange> changes, ParameterRun run, std::size_t i,
                std::size_t start) noexcept {
    // Queue points are joined by straight lines, so a step needs its old value just before it.
    // Changes of 0.2 at frame 10 and 0.8 at 50 become 0.2 at 10, 0.2 at 49 and 0.8 at 50. With
    // neighbouring frames the earlier change already does this. The test against start keeps the
    // extra point inside the chunk.
    return i > run.first && changes[i].sample > start &&
           changes[i].sample - changes[i - 1].sample > 1;
}

bool has_change_at_first_frame(std::span<const MappedControllerChange> mapped,
                               ParamID parameter) noexcept {
    // Relies on a list sorted by parameter and then by sample, so the search lands on the
    // parameter's earliest change.
    const auto it = std::lower_bound(
        mapped.begin(), mapped.end(), parameter,
        [](const MappedControllerChange& change, ParamID id) { return change.parameter < id; });
    return it != mapped.end() && it->parameter == parameter && it->sample == 0;
}

}  // namespace

// Interpolates linearly between the points around the frame and holds the end values outside them.
// With 0.2 at frame 0 and 0.7 at frame 10, frame 4 gives 0.2 + 0.5 * 0.4 = 0.4.
double lane_value_at(std::span<const AutomationPoint> points, std::uint64_t frame) noexcept {
    const std::size_t through = points_through(points, frame);
    if (through == 0) {
        return points.empty() ? 0.0 : points.front().value;
    }
    const AutomationPoint& before = points[through - 1];
    if (through == points.size()) {
        return before.value;
    }
    const AutomationPoint& after = points[through];
    const double fraction = static_cast<double>(frame - before.sample) /
                            static_cast<double>(after.sample - before.sample);
    return before.value + (after.value - before.value) * fraction;
}

std::expected<void, HostError> LaneSet::assign(const AutomationLanes& lanes, std::size_t frames,
                                               std::size_t limit) {
    // Zeroed first and set again only after the last check, so a failed call leaves the count at
    // zero, not a half-accepted set.
    count_ = 0;
    limit = std::min(limit, lanes_.size());
    const std::size_t given = std::visit(
        [](const auto& form) -> std::size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(form)>, SharedPointLanes>) {
                return form.lanes.size();
            } else {
                return form.size();
            }
        },
        lanes);
    if (given > limit) {
        return std::unexpected(automation(AutomationError::lane_limit(given, limit)));
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < given; ++i) {
        ParamID parameter = 0;
        std::span<const AutomationPoint> points;
        std::optional<PointRange> range;
        if (const auto* own = std::get_if<std::span<const AutomationLane>>(&lanes)) {
            const AutomationLane& lane = (*own)[i];
            // An absent point list ends the lanes and later ones are ignored; a list that is
            // present but empty is an error instead.
            if (!lane.points) {
                break;
            }
            parameter = lane.parameter;
            points = *lane.points;
        } else {
            const RangedAutomationLane& lane = std::get<SharedPointLanes>(lanes).lanes[i];
            if (!lane.range) {
                break;
            }
            parameter = lane.parameter;
            range = lane.range;
        }
        // Ids must rise strictly, which rules out duplicates and lets has() use a binary search.
        if (count > 0 && parameter <= lanes_[count - 1].parameter) {
            return std::unexpected(automation(AutomationError::parameter_order(parameter)));
        }
        if (range) {
            const auto shared = std::get<SharedPointLanes>(lanes).points;
            if (range->start > range->end || range->end > shared.size()) {
                return std::unexpected(
                    automation(AutomationError::point_range_outside_buffer(parameter)));
            }
            points = shared.subspan(range->start, range->end - range->start);
        }
        if (auto checked = check_points(parameter, points, frames); !checked) {
            return checked;
        }
        lanes_[count++] = Lane{parameter, points};
    }
    count_ = count;
    return {};
}

bool LaneSet::has(ParamID parameter) const noexcept {
    const auto set = lanes();
    const auto it =
        std::lower_bound(set.begin(), set.end(), parameter,
                         [](const Lane& lane, ParamID id) { return lane.parameter < id; });
    return it != set.end() && it->parameter == parameter;
}

// A lane queue holds a point at the chunk start, the lane's inner points and a closing point. When
// more points remain than fit, the chunk ends right after the one that can serve as the closing
// point. If a queue held 4 points, a lane with points at 0, 10, 20, 30 and 40 would cut a chunk
// starting at 0 to end at 31.
std::size_t lane_chunk_end(const LaneSet& lanes, std::size_t start, std::size_t end) noexcept {
    for (const LaneSet::Lane& lane : lanes.lanes()) {
        const std::size_t through = points_through(lane.points, start);
        if (lane.points.size() > through + kLaneInnerPoints) {
            end = std::min<std::size_t>(end, lane.points[through + kLaneInnerPoints].sample + 1);
        }
    }
    return end;
}

// Needs start < end, since end - 1 is the last frame, and an end no later than lane_chunk_end
// gives for this start. A lane takes a queue even if its value stands still.
std::expected<void, HostError> fill_lane_queues(InputParameterChanges& changes,
                                                const LaneSet& lanes, std::size_t start,
                                                std::size_t end) {
    for (const LaneSet::Lane& lane : lanes.lanes()) {
        const auto taken = changes.take_next(lane.parameter);
        if (!taken) {
            return std::unexpected(unavailable());
        }
        if (*taken == nullptr) {
            return std::unexpected(automation(AutomationError::queue_unavailable()));
        }
        // The points are gathered first and handed over under one lock.
        std::array<QueuePoint, kQueuePointCapacity> points;
        std::size_t count = 0;
        auto write = [&](std::uint64_t frame, double value) {
            if (count < points.size()) {
                points[count++] = QueuePoint{offset_in_chunk(frame, start), value};
            }
        };
        // The value at the chunk start is interpolated, so a ramp cut by a chunk boundary goes on
        // from where it was. The loop then begins after start, so a point at that frame is not
        // written twice.
        write(start, lane_value_at(lane.points, start));
        for (std::size_t i = points_through(lane.points, start);
             i < lane.points.size() && lane.points[i].sample <= end - 1; ++i) {
            write(lane.points[i].sample, lane.points[i].value);
        }
        const double closing = lane_value_at(lane.points, end - 1);
        // A point already at end - 1 gives the same value here, so that frame gets no second
        // point. A ramp running past the chunk gets its value at the last frame.
        if (closing != points[count - 1].value) {
            write(end - 1, closing);
        }
        if (!(*taken)->set_points(std::span(points).first(count))) {
            return std::unexpected(unavailable());
        }
    }
    return {};
}

std::size_t mapped_chunk_end(std::span<const MappedControllerChange> changes, std::size_t start,
                             std::size_t end) noexcept {
    for (std::size_t first = 0; first < changes.size();) {
        const ParameterRun run = run_at(changes, first);
        first = run.last;
        // A parameter's first change has no earlier value to hold, so the chunk stops before it
        // and the change can open the next chunk at offset 0.
        if (changes[run.first].sample > start) {
            end = std::min<std::size_t>(end, changes[run.first].sample);
            continue;
        }
        std::size_t points = 0;
        for (std::size_t i = first_from(changes, run, start); i < run.last; ++i) {
            if (changes[i].sample >= end) {
                break;
            }
            // Counts the way fill_mapped_queues writes. The change that would overflow is left for
            // the next chunk, where it needs no hold point. A cut made by a later parameter can
            // only lower the counts of earlier ones.
            points += needs_hold(changes, run, i, start) ? 2 : 1;
            if (points > kQueuePointCapacity) {
                end = changes[i].sample;
                break;
            }
        }
    }
    return end;
}

std::expected<std::size_t, HostError> fill_mapped_queues(
    InputParameterChanges& changes, std::span<const MappedControllerChange> mapped,
    std::size_t start, std::size_t end) {
    std::size_t filled = 0;
    for (std::size_t first = 0; first < mapped.size();) {
        const ParameterRun run = run_at(mapped, first);
        first = run.last;
        const std::size_t from = first_from(mapped, run, start);
        // A parameter without a change in this chunk takes no queue and is left out of the
        // returned count.
        if (from == run.last || mapped[from].sample >= end) {
            continue;
        }
        const auto taken = changes.take_next(mapped[run.first].parameter);
        if (!taken) {
            return std::unexpected(unavailable());
        }
        if (*taken == nullptr) {
            return std::unexpected(automation(AutomationError::queue_unavailable()));
        }
        ++filled;
        std::array<QueuePoint, kQueuePointCapacity> points;
        std::size_t count = 0;
        auto write = [&](std::uint64_t frame, double value) {
            // The chunk-end rule keeps a queue from filling up.
            if (count < points.size()) {
                points[count++] = QueuePoint{offset_in_chunk(frame, start), value};
            }
        };
        for (std::size_t i = from; i < run.last && mapped[i].sample < end; ++i) {
            if (needs_hold(mapped, run, i, start)) {
                write(mapped[i].sample - 1, mapped[i - 1].value);
            }
            write(mapped[i].sample, mapped[i].value);
        }
        if (!(*taken)->set_points(std::span(points).first(count))) {
            return std::unexpected(unavailable());
        }
    }
    return filled;
}

// The drain is emptied on every path, so edits left over after an error are discarded and do not
// reach a later chunk.
std::expected<void, HostError> place_edits(InputParameterChanges& changes, EditDrain& drain,
                                           const LaneSet& lanes,
                                           std::span<const MappedControllerChange> mapped,
                                           std::size_t chunk_length,
                                           std::size_t mapped_parameters) {
    const auto used = changes.in_use();
    if (!used) {
        drain.clear();
        return std::unexpected(unavailable());
    }
    std::size_t in_use = *used;
    // Lanes and mapped parameters raise the limit by their own number, so their queues do not eat
    // into the allowance for edits.
    const std::size_t limit =
        std::min(kEditQueueAllowance + lanes.size() + mapped_parameters, changes.capacity());
    // Stays at 0 for an empty chunk, so the clamp below has valid bounds. In a chunk of 64 frames,
    // offset 100 becomes 63 and -5 becomes 0.
    const std::int32_t last_offset = static_cast<std::int32_t>(std::min<std::size_t>(
        chunk_length == 0 ? 0 : chunk_length - 1, std::numeric_limits<std::int32_t>::max()));
    std::expected<void, HostError> result;
    for (const ParameterEdit& edit : drain.edits()) {
        // Lanes win over edits, and so do changes that set the parameter from frame 0. A parameter
        // first changed later can still be edited.
        if (lanes.has(edit.id) || has_change_at_first_frame(mapped, edit.id)) {
            continue;
        }
        const std::int32_t offset = std::clamp(edit.sample_offset, 0, last_offset);
        // Looking first lets several edits of one parameter share a queue, or join one filled from
        // mapped changes. Only a new queue counts against the limit, so edits after a dropped one
        // can still land.
        auto queue = changes.find(edit.id);
        if (queue && *queue == nullptr) {
            if (in_use >= limit) {
                continue;  // dropped
            }
            queue = changes.take_next(edit.id);
            ++in_use;
        }
        if (!queue || *queue == nullptr || !(*queue)->place_edit(offset, edit.value)) {
            result = std::unexpected(unavailable());
            break;
        }
    }
    drain.clear();
    return result;
}

}  // namespace vst3_host
