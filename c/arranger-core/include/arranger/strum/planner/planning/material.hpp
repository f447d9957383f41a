#pragma once
// The harmonic material of a guitar source: one playable voicing per chord,
// chosen together so that the fretting hand moves economically. Each chord's
// voicings come from the fretboard search; the phrase optimizer picks one per
// chord, on the catalog road only among chord changes the hands can make in
// time at the tempo ceiling.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "arranger/strum/planner/configuration.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "fret/material/search.hpp"
#include "fret/octave/voicing.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {

enum class MaterialMode : std::uint8_t {
    Strum,    // every span searched, no transition check, at most 64 spans
    Catalog,  // equal symbols share a search, every chord change checked, at most 4096 spans
};

// Voicings kept per chord: the first search, and the catalog retry.
inline constexpr std::uint64_t kMaterialVoicings = 24;
inline constexpr std::uint64_t kMaterialRetryVoicings = 64;
// Most harmonic spans of a source on each road.
inline constexpr std::size_t kMaxStrumMaterialSpans = 64;
inline constexpr std::size_t kMaxCatalogMaterialSpans = 4096;

// What the optimizer spent on the chosen route.
struct MaterialSearchStats {
    std::uint64_t candidate_edge_evaluations = 0;
    std::uint64_t path_evaluations = 0;
};

// One harmonic entry per chord that is not "N.C.", in song order. `anchors`
// (one onset per such chord) and the tempo ceiling are read in catalog mode
// only; `anchor_count` is the count the caller declares. `stats`, when given,
// receives the optimizer's work on success.
std::expected<std::vector<HarmonicEntry>, GuitarCaptureError> search_shared_material(
    const sequencer::Song& song, const GuitarConfiguration& configuration, MaterialMode mode,
    std::uint64_t max_voicings, std::span<const std::uint64_t> anchors, std::uint64_t anchor_count,
    float tempo_ceiling, MaterialSearchStats* stats = nullptr);

// Catalog mode with 24 voicings; when no route fits (a PhysicalWitness
// error), once more with 64.
std::expected<std::vector<HarmonicEntry>, GuitarCaptureError> search_shared_material_catalog(
    const sequencer::Song& song, const GuitarConfiguration& configuration,
    std::span<const std::uint64_t> anchors, std::uint64_t anchor_count, float tempo_ceiling,
    MaterialSearchStats* stats = nullptr);

// The error of a chord whose voicing search failed.
GuitarCaptureError build_material_search_outcome(const sequencer::SongChord& chord,
                                                 std::string message);

// Voicings whose sounding pitches rise strictly from the lowest sounding
// string to the highest, when any does; else the list unchanged.
std::vector<fret::VoicingResult> retain_ascending_voicings(std::vector<fret::VoicingResult> list);

// Voicings spanning at most 3 frets between their lowest and highest fretted
// fret (none fretted spans 0), when any does; else the list unchanged.
std::vector<fret::VoicingResult> retain_compact_voicings(std::vector<fret::VoicingResult> list);

// What the catalog road's chord-change check is bound to: one anchor onset
// and one chord end per harmonic span, the hand bounds, the tempo ceiling,
// the resolution and the song length.
struct MaterialTransitionContext {
    std::vector<std::uint64_t> anchors;
    std::vector<std::uint64_t> span_ends;  // chord start plus length, saturating
    HandBounds bounds;
    float tempo_ceiling = 0.0f;
    std::uint16_t ticks_per_quarter = 960;
    std::uint64_t song_length = 0;
};

// Whether the hand can strike span `from` on `from_voicing` at its anchor,
// hold the gate, recover the pick and prepare `to_voicing` by the anchor of
// span `to` (around the song's end when `to` is not after `from`).
bool check_material_transition(const MaterialTransitionContext& context, std::uint64_t from,
                               std::uint64_t to, const fret::Voicing& from_voicing,
                               const fret::Voicing& to_voicing);

// A voicing's sounding pitches in the form a harmonic entry stores them.
StringPitches voicing_pitches(const fret::Voicing& voicing);

}  // namespace arranger
