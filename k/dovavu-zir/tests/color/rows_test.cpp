// Row compositing at every pixel level: the byte arithmetic, the examples, and
// bit-identical output across levels for random rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../levels.hpp"
#include "base/digest.hpp"
#include "base/mix.hpp"
#include "base/numeric.hpp"
#include "dovavu_zir/surface/buffer.hpp"
#include "golden/golden.hpp"

namespace dovavu_zir {
namespace {

using testing::for_each_level;

// Packs c0 into the lowest byte and alpha into the highest, so px(1, 2, 3, 4) is 0x04030201.
// Arguments must not exceed 255, or they spill into the next channel.
constexpr std::uint32_t px(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t a) {
    return c0 | (c1 << 8) | (c2 << 16) | (a << 24);
}

std::uint32_t ch(std::uint32_t p, int c) {
    return (p >> (8 * c)) & 0xFFu;
}

// a·b / 255 to the nearest integer (no exact halves occur for bytes).
std::uint32_t nearest_product(std::uint32_t a, std::uint32_t b) {
    // a·b / 255 equals 2ab / 510, and adding 255, half the divisor, turns truncation into
    // rounding. For 1 and 127 this is 509 / 510 = 0, for 1 and 128 it is 511 / 510 = 1.
    return (2 * a * b + 255) / 510;
}

// Reference for source over destination with premultiplied colour: each channel, alpha included,
// is the source plus the destination scaled by 255 minus the source alpha.
std::uint32_t ref_over(std::uint32_t s, std::uint32_t d) {
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t v = ch(s, c) + nearest_product(ch(d, c), 255 - ch(s, 3));
        // A source channel may exceed its own alpha, so the sum can pass 255: 10 with alpha 0 over
        // 250 is 260. Without the limit the excess would be shifted into the next channel.
        out |= std::min(v, 255u) << (8 * c);
    }
    return out;
}

// Alpha is multiplied like the colour channels, so a translucent tint lowers the coverage of the
// source as well.
std::uint32_t ref_tint(std::uint32_t t, std::uint32_t s) {
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= nearest_product(ch(t, c), ch(s, c)) << (8 * c);
    return out;
}

std::uint32_t byte_of(float c) {
    // fmax returns its other operand when one is NaN, so NaN turns into 0 here, before the upper
    // bound is applied.
    const float clamped = std::fmin(std::fmax(c, 0.0f), 1.0f);
    return base::sat_cast<std::uint32_t>(clamped * 255.0f + 0.5f);
}

// The gradient rule pixel by pixel; returns the colour after the last pixel.
Gradient ref_gradient(std::uint32_t tint, Gradient g, std::vector<std::uint32_t>& dst) {
    for (std::uint32_t& d : dst) {
        std::uint32_t bytes = 0;
        for (int c = 0; c < 4; ++c) bytes |= byte_of(g.color[c]) << (8 * c);
        d = ref_over(ref_tint(tint, bytes), d);
        // The step is added after the last pixel too, so the returned colour is that of the pixel
        // that would follow the row. Repeated addition is part of the rule: start + i * step can
        // round differently, and the tests compare these floats for exact equality.
        for (int c = 0; c < 4; ++c) g.color[c] = g.color[c] + g.step[c];
    }
    return g;
}

// Seeded draws through the shared SplitMix64 finalizer.
struct Draws {
    std::uint64_t seed;
    std::uint64_t index = 0;
    // Each value depends on just the seed and a counter, so two Draws built from one seed give the
    // same sequence for the same calls.
    std::uint64_t next() { return base::mix(seed + (index++) * base::kGolden); }
    // n must not be 0, since the remainder would be undefined.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    float unit() { return static_cast<float>(base::unit_from_bits(next())); }

