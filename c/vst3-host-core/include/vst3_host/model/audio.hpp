#pragma once
// What the player hands a hosted instance with every stereo block, what it
// gets back from the real-time entry, and the setup an instance is created
// and prepared with.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vst3_host/com/outputevents.hpp"
#include "vst3_host/runtime/automation.hpp"
#include "vst3_host/runtime/eventinput.hpp"
#include "vst3_host/runtime/topology.hpp"

namespace vst3_host {

enum class ProcessStatus : std::uint8_t { Processed = 0, Bypassed = 1, Busy = 2 };

namespace transport_states {
inline constexpr std::uint8_t kStopped = 0;
inline constexpr std::uint8_t kPlaying = 1;
inline constexpr std::uint8_t kNone = 2;   // no transport: defaults are sent
inline constexpr std::uint8_t kClock = 3;  // the context's clock is asked per chunk
}  // namespace transport_states

// The caller's transport at the first frame of a call.
struct TransportSnapshot {
    double sample_rate = 0.0;
    double tempo = 120.0;  // beats per minute
    std::int64_t position_samples = 0;
    double position_quarters = 0.0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::uint8_t state = transport_states::kNone;
};

// Given with every stereo call.
struct StereoProcessContext {
    std::span<const NoteInput> notes;
    AutomationLanes lanes = std::span<const AutomationLane>{};
    TransportSnapshot transport;
    ProcessClock* clock = nullptr;  // asked when the transport state is kClock
};

inline constexpr std::uint32_t kMinProcessBlock = 64;
inline constexpr std::uint32_t kMaxProcessBlock = 8192;

// How an instance is created and prepared.
struct InstanceSetup {
    double sample_rate = 48000.0;
    std::uint32_t max_block = 512;  // frames; clamped to 64..8192
    bool offline = false;           // offline processing mode instead of real-time
    std::optional<PlanarLayoutRequest> planar;
    StereoLayoutRequest stereo;
    std::optional<std::vector<std::uint32_t>> event_inputs;  // selected event input buses
    OutputCaptureConfig capture;                             // empty: no capture
};

}  // namespace vst3_host
