#pragma once
// Records a plan carries to prove what it was composed from: the band settings
// of each source section, the chart-meter capture and the captured guitar.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/strum/planner/model.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/model/meter.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// Most entries of a section settings map and of a chart capture's sources.
inline constexpr std::size_t kMaxCapturedSources = 512;

// The only layout revision accepted for capture records.
inline constexpr std::uint32_t kCaptureSchema = 1;

// The band settings of one source section.
struct SectionBandSettings {
    // Parsed as a style id when the style is resolved.
    std::string style_id;
    // The manifest captured for the section; absent: look the id up.
    std::optional<StyleManifest> manifest;
    GenerationOptions options;

    bool operator==(const SectionBandSettings&) const = default;
};

// Source key (section id, ordered by bytes) to its settings; at most 512.
using SectionSettingsMap = std::map<std::string, SectionBandSettings, std::less<>>;

// One canonical source section of a chart-meter plan.
struct CapturedChartSource {
    // The source's own meter map, ticks counted from the source's start.
    std::vector<sequencer::MeterPoint> meter_points;
    std::uint32_t meter_revision = 1;
    std::uint8_t pulse = 0;  // 0 even eighths, 1 triplet
    // The source's window in the canonical song; start < end.
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;
    // The source's initial time signature.
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const CapturedChartSource&) const = default;
};

// The chart-meter capture of a plan of schema 6.
struct ChartMeterCapture {
    // The performed song's meter map when the capture was attached.
    std::vector<sequencer::MeterPoint> meter_points;
    // One entry per canonical source the performance plays; at most 512.
    std::map<std::string, CapturedChartSource, std::less<>> sources;
    std::uint32_t schema = kCaptureSchema;

    bool operator==(const ChartMeterCapture&) const = default;
};

// One captured guitar source, kept per source key by the band composer.
struct CapturedGuitarSource {
    // The admitted score of the source; absent for a disabled source.
    std::optional<GuitarScore> score;
    // The options as normalised for this source; absent for a disabled source
    // (one without guitar options).
    std::optional<GuitarOptions> options;
    // The section of the written song the source covers; end exclusive.
    std::uint64_t window_start_tick = 0;
    std::uint64_t window_end_tick = 0;

    bool operator==(const CapturedGuitarSource&) const = default;
};

// A source score handed to the performed-guitar assembly and the boundary
// admission: disabled (no score), or an admitted score with its window. The
// score's own timeline starts at 0 at the window start.
struct CapturedSourceScore {
    std::optional<GuitarScore> score;
    std::uint64_t window_start_tick = 0;
    std::uint64_t window_end_tick = 0;

    bool operator==(const CapturedSourceScore&) const = default;
};

// Source key (section id, ordered by bytes) to its captured guitar.
using CapturedGuitarSources = std::map<std::string, CapturedGuitarSource, std::less<>>;

// Most performed segments of a captured guitar part.
inline constexpr std::size_t kMaxCapturedGuitarSegments = 512;

// Capture revisions of a captured guitar part: 1 to 4; 3 marks a chart-pulse
// capture, 4 one with played control entries.
inline constexpr std::uint32_t kGuitarCaptureChartPulse = 3;
inline constexpr std::uint32_t kGuitarCaptureControlled = 4;

// The captured guitar of a plan.
struct CapturedGuitarPart {
    // The performed guitar of the whole performance.
    GuitarScore score;
    // The compiled performance's parts in performed order; 1..=512.
    std::vector<sequencer::PerformedPart> segments;
    // The canonical sources; at least one.
    CapturedGuitarSources sources;
    std::uint32_t revision = 1;  // 1..=4
    bool controlled = false;     // set exactly when the revision is 4

    bool operator==(const CapturedGuitarPart&) const = default;
};

}  // namespace arranger
