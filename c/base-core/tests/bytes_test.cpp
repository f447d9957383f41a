/*
 * Tests little-endian reads and the walk over RIFF chunks, each made of a four-byte id, a
 * four-byte size and its data. Small builders assemble the bodies, and `walk_all` turns a walk
 * into one string that shows ids and sizes in order.
 */
#include "base/bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LittleEndian, LowByteFirst) {
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0xF4};
    EXPECT_EQ(base::read_le16(bytes), 0x0201u);
    EXPECT_EQ(base::read_le16(bytes + 2), 0xF403u);
    EXPECT_EQ(base::read_le32(bytes), 0xF4030201u);
}

// `declared` is written as given and never checked against `data`, so a test can build a chunk
// whose size field lies or whose data already holds the pad byte.
std::vector<std::uint8_t> chunk(std::string_view id, std::vector<std::uint8_t> data,
                                std::uint32_t declared) {
    std::vector<std::uint8_t> out(id.begin(), id.end());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A null `malformed` means the caller does not want the flag.
std::string walk_all(std::span<const std::uint8_t> body, bool* malformed = nullptr) {
    base::RiffWalk walk(body);
    std::string out;
    while (const auto c = walk.next()) {
        out += std::string(c->id) + ":" + std::to_string(c->data.size()) + " ";
    }
    // The flag is read once `next` has returned nothing, since that result alone does not tell a
    // clean end from a broken chunk.
    if (malformed != nullptr) *malformed = walk.malformed();
    return out;
}

TEST(RiffWalk, ChunksWithPadBytesAndLists) {
    // An odd-sized chunk is followed by one pad byte.
    const auto body = join({chunk("abcd", {1, 2, 3, 0}, 3),
                            chunk("LIST", {'p', 'd', 't', 'a', 9}, 5),
                            {0},
                            chunk("efgh", {}, 0)});
    // Starts out true so that the check below proves the walk reported false.
    bool malformed = true;
    EXPECT_EQ(walk_all(body, &malformed), "abcd:3 LIST:5 efgh:0 ");
    EXPECT_FALSE(malformed);

    base::RiffWalk walk(body);
    walk.next();
    const auto list = walk.next();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->is_list("pdta"));
    EXPECT_FALSE(list->is_list("sdta"));
    // The LIST data is five bytes, and the four of the list type "pdta" are not part of the body,
    // which leaves the 9.
    ASSERT_EQ(list->list_body().size(), 1u);
    EXPECT_EQ(list->list_body()[0], 9);
    // An empty LIST has no room for a list type, and a matching type under another id does not
    // count either.
    EXPECT_FALSE((base::RiffChunk{"LIST", {}}).is_list("pdta"));
    EXPECT_FALSE((base::RiffChunk{"JUNK", list->data}).is_list("pdta"));
}

TEST(RiffWalk, ASizePastTheEndIsMalformedAShortTailIsNot) {
    bool malformed = false;
    // Declares 5 bytes with 4 left.
    EXPECT_EQ(walk_all(join({chunk("abcd", {}, 0), chunk("efgh", {1, 2, 3, 4}, 5)}), &malformed),
              "abcd:0 ");
    EXPECT_TRUE(malformed);
    // Exactly to the end, no pad byte after an odd size at the end.
    EXPECT_EQ(walk_all(chunk("efgh", {1, 2, 3}, 3), &malformed), "efgh:3 ");
    EXPECT_FALSE(malformed);
    // Seven bytes left: not a chunk header, the walk just ends.
    EXPECT_EQ(walk_all(join({chunk("abcd", {}, 0), {'e', 'f', 'g', 'h', 0, 0, 0}}), &malformed),
              "abcd:0 ");
    EXPECT_FALSE(malformed);
    // A size near 2^32 does not wrap around.
    EXPECT_EQ(walk_all(chunk("abcd", {1}, 0xFFFFFFFFu), &malformed), "");
    EXPECT_TRUE(malformed);
}

}  // namespace
