/*
 * Builds one guitar score for a whole performed song by copying slices of separately captured
 * source scores. After check_inputs accepts the song and sources, compose_performed_guitar goes
 * through the occurrences in order, with a cursor that requires them to join without gaps and to
 * end at the song's length. For each occurrence it compares the bar phase of source and song, then
 * lay_occurrence copies the slice, shifts its ticks and renumbers its keys. Assembly holds the
 * growing output and the role map shared by all occurrences, while entry, gesture and note maps
 * last for one occurrence. Harmony is checked against the song's chords, and material that a slice
 * would cut in half is refused.
 */
#include "arranger/strum/planner/compose/assembly.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "arranger/strum/planner/admission/validation.hpp"
#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"

namespace arranger {
namespace {

using sequencer::PerformedPart;
using sequencer::SongChord;
using sequencer::SongSection;

constexpr std::size_t kMaxAssemblySources = 256;
constexpr std::size_t kMaxOccurrences = 4096;
// Limits two separate totals: the items in all sources during checking, and the items walked while
// laying occurrences, where a repeated source counts again each time.
constexpr std::uint64_t kScanBudget = 4'000'000;

constexpr const char* kInstructionBearing =
    "instruction-bearing guitar needs an explicit source/held-envelope composition adapter; "
    "legacy source assembly cannot turn Hold/Shot/SuppressAttacks into silence";

// Returns a bare std::unexpected, which converts to whichever std::expected type the calling
// function returns; bounded works the same way.
std::unexpected<GuitarCaptureError> composition(std::string message) {
    return std::unexpected(GuitarCaptureError::source_composition(std::move(message)));
}

std::unexpected<GuitarCaptureError> bounded(const char* message) {
    return std::unexpected(GuitarCaptureError::bounded_preparation(message));
}

bool identity_in_bounds(const std::string& text) {
    return !text.empty() && text.size() <= kMaxGuitarIdentityBytes;
}

// The saturating sum keeps a very long chord from wrapping to an end before its start.
std::uint64_t chord_end(const SongChord& chord) {
    return base::sat_add(chord.start_tick, chord.length_ticks);
}

// The first item, in stored order, whose span [start, end) holds a tick.
// Songs may write chords and sections in any order and overlapping, so the
// spans are cut at every boundary and each piece keeps the lowest index of
// the spans over it (a segment tree of range minimums).
class FirstCover {
  public:
    // Leaf i stands for the ticks from bounds_[i] up to bounds_[i + 1]. Spans [0, 960) and [480,
    // 1440) give bounds 0, 480, 960, 1440; leaf 1 lies under both and resolves to item 0, leaf 2
    // only under item 1. Empty or reversed spans add nothing.
    template <typename Item, typename SpanOf>
    FirstCover(const std::vector<Item>& items, SpanOf span_of) {
        for (const Item& item : items) {
            const auto [start, end] = span_of(item);
            if (start < end) {
                bounds_.push_back(start);
                bounds_.push_back(end);
            }
        }
        std::sort(bounds_.begin(), bounds_.end());
        bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
        leaves_ = 1;
        while (leaves_ < bounds_.size()) leaves_ *= 2;
        tree_.assign(2 * leaves_, kNone);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto [start, end] = span_of(items[i]);
            if (start >= end) continue;
            std::size_t lo = index_of(start) + leaves_;
            std::size_t hi = index_of(end) + leaves_;
            // Covers the half-open leaf range with as few whole nodes as possible, working
            // upwards. Values are not pushed down to the leaves, so a lookup has to visit all
            // ancestors of its leaf.
            for (; lo < hi; lo /= 2, hi /= 2) {
                if (lo % 2 == 1) lower(lo++, i);
                if (hi % 2 == 1) lower(--hi, i);
            }
        }
    }

    // Index of the first item holding the tick, if any.
    std::optional<std::size_t> at(std::uint64_t tick) const {
        const auto after = std::upper_bound(bounds_.begin(), bounds_.end(), tick);
        // A tick before the first bound, or at or after the last one, lies outside every span.
        // This also handles an empty item list, where begin and end coincide.
        if (after == bounds_.begin() || after == bounds_.end()) return std::nullopt;
        std::size_t best = kNone;
        // upper_bound finds the next bound above the tick, so one step back is the piece holding
        // it; a tick exactly on a bound belongs to the piece that starts there. The walk to the
        // root then takes the lowest index, and a gap between spans yields none.
        for (std::size_t node = static_cast<std::size_t>(after - bounds_.begin()) - 1 + leaves_;
             node > 0; node /= 2) {
            best = std::min(best, tree_[node]);
        }
        return best == kNone ? std::nullopt : std::optional<std::size_t>(best);
    }

