/*
 * Gives bass articulations their names and builds the fret position that stands for "no position".
 * That position is an ordinary value marked by a special pitch class, so code must test for it
 * before using the pitch.
 */
#include "arranger/bassline/line.hpp"

namespace arranger {

std::string bass_articulation_name(BassArticulation articulation) {
    switch (articulation) {
        case BassArticulation::Finger:
            return "Finger";
        case BassArticulation::Pick:
            return "Pick";
        case BassArticulation::PalmMute:
            return "PalmMute";
        case BassArticulation::Slap:
            return "Slap";
        case BassArticulation::Pop:
            return "Pop";
        case BassArticulation::Ghost:
            return "Ghost";
        case BassArticulation::Legato:
            return "Legato";
        case BassArticulation::Sustain:
            return "Sustain";
    }
    // A value that matches no case above is printed as its number, so it still shows up in output.
    return std::to_string(static_cast<unsigned>(articulation));
}

fret::FretPosition no_bass_position() {
    fret::FretPosition position;
    position.pitch.pitch_class = kNoPositionPitchClass;
    return position;
}

}  // namespace arranger
