/*
 * Chooses one close voicing for each chord of a song so that the whole sequence is comfortable to
 * play and moves little. Each distinct symbol gets a list of candidate shapes, and a least-cost
 * search runs over the chords: every candidate keeps the cheapest total that leads to it and the
 * index it came from. Once the last chord is reached, the cheapest end state is followed backwards
 * to fill in the voicings. Chords without harmony take part as one empty candidate, which keeps
 * the chain unbroken.
 */
#include "arranger/comp/keys/harmony.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "arranger/comp/keys/validation.hpp"
#include "base/numeric.hpp"
#include "harmony/note/chord.hpp"
#include "harmony/note/chord_symbol.hpp"
#include "sequencer/model/song.hpp"
#include "voicing/voicing/search.hpp"

namespace arranger {
namespace {

constexpr std::size_t kMaxKeyboardVoices = 4;

// The request whose right hands give the candidates of a symbol that only
// the voicing search can read.
voicing::VoicingRequest keyboard_search_request() {
    voicing::VoicingRequest request;
    request.max_results = 12;
    request.voices = 4;
    request.range_low = 21;
    request.range_high = 108;
    request.left_low = 28;
    request.left_high = 60;
    request.right_low = 48;
    request.right_high = 84;
    request.add_fifth = false;
    request.double_bass = false;
    request.close_gaps = true;
    return request;
}

std::uint64_t distance(int a, int b) {
    return static_cast<std::uint64_t>(a > b ? a - b : b - a);
}

// Sum over the notes of `from` of the distance to the nearest note of `to`.
std::uint64_t nearest_distances(const KeyboardCandidate& from, const KeyboardCandidate& to) {
    std::uint64_t sum = 0;
    for (const std::uint8_t x : from) {
        // An empty `to` would leave this maximum in the sum, so voicing_move_cost returns early
        // for empty voicings.
        std::uint64_t best = UINT64_MAX;
        for (const std::uint8_t y : to) best = std::min(best, distance(x, y));
        sum += best;
    }
    return sum;
}

// One candidate of one chord in the least-cost search.
struct State {
    // The cheapest total of a path that ends in this candidate; `previous` is the index of that
    // path's candidate in the preceding chord's list.
    std::uint64_t cost = 0;
    std::size_t previous = 0;
};

}  // namespace

// Adds every inversion of the classes in close position, one for each allowed bottom note that
// belongs to the chord. Appending to the caller's list lets several class sets share it. Classes
// 0, 4, 7 with bottom 64 give 64, 67, 72.
void add_close_voicings(std::vector<KeyboardCandidate>& candidates,
                        std::vector<std::uint8_t> pitch_classes) {
    // Sorting comes first because both unique and the binary search below depend on it.
    std::ranges::sort(pitch_classes);
    const auto repeats = std::ranges::unique(pitch_classes);
    pitch_classes.erase(repeats.begin(), repeats.end());
    if (pitch_classes.empty()) return;
    for (int bottom = kLowestCandidateBottom; bottom <= kHighestCandidateBottom; ++bottom) {
        if (!std::ranges::binary_search(pitch_classes, static_cast<std::uint8_t>(bottom % 12))) {
            continue;
        }
        KeyboardCandidate candidate;
        for (const std::uint8_t pc : pitch_classes) {
            // The remainder of a negative number is negative in C++, so 12 is added before the
            // second modulo: for class 7 above bottom 64, -57 % 12 is -9, which becomes 3.
            const int above = ((static_cast<int>(pc) - bottom) % 12 + 12) % 12;
            candidate.push_back(static_cast<std::uint8_t>(bottom + above));
        }
        std::ranges::sort(candidate);
        // A single class is doubled at the octave so that the shape has at least two notes.
        if (candidate.size() == 1) candidate.push_back(static_cast<std::uint8_t>(bottom + 12));
        // Different class sets can lead to the same shape, which would only repeat work in the
        // search.
        if (std::ranges::find(candidates, candidate) == candidates.end()) {
            candidates.push_back(std::move(candidate));
        }
    }
}

std::expected<std::vector<KeyboardCandidate>, std::string> keyboard_voicing_candidates(
    std::string_view symbol) {
    std::vector<KeyboardCandidate> candidates;
    if (const auto parsed = harmony::parse_chord_symbol(symbol)) {
        std::vector<std::uint8_t> shell = harmony::pitch_classes_from_intervals(
            parsed->root, parsed->quality->shell_intervals.span());
        const std::vector<std::uint8_t> full =
            harmony::pitch_classes_from_intervals(parsed->root, parsed->quality->intervals.span());
        // Fills the shell from the full chord, in chord order, up to four classes. Shell 0, 4, 10
        // with full chord 0, 4, 7, 10, 2 becomes 0, 4, 10, 7, and the 2 is left out.
        for (const std::uint8_t pc : full) {
            if (shell.size() >= kMaxKeyboardVoices) break;
            if (std::ranges::find(shell, pc) == shell.end()) shell.push_back(pc);
        }
        if (shell.size() > kMaxKeyboardVoices) shell.resize(kMaxKeyboardVoices);
        add_close_voicings(candidates, std::move(shell));
    } else {
        const auto voicings = voicing::search_voicings(symbol, keyboard_search_request());
        if (!voicings)
            return std::unexpected(fmt::format("Cannot voice {} on the keyboard.", symbol));
        // Only the pitch classes of the right hand are kept; the octaves are laid out afresh as
        // close voicings.
        for (const voicing::Voicing& v : *voicings) {
            std::vector<std::uint8_t> classes;
            for (const voicing::VoicedNote& note : v.right_hand.notes) {
                classes.push_back(note.pitch_class);
            }
            add_close_voicings(candidates, std::move(classes));
        }
    }
    if (candidates.empty()) {
        return std::unexpected(fmt::format("No playable keyboard shape for {}.", symbol));
    }
    return candidates;
}

// Cost of a shape by itself: the distance of its outer notes from their targets, plus 3 for each
// semitone its span falls short of 5. A span of 3 semitones adds 6. It relies on the notes being
// in ascending order.
std::uint64_t voicing_cost(const KeyboardCandidate& voicing) {
    if (voicing.empty()) return 0;
    const int top = voicing.back();
    const int bottom = voicing.front();
    const int narrow = std::max(0, 5 - (top - bottom));
    return distance(top, kCandidateTopTarget) + distance(bottom, kCandidateBottomTarget) +
           3 * static_cast<std::uint64_t>(narrow);
}

// Distances are summed both ways so that a note far from the other chord counts in either voicing.
// The top voice weighs extra, more so beyond 4 semitones: a leap of 7 adds 21 + 15 = 36. Moves to
// or from a rest are free, so the chords on either side of it do not influence each other.
std::uint64_t voicing_move_cost(const KeyboardCandidate& from, const KeyboardCandidate& to) {
    if (from.empty() || to.empty()) return 0;
    const std::uint64_t leap = distance(from.back(), to.back());
    return nearest_distances(from, to) + nearest_distances(to, from) + 3 * leap +
           5 * (leap > 4 ? leap - 4 : 0);
}

std::expected<std::vector<KeyboardChord>, std::string> keyboard_harmony(
    const sequencer::Song& song) {
    if (song.chords.size() > kMaxKeyboardChords) {
        return std::unexpected(std::string("Too many harmonies for the keyboard part."));
    }
    // Candidate lists of each distinct symbol, and each chord's list.
    std::map<std::string, std::vector<KeyboardCandidate>, std::less<>> by_symbol;
    static const std::vector<KeyboardCandidate> kRest{KeyboardCandidate{}};
    std::vector<const std::vector<KeyboardCandidate>*> lists;
    std::vector<std::vector<State>> states;
    std::vector<KeyboardChord> chords;
    lists.reserve(song.chords.size());
    states.reserve(song.chords.size());
    chords.reserve(song.chords.size());

    for (const sequencer::SongChord& chord : song.chords) {
        // Points into the map below. std::map does not move its nodes on insertion, so the stored
        // pointers stay valid while more symbols are added.
        const std::vector<KeyboardCandidate>* list = &kRest;
        if (!is_no_chord(chord)) {
            auto found = by_symbol.find(chord.symbol);
            if (found == by_symbol.end()) {
                auto made = keyboard_voicing_candidates(chord.symbol);
                if (!made) return std::unexpected(std::move(made.error()));
                found = by_symbol.emplace(chord.symbol, std::move(*made)).first;
            }
            list = &found->second;
        }
        std::vector<State> chord_states;
        chord_states.reserve(list->size());
        for (const KeyboardCandidate& candidate : *list) {
            State state;
            if (states.empty()) {
                state.cost = voicing_cost(candidate);
            } else {
                const std::vector<State>& before = states.back();
                const std::vector<KeyboardCandidate>& before_list = *lists.back();
                std::uint64_t best = UINT64_MAX;
                for (std::size_t s = 0; s < before.size(); ++s) {
                    const std::uint64_t cost =
                        base::sat_add(before[s].cost, voicing_move_cost(before_list[s], candidate));
                    // The strict comparison keeps the lowest index on a tie, which makes the
                    // choice repeatable.
                    if (cost < best) {
                        best = cost;
                        state.previous = s;
                    }
                }
                state.cost = base::sat_add(best, voicing_cost(candidate));
            }
            chord_states.push_back(state);
        }
        lists.push_back(list);
        states.push_back(std::move(chord_states));
        chords.push_back(KeyboardChord{
            .symbol = chord.symbol,
            .voicing = {},
            .start = chord.start_tick,
            .end = base::sat_add(chord.start_tick, chord.length_ticks),
        });
    }
    // An empty song ends here, since states.back() needs at least one entry.
    if (chords.empty()) return chords;

    // The cheapest last state (the lowest index of a tie), then back.
    std::size_t chosen = 0;
    const std::vector<State>& last = states.back();
    for (std::size_t s = 1; s < last.size(); ++s) {
        if (last[s].cost < last[chosen].cost) chosen = s;
    }
    for (std::size_t k = chords.size(); k-- > 0;) {
        // The voicing must be read before `chosen` is replaced, because the old index belongs to
        // chord k and the new one to chord k - 1.
        chords[k].voicing = (*lists[k])[chosen];
        chosen = states[k][chosen].previous;
    }
    return chords;
}

}  // namespace arranger
