/*
 * Cuts single sections out of a song as songs of their own, resolves the band settings attached to
 * them, and captures their chart meters. Both extractors validate the song, find the section,
 * shift it to tick 0 and validate the result; extract_section_source also slices the meter and the
 * playback instructions. capture_section_chart_meters builds on that one: each section named in
 * the plan's settings is extracted, captured at its address in the song and stored under its key.
 */
#include "arranger/accompaniment/section_arrangement/sources.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "arranger/accompaniment/chart/meter_capture.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "arranger/style/style_id.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

constexpr std::uint32_t kInstructedSongSchema = 3;

std::expected<void, BandError> check_song(const sequencer::Song& song) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    return {};
}

}  // namespace

std::expected<sequencer::SongSection, BandError> find_song_section(const sequencer::Song& song,
                                                                   std::string_view id) {
    const auto found = std::ranges::find_if(
        song.sections, [&](const sequencer::SongSection& section) { return section.id == id; });
    if (found == song.sections.end()) {
        return std::unexpected(
            BandError::song_model("section band settings refer to a missing source"));
    }
    return *found;
}

// Clips each chord to the section and makes its start relative to it. In a section from 960 to
// 1920, a chord at 720 lasting 480 ends at 1200, so it becomes a chord at 0 lasting 240. Chords
// that only touch the section, or have no length, are dropped. The saturating sum stops an
// enormous length from wrapping.
std::vector<sequencer::SongChord> clip_section_chords(const sequencer::Song& song,
                                                      const sequencer::SongSection& section) {
    const std::uint64_t s = section.start_tick;
    const std::uint64_t e = section.end_tick;
    std::vector<sequencer::SongChord> clipped;
    for (const sequencer::SongChord& chord : song.chords) {
        const std::uint64_t end = std::min(base::sat_add(chord.start_tick, chord.length_ticks), e);
        const std::uint64_t start = std::max(chord.start_tick, s);
        if (start >= end) continue;
        sequencer::SongChord moved = chord;
        moved.start_tick = start - s;
        moved.length_ticks = end - start;
        clipped.push_back(std::move(moved));
    }
    return clipped;
}

// Needs a section whose end is not before its start, as the lengths are unsigned differences. Only
// sections, length and chords are rewritten; meter points and playback instructions remain the
// song's, at the song's ticks, until a caller replaces them.
sequencer::Song section_source_song(const sequencer::Song& song,
                                    const sequencer::SongSection& section) {
    sequencer::Song source = song;
    sequencer::SongSection moved = section;
    moved.start_tick = 0;
    moved.end_tick = section.end_tick - section.start_tick;
    source.sections = {std::move(moved)};
    source.length_ticks = section.end_tick - section.start_tick;
    source.chords = clip_section_chords(song, section);
    return source;
}

// The song's meter and playback instructions are carried over unsliced, so the second validation
// decides whether they fit the shortened song.
std::expected<sequencer::Song, BandError> extract_uniform_section_source(
    const sequencer::Song& song, std::string_view id) {
    if (auto valid = check_song(song); !valid) return std::unexpected(std::move(valid.error()));
    auto section = find_song_section(song, id);
    if (!section) return std::unexpected(std::move(section.error()));
    sequencer::Song source = section_source_song(song, *section);
    if (auto valid = check_song(source); !valid) return std::unexpected(std::move(valid.error()));
    return source;
}

std::expected<sequencer::Song, BandError> extract_section_source(const sequencer::Song& song,
                                                                 std::string_view id) {
    if (auto valid = check_song(song); !valid) return std::unexpected(std::move(valid.error()));
    auto section = find_song_section(song, id);
    if (!section) return std::unexpected(std::move(section.error()));
    sequencer::Song source = section_source_song(song, *section);

    // The slicing and clipping read the full song, because the section's ticks are song ticks
    // while the source has already been moved to 0.
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(BandError::song_model(std::move(clock.error())));
    auto slice = sequencer::slice_clock(*clock, section->start_tick, section->end_tick);
    if (!slice) return std::unexpected(BandError::song_model(slice.error().to_string()));
    // The window may start in another meter than the song: the source song
    // starts in the slice's meter, as a performed song does.
    source.time_signature = slice->points().front().time_signature;
    source.meter_points = sequencer::canonical_meter_points(*slice);

    auto instructions = sequencer::clip_playback_instructions(
        song.playback_instructions, song.length_ticks, section->start_tick, section->end_tick);
    if (!instructions) {
        return std::unexpected(BandError::song_model(instructions.error().to_string()));
    }
    source.playback_instructions = std::move(*instructions);
    // The schema copied from the song stays unless the section carries meter points or
    // instructions. It is set before the last check, which has to see the finished source.
    if (!source.meter_points.empty() || !source.playback_instructions.empty()) {
        source.schema = kInstructedSongSchema;
    }
    if (auto valid = check_song(source); !valid) return std::unexpected(std::move(valid.error()));
    return source;
}

