/*
 * Turns a 16-byte identifier into hexadecimal text, high digit first.
 */
#include "vst3/abi/types.hpp"

namespace vst3 {

std::string uid_to_text(const char* bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (int i = 0; i < 16; ++i) {
        // Unsigned first: a negative char shifted right would index before kDigits.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

}  // namespace vst3