  private:
    static constexpr std::size_t kNone = SIZE_MAX;

    std::size_t index_of(std::uint64_t tick) const {
        return static_cast<std::size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), tick) -
                                        bounds_.begin());
    }
    void lower(std::size_t node, std::size_t index) { tree_[node] = std::min(tree_[node], index); }

    std::vector<std::uint64_t> bounds_;
    std::size_t leaves_ = 1;
    std::vector<std::size_t> tree_;
};

std::pair<std::uint64_t, std::uint64_t> chord_span(const SongChord& chord) {
    return {chord.start_tick, chord_end(chord)};
}

std::pair<std::uint64_t, std::uint64_t> section_span(const SongSection& section) {
    return {section.start_tick, section.end_tick};
}

// The assembly's running output and the maps that outlive one occurrence.
struct Assembly {
    const sequencer::Song& song;
    FirstCover chords;
    FirstCover sections;
    GuitarScore out;
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> role_map;
    // Built on the first occurrence that needs it and then reused, since the song's clock is the
    // same for all of them.
    std::optional<sequencer::Clock> song_clock;

    explicit Assembly(const sequencer::Song& s)
        : song(s), chords(s.chords, chord_span), sections(s.sections, section_span) {}

    const SongChord* chord_at(std::uint64_t tick) const {
        const auto index = chords.at(tick);
        return index ? &song.chords[*index] : nullptr;
    }
    const SongSection* section_at(std::uint64_t tick) const {
        const auto index = sections.at(tick);
        return index ? &song.sections[*index] : nullptr;
    }

    // Gives a source's role one place in the output, however often the source is performed. The
    // key includes the source identity, so equal roles from two sources stay separate. An index
    // beyond the source's roles is an error.
    std::expected<std::uint64_t, GuitarCaptureError> register_role(const std::string& source,
                                                                   const GuitarScore& score,
                                                                   std::uint64_t role) {
        const auto key = std::make_pair(source, role);
        if (const auto found = role_map.find(key); found != role_map.end()) return found->second;
        if (role >= score.roles.size()) return std::unexpected(lost_admitted_reference());
        GuitarRole copy = score.roles[role];
        copy.source_identity = source;
        const std::uint64_t index = out.roles.size();
        out.roles.push_back(std::move(copy));
        role_map.emplace(key, index);
        return index;
    }
};

// Ticks of the score's timeline [a, b) moved onto the output span at `start`.
struct Slice {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t start = 0;

    bool holds(std::uint64_t tick) const { return a <= tick && tick < b; }
    // Needs a tick of at least a, or the unsigned subtraction wraps. With a = 960 and start =
    // 3840, tick 1200 moves to 4080. The end b itself may be shifted too, which is how exclusive
    // ends are mapped.
    std::uint64_t shift(std::uint64_t tick) const { return tick - a + start; }
};

// Cuts the same stretch out of the source's clock and the song's clock and requires equal meter.
// Attacks are placed relative to the bar, so moving them under another meter or bar phase would
// change their meaning.
std::expected<void, GuitarCaptureError> check_window_clocks(Assembly& assembly,
                                                            const GuitarScore& score,
                                                            const Slice& slice,
                                                            const PerformedPart& occurrence) {
    const auto source_clock =
        sequencer::build_clock(score.numerator, score.denominator, score.ticks_per_quarter,
                               score.length_ticks, score.meter_points, 0);
    if (!source_clock) return composition(source_clock.error().to_string());
    if (!assembly.song_clock) {
        auto clock = sequencer::song_clock(assembly.song);
        if (!clock) return composition(clock.error());
        assembly.song_clock = std::move(*clock);
    }
    const auto source_window = sequencer::slice_clock(*source_clock, slice.a, slice.b);
    if (!source_window) return composition(source_window.error().to_string());
    const auto output_window = sequencer::slice_clock(
        *assembly.song_clock, occurrence.performance_start, occurrence.performance_end);
    if (!output_window) return composition(output_window.error().to_string());
    if (source_window->points().front().time_signature !=
            output_window->points().front().time_signature ||
        !meter_changes_match(*source_window, *output_window)) {
        return composition(
            "source/output meter phase differs; canonical guitar attacks cannot be relabeled to a "
            "new bar phase");
    }
    return {};
}

