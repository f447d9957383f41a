// The bank table, the once-filled bank cells and loading of packed banks.
#include "player/library/packed.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <optional>

#include "drum_bank_asset.hpp"

namespace player {
namespace {

// The drum bank is derived at build time from Debian's fluid-soundfont-gm
// (the standard kits of FluidR3_GM.sf2). Its rebuilt file is pinned here: a
// different source file must be looked at before it becomes the program's sound.
constexpr std::uint64_t kDrumsRebuiltSize = 11'779'850;
constexpr std::string_view kDrumsRebuiltDigest =
    "3f5e15f1066426baf21eb5029a2c3464654bd824ade265f5f5210c7960a08337";
static_assert(drum_bank_asset::kRebuiltSize == kDrumsRebuiltSize &&
                  drum_bank_asset::kRebuiltDigest == kDrumsRebuiltDigest,
              "FluidR3_GM.sf2 changed: the drum bank no longer rebuilds to its pinned size and "
              "SHA-256; check the new bank, then update the pins");

constexpr std::array<std::uint8_t, 3> kBassPrograms = {0, 1, 2};
constexpr std::array<std::uint8_t, 4> kDrumsPrograms = {0, 1, 2, 3};
constexpr std::array<std::uint8_t, 12> kGuitarPrograms = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The bass and guitar banks have no recordings in this build, hence no
// digests: any bytes offered for them fail the checksum.
const std::array<SoundBankRow, 3> kBanks = {{
    {kBassBank, "Bass", std::nullopt, 37'817'742, 0, kBassPrograms, {}, {}},
    {kDrumsBank, "Drums", std::nullopt, kDrumsRebuiltSize, 128, kDrumsPrograms,
     drum_bank_asset::kPackedDigest, kDrumsRebuiltDigest},
    {kGuitarBank, "Guitar", 6'561'632, 32'152'836, 0, kGuitarPrograms, {}, {}},
}};

std::expected<SoundBankRef, Error> first_load(std::uint8_t index) {
    if (index == kDrumsBank) return load_packed_bank(index, drum_bank_asset::packed());
    return std::unexpected(
        Error::sound_bank(fmt::format("Recordings unavailable for {}", kBanks[index].name)));
}

struct Cell {
    std::once_flag once;
    std::optional<std::expected<SoundBankRef, Error>> value;
};

}  // namespace

const SoundBankRow* sound_bank_row(std::uint8_t index) {
    return index < kBanks.size() ? &kBanks[index] : nullptr;
}

std::expected<SoundBankRef, Error> get_sound_bank(std::uint8_t index) {
    static std::array<Cell, 3> cells;
    if (index >= cells.size())
        return std::unexpected(Error::sound_bank(fmt::format("Unknown sound bank {}", index)));
    Cell& cell = cells[index];
    std::call_once(cell.once, [&] { cell.value = first_load(index); });
    return *cell.value;
}

std::expected<SoundBankRef, Error> load_packed_bank(std::uint8_t index,
                                                    std::span<const std::uint8_t> packed) {
    const SoundBankRow* row = sound_bank_row(index);
    if (row == nullptr)
        return std::unexpected(Error::sound_bank(fmt::format("Unknown sound bank {}", index)));
    return load_packed_bank_as(*row, packed);
}

std::expected<SoundBankRef, Error> load_packed_bank_as(const SoundBankRow& row,
                                                       std::span<const std::uint8_t> packed) {
    if (row.packed_size && packed.size() != *row.packed_size) {
        return std::unexpected(
            Error::sound_bank("The offline guitar bank failed its packed size/integrity check."));
    }
    auto rebuilt =
        unpack_sound_bank(packed, row.packed_digest, row.rebuilt_size, row.rebuilt_digest);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    auto bank = synth::parse_sound_bank(std::move(*rebuilt));
    if (!bank) return std::unexpected(Error::sound_bank(bank.error().to_string()));
    for (std::uint8_t program : row.programs) {
        if (!(*bank)->has_preset(row.preset_bank, program)) {
            return std::unexpected(Error::sound_bank(
                fmt::format("A required recording is missing from the {} bank", row.name)));
        }
    }
    return *bank;
}

}  // namespace player
