// Base64 text.
#include <string>

#include "base/base64.hpp"
#include "fuzz_properties/properties.hpp"

namespace fuzz_properties {

std::string check_base64(std::string_view bytes) {
    const auto decoded = base::base64_decode(bytes);
    const auto checked = base::check_base64(bytes);
    if (!decoded) {
        if (decoded.error().to_string().empty()) return "a refusal without a message";
        if (checked || checked.error() != decoded.error())
            return "the check and the decoder differ";
        return {};
    }
    if (!checked || *checked != decoded->size()) return "the check and the decoder differ";
    // Only canonical text is accepted: it is the one encoding of its bytes.
    if (base::base64_encode(*decoded) != bytes) return "accepted text is not canonical";
    return {};
}

}  // namespace fuzz_properties