std::expected<void, GuitarCaptureError> lay_occurrence(Assembly& assembly, const GuitarScore& score,
                                                       const Slice& slice,
                                                       const std::string& source) {
    GuitarScore& out = assembly.out;
    // Roles with a chart pulse are registered even if no entry in this slice uses them; the final
    // schema revision is chosen by looking for such roles in the output.
    for (std::size_t r = 0; r < score.roles.size(); ++r) {
        if (!score.roles[r].chart_pulse) continue;
        if (auto registered = assembly.register_role(source, score, r); !registered) {
            return std::unexpected(registered.error());
        }
    }
    // Refuses a note that sounds across either edge. With the edge at 960, a note from 900 to 960
    // is fine and one from 900 to 961 is refused. This also means a selected note ends no later
    // than the slice.
    for (const GuitarNote& note : score.notes) {
        if ((note.start_tick < slice.a && slice.a < note.end_tick) ||
            (note.start_tick < slice.b && slice.b < note.end_tick)) {
            return composition(
                "partial source cuts a held note; no manufactured attack/envelope is emitted");
        }
    }
    // An onset exactly on the edge belongs to the later side, so the comparison with the last
    // onset is inclusive, unlike the one for note ends. A sweep starting at 950 whose last string
    // sounds at 960 is split by an edge at 960.
    for (const GuitarGesture& gesture : score.gestures) {
        if ((gesture.onset_tick < slice.a && slice.a <= gesture.last_onset_tick) ||
            (gesture.onset_tick < slice.b && slice.b <= gesture.last_onset_tick)) {
            return composition("partial source cuts an in-flight physical sweep");
        }
    }

    // Maps entry positions in the source to positions in the output. Entries outside the slice get
    // no mapping, which the note and gesture loops treat as an error if they refer to one.
    std::map<std::uint64_t, std::uint64_t> entry_map;
    for (std::size_t e = 0; e < score.entries.size(); ++e) {
        const HarmonicEntry& entry = score.entries[e];
        // Entries are clipped to the slice rather than refused. With a slice from 480 to 1440 laid
        // at 0, an entry from 0 to 960 becomes 0 to 480.
        const std::uint64_t start = std::max(entry.start_tick, slice.a);
        const std::uint64_t end = std::min(entry.end_tick, slice.b);
        if (start >= end) continue;
        auto role = assembly.register_role(source, score, entry.role_index);
        if (!role) return std::unexpected(role.error());
        HarmonicEntry copy = entry;
        copy.start_tick = slice.shift(start);
        copy.end_tick = slice.shift(end);
        copy.role_index = *role;
        const SongChord* chord = assembly.chord_at(copy.start_tick);
        if (!chord) return composition("performed source span has no harmonic owner");
        // The song's chord at the new start must have the same symbol and last at least until the
        // clipped entry ends; a chord change inside the entry fails.
        if (chord->symbol != entry.chord || chord_end(*chord) < copy.end_tick) {
            return composition("canonical source harmony differs from performed chart");
        }
        // The copy takes its identity from the song's chord, and its source identity from the
        // song's section or none if no section covers it. Notes inherit both below.
        copy.identity = chord->id;
        const SongSection* section = assembly.section_at(copy.start_tick);
        copy.source_identity =
            section ? std::optional<std::string>(section->id) : std::optional<std::string>();
        entry_map.emplace(e, out.entries.size());
        out.entries.push_back(std::move(copy));
    }

    // Gesture keys are assigned before notes are copied, because notes refer to gestures while
    // gestures in turn list the new note keys. The copying loop below uses the same order and
    // filter, so each key equals the gesture's position in the output.
    std::map<std::uint64_t, std::uint64_t> gesture_map;
    std::uint64_t next_gesture = out.gestures.size();
    for (const GuitarGesture& gesture : score.gestures) {
        if (slice.holds(gesture.onset_tick)) gesture_map.emplace(gesture.key, next_gesture++);
    }

    std::map<std::uint64_t, std::uint64_t> note_map;
    for (const GuitarNote& note : score.notes) {
        if (!slice.holds(note.start_tick)) continue;
        GuitarNote copy = note;
        copy.start_tick = slice.shift(note.start_tick);
        copy.end_tick = slice.shift(note.end_tick);
        const auto entry = entry_map.find(note.entry_index);
        if (entry == entry_map.end())
            return composition("selected note has no selected harmonic witness");
        const HarmonicEntry& owner = out.entries[entry->second];
        copy.entry_index = entry->second;
        copy.entry_identity = owner.identity;
        copy.source_identity = owner.source_identity;
        // The gesture map holds gestures whose onset lies in the slice, so a note whose stroke
        // began elsewhere is refused instead of being left without an owner.
        const auto gesture = gesture_map.find(note.gesture_key);
        if (gesture == gesture_map.end())
            return composition("selected note has no whole selected gesture");
        copy.gesture_key = gesture->second;
        copy.key = out.notes.size();
        note_map.emplace(note.key, copy.key);
        out.notes.push_back(std::move(copy));
    }

    for (const GuitarGesture& gesture : score.gestures) {
        if (!slice.holds(gesture.onset_tick)) continue;
        GuitarGesture copy = gesture;
        copy.onset_tick = slice.shift(gesture.onset_tick);
        copy.last_onset_tick = slice.shift(gesture.last_onset_tick);
        // The lookup cannot miss: the numbering loop above added a key for each gesture that
        // passes the same onset test.
        copy.key = gesture_map.at(gesture.key);
        const auto entry = entry_map.find(gesture.entry_index);
        // An admitted source selects a gesture's entry with its notes.
        if (entry == entry_map.end()) return composition("partial gesture membership");
        copy.entry_index = entry->second;
        auto keys = remap_gesture_notes(gesture.note_keys, note_map);
        if (!keys) return std::unexpected(keys.error());
        copy.note_keys = std::move(*keys);
        out.gestures.push_back(std::move(copy));
    }

    for (const TickSpan& span : score.spans) {
        // Spans are clipped like entries. Only no-chord spans are compared with the song: the
        // chord there must itself be a no-chord and last as long as the clipped rest.
        const std::uint64_t start = std::max(span.start, slice.a);
        const std::uint64_t end = std::min(span.end, slice.b);
        if (start >= end) continue;
        const TickSpan copy{slice.shift(start), slice.shift(end), span.kind};
        if (span.kind == kSpanNoChord) {
            const SongChord* chord = assembly.chord_at(copy.start);
            if (!chord) return composition("performed N.C. rest has no harmonic owner");
            if (!is_no_chord(*chord) || chord_end(*chord) < copy.end) {
                return composition("canonical N.C. rest differs from performed harmony");
            }
        }
        out.spans.push_back(copy);
    }

    // Omissions follow the same half-open slice as onsets and are refiled under the song chord at
    // their new tick, keeping their reason.
    for (const OptionalOmission& omission : score.witness.omissions) {
        if (!slice.holds(omission.tick)) continue;
        const std::uint64_t tick = slice.shift(omission.tick);
        const SongChord* chord = assembly.chord_at(tick);
        if (!chord) return composition("fill omission has no performed harmonic owner");
        out.witness.omissions.push_back({chord->id, omission.reason, tick});
    }

    // Checked after each occurrence, so the output can exceed a capacity by no more than one
    // occurrence's material before the call stops.
    if (out.notes.size() > kMaxGuitarNotes || out.gestures.size() > kMaxGuitarGestures ||
        out.entries.size() > kMaxHarmonicEntries || out.spans.size() > kMaxGuitarTickSpans ||
        out.roles.size() > kMaxGuitarRoles) {
        return bounded("compiled guitar event capacity");
    }
    return {};
}

