/*
 * Decides which bass notes each source section keeps, and at which pitch, so that every performed
 * copy of a section can share one fingering. A first search at the common tempo makes those
 * choices, and a second at the song tempo starts from them with the planned durations restored.
 * Both work on a SourceBassMap, whose entries hold the written events and a parallel `realized`
 * list where an empty slot is an omitted note. Touch is applied after the second search because it
 * needs the frets that search found. The result is one performed bass line, and the sections are
 * updated to match it.
 */
#include "arranger/accompaniment/section_arrangement/reachability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/generate/engine/touch.hpp"
#include "arranger/accompaniment/generate/meter_adapter.hpp"
#include "arranger/accompaniment/section_arrangement/orderings.hpp"
#include "arranger/accompaniment/section_arrangement/repair_search.hpp"
#include "sequencer/model/song.hpp"
#include "sequencer/performance/sequence.hpp"

namespace arranger {
namespace {

// Every field but the duration.
bool same_but_duration(const BassEvent& a, const BassEvent& b) {
    // A field added to BassEvent has to be added here too, or a re-planned line could differ in it
    // unnoticed.
    return a.tick == b.tick && a.pitch == b.pitch && a.accent == b.accent && a.role == b.role &&
           a.articulation == b.articulation && a.section_role == b.section_role &&
           a.velocity == b.velocity && a.chord_id == b.chord_id && a.section_id == b.section_id;
}

// A locked bass is left as it is even when a touch value is set.
bool touched(const AccompanimentPlan& plan) {
    return plan.options.bass_locked == 0 && plan.options.bass_touch != 0;
}

// Gives "[0, 4, 7]" for 0, 4 and 7, and "[]" for an empty list.
std::string index_list(const std::vector<std::uint64_t>& indices) {
    std::string text = "[";
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i != 0) text += ", ";
        text += fmt::format("{}", indices[i]);
    }
    return text + "]";
}

}  // namespace

// The manifest is tested before it is dereferenced, so the order of the conditions matters.
bool plan_bass_is_physical(const AccompanimentPlan& plan) noexcept {
    return plan.options.bass_locked == 0 && plan.style_manifest &&
           natural_band_catalog_id(*plan.style_manifest).has_value();
}

// A plan without a timbre counts as a finger bass.
BassInstrumentKind plan_bass_instrument(const AccompanimentPlan& plan) noexcept {
    return plan.timbre ? plan.timbre->bass.instrument : BassInstrumentKind::Finger;
}

// Takes the lowest ceiling among the sections, then raises it to the song tempo if that is higher.
// Ceilings of 180 and 140 give 140 for a song at 120, and 150 for a song at 150. Sections without
// a style manifest set no ceiling.
float common_section_tempo(const PlannedSections& sections, float song_tempo) {
    float running = kSectionTempoCeilingBpm;
    for (const auto& [key, plan] : sections) {
        if (!plan.style_manifest) continue;
        const std::uint8_t mode = plan.options.alt_time;
        // A mode beyond the table falls back to a factor of 1, which leaves the ceiling unscaled.
        const float factor = mode < kAltTimeTempoFactors.size() ? kAltTimeTempoFactors[mode] : 1.0f;
        float ceiling = kSectionTempoCeilingBpm / factor;
        const float maximum = plan.style_manifest->maximum_bpm;
        if (!std::isnan(maximum)) ceiling = std::min(ceiling, maximum);
        // A comparison with NaN is false, so without the first test a NaN would never be replaced
        // by a later ceiling.
        if (std::isnan(running) || ceiling < running) running = ceiling;
    }
    if (std::isnan(running)) return song_tempo;
    return std::max(song_tempo, running);
}

