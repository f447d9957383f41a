/*
 * Composes a bass line over a song's chords from a groove recipe. It gathers onset ticks flagged
 * as pattern or pickup, gives each usable onset a pitch, role and velocity, then turns the gaps
 * between notes into durations. In walking mode a second pass solves all pitches together before
 * lengths are set. Tone draws are computed from the seed and the musical position, not from a
 * running generator, so skipping one note does not shift later draws. Placement, playability and
 * legato release follow at the end.
 */
#include "arranger/accompaniment/generate/catalog_composition/bass.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "arranger/accompaniment/generate/catalog_composition/bass_meter.hpp"
#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/catalog_composition/phrasing.hpp"
#include "arranger/accompaniment/generate/catalog_composition/positions.hpp"
#include "arranger/accompaniment/generate/catalog_composition/recipes.hpp"
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/bassline/jazz/walking.hpp"
#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"
#include "harmony/note/chord.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

constexpr std::uint8_t kWalkingLineMode = 3;
constexpr std::uint8_t kOctavePedalLineMode = 2;
constexpr std::uint8_t kSalsaStyleKind = 47;

BandError too_many_onsets() {
    return BandError::options("catalog composition supports at most " +
                              std::to_string(kMaxCatalogBassNotes) + " bass notes");
}

// An empty measure list marks a uniform clock. A written clock must use the list size, because one
// written bar can hold several measures while `bar_count` counts bars.
std::uint64_t measure_count(const CatalogClock& clock) noexcept {
    return clock.measures.empty() ? clock.bar_count : clock.measures.size();
}

CatalogMeasure measure_of(const CatalogClock& clock, std::uint64_t index) {
    return clock.measures.empty() ? uniform_catalog_measure(clock, index) : clock.measures[index];
}

// The pattern onsets kept at `bass_variation` 0: beats 1 and 3 of the
// 16-step half bar (and beat 2 of it without chord-change onsets); the salsa
// keeps its anticipations.
bool keeps_sparse_onset(const CatalogGrooveRecipe& recipe, std::uint8_t kind,
                        const CatalogMeasure& measure, std::uint64_t step) noexcept {
    // A step is an eighth of a pulse, so remainder 4 lies half a pulse after remainder 0. Step 20
    // leaves 4 and passes only if the recipe adds no onsets at chord changes.
    const std::uint64_t half = step % 16;
    if (half == 0 || (half == 4 && recipe.bass_on_chord_changes == 0)) return true;
    if (kind != kSalsaStyleKind) return false;
    const std::uint64_t bar_step = step % 32;
    // Step 24 opens the fourth pulse. A uniform measure of three pulses ends at step 23, so short
    // measures keep step 12, halfway through the second pulse.
    return bar_step == 24 || (bar_step == 12 && measure.length <= 3 * measure.pulse);
}

// Variation 0 adds a pickup at ordinals 3, 7, 11 and so on, variation 1 at odd ordinals unless
// walking. `is_final` is 0 or 1 and serves directly as the count for the last measure.
std::uint64_t pickup_count(const CatalogGrooveRecipe& recipe, std::uint8_t variation,
                           const CatalogMeasure& measure) noexcept {
    switch (variation) {
        case 0:
            return measure.ordinal % 4 == 3 ? 1 : measure.is_final;
        case 1:
            if (recipe.bass_line_mode == kWalkingLineMode) return 0;
            return measure.ordinal % 2 == 1 ? 1 : measure.is_final;
        default:
            return recipe.bass_line_mode == kWalkingLineMode || recipe.soft_backbone == 1 ? 1 : 2;
    }
}

// The unit number of a phrase draw of the catalog bass.
double phrase_unit(std::uint64_t phrase, std::uint64_t seed, std::uint64_t word) noexcept {
    // Depends on its arguments alone, so equal phrase, seed and word give the same number whatever
    // the order of calls.
    return unit((phrase * base::kGolden) ^ seed ^ std::rotl(word, 23));
}

