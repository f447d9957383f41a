#pragma once
// The accompaniment plan: one song's bass and drum events on one tick
// timeline, the options and style they were made with, and the captures that
// later re-generations must keep.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "arranger/accompaniment/band/captures.hpp"
#include "arranger/accompaniment/band/error.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/comp/keys/part.hpp"
#include "arranger/style/manifest.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/meter.hpp"
#include "sequencer/timing/entry/clock.hpp"
#include "sequencer/timing/instructions.hpp"

namespace sequencer {
struct Song;
struct PerformedPart;
}  // namespace sequencer

namespace arranger {

// Role byte of an event whose tick lies in no section.
inline constexpr std::uint8_t kNoSectionRole = 10;

// One drum stroke.
struct DrumEvent {
    std::optional<std::string> chord_id;    // song chord holding the tick
    std::optional<std::string> section_id;  // song section holding the tick
    std::uint64_t tick = 0;
    std::uint64_t duration_ticks = 1;  // nonzero
    std::uint8_t accent = 0;
    std::uint8_t fill = 0;  // set for strokes of a fill
    // 0 plain, 1 ghost, 2 accented, 3 and 4 side stick, 5 bell, 6 choke.
    std::uint8_t articulation = sequencer::kArticulationPlain;
    sequencer::DrumPiece piece = sequencer::DrumPiece::Kick;
    std::uint8_t section_role = kNoSectionRole;
    // 1..=127. Only a choke (articulation 6) may carry 0; the kit-limit and
    // rhythm-control checks enforce it.
    std::uint8_t velocity = 100;

    bool operator==(const DrumEvent&) const = default;
};

// One bass note, or a rest when it has no pitch.
struct BassEvent {
    std::optional<std::string> chord_id;
    std::optional<std::string> section_id;
    std::uint64_t tick = 0;
    std::uint64_t duration_ticks = 1;   // nonzero
    std::optional<std::uint8_t> pitch;  // MIDI note
    std::uint8_t accent = 0;
    std::uint8_t role = 0;  // note role of the bass generators
    std::uint8_t articulation = 0;
    std::uint8_t section_role = kNoSectionRole;
    // 1..=127 as generated; an event sounds only with a pitch and a nonzero velocity.
    std::uint8_t velocity = 100;

    bool operator==(const BassEvent&) const = default;
};

// Most characters of an occurrence's texts; most repeat index.
inline constexpr std::size_t kMaxOccurrenceTextLength = 256;
inline constexpr std::uint16_t kMaxRepeatIndex = 31;

// One performed part of the song form.
struct SectionOccurrence {
    std::string occurrence_id;   // 1..=256 characters
    std::string source_section;  // source section id; 1..=256 characters
    // The source section's span in the written song; end > start.
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    // This occurrence's span on the plan timeline.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint16_t repeat_index = 0;  // 0..=31

    bool operator==(const SectionOccurrence&) const = default;
};

// The occurrence of a compiled performance's part: step id, section id,
// source window, performance window and repetition. A repetition above 31
// fails with the song-model error "section occurrence repeat index {} must be
// in 0..=31".
std::expected<SectionOccurrence, BandError> section_occurrence_from_part(
    const sequencer::PerformedPart& part);
std::expected<std::vector<SectionOccurrence>, BandError> section_occurrences_from_parts(
    std::span<const sequencer::PerformedPart> parts);

// Most occurrences of a keyboard source map.
inline constexpr std::size_t kMaxKeyboardOccurrences = 512;

// Source section name to the keyboard part composed on that section.
using KeyboardSources = std::map<std::string, KeyboardPart, std::less<>>;

// The plan's keyboard: one part per source section, laid out along the
// performance by its occurrences (see project_keys_part).
struct KeyboardSourceMap {
    std::vector<SectionOccurrence> occurrences;  // 1..=512
    // The comping lane's playback instructions on the performance timeline.
    std::vector<sequencer::PlaybackInstruction> controls;
    // Each part's length is the recorded length of its source section;
    // 1..=(number of occurrences) entries.
    KeyboardSources sources;
    std::uint64_t length_ticks = 0;
    // The plan's own schema while the map is installed.
    std::uint32_t schema_version = 1;
    std::uint16_t ticks_per_quarter = 960;

    bool operator==(const KeyboardSourceMap&) const = default;
};

// The bass and drum seeds of a part of the song.
struct PartSeeds {
    std::uint64_t bass_seed = 0;
    std::uint64_t drum_seed = 0;

