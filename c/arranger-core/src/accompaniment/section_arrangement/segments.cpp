/*
 * Checks how a plan's events lie over its section occurrences and cuts single occurrences out as
 * plans of their own. validate_section_arrangement_mapping first establishes that the occurrences
 * are ordered, inside the plan and as long as their sources, then tests the bass and drum events
 * against them. extract_section_segment copies one occurrence, moves it to tick 0, applies its
 * section's own style and options, and validates the result. next_section_segment walks the plan
 * and hands out one such segment per distinct source section.
 */
#include "arranger/accompaniment/section_arrangement/segments.hpp"

#include <algorithm>
#include <utility>

#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"
#include "arranger/accompaniment/section_arrangement/chord_labels.hpp"
#include "arranger/accompaniment/section_arrangement/note_counts.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "base/numeric.hpp"
#include "base/text.hpp"

namespace arranger {
namespace {

constexpr char kMapping[] = "invalid section arrangement mapping";
constexpr char kSpan[] = "invalid section arrangement span";
constexpr char kEscapes[] = "event escapes its section arrangement";
constexpr char kKeyboardSegment[] = "keyboard segment extraction requires its source projection";
constexpr char kGuitarSegment[] =
    "guitar segment extraction requires its captured canonical source and shared performer "
    "projection";
constexpr char kRhythmSegment[] =
    "controlled rhythm extraction needs its performed source/envelope projection";
constexpr char kSegmentBounds[] = "invalid arrangement segment bounds";

constexpr std::uint32_t kMinSectionedSchema = 2;
// extract_section_segment starts from the plain segment schema. A chart capture changes it to the
// chart one, and slow practice to the practice one only when there is no chart capture.
constexpr std::uint32_t kSegmentSchema = 1;
constexpr std::uint32_t kPracticeSegmentSchema = 4;
constexpr std::uint32_t kChartSegmentSchema = 6;

// Length is counted in scalars rather than bytes, and text that yields no count fails just as
// empty or overlong text does.
bool text_fits(std::string_view text) {
    const auto count = base::count_scalars(text);
    return count && *count >= 1 && *count <= kMaxOccurrenceTextLength;
}

// The occurrence holding the tick: occurrences are ordered and do not
// overlap, so only the last one starting at or before it can.
template <typename Event>
bool event_inside(std::span<const SectionOccurrence> occurrences, const Event& event,
                  bool open_end) {
    // With occurrences 0 to 100 and 100 to 200, an event at tick 100 belongs to the second. One at
    // 90 lasting 20 fails because 110 passes the end, unless open_end waives the duration test.
    // The saturating sum keeps a huge duration from wrapping to a small tick and passing.
    auto after = std::ranges::upper_bound(occurrences, event.tick, {}, &SectionOccurrence::start);
    if (after == occurrences.begin()) return false;
    const SectionOccurrence& occurrence = *std::prev(after);
    if (event.tick >= occurrence.end) return false;
    return open_end || occurrence.end >= base::sat_add(event.tick, event.duration_ticks);
}

// Expects events that start inside the occurrence, since the unsigned subtraction would wrap for
// earlier ones. The tick moves first because the clipping uses its new value: in an occurrence
// from 960 to 1920, an event at 1800 lasting 240 moves to 840 and is cut to 120.
template <typename Event>
void rebase_events(std::vector<Event>& events, const SectionOccurrence& occurrence,
                   std::uint64_t length) {
    for (Event& event : events) {
        event.tick -= occurrence.start;
        event.duration_ticks = std::min(event.duration_ticks, length - event.tick);
        event.section_id = occurrence.source_section;
        event.chord_id = strip_performance_chord_label(event.chord_id, occurrence);
    }
}

// Only the start tick decides. A note begun before the window is left out even if it still sounds
// inside, and one running past the end keeps its full length until rebase_events cuts it.
template <typename Event>
std::vector<Event> events_in_window(const std::vector<Event>& events, std::uint64_t start,
                                    std::uint64_t end) {
    std::vector<Event> kept;
    for (const Event& event : events) {
        if (start <= event.tick && event.tick < end) kept.push_back(event);
    }
    return kept;
}

}  // namespace

// A plan with neither settings nor occurrences passes at once. Having just one of the two is
// rejected, since occurrences may not be empty and each must find its source section in the
// settings.
std::expected<void, BandError> validate_section_arrangement_mapping(const AccompanimentPlan& plan) {
    if (plan.section_settings.empty() && plan.occurrences.empty()) return {};
    if (auto counts = check_total_note_count(plan.bass_events.size(), plan.drum_events.size());
        !counts) {
        return counts;
    }
    if (effective_plan_schema(plan) < kMinSectionedSchema ||
        plan.section_settings.size() > kMaxCapturedSources || plan.occurrences.empty() ||
        plan.occurrences.size() > kMaxCapturedSources) {
        return std::unexpected(BandError::song_model(kMapping));
    }
    for (const auto& [name, settings] : plan.section_settings) {
        if (auto valid = validate_section_band_settings(settings); !valid) return valid;
    }
    std::uint64_t previous_end = 0;
    for (const SectionOccurrence& occurrence : plan.occurrences) {
        // Occurrences may leave gaps but not overlap, and must be exactly as long as their source
        // span. Both start-before-end tests precede the length comparison, so its subtractions
        // cannot wrap.
        const bool fits =
            text_fits(occurrence.source_section) && text_fits(occurrence.occurrence_id) &&
            occurrence.repeat_index <= kMaxRepeatIndex &&
            occurrence.source_start < occurrence.source_end && occurrence.start >= previous_end &&
            occurrence.start < occurrence.end && occurrence.end <= plan.length_ticks &&
            occurrence.end - occurrence.start == occurrence.source_end - occurrence.source_start &&
            plan.section_settings.contains(occurrence.source_section);
        if (!fits) return std::unexpected(BandError::song_model(kSpan));
        previous_end = occurrence.end;
    }
    const bool open_end = plan.rhythm_capture.has_value();
    const auto inside = [&](const auto& event) {
        return event_inside(std::span<const SectionOccurrence>(plan.occurrences), event, open_end);
    };
    // Must follow the occurrence loop, because event_inside relies on the order that loop has
    // established.
    if (!std::ranges::all_of(plan.bass_events, inside) ||
        !std::ranges::all_of(plan.drum_events, inside)) {
        return std::unexpected(BandError::song_model(kEscapes));
    }
    return {};
}

// Plan-wide values are copied first and then overridden if the source section has a settings
// entry. Plans with a keyboard part, guitar capture or rhythm capture are refused up front,
// because the copy below does not carry those over.
std::expected<AccompanimentPlan, BandError> extract_section_segment(
    const AccompanimentPlan& plan, const SectionOccurrence& occurrence) {
    if (plan.keyboard) return std::unexpected(BandError::options(kKeyboardSegment));
    if (plan.guitar_capture) return std::unexpected(BandError::options(kGuitarSegment));
    if (plan.rhythm_capture) return std::unexpected(BandError::options(kRhythmSegment));
    if (occurrence.end <= occurrence.start || occurrence.end > plan.length_ticks) {
        return std::unexpected(BandError::song_model(kSegmentBounds));
    }
    AccompanimentPlan segment;
    segment.style_family = plan.style_family;
    segment.style_id = plan.style_id;
    segment.style_manifest = plan.style_manifest;
    segment.sampled_revision = plan.sampled_revision;
    segment.tempo_bpm = plan.tempo_bpm;
    segment.time_signature = plan.time_signature;
    segment.ticks_per_quarter = plan.ticks_per_quarter;
    segment.options = plan.options;
    segment.timbre = plan.timbre;
    segment.bass_events = events_in_window(plan.bass_events, occurrence.start, occurrence.end);
    segment.drum_events = events_in_window(plan.drum_events, occurrence.start, occurrence.end);
    segment.length_ticks = occurrence.end - occurrence.start;
    segment.schema_version = kSegmentSchema;

    const std::string& key = occurrence.source_section;
    if (const auto entry = plan.section_settings.find(key); entry != plan.section_settings.end()) {
        const SectionBandSettings& settings = entry->second;
        auto manifest = resolve_section_style(settings);
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        segment.timbre = manifest->timbre;
        segment.style_id = settings.style_id;
        segment.options = settings.options;
        segment.style_family =
            static_cast<std::uint8_t>(section_style_family(manifest->catalog_recipe, settings));
        // An entry in sampled_laws decides alone, with 0 meaning no revision. Without one, the
        // plan's revision stays only if natural_band_catalog_id accepts the section's manifest;
        // otherwise the value copied earlier is cleared.
        if (const auto law = plan.sampled_laws.find(key); law != plan.sampled_laws.end()) {
            segment.sampled_revision =
                law->second != 0 ? std::optional<std::uint32_t>(law->second) : std::nullopt;
        } else if (plan.sampled_revision && natural_band_catalog_id(*manifest)) {
            segment.sampled_revision = plan.sampled_revision;
        } else {
            segment.sampled_revision.reset();
        }
        // Moved last, because the timbre, family and revision choices above still read the
        // manifest.
        segment.style_manifest = std::move(*manifest);
    }
    // The clock is built for the whole plan and then sliced in plan ticks, so the segment's time
    // signature and meter points come from the slice and replace the plan's.
    if (plan.chart_capture) {
        auto primary = capture_primary_clock(*plan.chart_capture, plan);
        if (!primary) return std::unexpected(std::move(primary.error()));
        auto slice = sequencer::slice_clock(*primary, occurrence.start, occurrence.end);
        if (!slice) return std::unexpected(BandError::song_model(slice.error().to_string()));
        segment.time_signature = slice->time_signature();
        segment.chart_capture = ChartMeterCapture{
            .meter_points = sequencer::canonical_meter_points(*slice),
            .sources = {},
            .schema = plan.chart_capture->schema,
        };
        segment.schema_version = kChartSegmentSchema;
    }
    rebase_events(segment.bass_events, occurrence, segment.length_ticks);
    rebase_events(segment.drum_events, occurrence, segment.length_ticks);
    if (segment.options.slow_practice && !segment.chart_capture) {
        segment.schema_version = kPracticeSegmentSchema;
    }
    if (auto valid = validate_accompaniment_plan(segment); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return segment;
}

// The position advances and the source is recorded before extraction, so a section that failed is
// not tried again on the next call. Occurrences A B A C give segments for A, B and C, then
// nullopt. The plan's occurrences must not change between calls, since walk.next is an index into
// them.
std::optional<std::expected<AccompanimentPlan, std::string>> next_section_segment(
    SectionSegmentWalk& walk) {
    const std::vector<SectionOccurrence>& occurrences = walk.plan->occurrences;
    while (walk.next < occurrences.size()) {
        const SectionOccurrence& occurrence = occurrences[walk.next++];
        if (!walk.seen.insert(occurrence.source_section).second) continue;
        auto segment = extract_section_segment(*walk.plan, occurrence);
        if (!segment) return std::unexpected(segment.error().to_string());
        return std::move(*segment);
    }
    return std::nullopt;
}

}  // namespace arranger
