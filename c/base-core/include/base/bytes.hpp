#pragma once
// Little-endian integers and RIFF chunks, as file readers find them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace base {

// The little-endian integer at `p` (2 or 4 bytes, which the caller has checked).
constexpr std::uint16_t read_le16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t read_le32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One chunk: a four-byte id and its data (without the pad byte).
struct RiffChunk {
    std::string_view id;
    std::span<const std::uint8_t> data;

    // For a LIST chunk: whether its type (the first four data bytes) is `type`.
    bool is_list(std::string_view type) const noexcept {
        return id == "LIST" && data.size() >= 4 &&
               std::string_view(reinterpret_cast<const char*>(data.data()), 4) == type;
    }
    // For a LIST chunk: the chunks it holds, after its type.
    std::span<const std::uint8_t> list_body() const noexcept {
        return data.size() >= 4 ? data.subspan(4) : std::span<const std::uint8_t>();
    }
};

// Walks the chunks of a RIFF body in order: each an id, a 32-bit
// little-endian size, the data and a pad byte after odd sizes. A chunk whose
// size runs past the body ends the walk as malformed; fewer than 8 bytes left
// end it normally.
class RiffWalk {
  public:
    explicit RiffWalk(std::span<const std::uint8_t> body) noexcept : body_(body) {}

    std::optional<RiffChunk> next() noexcept {
        if (malformed_ || at_ + 8 > body_.size()) return std::nullopt;
        const std::uint32_t size = read_le32(body_.data() + at_ + 4);
        if (size > body_.size() - at_ - 8) {
            malformed_ = true;
            return std::nullopt;
        }
        const RiffChunk chunk{
            std::string_view(reinterpret_cast<const char*>(body_.data() + at_), 4),
            body_.subspan(at_ + 8, size)};
        at_ += 8 + static_cast<std::size_t>(size) + (size & 1U);
        return chunk;
    }
    // True once a chunk ran past the body.
    bool malformed() const noexcept { return malformed_; }
    // Offset of the next chunk in the body.
    std::size_t offset() const noexcept { return at_; }

  private:
    std::span<const std::uint8_t> body_;
    std::size_t at_ = 0;
    bool malformed_ = false;
};

}  // namespace base
