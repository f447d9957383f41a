#pragma once
// A checked SoundFont 2 bank, shared by every synthesizer that plays it.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "synth/voice/error.hpp"

namespace synth {

struct SoundFontPreset {
    std::uint16_t bank = 0;
    std::uint16_t program = 0;
    std::string name;
    bool operator==(const SoundFontPreset&) const = default;
};

// Immutable once parsed; safe to share across threads. Synthesizers made from
// one bank share a single copy of its decoded samples.
class SoundBank {
  public:
    struct Impl;
    explicit SoundBank(std::unique_ptr<Impl> impl);
    ~SoundBank();
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // The presets in file order.
    const std::vector<SoundFontPreset>& presets() const;
    bool has_preset(std::uint16_t bank, std::uint16_t program) const;
    // The name under which the synthesizer library knows the bank's bytes.
    std::string_view cache_name() const;
    const Impl& impl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

inline constexpr std::size_t kMaxSoundBankBytes = 67'108'864;

// Checks a SoundFont 2 file and makes it a shared bank. Takes the bytes over.
// Safe from any thread except the audio thread.
std::expected<std::shared_ptr<const SoundBank>, SynthError> parse_sound_bank(
    std::vector<std::uint8_t> bytes);
std::expected<std::shared_ptr<const SoundBank>, SynthError> parse_sound_bank(
    std::span<const std::uint8_t> bytes);

}  // namespace synth
