/*
 * Runs the whole search from chord name to ranked list. The name is parsed first, then the ranges
 * are checked and cut to the keyboard, and one left hand is placed and shared by the inversions.
 * Each inversion gets its own right hand, a list of guide tones it lacks and a score; the
 * candidates are then sorted and trimmed. Failures leave early as a VoicingError, so a returned
 * list holds at least one voicing.
 */
#include "voicing/voicing/search.hpp"

#include <algorithm>
#include <cmath>

#include "base/sort.hpp"
#include "harmony/note/chord.hpp"

namespace voicing {
namespace {

// Both ends are inclusive: low equal to high still holds one key.
struct Range {
    std::int32_t low = 0;
    std::int32_t high = 0;
    bool empty() const { return low > high; }
};

// The checks against 128 come first, so the signed casts cannot turn a large bound negative.
bool well_formed(std::uint16_t low, std::uint16_t high) {
    return low < 128 && high < 128 &&
           static_cast<std::int16_t>(low) <= static_cast<std::int16_t>(high);
}

VoicingError error_of(VoicingError::Kind kind) {
    return VoicingError::of(kind);
}

}  // namespace

// The right hand 60, 64, 67 has mean 63.67 and scores about 0.027 when nothing else adds to it. A
// missing guide tone costs 12, far more than the at most 3 points that inversion adds in the
// search.
float voicing_score(const HandVoicing& left, const HandVoicing& right,
                    std::uint64_t missing_guide_tones, std::uint64_t inversion) {
    std::int64_t sum = 0;
    for (const VoicedNote& note : right.notes) sum += note.midi;
    // At least 1, so an empty right hand does not divide by zero; its mean counts as 0 and it
    // scores 5.12 for the centre.
    const auto count = static_cast<float>(std::max<std::size_t>(right.notes.size(), 1));
    const float centre = std::fabs(static_cast<float>(sum) / count - 64.0f) * 0.08f;
    const float right_spread = static_cast<float>(std::max(right.span - 15, 0)) * 0.8f;
    const float left_spread = static_cast<float>(std::max(left.span - 12, 0)) * 0.5f;
    const float missing = static_cast<float>(missing_guide_tones) * 12.0f;
    const float score = centre + ((missing + right_spread) + left_spread);
    return score + static_cast<float>(inversion);
}

std::expected<std::vector<Voicing>, VoicingError> search_voicings(std::string_view chord_name,
                                                                  const VoicingRequest& request) {
    // Parsing precedes the range checks, so a bad name is reported even when the ranges are bad
    // too.
    auto parsed = harmony::parse_chord_name(chord_name);
    if (!parsed) return std::unexpected(VoicingError::from_chord(std::move(parsed.error())));
    const harmony::Chord& chord = *parsed;

    if (!well_formed(request.range_low, request.range_high) ||
        !well_formed(request.left_low, request.left_high) ||
        !well_formed(request.right_low, request.right_high)) {
        return std::unexpected(error_of(VoicingError::Kind::InvalidRange));
    }
    const Range left{std::max(request.left_low, request.range_low),
                     std::min(request.left_high, request.range_high)};
    Range right{std::max(request.right_low, request.range_low),
                std::min(request.right_high, request.range_high)};
    // Ranges that are well formed on their own can still miss each other: 0..10 against a keyboard
    // of 21..108 becomes 21..10.
    if (left.empty() || right.empty()) {
        return std::unexpected(error_of(VoicingError::Kind::InvalidRange));
    }

    const std::uint8_t bass_class = chord.has_bass() ? chord.bass : chord.root;
    auto left_hand = place_left_hand(chord, bass_class, left.low, left.high, request);
    if (!left_hand) return std::unexpected(std::move(left_hand.error()));

    // Over a slash bass the right hand stays above the bass note.
    if (chord.has_bass()) {
        // front() exists because a successful left hand is never empty, and it is the bass because
        // the added notes are searched from the bass upward.
        right.low = std::max<std::int32_t>(right.low, left_hand->notes.front().midi);
        if (right.empty()) return std::unexpected(error_of(VoicingError::Kind::NoVoicing));
    }

    const std::vector<std::int8_t> tones = chord_tone_intervals(chord);
    // One inversion per chord tone, up to four: a triad yields 0 to 2, and a five-tone chord stops
    // at 3.
    const std::uint64_t inversions = std::min<std::uint64_t>(tones.size(), 4);
    const std::vector<harmony::PitchClass> guide = harmony::chord_guide_pitch_classes(chord);

    std::vector<Voicing> voicings;
    for (std::uint64_t i = 0; i < inversions; ++i) {
        std::vector<VoicedNote> placed =
            place_right_hand(chord, tones, i, right.low, right.high, request);
        // An inversion without a key in range is skipped, so a position in the list need not match
        // an inversion number.
        if (placed.empty()) continue;
        Voicing voicing;
        voicing.chord = chord.name;
        voicing.left_hand = *left_hand;
        voicing.right_hand = finish_hand(std::move(placed));
        for (const HandVoicing* hand : {&voicing.left_hand, &voicing.right_hand}) {
            for (const VoicedNote& note : hand->notes)
                voicing.pitch_classes.push_back(note.pitch_class);
        }
        // Sorting serves two steps: unique removes only adjacent repeats, and the binary search
        // for guide tones needs ascending order.
        std::ranges::sort(voicing.pitch_classes);
        const auto repeats = std::ranges::unique(voicing.pitch_classes);
        voicing.pitch_classes.erase(repeats.begin(), repeats.end());
        for (const harmony::PitchClass tone : guide) {
            if (!std::ranges::binary_search(voicing.pitch_classes, tone)) {
                voicing.missing_guide_tones.push_back(tone);
            }
        }
        voicing.inversion = i;
        voicing.score = voicing_score(voicing.left_hand, voicing.right_hand,
                                      voicing.missing_guide_tones.size(), i);
        voicings.push_back(std::move(voicing));
    }

    // Scores that cannot be compared count as equal, so this is no strict
    // weak order: the merge sort stays well defined for it.
    base::stable_merge_sort(voicings, [](const Voicing& a, const Voicing& b) {
        if (a.score < b.score) return true;
        if (b.score < a.score) return false;
        return a.inversion < b.inversion;
    });
    const std::uint64_t keep =
        std::clamp<std::uint64_t>(request.max_results, 1, kMaxVoicingResults);
    // keep is at least 1, so trimming cannot empty the list; the check below fires only when no
    // inversion found a key.
    if (voicings.size() > keep) voicings.resize(keep);
    if (voicings.empty()) return std::unexpected(error_of(VoicingError::Kind::NoVoicing));
    return voicings;
}

}  // namespace voicing
