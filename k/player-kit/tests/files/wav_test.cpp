// The WAV export and its float WAV writer, read back byte by byte and by sox.
#include "player_kit/files/wav.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "file_fixtures.hpp"
#include "player/session/worker.hpp"
#include "player/stream.hpp"

namespace player_kit {
namespace {

using testing::read_file;
using testing::TempDir;

// The opening chart (four bars of 4/4) at 120 BPM.
player::Score four_bars() {
    // Only the tempo is set here; the rest comes from the default drum take. Tests that need exact
    // lengths check the tick count first, so a change to that default shows up there.
    player::Settings settings = player::default_take_settings(player::kDrumsProfile);
    settings.bpm = 120;
    auto score = player::compose_role_score(settings, player::kDrumsProfile, settings.take);
    if (!score) {
        ADD_FAILURE() << score.error().to_string();
        // ADD_FAILURE records the failure but does not leave the function, and without a score
        // there is nothing to return, so the run ends here.
        std::abort();
    }
    return std::move(*score);
}

// Owns a file descriptor for one scope. Opening truncates the file, so whatever is read back later
// was written through this descriptor.
struct Descriptor {
    explicit Descriptor(const std::filesystem::path& path)
        : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

// Copies the four bytes because a chunk field need not be aligned for a 32-bit read. The bytes are
// taken in host order, which matches the little-endian file only on a little-endian machine. The
// caller must keep at + 4 within the string.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

struct Wav {
    std::vector<std::string> chunks;  // ids in file order
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<float> samples;  // interleaved
};

// Walks the chunks in file order instead of assuming fixed offsets, so the tests can check both
// the order and the contents. A mismatch in the RIFF header is reported but does not stop the
// walk.
Wav parse(const std::string& bytes) {
    Wav wav;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    // The RIFF size leaves out its own eight bytes, the id and the size field.
    EXPECT_EQ(u32(bytes, 4), bytes.size() - 8);
    // Chunks begin after the 12-byte RIFF/WAVE header, and the loop goes on only while a whole
    // eight-byte chunk header is left.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = u32(bytes, at + 4);
        wav.chunks.push_back(id);
        if (id == "fmt ") {
            // Offsets count from the chunk header: the body starts at 8 with the format, then
            // channels at 10 and rate at 12. Bits sit at 22, past the byte rate and block align,
            // which are not read.
            std::memcpy(&wav.format, bytes.data() + at + 8, 2);
            std::memcpy(&wav.channels, bytes.data() + at + 10, 2);
            wav.rate = u32(bytes, at + 12);
            std::memcpy(&wav.bits, bytes.data() + at + 22, 2);
        } else if (id == "data") {
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, size);
        }
        // RIFF pads odd-sized chunks with one byte that the size does not count: a 5-byte chunk
        // advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Compares bytes, not values, so 0.0 and -0.0 differ and a NaN matches one with the same bits. The
// size test comes first to keep memcmp inside both buffers.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(WavExport, FourBarsAt120AreTheLiveOutputStageBitForBit) {
    const player::Score score = four_bars();
    ASSERT_EQ(score.ticks_per_quarter, 960);
    // Sixteen quarters at 120 BPM last 8 seconds, which at 48000 Hz gives the 384000 frames
    // expected below.
    ASSERT_EQ(score.length_ticks, 16u * 960u);
    TempDir dir;
    const player::Sound sound;
    const float level = 0.7f;
    {
        // The inner scope closes the descriptor before the file is read back.
        Descriptor out(dir / "take.wav");
        auto frames = export_take_wav(out.fd, score, 48000, sound, level);
        ASSERT_TRUE(frames) << frames.error();
        EXPECT_EQ(*frames, 384000u);
    }
    const Wav wav = parse(read_file(dir / "take.wav"));
    EXPECT_EQ(wav.chunks, (std::vector<std::string>{"fmt ", "fact", "data"}));
    EXPECT_EQ(wav.format, 3);  // IEEE float
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 48000u);
    EXPECT_EQ(wav.bits, 32);

