#pragma once
#include <cstdint>
#include <string>

namespace rhythm {

// The one error of rhythm-core: groove feels, beat clocks and the humanizer.
struct RhythmError {
    enum class Kind : std::uint8_t {
        InvalidSwingRatio,
        InvalidTickResolution,
        NonFiniteBeatPosition,
        UnsupportedMeter,
        // Feel kinds 4 and above; `feel_kind` holds the refused kind.
        UnsupportedFeelKind,
        // Beat clocks: a refused definition, or a non-finite time, beat or result.
        InvalidBeatClock,
        NonFiniteClockValue,
        // Humanizer construction.
        InvalidAmount,
        InvalidScale,
        InvalidResolution,
    };

    Kind kind{};
    std::uint32_t feel_kind = 0;

    static RhythmError of(Kind kind) noexcept { return RhythmError{kind, 0}; }

    std::string to_string() const;
    bool operator==(const RhythmError&) const = default;
};

}  // namespace rhythm
