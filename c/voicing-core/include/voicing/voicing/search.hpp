#pragma once
// The chord voicing search: one chord name to a short ranked list of two-hand
// keyboard voicings. Pure: the same name and request give the same list.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "voicing/error.hpp"
#include "voicing/voicing/hand.hpp"

namespace voicing {

inline constexpr std::uint64_t kMaxVoicingResults = 64;

// One voicing of the result.
struct Voicing {
    std::string chord;  // the parsed chord's name
    HandVoicing left_hand;
    HandVoicing right_hand;
    std::vector<std::uint8_t> pitch_classes;        // of both hands, ascending, distinct
    std::vector<std::uint8_t> missing_guide_tones;  // in the chord's guide-tone order
    std::uint64_t inversion = 0;                    // 0..=3
    float score = 0.0f;                             // lower is better

    bool operator==(const Voicing&) const = default;
};

// Lower is better: the right hand's mean near MIDI 64, 12 per missing guide
// tone, 0.8 per semitone of right-hand span above 15, 0.5 per semitone of
// left-hand span above 12, and 1 per step of inversion.
float voicing_score(const HandVoicing& left, const HandVoicing& right,
                    std::uint64_t missing_guide_tones, std::uint64_t inversion);

// The voicings of a chord name, best first, at most max_results (after
// clamping) and never empty: at most one per inversion, ranked by score and
// then by inversion.
std::expected<std::vector<Voicing>, VoicingError> search_voicings(std::string_view chord_name,
                                                                  const VoicingRequest& request);

}  // namespace voicing
