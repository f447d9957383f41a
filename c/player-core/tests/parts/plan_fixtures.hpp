#pragma once
// Hand-built songs and plans for the part-score tests: 4/4 at 960 ticks per
// quarter and 120 BPM, one "C" chord per bar.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "base/digest.hpp"
#include "player/parts/score.hpp"
#include "sequencer/model/song.hpp"

namespace player::test {

inline constexpr std::uint64_t kBar = 3840;

struct SectionSpan {
    std::string id;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

inline sequencer::Song song_of(std::uint64_t bars, const std::vector<SectionSpan>& sections) {
    sequencer::Song song;
    song.name = "test";
    song.tempo_bpm = 120.0f;
    song.ticks_per_quarter = 960;
    song.length_ticks = bars * kBar;
    for (const SectionSpan& s : sections) {
        song.sections.push_back({s.id, s.id, s.start, s.end, 1.0f, sequencer::kSectionKindNone});
    }
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        sequencer::SongChord chord;
        chord.id = fmt::format("c{}", bar);
        chord.start_tick = bar * kBar;
        chord.length_ticks = kBar;
        (void)sequencer::parse_chord_event(chord, bar % 2 == 0 ? "C" : "Cmaj7");
        song.chords.push_back(chord);
    }
    return song;
}

inline arranger::SectionOccurrence occurrence_of(const SectionSpan& s) {
    return arranger::SectionOccurrence{.occurrence_id = fmt::format("{}@{}", s.id, s.start),
                                       .source_section = s.id,
                                       .source_start = s.start,
                                       .source_end = s.end,
                                       .start = s.start,
                                       .end = s.end,
                                       .repeat_index = 0};
}

// A plan on the song's clock whose occurrences are `occurrences`.
inline arranger::AccompanimentPlan plan_of(const sequencer::Song& song,
                                           const std::vector<SectionSpan>& occurrences) {
    arranger::AccompanimentPlan plan;
    plan.tempo_bpm = song.tempo_bpm;
    plan.ticks_per_quarter = song.ticks_per_quarter;
    plan.length_ticks = song.length_ticks;
    plan.options.seed = 0x1234;
    for (const SectionSpan& s : occurrences) plan.occurrences.push_back(occurrence_of(s));
    return plan;
}

inline arranger::DrumEvent drum(std::uint64_t tick, sequencer::DrumPiece piece,
                                std::uint8_t velocity = 100, std::uint8_t articulation = 0,
                                std::uint64_t duration = 240) {
    arranger::DrumEvent e;
    e.tick = tick;
    e.duration_ticks = duration;
    e.piece = piece;
    e.velocity = velocity;
    e.articulation = articulation;
    return e;
}

inline arranger::BassEvent bass(std::uint64_t tick, std::optional<std::uint8_t> pitch,
                                std::uint64_t duration = 480, std::uint8_t velocity = 100,
                                std::uint8_t articulation = 0) {
    arranger::BassEvent e;
    e.tick = tick;
    e.duration_ticks = duration;
    e.pitch = pitch;
    e.velocity = velocity;
    e.articulation = articulation;
    return e;
}

inline arranger::SectionBandSettings settings_with(arranger::GenerationOptions options) {
    arranger::SectionBandSettings s;
    s.style_id = "pop";
    s.options = std::move(options);
    return s;
}

// Every field of every event, action and grip, one line each.
inline std::string score_text(const Score& score) {
    std::string text;
    auto opt = [](const auto& v) { return v ? fmt::format("{}", *v) : std::string("-"); };
    for (const ScoreEvent& e : score.events) {
        text +=
            fmt::format("e {} {} {} {} {} {} {} {} {}\n", e.start_tick, e.end_tick, e.pitch,
                        e.velocity, e.lane, e.take, opt(e.fret), opt(e.lift), opt(e.written_end));
    }
    for (const HandAction& a : score.actions) {
        text += fmt::format("a {} {} {}\n", static_cast<std::uint64_t>(a.kind), a.event, a.tick);
    }
    for (const GuitarGrip& g : score.grips) {
        text += fmt::format("g {} {}", g.start_tick, g.end_tick);
        for (std::size_t s = 0; s < 6; ++s)
            text += fmt::format(" {}/{}", opt(g.frets[s]), g.open_pitches[s]);
        text += "\n";
    }
    return text;
}

inline std::string score_digest(const Score& score) {
    const std::string text = score_text(score);
    return base::sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

inline ScoreEvent event_of(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                           std::uint8_t lane = 0, std::uint8_t velocity = 100) {
    ScoreEvent e;
    e.start_tick = start;
    e.end_tick = end;
    e.pitch = pitch;
    e.lane = lane;
    e.velocity = velocity;
    return e;
}

inline std::vector<std::uint8_t> velocities(const Score& score) {
    std::vector<std::uint8_t> out;
    for (const ScoreEvent& e : score.events) out.push_back(e.velocity);
    return out;
}

inline std::vector<std::uint8_t> takes(const Score& score) {
    std::vector<std::uint8_t> out;
    for (const ScoreEvent& e : score.events) out.push_back(e.take);
    return out;
}

}  // namespace player::test
