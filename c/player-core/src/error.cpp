#include "player/error.hpp"

namespace player {

std::string Error::to_string() const {
    switch (kind) {
        case Kind::InvalidNote:
            return "Invalid note on the performance clock";
        case Kind::InvalidString:
            return "Invalid string";
        case Kind::MidiExport:
        case Kind::SoundBank:
            return detail;
    }
    return detail;
}

}  // namespace player
