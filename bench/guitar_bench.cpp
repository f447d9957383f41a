// Guitar score equality, the check that compares a recomposed captured source
// with the stored one: two equal scores of 65,536 notes over 4096 chord spans,
// in nanoseconds per note.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>

#include "arranger/strum/planner/model.hpp"

namespace {

// Builds one large score and times operator== between it and a copy. The two are equal, so the
// comparison finds no difference at which it could stop early. The score goes through no verifier
// here, so its contents need to be large and regular rather than playable: the C and G7 entries
// share one fingering, and the notes share one pitch. The constants are tied together, as the 16
// notes per entry come from 65,536 / 4096 and are split over four strokes.
constexpr std::uint64_t kEntries = 4096;
constexpr std::uint64_t kNotes = 65536;
constexpr std::uint64_t kNotesPerEntry = kNotes / kEntries;  // four strokes of four strings
constexpr std::uint64_t kEntryTicks = 1920;

arranger::GuitarScore large_score() {
    using fret::StringState;
    arranger::GuitarScore score;
    score.meter_points = {{0, 0, {4, 4}, {}}};
    score.roles.emplace_back();
    score.length_ticks = kEntries * kEntryTicks;
    for (std::uint64_t e = 0; e < kEntries; ++e) {
        arranger::HarmonicEntry entry;
        entry.identity = fmt::format("chord-{}", e);
        entry.chord = e % 2 == 0 ? "C" : "G7";
        entry.placements = {{1, 3, 3}, {2, 2, 2}, {4, 1, 1}};
        entry.source_identity = "verse";
        entry.start_tick = e * kEntryTicks;
        entry.end_tick = entry.start_tick + kEntryTicks;
        entry.voicing_count = 8;
        entry.pitches = {std::nullopt, 48, 52, 55, 60, 64};
        entry.fingering = {StringState::muted(), StringState::fretted(3), StringState::fretted(2),
                           StringState::open(),  StringState::fretted(1), StringState::open()};
        score.entries.push_back(std::move(entry));
        // Four strokes of four strings each.
        for (std::uint64_t stroke = 0; stroke < 4; ++stroke) {
            arranger::GuitarGesture gesture;
            // Equals the gesture's index in score.gestures, because four are appended per entry:
            // entry 2, stroke 3 gives 11.
            gesture.key = e * 4 + stroke;
            gesture.entry_index = e;
            gesture.onset_tick = e * kEntryTicks + stroke * 480;
            for (std::uint8_t string = 0; string < kNotesPerEntry / 4; ++string) {
                arranger::GuitarNote note;
                // The local entry was moved into the vector above, so its identity must be read
                // back from there.
                note.entry_identity = score.entries.back().identity;
                note.source_identity = "verse";
                note.key = score.notes.size();
                note.source_key = note.key;
                note.start_tick = gesture.onset_tick + string * 12u;
                note.end_tick = gesture.onset_tick + 400;
                note.gesture_key = gesture.key;
                note.entry_index = e;
                // The loop counts 0 to 3, which maps to strings 1 to 4 and leaves out string 0,
                // muted in the fingering.
                note.string = static_cast<std::uint8_t>(string + 1);
                note.pitch = 48;
                note.velocity = 90;
                gesture.note_keys.push_back(note.key);
                gesture.last_onset_tick = note.start_tick;
                score.notes.push_back(std::move(note));
            }
            score.gestures.push_back(std::move(gesture));
        }
    }
    return score;
}

void BM_EqualScores(benchmark::State& state) {
    const arranger::GuitarScore a = large_score();
    // Copied before timing starts, so the loop measures comparison alone.
    const arranger::GuitarScore b = a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.notes.size()));
    // The rate flag gives notes per second over all iterations, and the invert flag turns that
    // into seconds per note. A comparison taking 1 ms yields 0.001 / 65,536, about 15 ns.
    state.counters["ns_per_note"] = benchmark::Counter(
        static_cast<double>(a.notes.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EqualScores)->Unit(benchmark::kMillisecond);

}  // namespace
