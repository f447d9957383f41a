// Encoding speed of the Standard MIDI File writer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "midi/midi.hpp"

namespace {

// A drum-like part: `notes` sixteenths spread over tracks, a pedal change
// every bar on the first track.
midi::MidiExport make_export(std::size_t tracks, std::size_t notes) {
    midi::MidiExport e;
    const std::uint64_t step = 240;  // a sixteenth at 960 per quarter
    // The 16 extra steps leave room for the last note, which can end up to 600 ticks after its
    // start. With 1000 notes on one track the length is 240 * 1016 = 243,840 ticks.
    e.header = {step * (notes / tracks + 16), 500'000, 960};
    for (std::size_t t = 0; t < tracks; ++t) {
        midi::MidiTrack track;
        track.name = "Guitar " + std::to_string(t + 1);
        // Cycles through 1 to 15, so in the 128-track run many tracks share a channel; track index
        // 15 is back on 1.
        track.channel = static_cast<std::uint8_t>(1 + t % 15);
        track.program = 27;
        const std::size_t count = notes / tracks;
        track.notes.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t start = i * step;
            // Notes last 120, 360 or 600 ticks, so neighbours overlap. The third value walks
            // through all of 36 to 75 before repeating 40 steps later, so equal values never
            // overlap. For i = 5 the entry is 1200, 1800, 71, 105.
            track.notes.push_back({start, start + step / 2 + (i % 3) * step,
                                   static_cast<std::uint8_t>(36 + (i * 7) % 40),
                                   static_cast<std::uint8_t>(40 + (i * 13) % 80)});
        }
        e.tracks.push_back(std::move(track));
    }
    // The condition tests the release tick, not the press, so no pedal is left down at the end.
    for (std::uint64_t tick = 0; tick + 3 * 960 <= e.header.length_ticks; tick += 4 * 960) {
        e.controls.push_back({0, tick, 64, 127});
        e.controls.push_back({0, tick + 3 * 960, 64, 0});
    }
    return e;
}

void BM_EncodeMidiExport(benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const auto notes = static_cast<std::size_t>(state.range(1));
    // Built outside the loop, so encoding alone is timed.
    const midi::MidiExport e = make_export(tracks, notes);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto file = midi::encode_midi_export(e);
        if (!file) {
            state.SkipWithError(file.error().to_string().c_str());
            break;
        }
        bytes = file->size();
        benchmark::DoNotOptimize(file->data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * notes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_EncodeMidiExport)
    ->Args({1, 1'000})
    ->Args({1, 65'536})
    ->Args({6, 65'536})
    ->Args({1, 262'144})
    ->Args({128, 262'144})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
