/*
 * Splits a SoundFont file into two compressed streams and joins them behind a small header.
 * find_sample_data locates the sample bytes, container_parts deflates everything around them and
 * hands the samples to encode_flac, and assemble_container lays out the header and both results.
 * Bad input and FLAC errors travel back as strings, while a zlib failure aborts the process. The
 * FLAC callbacks share one FlacSink, owned by the running encode_flac call, which stands in for a
 * seekable output file.
 */
#include "bankpack/pack.hpp"

#include <FLAC/stream_encoder.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/bytes.hpp"
#include "bytes.hpp"

namespace bankpack {
namespace {

// Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The encoder writes into memory; seeking lets it complete STREAMINFO at the end.
struct FlacSink {
    Bytes bytes;
    // Position of the next write. It equals bytes.size() while appending and is smaller after a
    // seek back.
    std::size_t at = 0;
};

// Writes at the current position and grows the buffer only when the block passes its end, so a
// header rewritten after a seek replaces the old bytes and leaves the audio behind it in place.
FLAC__StreamEncoderWriteStatus write_cb(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                        size_t count, uint32_t, uint32_t, void* data) {
    auto& sink = *static_cast<FlacSink*>(data);
    if (sink.at + count > sink.bytes.size()) sink.bytes.resize(sink.at + count);
    std::memcpy(sink.bytes.data() + sink.at, buffer, count);
    sink.at += count;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_cb(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
    auto& sink = *static_cast<FlacSink*>(data);
    // Seeking to the very end is allowed, since the next write then appends; anything further
    // would leave a gap.
    if (offset > sink.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    sink.at = static_cast<std::size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_cb(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                      void* data) {
    *offset = static_cast<const FlacSink*>(data)->at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Lets the unique_ptr in encode_flac release the encoder on every return path.
struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};

}  // namespace

Bytes deflate_raw(std::span<const std::uint8_t> bytes) {
    z_stream stream{};
    // Negative window bits select raw DEFLATE with a window of 2^15 bytes; a positive 15 would add
    // the zlib header and checksum.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fputs("deflateInit2 failed\n", stderr);
        std::abort();
    }
    // The bound depends on the settings, so it is taken after deflateInit2. With that much room,
    // one deflate call with Z_FINISH can consume the whole input, and no output loop is needed.
    Bytes out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        std::fputs("deflate did not finish within its bound\n", stderr);
        std::abort();
    }
    return out;
}

std::expected<Bytes, std::string> encode_flac(std::span<const std::int32_t> interleaved,
                                              const FlacFormat& format) {
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    if (!encoder) return std::unexpected("FLAC encoder could not be created");
    FLAC__StreamEncoder* e = encoder.get();
    // A frame is one sample per channel. The division rounds down, so samples left over after the
    // last full frame are not encoded.
    const std::size_t frames = interleaved.size() / format.channels;
    bool ok = FLAC__stream_encoder_set_channels(e, format.channels) &&
              FLAC__stream_encoder_set_bits_per_sample(e, format.bits_per_sample) &&
              FLAC__stream_encoder_set_sample_rate(e, format.sample_rate) &&
              FLAC__stream_encoder_set_compression_level(e, 8) &&
              FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    if (!ok) return std::unexpected("FLAC encoder refused its settings");
    FlacSink sink;
    const auto init =
        FLAC__stream_encoder_init_stream(e, write_cb, seek_cb, tell_cb, nullptr, &sink);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        return std::unexpected(std::string("FLAC encoder: ") +
                               FLAC__StreamEncoderInitStatusString[init]);
    }
    // The feeding step is counted in frames, so the offset into the samples is multiplied by the
    // channel count. For 100000 frames the calls take 65536 and then 34464.
    constexpr std::size_t kChunk = 1 << 16;
    for (std::size_t f = 0; f < frames; f += kChunk) {
        const std::size_t n = std::min(kChunk, frames - f);
        if (!FLAC__stream_encoder_process_interleaved(e, interleaved.data() + f * format.channels,
                                                      static_cast<uint32_t>(n))) {
            return std::unexpected(
                std::string("FLAC encoder: ") +
                FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)]);
        }
    }
    // Finishing flushes the last partial block and then seeks back to fill in STREAMINFO, so the
    // sink's bytes are complete only after this call succeeds.
    if (!FLAC__stream_encoder_finish(e)) {
        return std::unexpected(std::string("FLAC encoder: ") +
                               FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)]);
    }
    return std::move(sink.bytes);
}

