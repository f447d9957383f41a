#pragma once
// Packed sound banks: the built-in SoundFont banks are stored as "TSF2FL01"
// containers (the SoundFont 2 file's 16-bit samples as one mono FLAC track,
// the rest as raw DEFLATE), unpacked and checked once per process.
//
// get_sound_bank may be called from any thread but the audio thread: the first
// caller for a bank unpacks it (tens of milliseconds) while others wait.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/error.hpp"
#include "synth/voice/bank.hpp"

namespace player {

using SoundBankRef = std::shared_ptr<const synth::SoundBank>;

inline constexpr std::uint8_t kBassBank = 0;
inline constexpr std::uint8_t kDrumsBank = 1;
inline constexpr std::uint8_t kGuitarBank = 2;

inline constexpr std::uint64_t kMaxPackedBankBytes = 67'108'864;

// One row of the bank table.
struct SoundBankRow {
    std::uint8_t index = 0;
    std::string_view name;                     // "Bass", "Drums", "Guitar"
    std::optional<std::uint64_t> packed_size;  // required length of the packed bytes
    std::uint64_t rebuilt_size = 0;            // length of the rebuilt SoundFont 2 file
    std::uint16_t preset_bank = 0;             // SoundFont preset bank of the programs
    std::span<const std::uint8_t> programs;    // programs that must exist, increasing
    std::string_view packed_digest;            // SHA-256 of the packed bytes, lowercase hex
    std::string_view rebuilt_digest;           // SHA-256 of the rebuilt file, lowercase hex
};

// The rows of banks 0, 1 and 2; nullptr for any other index.
const SoundBankRow* sound_bank_row(std::uint8_t index);

// The process-wide bank of that index, or the error of its one attempt.
// Every failure is a sound-bank error whose text the caller passes on unchanged.
std::expected<SoundBankRef, Error> get_sound_bank(std::uint8_t index);

// Unpacks, checks and parses packed bytes as the bank of that index.
std::expected<SoundBankRef, Error> load_packed_bank(std::uint8_t index,
                                                    std::span<const std::uint8_t> packed);
// The same against an explicit row (tests load banks of their own through it).
std::expected<SoundBankRef, Error> load_packed_bank_as(const SoundBankRow& row,
                                                       std::span<const std::uint8_t> packed);

// Rebuilds the SoundFont 2 file of a container; exactly `rebuilt_size` bytes.
std::expected<std::vector<std::uint8_t>, Error> unpack_sound_bank(
    std::span<const std::uint8_t> packed, std::string_view packed_digest,
    std::uint64_t rebuilt_size, std::string_view rebuilt_digest);

// Reserves capacity for `bytes` more bytes; false when memory cannot be had.
using ReserveBytes = bool (*)(std::vector<std::uint8_t>& buffer, std::uint64_t bytes);
// unpack_sound_bank with its reservations made through `reserve` (tests fail them).
std::expected<std::vector<std::uint8_t>, Error> unpack_sound_bank_with(
    std::span<const std::uint8_t> packed, std::string_view packed_digest,
    std::uint64_t rebuilt_size, std::string_view rebuilt_digest, ReserveBytes reserve);

// Appends the 16-bit samples of a mono FLAC track to `output` (little-endian)
// until it holds `end` bytes.
std::expected<void, Error> decode_sample_track(std::span<const std::uint8_t> track,
                                               std::vector<std::uint8_t>& output,
                                               std::uint64_t end);

}  // namespace player
