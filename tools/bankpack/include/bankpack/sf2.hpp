#pragma once
// A small SoundFont 2 model for build-time tools and tests: read a file into
// it, keep a subset of its presets, and write it back as a valid file.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bankpack {

using Bytes = std::vector<std::uint8_t>;

// Generator operators that refer to other records.
inline constexpr std::uint16_t kGenInstrument = 41;
inline constexpr std::uint16_t kGenSampleId = 53;

struct Generator {
    std::uint16_t oper = 0;
    std::uint16_t amount = 0;
};

// One zone: its generators and its modulators (kept as their raw 10 bytes).
struct Zone {
    std::vector<Generator> generators;
    std::vector<std::array<std::uint8_t, 10>> modulators;
};

struct Preset {
    std::string name;  // at most 19 bytes are written
    std::uint16_t program = 0;
    std::uint16_t bank = 0;
    std::uint32_t library = 0;
    std::uint32_t genre = 0;
    std::uint32_t morphology = 0;
    std::vector<Zone> zones;
};

struct Instrument {
    std::string name;
    std::vector<Zone> zones;
};

// A sample with its own data; loop points count from the first frame of `data`.
struct Sample {
    std::string name;
    std::vector<std::int16_t> data;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    std::uint32_t sample_rate = 44100;
    std::uint8_t original_pitch = 60;
    std::int8_t pitch_correction = 0;
    std::uint16_t link = 0;
    std::uint16_t type = 1;  // 1 mono, 2 right, 4 left, 8 linked
};

// One sub-chunk of the INFO list, in file order.
struct InfoChunk {
    std::array<char, 4> id{};
    Bytes data;
};

struct SoundFont {
    std::vector<InfoChunk> info;
    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
};

// Reads a 16-bit SoundFont 2 file; an error names what is malformed.
std::expected<SoundFont, std::string> read_sf2(std::span<const std::uint8_t> bytes);

// Writes the file: INFO list, sample data (each sample followed by 46 zero
// frames) and the nine preset-data records with their terminal entries.
Bytes write_sf2(const SoundFont& font);

// The presets for which `keep` holds, with exactly the instruments and
// samples they reach (linked stereo partners included), renumbered in their
// original order.
SoundFont keep_presets(const SoundFont& font, const std::function<bool(const Preset&)>& keep);

// An INFO list of version 2.1 with the given name (and optional comment and copyright).
std::vector<InfoChunk> make_info(const std::string& name, const std::string& copyright = {},
                                 const std::string& comment = {});

}  // namespace bankpack
