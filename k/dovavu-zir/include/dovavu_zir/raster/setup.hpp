#pragma once
// Exact triangle setup and per-row coverage.
//
// Positions are quantised to a sub-pixel unit S (fine 1/256, coarse 1/4 of a
// pixel) and everything after that is exact integer arithmetic. Coverage is
// point sampling at pixel centres; a centre exactly on a left or top edge is
// outside, one exactly on a right or bottom edge is inside, so two positively
// wound triangles that share an edge cover each centre on it exactly once.
#include <array>
#include <cstdint>
#include <optional>

namespace dovavu_zir {

// Sub-pixel precision family: Fine quantises to 1/256 pixel, Coarse to 1/4.
enum class Precision : std::uint8_t { Fine, Coarse };

// Sub-pixel units per pixel of a family.
constexpr std::int64_t subpixel_scale(Precision family) {
    return family == Precision::Fine ? 256 : 4;
}

// Half-open pixel bounds: columns x0..x1-1, rows y0..y1-1.
struct ClipBox {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
    bool operator==(const ClipBox&) const = default;
};

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Four float channels (byte / 255) in the byte order of the colour word.
using ColorF = std::array<float, 4>;

// One triangle as the mesh dispatch hands it to a span writer or a rectangle
// routine. Colour words are premultiplied, alpha in the high byte.
struct ShadedTriangle {
    ClipBox clip;
    std::array<ColorF, 3> colors{};
    // The constant texel / 255, 1.0 everywhere unless a constant texel was sampled.
    ColorF texel_color{1.0f, 1.0f, 1.0f, 1.0f};
    // The first vertex colour / 255 when the three are equal, otherwise 1.0.
    ColorF flat_color{1.0f, 1.0f, 1.0f, 1.0f};
    // Pixel space, translation added.
    std::array<Vec2, 3> positions{};
    std::array<Vec2, 3> tex_coords{};
    // Bounds of the three positions.
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    std::uint32_t texel_word = 0xFFFFFFFFu;
    std::uint32_t flat_word = 0xFFFFFFFFu;
    std::uint32_t combined_word = 0xFFFFFFFFu;
};

// One edge from vertex Pj to Pk in sub-pixel units. Its value at sample
// (sx + S·i, sy + S·j) is c + a·i + b·j, positive on the inner side.
struct EdgeFunction {
    std::int64_t a = 0;    // S·(Yj − Yk), per pixel to the right
    std::int64_t b = 0;    // S·(Xk − Xj), per row down
    std::int64_t c = 0;    // value at the centre of pixel (xmin, ymin)
    std::int8_t bias = 0;  // −1 on left and top edges, else 0
    bool operator==(const EdgeFunction&) const = default;
};

// A triangle ready for the row walk. Edge 0 runs from P1 to P2, edge 1 from
// P2 to P0 and edge 2 from P0 to P1; edge i's value over the doubled area is
// the barycentric weight of vertex i. The setup guarantees that no value the
// walk reaches (bias included) leaves the signed 64-bit range.
struct TriangleSetup {
    std::int64_t xmin = 0;  // pixel box, half-open, inside the clip box
    std::int64_t ymin = 0;
    std::int64_t xmax = 0;
    std::int64_t ymax = 0;
    float inverse_area = 0.0f;  // 1 / doubled area in sub-pixel units squared
    std::array<EdgeFunction, 3> edges{};
};

// The covered columns of one row, half-open, counted from xmin.
struct RowSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const RowSpan&) const = default;
};

// The setup of P0, P1, P2 (pixel space) in `family`, clipped to `clip`, or
// none when the triangle draws nothing: a non-finite or too large coordinate,
// zero or negative doubled area, an empty pixel box, or an edge quantity that
// would leave 64 bits.
std::optional<TriangleSetup> setup_triangle(Precision family, const ClipBox& clip, Vec2 p0, Vec2 p1,
                                            Vec2 p2);

// Exact division of an unsigned 64-bit value by a fixed divisor through a
// multiply-high by a 128-bit magic number, or a shift for a power of two.
class ExactDivisor {
  public:
    // `divisor` 0 is taken as 1.
    explicit ExactDivisor(std::uint64_t divisor = 1);
    std::uint64_t divisor() const { return divisor_; }
    // floor(n / divisor), exactly, for every n.
    std::uint64_t divide(std::uint64_t n) const {
        if (shift_ >= 0) return n >> shift_;
        __extension__ using u128 = unsigned __int128;
        const u128 high = static_cast<u128>(n) * magic_high_;
        const u128 low = static_cast<u128>(n) * magic_low_;
        return static_cast<std::uint64_t>((high + (low >> 64)) >> 64);
    }

  private:
    std::uint64_t divisor_ = 1;
    std::uint64_t magic_high_ = 0;
    std::uint64_t magic_low_ = 0;
    int shift_ = 0;  // −1 when the magic number is used
};

// The three divisors |A| of a setup's edges (0 taken as 1), prepared once per
// triangle.
using EdgeDivisors = std::array<ExactDivisor, 3>;
EdgeDivisors edge_divisors(const TriangleSetup& setup);

// The covered columns of one row: `values` are the three edge values at the
// row's first sample with their biases added, `steps` the three x steps A,
// `width` the box width xmax − xmin (below 0 counts as 0) and `divisors` the
// prepared |A|. None when no column is covered.
std::optional<RowSpan> solve_row_span(const std::array<std::int64_t, 3>& values,
                                      const std::array<std::int64_t, 3>& steps, std::int64_t width,
                                      const EdgeDivisors& divisors);

}  // namespace dovavu_zir
