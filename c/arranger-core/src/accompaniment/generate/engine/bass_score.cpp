/*
 * Builds the bass part of a plan. Styles with a catalog recipe are composed on a small-meter
 * clock. The others get a line in seconds from one of two composers, which is converted to ticked
 * events and then refined step by step. Both results pass through placement, and catalog lines are
 * then fitted to the playing limits at the given tempo ceiling.
 */
#include "arranger/accompaniment/generate/engine/bass_score.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <utility>

#include "arranger/accompaniment/generate/catalog_composition/bass.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/bass_embellish.hpp"
#include "arranger/accompaniment/generate/engine/bass_input.hpp"
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "arranger/accompaniment/generate/engine/bass_vary.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/phrase/answer.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/bassline/controls.hpp"
#include "arranger/bassline/jazz/walking.hpp"
#include "arranger/bassline/line.hpp"
#include "arranger/bassline/lines/line_bass.hpp"
#include "arranger/style/bass_pattern.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// Indexed by the pattern byte.
constexpr std::array<BassPatternShaping, 8> kPatternShaping{{
    {0.18, 0.14},  // neutral
    {0.22, 0.16},  // rock_eighth_drive
    {0.32, 0.24},  // funk_octave_ghost
    {0.16, 0.08},  // walking_jazz
    {0.22, 0.20},  // metal_low_pedal
    {0.18, 0.14},  // pop_pocket
    {0.18, 0.12},  // country_two_beat
    {0.16, 0.08},  // jazz_walking
}};

}  // namespace

// A pattern byte beyond the table gets the neutral row.
BassPatternShaping bass_pattern_shaping(BassPattern pattern) noexcept {
    const auto index = static_cast<std::size_t>(pattern);
    return index < kPatternShaping.size() ? kPatternShaping[index] : kPatternShaping[0];
}

// Zero, negative and non-finite times map to tick 0, and later ones are held at the song's length.
// At 120 beats per minute and 480 ticks per quarter, 0.5 seconds is one quarter, so tick 480.
std::uint64_t seconds_to_song_tick(const sequencer::Song& song, double seconds) noexcept {
    if (!std::isfinite(seconds) || !(seconds > 0.0)) return 0;
    const double ticks = static_cast<double>(song.ticks_per_quarter) *
                         (static_cast<double>(song.tempo_bpm) * seconds / 60.0);
    return std::min(base::round_sat<std::uint64_t>(ticks), song.length_ticks);
}

}  // namespace arranger

