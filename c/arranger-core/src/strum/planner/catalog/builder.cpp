/*
 * Turns a song, a style manifest and a guitar configuration into an admitted guitar score. The
 * entry point chooses between planning the song directly and first projecting it into a control
 * lane, which is needed once a comping instruction does more than silence the part. Both ways
 * share one builder: it validates the inputs, plans strokes, finds one set of chord fingerings for
 * them, and then realizes the strokes and places their notes. With a lane, the builder works on
 * the projected song and its merged strokes, and puts the song's own chord identities back before
 * admission.
 */
#include "arranger/strum/planner/catalog/builder.hpp"

#include <span>
#include <vector>

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/catalog/phrasing.hpp"
#include "arranger/strum/planner/catalog/score.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/planning/material.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

// A lane identity back to the song's; identities outside the map stay.
std::string restored(const ControlLane& lane, const std::string& identity) {
    const auto found = lane.identity_map.find(identity);
    return found == lane.identity_map.end() ? identity : found->second;
}

}  // namespace

// Returns the first error met and hands out a score only after admission has been stored. A null
// `lane` means the song is planned as it stands; otherwise `lane` has to outlive the call, since
// its song, controls and identity map are read throughout.
std::expected<GuitarScore, GuitarCaptureError> build_catalog_guitar_score(
    const sequencer::Song& source, const StyleManifest& manifest,
    const GuitarConfiguration& configuration, std::uint8_t time_mode, const ControlLane* lane,
    const std::optional<ChartPulse>& chart_pulse) {
    // With a lane, `source` is not read at all; everything below works on the projected song.
    const sequencer::Song& song = lane != nullptr ? lane->song : source;
    if (auto capacity = check_song_input_capacity(song); !capacity) {
        return std::unexpected(capacity.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    if (auto valid = validate_style_manifest(manifest); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    // The validated configuration, not the argument, is what the role and the looping flag use
    // from here on.
    auto validated = validate_guitar_configuration(configuration);
    if (!validated) return std::unexpected(validated.error());
    auto recipe = guitar_catalog_recipe_for_style(manifest);
    if (!recipe) return std::unexpected(recipe.error());

    GuitarRole role;
    role.manifest = manifest;
    role.configuration = *validated;
    role.chart_pulse = chart_pulse;
    role.time_mode = time_mode;
    role.texture = recipe->value;

    const float ceiling = role_tempo_ceiling(manifest, time_mode);
    // Written as negated comparisons so that a NaN tempo, for which both comparisons are false, is
    // rejected too.
    if (!(song.tempo_bpm >= manifest.minimum_bpm) || !(song.tempo_bpm <= ceiling)) {
        return std::unexpected(GuitarCaptureError::song(
            "native catalog planning tempo is outside the declared style/ALT ceiling; practice "
            "generation must use its explicit reference-clock policy"));
    }
    if (auto meter = prepare_catalog_meter(song); !meter) return std::unexpected(meter.error());

    auto planned = plan_catalog_strokes(song, role);
    if (!planned) return std::unexpected(planned.error());
    // The merged lists go into a new variable because the strokes as planned are needed again when
    // the notes are placed.
    std::vector<std::vector<CatalogStroke>> lists =
        lane != nullptr ? merge_lane_strikes(lane->controls, song.chords, *planned) : *planned;

    // One anchor for each chord that is not N.C., in song order. It is the tick of the chord's
    // first stroke, or the chord start if it has none: a chord at 960 first struck at 1200 is
    // anchored at 1200.
    std::vector<std::uint64_t> anchors;
    std::size_t k = 0;
    for (const sequencer::SongChord& chord : song.chords) {
        if (is_no_chord(chord)) continue;
        // `k` advances only on sounding chords because the stroke lists skip N.C. as well. The
        // size test matters since merging may return fewer lists than there are sounding chords.
        const bool struck = k < lists.size() && !lists[k].empty();
        anchors.push_back(struck ? lists[k].front().tick : chord.start_tick);
        ++k;
    }
    // The fingerings are searched at the tempo ceiling rather than the song's tempo, the same
    // ceiling that goes into the witness.
    auto entries =
        search_shared_material_catalog(song, role.configuration, anchors, anchors.size(), ceiling);
    if (!entries) return std::unexpected(entries.error());

    GuitarScore score;
    score.witness.policy_revision = kCatalogGuitarPolicy;
    score.witness.tempo_ceiling = ceiling;
    // Keeps only the lowest bit, so the witness holds 0 or 1.
    score.witness.looping = validated->looping & 1;
    score.meter_points = song.meter_points;
    if (lane != nullptr) score.instructions = lane->controls;
    score.roles.push_back(role);
    score.entries = std::move(*entries);
    score.length_ticks = song.length_ticks;
    score.tempo = song.tempo_bpm;
    score.numerator = song.time_signature.numerator;
    score.denominator = song.time_signature.denominator;
    score.ticks_per_quarter = song.ticks_per_quarter;
    // A chart pulse takes precedence over a lane. With both present the schema is the chart pulse
    // one, and the lane's controls are still stored as instructions.
    score.schema_revision = chart_pulse       ? kGuitarSchemaChartPulse
                            : lane != nullptr ? kGuitarSchemaInstructions
                                              : kGuitarSchemaOrdinary;
    score.policy_revision = kCatalogGuitarPolicy;

    // N.C. chords get no harmonic anchor above, so their silence is recorded as spans instead. The
    // end saturates rather than wraps.
    for (const sequencer::SongChord& chord : song.chords) {
        if (is_no_chord(chord)) {
            score.spans.push_back({chord.start_tick,
                                   base::sat_add(chord.start_tick, chord.length_ticks),
                                   kSpanNoChord});
        }
    }
    auto timeline =
        sequencer::validate_playback_instructions(song.playback_instructions, song.length_ticks);
    if (!timeline) return std::unexpected(GuitarCaptureError::song(timeline.error().to_string()));
    // This also works for a lane, because the projected song keeps its Silence instructions
    // although its other controls live in the lane.
    for (const sequencer::PlaybackInstruction& instruction : *timeline) {
        if (instruction.part == sequencer::InstructionPart::Comping &&
            instruction.action == static_cast<std::uint8_t>(CompingAction::Silence)) {
            score.spans.push_back({instruction.start_tick, instruction.end_tick, kSpanCompingRest});
        }
    }

    auto realization = realize_catalog_strokes(score, role, lists);
    if (!realization) return std::unexpected(realization.error());
    score.witness.omissions = std::move(realization->omissions);
    // A view of the strokes from before the lane's strikes were merged in, and empty without a
    // lane. It points into `planned`, which must stay alive and unchanged until the notes are
    // placed.
    const std::optional<std::span<const std::vector<CatalogStroke>>> before_merge =
        lane != nullptr ? std::optional<std::span<const std::vector<CatalogStroke>>>(*planned)
                        : std::nullopt;
    if (auto placed = place_catalog_notes(score, role, realization->strokes, before_merge);
        !placed) {
        return std::unexpected(placed.error());
    }

    // Projected chords carry made-up identities that mean nothing outside the lane. Entries are
    // renamed first because the notes copy their identity from them. Several entries may share one
    // identity afterwards, when one song chord was split into several projected ones.
    if (lane != nullptr) {
        for (HarmonicEntry& entry : score.entries) entry.identity = restored(*lane, entry.identity);
        for (GuitarNote& note : score.notes) {
            note.entry_identity = score.entries[note.entry_index].identity;
        }
        for (OptionalOmission& omission : score.witness.omissions) {
            omission.identity = restored(*lane, omission.identity);
        }
    }

    // Has to come after the renaming, so that admission is stored for the score exactly as it is
    // returned.
    if (auto admitted = store_admission(score); !admitted) {
        return std::unexpected(admitted.error());
    }
    return score;
}

// Looks for the first comping instruction that is not Silence. Silence alone needs no lane, since
// the builder turns it into rest spans itself.
std::expected<GuitarScore, GuitarCaptureError> plan_catalog_guitar(
    const sequencer::Song& song, const StyleManifest& manifest,
    const GuitarConfiguration& configuration, const std::optional<ChartPulse>& chart_pulse) {
    const sequencer::PlaybackInstruction* trigger = nullptr;
    for (const sequencer::PlaybackInstruction& instruction : song.playback_instructions) {
        if (instruction.part == sequencer::InstructionPart::Comping &&
            instruction.action != static_cast<std::uint8_t>(CompingAction::Silence)) {
            trigger = &instruction;
            break;
        }
    }
    if (trigger == nullptr) {
        return build_catalog_guitar_score(song, manifest, configuration, kTimeModeNormal, nullptr,
                                          chart_pulse);
    }
    auto lane = build_control_lane(song, *trigger);
    if (!lane) return std::unexpected(lane.error());
    // `lane` is a local that lives until this call returns, so passing its address is enough.
    return build_catalog_guitar_score(lane->song, manifest, configuration, kTimeModeNormal, &*lane,
                                      chart_pulse);
}

}  // namespace arranger
