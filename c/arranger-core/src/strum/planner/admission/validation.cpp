/*
 * Decides whether a captured guitar score is consistent enough to use, and returns the first
 * broken rule as an error. Admission has three stages: roles, then harmonic entries, then notes
 * and gestures. The later ones lean on the earlier: entries are measured against their role's
 * configuration, and notes against the fingering and pitches of their entry, so the stages belong
 * in that order. The score's policy revision selects catalog or legacy rules in several places.
 * GuitarNoteMap resolves the note keys that gestures hold, and the score itself is only read.
 */
#include "arranger/strum/planner/admission/validation.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>

#include "arranger/strum/planner/catalog/roles.hpp"
#include "arranger/strum/planner/configuration.hpp"
#include "arranger/strum/planner/family.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "fret/octave/hand_shape.hpp"
#include "harmony/note/chord.hpp"
#include "harmony/note/chord_symbol.hpp"
#include "sequencer/model/meter_policy.hpp"

namespace arranger {
namespace {

using fret::StringKind;

constexpr std::size_t kStrings = fret::kGuitarStrings;

// The returned unexpected converts to an expected of any value type, so the same helper serves the
// checks that return nothing and the one that returns Sounding.
std::unexpected<GuitarCaptureError> refuse(const char* message) {
    return std::unexpected(GuitarCaptureError::performance(message));
}

bool identity_in_bounds(const std::string& text) {
    return !text.empty() && text.size() <= kMaxGuitarIdentityBytes;
}

// An absent identity passes, but one that is present and empty is refused.
bool optional_identity_in_bounds(const std::optional<std::string>& text) {
    return !text || identity_in_bounds(*text);
}

// Set-up and hand bounds that one guitarist keeps across sources.
bool same_setup(const GuitarConfiguration& a, const GuitarConfiguration& b) {
    return a.allow_barre == b.allow_barre && a.open_pitches == b.open_pitches && a.capo == b.capo &&
           a.lowest_fret == b.lowest_fret && a.highest_fret == b.highest_fret &&
           a.hand_span == b.hand_span && a.min_strings == b.min_strings &&
           hand_bounds(a) == hand_bounds(b);
}

// For each position of a key list, whether an earlier position holds the same
// key.
template <typename KeyOf>
std::vector<bool> repeated_keys(std::size_t count, KeyOf key_of) {
    // Planners number their notes and strokes in order; then nothing repeats.
    bool increasing = true;
    // Stops at the first pair that does not rise, so zero or one key also takes the quick way out
    // below.
    for (std::size_t i = 1; i < count && increasing; ++i) increasing = key_of(i - 1) < key_of(i);
    if (increasing) return std::vector<bool>(count, false);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability keeps equal keys in their original order, so the first holder leads its run and
    // only the later ones are marked. Keys 5, 3, 5 sort to positions 1, 0, 2, and position 2 alone
    // is reported.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key_of(a) < key_of(b); });
    std::vector<bool> repeated(count, false);
    for (std::size_t i = 1; i < count; ++i) {
        if (key_of(order[i]) == key_of(order[i - 1])) repeated[order[i]] = true;
    }
    return repeated;
}

// Checks one role in itself and against the score's tempo and first role. The configuration and
// manifest are validated before the recipe or family lookup and the tempo ceiling are derived from
// the manifest.
std::expected<void, GuitarCaptureError> admit_role(const GuitarScore& score,
                                                   const GuitarRole& role) {
    if (auto valid = validate_guitar_configuration(role.configuration); !valid) {
        return std::unexpected(valid.error());
    }
    const bool catalog = score.policy_revision == kCatalogGuitarPolicy;
    if (!catalog && role.configuration.playing_mode != kNoPlayingMode) {
        return refuse("legacy guitar cannot acquire an explicit catalog playing mode");
    }
    // A chart pulse is admitted only at revision 1 and never together with half or double time.
    if (role.chart_pulse && (role.chart_pulse->revision != 1 || role.time_mode == kTimeModeHalf ||
                             role.time_mode == kTimeModeDouble)) {
        return refuse("unsupported chart-pulse revision or scaled chart clock");
    }
    if (!optional_identity_in_bounds(role.source_identity)) return refuse("source identity bounds");
    if (auto valid = validate_style_manifest(role.manifest); !valid) {
        return std::unexpected(GuitarCaptureError::performance(valid.error().to_string()));
    }
    float ceiling = 0.0f;
    // Both branches demand that the stored texture equals the one derived from the manifest. They
    // differ in the ceiling: the catalog's depends on the time mode, while the legacy one is the
    // manifest's own maximum.
    if (catalog) {
        auto recipe = guitar_catalog_recipe_for_style(role.manifest);
        if (!recipe) return std::unexpected(recipe.error());
        if (recipe->value != role.texture) return refuse("captured family/pattern mismatch");
        ceiling = role_tempo_ceiling(role.manifest, role.time_mode);
    } else {
        auto family = guitar_family_policy(role.manifest);
        if (!family) return std::unexpected(family.error());
        if (role.time_mode != kTimeModeNotApplicable) {
            return refuse("legacy score cannot acquire a catalog metric interpretation");
        }
        if (family->value != role.texture) return refuse("captured family/pattern mismatch");
        ceiling = role.manifest.maximum_bpm;
    }
    // A tempo exactly at the ceiling passes.
    if (score.tempo > ceiling) return refuse("tempo exceeds captured physical planning ceiling");
    // Comparing with the first role is enough to make all roles agree; the first one compares
    // equal to itself.
    if (!same_setup(role.configuration, score.roles.front().configuration)) {
        return refuse(
            "one guitar cannot silently change captured setup/hand limits across sources");
    }
    return {};
}

// The sounding strings of a grip, lowest first, with their pitches.
struct Sounding {
    // Only the first count elements hold pitches; the rest stay zero and must not be read as
    // notes.
    std::array<std::uint8_t, kStrings> pitches{};
    std::size_t count = 0;
};

// Recomputes each string's pitch from open pitch, capo and fret, and demands that the entry stores
// exactly that. Callers can then use the stored pitches without working them out again.
std::expected<Sounding, GuitarCaptureError> admit_strings(const GuitarScore& score,
                                                          const HarmonicEntry& entry,
                                                          const GuitarConfiguration& setup) {
    const bool legacy = score.policy_revision != kCatalogGuitarPolicy;
    Sounding sounding;
    bool sounded = false;
    bool gap_after_sound = false;
    for (std::size_t s = 0; s < kStrings; ++s) {
        const fret::StringState state = entry.fingering[s];
        const bool fretted = state.kind == StringKind::Fretted;
        // The neck limits apply to fretted strings only. A fretted state at fret 0 is refused,
        // since an open string is expressed by its own kind and not by a fret number.
        if (fretted &&
            (state.fret < 1 || state.fret < setup.lowest_fret || state.fret > setup.highest_fret)) {
            return refuse("fret outside captured neck");
        }
        // The pitch sum is taken in eight bits; a string whose pitch wraps
        // does not sound.
        unsigned sum = unsigned{setup.open_pitches[s]} + setup.capo + (fretted ? state.fret : 0u);
        // With open pitch 250, capo 4 and fret 3 the sum is 257, so the string counts as silent
        // and the entry must store no pitch for it.
        const bool sounds = state.kind != StringKind::Muted && sum <= 255;
        const auto pitch = static_cast<std::uint8_t>(sum);
        // The stored pitch has to be present exactly when the string sounds, so a pitch on a muted
        // string is refused as well as a wrong one.
        if (entry.pitches[s].has_value() != sounds || (sounds && *entry.pitches[s] != pitch)) {
            return refuse("absolute string pitch/open/capo disagrees with fret");
        }
        if (legacy) {
            // Legacy grips must sound on one unbroken run of strings. Silent strings before or
            // after the run pass, but sounding, silent, sounding is refused at the third string.
            // Catalog grips may have such gaps.
            if (sounds && gap_after_sound)
                return refuse("a sweep cannot invent missing internal strings");
            if (!sounds && sounded) gap_after_sound = true;
        }
        if (sounds) {
            sounded = true;
            sounding.pitches[sounding.count++] = pitch;
        }
    }
    return sounding;
}

// Checks one harmonic entry: its bounds and order, then whether the hand can hold the grip, then
// whether the sounding pitches match the chord symbol. The role index is tested first because the
// role's setup is read from it further down.
std::expected<void, GuitarCaptureError> admit_entry(const GuitarScore& score,
                                                    const HarmonicEntry& entry,
                                                    const HarmonicEntry* previous) {
    if (entry.role_index >= score.roles.size()) return refuse("voicing context index");
    const std::uint64_t most_voicings = score.policy_revision == kCatalogGuitarPolicy ? 64 : 24;
    // Start must lie strictly before end, so an empty span is refused. The chord text has only an
    // upper limit here; whether it means anything is left to the parser below.
    if (!(entry.start_tick < entry.end_tick) || entry.end_tick > score.length_ticks ||
        !identity_in_bounds(entry.identity) || entry.chord.size() > kMaxGuitarChordBytes ||
        !optional_identity_in_bounds(entry.source_identity) || entry.voicing_count < 1 ||
        entry.voicing_count > most_voicings || entry.voicing_index >= entry.voicing_count) {
        return refuse("voicing provenance/bounds");
    }
    // Entries may touch or leave gaps: a start at 480 after an end at 480 passes. Looking at the
    // direct predecessor is enough, because each entry ends after it starts and so the ends can
    // only rise.
    if (previous && previous->end_tick > entry.start_tick) {
        return refuse("overlapping or unordered harmonic realizations");
    }
    const GuitarConfiguration& setup = score.roles[entry.role_index].configuration;
    auto sounding = admit_strings(score, entry, setup);
    if (!sounding) return std::unexpected(sounding.error());

    // Open strings do not count towards the hand span. Frets 2 and 4 beside open strings span 2,
    // and a grip with no fretted string leaves both values empty and skips the span test.
    std::optional<std::uint8_t> low_fret;
    std::optional<std::uint8_t> high_fret;
    for (const fret::StringState& state : entry.fingering) {
        if (state.kind != StringKind::Fretted) continue;
        if (!low_fret || state.fret < *low_fret) low_fret = state.fret;
        if (!high_fret || state.fret > *high_fret) high_fret = state.fret;
    }
    if (sounding->count < setup.min_strings ||
        (low_fret && *high_fret - *low_fret > setup.hand_span)) {
        return refuse("voicing string count/span");
    }

    // The fingering is worked out afresh and the stored placements and barre must equal the
    // result. Another playable fingering of the same grip is refused too, so a change to
    // assign_hand_shape can make stored scores fail.
    const auto shape = fret::assign_hand_shape(entry.fingering, setup.allow_barre != 0);
    if (!shape) return refuse("no shared four-finger/barre assignment");
    if (shape->placements != entry.placements || shape->barre != entry.barre) {
        return refuse("stored fingering is not the shared witness");
    }

    const auto symbol = harmony::parse_chord_symbol(entry.chord);
    if (!symbol)
        return std::unexpected(GuitarCaptureError::performance(symbol.error().to_string()));

    const std::span<const std::uint8_t> pitches(sounding->pitches.data(), sounding->count);
    // Unused elements stay 0, which is also a real pitch class. The search below therefore stops
    // at the number of sounding strings; otherwise class 0 would seem present in most grips.
    std::array<std::uint8_t, kStrings> classes{};
    for (std::size_t i = 0; i < pitches.size(); ++i) classes[i] = pitches[i] % 12;
    const auto sounds_class = [&](std::uint8_t pc) {
        return std::find(classes.begin(),
                         classes.begin() + static_cast<std::ptrdiff_t>(pitches.size()),
                         pc) != classes.begin() + static_cast<std::ptrdiff_t>(pitches.size());
    };
    // Every shell tone must sound, in any octave: pitches 52 and 64 both answer for class 4.
    for (const std::uint8_t pc : harmony::pitch_classes_from_intervals(
             symbol->root, symbol->quality->shell_intervals.span())) {
        if (!sounds_class(pc)) return refuse("authored characteristic chord tone missing");
    }
    // The lowest pitch is searched for, not taken from the first string, because a high fret can
    // lift that string above the next. Open 40 at fret 10 gives 50, above an open 45. The 0 for an
    // empty grip is never used as a pitch.
    const std::uint8_t lowest =
        pitches.empty() ? 0 : *std::min_element(pitches.begin(), pitches.end());
    if (symbol->has_bass() && (pitches.empty() || lowest % 12 != symbol->bass)) {
        return refuse("authored slash bass is not the actual lowest pitch");
    }
    const auto chord_classes =
        harmony::pitch_classes_from_intervals(symbol->root, symbol->quality->intervals.span());
    for (const std::uint8_t pitch : pitches) {
        const std::uint8_t pc = pitch % 12;
        const bool in_chord =
            std::find(chord_classes.begin(), chord_classes.end(), pc) != chord_classes.end();
        // A bass outside the chord is allowed only as the lowest pitch. With chord classes 0, 4, 7
        // and bass class 2, a lowest pitch of 50 passes, but a 62 above it is refused.
        const bool named_bass = symbol->has_bass() && pitch == lowest && pc == symbol->bass;
        if (!in_chord && !named_bass)
            return refuse("unauthorized harmonic material in realized strings");
    }
    return {};
}

// Two absent sources match, while an absent one never matches a present one.
bool same_source(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a == b;
}

// The note checks of the walk, before the string-gate check.
bool note_fits_entry(const GuitarScore& score, const GuitarNote& note, const HarmonicEntry& entry) {
    // The string number is tested before anything else because the lookups below, and the
    // per-string arrays of the caller, are indexed with it.
    if (note.string >= kStrings || note.velocity < 1 || note.velocity > 127 ||
        !(note.start_tick < note.end_tick) || note.start_tick < entry.start_tick ||
        note.end_tick > entry.end_tick || note.end_tick > score.length_ticks ||
        note.entry_identity != entry.identity ||
        !same_source(note.source_identity, entry.source_identity)) {
        return false;
    }
    const fret::StringState state = entry.fingering[note.string];
    if (state.kind == StringKind::Muted) return false;
    // An open string must be stored as fret 0 in the note.
    const std::uint8_t fret = state.kind == StringKind::Fretted ? state.fret : 0;
    if (note.fret != fret) return false;
    // admit_strings has already tied the entry's pitch to open pitch, capo and fret, so comparing
    // with it is enough here.
    return entry.pitches[note.string] == note.pitch;
}

// Checks that the written meter in force at this onset can be combined with the chart pulse. Only
// the success of compose_written_meter matters and its plan is dropped. The position is looked up
// for each onset, so a pulse has to suit every meter in which its strokes fall.
std::expected<void, GuitarCaptureError> admit_chart_pulse_onset(const GuitarScore& score,
                                                                const ChartPulse& pulse,
                                                                const sequencer::Clock& clock,
                                                                std::uint64_t onset) {
    const auto position = sequencer::clock_position_at(clock, onset);
    if (!position) {
        return std::unexpected(GuitarCaptureError::performance(position.error().to_string()));
    }
    const auto plan = sequencer::compose_written_meter(
        position->time_signature.numerator, position->time_signature.denominator,
        score.ticks_per_quarter, position->beat_groups, pulse.revision,
        static_cast<sequencer::StylePulse>(pulse.pulse));
    if (!plan) return std::unexpected(GuitarCaptureError::performance(plan.error().to_string()));
    return {};
}

// The comping rests of a score, by start, with the furthest end reached by
// any rest starting at or before each one.
class CompingRests {
  public:
    explicit CompingRests(std::span<const TickSpan> spans) {
        for (const TickSpan& span : spans) {
            if (span.kind == kSpanCompingRest) starts_.push_back({span.start, span.end});
        }
        std::stable_sort(starts_.begin(), starts_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::uint64_t furthest = 0;
        // Replaces each end with the running maximum, so a short rest inside a long one does not
        // hide it. Rests 0 to 960 and 100 to 200 are kept as (0, 960) and (100, 960).
        for (auto& [start, end] : starts_) {
            furthest = std::max(furthest, end);
            end = furthest;
        }
    }

    // Whether one rest holds all of [start, end).
    bool covers(std::uint64_t start, std::uint64_t end) const {
        // Takes the last rest that starts at or before start. For 300 to 500 in the example above
        // that is (100, 960), which covers it. The rest that supplied 960 also starts early
        // enough, so it really is a single rest. Two touching rests, 0 to 480 and 480 to 960, do
        // not cover 0 to 960.
        const auto after = std::partition_point(starts_.begin(), starts_.end(),
                                                [&](const auto& r) { return r.first <= start; });
        return after != starts_.begin() && (after - 1)->second >= end;
    }

  private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> starts_;
};

// The catalog completeness of every entry: its first stroke plays the chord
// (or what its figure or single-string mode asks for), unless a comping rest
// covers the entry.
std::expected<void, GuitarCaptureError> admit_catalog_completeness(const GuitarScore& score,
                                                                   const GuitarNoteMap& notes) {
    // Maps each entry to the position of its first gesture. The caller has already proved that
    // gestures rise strictly by onset, so the first position found is also the earliest stroke.
    std::vector<std::optional<std::size_t>> first_gesture(score.entries.size());
    for (std::size_t g = 0; g < score.gestures.size(); ++g) {
        const std::uint64_t entry = score.gestures[g].entry_index;
        if (entry < first_gesture.size() && !first_gesture[entry]) first_gesture[entry] = g;
    }
    const CompingRests rests(score.spans);
    for (std::size_t e = 0; e < score.entries.size(); ++e) {
        const HarmonicEntry& entry = score.entries[e];
        if (rests.covers(entry.start_tick, entry.end_tick)) continue;
        if (!first_gesture[e]) return refuse("catalog harmony has no actual complete guitar entry");
        // Only this first stroke is examined; later strokes of the entry may play fewer strings.
        const GuitarGesture& gesture = score.gestures[*first_gesture[e]];
        std::array<bool, kStrings> played{};
        for (const std::uint64_t key : gesture.note_keys) {
            const GuitarNote* note = notes.find(key);
            if (!note) return std::unexpected(lost_admitted_reference());
            played[note->string] = true;
        }
        std::vector<std::uint8_t> strings;
        std::optional<std::uint8_t> lowest_sounding;
        bool equal = true;
        // Walking the strings in index order makes the list ascending whatever the stroke
        // direction, and also finds the lowest string that is not muted.
        for (std::uint8_t s = 0; s < kStrings; ++s) {
            const bool sounds = entry.fingering[s].kind != StringKind::Muted;
            if (played[s]) strings.push_back(s);
            if (sounds && !lowest_sounding) lowest_sounding = s;
            if (played[s] != sounds) equal = false;
        }
        const GuitarRole& role = score.roles[entry.role_index];
        // An odd playing mode permits a single string, but only the lowest one that is not muted.
        // The size test comes before front(), which needs a non-empty list.
        const bool single_mode = role.configuration.playing_mode % 2 == 1 && strings.size() == 1 &&
                                 lowest_sounding == strings.front();
        if (!gesture_matches_figure(role, entry, strings) && !single_mode && !equal) {
            return refuse("catalog harmonic entry omits an authorized physical chord string");
        }
    }
    return {};
}

}  // namespace

// Reported when a reference that earlier checks should have settled cannot be resolved, which sets
// it apart from an ordinary refusal of the score.
GuitarCaptureError lost_admitted_reference() {
    return GuitarCaptureError::performance(
        "admitted guitar score lost a note, entry or role reference");
}

// The map keeps a view of the notes and pointers into them, so the notes must outlive it and must
// not be moved or resized meanwhile.
GuitarNoteMap::GuitarNoteMap(std::span<const GuitarNote> notes) : notes_(notes) {
    // Notes keyed by their own position need no index.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].key != i) {
            dense_ = false;
            break;
        }
    }
    if (dense_) return;
    by_key_.reserve(notes.size());
    for (const GuitarNote& note : notes) by_key_.emplace_back(note.key, &note);
    // Stable on the key alone, so the first note of a repeated key leads.
    std::stable_sort(by_key_.begin(), by_key_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    by_key_.erase(std::unique(by_key_.begin(), by_key_.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  by_key_.end());
}

// Returns null for an unknown key. In the dense case the key is itself the position; otherwise the
// binary search relies on the sorted, duplicate-free index, in which the first note of a repeated
// key was kept.
const GuitarNote* GuitarNoteMap::find(std::uint64_t key) const noexcept {
    if (dense_) return key < notes_.size() ? &notes_[key] : nullptr;
    const auto at =
        std::lower_bound(by_key_.begin(), by_key_.end(), key,
                         [](const auto& entry, std::uint64_t k) { return entry.first < k; });
    return at != by_key_.end() && at->first == key ? at->second : nullptr;
}

// Stops at the first refused role, and a score without roles passes here.
std::expected<void, GuitarCaptureError> admit_guitar_roles(const GuitarScore& score) {
    for (const GuitarRole& role : score.roles) {
        if (auto admitted = admit_role(score, role); !admitted) return admitted;
    }
    return {};
}

// Entries are compared in stored order, each with its predecessor, so the list has to be sorted by
// time already.
std::expected<void, GuitarCaptureError> admit_harmonic_entries(const GuitarScore& score) {
    const HarmonicEntry* previous = nullptr;
    for (const HarmonicEntry& entry : score.entries) {
        if (auto admitted = admit_entry(score, entry, previous); !admitted) return admitted;
        previous = &entry;
    }
    return {};
}

// Walks the notes first, then gives each one to a gesture, and finally checks completeness,
// ownership and rests. The order matters: the gesture walk relies on note entries being in range,
// and the rest check relies on the note gates of a string not overlapping.
std::expected<void, GuitarCaptureError> admit_notes_and_gestures(const GuitarScore& score,
                                                                 const sequencer::Clock& clock) {
    const std::vector<GuitarNote>& notes = score.notes;
    const std::vector<bool> repeated_note =
        repeated_keys(notes.size(), [&](std::size_t i) { return notes[i].key; });
    std::array<std::optional<std::uint64_t>, kStrings> string_end{};
    // Holds, for each string, positions into the notes in onset order, as the binary search over
    // rests needs.
    std::array<std::vector<std::size_t>, kStrings> string_notes;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const GuitarNote& note = notes[i];
        // Notes may share an onset here; the strict rise is required only inside one gesture.
        if (i > 0 && note.start_tick < notes[i - 1].start_tick) {
            return refuse("notes must be in performed onset order");
        }
        if (note.entry_index >= score.entries.size()) return refuse("note voicing index");
        if (!note_fits_entry(score, note, score.entries[note.entry_index]) || repeated_note[i]) {
            return refuse("note identity/span/string/voicing mismatch");
        }
        // A note may start on the very tick at which the previous one on its string ends.
        if (string_end[note.string] && note.start_tick < *string_end[note.string]) {
            return refuse("one physical string holds overlapping note gates");
        }
        string_end[note.string] = note.end_tick;
        string_notes[note.string].push_back(i);
    }
    const GuitarNoteMap note_map(notes);

    const std::vector<GuitarGesture>& gestures = score.gestures;
    const std::vector<bool> repeated_gesture =
        repeated_keys(gestures.size(), [&](std::size_t i) { return gestures[i].key; });
    std::vector<bool> owned(notes.size(), false);
    std::size_t owned_count = 0;
    for (std::size_t g = 0; g < gestures.size(); ++g) {
        const GuitarGesture& gesture = gestures[g];
        // Two gestures may not share an onset, whereas the note order above allows equal starts.
        if (g > 0 && gesture.onset_tick <= gestures[g - 1].onset_tick) {
            return refuse("gestures must be in strict performed onset order");
        }
        // At most one note per string, and an empty gesture is refused, so first and last are set
        // when they are read after the loop.
        if (repeated_gesture[g] || gesture.note_keys.empty() ||
            gesture.note_keys.size() > kStrings) {
            return refuse("gesture identity/membership");
        }
        const GuitarNote* first = nullptr;
        const GuitarNote* last = nullptr;
        for (const std::uint64_t key : gesture.note_keys) {
            const GuitarNote* note = note_map.find(key);
            if (!note) return refuse("gesture references absent note");
            // The map points into this same vector, so the pointer difference is the note's
            // position.
            const auto index = static_cast<std::size_t>(note - notes.data());
            // The ownership flag refuses a note listed twice, whether within one gesture or by
            // two.
            if (owned[index] || note->gesture_key != gesture.key ||
                note->entry_index != gesture.entry_index || note->direction != gesture.direction) {
                return refuse("note does not belong to its declared gesture");
            }
            if (last) {
                // A down stroke must climb through the string numbers and any other direction must
                // descend. Each note also starts later than the one before: strings 0, 1, 2 at
                // ticks 960, 970, 980 pass as a down stroke, but two notes at 960 do not.
                const bool string_order = gesture.direction == kDownStroke
                                              ? note->string > last->string
                                              : note->string < last->string;
                if (!string_order || note->start_tick <= last->start_tick) {
                    return refuse("sweep has nonphysical string/onset order");
                }
            }
            owned[index] = true;
            ++owned_count;
            if (!first) first = note;
            last = note;
        }
        if (first->start_tick != gesture.onset_tick ||
            last->start_tick != gesture.last_onset_tick) {
            return refuse("gesture boundary does not match actual notes");
        }
        if (gesture.entry_index >= score.entries.size()) return refuse("gesture voicing index");
        const HarmonicEntry& entry = score.entries[gesture.entry_index];
        if (entry.role_index >= score.roles.size())
            return std::unexpected(lost_admitted_reference());
        const GuitarRole& role = score.roles[entry.role_index];
        if (role.chart_pulse) {
            if (auto admitted =
                    admit_chart_pulse_onset(score, *role.chart_pulse, clock, gesture.onset_tick);
                !admitted) {
                return admitted;
            }
        }
    }

    if (score.policy_revision == kCatalogGuitarPolicy) {
        // Runs after the gesture walk because it needs note keys that resolve and gestures in
        // onset order.
        if (auto complete = admit_catalog_completeness(score, note_map); !complete) return complete;
    }

    // Each note can be claimed only once, so equal counts mean that every note belongs to exactly
    // one gesture.
    if (owned_count != notes.size()) return refuse("unowned guitar note");

    for (const TickSpan& rest : score.spans) {
        if (!(rest.start < rest.end) || rest.end > score.length_ticks)
            return refuse("rest/control range");
        // Preparation spans must lie within the score but may overlap sounding notes.
        if (rest.kind == kSpanPreparation) continue;
        for (std::size_t s = 0; s < kStrings; ++s) {
            const std::vector<std::size_t>& on_string = string_notes[s];
            // The last note on the string that starts before the rest ends.
            const auto after =
                std::partition_point(on_string.begin(), on_string.end(),
                                     [&](std::size_t i) { return notes[i].start_tick < rest.end; });
            // One note per string is enough to test: gates on a string do not overlap, so the last
            // one to start also ends last. Against a rest from 960 to 1440, a note from 480 to 960
            // passes and one ending at 961 is refused.
            if (after != on_string.begin() && notes[*(after - 1)].end_tick > rest.start) {
                return refuse("sounding note gate crosses explicit silence");
            }
        }
    }
    return {};
}

}  // namespace arranger