std::uint64_t draw_index(std::uint64_t n, double u) noexcept {
    // Scales a unit number to an index: n = 4 and u = 0.6 give 2. The cap holds the result at n -
    // 1 if u reaches 1. `n` must not be 0, where n - 1 would wrap; the caller skips chords without
    // intervals.
    return std::min(n - 1, base::sat_cast<std::uint64_t>(std::floor(static_cast<double>(n) * u)));
}

std::uint16_t class_bit(std::uint64_t pitch_class) noexcept {
    return static_cast<std::uint16_t>(1u << (pitch_class % 12));
}

}  // namespace

// The order of writes ranks the sources: a pickup yields to an onset already on its tick, while a
// chord start overwrites a pickup.
std::expected<CatalogBassOnsets, BandError> catalog_bass_onsets(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& bass_policy, const CatalogClock& clock) {
    const auto kind = static_cast<std::uint8_t>(settings.catalog_recipe);
    const CatalogGrooveRecipe recipe = catalog_groove_recipe(kind);
    const std::uint64_t seed = bass_policy.seed;
    const std::uint8_t variation = bass_policy.bass_variation;
    CatalogBassOnsets onsets;
    const std::uint64_t count = measure_count(clock);
    for (std::uint64_t i = 0; i < count; ++i) {
        const CatalogMeasure measure = measure_of(clock, i);
        for (const StepPosition& position :
             catalog_step_positions(measure, recipe.pattern_bars, recipe.bass_steps)) {
            // The shift changes only the tick. The sparse filter below still judges the pattern
            // step, so a shifted note is kept or dropped by its place in the pattern.
            const std::uint64_t t =
                late_sixteenth_bass_shift(song, settings, kind, clock, position.tick);
            if (variation == 0 && !keeps_sparse_onset(recipe, kind, measure, position.step)) {
                continue;
            }
            if (t >= song.length_ticks) continue;
            const VariedOnset varied = vary_onset_in_chord(song, kind, seed, measure, t);
            if (varied.keep) onsets[varied.tick] = kPatternOnset;
        }
        // A written bar split into several measures gets pickups only in its last one, and a
        // cut-off bar gets none.
        if (measure.closes_bar != 0) {
            const std::uint64_t n = pickup_count(recipe, variation, measure);
            const StepPair candidates = choose_call_answer_positions(
                kind, seed, measure.ordinal / 4, (measure.ordinal / 2) % 2, variation);
            const std::uint64_t steps[] = {candidates.first, candidates.second};
            for (std::uint64_t c = 0; c < std::min<std::uint64_t>(n, 2); ++c) {
                // With a length of 1920 and a pulse of 480 the walking pickup falls at 1680, half
                // a pulse before the next measure; in other modes step 28 gives the same 28 * 480
                // / 8 = 1680.
                const std::uint64_t offset = recipe.bass_line_mode == kWalkingLineMode
                                                 ? base::sat_sub(measure.length, measure.pulse / 2)
                                                 : steps[c] * measure.pulse / 8;
                // Steps beyond a shorter measure are dropped rather than spilled into the next:
                // 1680 does not fit a length of 1440.
                if (offset >= measure.length) continue;
                const std::uint64_t tick = measure.start + offset;
                if (tick >= song.length_ticks || onsets.contains(tick)) continue;
                onsets[tick] = kPickupOnset;
            }
        }
        if (onsets.size() > kMaxCatalogBassNotes) return std::unexpected(too_many_onsets());
    }
    if (recipe.bass_on_chord_changes == 1) {
        for (std::size_t c = 0; c < song.chords.size(); ++c) {
            const std::uint64_t start = song.chords[c].start_tick;
            // The first chord gets an onset wherever it starts. Storing the pattern flag also
            // turns a pickup on that tick into a full-strength note.
            if (c == 0 || chord_start_on_pulse(song, clock, start)) onsets[start] = kPatternOnset;
        }
        if (onsets.size() > kMaxCatalogBassNotes) return std::unexpected(too_many_onsets());
    }
    return onsets;
}