namespace arranger {
namespace {

BassLineControls legacy_bass_controls(const sequencer::Song& song, const GrooveSettings& settings,
                                      const GenerationOptions& bass_policy) {
    const BassPattern pattern = settings.engine.bass_pattern;
    BassLineControls controls = lookup_bass_pattern(static_cast<std::uint8_t>(pattern));
    // One constant tempo serves the whole line, which matches the conversion back to ticks in
    // seconds_to_song_tick.
    controls.clock_kind = BassLineControls::kConstantClock;
    controls.tempo = song.tempo_bpm;
    controls.groove_feel_kind = settings.feel.kind;
    controls.groove_feel_ratio = settings.feel.ratio;
    // The comparison is false for NaN as well as for negatives, so both become zero. The level
    // below is guarded in the same way.
    controls.swing = settings.swing >= 0.0f ? std::min(settings.swing, 0.45f) : 0.0f;
    controls.time_signature_numerator = song.time_signature.numerator;
    controls.time_signature_denominator = song.time_signature.denominator;
    const float level = bass_pattern_row(pattern).level * settings.engine.bass_intensity;
    controls.level = level >= 0.0f ? std::min(level, 1.25f) : 0.0f;
    // The jazz_walking pattern asks for 1 subdivision only with variation on and a phrase recipe
    // other than 12 or 13, and walking_jazz uses 1 regardless. Other patterns take the engine's
    // first entry, halved when variation is off and kept at 1 or more: 4 becomes 2, and 1 becomes
    // 0 and then 1.
    if (pattern == BassPattern::jazz_walking) {
        const bool quarters = bass_policy.bass_variation != 0 && settings.phrase_recipe != 12 &&
                              settings.phrase_recipe != 13;
        controls.subdivisions = quarters ? 1 : 0;
    } else if (pattern == BassPattern::walking_jazz) {
        controls.subdivisions = 1;
    } else {
        std::uint8_t subdivisions = settings.engine.subdivisions[0];
        if (bass_policy.bass_variation == 0) subdivisions = subdivisions / 2;
        controls.subdivisions = std::max<std::uint8_t>(subdivisions, 1);
    }
    return controls;
}

// One generated note as a ticked event (steps a to g of the conversion).
BassEvent legacy_bass_event(const sequencer::Song& song, const BassLineNote& note,
                            const BassPatternShaping& shaping, float intensity) {
    const std::uint64_t len = song.length_ticks;
    // Pulls a note at or past the end back to the last tick, so each event starts inside the song.
    // The length must be above zero, because len - 1 is unsigned.
    const std::uint64_t start = std::min(seconds_to_song_tick(song, note.start), len - 1);
    // Guarantees at least one tick even when start and end round to the same tick.
    const std::uint64_t end =
        std::min(std::max(start + 1, seconds_to_song_tick(song, note.end)), len);
    const sequencer::SongChord* chord = song_chord_at(song, start);
    const sequencer::SongSection* section = song_section_at(song, start);
    const std::uint64_t chord_end = chord != nullptr ? song_chord_end(*chord) : len;

    BassEvent e;
    if (chord != nullptr) e.chord_id = chord->id;
    if (section != nullptr) e.section_id = section->id;
    e.tick = start;
    // At full intensity the length is kept. A shrink of 0.22 at intensity 0.5 gives 0.89, so 240
    // ticks become 214.
    const float factor = 1.0f - static_cast<float>(shaping.length_shrink) * (1.0f - intensity);
    const std::uint64_t kept =
        std::max<std::uint64_t>(base::round_sat<std::uint64_t>(static_cast<double>(end - start) *
                                                               static_cast<double>(factor)),
                                1);
    // The shortened note is also cut at the end of the chord it starts in, but keeps at least one
    // tick.
    e.duration_ticks = std::min(kept, std::max<std::uint64_t>(base::sat_sub(chord_end, start), 1));
    // A note without a position leaves the pitch empty.
    if (has_bass_position(note.position)) {
        e.pitch =
            static_cast<std::uint8_t>(std::min<std::uint16_t>(note.position.pitch.midi_note, 127));
    }
    e.section_role = section != nullptr ? section->kind : kNoSectionRole;
    const std::uint8_t level = drum_level_byte(static_cast<double>(note.level));
    // Section scaling acts on the byte level first; intensity and accent are applied to its
    // result.
    const std::uint8_t scaled = scale_velocity_for_section(level, e.section_role);
    const float a = static_cast<float>(shaping.accent_spread);
    // At intensity 0.5 accents make no difference. Above it accented notes gain and the others
    // lose half as much; below it the signs swap. With a spread of 0.16 at full intensity the
    // factors are 1.08 and 0.96, so a scaled level of 100 becomes 108 or 96.
    const float spread = note.accent != 0 ? a * (intensity - 0.5f) : -0.5f * a * (intensity - 0.5f);
    const float velocity =
        static_cast<float>(scaled) * (0.4f + 0.6f * std::sqrt(intensity)) * (1.0f + spread);
    e.velocity = static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(base::round_sat<std::int64_t>(velocity), 1, 127));
    e.accent = note.accent;
    e.role = note.role;
    e.articulation = static_cast<std::uint8_t>(note.articulation);
    return e;
}

}  // namespace

// Moves an approach note to the semitone below or above the root that follows it, whichever is
// nearer to its present pitch. It looks at neighbouring pairs, so the events must be sorted by
// tick.
void aim_chromatic_approaches(std::vector<BassEvent>& events) {
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        BassEvent& e = events[i];
        const BassEvent& next = events[i + 1];
        if (e.role != kBassRoleApproach || next.role != kBassRoleRoot) continue;
        if (!e.pitch || !next.pitch) continue;
        const std::uint64_t gap = base::sat_sub(next.tick, base::sat_add(e.tick, e.duration_ticks));
        // A long rest breaks the approach. A note of 100 ticks is still aimed across a gap of up
        // to 52.
        if (gap > e.duration_ticks / 2 + 2) continue;
        const int current = *e.pitch;
        const int target = *next.pitch;
        std::optional<int> best;
        for (const int candidate : {target - 1, target + 1}) {
            if (candidate < 0 || candidate > 127) continue;
            // The strict comparison keeps the lower neighbour on a tie.
            if (!best || std::abs(candidate - current) < std::abs(*best - current))
                best = candidate;
        }
        if (best) e.pitch = static_cast<std::uint8_t>(*best);
    }
}