// Separates comping instructions that ask for sound from plain silences. The former are refused up
// front, which is why compose_performed_guitar can later turn the remaining comping instructions
// into rests.
bool is_comping_sound(const sequencer::PlaybackInstruction& instruction) {
    return instruction.part == sequencer::InstructionPart::Comping &&
           comping_action(instruction.action) != CompingAction::Silence;
}

// Checks before any occurrence: input, song, controls, policy and its metric
// preparation, capacities and every enabled source. Returns the policy.
std::expected<std::uint32_t, GuitarCaptureError> check_inputs(
    const sequencer::Song& song, const CapturedSourceScores& sources,
    std::span<const PerformedPart> occurrences, bool verify) {
    // The capacity check comes first so that full validation runs on input of limited size.
    if (auto capacity = check_song_input_capacity(song); !capacity) {
        return std::unexpected(capacity.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    if (std::any_of(song.playback_instructions.begin(), song.playback_instructions.end(),
                    is_comping_sound)) {
        return std::unexpected(GuitarCaptureError::control(kInstructionBearing));
    }
    std::optional<std::uint32_t> highest;
    for (const auto& [identity, source] : sources) {
        if (!source.score) continue;
        const GuitarScore& score = *source.score;
        // A source is refused if its schema carries instructions by definition, or if it is a
        // chart-pulse score that happens to contain some.
        if (score.schema_revision == kGuitarSchemaInstructions ||
            (score.schema_revision == kGuitarSchemaChartPulse && !score.instructions.empty())) {
            return std::unexpected(GuitarCaptureError::control(kInstructionBearing));
        }
        highest = highest ? std::max(*highest, score.policy_revision) : score.policy_revision;
    }
    // The output takes the highest policy among sources that have a score. When all sources are
    // disabled, the verify flag decides.
    const std::uint32_t policy =
        highest.value_or(verify ? kStrumGuitarPolicy : kCatalogGuitarPolicy);
    // The preparation is used here only as a test of the song's meter; apart from its error, the
    // result is not used.
    const auto prepared = policy == kCatalogGuitarPolicy ? prepare_catalog_meter(song)
                                                         : prepare_ordinary_guitar_clock(song);
    if (!prepared) return std::unexpected(prepared.error());
    if (sources.size() > kMaxAssemblySources || occurrences.size() > kMaxOccurrences) {
        return bounded("source/occurrence capacity");
    }
    std::uint64_t validated = 0;
    for (const auto& [identity, source] : sources) {
        if (!identity_in_bounds(identity) || !(source.window_start_tick < source.window_end_tick)) {
            return composition("canonical source identity/span");
        }
        if (!source.score) continue;
        const GuitarScore& score = *source.score;
        // Sizes are added before the admission check, so a source that breaks the budget is turned
        // away before its contents are examined.
        validated = base::sat_add(validated, std::uint64_t{score.notes.size()});
        validated = base::sat_add(validated, std::uint64_t{score.gestures.size()});
        validated = base::sat_add(validated, std::uint64_t{score.entries.size()});
        if (validated > kScanBudget) return bounded("canonical source validation budget");
        if (auto admitted = check_stored_admission(score); !admitted) {
            return std::unexpected(admitted.error());
        }
        // The score must fill its window exactly and share the song's resolution and tempo,
        // because slices are moved by adding offsets and no tick is ever rescaled.
        if (score.length_ticks != source.window_end_tick - source.window_start_tick ||
            score.ticks_per_quarter != song.ticks_per_quarter || !(score.tempo == song.tempo_bpm)) {
            return composition("canonical source clock differs from performed song");
        }
    }
    return policy;
}

}  // namespace

// Compares the meter points that make a real change, so two clocks match even if one repeats a
// signature. Start ticks are compared directly, which means both clocks must count from the same
// origin.
bool meter_changes_match(const sequencer::Clock& source, const sequencer::Clock& output) {
    const auto changes = [](const sequencer::Clock& clock) {
        std::vector<const sequencer::ClockPoint*> kept;
        const auto& points = clock.points();
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!sequencer::is_redundant_meter_point(clock, i, points[i]))
                kept.push_back(&points[i]);
        }
        return kept;
    };
    const auto a = changes(source);
    const auto b = changes(output);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->start_tick != b[i]->start_tick || a[i]->phase_ticks != b[i]->phase_ticks ||
            a[i]->time_signature != b[i]->time_signature ||
            a[i]->beat_groups != b[i]->beat_groups) {
            return false;
        }
    }
    return true;
}