// Chooses each pitch near the one before it and leaves out onsets with no chord or an unreadable
// chord name. `notes` and `allowed` grow in step, because the walking search pairs them by index.
std::expected<std::vector<BassEvent>, BandError> compose_catalog_bass_line(
    const sequencer::Song& song, const GrooveSettings& settings,
    const GenerationOptions& bass_policy, const CatalogClock& clock) {
    const std::expected<CatalogBassOnsets, BandError> onsets =
        catalog_bass_onsets(song, settings, bass_policy, clock);
    if (!onsets) return std::unexpected(onsets.error());
    const auto kind = static_cast<std::uint8_t>(settings.catalog_recipe);
    const CatalogGrooveRecipe recipe = catalog_groove_recipe(kind);
    const BassPatternShaping shaping = bass_pattern_shaping(settings.engine.bass_pattern);
    const std::uint64_t seed = bass_policy.seed;
    const std::uint8_t mode = recipe.bass_line_mode;

    std::vector<BassEvent> notes;
    std::vector<std::uint16_t> allowed;
    std::uint8_t previous = 36;
    for (const auto& [u, flag] : *onsets) {
        const sequencer::SongChord* chord = song_chord_at(song, u);
        if (chord == nullptr) continue;
        const auto parsed = harmony::parse_chord_name(chord->symbol);
        if (!parsed || parsed->intervals.empty()) continue;
        const std::uint64_t r = parsed->root;
        // A slash chord's bass replaces the root wherever index 0 is played, while other tones are
        // still counted from the root.
        const std::uint64_t b = parsed->has_bass() ? parsed->bass : parsed->root;
        const std::vector<std::uint8_t>& intervals = parsed->intervals;
        const std::uint64_t n = intervals.size();
        const bool at_start = u == chord->start_tick;
        const bool pickup = flag == kPickupOnset;

        const std::uint64_t chord_end = song_chord_end(*chord);
        // Chord starts are never swung here. Other onsets may be, but the clamp keeps them inside
        // the chord that supplies their pitch; its upper bound cannot fall below the start because
        // the chord contains `u`.
        const std::uint64_t tick =
            at_start ? u
                     : std::clamp(felt_catalog_tick(clock, song, settings.feel, u),
                                  chord->start_tick, chord_end - 1);

        // Metric position comes from `u`, not the swung tick, so feel cannot change which tone or
        // accent a note gets.
        const CatalogMeasure measure = catalog_measure_at(clock, u);
        const std::uint64_t step = catalog_step_index(measure, u);
        const std::uint64_t beat = step / 8;
        const std::uint64_t phrase = measure.ordinal / 4;

        std::uint64_t index = 0;
        if (!at_start) {
            if (pickup) {
                index = draw_index(n, phrase_unit(phrase, seed, step + kPickupToneWord));
            } else {
                switch (mode) {
                    case 1:
                    case 5:
                        index = beat & 2;
                        break;
                    case kWalkingLineMode: {
                        static constexpr std::array<std::uint64_t, 4> kWalk{0, 1, 2, 1};
                        index = kWalk[beat % 4];
                        break;
                    }
                    case 4:
                        // The order shifts by one tone per phrase: with n = 4, beat 1 plays index
                        // 1 in phrase 0 and index 2 in phrase 1.
                        index = (beat + phrase) % n;
                        break;
                    default:
                        index = 0;
                        break;
                }
                // Index 2 in a chord of two intervals wraps to 0 instead of reading past the end.
                index %= n;
            }
        }

        const std::uint64_t pitch_class = index == 0 ? b : (r + intervals[index]) % 12;
        std::uint8_t pitch = nearest_bass_note(previous, static_cast<std::uint8_t>(pitch_class));
        std::uint8_t role = kBassRoleOther;
        std::uint16_t tones = class_bit(pitch);
        // Bit 4 is set in the second half of a pulse. Measuring from the fixed 35 rather than
        // `previous` keeps the raised note from drifting with the line.
        if (mode == kOctavePedalLineMode && !at_start && (step & 4) != 0) {
            pitch =
                static_cast<std::uint8_t>(nearest_bass_note(35, static_cast<std::uint8_t>(b)) + 12);
            role = kBassRoleOctave;
            tones = class_bit(pitch);
        } else {
            static constexpr std::array<std::uint8_t, 3> kRoles{kBassRoleRoot, kBassRoleThird,
                                                                kBassRoleFifth};
            role = index < kRoles.size() ? kRoles[index] : kBassRoleOther;
            // Bit 8 marks every second pulse. There the tone is drawn from the whole chord and
            // `tones` admits all chord tones plus the slash bass. On other pulses the search is
            // held to the class already chosen, unless the note becomes an approach.
            if (mode == kWalkingLineMode && !at_start && (step & 8) != 0) {
                const std::uint64_t j =
                    draw_index(n, phrase_unit(phrase, seed, beat + kWalkToneWord));
                pitch =
                    nearest_bass_note(previous, static_cast<std::uint8_t>((r + intervals[j]) % 12));
                role = kBassRoleOther;
                tones = class_bit(b);
                for (const std::uint8_t interval : intervals) tones |= class_bit(r + interval);
            }
        }
        if (pickup && !at_start) role = kBassRoleOther;

        std::uint8_t base_velocity = 90;
        std::uint8_t accent = 0;
        // A chord start is accented even while flagged as a pickup, but then it keeps the softer
        // 76.
        if (at_start) {
            base_velocity = pickup ? 76 : 104;
            accent = 1;
        } else if (pickup) {
            base_velocity = 76;
        } else if (on_even_pulse(measure, u)) {
            base_velocity = 104;
            accent = 1;
        }
        const sequencer::SongSection* section = song_section_at(song, tick);
        const std::uint8_t section_role = section != nullptr ? section->kind : kNoSectionRole;
        const std::uint8_t level =
            drum_level_byte(static_cast<double>(base_velocity) / 127.0 *
                            static_cast<double>(settings.engine.bass_intensity));
        const std::uint8_t scaled = scale_velocity_for_section(level, section_role);

        BassEvent note;
        note.chord_id = chord->id;
        if (section != nullptr) note.section_id = section->id;
        note.tick = tick;
        note.duration_ticks = 1;
        note.pitch = pitch;
        note.accent = accent;
        note.role = role;
        note.articulation = recipe.bass_articulation;
        note.section_role = section_role;
        note.velocity =
            shaped_drum_velocity(scaled, bass_policy.intensity, shaping.accent_spread, accent != 0);
        notes.push_back(std::move(note));
        allowed.push_back(tones);
        previous = pitch;
    }

    if (mode == kWalkingLineMode && !notes.empty()) {
        // A plain array, zeroed by make_unique, because `std::vector<bool>` cannot back a
        // `span<const bool>`.
        const auto approach = std::make_unique<bool[]>(notes.size());
        const std::uint64_t direction_seed = seed ^ kApproachDirectionSalt;
        for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
            BassEvent& note = notes[i];
            const BassEvent& next = notes[i + 1];
            // Only the last note before a chord change becomes an approach, and a root stays. The
            // chord must end exactly where the next note starts, so a gap or late entry leaves the
            // note alone.
            if (note.chord_id == next.chord_id || note.role == kBassRoleRoot) continue;
            const sequencer::SongChord* chord = song_chord_at(song, note.tick);
            if (chord == nullptr || song_chord_end(*chord) != next.tick) continue;
            const std::uint64_t phrase = catalog_measure_at(clock, note.tick).ordinal / 4;
            const int direction = unit((phrase * base::kGolden) ^ direction_seed) < 0.5 ? -1 : 1;
            const int next_pitch = *next.pitch;
            note.pitch = nearest_bass_note(
                *note.pitch, static_cast<std::uint8_t>((next_pitch + direction) % 12));
            note.role = kBassRoleApproach;
            approach[i] = true;
            const int next_class = next_pitch % 12;
            allowed[i] = 0;
            // Admits classes one or two semitones from the target, but not the target itself:
            // class 0 allows 1, 2, 10 and 11. Adding 12 keeps the remainder from going negative.
            for (const int step : {1, 2, -2, -1}) {
                allowed[i] |= class_bit(static_cast<std::uint64_t>((next_class + step + 12) % 12));
            }
        }
        const std::optional<std::vector<std::uint8_t>> pitches = catalog_bass_pitches(notes);
        if (!pitches) {
            return std::unexpected(BandError::options("catalog bass line holds an unpitched note"));
        }
        const auto solved = search_walking_line(*pitches, allowed,
                                                std::span<const bool>(approach.get(), notes.size()),
                                                kCatalogBassLow, kCatalogBassHigh);
        if (!solved) return std::unexpected(BandError::bass_line(solved.error()));
        // Results go back by index, so nothing may reorder or drop notes before this point; the
        // length pass below does both.
        for (std::size_t i = 0; i < notes.size(); ++i) notes[i].pitch = (*solved)[i];
    }

    finish_catalog_bass_lengths(song, recipe, shaping, bass_policy, notes);
    return notes;
}

