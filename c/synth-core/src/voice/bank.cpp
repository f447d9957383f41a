/*
 * Turns the bytes of an SF2 file into a shared, immutable SoundBank. parse_sound_bank() checks the
 * RIFF frame, names the bank by its SHA-256 and registers the bytes under that name, so that the
 * synthesizer library can open them like a file. Only when the library has loaded the bank are the
 * preset headers read for the preset list. A failure at any step returns an error, and the
 * half-built bank is dropped.
 */
#include "synth/voice/bank.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "bank_impl.hpp"
#include "base/bytes.hpp"
#include "base/digest.hpp"

namespace synth {
namespace {

// Reads four bytes without a length check, so the caller must have checked the size.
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
    if (bytes.size() < 12) return std::nullopt;
    // Skips the RIFF id, the size and the form id, four bytes each.
    base::RiffWalk top(bytes.subspan(12));
    while (const auto chunk = top.next()) {
        if (!chunk->is_list("pdta")) continue;
        PresetData data;
        bool have_phdr = false, have_shdr = false;
        base::RiffWalk records(chunk->list_body());
        while (const auto record = records.next()) {
            const std::span<const std::uint8_t> body = record->data;
            if (record->id == "phdr") {
                if (body.size() % 38 != 0 || body.empty()) return std::nullopt;
                // The last record is the terminal one.
                for (std::size_t r = 0; r + 1 < body.size() / 38; ++r) {
                    const std::uint8_t* p = body.data() + 38 * r;
                    // A name of the full 20 bytes has no terminating zero, so the scan stops at
                    // 20.
                    std::size_t n = 0;
                    while (n < 20 && p[n] != 0) ++n;
                    // In the 38-byte record the bank number is at offset 22 and the program at
                    // offset 20.
                    data.presets.push_back({base::read_le16(p + 22), base::read_le16(p + 20),
                                            std::string(reinterpret_cast<const char*>(p), n)});
                }
                have_phdr = true;
            } else if (record->id == "shdr") {
                if (body.size() % 46 != 0 || body.empty()) return std::nullopt;
                // The terminal record is not a sample: 138 bytes are three records and count as
                // two samples.
                data.samples = body.size() / 46 - 1;
                have_shdr = true;
            }
        }
        if (records.malformed() || !have_phdr || !have_shdr) return std::nullopt;
        return data;
    }
    return std::nullopt;
}

}  // namespace

SoundBank::SoundBank(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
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
    // The size field leaves out the first 8 bytes, so a 1000-byte file must store 992. Widening to
    // 64 bits keeps the addition from wrapping.
    if (static_cast<std::uint64_t>(base::read_le32(bytes.data() + 4)) + 8 != bytes.size()) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont RIFF size does not match the supplied asset"));
    }

    auto impl = std::make_unique<SoundBank::Impl>();
    // The hash has to be taken before the bytes are moved away on the next line.
    impl->name = "mem://sf2/sha256/" + base::sha256_hex(bytes);
    impl->bytes = std::make_shared<const fluid::Bytes>(std::move(bytes));
    // Must come before make_instance(), whose loader finds the bytes by this name. The registry
    // holds only a weak reference; impl->bytes keeps them alive.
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
    // A file holding nothing but terminal records is well formed and gets this far, yet has
    // nothing to play.
    if (data->presets.empty() || data->samples == 0) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont bank has no playable presets or samples"));
    }
    impl->presets = std::move(data->presets);
    return std::make_shared<const SoundBank>(std::move(impl));
}

std::expected<std::shared_ptr<const SoundBank>, SynthError> parse_sound_bank(
    std::span<const std::uint8_t> bytes) {
    // Checked before the copy, so an oversized span costs no allocation; the other overload checks
    // again for its direct callers.
    if (bytes.size() < 12 || bytes.size() > kMaxSoundBankBytes) {
        return std::unexpected(
            SynthError::invalid_input("SoundFont bank must contain 12 bytes to 64 MiB"));
    }
    return parse_sound_bank(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace synth
