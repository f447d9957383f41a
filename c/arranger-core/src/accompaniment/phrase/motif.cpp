#include "arranger/accompaniment/phrase/motif.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/performance/embellish.hpp"
#include "arranger/accompaniment/performance/fills.hpp"
#include "arranger/accompaniment/phrase/selection.hpp"
#include "base/numeric.hpp"
#include "harmony/note/chord.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

int distance(int a, int b) noexcept {
    return std::abs(a - b);
}

constexpr std::uint64_t kMotifColourWord = 0x4D45544C;
constexpr std::uint64_t kMotifStepSalt = 0x2222A729800000;
constexpr std::uint64_t kMotifTomSalt = 0x2B27A4A1800000;

bool is_hi_hat(DrumPiece piece) noexcept {
    return piece == DrumPiece::ClosedHiHat || piece == DrumPiece::OpenHiHat;
}

bool is_hand(DrumPiece piece) noexcept {
    return piece != DrumPiece::Kick && piece != DrumPiece::PedalHiHat;
}

void recolour_for_phrase(std::vector<DrumEvent>& events, std::uint8_t recipe, std::uint64_t seed,
                         std::uint64_t bar, std::uint64_t q) {
    static constexpr std::array<DrumPiece, 3> kColours{DrumPiece::ClosedHiHat, DrumPiece::OpenHiHat,
                                                       DrumPiece::Ride};
    for (DrumEvent& e : events) {
        const std::uint64_t t = e.tick;
        switch (recipe) {
            case 6:
            case 13:
                if (e.piece == DrumPiece::Snare) e.articulation = sequencer::kArticulationSideStick;
                break;
            case 7:
                if (is_hi_hat(e.piece)) {
                    e.piece = t % q < q / 2 ? DrumPiece::ClosedHiHat : DrumPiece::OpenHiHat;
                }
                break;
            case 15:
                if ((is_hi_hat(e.piece) || e.piece == DrumPiece::Ride) && t % q != 0) {
                    const std::uint64_t w =
                        (t % bar) / std::max<std::uint64_t>(q / 2, 1) + kMotifColourWord;
                    e.piece = kColours[pick(
                        seed ^ ((t / bar / 4) * base::kGolden) ^ std::rotl(w, 23), 3)];
                }
                break;
            case 3:
                if (is_hi_hat(e.piece) && ((t / bar) & 2) != 0) e.piece = DrumPiece::Ride;
                break;
            default:
                break;
        }
    }
}

// The loudest stroke of `piece` in the bar, else the loudest of the bar,
// else 1.
std::uint8_t motif_reference(const std::vector<DrumEvent>& events, std::uint64_t m,
                             std::uint64_t bar, DrumPiece piece) {
    std::uint8_t reference = peak_velocity_in_window(events, m, bar, piece, 0);
    if (reference != 0) return reference;
    const std::uint64_t end = base::sat_add(m, bar);
    for (const DrumEvent& e : events) {
        if (m <= e.tick && e.tick < end) reference = std::max(reference, e.velocity);
    }
    return reference != 0 ? reference : 1;
}

}  // namespace

void thin_bass_for_phrase(std::vector<BassEvent>& events, const sequencer::Song& song,
                          std::uint8_t recipe, std::uint64_t bar, std::uint64_t quarter) {
    if (bar == 0 || quarter == 0) return;
    const std::uint64_t half_quarter = quarter / 2;
    const std::uint64_t last_eighth = half_quarter > bar ? 0 : bar - half_quarter;
    retain_if(events, [&](const BassEvent& e) {
        const std::uint64_t t = e.tick;
        const sequencer::SongChord* chord = song_chord_at(song, t);
        if (chord != nullptr && chord->start_tick == t) return true;
        switch (recipe) {
            case 3:
                return t % quarter == 0 || t % bar >= last_eighth;
            case 6:
            case 9:
                return t % (2 * quarter) == 0;
            default:
                return true;
        }
    });
}

void thin_drums_for_phrase(std::vector<DrumEvent>& events, std::uint8_t recipe, std::uint64_t bar,
                           std::uint64_t quarter) {
    if (bar == 0 || quarter == 0) return;
    retain_if(events, [&](const DrumEvent& e) {
        const std::uint64_t t = e.tick;
        switch (recipe) {
            case 12:
            case 13:
                if (e.piece != DrumPiece::Ride) return true;
                return t % quarter == 0 || (recipe == 12 && (t / bar) % 4 == 3);
            case 6:
                if (e.piece == DrumPiece::ClosedHiHat || e.piece == DrumPiece::OpenHiHat) {
                    return t % (quarter / 2) == 0;
                }
                if (e.piece == DrumPiece::Kick) return t % bar == 0 || t % bar == bar / 2;
                return true;
            case 9:
                return e.piece != DrumPiece::ClosedHiHat || t % quarter == 0;
            default:
                return true;
        }
    });
}

std::vector<std::uint8_t> approach_candidates(std::uint8_t target, std::uint8_t reference) {
    std::vector<std::uint8_t> candidates;
    for (const int offset : {-2, -1, 1, 2}) {
        const int pitch = int{target} + offset;
        if (pitch < kMotifBassLow || pitch > kMotifBassHigh) continue;
        if (distance(pitch, reference) >= 8) continue;
        candidates.push_back(static_cast<std::uint8_t>(pitch));
    }
    return candidates;
}

void approach_candidate_order(std::vector<std::uint8_t>& candidates, std::uint8_t reference) {
    stable_sort_by(candidates, [reference](std::uint8_t a, std::uint8_t b) {
        return distance(a, reference) < distance(b, reference);
    });
}

