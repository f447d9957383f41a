/*
 * Packs small drum fonts built in memory into containers and checks that the player either
 * rebuilds the font byte for byte or refuses with one exact message. The shared fixture holds a
 * font, the container parts made from it and its samples. A typical case copies the parts, alters
 * one and passes the result to load, which computes the digests afresh over the altered container.
 * The checksum test therefore passes, and the altered field is what the unpacking stumbles on.
 * Tests that replace the font itself must rebuild the parts as well, because the expected size and
 * digest are taken from the font.
 */
#include "player/library/packed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bankpack/fixtures.hpp"
#include "bankpack/pack.hpp"
#include "bankpack/sf2.hpp"
#include "base/digest.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 4> kKitPrograms = {0, 1, 2, 3};

// Each preset is given as bank, then program. The span only views the initializer list's elements,
// which live no longer than the call expression.
Bytes kit_font(std::initializer_list<bankpack::PresetSpec> presets) {
    return bankpack::write_sf2(
        bankpack::make_test_font(std::span(presets.begin(), presets.size())));
}

// A small drum bank of our own, its container parts and a table row whose
// digests match whatever container a test assembles.
struct Fixture {
    // Members initialise in declaration order, so sf2 has to stay above parts, which is computed
    // from it.
    Bytes sf2 = kit_font({{128, 0}, {128, 1}, {128, 2}, {128, 3}});
    bankpack::ContainerParts parts = *bankpack::container_parts(sf2);
    std::vector<std::int32_t> samples;  // the file's sample data
    // Members rather than locals of row_for, so the text still exists after it returns. Each call
    // to row_for overwrites both.
    std::string packed_digest, rebuilt_digest;

    Fixture() {
        const auto where = *bankpack::find_sample_data(sf2);
        // The length counts bytes, and a sample takes two of them, hence the division.
        for (std::uint32_t i = 0; i < where.length / 2; ++i) {
            const std::uint8_t* p = sf2.data() + where.offset + 2 * i;
            // Low byte first. Going through uint16_t to int16_t restores the sign before widening:
            // bytes 0x00 0x80 give 0x8000, which becomes -32768 and not 32768.
            samples.push_back(
                static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))));
        }
    }

    // The packed digest follows the container passed in, but the rebuilt size and digest follow
    // sf2. After a change to sf2, parts must be derived again or the two sides disagree.
    player::SoundBankRow row_for(const Bytes& container) {
        packed_digest = base::sha256_hex(container);
        rebuilt_digest = base::sha256_hex(sf2);
        return {player::kDrumsBank, "Drums",       std::nullopt,  sf2.size(), 128,
                kKitPrograms,       packed_digest, rebuilt_digest};
    }

    // Loads a container built from `p`, with digests that match it.
    std::string load(const bankpack::ContainerParts& p) {
        const Bytes container = bankpack::assemble_container(p);
        auto bank = player::load_packed_bank_as(row_for(container), container);
        return bank ? std::string("ok") : bank.error().to_string();
    }

    // Swaps the track alone. The header still declares the original sample length and the metadata
    // is untouched, so a track of another length or format contradicts them.
    bankpack::ContainerParts with_track(std::vector<std::int32_t> track_samples,
                                        bankpack::FlacFormat format = {}) {
        bankpack::ContainerParts p = parts;
        p.track = *bankpack::encode_flac(track_samples, format);
        return p;
    }
};

TEST(PackedBank, RoundTripsASoundFont) {
    Fixture f;
    const Bytes container = bankpack::assemble_container(f.parts);
    auto rebuilt = player::unpack_sound_bank(container, base::sha256_hex(container), f.sf2.size(),
                                             base::sha256_hex(f.sf2));
    // Has to be an ASSERT: the next line dereferences the result.
    ASSERT_TRUE(rebuilt) << rebuilt.error().to_string();
    EXPECT_TRUE(*rebuilt == f.sf2);
    EXPECT_EQ(f.load(f.parts), "ok");
}

TEST(PackedBank, ContainerChecksBeforeAnyWork) {
    Fixture f;
    const Bytes good = bankpack::assemble_container(f.parts);
    // The row is made once, from the good container, and reused below. Unlike in load, the digest
    // therefore does not follow the damage.
    const auto row = f.row_for(good);
    Bytes wrong_magic = good;
    wrong_magic[7] = '2';
    Bytes changed_sample = good;
    // Flips one bit in the last byte, so the signature and the header stay intact and the digest
    // is what catches it.
    changed_sample.back() ^= 1;  // a byte of the FLAC track
    // 23 bytes is one short of the 24 that stand before the metadata, so even the header is
    // incomplete.
    for (const Bytes& bytes :
         {Bytes(good.begin(), good.begin() + 23), wrong_magic, changed_sample}) {
        auto bank = player::load_packed_bank_as(row, bytes);
        ASSERT_FALSE(bank);
        EXPECT_EQ(bank.error().to_string(), "Packed SoundFont signature or checksum differs.");
    }
}