// The two order tests must come before the final comparison of lengths, since they keep its
// unsigned subtractions from wrapping. With the cursor at 1920, an occurrence starting at 1921 is
// refused as a gap and one at 1919 as an overlap.
bool occurrence_fits_source(const PerformedPart& occurrence, const CapturedSourceScore& source,
                            std::uint64_t cursor, std::uint64_t song_length) noexcept {
    return occurrence.performance_start == cursor &&
           occurrence.performance_start < occurrence.performance_end &&
           occurrence.performance_end <= song_length &&
           occurrence.source_start < occurrence.source_end &&
           source.window_start_tick <= occurrence.source_start &&
           occurrence.source_end <= source.window_end_tick &&
           occurrence.source_end - occurrence.source_start ==
               occurrence.performance_end - occurrence.performance_start;
}

// Keeps the order of the keys, which is the playing order of the sweep. One missing note fails the
// whole gesture, so a gesture is not laid with some of its strings gone.
std::expected<std::vector<std::uint64_t>, GuitarCaptureError> remap_gesture_notes(
    std::span<const std::uint64_t> note_keys, const std::map<std::uint64_t, std::uint64_t>& notes) {
    std::vector<std::uint64_t> keys;
    keys.reserve(note_keys.size());
    for (const std::uint64_t key : note_keys) {
        const auto found = notes.find(key);
        if (found == notes.end()) return composition("partial gesture membership");
        keys.push_back(found->second);
    }
    return keys;
}