std::vector<std::uint8_t> motif_pitch_list(std::span<const BassEvent> events) {
    std::vector<std::uint8_t> pitches;
    for (const BassEvent& e : events) {
        if (e.pitch) pitches.push_back(*e.pitch);
    }
    return pitches;
}

std::vector<bool> approach_flags(std::span<const BassEvent> events) {
    std::vector<bool> flags(events.size(), false);
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        flags[i] = events[i].role == kBassRoleApproach && events[i + 1].role == kBassRoleRoot;
    }
    return flags;
}

std::vector<std::uint16_t> pitch_class_masks(std::span<const BassEvent> events,
                                             const sequencer::Song& song) {
    std::vector<std::uint16_t> masks;
    masks.reserve(events.size());
    for (const BassEvent& e : events) {
        // Callers check that every event has a pitch; a rest has no class.
        std::uint16_t mask = e.pitch ? static_cast<std::uint16_t>(1u << (*e.pitch % 12)) : 0;
        const sequencer::SongChord* chord = song_chord_at(song, e.tick);
        if (e.role != kBassRoleRoot && chord != nullptr && chord->start_tick != e.tick) {
            if (const auto parsed = harmony::parse_chord_name(chord->symbol)) {
                mask = 0;
                for (const std::uint8_t interval : parsed->intervals) {
                    mask =
                        static_cast<std::uint16_t>(mask | (1u << ((parsed->root + interval) % 12)));
                }
            }
        }
        masks.push_back(mask);
    }
    return masks;
}

std::pair<std::uint8_t, std::uint8_t> nearest_pitch_of_class(
    std::uint8_t pitch_class, std::uint8_t reference, std::uint8_t low, std::uint8_t high,
    std::pair<std::uint8_t, std::uint8_t> seed) noexcept {
    std::pair<std::uint8_t, std::uint8_t> best = seed;
    for (int p = low; p <= int{high}; ++p) {
        if (p % 12 != pitch_class) continue;
        const int d = distance(p, reference);
        if (d < best.first) best = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(p)};
    }
    return best;
}

void drum_motif(const sequencer::Song& song, const GrooveSettings& settings,
                const GenerationOptions& drum_options, std::vector<DrumEvent>& events) {
    const std::uint8_t recipe = settings.phrase_recipe;
    if (recipe == kNoPhraseRecipe) return;
    const std::uint64_t q = song.ticks_per_quarter;
    const std::uint64_t bar = std::uint64_t{song.time_signature.numerator} * q * 4 /
                              std::max<std::uint64_t>(song.time_signature.denominator, 1);
    if (bar == 0 || q == 0) return;
    const std::uint64_t seed = drum_options.seed;

    thin_drums_for_phrase(events, recipe, bar, q);
    recolour_for_phrase(events, recipe, seed, bar, q);

    static constexpr std::array<std::uint64_t, 6> kThirdPassSlots{1, 3, 7, 9, 11, 15};
    const bool snare_answers =
        recipe == 11 || recipe == 12 || recipe == 13 || recipe == 14 || recipe == 16;
    const std::uint64_t bars = (song.length_ticks + bar - 1) / bar;
    for (std::uint64_t b = 0; b < bars; ++b) {
        std::uint64_t passes = 3;
        if (drum_options.drum_variation == 0) {
            if (b % 2 == 0) continue;
            passes = 1;
        } else if (drum_options.drum_variation == 1) {
            passes = 2;
        }
        const std::uint64_t m = b * bar;
        const std::uint64_t limit = std::min(song.length_ticks, base::sat_add(m, bar));
        const std::uint64_t phrase = b / 4;
        const bool lift = (b & 2) != 0;
        const std::uint64_t x = (phrase * base::kGolden) ^ seed;
        const std::uint64_t m6 = pick(x ^ kMotifStepSalt, 6);
        const std::uint64_t m3 = pick(x ^ kMotifTomSalt, 3);
        for (std::uint64_t pass = 0; pass < passes; ++pass) {
            const std::uint64_t slot =
                pass < 2 ? answer_slot(seed, phrase, pass, lift) : kThirdPassSlots[m6];
            const std::uint64_t t = felt_tick(song, settings, base::sat_add(m, slot * bar / 16));
            if (t >= limit || t % q == 0) continue;
            DrumPiece piece = DrumPiece::Kick;
            if (snare_answers) {
                piece = DrumPiece::Snare;
            } else if (m3 == 0 && pass == 1 && lift) {
                piece = DrumPiece::LowTom;
            }
            const std::uint64_t reach = q / 16;
            const bool doubled = std::any_of(events.begin(), events.end(), [&](const DrumEvent& e) {
                return e.piece == piece && (e.tick >= t ? e.tick - t : t - e.tick) <= reach;
            });
            if (doubled) continue;
            if (piece != DrumPiece::Kick) {
                const auto hands = std::count_if(
                    events.begin(), events.end(),
                    [&](const DrumEvent& e) { return e.tick == t && is_hand(e.piece); });
                if (hands >= 2) continue;
            }
            const double factor = pass < 2 ? 0.6 : 0.4;
            const auto velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
                base::round_sat<std::int64_t>(
                    static_cast<double>(motif_reference(events, m, bar, piece)) * factor),
                1, 127));
            const std::uint8_t articulation = piece == DrumPiece::Snare && recipe == 13
                                                  ? sequencer::kArticulationSideStick
                                                  : sequencer::kArticulationPlain;
            if (auto stroke = phrase_stroke(song, t, piece, velocity, articulation)) {
                events.push_back(std::move(*stroke));
            }
        }
    }
}

}  // namespace arranger
