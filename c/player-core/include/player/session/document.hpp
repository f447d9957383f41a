#pragma once
// The performance document: the part that the program plays and the takes
// of settings from which it is composed.
#include <cstdint>

namespace player {

// The part that the program plays; fixed per program by its profile.
enum class Role : std::uint8_t {
    keys = 0,
    bass = 1,
    drums = 2,
    guitar = 3,
};

}  // namespace player
