#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/color.hpp"

namespace gui {

// A texture as the renderer knows it: kind 0 for the textures managed here
// (the font atlas is number 0), kind 1 for textures a renderer owns itself.
struct TextureId {
    std::uint8_t kind = 0;
    std::uint64_t number = 0;
    static constexpr TextureId managed(std::uint64_t number) { return {0, number}; }
    static constexpr TextureId user(std::uint64_t number) { return {1, number}; }
    friend auto operator<=>(const TextureId&, const TextureId&) = default;
};

inline constexpr TextureId kFontTexture = TextureId::managed(0);

// Four option bytes: the first selects the filter (0 nearest, 1 linear), the
// third the wrap mode (0 clamp, 1 repeat, 2 mirrored repeat); the other two
// are carried along.
struct TextureOptions {
    std::array<std::uint8_t, 4> bytes{1, 1, 0, 0};
    static constexpr TextureOptions linear() { return {{1, 1, 0, 0}}; }
    static constexpr TextureOptions nearest() { return {{0, 0, 0, 0}}; }
    friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// Premultiplied RGBA pixels, row-major.
struct ColorImage {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Color32> pixels;
    friend bool operator==(const ColorImage&, const ColorImage&) = default;
};

// One texture update: a whole image (no position) or a patch at (x, y).
struct ImageDelta {
    ColorImage image;
    TextureOptions options;
    std::optional<std::array<std::uint64_t, 2>> pos;
    friend bool operator==(const ImageDelta&, const ImageDelta&) = default;
};

struct TexturesDelta {
    std::vector<std::pair<TextureId, ImageDelta>> set;
    std::vector<TextureId> free;
    bool empty() const { return set.empty() && free.empty(); }
};

class TextureManager;

// A shared handle of a named texture: the texture is freed (its identifier
// goes to the next frame's free list) when its last handle goes, on any
// thread.
class TextureHandle {
  public:
    TextureHandle() = default;
    TextureId id() const;
    const std::string& name() const;
    std::array<std::uint64_t, 2> size() const;
    // Replaces the whole image.
    void set(ColorImage image, TextureOptions options);
    // Writes a patch at (x, y); it must lie inside the texture (a patch that
    // does not is dropped).
    void set_partial(std::array<std::uint64_t, 2> pos, ColorImage image, TextureOptions options);
    explicit operator bool() const { return entry_ != nullptr; }

  private:
    friend class TextureManager;
    struct Entry;
    explicit TextureHandle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// Hands out managed texture identifiers and collects the updates and frees
// of a frame. Safe from any thread.
class TextureManager {
  public:
    TextureManager();
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    TextureHandle load(std::string name, ColorImage image, TextureOptions options);
    // A texture under a fixed identifier (the font atlas).
    TextureHandle load_with_id(TextureId id, std::string name, ColorImage image,
                               TextureOptions options);
    // The updates and frees since the last call.
    TexturesDelta take_delta();
    // Every live texture is sent whole with the next delta (after the
    // renderer's copies can no longer be trusted).
    void resend_all();
    std::size_t live_count() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace gui
