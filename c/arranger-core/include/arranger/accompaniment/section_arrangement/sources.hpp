#pragma once
// What a source section needs before it can be planned on its own: a song
// holding only that section, the validated style its band settings name, and
// on the chart-meter road the capture of its written meters.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/style/catalog.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {

// The first section, in song order, whose id is exactly `id`; else the song
// error "section band settings refer to a missing source".
std::expected<sequencer::SongSection, BandError> find_song_section(const sequencer::Song& song,
                                                                   std::string_view id);

// The chords overlapping the section, clipped to it and moved so that it
// starts at 0 (a chord whose end overflows lasts to the section's end);
// chords that only touch it are left out.
std::vector<sequencer::SongChord> clip_section_chords(const sequencer::Song& song,
                                                      const sequencer::SongSection& section);

// The song with only `section`, moved to 0, its length and its clipped
// chords; everything else, meter points and instructions included, copied.
// No checks.
sequencer::Song section_source_song(const sequencer::Song& song,
                                    const sequencer::SongSection& section);

// The validated source song of section `id` of a validated song, meter
// points and instructions copied unchanged.
std::expected<sequencer::Song, BandError> extract_uniform_section_source(
    const sequencer::Song& song, std::string_view id);

// The validated source song of section `id` with the song's meters and
// instructions of its window: the slice of the song's clock gives the
// initial meter and the (canonical) meter points, the instructions are
// clipped to the window, and the schema is 3 when either list is not empty.
std::expected<sequencer::Song, BandError> extract_section_source(const sequencer::Song& song,
                                                                 std::string_view id);

// A new copy of the section's manifest (the captured one, else the
// registry's), validated and carrying exactly the settings' style id ("section
// style identity must match its captured manifest").
std::expected<StyleManifest, BandError> resolve_section_style(const SectionBandSettings& settings);

// The options, then the style.
std::expected<void, BandError> validate_section_band_settings(const SectionBandSettings& settings);

// The kind's family; for the legacy kind the family named exactly by the
// settings' style id, else the first family.
StyleFamily section_style_family(StyleKind kind, const SectionBandSettings& settings);

// The section's written meters at `start` in the canonical song, admitted
// under the revision and pulse ("chart source address overflow" when the
// window's end does not fit).
std::expected<CapturedChartSource, BandError> capture_section_chart_meter(
    const sequencer::Song& source, std::uint64_t start, std::uint32_t revision, std::uint8_t pulse);

// One captured source per section-settings entry, in key order, and the
// performed song's meter points. Every entry needs a chart pulse ("performed
// chart source is missing its explicit pulse policy").
std::expected<ChartMeterCapture, BandError> capture_section_chart_meters(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const AccompanimentPlan& plan);

// True when the list is absent or differs from the song's meter points.
bool meter_points_differ(const std::optional<std::vector<sequencer::MeterPoint>>& points,
                         const sequencer::Song& song);

}  // namespace arranger
