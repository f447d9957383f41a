/*
 * Captures one guitar score for each source section that a performance uses. capture_band_guitar
 * walks the performed parts and, for each new section, keeps the locked score of the previous
 * plan, plans a fresh one, or records that guitar is off. Scores and sources are stored under the
 * same section key and share one note budget. If a catalog source is present and no played
 * controls apply, the boundaries between sections are then admitted and the resulting scores
 * copied back into the sources.
 */
#include "arranger/accompaniment/band/guitar_capture.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/catalog/boundaries/admission.hpp"
#include "arranger/strum/planner/catalog/builder.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "arranger/strum/planner/planning/strum.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/meter.hpp"

namespace arranger {

// An explicit level overrides level_mode, which is read only when no level is set.
float apply_part_level(const PartControls& controls, std::uint8_t level_mode, float intensity) {
    const float c = intensity;
    if (controls.level) {
        // 128 is the neutral level. At 0 the intensity falls to 0.14 of its value, at 64 to 0.57,
        // and at 128 it is unchanged, which joins the upper branch without a jump.
        const std::uint8_t e = *controls.level;
        // The operations run in this order; 0.0078125 is 1/128.
        if (e <= 128) return c * ((static_cast<float>(e) * 0.86f) * 0.0078125f + 0.14f);
        // Levels above 128 close part of the gap to 1.0. At 255 they close 0.94 of it, so an
        // intensity of 0.5 becomes 0.97.
        return c + (static_cast<float>(e - 128) * ((1.0f - c) * 0.94f)) / 127.0f;
    }
    switch (level_mode) {
        case kLevelLower:
            return c * 0.58f;
        case kLevelKeep:
            return c;
        default:
            // Raises by a share of the remaining headroom, so an intensity between 0 and 1 cannot
            // exceed 1: 0.5 becomes 0.79.
            return c + (1.0f - c) * 0.58f;
    }
}

// Puts the configuration into a copy of the options so that the shared derivation can run on it.
// The guitar is set beforehand, and the result is dereferenced on the expectation that it stays
// set.
GuitarOptions derive_source_guitar_configuration(const GuitarOptions& configuration,
                                                 const GenerationOptions& options) {
    GenerationOptions carrier = options;
    carrier.guitar = configuration;
    return *derive_guitar_options(carrier).guitar;
}

namespace {

constexpr const char* kMissingSource = "Guitar refers to a missing canonical source section.";
constexpr const char* kPlayedNeedsCatalog =
    "Played guitar controls require the catalog guitar capture and its matching physical "
    "admission.";
constexpr const char* kLockedNoPrevious =
    "The locked guitar source has no captured previous performance.";
constexpr const char* kLockedNowDisabled =
    "A disabled guitar source cannot preserve an enabled guitar lock.";
constexpr const char* kPreviousDisabled = "The previous guitar source was disabled.";
constexpr const char* kLockedNoScore = "The locked guitar source has no score.";
constexpr const char* kLockedIncompatible =
    "The locked guitar source has incompatible harmony, clock, tuning, physical limits or "
    "renderer. Unlock guitar before changing those inputs.";
constexpr const char* kAltTimeUnsupported =
    "Guitar does not yet support ALT TIME; choose normal time or disable guitar for this "
    "source. The existing song and tracks are retained.";
constexpr const char* kChartPulseNeedsCatalog =
    "The chart pulse clock requires a captured catalog guitar source. The existing source is "
    "retained.";
constexpr const char* kNoteBudget = "Canonical guitar sources exceed the shared note budget.";

// A section's own settings replace the band settings entirely; the two are not merged field by
// field.
const SectionBandSettings& settings_of(std::string_view key, const SectionBandSettings& band,
                                       const SectionSettingsMap& sections) {
    const auto found = sections.find(key);
    return found == sections.end() ? band : found->second;
}

bool locks_guitar(const SectionBandSettings& settings) {
    return settings.options.guitar_locked == 1;
}

// Unsigned addition wraps on overflow, which shows as an end below the start; the end is then
// pinned to the maximum.
std::uint64_t saturating_end(std::uint64_t start, std::uint64_t length) {
    const std::uint64_t end = start + length;
    return end < start ? UINT64_MAX : end;
}

// Everything a locked source's captured guitar depends on, previous against
// new: window, renderer and revision, tuning and hand, hand timing, clock,
// meter, chart pulse and harmony. Seed, intensity, fill and feel may change.
bool locked_source_compatible(const CapturedGuitarSource& previous, const GuitarOptions& current,
                              const sequencer::SongSection& section, const sequencer::Song& song,
                              const sequencer::Song& source, const GenerationOptions& options) {
    // Both optionals are dereferenced unchecked, so the caller must first make sure that the
    // previous source has a score and options, as take_locked_source does.
    const GuitarScore& score = *previous.score;
    const GuitarOptions& before = *previous.options;
    const GuitarConfiguration& a = before.configuration;
    const GuitarConfiguration& b = current.configuration;
    if (previous.window_start_tick != section.start_tick ||
        previous.window_end_tick != section.end_tick) {
        return false;
    }
    if (before.marker != current.marker || before.policy_revision != current.policy_revision) {
        return false;
    }
    if (a.allow_barre != b.allow_barre || a.open_pitches != b.open_pitches || a.capo != b.capo ||
        a.lowest_fret != b.lowest_fret || a.highest_fret != b.highest_fret ||
        a.hand_span != b.hand_span || a.min_strings != b.min_strings) {
        return false;
    }
    if (a.min_gate_ms != b.min_gate_ms || a.sweep_ms_per_string != b.sweep_ms_per_string ||
        a.pick_recovery_ms != b.pick_recovery_ms ||
        a.pick_recovery_ms_per_string != b.pick_recovery_ms_per_string ||
        a.shift_ms_per_fret != b.shift_ms_per_fret || a.finger_change_ms != b.finger_change_ms ||
        a.preparation_ms != b.preparation_ms) {
        return false;
    }
    // The tempo must match bit for bit, with no tolerance, because a stored performance is tied to
    // exact timing.
    if (!base::same_bits(score.tempo, song.tempo_bpm) ||
        score.ticks_per_quarter != song.ticks_per_quarter) {
        return false;
    }
    if (score.numerator != source.time_signature.numerator ||
        score.denominator != source.time_signature.denominator ||
        !sequencer::meter_points_equal(score.meter_points, source.meter_points)) {
        return false;
    }
    for (const GuitarRole& role : score.roles) {
        // If either pulse is absent, the role passes only when both are; otherwise the two values
        // must be equal.
        const bool either_none = !role.chart_pulse || !options.chart_pulse;
        if (either_none ? (role.chart_pulse.has_value() || options.chart_pulse.has_value())
                        : !(*role.chart_pulse == *options.chart_pulse)) {
            return false;
        }
    }
    // Each harmonic entry of the score needs a source chord with the same identity, symbol, start
    // and end. The check runs from score to source, so a chord without an entry does not fail it.
    for (const HarmonicEntry& entry : score.entries) {
        const bool matched =
            std::any_of(source.chords.begin(), source.chords.end(), [&](const auto& chord) {
                return chord.id == entry.identity && chord.symbol == entry.chord &&
                       chord.start_tick == entry.start_tick &&
                       saturating_end(chord.start_tick, chord.length_ticks) == entry.end_tick;
            });
        if (!matched) return false;
    }
    return true;
}

// The previous plan's captured source of `key`, kept when compatible.
std::expected<CapturedGuitarSource, std::string> take_locked_source(
    std::string_view key, const std::optional<GuitarOptions>& current,
    const sequencer::SongSection& section, const sequencer::Song& song,
    const GenerationOptions& options, const std::optional<AccompanimentPlan>& previous) {
    // The checks below go from the coarsest cause to the finest, so the message names the first
    // thing that stands in the way of the lock. They also establish the score and options that
    // locked_source_compatible dereferences.
    if (!previous || !previous->guitar_capture) return std::unexpected(kLockedNoPrevious);
    const CapturedGuitarSources& sources = previous->guitar_capture->sources;
    const auto found = sources.find(key);
    if (found == sources.end()) return std::unexpected(kLockedNoPrevious);
    if (!current) return std::unexpected(kLockedNowDisabled);
    const CapturedGuitarSource& before = found->second;
    if (!before.options) return std::unexpected(kPreviousDisabled);
    if (!before.score) return std::unexpected(kLockedNoScore);
    auto source = extract_section_source(song, key);
    if (!source) return std::unexpected(format_band_error(source.error()));
    if (!locked_source_compatible(before, *current, section, song, *source, options)) {
        return std::unexpected(kLockedIncompatible);
    }
    // Returns the earlier source whole, including its old options, so changes to seed, intensity,
    // fill or feel have no effect while the lock holds.
    return before;
}

// Needs both the N.C. symbol and the unknown quality on every chord. A section with no chords also
// counts, and so gets a silent score.
bool all_explicit_no_chord(const sequencer::Song& song) {
    return std::all_of(song.chords.begin(), song.chords.end(), [](const auto& chord) {
        return chord.symbol == "N.C." && chord.quality == sequencer::kUnknownChordQuality;
    });
}

// A source planned anew on its own source song.
std::expected<CapturedGuitarSource, std::string> plan_source(std::string_view key,
                                                             const GuitarOptions& configuration,
                                                             const sequencer::SongSection& section,
                                                             const sequencer::Song& song,
                                                             const SectionBandSettings& settings) {
    const GenerationOptions& options = settings.options;
    const bool catalog = configuration.policy_revision == kCatalogGuitarPolicy;
    // ALT TIME is refused for the strum policy only; the catalog builder below takes the mode as
    // an argument.
    if (configuration.policy_revision == kStrumGuitarPolicy && options.alt_time != 0) {
        return std::unexpected(kAltTimeUnsupported);
    }
    auto source = extract_section_source(song, key);
    if (!source) return std::unexpected(format_band_error(source.error()));
    auto manifest = resolve_section_style(settings);
    if (!manifest) return std::unexpected(format_band_error(manifest.error()));

    // Planning uses a copy so that played instructions and the practice tempo do not reach the
    // source, whose own tempo is needed again below.
    sequencer::Song context = *source;
    context.playback_instructions.clear();
    // Slow practice plans at the style's minimum when the song is slower. A 50 BPM song with a
    // minimum of 80 is planned at 80 and later marked as 50.
    if (options.slow_practice == 1u) {
        // Also replaces a NaN tempo.
        if (!(context.tempo_bpm >= manifest->minimum_bpm))
            context.tempo_bpm = manifest->minimum_bpm;
    }

    const GuitarConfiguration& planned = configuration.configuration;
    std::expected<GuitarScore, GuitarCaptureError> score;
    // Silence is decided first, so a section without harmony needs no planner and is not refused
    // for combining a chart pulse with the strum policy.
    if (all_explicit_no_chord(*source)) {
        score = plan_silent_guitar(*source, catalog ? kCatalogGuitarPolicy : kStrumGuitarPolicy,
                                   planned.looping);
    } else if (!options.chart_pulse) {
        score = catalog ? build_catalog_guitar_score(context, *manifest, planned, options.alt_time,
                                                     nullptr, std::nullopt)
                        : plan_strum_guitar(context, *manifest, planned);
    } else if (catalog) {
        // A chart pulse has its own catalog planner; the strum planner has no counterpart, hence
        // the error in the last branch.
        score = plan_catalog_guitar(context, *manifest, planned, options.chart_pulse);
    } else {
        return std::unexpected(kChartPulseNeedsCatalog);
    }
    if (!score) return std::unexpected(format_guitar_capture_error(score.error()));
    // Replaces a possibly raised practice tempo with the source's tempo, the one a later lock
    // check compares with the song. It comes before the admission check so that the score is
    // checked as it will be stored.
    score->tempo = source->tempo_bpm;
    if (auto admitted = check_stored_admission(*score); !admitted) {
        return std::unexpected(format_guitar_capture_error(admitted.error()));
    }
    return CapturedGuitarSource{.score = std::move(*score),
                                .options = configuration,
                                .window_start_tick = section.start_tick,
                                .window_end_tick = section.end_tick};
}

}  // namespace

// Fails on the first source that cannot be captured and returns no partial result. The loop
// finishes every source before boundary admission begins, since that step needs all the scores
// together.
std::expected<BandGuitarCapture, std::string> capture_band_guitar(
    const sequencer::Song& song, const sequencer::CompiledPerformance& performance,
    const SectionBandSettings& band_settings, const SectionSettingsMap& section_settings,
    bool played_controls, const std::optional<AccompanimentPlan>& previous) {
    BandGuitarCapture capture;
    std::uint64_t notes = 0;
    for (const sequencer::PerformedPart& part : performance.parts) {
        const std::string& key = part.section_id;
        // Repeated sections share one capture: for parts A, B, A, section A is planned and counted
        // against the budget once.
        if (capture.sources.contains(key)) continue;
        const auto section = std::find_if(song.sections.begin(), song.sections.end(),
                                          [&](const auto& s) { return s.id == key; });
        if (section == song.sections.end()) return std::unexpected(kMissingSource);
        const SectionBandSettings& settings = settings_of(key, band_settings, section_settings);

        // Derived for locked sources too, because the lock check compares it with the options
        // captured earlier.
        std::optional<GuitarOptions> configuration;
        if (settings.options.guitar) {
            configuration =
                derive_source_guitar_configuration(*settings.options.guitar, settings.options);
            if (played_controls && configuration->policy_revision != kCatalogGuitarPolicy) {
                return std::unexpected(kPlayedNeedsCatalog);
            }
        }

        CapturedGuitarSource captured;
        // The lock is tested before the disabled case, so a locked section whose guitar is now off
        // is an error and not a silent loss of the locked score.
        if (locks_guitar(settings)) {
            auto locked =
                take_locked_source(key, configuration, *section, song, settings.options, previous);
            if (!locked) return std::unexpected(std::move(locked.error()));
            captured = std::move(*locked);
        } else if (!configuration) {
            // A disabled source is still recorded with its window but without options or score. A
            // later lock recognises it as disabled by the missing options.
            captured.window_start_tick = section->start_tick;
            captured.window_end_tick = section->end_tick;
        } else {
            auto planned = plan_source(key, *configuration, *section, song, settings);
            if (!planned) return std::unexpected(std::move(planned.error()));
            captured = std::move(*planned);
        }

        const std::uint64_t count = captured.score ? captured.score->notes.size() : 0;
        // Compares with the remaining budget instead of adding first, which cannot overflow. The
        // subtraction cannot wrap either, since each pass leaves notes at or below the maximum.
        if (count > kMaxCapturedGuitarNotes - notes) return std::unexpected(kNoteBudget);
        notes += count;

        // Copies the score, and must run before the next statement moves the captured source away.
        capture.scores.emplace(key,
                               CapturedSourceScore{.score = captured.score,
                                                   .window_start_tick = captured.window_start_tick,
                                                   .window_end_tick = captured.window_end_tick});
        capture.sources.emplace(key, std::move(captured));
    }

    // With played controls the capture is returned before boundary admission; in that case every
    // enabled source has already been required to use the catalog policy.
    if (played_controls) return capture;
    const bool any_catalog =
        std::any_of(capture.sources.begin(), capture.sources.end(), [](const auto& entry) {
            return entry.second.options &&
                   entry.second.options->policy_revision == kCatalogGuitarPolicy;
        });
    // Captures made up of only strum or disabled sources need no boundary admission.
    if (!any_catalog) return capture;
    // Locked sections are named as exclusions for the admission step, since their stored
    // performance is meant to be kept.
    ExcludedSources locked;
    for (const auto& [key, source] : capture.sources) {
        if (locks_guitar(settings_of(key, band_settings, section_settings))) locked.insert(key);
    }
    if (auto admitted = admit_source_boundaries(capture.scores, performance.parts,
                                                performance.song.length_ticks, true, locked);
        !admitted) {
        return std::unexpected(format_guitar_capture_error(admitted.error()));
    }
    // Admission works on capture.scores, so the scores are copied back to keep both maps in
    // agreement. The lookup cannot fail because the loop above filled both maps with the same
    // keys.
    for (auto& [key, source] : capture.sources) source.score = capture.scores.at(key).score;
    return capture;
}

}  // namespace arranger