    // The same blocks rendered and scaled as the live output does.
    auto engine = player::create_instrument_engine(score.role, 48000, sound);
    ASSERT_TRUE(engine);
    player::SharedOutputState output;
    output.target_gain.store(level);
    // The running gain starts at the target, so the first block has no gap between the two to
    // cross.
    float current = level;
    player::CursorState cursor;
    std::vector<float> expected;
    std::vector<float> left(512), right(512);
    float peak = 0.0f;
    for (std::uint64_t p = 0; p < 384000; p += 512) {
        // 384000 is exactly 750 blocks of 512, so the last block is full too; the minimum matters
        // only if the length changes.
        const std::size_t n = std::min<std::uint64_t>(512, 384000 - p);
        // The cursor and engine carry over from block to block, so the blocks form one continuous
        // take and must be rendered in order.
        player::render_cursor_block(cursor, *engine, score, 0, {0, 0.0, false, 0.0, true},
                                    std::span(left).first(n), std::span(right).first(n), nullptr);
        player::apply_output_gain(output, std::span(left).first(n), std::span(right).first(n),
                                  current, 48000);
        for (std::size_t i = 0; i < n; ++i) {
            // Left then right for each frame, the interleaved order of the data chunk.
            expected.push_back(left[i]);
            expected.push_back(right[i]);
            peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        }
    }
    // Without this check, two silent renderings would match and the comparison below would prove
    // nothing.
    EXPECT_GT(peak, 0.01f);  // the drums sound
    EXPECT_TRUE(same_bits(wav.samples, expected));

