#pragma once
// Packing of SoundFont 2 files into the "TSF2FL01" container: the file with
// its 16-bit sample data cut out as raw DEFLATE, followed by the samples as
// one mono FLAC track.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace bankpack {

using Bytes = std::vector<std::uint8_t>;

// Raw DEFLATE (no zlib or gzip wrapper) at the best compression.
Bytes deflate_raw(std::span<const std::uint8_t> bytes);

struct FlacFormat {
    unsigned channels = 1;
    unsigned bits_per_sample = 16;
    unsigned sample_rate = 44100;
};

// Encodes interleaved samples (each within the format's bit depth) as a FLAC stream.
std::expected<Bytes, std::string> encode_flac(std::span<const std::int32_t> interleaved,
                                              const FlacFormat& format);

// Where the "smpl" chunk's data lies in a SoundFont 2 file.
struct SampleData {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};
std::expected<SampleData, std::string> find_sample_data(std::span<const std::uint8_t> sf2);

// The container's fields; the header's metadata length is metadata.size().
struct ContainerParts {
    std::uint32_t rebuilt_size = 0;
    std::uint32_t sample_offset = 0;
    std::uint32_t sample_length = 0;
    Bytes metadata;
    Bytes track;
};
Bytes assemble_container(const ContainerParts& parts);

// The parts of a well-formed container for the given file (not yet assembled,
// so that tests can alter a field).
std::expected<ContainerParts, std::string> container_parts(std::span<const std::uint8_t> sf2);

// container_parts, assembled.
std::expected<Bytes, std::string> pack_sound_bank(std::span<const std::uint8_t> sf2);

}  // namespace bankpack