    // Pixels of every kind the loops treat apart: zero, opaque, alpha 0 with
    // colour, premultiplied, and channels above alpha (sums saturate).
    std::uint32_t pixel() {
        const std::uint32_t bits = static_cast<std::uint32_t>(next());
        // The kind takes a second draw, so a pixel uses two draws whatever the outcome. Kinds 4
        // and 5 both fall to the default, which keeps the raw word and may hold channels above
        // alpha.
        switch (below(6)) {
            case 0:
                return 0;
            case 1:
                return bits | 0xFF000000u;
            case 2:
                return bits & 0x00FFFFFFu;
            case 3: {
                const std::uint32_t a = bits >> 24;
                // The division truncates, so a channel cannot exceed alpha: 200 with alpha 128
                // gives 25600 / 255 = 100.
                return px(ch(bits, 0) * a / 255, ch(bits, 1) * a / 255, ch(bits, 2) * a / 255, a);
            }
            default:
                return bits;
        }
    }
    std::vector<std::uint32_t> row(std::size_t n) {
        std::vector<std::uint32_t> r(n);
        for (auto& p : r) p = pixel();
        return r;
    }
    Gradient gradient(std::size_t n) {
        Gradient g;
        for (int c = 0; c < 4; ++c) {
            // A draw of 0 gives -0.3 and a draw close to 1 gives almost 1.3, so some gradients
            // start outside the range that a byte can hold.
            g.color[c] = unit() * 1.6f - 0.3f;
            // Spans that run out of 0..1 on the way, as near triangle edges.
            g.step[c] = (unit() * 1.4f - 0.7f) / static_cast<float>(n + 1);
        }
        return g;
    }
};

TEST(Mul255Test, KnownValuesAndEveryBytePairRoundToNearest) {
    // Compiles only while mul255 can be evaluated at compile time.
    static_assert(mul255(255, 255) == 255);
    EXPECT_EQ(mul255(255, 255), 255);
    EXPECT_EQ(mul255(128, 255), 128);
    EXPECT_EQ(mul255(1, 128), 1);
    EXPECT_EQ(mul255(1, 127), 0);
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            ASSERT_EQ(mul255(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)),
                      nearest_product(a, b))
                << a << " " << b;
        }
    }
}

TEST(RowLevelsTest, WideProductsEqualScalarMul255ForEveryBytePair) {
    for_each_level([](PixelLevel level) {
        // over_row: colour 0 with alpha 255 − b scales each destination channel by b.
        std::vector<std::uint32_t> dst(256);
        // A row holds each byte value k once, and the outer loops run b through 0 to 255, which
        // makes 65536 pairs for each routine.
        std::vector<std::uint32_t> src(256);
        for (std::uint32_t b = 0; b < 256; ++b) {
            for (std::uint32_t k = 0; k < 256; ++k) {
                // Channel 1 falls while channels 0 and 2 rise. As k never equals 255 - k,
                // neighbouring channels hold different values in each pixel.
                dst[k] = px(k, 255 - k, k, 0);
                src[k] = px(0, 0, 0, 255 - b);
            }
            over_row(level, src, dst);
            for (std::uint32_t k = 0; k < 256; ++k) {
                const auto a = static_cast<std::uint8_t>(k);
                ASSERT_EQ(ch(dst[k], 0), mul255(a, static_cast<std::uint8_t>(b))) << k << " " << b;
                ASSERT_EQ(ch(dst[k], 1),
                          mul255(static_cast<std::uint8_t>(255 - k), static_cast<std::uint8_t>(b)));
            }
        }
        // tint_over_row onto transparent pixels leaves the tinted source.
        for (std::uint32_t b = 0; b < 256; ++b) {
            for (std::uint32_t k = 0; k < 256; ++k) src[k] = px(k, k, 255 - k, k);
            // The previous pass left its result in dst. With a source alpha below 255 part of it
            // would remain in the sum, so the row is cleared for each b.
            std::fill(dst.begin(), dst.end(), 0u);
            tint_over_row(level, src, px(b, b, b, b), dst);
            for (std::uint32_t k = 0; k < 256; ++k) {
                const auto t = static_cast<std::uint8_t>(b);
                const auto v = static_cast<std::uint8_t>(k);
                ASSERT_EQ(dst[k], px(mul255(t, v), mul255(t, v),
                                     mul255(t, static_cast<std::uint8_t>(255 - k)), mul255(t, v)))
                    << k << " " << b;
            }
        }
        // gradient_over_row: a constant colour k / 255 tinted by b.
        for (std::uint32_t b = 0; b < 256; ++b) {
            for (std::uint32_t k = 0; k < 256; ++k) {
                // The rounding error of k / 255 is far smaller than the 0.5 added during
                // conversion, so the colour comes back as byte k.
                const float c = static_cast<float>(k) / 255.0f;
                Gradient g{{c, c, c, c}, {0.0f, 0.0f, 0.0f, 0.0f}};
                // With a zero step the five pixels must be equal, and a zeroed destination leaves
                // only the tinted colour.
                std::vector<std::uint32_t> row(5, 0u);
                gradient_over_row(level, px(b, b, b, b), g, row);
                const std::uint32_t m =
                    mul255(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(k));
                for (const std::uint32_t p : row) ASSERT_EQ(p, px(m, m, m, m)) << k << " " << b;
            }
        }
    });
}

