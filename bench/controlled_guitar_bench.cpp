// The controlled guitar of a 32-bar song: two captured catalog sources of two
// bars each ("verse" C G, "chorus" G C, a down and an up strum per bar),
// played alternately eight times each, with a Hold over the first half of
// every bar; looping, without the template fallback. Milliseconds per
// composition.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/compose/controlled.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "fret/octave/hand_shape.hpp"
#include "sequencer/model/song.hpp"

namespace {

using arranger::GuitarScore;
using fret::StringState;

// Builds a small song and its two source scores by hand, then times how long the composer takes to
// turn them into a full guitar part. Each source is made from chord grips: every grip becomes one
// harmonic entry with a down and an up strum, and the finished score must pass verification before
// it is used. The song then refers back to those sources through tick ranges, so the ranges in the
// source table and in the occurrences have to agree. All of this setup runs once, outside the
// timed loop. Times are in ticks, 3840 to a bar.
constexpr std::uint64_t kBar = 3840;
constexpr std::uint64_t kSourceBars = 2;
constexpr std::uint64_t kRepeats = 8;

// One chord shape, indexed by string from the lowest (0) to the highest (5). The three string
// fields must agree: a string listed in down needs a pitch, because strum writes pitch 0 for a
// missing one.
struct Grip {
    const char* symbol;
    fret::Fingering fingering;
    arranger::StringPitches pitches;
    std::vector<std::uint8_t> down;
};

// String 0 is muted, so it has no pitch and down starts at string 1.
Grip c_grip() {
    return {"C",
            {StringState::muted(), StringState::fretted(3), StringState::fretted(2),
             StringState::open(), StringState::fretted(1), StringState::open()},
            {std::nullopt, 48, 52, 55, 60, 64},
            {1, 2, 3, 4, 5}};
}

Grip g_grip() {
    return {"G",
            {StringState::fretted(3), StringState::fretted(2), StringState::open(),
             StringState::open(), StringState::open(), StringState::fretted(3)},
            {43, 47, 50, 55, 59, 67},
            {0, 1, 2, 3, 4, 5}};
}

// Appends one stroke to the score: a note per listed string, each starting 12 ticks after the one
// before and all ending at the same tick. Keys are the positions the notes and the gesture take in
// their vectors, so nothing may be removed or reordered between calls. The harmonic entry must
// already be in the score, since fingering, pitches and identities are read from it.
void strum(GuitarScore& score, std::uint64_t entry, std::uint64_t onset,
           const std::vector<std::uint8_t>& strings, bool up, std::uint64_t end) {
    const arranger::HarmonicEntry& e = score.entries[entry];
    arranger::GuitarGesture gesture;
    gesture.key = score.gestures.size();
    gesture.entry_index = entry;
    gesture.onset_tick = onset;
    gesture.direction = up ? arranger::kUpStroke : arranger::kDownStroke;
    std::uint64_t tick = onset;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        // A down stroke follows the list from low to high and an up stroke walks it backwards, so
        // an up stroke on C sounds strings 5, 4, 3, 2, 1.
        const std::uint8_t s = up ? strings[strings.size() - 1 - i] : strings[i];
        arranger::GuitarNote note;
        note.entry_identity = e.identity;
        note.source_identity = e.source_identity;
        note.key = score.notes.size();
        note.source_key = note.key;
        note.start_tick = tick;
        note.end_tick = end;
        note.gesture_key = gesture.key;
        note.entry_index = entry;
        note.direction = gesture.direction;
        note.string = s;
        // Open strings are stored as fret 0; only the Fretted kind carries a fret number.
        note.fret = e.fingering[s].kind == fret::StringKind::Fretted ? e.fingering[s].fret : 0;
        note.pitch = e.pitches[s].value_or(0);
        note.velocity = 90;
        gesture.note_keys.push_back(note.key);
        // Overwritten on each pass, so it ends as the onset of the final string: five strings from
        // tick 0 start at 0, 12, 24, 36 and 48, leaving 48 here.
        gesture.last_onset_tick = tick;
        score.notes.push_back(note);
        tick += 12;
    }
    score.gestures.push_back(gesture);
}

