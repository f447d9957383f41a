#pragma once
// The benchmarks' common chart: 64 bars of 4/4 at 120 BPM and 960 ticks per
// quarter, one chord per bar (C Am F G7), four sections of sixteen bars.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "sequencer/model/song.hpp"

namespace bench_support {

inline constexpr std::uint64_t kBars = 64;
inline constexpr std::uint64_t kBarTicks = 4 * 960;

inline sequencer::Song four_by_sixteen_song() {
    sequencer::Song s;
    s.tempo_bpm = 120.0f;
    s.length_ticks = kBars * kBarTicks;
    const std::uint8_t roles[] = {0, 2, 4, 5};
    for (std::uint64_t i = 0; i < 4; ++i) {
        const std::string id = fmt::format("section-{}", i);
        s.sections.push_back(
            {id, id, i * 16 * kBarTicks, (i + 1) * 16 * kBarTicks, 1.0f, roles[i]});
    }
    const char* symbols[] = {"C", "Am", "F", "G7"};
    for (std::uint64_t bar = 0; bar < kBars; ++bar) {
        s.chords.push_back({fmt::format("chord-{}", bar), symbols[bar % 4], "user", bar * kBarTicks,
                            kBarTicks, 1.0f, 0, sequencer::kNoBass, 0});
    }
    return s;
}

}  // namespace bench_support
