#pragma once
// Bass placement: a composed bass line moved to its played time by the drum
// part's humanizer and timing rule, kept inside its written chord, with
// humanized velocity, overlaps trimmed and legato notes held to just before
// the next note. Also the seeded call-and-answer choices on a 32-step bar,
// shared by the catalog drums and the catalog bass. Pure functions that edit
// the caller's list: safe from any thread.
#include <cstdint>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"

namespace sequencer {
struct Song;
}

namespace arranger {

struct CatalogClock;
struct GrooveSettings;
struct GenerationOptions;

// "BASS", the humanizing word of bass notes (exclusive-or the pitch).
inline constexpr std::uint64_t kBassHumanizeWord = 0x42415353;

// Places every note with `time_drum_event`, shortens it to its written
// chord, humanizes its velocity and restores the (tick, pitch) order. Styles
// with a phrase recipe, a catalog recipe or the `jazz_walking` pattern then
// get overlaps trimmed, catalog styles the legato release.
void place_bass_events(const sequencer::Song& song, const GrooveSettings& settings,
                       const GenerationOptions& bass_policy, std::vector<BassEvent>& events);

// The same placement with each tick placed by `humanized_catalog_tick` on
// `clock` and `clock_song`.
void place_bass_events_on_clock(const sequencer::Song& song, const GrooveSettings& settings,
                                const GenerationOptions& bass_policy,
                                std::vector<BassEvent>& events, const CatalogClock& clock,
                                const sequencer::Song& clock_song);

// Holds each `Legato` (8 ms) or `Sustain` (4 ms) note to a gap of base +
// 4 x (1 - intensity) ms before the next note when that note starts inside
// the same chord and section and is no ghost repeat. A note is only ever
// lengthened, never past the next note.
void release_bass_legato(const sequencer::Song& song, const GenerationOptions& bass_policy,
                         std::vector<BassEvent>& events);

// Salts of the call and the answer draw.
inline constexpr std::uint64_t kCallStepSalt = 0x21a0a626000000;
inline constexpr std::uint64_t kAnswerStepSalt = 0x20a729ab800000;

struct CallAnswerSteps {
    std::uint64_t call = 0;    // 3..=15, the first half of the bar
    std::uint64_t answer = 0;  // 19..=31, the second half

    bool operator==(const CallAnswerSteps&) const = default;
};

// The call and answer steps of a phrase (bar index / 4); `lift` (bit 1 of the
// bar index) moves both two steps later, the call stopping at 15 and the
// answer at 31.
CallAnswerSteps choose_call_answer_steps(std::uint64_t seed, std::uint64_t phrase,
                                         std::uint64_t lift) noexcept;

// Two positions on the bar from the call and answer lists (wider lists for
// style kind 29); `lift` rotates within the lists. The order of the pair
// follows `mode`: for kind 23, (call, answer) when mode is 2 and (answer,
// call) otherwise; for other kinds, (answer, call) when mode is 0 and (call,
// answer) otherwise.
struct StepPair {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    bool operator==(const StepPair&) const = default;
};
StepPair choose_call_answer_positions(std::uint8_t style_kind, std::uint64_t seed,
                                      std::uint64_t phrase, std::uint64_t lift,
                                      std::uint8_t mode) noexcept;

}  // namespace arranger
