// The stored-admission check that the guitar capture and every plan
// validation run: a strummed score of 4096 chord spans and 65,536 notes
// (alternating open C and G grips, four four-string strokes per span),
// verified again and compared with its stored witness, in milliseconds per
// call.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "fret/octave/hand_shape.hpp"

namespace {

using arranger::GuitarScore;
using fret::StringState;

// Builds a synthetic guitar score in memory, has the verifier accept it, and times the
// stored-admission check on the result. admitted_score() fills entries, gestures and notes
// together, linked by index, key and identity, then stores the witness that verify_guitar_score()
// returned. BM_CheckStoredAdmission builds the score before its timing loop, so construction and
// the first verification stay outside the measurement. The witness has to be stored last, because
// it is derived from the finished score.
constexpr std::uint64_t kEntries = 4096;
constexpr std::uint64_t kStrokes = 4;
constexpr std::uint64_t kStrings = 4;
constexpr std::uint64_t kEntryTicks = 1920;

GuitarScore admitted_score() {
    GuitarScore score;
    arranger::GuitarRole role;
    role.manifest = lookup_style(arranger::style_registry(), "pop")->get();
    role.manifest.maximum_bpm = 120.0f;
    score.roles.push_back(role);
    score.length_ticks = kEntries * kEntryTicks;

    const fret::Fingering c{StringState::muted(), StringState::fretted(3), StringState::fretted(2),
                            StringState::open(),  StringState::fretted(1), StringState::open()};
    const fret::Fingering g{StringState::fretted(3), StringState::fretted(2),
                            StringState::open(),     StringState::open(),
                            StringState::open(),     StringState::fretted(3)};
    // Pitches follow from the grips with strings ordered low to high in standard tuning (40, 45,
    // 50, 55, 59, 64). String 1 at fret 3 gives 45 + 3 = 48, and the muted string 0 has no pitch.
    const arranger::StringPitches c_pitches{std::nullopt, 48, 52, 55, 60, 64};
    const arranger::StringPitches g_pitches{43, 47, 50, 55, 59, 67};
    for (std::uint64_t e = 0; e < kEntries; ++e) {
        const bool is_c = e % 2 == 0;
        arranger::HarmonicEntry entry;
        entry.identity = fmt::format("chord-{}", e);
        entry.chord = std::string(1, is_c ? 'C' : 'G');
        entry.source_identity = "verse";
        entry.start_tick = e * kEntryTicks;
        entry.end_tick = entry.start_tick + kEntryTicks;
        entry.voicing_count = 4;
        entry.fingering = is_c ? c : g;
        entry.pitches = is_c ? c_pitches : g_pitches;
        // Placements and barre are derived from the fingering, so the three fields of an entry
        // describe the same grip.
        const auto shape = fret::assign_hand_shape(entry.fingering, true);
        entry.placements = shape->placements;
        entry.barre = shape->barre;
        score.entries.push_back(entry);
        // The C grip mutes string 0, so its strokes cover strings 1 to 4, while G uses 0 to 3.
        // Starting C at 0 would dereference an empty pitch below.
        const std::uint8_t low = is_c ? 1 : 0;
        for (std::uint64_t stroke = 0; stroke < kStrokes; ++stroke) {
            arranger::GuitarGesture gesture;
            // Keys equal the position in the vector, so the size must be read before the push.
            // Stroke 2 of entry 3 gets key 14.
            gesture.key = score.gestures.size();
            gesture.entry_index = e;
            gesture.onset_tick = entry.start_tick + stroke * 480;
            for (std::uint64_t k = 0; k < kStrings; ++k) {
                const auto string = static_cast<std::uint8_t>(low + k);
                arranger::GuitarNote note;
                note.entry_identity = entry.identity;
                note.source_identity = entry.source_identity;
                note.key = score.notes.size();
                note.source_key = note.key;
                // Strings enter 12 ticks apart but end together. The last stroke starts at 1440
                // within its span and ends at 1740, before the next chord at 1920.
                note.start_tick = gesture.onset_tick + k * 12;
                note.end_tick = gesture.onset_tick + 300;
                note.gesture_key = gesture.key;
                note.entry_index = e;
                note.string = string;
                note.fret = entry.fingering[string].kind == fret::StringKind::Fretted
                                ? entry.fingering[string].fret
                                : 0;
                note.pitch = *entry.pitches[string];
                note.velocity = 90;
                gesture.note_keys.push_back(note.key);
                // Overwritten per string, so it ends at the fourth string's onset, 36 ticks after
                // the stroke begins.
                gesture.last_onset_tick = note.start_tick;
                score.notes.push_back(note);
            }
            score.gestures.push_back(gesture);
        }
    }
    // A refused score aborts the program, since there would be no witness to compare with.
    auto witness = arranger::verify_guitar_score(score);
    if (!witness) {
        fmt::print(stderr, "benchmark score refused: {}\n", witness.error().to_string());
        std::abort();
    }
    score.witness = *witness;
    return score;
}

void BM_CheckStoredAdmission(benchmark::State& state) {
    const GuitarScore score = admitted_score();
    for (auto _ : state) {
        auto checked = arranger::check_stored_admission(score);
        benchmark::DoNotOptimize(checked);
        if (!checked) state.SkipWithError("admission failed");
    }
    state.counters["notes"] = static_cast<double>(score.notes.size());
    state.counters["entries"] = static_cast<double>(score.entries.size());
}
BENCHMARK(BM_CheckStoredAdmission)->Unit(benchmark::kMillisecond);

}  // namespace
