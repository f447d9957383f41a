/*
 * Checks `sha256_hex` against the well-known SHA-256 answers for the empty message and "abc",
 * which also fixes the output as 64 lowercase hex digits.
 */
#include "base/digest.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

TEST(Digest, Sha256KnownAnswers) {
    EXPECT_EQ(base::sha256_hex({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    constexpr std::string_view abc = "abc";
    const std::vector<std::uint8_t> bytes(abc.begin(), abc.end());
    EXPECT_EQ(base::sha256_hex(bytes),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
