/*
 * Checks that SoundFont bytes parse into the expected presets or fail with an exact error text.
 * Fixture banks are damaged at chosen byte offsets and passed to `parse_error`, which turns either
 * outcome into one string. The last test repeats such parses on six threads at once and expects
 * each result to match its own input.
 */
#include "synth/voice/bank.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string parse_error(const Bytes& bytes) {
    auto bank = synth::parse_sound_bank(bytes);
    return bank ? std::string("ok") : bank.error().to_string();
}

TEST(ParseSoundBank, ReadsThePresetList) {
    auto bank = synth::parse_sound_bank(voice_test::font_bytes({{0, 5}, {128, 3}}));
    ASSERT_TRUE(bank) << bank.error().to_string();
    const std::vector<synth::SoundFontPreset> expected = {{0, 5, "preset 0:5"},
                                                          {128, 3, "preset 128:3"}};
    EXPECT_EQ((*bank)->presets(), expected);
    // Bank and program must match together: program 3 exists in bank 128 only, so the same program
    // in bank 0 is not found.
    EXPECT_TRUE((*bank)->has_preset(128, 3));
    EXPECT_FALSE((*bank)->has_preset(0, 3));
}

TEST(ParseSoundBank, RejectsMalformedFilesWithTheirOwnText) {
    const Bytes good = voice_test::font_bytes({{0, 0}});
    Bytes not_riff = good;
    not_riff[0] = 'X';
    Bytes not_sfbk = good;
    std::memcpy(not_sfbk.data() + 8, "WAVE", 4);
    Bytes short_size = good;
    // Offset 4 holds the low byte of the little-endian RIFF size, after the four tag bytes.
    short_size[4] = static_cast<std::uint8_t>(short_size[4] - 1);  // RIFF size one byte short
    Bytes corrupt_pdta = good;
    // The preset bag records lose their size: the reader must say so.
    const auto at = std::string(good.begin(), good.end()).find("pbag");
    // Without this stop, a missing tag would make `at + 4` wrap round to 3 and damage the RIFF tag
    // instead.
    ASSERT_NE(at, std::string::npos);
    // The chunk size follows its tag. The higher size bytes add multiples of 256, so a low byte of
    // 3 leaves a remainder of 3 when divided by 4. The RIFF header stays intact, so its checks
    // still pass.
    corrupt_pdta[at + 4] = 3;
    const bankpack::PresetSpec one[] = {{0, 0}};
    bankpack::SoundFont font = bankpack::make_test_font(one);
    font.presets.clear();  // samples and instruments, but nothing to play them
    const Bytes no_presets = bankpack::write_sf2(font);
    // Two faults at once: the check that comes first names the failure.
    Bytes not_riff_short_size = not_riff;
    not_riff_short_size[4] = short_size[4];
    Bytes short_size_corrupt_pdta = corrupt_pdta;
    short_size_corrupt_pdta[4] = short_size[4];

    const struct {
        const char* what;
        Bytes bytes;
        const char* text;
    } cases[] = {
        {"11 bytes", Bytes(good.begin(), good.begin() + 11),
         "invalid input: SoundFont bank must contain 12 bytes to 64 MiB"},
        {"not RIFF", not_riff,
         "invalid input: SoundFont bank must be an uncompressed SF2 RIFF bank"},
        {"not sfbk", not_sfbk,
         "invalid input: SoundFont bank must be an uncompressed SF2 RIFF bank"},
        {"RIFF size one short", short_size,
         "invalid input: SoundFont RIFF size does not match the supplied asset"},
        {"no presets", no_presets,
         "invalid input: SoundFont bank has no playable presets or samples"},
        {"64 MiB and one byte", Bytes(67'108'865, 0),
         "invalid input: SoundFont bank must contain 12 bytes to 64 MiB"},
        {"not RIFF with a wrong size", not_riff_short_size,
         "invalid input: SoundFont bank must be an uncompressed SF2 RIFF bank"},
        {"a wrong size with damaged preset data", short_size_corrupt_pdta,
         "invalid input: SoundFont RIFF size does not match the supplied asset"},
    };
    // The expected texts also fix the order of the checks: length, RIFF tags, RIFF size, then
    // content. The zero-filled buffer of 67,108,865 bytes has no RIFF tag either, yet must be
    // reported for its length.
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.bytes), c.text) << c.what;
    // The reader's own text, taken from the library's log.
    EXPECT_EQ(parse_error(corrupt_pdta),
              "decode failed: SoundFont: 'pbag' chunk size is not a multiple of 4 bytes");
}

// The library's log is process-wide; each parse must see only its own errors.
TEST(ParseSoundBankThreads, EachParseReportsItsOwnReaderError) {
    const Bytes good = voice_test::font_bytes({{0, 0}});
    const auto text = std::string(good.begin(), good.end());
    auto broken = [&](const char* chunk) {
        Bytes bytes = good;
        bytes[text.find(chunk) + 4] = 3;
        return bytes;
    };
    const Bytes inputs[] = {broken("pbag"), broken("ibag"), good};
    const std::string expected[] = {
        "decode failed: SoundFont: 'pbag' chunk size is not a multiple of 4 bytes",
        "decode failed: SoundFont: 'ibag' chunk size is not a multiple of 4 bytes", "ok"};
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the outer vector never moves and each thread appends only
    // to its own element without a lock.
    std::vector<std::vector<std::string>> seen(6);
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // `t` is captured by value because the loop goes on changing it; the arrays taken by
        // reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // The inputs rotate so that different outcomes overlap: in round 0 threads 0 and 3
                // take the `pbag` fault, 1 and 4 the `ibag` fault, 2 and 5 the good bank.
                seen[t].push_back(parse_error(inputs[(t + round) % 3]));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < seen.size(); ++t) {
        for (int round = 0; round < 10; ++round) {
            EXPECT_EQ(seen[t][round], expected[(t + round) % 3]);
        }
    }
}

}  // namespace