// Finds, for each source note, the ticks needed to shift to the note after it, taking the largest
// need over all performed copies. `frets` is keyed by position in `notes`, so both must come from
// the same mapping.
FretShiftGaps fret_shift_gaps(const sequencer::Song& song, std::span<const MappedBassNote> notes,
                              const SourceBassMap& sources, const FretWitnessMap& frets) {
    FretShiftGaps gaps;
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const MappedBassNote& earlier = notes[i - 1];
        const MappedBassNote& later = notes[i];
        // Pairs that cross into another section are skipped. When a section follows itself, the
        // last note of one copy and the first of the next do form a pair.
        if (earlier.source_key != later.source_key) continue;
        const BassInstrumentKind instrument = source_of(sources, earlier.source_key).instrument;
        // A synth line gets no entry, as it has no frets to shift between.
        if (instrument == BassInstrumentKind::Synth) continue;
        const auto from = frets.find(i - 1);
        const auto to = frets.find(i);
        // If either note lacks a fret, the gap stays at the largest value, and the maximum below
        // keeps it there whatever other copies show.
        std::uint64_t gap = std::numeric_limits<std::uint64_t>::max();
        if (from != frets.end() && to != frets.end()) {
            const std::uint16_t ms = instrument == BassInstrumentKind::Acoustic ? 28 : 18;
            gap = shift_ticks(song, ms, from->second, to->second);
        }
        auto [slot, inserted] =
            gaps.try_emplace(std::make_pair(earlier.source_key, earlier.note_index), gap);
        // Copies needing 40 and 55 ticks leave 55, so one source-level value covers both.
        if (!inserted) slot->second = std::max(slot->second, gap);
    }
    return gaps;
}

void apply_section_touch(const sequencer::Song& song,
                         std::span<const sequencer::PerformedPart> occurrences,
                         const PlannedSections& sections, SourceBassMap& native,
                         const FretShiftGaps& gaps) {
    std::map<std::string_view, std::uint64_t, std::less<>> offsets;
    for (const sequencer::PerformedPart& occurrence : occurrences) {
        // emplace keeps the first entry, so a section starting at 0 and again at 7680 is shaped at
        // offset 0. The keys are views into `occurrences`.
        offsets.emplace(occurrence.section_id, occurrence.performance_start);
    }
    BassTouchAllowances allowances;
    allowances.ticks = gaps;
    for (const auto& [key, plan] : sections) {
        if (!touched(plan)) continue;
        const auto offset = offsets.find(key);
        // A section no occurrence performs is never heard: nothing to shape.
        if (offset == offsets.end()) continue;
        SourceBass& source = source_of(native, key);
        std::vector<BassEvent> bass;
        allowances.section = key;
        // The gaps are shared by all sections, but this list describes one section and must be
        // emptied for each.
        allowances.source_indices.clear();
        for (std::uint64_t slot = 0; slot < source.realized.size(); ++slot) {
            // Omitted notes leave holes, so the remaining ones are packed and their slots
            // remembered: filled slots 0, 2 and 3 give source_indices {0, 2, 3}.
            if (!source.realized[slot]) continue;
            bass.push_back(*source.realized[slot]);
            allowances.source_indices.push_back(slot);
        }
        apply_bass_touch(song, offset->second, bass, plan.drum_events, plan.options.bass_touch,
                         allowances);
        for (std::size_t i = 0; i < bass.size(); ++i) {
            // Writing back goes by position, which requires apply_bass_touch to keep the number
            // and order of the notes.
            source.realized[allowances.source_indices[i]] = std::move(bass[i]);
        }
    }
}