TEST(PackedBank, HeaderSizesAreChecked) {
    Fixture f;
    auto rebuilt_size = f.parts;
    // load takes the table's size from sf2, so the header now claims two bytes more than the row.
    // The step of 2 keeps the size's parity, leaving the mismatch as the cause.
    rebuilt_size.rebuilt_size += 2;  // differs from the table's value
    auto odd = f.parts;
    // Samples are two bytes wide, so an odd byte length cannot hold a whole number of them.
    odd.sample_length -= 1;
    auto zero = f.parts;
    zero.sample_length = 0;
    auto past_end = f.parts;
    // Puts the end of the samples two bytes past the rebuilt file. With a size of 1000 and a
    // length of 400 the offset becomes 602, and 602 + 400 = 1002.
    past_end.sample_offset = past_end.rebuilt_size - past_end.sample_length + 2;
    for (const auto& p : {rebuilt_size, odd, zero, past_end}) {
        EXPECT_EQ(f.load(p), "Packed SoundFont sizes are invalid.");
    }
    // A metadata length beyond the container's end.
    Bytes container = bankpack::assemble_container(f.parts);
    // One more than the bytes left after the 24-byte header: a container of 1000 bytes has 976
    // left, and this claims 977.
    const std::uint32_t too_long = static_cast<std::uint32_t>(container.size() - 24 + 1);
    // Writes the length into bytes 20 to 23, lowest byte first. The row is made after this patch,
    // so its digest covers the changed header.
    for (int i = 0; i < 4; ++i) container[20 + i] = static_cast<std::uint8_t>(too_long >> (8 * i));
    auto bank = player::load_packed_bank_as(f.row_for(container), container);
    EXPECT_EQ(bank.error().to_string(), "Packed SoundFont sizes are invalid.");
}

TEST(PackedBank, MetadataMustInflateToItsExactLength) {
    Fixture f;
    auto corrupt = f.parts;
    // DEFLATE reads bits from the low end: one bit marks the final block, the next two give its
    // type. All ones therefore means type 3 in the very first block.
    corrupt.metadata.assign(16, 0xFF);  // block type 3 does not exist
    EXPECT_EQ(f.load(corrupt), "Could not decode SoundFont metadata: invalid block type");

    auto shorter = f.parts;
    // This stream is valid DEFLATE and inflates without error, so the length comparison alone can
    // reveal the missing bytes.
    Bytes rest(f.sf2.begin(), f.sf2.begin() + f.parts.sample_offset);
    shorter.metadata = bankpack::deflate_raw(rest);  // the tail after the samples is missing
    EXPECT_EQ(f.load(shorter), "Decoded SoundFont metadata length differs.");

    auto truncated = f.parts;
    // A stream that stops halfway is reported as a wrong length, not as a decoding error.
    truncated.metadata.resize(truncated.metadata.size() / 2);
    EXPECT_EQ(f.load(truncated), "Decoded SoundFont metadata length differs.");
}

TEST(PackedBank, SampleTrackMustMatchTheDeclaredMonoLength) {
    Fixture f;
    std::vector<std::int32_t> fewer = f.samples, more = f.samples, stereo;
    fewer.pop_back();
    more.push_back(0);
    // Interleaves two equal channels. Each channel has the declared number of samples, so it is
    // the second channel that makes the track too long for mono.
    for (std::int32_t s : f.samples) stereo.insert(stereo.end(), {s, s});
    std::vector<std::int32_t> wide;
    // Scales 16-bit values to the 24-bit range: -32768 * 256 = -8388608, the smallest 24-bit
    // value, so every sample still fits the encoder's format.
    for (std::int32_t s : f.samples) wide.push_back(s * 256);

    auto garbage = f.parts;
    garbage.track.assign(100, 0x55);
    auto empty = f.parts;
    empty.track.clear();

    const struct {
        const char* what;
        bankpack::ContainerParts parts;
        const char* text;
    } cases[] = {
        {"one sample too few", f.with_track(fewer), "The decoded SoundFont has too few samples."},
        {"one sample too many", f.with_track(more),
         "Packed SoundFont exceeds its declared mono sample length."},
        {"stereo", f.with_track(stereo, {.channels = 2}),
         "Packed SoundFont exceeds its declared mono sample length."},
        {"24-bit", f.with_track(wide, {.bits_per_sample = 24}),
         "Packed SoundFont samples must be 16-bit."},
        {"not FLAC", garbage, "Packed SoundFont is missing its sample track."},
        {"no track", empty, "Packed SoundFont is missing its sample track."},
    };
    for (const auto& c : cases) EXPECT_EQ(f.load(c.parts), c.text) << c.what;

    // The track is cut inside its last frame: the reader meets the end early.
    auto cut = f.parts;
    cut.track.resize(cut.track.size() - 10);
    EXPECT_EQ(f.load(cut), "The decoded SoundFont has too few samples.");

    // A damaged frame inside the track fails with the decoder's own text.
    auto damaged = f.parts;
    // Flips one bit halfway through the track. The test compares the start of the message, since
    // the rest depends on which decoder status the damage produces.
    damaged.track[damaged.track.size() / 2] ^= 0x10;
    EXPECT_EQ(f.load(damaged).rfind("FLAC__STREAM_DECODER_ERROR_STATUS_", 0), 0u)
        << f.load(damaged);
}

