// Unpacking of "TSF2FL01" containers: header checks, raw DEFLATE metadata
// through zlib, the sample track through libFLAC, and both digests.
#include <FLAC/stream_decoder.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "base/bytes.hpp"
#include "base/digest.hpp"
#include "player/library/packed.hpp"

namespace player {
namespace {

// Eight signature bytes and four little-endian 32-bit fields: 8 + 4 * 4 = 24.
constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kInflateInput = 32 * 1024;

// Also reported when the container is shorter than its header or above the size limit.
constexpr const char* kSignature = "Packed SoundFont signature or checksum differs.";
constexpr const char* kSizes = "Packed SoundFont sizes are invalid.";
constexpr const char* kNoMemory = "Not enough memory to prepare the SoundFont.";
constexpr const char* kMetadataLength = "Decoded SoundFont metadata length differs.";
constexpr const char* kNoTrack = "Packed SoundFont is missing its sample track.";
constexpr const char* kNot16Bit = "Packed SoundFont samples must be 16-bit.";
constexpr const char* kTooLong = "Packed SoundFont exceeds its declared mono sample length.";
constexpr const char* kTooShort = "The decoded SoundFont has too few samples.";
constexpr const char* kRebuiltDigest = "Reconstructed SoundFont checksum differs.";
// libFLAC reads exactly one track and always hands over 32-bit integer
// samples, so these two cannot arise with it; they stay for other decoders.
[[maybe_unused]] constexpr const char* kUnexpectedTrack = "Unexpected track in packed SoundFont.";
[[maybe_unused]] constexpr const char* kUnexpectedRepresentation =
    "Unexpected sample representation in packed SoundFont.";

// Turns a failed allocation into false, so the caller can return an Error. Later growth within the
// reserved size does not allocate again.
bool reserve_bytes(std::vector<std::uint8_t>& buffer, std::uint64_t bytes) {
    try {
        buffer.reserve(static_cast<std::size_t>(bytes));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Inflates at most `limit` bytes of raw DEFLATE into `out`.
std::expected<void, Error> inflate_metadata(std::span<const std::uint8_t> input,
                                            std::vector<std::uint8_t>& out, std::size_t limit) {
    // zlib leaves msg null for some failures; zError then supplies the general text for the code.
    auto failure = [](const z_stream& s, int code) {
        return std::unexpected(
            Error::sound_bank(std::string("Could not decode SoundFont metadata: ") +
                              (s.msg != nullptr ? s.msg : zError(code))));
    };
    z_stream s{};
    // Negative window bits select raw DEFLATE with a 32 KiB window: no zlib header is expected and
    // no trailing checksum is verified.
    const int init = inflateInit2(&s, -15);
    if (init != Z_OK) return failure(s, init);
    // Declared only after a successful init, and frees the inflate state on each return from here
    // on.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&s};

    out.resize(limit);  // within the reservation
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(limit);
    std::size_t fed = 0;
    for (;;) {
        // A new piece is handed over only when the last one is used up: 70000 input bytes go in as
        // 32768, 32768 and 4464.
        if (s.avail_in == 0 && fed < input.size()) {
            const std::size_t piece = std::min(kInflateInput, input.size() - fed);
            // next_in is not const by default in zlib's interface, though inflate does not write
            // to the input.
            s.next_in = const_cast<Bytef*>(input.data() + fed);
            s.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        const int code = inflate(&s, Z_NO_FLUSH);
        if (code == Z_STREAM_END) break;
        // Z_BUF_ERROR only means that this call could make no progress; it is not fatal, and the
        // checks below decide whether to go on.
        if (code != Z_OK && code != Z_BUF_ERROR) return failure(s, code);
        // Output limit reached, or the input ended before the stream did: the
        // length check that follows reports either.
        if (s.avail_out == 0) break;
        // Used-up input alone is not the end, since zlib may still hold output to deliver. Only a
        // further call without progress shows that the stream was cut short.
        if (s.avail_in == 0 && fed == input.size() && code == Z_BUF_ERROR) break;
    }
    // Cuts the buffer to what was written: a limit of 401 with 1 byte still free leaves 400.
    out.resize(limit - s.avail_out);
    return {};
}

// State that the libFLAC callbacks share through their data pointer. They cannot return an Error,
// so they leave a text in error and decode_sample_track returns it.
struct TrackReader {
    std::span<const std::uint8_t> track;
    std::size_t at = 0;
    std::vector<std::uint8_t>* output = nullptr;
    // The size output must reach in total, counting the bytes it held before decoding, not the
    // size of the samples alone.
    std::uint64_t end = 0;
    bool have_info = false;
    unsigned bits = 0;
    bool ended = false;  // the decoder asked for more input than the track holds
    std::optional<std::string> error;
};

FLAC__StreamDecoderReadStatus read_track(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                         size_t* bytes, void* data) {
    auto& r = *static_cast<TrackReader*>(data);
    const std::size_t n = std::min(*bytes, r.track.size() - r.at);
    *bytes = n;
    // No bytes left must be reported as the end of the stream; the flag also tells track_error
    // that a broken frame after this point comes from the cut.
    if (n == 0) {
        r.ended = true;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, r.track.data() + r.at, n);
    r.at += n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus write_track(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* data) {
    auto& r = *static_cast<TrackReader*>(data);
    // Each frame header states its own depth, so the check on the stream information does not
    // cover it.
    if (frame->header.bits_per_sample != 16) {
        r.error = kNot16Bit;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::uint64_t frames = frame->header.blocksize;
    // Counts the room in 16-bit samples: with end 800 and 700 bytes present, at most 50 frames
    // fit. Output must not start out larger than end, or the subtraction would wrap.
    if (frame->header.channels != 1 || frames > (r.end - r.output->size()) / 2) {
        r.error = kTooLong;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    std::vector<std::uint8_t>& out = *r.output;
    const std::size_t at = out.size();
    out.resize(at + 2 * frames);  // within the reservation of `end` bytes
    std::uint8_t* p = out.data() + at;
    for (std::uint64_t i = 0; i < frames; ++i) {
        // Going through unsigned keeps the two's complement bits, and the shifts write
        // little-endian on any host: -2 becomes FE FF.
        const auto v = static_cast<std::uint32_t>(buffer[0][i]);  // its low 16 bits
        p[2 * i] = static_cast<std::uint8_t>(v);
        p[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void track_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data) {
    auto& r = *static_cast<TrackReader*>(data);
    // Only the first stream information block counts; have_info later tells a missing track from a
    // damaged one.
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO && !r.have_info) {
        r.have_info = true;
        r.bits = metadata->data.stream_info.bits_per_sample;
    }
}

// Keeps an earlier text, so the first cause is what the caller sees.
void track_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
    auto& r = *static_cast<TrackReader*>(data);
    // A frame cut short by the end of the track is the end of the stream,
    // which the length check then judges.
    if (!r.error && !r.ended) r.error = FLAC__StreamDecoderErrorStatusString[status];
}

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

}  // namespace

// Appends the decoded samples to output until it holds end bytes. The caller puts the head of the
// file there first and reserves room for end bytes. After an error, output may hold part of the
// samples.
std::expected<void, Error> decode_sample_track(std::span<const std::uint8_t> track,
                                               std::vector<std::uint8_t>& output,
                                               std::uint64_t end) {
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) {
        return std::unexpected(
            Error::sound_bank(FLAC__StreamDecoderInitStatusString
                                  [FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR]));
    }
    FLAC__StreamDecoder* d = decoder.get();
    TrackReader reader;
    reader.track = track;
    reader.output = &output;
    reader.end = end;
    // The four null callbacks are seek, tell, length and end-of-file: the track is read once from
    // front to back.
    const FLAC__StreamDecoderInitStatus init =
        FLAC__stream_decoder_init_stream(d, read_track, nullptr, nullptr, nullptr, nullptr,
                                         write_track, track_metadata, track_error, &reader);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return std::unexpected(Error::sound_bank(FLAC__StreamDecoderInitStatusString[init]));
    }
    // The result is judged only after the two checks below, so a missing track or a wrong depth
    // gets its own message.
    const bool read_metadata = FLAC__stream_decoder_process_until_end_of_metadata(d);
    if (!reader.have_info) return std::unexpected(Error::sound_bank(kNoTrack));
    if (reader.bits != 16) return std::unexpected(Error::sound_bank(kNot16Bit));
    if (!read_metadata && reader.error) return std::unexpected(Error::sound_bank(*reader.error));

    for (;;) {
        const bool ok = FLAC__stream_decoder_process_single(d);
        // Checked before the decoder state, because a callback that aborts leaves the exact reason
        // here, while the state would only say that decoding was aborted.
        if (reader.error) return std::unexpected(Error::sound_bank(*reader.error));
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(d);
        // The normal way out, so it is tested before ok.
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        if (!ok) return std::unexpected(Error::sound_bank(FLAC__StreamDecoderStateString[state]));
    }
    // Only a shortfall can get here, since write_track refuses a frame that would pass end.
    if (output.size() != end) return std::unexpected(Error::sound_bank(kTooShort));
    return {};
}

// Both large buffers are obtained through reserve, so the caller decides how memory is requested
// and a refusal comes back as an Error.
std::expected<std::vector<std::uint8_t>, Error> unpack_sound_bank_with(
    std::span<const std::uint8_t> packed, std::string_view packed_digest,
    std::uint64_t rebuilt_size, std::string_view rebuilt_digest, ReserveBytes reserve) {
    // 1-2. Magic and digest of the whole container.
    if (packed.size() < kHeaderBytes || packed.size() > kMaxPackedBankBytes ||
        std::memcmp(packed.data(), "TSF2FL01", 8) != 0) {
        return std::unexpected(Error::sound_bank(kSignature));
    }
    if (base::sha256_hex(packed) != packed_digest)
        return std::unexpected(Error::sound_bank(kSignature));

    // 3. Header sizes against the container and the table.
    const std::uint64_t header_size = base::read_le32(packed.data() + 8);
    const std::uint64_t offset = base::read_le32(packed.data() + 12);
    const std::uint64_t length = base::read_le32(packed.data() + 16);
    const std::uint64_t metadata_length = base::read_le32(packed.data() + 20);
    const std::uint64_t r = rebuilt_size;
    // r < offset is tested first so that r - offset cannot wrap; together the two tests ensure
    // offset + length <= r. The length must be even because a sample takes two bytes. A file of
    // 1000 bytes with offset 200 and length 600 passes.
    if (metadata_length > packed.size() - kHeaderBytes || r < offset || r - offset < length ||
        r > kMaxPackedBankBytes || r != header_size || length == 0 || length % 2 != 0) {
        return std::unexpected(Error::sound_bank(kSizes));
    }

    // 4-6. The metadata, bounded to one byte more than it may hold.
    std::vector<std::uint8_t> metadata;
    // Everything in the file except the samples: 1000 - 600 = 400 in that example.
    const std::uint64_t metadata_size = r - length;
    // The extra byte exposes metadata that is too long: it would fill 401 bytes and fail the
    // length check, where a limit of 400 would make it look exact.
    if (!reserve(metadata, metadata_size + 1)) return std::unexpected(Error::sound_bank(kNoMemory));
    auto inflated = inflate_metadata(packed.subspan(kHeaderBytes, metadata_length), metadata,
                                     static_cast<std::size_t>(metadata_size + 1));
    if (!inflated) return std::unexpected(inflated.error());
    if (metadata.size() != metadata_size)
        return std::unexpected(Error::sound_bank(kMetadataLength));

    // 7-9. Head of the file, the samples, the tail.
    std::vector<std::uint8_t> rebuilt;
    // Reserved for the whole file at once, so neither the decoder nor the tail has to move the
    // buffer.
    if (!reserve(rebuilt, r)) return std::unexpected(Error::sound_bank(kNoMemory));
    rebuilt.insert(rebuilt.end(), metadata.begin(),
                   metadata.begin() + static_cast<std::ptrdiff_t>(offset));
    // The track is whatever follows the metadata in the container, and decoding must bring the
    // buffer to 200 + 600 = 800 bytes.
    auto decoded = decode_sample_track(packed.subspan(kHeaderBytes + metadata_length), rebuilt,
                                       offset + length);
    if (!decoded) return std::unexpected(decoded.error());
    // The tail is the metadata from offset onward, here bytes 200 to 399, which brings the buffer
    // to exactly r.
    rebuilt.insert(rebuilt.end(), metadata.begin() + static_cast<std::ptrdiff_t>(offset),
                   metadata.end());

    // 10. Digest of the rebuilt file.
    if (base::sha256_hex(rebuilt) != rebuilt_digest)
        return std::unexpected(Error::sound_bank(kRebuiltDigest));
    return rebuilt;
}

std::expected<std::vector<std::uint8_t>, Error> unpack_sound_bank(
    std::span<const std::uint8_t> packed, std::string_view packed_digest,
    std::uint64_t rebuilt_size, std::string_view rebuilt_digest) {
    return unpack_sound_bank_with(packed, packed_digest, rebuilt_size, rebuilt_digest,
                                  reserve_bytes);
}

}  // namespace player