std::expected<SampleData, std::string> find_sample_data(std::span<const std::uint8_t> sf2) {
    if (sf2.size() < 12 || std::memcmp(sf2.data(), "RIFF", 4) != 0 ||
        std::memcmp(sf2.data() + 8, "sfbk", 4) != 0) {
        return std::unexpected("not a SoundFont 2 RIFF file");
    }
    // Walk the top-level chunks, then the sdta list, to the smpl chunk.
    base::RiffWalk top(sf2.subspan(12));
    while (const auto chunk = top.next()) {
        if (!chunk->is_list("sdta")) continue;
        base::RiffWalk sdta(chunk->list_body());
        while (const auto sub = sdta.next()) {
            if (sub->id == "smpl") {
                // The chunk's data is a view into the input, so the pointer difference is an
                // offset from the start of the file. It points past the chunk's id and size field,
                // which therefore stay with the metadata.
                return SampleData{static_cast<std::uint32_t>(sub->data.data() - sf2.data()),
                                  static_cast<std::uint32_t>(sub->data.size())};
            }
        }
        // Only the first sdta list is searched.
        break;
    }
    return std::unexpected("no smpl chunk in the SoundFont");
}

// The header takes 24 bytes: 8 of magic and four 32-bit fields. The metadata starts there, and the
// track follows directly and runs to the end, so its length is not stored.
Bytes assemble_container(const ContainerParts& parts) {
    Bytes out;
    constexpr std::string_view kMagic = "TSF2FL01";
    append(out, kMagic.data(), kMagic.size());
    put32(out, parts.rebuilt_size);
    put32(out, parts.sample_offset);
    put32(out, parts.sample_length);
    put32(out, static_cast<std::uint32_t>(parts.metadata.size()));
    append(out, parts.metadata.data(), parts.metadata.size());
    append(out, parts.track.data(), parts.track.size());
    return out;
}

std::expected<ContainerParts, std::string> container_parts(std::span<const std::uint8_t> sf2) {
    const auto where = find_sample_data(sf2);
    if (!where) return std::unexpected(where.error());
    if (where->length == 0 || where->length % 2 != 0) {
        return std::unexpected("sample data must be a nonzero number of 16-bit frames");
    }
    ContainerParts parts;
    parts.rebuilt_size = static_cast<std::uint32_t>(sf2.size());
    parts.sample_offset = where->offset;
    parts.sample_length = where->length;
    // Joins the bytes before and after the sample data. For a 1000-byte file with 600 sample bytes
    // at offset 200, this is bytes 0 to 199 followed by 800 to 999. A reader rebuilds the file by
    // inserting the decoded samples at sample_offset.
    Bytes rest(sf2.begin(), sf2.begin() + where->offset);
    rest.insert(rest.end(), sf2.begin() + where->offset + where->length, sf2.end());
    parts.metadata = deflate_raw(rest);
    std::vector<std::int32_t> samples(where->length / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t* p = sf2.data() + where->offset + 2 * i;
        // The pair is joined low byte first as unsigned and then reinterpreted as signed, so FF FF
        // becomes -1 and not 65535.
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }
    // All samples of the bank form one mono track labelled 44100 Hz. The label does not affect the
    // sample values, and each sample's own rate remains in the metadata.
    auto track = encode_flac(samples, FlacFormat{});
    if (!track) return std::unexpected(track.error());
    parts.track = std::move(*track);
    return parts;
}

std::expected<Bytes, std::string> pack_sound_bank(std::span<const std::uint8_t> sf2) {
    auto parts = container_parts(sf2);
    if (!parts) return std::unexpected(parts.error());
    return assemble_container(*parts);
}

}  // namespace bankpack
