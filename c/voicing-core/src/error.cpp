/*
 * Turns a search error into text; the final return serves NoVoicing and also a kind value outside
 * the enumeration.
 */
#include "voicing/error.hpp"

namespace voicing {

std::string VoicingError::to_string() const {
    switch (kind) {
        case Kind::Chord:
            return chord.to_string();
        case Kind::InvalidRange:
            return "invalid voicing range";
        case Kind::NoVoicing:
            break;
    }
    return "no voicing fits the request";
}

}  // namespace voicing