std::expected<GuitarScore, GuitarCaptureError> compose_performed_guitar(
    const sequencer::Song& song, const CapturedSourceScores& sources,
    std::span<const PerformedPart> occurrences, bool verify) {
    const auto policy = check_inputs(song, sources, occurrences, verify);
    if (!policy) return std::unexpected(policy.error());

    Assembly assembly(song);
    GuitarScore& out = assembly.out;
    std::uint64_t cursor = 0;
    std::uint64_t scanned = 0;
    for (const PerformedPart& occurrence : occurrences) {
        const std::string& id = occurrence.section_id;
        if (!identity_in_bounds(id)) return composition("segment source identity bounds");
        const auto found = sources.find(id);
        if (found == sources.end()) {
            return composition(fmt::format("source {} has no captured guitar decision", id));
        }
        const CapturedSourceScore& source = found->second;
        if (!occurrence_fits_source(occurrence, source, cursor, song.length_ticks)) {
            return composition(
                "segments must be contiguous equal-length bounded source/output spans");
        }
        cursor = occurrence.performance_end;
        // A source without a score still takes up its time: the span is marked as disabled and the
        // cursor has already moved past it, so the coverage check at the end holds.
        if (!source.score) {
            out.spans.push_back(
                {occurrence.performance_start, occurrence.performance_end, kSpanDisabledSource});
            continue;
        }
        const GuitarScore& score = *source.score;
        for (const std::size_t count : {score.gestures.size(), score.notes.size(),
                                        score.entries.size(), score.spans.size()}) {
            // Counted per occurrence, so repeats add up. A source of 1,000 items passes at 4,000
            // occurrences and fails at the next one.
            scanned = base::sat_add(scanned, std::uint64_t{count});
        }
        if (scanned > kScanBudget) return bounded("compiled source scan budget");
        // The score counts from its window start, so source ticks are made relative to it. A
        // window starting at 3840 and an occurrence reading 4800 to 5760 give a = 960 and b =
        // 1920.
        const Slice slice{occurrence.source_start - source.window_start_tick,
                          occurrence.source_end - source.window_start_tick,
                          occurrence.performance_start};
        if (auto clocks = check_window_clocks(assembly, score, slice, occurrence); !clocks) {
            return std::unexpected(clocks.error());
        }
        if (auto laid = lay_occurrence(assembly, score, slice, id); !laid) {
            return std::unexpected(laid.error());
        }
    }
    // Catches a performance that stops short; gaps in the middle have already failed against the
    // cursor.
    if (cursor != song.length_ticks) {
        return composition(
            "segments do not cover the performed song; disabled sources must be explicit");
    }
    // These ticks are already in song time and need no shift. Sounding comping instructions were
    // refused by check_inputs, so what remains is silence.
    for (const sequencer::PlaybackInstruction& instruction : song.playback_instructions) {
        if (instruction.part == sequencer::InstructionPart::Comping) {
            out.spans.push_back({instruction.start_tick, instruction.end_tick, kSpanCompingRest});
        }
    }

    // The header describes the song as performed and replaces what the sources had. Looping is 0
    // because the result is one straight pass.
    out.meter_points = song.meter_points;
    out.length_ticks = song.length_ticks;
    out.tempo = song.tempo_bpm;
    out.numerator = song.time_signature.numerator;
    out.denominator = song.time_signature.denominator;
    out.ticks_per_quarter = song.ticks_per_quarter;
    out.policy_revision = *policy;
    const bool pulse = std::any_of(out.roles.begin(), out.roles.end(), [](const GuitarRole& role) {
        return role.chart_pulse.has_value();
    });
    out.schema_revision = pulse ? kGuitarSchemaChartPulse : kGuitarSchemaOrdinary;
    out.witness.policy_revision = *policy;
    out.witness.tempo_ceiling = song.tempo_bpm;
    out.witness.looping = 0;

    // Runs last, once the events and header are complete, since it receives the whole score.
    if (verify) {
        if (auto admitted = store_admission(out); !admitted) {
            return std::unexpected(admitted.error());
        }
    }
    // The score is a member of a local object, which return would otherwise copy; the explicit
    // move avoids that.
    return std::move(assembly.out);
}

}  // namespace arranger