TEST(RowLevelsTest, OverRowExamplesAtEveryStepWidth) {
    struct Case {
        std::uint32_t source;
        std::uint32_t destination;
        std::uint32_t expected;
    };
    // In the first case 255 is scaled by 255 - 128 to 127, and alpha becomes 128 + 127 = 255. In
    // the second, alpha 0 keeps the destination whole and 250 + 10 stops at 255. The opaque
    // sources replace what lies below, and a zero source changes nothing.
    const Case cases[] = {
        {px(0, 0, 0, 128), px(255, 255, 255, 255), px(127, 127, 127, 255)},
        {px(10, 0, 0, 0), px(250, 250, 250, 255), px(255, 250, 250, 255)},
        {px(20, 30, 40, 255), px(1, 2, 3, 4), px(20, 30, 40, 255)},
        {px(20, 30, 40, 255), 0u, px(20, 30, 40, 255)},
        {0u, px(9, 8, 7, 6), px(9, 8, 7, 6)},
    };
    for_each_level([&](PixelLevel level) {
        for (const Case& c : cases) {
            // Lengths 1 to 9 include one less than, exactly and one more than a block of 2, 4 or 8
            // pixels, so both whole blocks and leftovers are checked.
            for (std::size_t n = 1; n <= 9; ++n) {
                const std::vector<std::uint32_t> src(n, c.source);
                std::vector<std::uint32_t> dst(n, c.destination);
                over_row(level, src, dst);
                for (const std::uint32_t p : dst) ASSERT_EQ(p, c.expected) << "length " << n;
            }
        }
        // The cases side by side in one row.
        std::vector<std::uint32_t> src;
        std::vector<std::uint32_t> dst;
        // Five cases repeated three times make 15 pixels. Since five is odd, each case lands on
        // both even and odd positions, next to pixels of other kinds, where the uniform rows above
        // have equal neighbours.
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (const Case& c : cases) {
                src.push_back(c.source);
                dst.push_back(c.destination);
            }
        }
        over_row(level, src, dst);
        for (std::size_t i = 0; i < dst.size(); ++i) {
            EXPECT_EQ(dst[i], cases[i % std::size(cases)].expected) << "pixel " << i;
        }
    });
}

