#pragma once
// From a composed arrangement to the score of the part the program plays:
// the clock check, the chord labels, the role's builder, the section shaping
// and the finishing step. Also what the role builders share: the section
// cursor that tells which section a note falls in (and so which seeds and
// per-section take state apply), and the mixing of the deterministic take
// choices. Runs on the session worker's thread; reads the arrangement only.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "arranger/accompaniment/generate/engine/plan.hpp"
#include "player/error.hpp"
#include "player/parts/score.hpp"
#include "sequencer/model/song.hpp"

namespace player {

// Salt words of the take choices: the four ASCII letters, most significant first.
inline constexpr std::uint64_t kDrumTakeSalt = 0x54414B45;  // "TAKE"
inline constexpr std::uint64_t kBassTakeSalt = 0x42415353;  // "BASS"
inline constexpr std::uint64_t kPickSalt = 0x5049434B;      // "PICK"
inline constexpr std::uint64_t kStringSalt = 0x53545247;    // "STRG"
inline constexpr std::uint64_t kLiftSalt = 0x4C494654;      // "LIFT"

// (index + salt) << 23, wrapping.
constexpr std::uint64_t salted_index(std::uint64_t index, std::uint64_t salt) noexcept {
    return (index + salt) << 23;
}

// The mixed draw of `h` as a double in [0, 1).
double take_unit(std::uint64_t h) noexcept;

// floor(n x u), at most n - 1; 0 when n is 0.
std::uint64_t pick_index(std::uint64_t n, double u) noexcept;

// One span the section cursor walks: a performed section and its name.
struct CursorSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string_view name;
};

// Where a builder stands in the arrangement's sections. The list is the
// plan's occurrences; without them the keyboard map's; without that none
// when the plan has no guitar capture, else the capture's performed
// segments. Only the plan's own occurrences change the seeds.
struct SectionCursor {
    const arranger::AccompanimentPlan* plan = nullptr;
    std::vector<CursorSpan> spans;
    bool plan_sections = false;  // the spans are the plan's occurrences
    // The current span; empty before the first move.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    arranger::PartSeeds seeds;
};

SectionCursor make_section_cursor(const arranger::AccompanimentPlan& plan);

// The outcome of one move of the cursor.
struct CursorStep {
    bool entered = false;  // the builder resets its per-section take state
    arranger::PartSeeds seeds;
};

// Moves the cursor to `tick`: outside the current span it makes the first
// span ending after the tick current (also when the tick lies before it),
// asks for a reset and, over the plan's occurrences, takes that section's
// seeds. After the last span nothing changes.
CursorStep advance(SectionCursor& cursor, std::uint64_t tick);

// The generation options that apply at `tick`: those of the section record
// of the first plan occurrence ending after it, else the plan's own.
const arranger::GenerationOptions& section_options_at(const arranger::AccompanimentPlan& plan,
                                                      std::uint64_t tick);

// The part controls of `role` in some options.
const arranger::PartControls& role_controls(const arranger::GenerationOptions& options, Role role);

// The keys builder: the projected keyboard's notes, its dampers as pedal
// down and up, and a release-all at each rest. Fails without a keyboard or
// when the projection fails.
std::expected<void, Error> build_keys_events(const arranger::AccompanimentPlan& plan, Score& score);

// The finished score of `role`, or "Score and chart clocks do not match",
// the keys and guitar builders' errors and the finishing step's.
std::expected<Score, Error> build_role_score(const sequencer::Song& song,
                                             const arranger::AccompanimentPlan& plan, Role role);

}  // namespace player
