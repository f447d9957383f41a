/*
 * Renders a take into a stereo float WAV file on a descriptor that the caller keeps and closes.
 * export_take_wav produces audio block by block and hands it to FloatWavWriter, which checks,
 * interleaves and passes it to libsndfile. The file is complete only after finish, which closes
 * the libsndfile handle and then shifts the data down over a leftover padding chunk. That last
 * step uses positioned reads and writes, so the descriptor must be seekable and open for both.
 */
#include "player_kit/files/wav.hpp"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "base/numeric.hpp"
#include "player/stream.hpp"
#include "player/stream/cursor.hpp"
#include "player/stream/voice.hpp"

namespace player_kit {
namespace {

// Shared by the check of each block and by the length check made before rendering, so both report
// the limit in the same words.
synth::AudioError block_refusal() {
    return synth::AudioError::invalid_input(
        "Float WAV block must be finite stereo within the RIFF size limit");
}

// With a null file, sf_strerror describes the last failed open, which is how open below uses it.
synth::AudioError encode_failure(SNDFILE* file) {
    return synth::AudioError::encode(sf_strerror(file));
}

synth::AudioError system_failure(int error) {
    return synth::AudioError::encode(std::system_category().message(error));
}

// Fills the whole span or returns false, repeating short and interrupted reads. Reaching the end
// of the file also gives false but sets no errno, hence the callers' fallback to EIO.
bool read_exactly(int fd, std::span<std::uint8_t> out, off_t at) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_exactly(int fd, std::span<const std::uint8_t> in, off_t at) {
    std::size_t done = 0;
    while (done < in.size()) {
        const ssize_t n = ::pwrite(fd, in.data() + done, in.size() - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Builds the value byte by byte because RIFF sizes are little-endian whatever the host's order is.
// The bytes 2C 01 00 00 give 44 + 256 = 300.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// libsndfile writes the header as it opens a float file, with room for a
// PEAK chunk; turned off afterwards, that room stays behind as a PAD chunk
// between fact and data. The file is meant to hold fmt, fact and data only:
// the data moves down over the PAD chunk and the RIFF size shrinks.
std::expected<void, synth::AudioError> drop_pad_chunk(int fd) {
    // RIFF header, fmt (16), fact (4), PAD and the data chunk's header.
    constexpr std::size_t kHead = 12 + 24 + 12;
    // 56 bytes: the 48 before the possible PAD chunk, plus the 8 that hold its name and size.
    std::array<std::uint8_t, kHead + 8> head{};
    if (!read_exactly(fd, head, 0)) return std::unexpected(system_failure(errno ? errno : EIO));
    // Without a PAD chunk at offset 48 the file already has the wanted layout and is left alone.
    if (std::memcmp(head.data() + kHead, "PAD ", 4) != 0) return {};
    // The stored size leaves out the chunk's own 8-byte header. A stored 16 makes pad 24, so the
    // data chunk starts at 48 + 24 = 72 and has to move down to 48.
    const std::uint32_t pad = 8 + le32(head.data() + kHead + 4);
    const off_t from = static_cast<off_t>(kHead + pad);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(system_failure(errno));
    std::vector<std::uint8_t> buffer(1 << 20);
    // Source and target overlap, so the copy runs from front to back. Each piece lands pad bytes
    // lower, on bytes that have already been read; going backwards would overwrite data not yet
    // copied.
    for (off_t at = from; at < info.st_size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<off_t>(off_t(buffer.size()), info.st_size - at));
        const std::span<std::uint8_t> piece(buffer.data(), n);
        if (!read_exactly(fd, piece, at) || !write_exactly(fd, piece, at - off_t(pad))) {
            return std::unexpected(system_failure(errno ? errno : EIO));
        }
        at += off_t(n);
    }
    // The RIFF size at offset 4 counts what follows the first 8 bytes, so it falls by the full
    // pad. The data chunk's own size moves along unchanged, since its content is the same length.
    put_le32(head.data() + 4, le32(head.data() + 4) - pad);
    // After the move the last pad bytes are a stale repeat of the end of the data, and the
    // truncation cuts them off.
    if (!write_exactly(fd, std::span(head.data(), 8), 0) ||
        ::ftruncate(fd, info.st_size - off_t(pad)) != 0) {
        return std::unexpected(system_failure(errno ? errno : EIO));
    }
    return {};
}

}  // namespace

// open runs this before it converts the rate to the int that libsndfile takes.
std::expected<void, synth::AudioError> check_float_wav_rate(std::uint32_t rate) {
    if (rate == 0 || rate > kMaxFloatWavRate) {
        return std::unexpected(synth::AudioError::invalid_input("Float WAV requires a valid rate"));
    }
    return {};
}

// The total must stay below kFloatWavFrameLimit, not reach it: with 10 frames left to the limit, a
// block of 9 passes and a block of 10 is refused. Testing written first keeps the subtraction from
// going below zero. An empty block passes while there is room.
std::expected<void, synth::AudioError> check_float_wav_block(std::uint64_t written,
                                                             std::span<const float> left,
                                                             std::span<const float> right) {
    const auto finite = [](std::span<const float> samples) {
        return std::all_of(samples.begin(), samples.end(),
                           [](float v) { return std::isfinite(v); });
    };
    // `written` itself stays below the limit, so the sum cannot wrap.
    if (left.size() != right.size() || !finite(left) || !finite(right) ||
        written >= kFloatWavFrameLimit || left.size() >= kFloatWavFrameLimit - written) {
        return std::unexpected(block_refusal());
    }
    return {};
}

// SF_FALSE tells libsndfile not to close the descriptor, which finish still needs after sf_close
// and which remains the caller's.
std::expected<FloatWavWriter, synth::AudioError> FloatWavWriter::open(int descriptor,
                                                                      std::uint32_t rate) {
    if (auto checked = check_float_wav_rate(rate); !checked)
        return std::unexpected(checked.error());
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) return std::unexpected(encode_failure(nullptr));
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return FloatWavWriter(file, descriptor);
}

// The source's handle becomes null, so just one of the two objects closes it. The moved-from
// writer then answers write_block and finish with an error.
FloatWavWriter::FloatWavWriter(FloatWavWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      descriptor_(other.descriptor_),
      frames_(other.frames_),
      interleaved_(other.interleaved_) {}

// Reached with an open handle when an export stops early. It closes without reporting errors or
// removing the PAD chunk, so a file meant to be kept needs finish.
FloatWavWriter::~FloatWavWriter() {
    if (file_ != nullptr) sf_close(file_);
}

// The whole input is checked before its first sample is written, so a refused block leaves the
// file as it was. Longer input is split into pieces that fit the interleaving buffer.
std::expected<void, synth::AudioError> FloatWavWriter::write_block(std::span<const float> left,
                                                                   std::span<const float> right) {
    if (auto checked = check_float_wav_block(frames_, left, right); !checked) return checked;
    if (file_ == nullptr) return std::unexpected(synth::AudioError::encode("writer finished"));
    std::size_t done = 0;
    while (done < left.size()) {
        const std::size_t n = std::min(kWavBlockFrames, left.size() - done);
        for (std::size_t i = 0; i < n; ++i) {
            // Left samples take the even places and right samples the odd ones: frame 3 of a piece
            // goes to 6 and 7.
            interleaved_[2 * i] = left[done + i];
            interleaved_[2 * i + 1] = right[done + i];
        }
        const sf_count_t wrote =
            sf_writef_float(file_, interleaved_.data(), static_cast<sf_count_t>(n));
        // A short count means failure here and is not retried. frames_ then still holds the frames
        // of the earlier, complete pieces.
        if (wrote != static_cast<sf_count_t>(n)) return std::unexpected(encode_failure(file_));
        done += n;
        frames_ += n;
    }
    return {};
}

// The handle is cleared as it is closed, even when the close fails, so a second finish returns an
// error and the destructor has nothing left to close.
std::expected<void, synth::AudioError> FloatWavWriter::finish() {
    if (file_ == nullptr) return std::unexpected(synth::AudioError::encode("writer finished"));
    // sf_close writes the header's sizes; a failure there is only seen through
    // its result.
    const int closed = sf_close(std::exchange(file_, nullptr));
    if (closed != 0) return std::unexpected(synth::AudioError::encode(sf_error_number(closed)));
    // Has to follow sf_close, because the sizes it reads and corrects are final only then.
    return drop_pad_chunk(descriptor_);
}

// Ticks divided by ticks_per_quarter give quarter notes, and 60 / tempo gives the seconds of each.
// At 48000 Hz, 1920 ticks with 480 per quarter and a tempo of 120 are 4 quarters, 2 seconds and
// 96000 frames. Working in double avoids integer overflow in the product.
std::uint64_t take_length_frames(const player::Score& score, std::uint32_t rate) {
    const double frames =
        static_cast<double>(rate) * static_cast<double>(score.length_ticks) * 60.0 /
        (static_cast<double>(score.ticks_per_quarter) * static_cast<double>(score.tempo));
    return base::round_sat<std::uint64_t>(frames);
}

// Returns the number of frames written. The gain test is written as a negated range so that NaN,
// which fails both comparisons, is refused as well.
std::expected<std::uint64_t, std::string> export_take_wav(int descriptor,
                                                          const player::Score& score,
                                                          std::uint32_t rate,
                                                          const player::Sound& sound, float level) {
    // 1.
    if (!(level >= 0.0f && level <= 1.0f)) return std::unexpected("Invalid output gain");
    // 2.
    auto engine = player::create_instrument_engine(score.role, rate, sound);
    if (!engine) return std::unexpected(engine.error().to_string());
    // 3. No ramp at the start.
    player::SharedOutputState output;
    // Relaxed order is enough for this store, since output is local to this call and no other
    // thread has been given it.
    output.target_gain.store(std::min(level, 1.0f), std::memory_order_relaxed);
    float current_gain = level;
    // 4.
    auto writer = FloatWavWriter::open(descriptor, rate);
    if (!writer) return std::unexpected(writer.error().to_string());
    // 5. A length the file cannot hold fails before anything is rendered.
    const std::uint64_t total = take_length_frames(score, rate);
    // Uses the same bound as the check in write_block, so a length accepted here cannot run into
    // the frame limit halfway through.
    if (total >= kFloatWavFrameLimit) return std::unexpected(block_refusal().to_string());
    // 6.
    std::array<float, kWavBlockFrames> left{};
    std::array<float, kWavBlockFrames> right{};
    player::CursorState cursor;
    const player::TransportInput transport{0, 0.0, false, 0.0, true};
    // The cursor, engine and current_gain live outside the loop so that their state carries over
    // from one block to the next. The last block is cut to what remains: with blocks of 512, a
    // total of 1000 gives 512 and then 488. A total of 0 skips the loop, and finish still
    // completes a file without samples.
    for (std::uint64_t position = 0; position < total;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kWavBlockFrames, total - position));
        const std::span<float> l(left.data(), n);
        const std::span<float> r(right.data(), n);
        player::render_cursor_block(cursor, *engine, score, 0, transport, l, r, nullptr);
        player::apply_output_gain(output, l, r, current_gain, rate);
        if (auto wrote = writer->write_block(l, r); !wrote) {
            return std::unexpected(wrote.error().to_string());
        }
        position += n;
    }
    // 7.
    if (auto finished = writer->finish(); !finished) {
        return std::unexpected(finished.error().to_string());
    }
    return total;
}

}  // namespace player_kit