// Sorting and dropping repeated ticks come first because each length is measured to the next
// event.
void finish_catalog_bass_lengths(const sequencer::Song& song, const CatalogGrooveRecipe& recipe,
                                 const BassPatternShaping& shaping,
                                 const GenerationOptions& bass_policy,
                                 std::vector<BassEvent>& events) {
    sort_bass_events_by_tick(events);
    drop_repeated_bass_ticks(events);
    const double w = static_cast<double>(bass_policy.intensity);
    const double shrink = 1.0 - (1.0 - w) * shaping.length_shrink;
    for (std::size_t i = 0; i < events.size(); ++i) {
        BassEvent& e = events[i];
        const sequencer::SongChord* chord = song_chord_at(song, e.tick);
        const std::uint64_t chord_end =
            chord != nullptr ? song_chord_end(*chord) : song.length_ticks;
        const std::uint64_t next = i + 1 < events.size() ? events[i + 1].tick : song.length_ticks;
        // Space up to the chord end or the next note, whichever is nearer. A room of 480 at 75
        // percent gives 360, and a shrink of 0.8 makes it 288.
        const std::uint64_t room = base::sat_sub(std::min(chord_end, next), e.tick);
        const double share = std::floor(static_cast<double>(room) *
                                        static_cast<double>(recipe.bass_length_percent) / 100.0);
        const std::uint64_t length =
            std::max<std::uint64_t>(base::round_sat<std::uint64_t>(share * shrink), 1);
        // A note always starts inside the song and its chord: the room is never 0.
        e.duration_ticks = std::max<std::uint64_t>(std::min(room, length), 1);
    }
}

// The order counts: playability is judged after placement has set the ticks, and legato is
// released last, on the line that passed.
std::expected<std::vector<BassEvent>, BandError> compose_catalog_bass_part(
    const sequencer::Song& song, const GrooveSettings& settings, const GenerationOptions& options,
    const CatalogClock& clock, float tempo_ceiling) {
    const GenerationOptions policy = bass_part_policy(options);
    std::expected<std::vector<BassEvent>, BandError> events =
        compose_catalog_bass_line(song, settings, policy, clock);
    if (!events) return events;
    place_bass_events_on_clock(song, settings, policy, *events, clock, song);
    const auto kept =
        enforce_bass_playability(kBassRecoveryMs, kBassMaxLeap, song, *events, tempo_ceiling);
    if (!kept) return std::unexpected(kept.error());
    release_bass_legato(song, policy, *events);
    return events;
}

}  // namespace arranger