TEST(RowLevelsTest, GradientWritesRoundedClampedBytesAndKeepsTheColour) {
    for_each_level([](PixelLevel level) {
        const Gradient start{{1.2f, -0.1f, 0.5f, 1.0f}, {0.01f, 0.02f, -0.03f, 0.0f}};
        for (std::size_t n = 1; n <= 9; ++n) {
            Gradient g = start;
            std::vector<std::uint32_t> row(n, px(7, 7, 7, 7));
            gradient_over_row(level, 0xFFFFFFFFu, g, row);
            // 1.2 is clamped to 255, -0.1 to 0, and 0.5 gives 127.5 + 0.5 = 128. Alpha 1.0 hides
            // the old value of 7 completely.
            EXPECT_EQ(row[0], px(255, 0, 128, 255)) << "length " << n;
            // The colour after the last pixel: one float addition per pixel.
            std::array<float, 4> expected = start.color;
            // The kept colour is not clamped: channel 0 goes from 1.2 to about 1.21 after one
            // pixel, though its byte stays 255. Clamping the stored colour would change where a
            // falling channel re-enters the range.
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) expected[c] = expected[c] + start.step[c];
            }
            EXPECT_EQ(g.color, expected) << "length " << n;
            EXPECT_EQ(g.step, start.step);
        }
        // Non-finite and out-of-range channels: NaN and below 0 give 0, above 1 gives 255.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Zero steps leave NaN and the infinities as they are, so the six pixels must all convert
        // alike. Only the bytes are compared, as NaN never equals itself.
        Gradient special{{nan, inf, -inf, 1.0000001f}, {0.0f, 0.0f, 0.0f, 0.0f}};
        std::vector<std::uint32_t> row(6, 0u);
        gradient_over_row(level, 0xFFFFFFFFu, special, row);
        for (const std::uint32_t p : row) EXPECT_EQ(p, px(0, 255, 0, 255));
        // The channels become 128, 0 and 1, which on a destination of 100 make 228, 100 and 101.
        // Alpha 0 leaves the destination alpha at 100.
        Gradient halves{{0.5f, -0.0f, 1.0f / 255.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
        row.assign(5, px(100, 100, 100, 100));
        gradient_over_row(level, 0xFFFFFFFFu, halves, row);
        // Alpha 0: the colour is added to the destination with saturation.
        for (const std::uint32_t p : row) EXPECT_EQ(p, px(228, 100, 101, 100));
    });
}

TEST(RowLevelsTest, SplittingAGradientRowContinuesFromTheKeptColour) {
    Draws draws{0x5EED0001};
    const std::size_t n = 19;
    const Gradient start = draws.gradient(n);
    // Setting alpha rules out a tint of 0, with which the row would stay unchanged and the
    // comparison of the pieces would show nothing.
    const std::uint32_t tint = draws.pixel() | 0xFF000000u;
    const std::vector<std::uint32_t> original = draws.row(n);
    for_each_level([&](PixelLevel level) {
        Gradient whole = start;
        std::vector<std::uint32_t> once = original;
        gradient_over_row(level, tint, whole, once);
        // Cuts at 0 and at n make one of the two calls empty, so the test also requires that an
        // empty row leaves the gradient where it was.
        for (std::size_t cut = 0; cut <= n; ++cut) {
            Gradient g = start;
            std::vector<std::uint32_t> pieces = original;
            gradient_over_row(level, tint, g, std::span(pieces).first(cut));
            // Takes g as the first call left it; this is how a caller continues a row in pieces.
            gradient_over_row(level, tint, g, std::span(pieces).subspan(cut));
            ASSERT_EQ(pieces, once) << "cut at " << cut;
            // Exact equality holds only if the colour advances by the same additions wherever the
            // row is cut.
            ASSERT_EQ(g.color, whole.color) << "cut at " << cut;
        }
    });
}

