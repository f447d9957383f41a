#pragma once
// Readable test output for harmony values.
#include <ostream>

#include "harmony/harmony.hpp"

namespace harmony {

inline void PrintTo(ChordKind kind, std::ostream* os) {
    *os << "ChordKind(" << static_cast<int>(kind) << " \"" << chord_kind_suffix(kind) << "\")";
}

inline void PrintTo(const HarmonyError& error, std::ostream* os) {
    *os << error.to_string();
}

inline void PrintTo(const Chord& chord, std::ostream* os) {
    *os << "Chord{" << chord.name << ", root " << int{chord.root} << ", bass " << int{chord.bass}
        << ", kind " << static_cast<int>(chord.kind) << ", intervals";
    for (const auto i : chord.intervals) *os << ' ' << int{i};
    *os << '}';
}

// Index of a vocabulary row, for comparing against the table's row numbers.
inline std::ptrdiff_t row_of(const ChordSymbol& symbol) {
    return symbol.quality - chord_qualities().data();
}

}  // namespace harmony
