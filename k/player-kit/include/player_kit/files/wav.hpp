#pragma once
// The WAV export of a prepared take: rendered once from its start to its
// end, faster than real time, through the instrument engine, the cursor
// block renderer and the output stage that play it live, and written as a
// stereo 32-bit float WAV file (RIFF WAVE, chunks fmt, fact and data).
//
// Threads: runs on the file job's thread; nothing here is shared.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "synth/voice/error.hpp"

struct sf_private_tag;

namespace player_kit {

inline constexpr std::uint32_t kMaxFloatWavRate = 536870911;
// The RIFF size limit: the frames of a file stay below this.
inline constexpr std::uint64_t kFloatWavFrameLimit = 536870896;
inline constexpr std::size_t kWavBlockFrames = 512;

// "invalid input: Float WAV requires a valid rate" unless 1..=536,870,911.
std::expected<void, synth::AudioError> check_float_wav_rate(std::uint32_t rate);

// A block both channels of which have the same length, every sample finite,
// and that keeps the frames written so far below the RIFF limit; else
// "invalid input: Float WAV block must be finite stereo within the RIFF size
// limit".
std::expected<void, synth::AudioError> check_float_wav_block(std::uint64_t written,
                                                             std::span<const float> left,
                                                             std::span<const float> right);

// A stereo float WAV file written through libsndfile on a descriptor the
// caller keeps open and closes. Dropping an unfinished writer closes the
// libsndfile handle; the file is then incomplete.
class FloatWavWriter {
  public:
    // Starts the file on an empty descriptor open for reading and writing.
    // The file holds the chunks fmt, fact and data once finished.
    static std::expected<FloatWavWriter, synth::AudioError> open(int descriptor,
                                                                 std::uint32_t rate);

    FloatWavWriter(FloatWavWriter&& other) noexcept;
    FloatWavWriter& operator=(FloatWavWriter&&) = delete;
    FloatWavWriter(const FloatWavWriter&) = delete;
    FloatWavWriter& operator=(const FloatWavWriter&) = delete;
    ~FloatWavWriter();

    // Checks the block, then writes its frames interleaved, left then right.
    std::expected<void, synth::AudioError> write_block(std::span<const float> left,
                                                       std::span<const float> right);
    // Completes the header's sizes and closes the handle (libsndfile's
    // placeholder of a PEAK chunk is taken out).
    std::expected<void, synth::AudioError> finish();
    std::uint64_t frames() const noexcept { return frames_; }

  private:
    FloatWavWriter(sf_private_tag* file, int descriptor) : file_(file), descriptor_(descriptor) {}
    sf_private_tag* file_ = nullptr;
    int descriptor_ = -1;
    std::uint64_t frames_ = 0;
    std::array<float, 2 * kWavBlockFrames> interleaved_{};
};

// The take's musical length in frames: rate x length x 60 / (ticks per
// quarter x tempo), rounded half away from zero and saturated.
std::uint64_t take_length_frames(const player::Score& score, std::uint32_t rate);

// Renders the score at `rate` with the take's sound at output `level`
// (0..=1, else "Invalid output gain") into the descriptor as a float WAV
// file; the frames written, or the error's text.
std::expected<std::uint64_t, std::string> export_take_wav(int descriptor,
                                                          const player::Score& score,
                                                          std::uint32_t rate,
                                                          const player::Sound& sound, float level);

}  // namespace player_kit
