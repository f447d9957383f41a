/*
 * Works out which finger holds each fretted string, or reports that four fingers are not enough.
 * The fretted positions are sorted by fret, a barre is sought at the lowest fret, and the
 * remaining positions take the next free fingers in that order. The placements are finally
 * reordered by string, so finger numbers must be assigned before that second sort.
 */
#include "fret/octave/hand_shape.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <utility>

#include "base/sort.hpp"

namespace fret {

namespace {

struct Position {
    std::uint8_t string;  // guitar string number, 6 = lowest
    std::uint8_t fret;
};

constexpr std::uint8_t string_number(std::size_t index) {
    return static_cast<std::uint8_t>(kGuitarStrings - index);
}

// Inverse of string_number: index 0 is string 6 and index 5 is string 1.
constexpr std::size_t index_of(std::uint8_t string) {
    return kGuitarStrings - string;
}

bool fretted_at(const Fingering& f, std::uint8_t string, std::uint8_t fret) {
    const StringState s = f[index_of(string)];
    return s.kind == StringKind::Fretted && s.fret == fret;
}

std::optional<Barre> find_barre(const Fingering& fingering, std::span<const Position> sorted) {
    // Needs a non-empty list sorted by fret, as the first entry supplies the barre fret.
    const std::uint8_t d = sorted.front().fret;
    std::array<std::uint8_t, kGuitarStrings> at_lowest{};
    std::size_t count_at_lowest = 0;
    for (const Position& p : sorted) {
        if (p.fret == d) at_lowest[count_at_lowest++] = p.string;
    }
    // Descending string numbers make the first string of each pair the lower-pitched one, so the
    // width is positive.
    base::stable_insertion_sort(at_lowest.data(), at_lowest.data() + count_at_lowest,
                                std::greater<>());

    std::optional<Barre> best;
    int best_width = -1;
    for (std::size_t i = 0; i < count_at_lowest; ++i) {
        for (std::size_t j = i + 1; j < count_at_lowest; ++j) {
            const std::uint8_t low = at_lowest[i];
            const std::uint8_t high = at_lowest[j];
            const int width = int{low} - int{high};
            int count = 0;
            bool open_between = false;
            for (std::uint8_t s = high; s <= low; ++s) {
                if (fretted_at(fingering, s, d)) ++count;
                if (fingering[index_of(s)].kind == StringKind::Open) open_between = true;
            }
            // Two strings suffice only for a wide barre: strings 5 and 1 have width 4 and pass,
            // while strings 3 and 1 need string 2 at the same fret. An open string in between
            // rules the barre out, whereas one fretted higher does not.
            const bool carries = count >= 2 && (width > 3 || count >= 3) && !open_between;
            if (carries && width > best_width) {
                best_width = width;
                best = Barre{d, low, high, 1};
            }
        }
    }
    return best;
}

}  // namespace

std::optional<HandShape> assign_hand_shape(const Fingering& fingering, bool barre_allowed) {
    std::array<Position, kGuitarStrings> fretted{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        if (fingering[i].kind == StringKind::Fretted) {
            fretted[count++] = {string_number(i), fingering[i].fret};
        }
    }
    HandShape shape;
    // With nothing fretted the result is an empty shape, not a failure.
    if (count == 0) return shape;
    const std::span<Position> positions(fretted.data(), count);

    // Lowest fret first; at equal fret the lower-pitched string first.
    base::stable_insertion_sort(positions.data(), positions.data() + count,
                                [](Position a, Position b) {
                                    if (a.fret != b.fret) return a.fret < b.fret;
                                    return a.string > b.string;
                                });
    shape.placements.reserve(count);

    if (barre_allowed) shape.barre = find_barre(fingering, positions);

    std::array<bool, kGuitarStrings + 1> placed{};
    std::size_t covered = 0;
    if (shape.barre) {
        const Barre& b = *shape.barre;
        for (const Position& p : positions) {
            // A string under the barre but fretted higher is left for another finger.
            if (p.fret == b.fret && p.string >= b.high_string && p.string <= b.low_string) {
                shape.placements.push_back({p.string, p.fret, 1});
                placed[p.string] = true;
                ++covered;
            }
        }
    }
    // A barre frees the index finger's strings; the others take one finger each.
    const std::size_t capacity = shape.barre ? covered - 1 + 4 : 4;
    // Frets 1 3 3 2 1 1 from string 6 to 1 give a barre covering three strings, so the capacity is
    // 3 - 1 + 4 = 6. String 3 then gets finger 2, string 5 finger 3 and string 4 finger 4.
    std::uint8_t next_finger = shape.barre ? 2 : 1;
    for (const Position& p : positions) {
        if (placed[p.string]) continue;
        // Without a barre, a fifth fretted string ends here.
        if (shape.placements.size() == capacity) return std::nullopt;
        shape.placements.push_back({p.string, p.fret, next_finger++});
    }

    base::stable_insertion_sort(
        shape.placements.data(), shape.placements.data() + shape.placements.size(),
        [](const FingerPlacement& a, const FingerPlacement& b) { return a.string > b.string; });
    for (const FingerPlacement& p : shape.placements) {
        // This is the highest finger number, so a barre over several strings counts as one finger.
        shape.fingers_used = std::max<std::uint64_t>(shape.fingers_used, p.finger);
    }
    if (shape.fingers_used > 4) return std::nullopt;
    return shape;
}

}  // namespace fret
