#include "arranger/accompaniment/band/guitar_capture.hpp"

namespace arranger {

float apply_part_level(const PartControls& controls, std::uint8_t level_mode, float intensity) {
    const float c = intensity;
    if (controls.level) {
        const std::uint8_t e = *controls.level;
        // The operations run in this order; 0.0078125 is 1/128.
        if (e <= 128) return c * ((static_cast<float>(e) * 0.86f) * 0.0078125f + 0.14f);
        return c + (static_cast<float>(e - 128) * ((1.0f - c) * 0.94f)) / 127.0f;
    }
    switch (level_mode) {
        case kLevelLower:
            return c * 0.58f;
        case kLevelKeep:
            return c;
        default:
            return c + (1.0f - c) * 0.58f;
    }
}

}  // namespace arranger