// On success each plan in `sections` has its bass_events replaced. That write comes after the last
// step that can fail, so an error leaves the sections as they were.
std::expected<SectionReachability, BandError> check_section_reachability(
    const sequencer::Song& song, std::span<const sequencer::PerformedPart> occurrences,
    bool keep_source_labels, PlannedSections& sections, float common_tempo,
    const SectionBassLines& bass_lines) {
    // 1. The maximum-tempo map from the re-planned references.
    SourceBassMap fastest;
    for (const auto& [key, plan] : sections) {
        const auto line = bass_lines.find(key);
        if (line == bass_lines.end()) {
            return std::unexpected(admission_message("missing maximum-clock source reference"));
        }
        const std::vector<BassEvent>& reference = line->second;
        // Later steps match notes by index, so a reference with more or fewer notes cannot be
        // used.
        if (reference.size() != plan.bass_events.size()) {
            return std::unexpected(
                admission_message(fmt::format("source {}: reference changes note count", key)));
        }
        for (std::size_t i = 0; i < reference.size(); ++i) {
            if (!same_but_duration(reference[i], plan.bass_events[i])) {
                return std::unexpected(admission_message(
                    fmt::format("source {}: maximum clock changes written note {}", key, i)));
            }
        }
        SourceBass source;
        source.written = reference;
        // The search starts with every note present and empties the slots it gives up.
        source.realized.assign(reference.begin(), reference.end());
        source.physical = plan_bass_is_physical(plan);
        // A catalog recipe writes one articulation for all of a line's notes.
        source.mixed_technique = false;
        source.instrument = plan_bass_instrument(plan);
        fastest.emplace(key, std::move(source));
    }

    // 2. The maximum-tempo pass decides which notes stay, in which octave.
    sequencer::Song fastest_song = song;
    // Ticks stay and time shrinks: a gap of 500 ms at 120 bpm lasts 400 ms at 150, which makes
    // this the harder pass.
    fastest_song.tempo_bpm = common_tempo;
    if (auto searched =
            search_common_witness(fastest_song, occurrences, keep_source_labels, fastest, true);
        !searched) {
        return std::unexpected(std::move(searched.error()));
    }

    // 3. The native map keeps those choices with the song-tempo durations.
    SourceBassMap native;
    for (const auto& [key, plan] : sections) {
        const SourceBass& chosen = source_of(fastest, key);
        SourceBass source;
        source.written = plan.bass_events;
        source.realized.resize(plan.bass_events.size());
        for (std::size_t i = 0; i < plan.bass_events.size(); ++i) {
            // An omitted note stays omitted: its slot was created empty by the resize and is left
            // so.
            if (!chosen.realized[i]) continue;
            BassEvent event = plan.bass_events[i];
            // Only the pitch is taken from the first pass. The duration stays the planned one,
            // since the reference may have been generated at another tempo.
            event.pitch = chosen.realized[i]->pitch;
            source.realized[i] = std::move(event);
        }
        source.physical = chosen.physical;
        source.mixed_technique = chosen.mixed_technique;
        source.instrument = chosen.instrument;
        native.emplace(key, std::move(source));
    }

    // 4. The native pass.
    auto witness = search_common_witness(song, occurrences, keep_source_labels, native, false);
    if (!witness) return std::unexpected(std::move(witness.error()));

    // 5. Touch, with the fret-shift gaps the witness proves.
    const auto toucher = std::find_if(sections.begin(), sections.end(),
                                      [](const auto& entry) { return touched(entry.second); });
    // The extra mapping is made only when some section is touched, as the gaps serve nothing else.
    if (toucher != sections.end()) {
        // Uses the same map and arguments as the native pass, because the witness's frets are
        // looked up by position in this list.
        auto mapped = map_source_bass(native, occurrences, keep_source_labels);
        if (!mapped) return std::unexpected(std::move(mapped.error()));
        const FretShiftGaps gaps = fret_shift_gaps(song, *mapped, native, witness->frets);
        apply_section_touch(song, occurrences, sections, native, gaps);
    }

    // 6. The performance's bass.
    auto mapped = map_source_bass(native, occurrences, keep_source_labels);
    // This mapping is taken after touch; the one in step 5 still holds the untouched notes.
    if (!mapped) return std::unexpected(std::move(mapped.error()));

    // 7. Omission notes; the sections get their realized lines.
    SectionReachability result;
    std::vector<std::string> omissions;
    for (auto& [key, source] : native) {
        std::vector<std::uint64_t> empty;
        std::vector<BassEvent> kept;
        for (std::uint64_t i = 0; i < source.realized.size(); ++i) {
            if (source.realized[i]) {
                kept.push_back(*source.realized[i]);
            } else {
                empty.push_back(i);
            }
        }
        if (!empty.empty()) {
            // Read before the list is trimmed, so the text gives the full count even when it
            // quotes only the first few indices.
            const std::size_t count = empty.size();
            if (empty.size() > kMaxOmissionIndicesQuoted) empty.resize(kMaxOmissionIndicesQuoted);
            omissions.push_back(fmt::format(
                "Bass source {}: omitted {} weak source ornaments (first indices {}) for a common "
                "linked-copy fingering; required arrivals remain present.",
                key, count, index_list(empty)));
        }
        const auto plan = sections.find(key);
        // The holes are closed here, so an index into bass_events no longer has to equal the slot
        // of the written note.
        if (plan != sections.end()) plan->second.bass_events = std::move(kept);
    }

    // 8. Result.
    result.bass_events = labelled_bass_events(*mapped);
    // The search's own texts come first, followed by the omission notes.
    result.notes = std::move(witness->texts);
    for (std::string& text : omissions) result.notes.push_back(std::move(text));
    return result;
}

}  // namespace arranger
