#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fret/octave/hand_shape.hpp"
#include "fret/octave/voicing.hpp"

namespace fret {

// Pitch class bytes of a request use 12 for "none".
inline constexpr std::uint8_t kNoPitchClass = 12;

enum class ConstraintKind : std::uint8_t {
    Muted = 0,
    Open = 1,
    Fretted = 2,  // at the constraint's fret
    Free = 3,     // the search chooses the state
};

struct StringConstraint {
    ConstraintKind kind = ConstraintKind::Free;
    std::uint8_t fret = 0;

    bool operator==(const StringConstraint&) const = default;
};

// What the guitar chord search looks for. Arrays are in fingering order
// (index 0 = lowest-pitched string).
struct VoicingRequest {
    std::vector<std::uint8_t> chord_tones;  // pitch classes a searched string may sound
    std::vector<std::uint8_t> required;     // pitch classes that must all sound
    std::uint64_t max_results = 1;          // 1..256
    std::array<StringConstraint, kGuitarStrings> string_constraints{};
    std::array<std::uint8_t, kGuitarStrings> open_string_weights{};  // reward for an Open string
    std::optional<std::uint8_t> exact_top_pitch;  // MIDI pitch of the highest sounding note
    OpenPitches open_pitches{};
    bool barre_allowed = true;
    bool interior_mutes_allowed = false;                // a muted string between two sounding ones
    std::uint8_t preferred_bass_class = kNoPitchClass;  // soft wish for the lowest note
    std::uint8_t required_bass_class = kNoPitchClass;
    std::uint8_t required_top_class = kNoPitchClass;
    std::uint8_t lowest_fret = 0;  // fret window of searched strings
    std::uint8_t highest_fret = 0;
    std::uint8_t max_span = 0;      // highest minus lowest fretted fret, at most 8
    std::uint8_t min_sounding = 1;  // 1..6

    bool operator==(const VoicingRequest&) const = default;
};

enum class Difficulty : std::uint8_t { Easy = 0, Moderate = 1, Hard = 2 };

struct VoicingResult {
    std::vector<std::uint8_t> pitch_classes;  // distinct, string order of first occurrence
    std::vector<FingerPlacement> placements;
    Voicing voicing;
    float cost = 0.0f;
    std::optional<Barre> barre;
    Difficulty difficulty = Difficulty::Easy;

    bool operator==(const VoicingResult&) const = default;
};

struct VoicingSearchOutcome {
    std::vector<VoicingResult> voicings;  // cheapest first, at most max_results
    std::uint64_t leaves_evaluated = 0;   // complete fingerings reached, rejected ones included
    std::uint64_t nodes_visited = 0;
    bool truncated = false;  // the node or leaf limit stopped the search

    bool operator==(const VoicingSearchOutcome&) const = default;
};

// Work limits of one search.
inline constexpr std::uint64_t kVoicingNodeLimit = 2'000'000;
inline constexpr std::uint64_t kVoicingLeafLimit = 250'000;
// The cancellation probe is asked once every this many visits.
inline constexpr std::uint64_t kVoicingProbeInterval = 128;

// Answers true when the search should stop.
using CancelProbe = std::function<bool()>;

// Finds the cheapest playable fingerings for the request. Running out of work
// is not an error: the best voicings found are returned with `truncated` set.
// Errors are the fixed texts "Invalid physical voicing search bounds",
// "A pinned fret lies outside the hand window" and "Required notes are
// outside the allowed material".
std::expected<VoicingSearchOutcome, std::string> search_voicings(const VoicingRequest& request);

// The same search, asking `probe` every 128 visits; a cancelled search fails
// with "Voicing search cancelled".
std::expected<VoicingSearchOutcome, std::string> search_voicings_cancellable(
    const VoicingRequest& request, const CancelProbe& probe);

// Orders voicings as the search does: cost by the IEEE total order, then the
// fingering key (Muted 0, Open 1, Fretted at f as f + 1, lowest string first).
bool voicing_order_less(float cost_a, const Fingering& a, float cost_b, const Fingering& b);

}  // namespace fret