// A two-bar source over the grips, admitted.
GuitarScore source(std::initializer_list<Grip> grips) {
    GuitarScore score;
    arranger::GuitarRole role;
    role.manifest = lookup_style(arranger::style_registry(), "pop")->get();
    role.manifest.maximum_bpm = 120.0f;
    role.time_mode = arranger::kTimeModeNormal;
    score.roles.push_back(role);
    score.length_ticks = kSourceBars * kBar;
    score.policy_revision = arranger::kCatalogGuitarPolicy;
    // The witness gets the same policy revision as the score before verification, and is replaced
    // as a whole by the verified one at the end.
    score.witness.policy_revision = arranger::kCatalogGuitarPolicy;
    score.tempo = 120.0f;
    std::uint64_t start = 0;
    for (const Grip& grip : grips) {
        arranger::HarmonicEntry entry;
        entry.identity = fmt::format("chord-{}", score.entries.size());
        entry.chord = grip.symbol;
        entry.start_tick = start;
        entry.end_tick = start + kBar;
        entry.voicing_count = 4;
        entry.fingering = grip.fingering;
        entry.pitches = grip.pitches;
        const auto shape = fret::assign_hand_shape(entry.fingering, true);
        entry.placements = shape->placements;
        entry.barre = shape->barre;
        score.entries.push_back(entry);
        // Taken after the push, so it is the index of the entry that both strums below belong to.
        const std::uint64_t e = score.entries.size() - 1;
        // The down stroke rings for 1800 ticks and the up stroke starts at 1920, the middle of the
        // bar, leaving a gap of 120 ticks between them. The up stroke ends at 3600, 240 ticks
        // before the next chord.
        strum(score, e, start, grip.down, false, start + 1800);
        strum(score, e, start + 1920, grip.down, true, start + 3600);
        start += kBar;
    }
    auto witness = arranger::verify_guitar_score(score);
    if (!witness) {
        fmt::print(stderr, "benchmark source refused: {}\n", witness.error().to_string());
        std::abort();
    }
    // The score carries the witness computed from its own final content; changing notes or entries
    // after this point would leave the two out of step.
    score.witness = *witness;
    return score;
}

struct Inputs {
    sequencer::Song song;
    arranger::CapturedSourceScores sources;
    std::vector<sequencer::PerformedPart> occurrences;
};

// Lays out 16 occurrences of two bars, verse on even steps and chorus on odd ones, for 32 bars or
// 122,880 ticks in total.
Inputs inputs() {
    Inputs in;
    const std::uint64_t length = kSourceBars * kBar;
    // The numbers after each score are its range in source time: verse covers 0 to 7680 and chorus
    // 7680 to 15360. The occurrences below must use the same ranges.
    in.sources = {{"chorus", {source({g_grip(), c_grip()}), length, 2 * length}},
                  {"verse", {source({c_grip(), g_grip()}), 0, length}}};
    in.song.name = "Controlled";
    in.song.length_ticks = 2 * kRepeats * length;
    std::uint64_t at = 0;
    for (std::uint64_t r = 0; r < 2 * kRepeats; ++r) {
        const bool verse = r % 2 == 0;
        const char* id = verse ? "verse" : "chorus";
        const std::uint64_t from = verse ? 0 : length;
        in.occurrences.push_back({.step_id = fmt::format("step-{}", r),
                                  .section_id = id,
                                  .source_start = from,
                                  .source_end = from + length,
                                  .performance_start = at,
                                  .performance_end = at + length,
                                  .repetition = r / 2});
        for (std::uint64_t bar = 0; bar < kSourceBars; ++bar) {
            sequencer::SongChord chord;
            chord.id = fmt::format("p{}", in.song.chords.size());
            chord.start_tick = at + bar * kBar;
            chord.length_ticks = kBar;
            // True when the bar holds C: the verse has it in its first bar and the chorus in its
            // second, which matches the grip order given to source above.
            const bool c = verse == (bar == 0);
            if (!sequencer::parse_chord_event(chord, c ? "C" : "G")) std::abort();
            in.song.chords.push_back(chord);
            // Covers the first 1920 ticks of each bar, which holds the down stroke but ends just
            // where the up stroke begins.
            in.song.playback_instructions.push_back({chord.start_tick, chord.start_tick + kBar / 2,
                                                     1, sequencer::InstructionPart::Comping});
        }
        at += length;
    }
    return in;
}

void BM_ComposeControlledGuitar(benchmark::State& state) {
    const Inputs in = inputs();
    std::size_t notes = 0;
    for (auto _ : state) {
        auto score =
            arranger::compose_controlled_guitar(in.song, in.sources, in.occurrences, true, false);
        if (!score) {
            state.SkipWithError(score.error().to_string().c_str());
            // Leaving the loop is required after SkipWithError, and the score holds no value to
            // read here.
            break;
        }
        notes = score->notes.size();
        benchmark::DoNotOptimize(score);
    }
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_ComposeControlledGuitar)->Unit(benchmark::kMillisecond);

}  // namespace