// A manifest captured in the settings wins over the registry, and either one is validated before
// it is returned. The identity test uses the id exactly as the settings spell it, so a captured
// manifest of another style is rejected.
std::expected<StyleManifest, BandError> resolve_section_style(const SectionBandSettings& settings) {
    auto id = parse_style_id(settings.style_id);
    if (!id) return std::unexpected(BandError::style_error(std::move(id.error())));
    StyleManifest manifest;
    if (settings.manifest) {
        manifest = *settings.manifest;
    } else {
        auto registered = lookup_style(style_registry(), id->text());
        if (!registered)
            return std::unexpected(BandError::style_error(std::move(registered.error())));
        manifest = registered->get();
    }
    if (auto valid = validate_style_manifest(manifest); !valid) {
        return std::unexpected(BandError::style_error(std::move(valid.error())));
    }
    if (manifest.id.text() != settings.style_id) {
        return std::unexpected(
            BandError::options("section style identity must match its captured manifest"));
    }
    return manifest;
}

// Resolving the style is itself the check, and the manifest is dropped; extract_section_segment
// resolves it again when it needs one.
std::expected<void, BandError> validate_section_band_settings(const SectionBandSettings& settings) {
    if (auto options = validate_generation_options(settings.options); !options) {
        return std::unexpected(std::move(options.error()));
    }
    if (auto style = resolve_section_style(settings); !style) {
        return std::unexpected(std::move(style.error()));
    }
    return {};
}

// A kind other than NoStyle settles the family. Otherwise the style id is compared with each
// family's id, which needs the enum values to run from 0 to kStyleFamilyCount - 1, and an id that
// matches none falls back to Rock.
StyleFamily section_style_family(StyleKind kind, const SectionBandSettings& settings) {
    if (kind != StyleKind::NoStyle) return style_kind_family(kind);
    for (std::size_t i = 0; i < kStyleFamilyCount; ++i) {
        const auto family = static_cast<StyleFamily>(i);
        if (style_family_id(family) == settings.style_id) return family;
    }
    return StyleFamily::Rock;
}

std::expected<CapturedChartSource, BandError> capture_section_chart_meter(
    const sequencer::Song& source, std::uint64_t start, std::uint32_t revision,
    std::uint8_t pulse) {
    if (auto valid = check_song(source); !valid) return std::unexpected(std::move(valid.error()));
    // Compares the length with the room left above start, because start plus length could wrap
    // before it was tested.
    if (source.length_ticks > std::numeric_limits<std::uint64_t>::max() - start) {
        return std::unexpected(BandError::options("chart source address overflow"));
    }
    CapturedChartSource captured;
    captured.meter_points = source.meter_points;
    captured.meter_revision = revision;
    captured.pulse = pulse;
    // These two are addresses in the song, while the meter points above are copied from the source
    // unchanged.
    captured.start_tick = start;
    captured.end_tick = start + source.length_ticks;
    captured.numerator = source.time_signature.numerator;
    captured.denominator = source.time_signature.denominator;
    auto clock = captured_source_clock(captured, source.ticks_per_quarter);
    if (!clock) return std::unexpected(std::move(clock.error()));
    // The call needs somewhere to put this, but it is not kept; only whether the meters are
    // admitted matters here.
    std::uint64_t bars = 0;
    if (auto admitted = admit_clock_written_meters(*clock, revision, pulse, bars); !admitted) {
        return std::unexpected(std::move(admitted.error()));
    }
    return captured;
}

std::expected<ChartMeterCapture, BandError> capture_section_chart_meters(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const AccompanimentPlan& plan) {
    ChartMeterCapture capture;
    for (const auto& [key, settings] : plan.section_settings) {
        // Looked up separately from the extraction because the extracted source begins at 0 and no
        // longer tells where it sat in the song.
        auto section = find_song_section(song, key);
        if (!section) return std::unexpected(std::move(section.error()));
        auto source = extract_section_source(song, key);
        if (!source) return std::unexpected(std::move(source.error()));
        const std::optional<ChartPulse>& pulse = settings.options.chart_pulse;
        if (!pulse) {
            return std::unexpected(
                BandError::options("performed chart source is missing its explicit pulse policy"));
        }
        auto captured = capture_section_chart_meter(*source, section->start_tick, pulse->revision,
                                                    pulse->pulse);
        if (!captured) return std::unexpected(std::move(captured.error()));
        // The settings map is ordered by key bytes, so the sources are too.
        capture.sources.emplace(key, std::move(*captured));
    }
    // The overall points come from the performed song, whereas the entries in sources were cut
    // from the song passed in.
    capture.meter_points = performance.song.meter_points;
    capture.schema = kCaptureSchema;
    return capture;
}

// Missing points count as different even when the song has none itself. Sizes are compared first,
// so meter_points_equal is only given lists of equal length.
bool meter_points_differ(const std::optional<std::vector<sequencer::MeterPoint>>& points,
                         const sequencer::Song& song) {
    return !points || points->size() != song.meter_points.size() ||
           !sequencer::meter_points_equal(*points, song.meter_points);
}

}  // namespace arranger