TEST(RowLevelsTest, EveryLevelWritesIdenticalBytesForRandomRows) {
    std::string portable_bytes;
    std::string top_level_bytes;
    for_each_level([&](PixelLevel level) {
        // Created anew for each level, so the levels get the same rows, tints and gradients and
        // their bytes can be compared.
        Draws draws{0xC0FFEE};
        std::string bytes;
        auto keep = [&bytes](const std::vector<std::uint32_t>& row) {
            for (const std::uint32_t p : row) {
                for (int c = 0; c < 4; ++c) bytes.push_back(static_cast<char>(ch(p, c)));
            }
        };
        // The offset depends on n + round, so over four rounds each length runs twice at offset 0
        // and twice at offset 1, with new pixels each time.
        for (int round = 0; round < 4; ++round) {
            for (std::size_t n = 0; n <= 67; ++n) {
                // One pixel of slack in front so the rows start unaligned.
                const std::size_t offset = (n + static_cast<std::size_t>(round)) % 2;
                std::vector<std::uint32_t> src = draws.row(n + offset);
                std::vector<std::uint32_t> dst = draws.row(n + offset);
                const std::uint32_t tint = draws.pixel();
                const Gradient start = draws.gradient(n);
                const std::span<const std::uint32_t> s = std::span(src).subspan(offset);

                std::vector<std::uint32_t> expected(dst.begin() + static_cast<long>(offset),
                                                    dst.end());
                // The reference works one pixel at a time from the original destination; expected
                // holds just the part behind the slack pixel.
                for (std::size_t i = 0; i < n; ++i) expected[i] = ref_over(s[i], expected[i]);
                std::vector<std::uint32_t> out = dst;
                over_row(level, s, std::span(out).subspan(offset));
                ASSERT_EQ(std::vector(out.begin() + static_cast<long>(offset), out.end()), expected)
                    << "over_row, length " << n;
                // Keeps the slack pixel as well, which the assertion above skips, so a write in
                // front of the row would alter the collected bytes.
                keep(out);

                expected.assign(dst.begin() + static_cast<long>(offset), dst.end());
                for (std::size_t i = 0; i < n; ++i) {
                    expected[i] = ref_over(ref_tint(tint, s[i]), expected[i]);
                }
                // Each routine starts again from the untouched destination, so a result does not
                // depend on the routine before it.
                out = dst;
                tint_over_row(level, s, tint, std::span(out).subspan(offset));
                ASSERT_EQ(std::vector(out.begin() + static_cast<long>(offset), out.end()), expected)
                    << "tint_over_row, length " << n;
                keep(out);

                expected.assign(dst.begin() + static_cast<long>(offset), dst.end());
                const Gradient after = ref_gradient(tint, start, expected);
                out = dst;
                // The routine advances the gradient it is given, so it works on a copy and start
                // stays as drawn.
                Gradient g = start;
                gradient_over_row(level, tint, g, std::span(out).subspan(offset));
                ASSERT_EQ(std::vector(out.begin() + static_cast<long>(offset), out.end()), expected)
                    << "gradient_over_row, length " << n;
                ASSERT_EQ(g.color, after.color) << "gradient_over_row, length " << n;
                keep(out);
            }
        }
        if (level == PixelLevel::Portable) {
            portable_bytes = bytes;
        } else {
            // Each level other than Portable overwrites the one before, so the last of them is
            // compared below; earlier ones are held to the reference by the assertions above.
            top_level_bytes = bytes;
        }
    });
    // Where Portable is the only level, nothing was stored and there is nothing to compare.
    if (!top_level_bytes.empty()) {
        EXPECT_EQ(top_level_bytes, portable_bytes);
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(portable_bytes.data());
    // The digest covers the Portable bytes, so it does not depend on which other levels the
    // processor has. The order of draws and of keep calls is part of it: adding, removing or
    // moving one changes the digest, and the golden must be regenerated.
    EXPECT_GOLDEN("k/dovavu-zir/tests/golden/random_rows.txt",
                  "sha256 " + base::sha256_hex({data, portable_bytes.size()}) + "\n");
}

TEST(ChannelByteTest, RoundsHalvesUpAndClampsIntoAByte) {
    struct Case {
        float c;
        int byte;
    };
    // 0.002 and 0.0019 lie on either side of the step from 0 to 1: 0.002 * 255 + 0.5 is 1.01,
    // while 0.0019 * 255 + 0.5 is 0.98. The huge and non-finite values must be clamped before the
    // conversion to an integer.
    const Case cases[] = {{0.5f, 128},
                          {1.0f, 255},
                          {1.2f, 255},
                          {-0.1f, 0},
                          {0.0f, 0},
                          {0.002f, 1},
                          {0.0019f, 0},
                          {100.0f / 255.0f, 100},
                          {-1e30f, 0},
                          {1e30f, 255},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 255}};
    for (const Case& c : cases) EXPECT_EQ(channel_byte(c.c), c.byte) << c.c;
}

