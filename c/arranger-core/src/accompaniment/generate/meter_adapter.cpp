/*
 * Takes an already generated accompaniment plan and either refuses it for the song's timing or
 * tidies and checks it before handing it back. The gates run first: playback instructions,
 * alternative time, locks, style limits, chord overlap and meter points. The plan is edited only
 * after they pass, first its notices and event order, then bass and drum playability, and last a
 * validation of the whole plan. The remaining functions map sections through clock spans, build
 * the checked clock and pick a catalog id.
 */
#include "arranger/accompaniment/generate/meter_adapter.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "arranger/accompaniment/band/generation_style.hpp"
#include "arranger/accompaniment/generate/build_variant.hpp"
#include "arranger/accompaniment/generate/catalog_reference.hpp"
#include "arranger/accompaniment/generate/engine/alt_time.hpp"
#include "arranger/accompaniment/generate/engine/bass_placement.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/plan_validation.hpp"
#include "arranger/accompaniment/generate/orderings.hpp"
#include "arranger/accompaniment/playability/drum_recovery/witness.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"

namespace arranger {

namespace {

constexpr std::string_view kPaddingPrefix = "chord meter-padding:";

constexpr std::string_view kNaturalBandCatalogId = "catalog-v4-natural-band-fretboard-2";
constexpr std::uint32_t kNaturalBandRevision = 4;

// Shared by the two refusals in generate_meter_aware_accompaniment, one for playback instructions
// and one for meter points.
constexpr const char* kMeterRefusal =
    "meter maps and playback instructions require a meter-aware generation adapter; this "
    "compatibility generator cannot discard musical timing";

}  // namespace

// Remaps each section by the first and last span it overlaps, so the spans must be in source
// order. With spans 0-1920 to target 0 and 1920-3840 to target 2400, a section at 960-2880 becomes
// 960-3360.
std::vector<sequencer::SongSection> sections_on_clock(
    const std::vector<sequencer::SongSection>& sections, const std::vector<ClockSpan>& spans) {
    std::vector<sequencer::SongSection> moved;
    for (const sequencer::SongSection& section : sections) {
        const ClockSpan* first = nullptr;
        const ClockSpan* last = nullptr;
        for (const ClockSpan& span : spans) {
            // Strict comparison on half-open ranges: a section that merely touches a span, or has
            // no length, does not overlap it.
            if (std::max(section.start_tick, span.source_start) <
                std::min(section.end_tick, span.source_end)) {
                if (!first) first = &span;
                last = &span;
            }
        }
        // A section outside all spans is dropped, so the result can be shorter than the input.
        if (!first) continue;
        sequencer::SongSection placed = section;
        placed.start_tick = std::max(section.start_tick, first->source_start) -
                            first->source_start + first->target_start;
        placed.end_tick =
            std::min(section.end_tick, last->source_end) - last->source_start + last->target_start;
        moved.push_back(std::move(placed));
    }
    return moved;
}

void drop_meter_padding_notes(std::vector<std::string>& notices) {
    std::erase_if(notices,
                  [](const std::string& notice) { return notice.starts_with(kPaddingPrefix); });
}

std::optional<std::string_view> natural_band_catalog_id(const StyleManifest& manifest) noexcept {
    if (manifest.recipe_revision == kNaturalBandRevision && manifest.has_catalog_recipe()) {
        return kNaturalBandCatalogId;
    }
    return std::nullopt;
}

// Sorts pointers, which leaves the song's own chord order as it was. Chords may touch but not
// overlap: one at 0 lasting 960 allows the next at 960 but not at 959.
std::expected<MeterAdapterClock, BandError> build_meter_adapter_clock(const sequencer::Song& song) {
    std::vector<const sequencer::SongChord*> chords;
    chords.reserve(song.chords.size());
    for (const sequencer::SongChord& chord : song.chords) chords.push_back(&chord);
    stable_sort_by(chords, chord_start_order);
    for (std::size_t i = 1; i < chords.size(); ++i) {
        const std::uint64_t previous_end = chords[i - 1]->start_tick + chords[i - 1]->length_ticks;
        if (chords[i]->start_tick < previous_end) {
            return std::unexpected(BandError::song_model(
                "phase-aware harmony must not contain overlapping chord spans"));
        }
    }
    MeterAdapterClock clock;
    // One span with no shift, so sections keep their ticks and are only clipped to the song
    // length.
    clock.spans.push_back(ClockSpan{0, 0, song.length_ticks});
    clock.song = song;
    clock.song.sections = sections_on_clock(song.sections, clock.spans);
    // Validation runs on the copy with its sections already placed, because that is the song the
    // clock carries.
    if (auto valid = sequencer::validate_song(clock.song); !valid) {
        return std::unexpected(BandError::from_song_error(valid.error()));
    }
    return clock;
}

std::expected<AccompanimentPlan, BandError> generate_meter_aware_accompaniment(
    const sequencer::Song& song, AccompanimentPlan plan, const StyleManifest& manifest) {
    if (!song.playback_instructions.empty()) {
        return std::unexpected(BandError::song_model(kMeterRefusal));
    }
    // Tested before the general meter refusal below so that this combination gets the more
    // specific message.
    if (plan.options.alt_time != kAltTimeNormal && !song.meter_points.empty()) {
        return std::unexpected(BandError::options(
            "ALT TIME is unavailable for songs with meter maps or playback instructions"));
    }
    // One locked part is enough to require a matching clock, since locked events keep the timing
    // they were made with.
    if ((plan.options.bass_locked || plan.options.drums_locked) &&
        !plan_matches_song_clock(song, plan)) {
        return std::unexpected(
            BandError::locked("tempo, meter, resolution, and length must match the song"));
    }
    if (auto fits = check_style_tempo_and_meter(song, manifest); !fits) {
        return std::unexpected(BandError::options(std::move(fits.error())));
    }
    if (plugin_build_variant() && !manifest.has_catalog_recipe()) {
        return std::unexpected(BandError::options(
            "phase-aware generation currently requires a catalog composition recipe"));
    }
    // Called for its checks: overlapping chords or an invalid song stop generation here, before
    // the plan is touched.
    auto clock = build_meter_adapter_clock(song);
    if (!clock) return std::unexpected(std::move(clock.error()));
    if (!song.meter_points.empty()) return std::unexpected(BandError::song_model(kMeterRefusal));

    drop_meter_padding_notes(plan.notices);
    // The events are put in order before the playability steps and the final validation read them.
    sort_drum_events_by_tick_piece(plan.drum_events);
    sort_bass_events_by_tick(plan.bass_events);
    if (manifest.catalog_recipe != StyleKind::NoStyle) {
        // The bass check and the drum recovery check share this one tempo, so both judge the plan
        // at the same speed.
        const float reference_tempo = catalog_bass_reference_tempo(
            song.tempo_bpm, plan.options.alt_time, manifest.maximum_bpm);
        if (auto held = enforce_bass_playability(30, 12, song, plan.bass_events, reference_tempo);
            !held) {
            return std::unexpected(std::move(held.error()));
        }
        release_bass_legato(song, bass_part_policy(plan.options), plan.bass_events);
        if (auto recovered = check_plan_drum_recovery(song, plan, reference_tempo); !recovered) {
            return std::unexpected(std::move(recovered.error()));
        }
    }
    // Comes last so that it sees the plan after sorting and the bass steps, in the form the caller
    // receives.
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return plan;
}

}  // namespace arranger