    bool operator==(const PartSeeds&) const = default;
};

inline constexpr std::size_t kMaxSampledSections = 512;

// Seeds captured for locked re-generation.
struct SampledSeeds {
    std::uint64_t bass_seed = 0;
    std::uint64_t drum_seed = 0;
    // Source section name to its pair; at most 512 entries.
    std::map<std::string, PartSeeds, std::less<>> per_section;
    std::uint32_t revision = 1;

    bool operator==(const SampledSeeds&) const = default;
};

// The schema word of a plan (see the schema rule of the plan validation).
inline constexpr std::uint32_t kMinPlanSchema = 1;
inline constexpr std::uint32_t kMaxPlanSchema = 6;
inline constexpr std::uint32_t kKeyboardPlanSchema = 7;

struct AccompanimentPlan {
    // 1..=6; 4 for practice plans and captured seeds, 5 with a rhythm
    // capture, 6 with a chart capture, 3 only with a captured guitar.
    std::uint32_t schema_version = 1;
    float tempo_bpm = 120.0f;  // finite, 20..=320
    sequencer::TimeSignature time_signature;
    std::uint16_t ticks_per_quarter = 960;  // 24..=9600
    std::uint64_t length_ticks = 0;         // nonzero; every event ends at or before it
    std::vector<BassEvent> bass_events;     // ordered by tick
    std::vector<DrumEvent> drum_events;     // ordered by tick
    // Notes for the player made while composing.
    std::vector<std::string> notices;
    // The performed parts of the song form; empty for a whole-song plan.
    std::vector<SectionOccurrence> occurrences;
    // The normalized options the plan was made with.
    GenerationOptions options;
    // Per-section style and options of a section-planned plan.
    SectionSettingsMap section_settings;
    // Per-section sampled-performance law revision 0..=3.
    std::map<std::string, std::uint32_t, std::less<>> sampled_laws;
    // Sampled-performance revision 1..=3 of catalog-recipe plans.
    std::optional<std::uint32_t> sampled_revision;
    std::optional<SampledSeeds> sampled_seeds;
    std::optional<std::string> style_id;
    std::optional<StyleManifest> style_manifest;
    std::optional<TimbreProfile> timbre;
    std::uint8_t style_family = 0;
    // Present only when the guitar part was captured.
    std::optional<CapturedGuitarPart> guitar_capture;
    // Present only for chart-meter plans.
    std::optional<ChartMeterCapture> chart_capture;
    // Present exactly when a keyboard part is enabled somewhere in the plan;
    // `schema_version` is then 7 and the plan's schema is the map's.
    std::optional<KeyboardSourceMap> keyboard;

    // Field by field; a NaN never compares equal.
    bool operator==(const AccompanimentPlan&) const = default;
};

// The first n elements of both lists agree field by field. Callers compare
// the lengths first; n beyond either list gives false.
bool sections_equal(std::span<const SectionOccurrence> a, std::span<const SectionOccurrence> b,
                    std::size_t n);
bool drum_events_equal(std::span<const DrumEvent> a, std::span<const DrumEvent> b, std::size_t n);
bool bass_events_equal(std::span<const BassEvent> a, std::span<const BassEvent> b, std::size_t n);

// The seeds that vary the bass and drum parts of one source section: those of
// the section's settings entry (else the plan's options) plus the part
// offsets, wrapping; a captured pair for the section replaces both.
PartSeeds section_part_seeds(const AccompanimentPlan& plan, std::string_view source_section);

// The result with a timing error replaced by its display text.
template <typename T>
std::expected<T, std::string> clock_error_to_message(
    std::expected<T, sequencer::TimingError> result) {
    if (!result) return std::unexpected(result.error().to_string());
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

// A chord of the song in seconds.
struct MeasureChord {
    std::string symbol;
    float start_seconds = 0.0f;
    float end_seconds = 0.0f;

    bool operator==(const MeasureChord&) const = default;
};

// Seconds at `tick` on the song's constant tempo: tick / ticks per quarter x
// 60 / tempo, in double precision. Chord and section spans store it as float.
double song_tick_seconds(const sequencer::Song& song, std::uint64_t tick) noexcept;

// The song's chord at `index` (which must name one): its symbol and its start
// and end (start + length, saturating) as tick / ticks per quarter x 60 /
// tempo, computed in double precision.
MeasureChord chord_time_span(const sequencer::Song& song, std::size_t index);

}  // namespace arranger