TEST(PackedBank, RebuiltFileMustMatchItsDigest) {
    Fixture f;
    const Bytes container = bankpack::assemble_container(f.parts);
    // The container's own digest is correct here, so unpacking runs to its end and the comparison
    // with the rebuilt file is what fails.
    auto rebuilt = player::unpack_sound_bank(container, base::sha256_hex(container), f.sf2.size(),
                                             std::string(64, '0'));
    EXPECT_EQ(rebuilt.error().to_string(), "Reconstructed SoundFont checksum differs.");
    // Digests compare as lowercase text.
    std::string upper = base::sha256_hex(f.sf2);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    rebuilt =
        player::unpack_sound_bank(container, base::sha256_hex(container), f.sf2.size(), upper);
    EXPECT_EQ(rebuilt.error().to_string(), "Reconstructed SoundFont checksum differs.");
}

TEST(PackedBank, ReservationFailureIsReported) {
    Fixture f;
    const Bytes container = bankpack::assemble_container(f.parts);
    // Stands in for the memory reservation: returning false means the bytes could not be had. The
    // 20,000 limit must lie between the metadata's size and the rebuilt file's size, so a larger
    // test font may require a new limit.
    auto fail_large = [](std::vector<std::uint8_t>& buffer, std::uint64_t bytes) {
        if (bytes > 20'000) return false;  // the rebuilt file, not the metadata
        buffer.reserve(bytes);
        return true;
    };
    auto rebuilt = player::unpack_sound_bank_with(
        container, base::sha256_hex(container), f.sf2.size(), base::sha256_hex(f.sf2), fail_large);
    ASSERT_FALSE(rebuilt);
    EXPECT_EQ(rebuilt.error().to_string(), "Not enough memory to prepare the SoundFont.");
    // Refuses the first request too, so the metadata buffer's failure must give the same message.
    auto fail_all = [](std::vector<std::uint8_t>&, std::uint64_t) { return false; };
    rebuilt = player::unpack_sound_bank_with(container, base::sha256_hex(container), f.sf2.size(),
                                             base::sha256_hex(f.sf2), fail_all);
    EXPECT_EQ(rebuilt.error().to_string(), "Not enough memory to prepare the SoundFont.");
}

TEST(PackedBank, BankLevelChecks) {
    // A kit bank without program 3.
    Fixture f;
    // Program 3 is still in the font, but under bank 0 instead of 128, so a search by program
    // number alone would wrongly find it.
    f.sf2 = kit_font({{128, 0}, {128, 1}, {128, 2}, {0, 3}});
    f.parts = *bankpack::container_parts(f.sf2);
    EXPECT_EQ(f.load(f.parts), "A required recording is missing from the Drums bank");

    // The parser's text passes through unchanged.
    bankpack::SoundFont no_presets = bankpack::make_test_font(std::array{bankpack::PresetSpec{}});
    // The font is built with one preset and then emptied, which leaves the rest of its content in
    // place.
    no_presets.presets.clear();
    f.sf2 = bankpack::write_sf2(no_presets);
    f.parts = *bankpack::container_parts(f.sf2);
    EXPECT_EQ(f.load(f.parts), "invalid input: SoundFont bank has no playable presets or samples");

    // The guitar bank's size is checked before any digest.
    const Bytes guitar(6'561'631, 0);
    EXPECT_EQ(player::load_packed_bank(player::kGuitarBank, guitar).error().to_string(),
              "The offline guitar bank failed its packed size/integrity check.");
    EXPECT_EQ(player::load_packed_bank(3, guitar).error().to_string(), "Unknown sound bank 3");
}

TEST(SoundBankCells, BanksWithoutRecordingsKeepTheirError) {
    // The second round checks that a failed request gives the same error when it is repeated.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(player::get_sound_bank(player::kBassBank).error().to_string(),
                  "Recordings unavailable for Bass");
        EXPECT_EQ(player::get_sound_bank(player::kGuitarBank).error().to_string(),
                  "Recordings unavailable for Guitar");
    }
    EXPECT_EQ(player::get_sound_bank(7).error().to_string(), "Unknown sound bank 7");
}

}  // namespace
