/*
 * Chooses a guitar voicing for every sounding chord of a song and returns the choices as harmonic
 * entries. Each chord symbol becomes a bounded voicing search, the results become the steps of a
 * phrase, and a phrase search picks one candidate per step so that neighbouring choices work
 * together. Strum mode searches each chord separately and arranges the phrase without a timing
 * check. Catalog mode shares results between equal symbols and lets check_material_transition veto
 * changes that do not fit the hands at the tempo ceiling. The catalog wrapper searches a second
 * time with another voicing limit when no route exists.
 */
#include "arranger/strum/planner/planning/material.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "base/numeric.hpp"
#include "fret/error.hpp"
#include "fret/phrase/optimizer.hpp"
#include "harmony/note/chord.hpp"
#include "harmony/note/chord_symbol.hpp"

namespace arranger {
namespace {

using fret::StringKind;
using fret::VoicingResult;

constexpr std::string_view kUnresolvedText = "unresolved evidence is not concrete guitar harmony";
constexpr std::string_view kNoCandidateText =
    "bounded shared material search found no candidate; other fingerings may exist";
constexpr std::string_view kNoRouteText =
    "no complete shared candidate route fits minimum gates and real chord-change preparation at "
    "the captured ceiling";

// The voicing list of one span and whether its search stopped at its budget.
struct SpanMaterial {
    std::vector<VoicingResult> voicings;
    bool truncated = false;
};

struct Request {
    fret::VoicingRequest request;
    // Kept apart from the request because a strict request may force the root into the required
    // bass; the looser second search reads the chord's own bass from here.
    std::uint8_t slash_bass = fret::kNoPitchClass;
    std::uint8_t root = 0;
};

// Saturates instead of wrapping, so an oversized length cannot produce an end that lies before the
// start.
std::uint64_t chord_end(const sequencer::SongChord& chord) {
    return base::sat_add(chord.start_tick, chord.length_ticks);
}

// The capo raises every string by the same amount: an open pitch of 40 with the capo at 2 sounds
// as 42. Both the search and the later realization use these pitches, so they agree on what a fret
// sounds like.
fret::OpenPitches sounding_open_pitches(const GuitarConfiguration& configuration) {
    fret::OpenPitches pitches{};
    for (std::size_t s = 0; s < fret::kGuitarStrings; ++s) {
        pitches[s] = static_cast<std::uint8_t>(configuration.open_pitches[s] + configuration.capo);
    }
    return pitches;
}

// Bits 1 and 2 of the playing mode: the figure modes 6 and 7.
bool plays_compact_figures(const GuitarConfiguration& configuration) {
    // Both bits must be set: 6 (110) and 7 (111) pass, while 5 (101) fails because bit 1 is clear.
    return (configuration.playing_mode & 0x6) == 0x6;
}

// Translates a chord symbol and the player's limits into search terms. Chord tones come from the
// full interval set, while the required ones come from the smaller shell set. Strict requests then
// tighten some of these limits, so that block has to run after the ordinary values are set.
std::expected<Request, GuitarCaptureError> voicing_request(const sequencer::SongChord& chord,
                                                           const GuitarConfiguration& configuration,
                                                           MaterialMode mode,
                                                           std::uint64_t max_voicings,
                                                           bool strict) {
    // A chord of unknown quality is refused before its text is parsed, so even a symbol that would
    // parse is not used.
    if (chord.quality == sequencer::kUnknownChordQuality) {
        return std::unexpected(build_material_search_outcome(chord, std::string(kUnresolvedText)));
    }
    const auto symbol = harmony::parse_chord_symbol(chord.symbol);
    if (!symbol)
        return std::unexpected(build_material_search_outcome(chord, symbol.error().to_string()));

    Request out;
    out.root = symbol->root;
    out.slash_bass = symbol->has_bass() ? symbol->bass : fret::kNoPitchClass;
    fret::VoicingRequest& r = out.request;
    r.chord_tones =
        harmony::pitch_classes_from_intervals(symbol->root, symbol->quality->intervals.span());
    r.required = harmony::pitch_classes_from_intervals(symbol->root,
                                                       symbol->quality->shell_intervals.span());
    r.max_results = max_voicings;
    r.open_string_weights.fill(1);
    r.open_pitches = sounding_open_pitches(configuration);
    r.barre_allowed = configuration.allow_barre != 0;
    r.interior_mutes_allowed = mode == MaterialMode::Catalog;
    // The root is only a preference here. A slash bass is a requirement, and without one the
    // required class stays kNoPitchClass unless the request is strict.
    r.preferred_bass_class = symbol->root;
    r.required_bass_class = out.slash_bass;
    r.required_top_class = fret::kNoPitchClass;
    r.lowest_fret = configuration.lowest_fret;
    r.highest_fret = configuration.highest_fret;
    r.max_span = configuration.hand_span;
    r.min_sounding = configuration.min_strings;
    if (strict) {
        r.interior_mutes_allowed = false;
        // Raises the minimum to four strings but never lowers it: a configured 3 becomes 4, and a
        // configured 5 stays 5.
        r.min_sounding = std::max<std::uint8_t>(configuration.min_strings, 4);
        // A slash chord keeps its written bass; a chord without one must have its root at the
        // bottom.
        if (out.slash_bass == fret::kNoPitchClass) r.required_bass_class = symbol->root;
    }
    return out;
}

// Runs the voicing search for one chord. A non-strict call returns the list as found. A strict
// call filters it and, if nothing remains, falls back to a second search whose results are not
// filtered. An empty list is not an error here; search_shared_material rejects it.
std::expected<SpanMaterial, GuitarCaptureError> search_span(
    const sequencer::SongChord& chord, const GuitarConfiguration& configuration, MaterialMode mode,
    std::uint64_t max_voicings, bool strict) {
    auto request = voicing_request(chord, configuration, mode, max_voicings, strict);
    if (!request) return std::unexpected(request.error());
    auto outcome = fret::search_voicings(request->request);
    if (!outcome) return std::unexpected(build_material_search_outcome(chord, outcome.error()));
    SpanMaterial material{std::move(outcome->voicings), outcome->truncated};
    if (!strict) return material;

    // Ascending must run first. The ascending filter can empty the list, but the compact one keeps
    // everything when nothing is compact. With one compact voicing that does not ascend and one
    // wide voicing that does, this order keeps the wide one; the reverse order would keep neither.
    material.voicings =
        retain_compact_voicings(retain_ascending_voicings(std::move(material.voicings)));
    if (!material.voicings.empty()) return material;

    // Nothing strict is left: search once more as freely as the road allows.
    fret::VoicingRequest loose = request->request;
    loose.interior_mutes_allowed = true;
    loose.min_sounding = configuration.min_strings;
    // Drops the forced root but still demands a slash bass if the chord has one. The fret range,
    // hand span and result limit stay as they were in the first request.
    loose.required_bass_class = request->slash_bass;
    auto again = fret::search_voicings(loose);
    if (!again) return std::unexpected(build_material_search_outcome(chord, again.error()));
    // The truncation flag belongs to the second search, since none of the first list is returned.
    return SpanMaterial{std::move(again->voicings), again->truncated};
}

// Section ends are exclusive, so a chord starting exactly where one section ends belongs to the
// next. The first match wins if sections overlap, and a tick outside every section gives no
// identity.
std::optional<std::string> source_identity_at(const sequencer::Song& song, std::uint64_t tick) {
    for (const sequencer::SongSection& section : song.sections) {
        if (section.start_tick <= tick && tick < section.end_tick) return section.id;
    }
    return std::nullopt;
}

fret::PhraseOptions phrase_options(const GuitarConfiguration& configuration, MaterialMode mode) {
    fret::PhraseOptions options;
    const bool catalog = mode == MaterialMode::Catalog;
    // Catalog mode gets larger budgets for both counters, in step with the longer songs it
    // accepts.
    options.max_candidate_edge_evaluations = catalog ? 4'194'304 : 2'000'000;
    options.max_path_evaluations = catalog ? 64'000'000 : 16'000'000;
    options.transition_weights = {4, 48, 2, 3, 6, 2, 2, 2};
    options.candidate_weights = {1, 1, 1};
    // Compact figures replace the candidate weights and the note_change weight; the other
    // transition weights keep the values set above.
    if (plays_compact_figures(configuration)) {
        options.transition_weights.note_change = 13;
        options.candidate_weights = {5, 3, 1};
    }
    options.loops = configuration.looping != 0;
    return options;
}

// Lowest and highest string that is not muted; none for an all-muted voicing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> sounding_range(const fret::Voicing& v) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
    for (std::uint64_t s = 0; s < fret::kGuitarStrings; ++s) {
        if (v.fingering[s].kind == StringKind::Muted) continue;
        // The first sounding string sets both ends and later ones move only the upper end. Strings
        // 1, 2 and 4 give {1, 4}, so a muted string in between still lies inside the range; string
        // 2 alone gives {2, 2}.
        if (!range) range = std::pair{s, s};
        range->second = s;
    }
    return range;
}

// Compares before subtracting because the operands are unsigned: 1 and 4 give 3 in either order
// instead of wrapping.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

// Strings that do not sound keep their value-initialized entry, so each position still stands for
// the same string.
StringPitches voicing_pitches(const fret::Voicing& voicing) {
    StringPitches pitches{};
    for (std::size_t s = 0; s < fret::kGuitarStrings; ++s) {
        if (voicing.pitches[s].sounding) pitches[s] = voicing.pitches[s].pitch;
    }
    return pitches;
}

// Attaches the chord's id and symbol to the message so that the failing span can be identified.
GuitarCaptureError build_material_search_outcome(const sequencer::SongChord& chord,
                                                 std::string message) {
    return GuitarCaptureError::chord(chord.id, chord.symbol, std::move(message));
}

// Keeps voicings whose pitches rise strictly from one sounding string to the next, skipping silent
// strings. Pitches 40, 47, 52 pass; 40, 47, 47 fail because a repeated pitch does not rise. The
// result can be empty, which search_span relies on to start its looser search.
std::vector<VoicingResult> retain_ascending_voicings(std::vector<VoicingResult> list) {
    const auto ascending = [](const VoicingResult& result) {
        std::optional<std::uint8_t> previous;
        for (const fret::SoundingPitch& p : result.voicing.pitches) {
            if (!p.sounding) continue;
            if (previous && p.pitch <= *previous) return false;
            previous = p.pitch;
        }
        return true;
    };
    if (std::all_of(list.begin(), list.end(), ascending)) return list;
    std::erase_if(list, [&](const VoicingResult& r) { return !ascending(r); });
    return list;
}

// Keeps voicings whose fretted notes lie at most three frets apart: frets 5 to 8 pass, 5 to 9 do
// not. Open strings do not count, so a voicing with no fretted note is compact.
std::vector<VoicingResult> retain_compact_voicings(std::vector<VoicingResult> list) {
    const auto compact = [](const VoicingResult& result) {
        std::optional<std::uint8_t> low;
        std::optional<std::uint8_t> high;
        for (const fret::StringState& state : result.voicing.fingering) {
            if (state.kind != StringKind::Fretted) continue;
            if (!low || state.fret < *low) low = state.fret;
            if (!high || state.fret > *high) high = state.fret;
        }
        return !low || *high - *low <= 3;
    };
    // With no compact voicing the whole list is returned, so this filter prefers short reaches
    // without ever emptying a list that had candidates.
    if (std::none_of(list.begin(), list.end(), compact)) return list;
    std::erase_if(list, [&](const VoicingResult& r) { return !compact(r); });
    return list;
}

// Decides whether one voicing can follow another in time. The pick must finish its sweep and
// travel to the next first string, the notes must last their minimum gate inside the span, and the
// fretting hand must have time to prepare. Times are turned into ticks at the tempo ceiling. An
// index out of bounds or a fully muted voicing is refused.
bool check_material_transition(const MaterialTransitionContext& context, std::uint64_t from,
                               std::uint64_t to, const fret::Voicing& from_voicing,
                               const fret::Voicing& to_voicing) {
    if (from >= context.anchors.size() || to >= context.anchors.size() ||
        from >= context.span_ends.size()) {
        return false;
    }
    const auto from_range = sounding_range(from_voicing);
    const auto to_range = sounding_range(to_voicing);
    if (!from_range || !to_range) return false;
    const auto [lo, hi] = *from_range;
    const std::uint64_t first_to = to_range->first;

    const float tempo = context.tempo_ceiling;
    const std::uint64_t ppq = context.ticks_per_quarter;
    const HandBounds& b = context.bounds;
    const auto ticks = [&](double ms) { return ms_to_ticks_ceil(ms, tempo, ppq); };

    const std::uint64_t onset = context.anchors[from];
    // A step that does not move forward is the loop back to the start, so the target anchor is
    // placed one song length later. With a length of 3840 and a target anchor of 0, the next onset
    // is 3840. A step that follows itself is handled the same way.
    const std::uint64_t next =
        from < to ? context.anchors[to] : base::sat_add(context.song_length, context.anchors[to]);
    // The sweep crosses the gaps between strings, not the strings themselves: from string 0 to
    // string 5 it takes five steps. One step is converted to ticks before multiplying, so its
    // rounding applies to each gap.
    const std::uint64_t sweep_end =
        base::sat_add(onset, base::sat_mul(ticks(b.sweep_ms_per_string), hi - lo));
    // The gate counts from the end of the sweep, so the string struck last also gets its minimum
    // length.
    const std::uint64_t gate_end = base::sat_add(sweep_end, ticks(b.min_gate_ms));
    // The pick ends on the highest string of this voicing and must travel to the lowest of the
    // next. From string 5 to string 0 that is five times the per-string time plus the fixed
    // recovery time.
    const std::uint64_t pick = ticks(
        static_cast<double>(std::uint64_t{b.pick_recovery_ms_per_string} * distance(first_to, hi) +
                            b.pick_recovery_ms));
    // Arriving exactly on the next onset is accepted; only a shortfall fails.
    if (next < base::sat_add(sweep_end, pick)) return false;
    if (context.span_ends[from] < gate_end) return false;

    const PreparationRequirement preparation =
        chord_change_preparation(from_voicing.fingering, voicing_pitches(from_voicing),
                                 to_voicing.fingering, voicing_pitches(to_voicing), b);
    const std::uint64_t prep = ticks(static_cast<double>(preparation.milliseconds));
    const bool frets =
        std::any_of(from_voicing.fingering.begin(), from_voicing.fingering.end(),
                    [](const fret::StringState& s) { return s.kind == StringKind::Fretted; });
    // Fretted notes must be held until the gate ends before the hand may move. If nothing is
    // fretted, the hand is free from the onset and preparation can overlap the ringing strings.
    const std::uint64_t ready = base::sat_add(frets ? gate_end : onset, prep);
    return next >= ready;
}

// Builds candidates for each sounding chord, finds one route through them and turns that route
// into entries. Positions must stay aligned throughout: index i means the same chord in spans,
// material_of, steps, anchors and the route. The stats pointer may be null.
std::expected<std::vector<HarmonicEntry>, GuitarCaptureError> search_shared_material(
    const sequencer::Song& song, const GuitarConfiguration& configuration, MaterialMode mode,
    std::uint64_t max_voicings, std::span<const std::uint64_t> anchors, std::uint64_t anchor_count,
    float tempo_ceiling, MaterialSearchStats* stats) {
    const bool catalog = mode == MaterialMode::Catalog;
    std::vector<const sequencer::SongChord*> spans;
    for (const sequencer::SongChord& chord : song.chords) {
        // No-chord spans are left out, so positions count sounding chords and not entries of
        // song.chords.
        if (!is_no_chord(chord)) spans.push_back(&chord);
    }
    if (!catalog && spans.size() > kMaxStrumMaterialSpans) {
        return std::unexpected(GuitarCaptureError::bounded_preparation(
            "at most64 harmonic spans per canonical source"));
    }
    if (catalog && spans.size() > kMaxCatalogMaterialSpans) {
        return std::unexpected(
            GuitarCaptureError::bounded_preparation("catalog source exceeds4096 harmonic spans"));
    }
    // Anchors are matched to chords by position, so a differing count would time transitions
    // against the wrong chords.
    if (catalog && anchor_count != spans.size()) {
        return std::unexpected(GuitarCaptureError::performance(
            "catalog anchor count differs from concrete harmonic spans"));
    }
    // A song without sounding chords is a success with no entries; stats are left untouched.
    if (spans.empty()) return std::vector<HarmonicEntry>{};

    // The voicing limit also selects strictness: a catalog call with any limit other than
    // kMaterialVoicings searches without the strict rules.
    const bool strict =
        catalog && plays_compact_figures(configuration) && max_voicings == kMaterialVoicings;
    const fret::OpenPitches open = sounding_open_pitches(configuration);

    // Spans sharing a symbol share one list on the catalog road; each index
    // points into `materials`.
    std::vector<SpanMaterial> materials;
    std::vector<std::size_t> material_of;
    std::map<std::string, std::size_t, std::less<>> by_symbol;
    std::vector<fret::PhraseStep> steps;
    material_of.reserve(spans.size());
    steps.reserve(spans.size());
    for (const sequencer::SongChord* chord : spans) {
        // Taken before the push below, so it is the slot the new material will occupy.
        std::size_t index = materials.size();
        // Outside catalog mode the lookup is skipped and yields end(), so repeated symbols are
        // searched again each time.
        const auto known = catalog ? by_symbol.find(chord->symbol) : by_symbol.end();
        if (known != by_symbol.end()) {
            index = known->second;
        } else {
            auto material = search_span(*chord, configuration, mode, max_voicings, strict);
            if (!material) return std::unexpected(material.error());
            materials.push_back(std::move(*material));
            if (catalog) by_symbol.emplace(chord->symbol, index);
        }
        // Bound only after the push, because growing the vector could move its elements and leave
        // an earlier reference dangling.
        const SpanMaterial& material = materials[index];
        if (material.voicings.empty()) {
            return std::unexpected(
                build_material_search_outcome(*chord, std::string(kNoCandidateText)));
        }
        fret::PhraseStep step;
        step.voicings.reserve(material.voicings.size());
        for (const VoicingResult& result : material.voicings) {
            // Recomputes the voicing from its fingering and the open strings. Order is preserved
            // and a failure aborts the search, so a route index fits both step.voicings and
            // material.voicings.
            auto voicing = fret::realize_voicing(open, result.voicing.fingering);
            if (!voicing) {
                return std::unexpected(
                    GuitarCaptureError::performance(fret::format_phrase_error(voicing.error())));
            }
            step.voicings.push_back(*voicing);
        }
        material_of.push_back(index);
        steps.push_back(std::move(step));
    }

    const fret::PhraseOptions options = phrase_options(configuration, mode);
    std::expected<fret::PhraseArrangement, fret::PhraseArrangementError> arrangement;
    if (catalog) {
        MaterialTransitionContext context;
        context.anchors.assign(anchors.begin(), anchors.end());
        context.span_ends.reserve(spans.size());
        for (const sequencer::SongChord* chord : spans)
            context.span_ends.push_back(chord_end(*chord));
        context.bounds = hand_bounds(configuration);
        context.tempo_ceiling = tempo_ceiling;
        context.ticks_per_quarter = song.ticks_per_quarter;
        context.song_length = song.length_ticks;
        // Captures the context by reference, which holds because the search runs while the context
        // is still in scope.
        const fret::TransitionCheck check = [&context](std::uint64_t a, std::uint64_t b,
                                                       const fret::Voicing& from,
                                                       const fret::Voicing& to) {
            return check_material_transition(context, a, b, from, to);
        };
        arrangement = fret::arrange_constrained_phrase(steps, options, check,
                                                       fret::kConstrainedPhraseStepLimit);
    } else {
        arrangement = fret::arrange_phrase(steps, options, fret::kPhraseStepLimit);
    }
    if (!arrangement) {
        // A missing route gets its own error kind because search_shared_material_catalog retries
        // on that kind alone.
        if (arrangement.error().kind == fret::PhraseArrangementError::Kind::NoRoute) {
            return std::unexpected(
                GuitarCaptureError::physical_witness(0, std::string(kNoRouteText)));
        }
        return std::unexpected(
            GuitarCaptureError::performance("shared candidate-graph phrase search: " +
                                            fret::format_phrase_error(arrangement.error())));
    }
    // Written only after a route was found, so a failed search leaves the caller's numbers as they
    // were.
    if (stats) {
        stats->candidate_edge_evaluations = arrangement->candidate_edge_evaluations;
        stats->path_evaluations = arrangement->path_evaluations;
    }

    // The harmonic entries.
    std::vector<HarmonicEntry> entries;
    entries.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const sequencer::SongChord& chord = *spans[i];
        const SpanMaterial& material = materials[material_of[i]];
        const std::uint64_t chosen = arrangement->route[i];
        const VoicingResult& result = material.voicings[chosen];
        // The same index reads two parallel lists: pitches and fingering come from the realized
        // voicing, placements and barre from the search result.
        const fret::Voicing& voicing = steps[i].voicings[chosen];
        HarmonicEntry entry;
        entry.identity = chord.id;
        entry.chord = chord.symbol;
        entry.placements = result.placements;
        entry.source_identity = source_identity_at(song, chord.start_tick);
        entry.start_tick = chord.start_tick;
        entry.end_tick = chord_end(chord);
        entry.role_index = 0;
        entry.voicing_count = material.voicings.size();
        entry.voicing_index = chosen;
        entry.pitches = voicing_pitches(voicing);
        entry.fingering = voicing.fingering;
        entry.barre = result.barre;
        // Refers to the chord's candidate list, not the route: a value of 1 means the voicing
        // search stopped early.
        entry.search_truncated = material.truncated ? 1 : 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Tries the normal voicing limit first and repeats with kMaterialRetryVoicings only when no
// physical route was found. Other errors would not be cured by another limit and are returned
// directly. The second result is final, whether it succeeds or fails.
std::expected<std::vector<HarmonicEntry>, GuitarCaptureError> search_shared_material_catalog(
    const sequencer::Song& song, const GuitarConfiguration& configuration,
    std::span<const std::uint64_t> anchors, std::uint64_t anchor_count, float tempo_ceiling,
    MaterialSearchStats* stats) {
    auto first =
        search_shared_material(song, configuration, MaterialMode::Catalog, kMaterialVoicings,
                               anchors, anchor_count, tempo_ceiling, stats);
    if (first || first.error().kind != GuitarCaptureError::Kind::PhysicalWitness) return first;
    return search_shared_material(song, configuration, MaterialMode::Catalog,
                                  kMaterialRetryVoicings, anchors, anchor_count, tempo_ceiling,
                                  stats);
}

}  // namespace arranger