std::vector<BassEvent> bass_line_events(const sequencer::Song& song, const BassLine& line,
                                        const BassPatternShaping& shaping, float intensity) {
    std::vector<BassEvent> events;
    events.reserve(line.notes.size());
    for (const BassLineNote& note : line.notes) {
        events.push_back(legacy_bass_event(song, note, shaping, intensity));
    }
    // The later steps rely on tick order, in particular the pairing of neighbours in
    // aim_chromatic_approaches.
    sort_bass_events_by_tick_pitch(events);
    return events;
}

namespace {

// Runs the steps in a fixed order: compose, convert, aim approaches, vary, embellish, answer. Each
// one works on the list the previous one left, so embellishment takes its models from the varied
// line.
std::expected<std::vector<BassEvent>, BandError> legacy_bass_line(
    const sequencer::Song& song, const std::vector<std::uint64_t>& chord_positions,
    const GrooveSettings& settings, const GenerationOptions& bass_policy) {
    BassInput input = bass_input_measures(song, chord_positions);
    const BassLineControls controls = legacy_bass_controls(song, settings, bass_policy);
    const bool walking = settings.engine.bass_pattern == BassPattern::jazz_walking;
    // Just one branch of the conditional runs, so the input is moved once.
    std::expected<BassLine, BassLineError> line =
        walking ? compose_walking_bass(std::move(input), controls, bass_policy.seed)
                : compose_line_bass(std::move(input), controls);
    if (!line) return std::unexpected(BandError::bass_line(line.error()));

    std::vector<BassEvent> events = bass_line_events(
        song, *line, bass_pattern_shaping(settings.engine.bass_pattern), bass_policy.intensity);
    // Walking lines skip aiming and variation and keep the pitches their composer chose until the
    // later steps.
    if (!walking) aim_chromatic_approaches(events);
    // Variation is also skipped when the style has a phrase recipe.
    if (!walking && settings.phrase_recipe == kNoPhraseRecipe) {
        const GenerationOptions copy = bass_policy;
        vary_bass(song, settings, copy, events);
    }
    // Extra notes are reserved for variation level 2.
    if (bass_policy.bass_variation == 2) embellish_bass(song, settings, bass_policy, events);
    const std::expected<void, BandError> answered =
        answer_bass_phrase(song, settings, bass_policy, events);
    if (!answered) return std::unexpected(answered.error());
    return events;
}

// The catalog bass on the small-meter bass clock.
std::expected<std::vector<BassEvent>, BandError> catalog_bass_line(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& bass_policy) {
    // A song this clock cannot represent ends here with the clock's error, before composition
    // starts.
    const std::expected<CatalogClock, BandError> clock = small_meter_bass_clock(song);
    if (!clock) return std::unexpected(clock.error());
    return compose_catalog_bass_line(song, settings, bass_policy, *clock);
}

}  // namespace

// The chord positions matter only to styles without a catalog recipe, and the tempo ceiling only
// to those with one.
std::expected<std::vector<BassEvent>, BandError> build_bass_score(
    const sequencer::Song& song, const std::vector<std::uint64_t>& chord_positions,
    const GrooveSettings& settings, const GenerationOptions& bass_policy, float tempo_ceiling) {
    const bool catalog = settings.catalog_recipe != StyleKind::NoStyle;
    std::expected<std::vector<BassEvent>, BandError> events =
        catalog ? catalog_bass_line(song, settings, bass_policy)
                : legacy_bass_line(song, chord_positions, settings, bass_policy);
    if (!events) return events;

    const GenerationOptions placement_policy = bass_policy;
    // Placement comes before the limits, so that these are applied to the list as placement left
    // it.
    place_bass_events(song, settings, placement_policy, *events);
    if (catalog) {
        const auto kept =
            enforce_bass_playability(kBassRecoveryMs, kBassMaxLeap, song, *events, tempo_ceiling);
        if (!kept) return std::unexpected(kept.error());
        // Comes last, so it works on events that already meet the recovery and leap limits.
        release_bass_legato(song, bass_policy, *events);
    }
    return events;
}

}  // namespace arranger
