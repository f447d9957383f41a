#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "fret/octave/voicing.hpp"

namespace fret {

// Hand shapes number the strings as guitarists do: 6 is the lowest-pitched
// string, 1 the highest (string number = 6 - fingering index).

// One fretted string: string number, fret 1..24, finger 1 (index) .. 4 (little).
struct FingerPlacement {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
    std::uint8_t finger = 0;

    bool operator==(const FingerPlacement&) const = default;
};

// The index finger laid across strings `low_string` (larger number) to
// `high_string` (smaller number) at `fret`.
struct Barre {
    std::uint8_t fret = 0;
    std::uint8_t low_string = 0;
    std::uint8_t high_string = 0;
    std::uint8_t finger = 1;

    bool operator==(const Barre&) const = default;
};

struct HandShape {
    std::vector<FingerPlacement> placements;  // by string number, descending
    std::uint64_t fingers_used = 0;           // largest finger, 0 when nothing is fretted
    std::optional<Barre> barre;

    bool operator==(const HandShape&) const = default;
};

// Assigns fingers to the fretted strings, with an index-finger barre where
// allowed and useful. Nothing when the shape needs more than four fingers.
std::optional<HandShape> assign_hand_shape(const Fingering& fingering, bool barre_allowed);

}  // namespace fret