// The constant-colour composite against the rule, for colours of every alpha
// class, runs of 0 to 17 pixels at every alignment.
TEST(RowLevelsTest, SolidOverRowFollowsTheRuleAtEveryStepWidth) {
    for_each_level([](PixelLevel level) {
        Draws draws{0x50110};
        // Alpha 1 and 254 stand next to the extremes 0 and 255, so a shortcut meant for an extreme
        // but taken one step too early would give a wrong pixel.
        std::vector<std::uint32_t> colors{0u,
                                          px(10, 0, 0, 0),
                                          px(255, 255, 255, 0),
                                          px(20, 30, 40, 255),
                                          px(100, 50, 0, 128),
                                          px(1, 2, 3, 1),
                                          px(250, 250, 250, 254)};
        for (int i = 0; i < 16; ++i) colors.push_back(draws.pixel());
        for (const std::uint32_t color : colors) {
            for (std::size_t n = 0; n <= 17; ++n) {
                for (std::size_t offset = 0; offset < 4; ++offset) {
                    // offset pixels in front and two behind surround the run. They must come out
                    // unchanged, which catches writes beyond either end, also for a run of length
                    // 0.
                    const std::vector<std::uint32_t> before = draws.row(n + offset + 2);
                    std::vector<std::uint32_t> out = before;
                    solid_over_row(level, color, std::span(out).subspan(offset, n));
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        const bool inside = i >= offset && i < offset + n;
                        ASSERT_EQ(out[i], inside ? ref_over(color, before[i]) : before[i])
                            << "colour " << std::hex << color << std::dec << " length " << n
                            << " offset " << offset << " pixel " << i;
                    }
                }
            }
        }
        // Alpha 0 adds with saturation; colour 0 leaves the row as it was.
        std::vector<std::uint32_t> row(9, px(200, 10, 0, 40));
        // 200 + 100 stops at 255, 10 + 10 makes 20, and alpha stays 40 because the source adds 0
        // to it.
        solid_over_row(level, px(100, 10, 0, 0), row);
        EXPECT_EQ(row, std::vector<std::uint32_t>(9, px(255, 20, 0, 40)));
        solid_over_row(level, 0u, row);
        EXPECT_EQ(row, std::vector<std::uint32_t>(9, px(255, 20, 0, 40)));
    });
}

using RowLevelsDeathTest = ::testing::Test;

TEST(RowLevelsDeathTest, RowsOfDifferentLengthsStop) {
    const std::vector<std::uint32_t> src(5, 0u);
    std::vector<std::uint32_t> dst(4, 0u);
    // EXPECT_DEATH runs its statement in a child process, so this process goes on and the same
    // rows serve both calls at each level.
    for_each_level([&](PixelLevel level) {
        EXPECT_DEATH(over_row(level, src, dst),
                     "row lengths differ: 5 source pixels, 4 destination pixels");
        EXPECT_DEATH(tint_over_row(level, src, 0xFFFFFFFFu, dst),
                     "row lengths differ: 5 source pixels, 4 destination pixels");
    });
}

}  // namespace
}  // namespace dovavu_zir
