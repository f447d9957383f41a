#include "synth/voice/bank.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "bank_impl.hpp"
#include "base/digest.hpp"

namespace synth {
namespace {

std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool id_is(const std::uint8_t* p, std::string_view id) {
    return std::memcmp(p, id.data(), 4) == 0;
}

struct PresetData {
    std::vector<SoundFontPreset> presets;
    std::size_t samples = 0;
};

// Reads the preset headers and counts the sample headers of a file the
// synthesizer library has already accepted; nullopt when they are malformed.
std::optional<PresetData> read_preset_data(std::span<const std::uint8_t> bytes) {
    std::size_t at = 12;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t size = u32(bytes.data() + at + 4);
        if (size > bytes.size() - at - 8) return std::nullopt;
        const std::size_t end = at + 8 + size;
        if (id_is(bytes.data() + at, "LIST") && id_is(bytes.data() + at + 8, "pdta")) {
            PresetData data;
            bool have_phdr = false, have_shdr = false;
            std::size_t sub = at + 12;
            while (sub + 8 <= end) {
                const std::uint8_t* chunk = bytes.data() + sub;
                const std::uint32_t sub_size = u32(chunk + 4);
                if (sub_size > end - sub - 8) return std::nullopt;
                if (id_is(chunk, "phdr")) {
                    if (sub_size % 38 != 0 || sub_size == 0) return std::nullopt;
                    // The last record is the terminal one.
                    for (std::size_t r = 0; r + 1 < sub_size / 38; ++r) {
                        const std::uint8_t* p = chunk + 8 + 38 * r;
                        std::size_t n = 0;
                        while (n < 20 && p[n] != 0) ++n;
                        data.presets.push_back({u16(p + 22), u16(p + 20),
                                                std::string(reinterpret_cast<const char*>(p), n)});
                    }
                    have_phdr = true;
                } else if (id_is(chunk, "shdr")) {
                    if (sub_size % 46 != 0 || sub_size == 0) return std::nullopt;
                    data.samples = sub_size / 46 - 1;
                    have_shdr = true;
                }
                sub += 8 + static_cast<std::size_t>(sub_size) + (sub_size & 1U);
            }
            if (!have_phdr || !have_shdr) return std::nullopt;
            return data;
        }
        at = end + (size & 1U);
    }
    return std::nullopt;
}

}  // namespace

SoundBank::SoundBank(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SoundBank::~SoundBank() = default;

const std::vector<SoundFontPreset>& SoundBank::presets() const {
    return impl_->presets;
}

bool SoundBank::has_preset(std::uint16_t bank, std::uint16_t program) const {
    for (const SoundFontPreset& p : impl_->presets) {
        if (p.bank == bank && p.program == program) return true;
    }
    return false;
}

std::string_view SoundBank::cache_name() const {
    return impl_->name;
}

std::expected<std::shared_ptr<const SoundBank>, SynthError> parse_sound_bank(
    std::vector<std::uint8_t> bytes) {
    if (bytes.size() < 12 || bytes.size() > kMaxSoundBankBytes) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont bank must contain 12 bytes to 64 MiB"));
    }
    if (!id_is(bytes.data(), "RIFF") || !id_is(bytes.data() + 8, "sfbk")) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont bank must be an uncompressed SF2 RIFF bank"));
    }
    if (static_cast<std::uint64_t>(u32(bytes.data() + 4)) + 8 != bytes.size()) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont RIFF size does not match the supplied asset"));
    }

    auto impl = std::make_unique<SoundBank::Impl>();
    impl->name = "mem://sf2/sha256/" + base::sha256_hex(bytes);
    impl->bytes = std::make_shared<const fluid::Bytes>(std::move(bytes));
    fluid::register_bytes(impl->name, impl->bytes);

    // The library parses the whole file (information, samples, presets and
    // instruments); it reports what is wrong only through its log.
    auto anchor = fluid::make_instance(44100.0, 1, impl->name);
    if (!anchor) return std::unexpected(SynthError::decode_error("SoundFont: " + anchor.error()));
    impl->anchor = std::move(*anchor);

    auto data = read_preset_data(*impl->bytes);
    if (!data) {
        return std::unexpected(
            SynthError::decode_error("SoundFont: malformed preset or sample headers"));
    }
    if (data->presets.empty() || data->samples == 0) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont bank has no playable presets or samples"));
    }
    impl->presets = std::move(data->presets);
    return std::make_shared<const SoundBank>(std::move(impl));
}

std::expected<std::shared_ptr<const SoundBank>, SynthError> parse_sound_bank(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || bytes.size() > kMaxSoundBankBytes) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont bank must contain 12 bytes to 64 MiB"));
    }
    return parse_sound_bank(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace synth