    // sox reads it as what it is.
    const auto info = testing::command_output("soxi '" + (dir / "take.wav").string() + "'");
    ASSERT_TRUE(info) << "soxi could not read the file";
    EXPECT_NE(info->find("Channels       : 2"), std::string::npos) << *info;
    EXPECT_NE(info->find("Sample Rate    : 48000"), std::string::npos) << *info;
    // sox gives 25 bits as the precision of 32-bit float samples, so this does not contradict the
    // encoding checked next.
    EXPECT_NE(info->find("Precision      : 25-bit"), std::string::npos) << *info;
    EXPECT_NE(info->find("32-bit Floating Point PCM"), std::string::npos) << *info;
    EXPECT_NE(info->find("384000 samples"), std::string::npos) << *info;
}

TEST(WavExport, TheLevelMustLieWithin0And1) {
    const player::Score score = four_bars();
    TempDir dir;
    struct Case {
        float level;
        bool accepted;
    };
    // Both ends of the range are accepted and a value just past each is refused. NaN needs its own
    // case because every ordered comparison with it is false, so a test for "below 0 or above 1"
    // would let it through.
    for (const Case& c :
         {Case{1.0f, true}, Case{0.0f, true}, Case{1.0001f, false}, Case{-0.0001f, false},
          Case{std::numeric_limits<float>::quiet_NaN(), false}}) {
        // Reopening truncates what the previous case wrote, so an empty file after a refusal shows
        // that this call wrote nothing.
        Descriptor out(dir / "take.wav");
        auto frames = export_take_wav(out.fd, score, 48000, {}, c.level);
        EXPECT_EQ(frames.has_value(), c.accepted) << c.level;
        if (!c.accepted) {
            EXPECT_EQ(frames.error(), "Invalid output gain");
            EXPECT_EQ(read_file(dir / "take.wav"), "");  // refused before writing
        }
    }
    // The level is judged before the engine or the file look at the rate.
    for (const std::uint32_t rate : {0u, 8000u, 536870912u}) {
        Descriptor out(dir / "take.wav");
        // These rates are refused elsewhere in these tests for reasons of their own, so getting
        // the gain message here fixes the order of the checks.
        auto frames = export_take_wav(out.fd, score, rate, {}, 2.0f);
        ASSERT_FALSE(frames.has_value()) << rate;
        EXPECT_EQ(frames.error(), "Invalid output gain") << rate;
    }
}

TEST(WavExport, RatesAndLengthsTheFileCannotHoldAreRefusedBeforeRendering) {
    player::Score score = four_bars();
    TempDir dir;
    Descriptor out(dir / "take.wav");
    // The engine refuses the rate first.
    EXPECT_FALSE(export_take_wav(out.fd, score, 8000, {}, 1.0f));
    // 536,870,896 frames at 48 kHz.
    score.tempo = static_cast<float>(48000.0 * 15360.0 * 60.0 / (960.0 * 536870896.0));
    // The tempo is rounded to float, so the resulting length is checked before the refusal is.
    ASSERT_GE(take_length_frames(score, 48000), kFloatWavFrameLimit);
    EXPECT_EQ(export_take_wav(out.fd, score, 48000, {}, 1.0f).error(),
              "invalid input: Float WAV block must be finite stereo within the RIFF size limit");
}

// Length is ticks * 60 * rate / (ticks per quarter * tempo). The first case gives 1 * 60 * 3 / (2
// * 60) = 1.5. The 0.5 case is the telling one, since rounding half to even would give 0. Zero
// tempo saturates at the largest count, and a negative length becomes 0.
TEST(WavExport, TheLengthRoundsHalfAwayFromZeroAndSaturates) {
    player::Score score;
    score.ticks_per_quarter = 2;
    score.tempo = 60.0f;
    score.length_ticks = 1;
    EXPECT_EQ(take_length_frames(score, 3), 2u);  // 1.5
    EXPECT_EQ(take_length_frames(score, 1), 1u);  // 0.5
    score.tempo = 0.0f;
    EXPECT_EQ(take_length_frames(score, 1), std::numeric_limits<std::uint64_t>::max());
    score.tempo = -60.0f;
    EXPECT_EQ(take_length_frames(score, 1), 0u);
}

TEST(FloatWavWriter, BlocksAndRatesItRefuses) {
    const std::string block_text =
        "invalid input: Float WAV block must be finite stereo within the RIFF size limit";
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint64_t written;
        std::vector<float> left, right;
        bool accepted;
    };
    // Samples beyond 1.0 are fine, but a NaN or infinity in either channel is not, nor are
    // channels of unequal length. One more frame is accepted after 536870894 and refused after
    // 536870895, and past the limit even an empty block is refused.
    const Case cases[] = {
        {0, {0.5f, 2.5f}, {-3.0f, 0.0f}, true},
        {0, {0.5f, nan}, {0.0f, 0.0f}, false},
        {0, {0.0f}, {-inf}, false},
        {0, {0.0f, 0.0f}, {0.0f}, false},
        {536870895, {0.0f}, {0.0f}, false},
        {536870894, {0.0f}, {0.0f}, true},
        {536870896, {}, {}, false},
    };
    for (const Case& c : cases) {
        const auto checked = check_float_wav_block(c.written, c.left, c.right);
        EXPECT_EQ(checked.has_value(), c.accepted) << c.written;
        if (!checked) {
            EXPECT_EQ(checked.error().to_string(), block_text);
        }
    }
    // A stereo float frame takes 8 bytes, so 536870912 * 8 is exactly 2^32 and overflows the
    // header's 32-bit byte rate; 536870911 still fits.
    for (const std::uint32_t rate : {0u, 536870912u}) {
        EXPECT_EQ(check_float_wav_rate(rate).error().to_string(),
                  "invalid input: Float WAV requires a valid rate");
        // Descriptor -1 cannot be written, so the rate message shows that the rate is checked
        // before the descriptor is used.
        EXPECT_EQ(FloatWavWriter::open(-1, rate).error().to_string(),
                  "invalid input: Float WAV requires a valid rate");
    }
    EXPECT_TRUE(check_float_wav_rate(1));
    EXPECT_TRUE(check_float_wav_rate(536870911));
}

TEST(FloatWavWriter, WritesSamplesAsTheyAreAndRefusesABadBlock) {
    TempDir dir;
    {
        Descriptor out(dir / "loud.wav");
        auto writer = FloatWavWriter::open(out.fd, 44100);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write_block(std::vector{1.5f, -2.0f}, std::vector{0.25f, 3.0f}));
        const std::vector<float> nan_block{std::numeric_limits<float>::quiet_NaN()};
        // A refused block adds no frames and leaves the writer usable: the count stays at 2 and
        // finish still succeeds.
        EXPECT_FALSE(writer->write_block(nan_block, nan_block));
        EXPECT_EQ(writer->frames(), 2u);
        ASSERT_TRUE(writer->finish());
    }
    const Wav wav = parse(read_file(dir / "loud.wav"));
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_TRUE(same_bits(wav.samples, {1.5f, 0.25f, -2.0f, 3.0f}));  // never clipped
    // With a valid rate, the bad descriptor is reported by open itself, not by a later write.
    EXPECT_EQ(FloatWavWriter::open(-1, 48000).error().kind, synth::AudioError::Kind::Encode);
}

}  // namespace
}  // namespace player_kit
