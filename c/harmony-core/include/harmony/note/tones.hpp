/*
 * Keeps the tones in a fixed array beside a count, so a list can be built at compile time and read
 * without heap storage. The constructor fills both members, and the iterators, span, search and
 * comparison stop at the count, so the zeros left in unused slots are not taken for root tones.
 */
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <vector>

namespace harmony {

// A short fixed list of semitones above a chord root (at most seven), so the
// built-in tables are plain constant data.
class ToneList {
  public:
    static constexpr std::size_t kCapacity = 7;

    constexpr ToneList() = default;
    constexpr ToneList(std::initializer_list<std::uint8_t> tones) {
        for (const std::uint8_t tone : tones) {
            if (size_ == kCapacity) std::abort();  // a compile error in the constant tables
            tones_[size_++] = tone;
        }
    }

    constexpr const std::uint8_t* begin() const noexcept { return tones_.data(); }
    constexpr const std::uint8_t* end() const noexcept { return tones_.data() + size_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    // Requires i below size(); there is no check, and a larger i still inside the array reads a
    // filler 0.
    constexpr std::uint8_t operator[](std::size_t i) const noexcept { return tones_[i]; }
    // The view borrows the list's own array, so it must not outlive the list.
    constexpr std::span<const std::uint8_t> span() const noexcept { return {begin(), size_}; }

    constexpr bool contains(std::uint8_t tone) const noexcept {
        for (const std::uint8_t t : *this) {
            if (t == tone) return true;
        }
        return false;
    }

    std::vector<std::uint8_t> to_vector() const { return {begin(), end()}; }

    // Order and length both count: {0, 4, 7} differs from {0, 4, 7, 10} at the size test, before
    // any tone is compared.
    friend constexpr bool operator==(const ToneList& a, const ToneList& b) noexcept {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i) {
            if (a.tones_[i] != b.tones_[i]) return false;
        }
        return true;
    }

  private:
    std::array<std::uint8_t, kCapacity> tones_{};
    std::size_t size_ = 0;
};

}  // namespace harmony
