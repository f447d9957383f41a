#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

// A 64-bit identifier of a widget, a memory value or a layer. It is derived
// from a parent identifier and a salt (a text, a number or a tuple of them)
// by a fixed hash, so it is the same in every run and on every machine; it is
// never 0 (0 stands for "no identifier" in the places that have one).
class Id {
  public:
    // The root of every derivation.
    static constexpr Id root() { return Id(0x5A17'C0DE'0000'0001ULL); }

    static Id from_text(std::string_view text) { return root().with(text); }
    static Id from_number(std::uint64_t number) { return root().with(number); }

    Id with(std::string_view text) const;
    Id with(const char* text) const { return with(std::string_view(text)); }
    Id with(std::uint64_t number) const;
    // A tuple of salts (texts and numbers), applied in order.
    template <class... Salts>
    Id with_all(const Salts&... salts) const {
        Id id = *this;
        ((id = id.with(salts)), ...);
        return id;
    }

    constexpr std::uint64_t value() const { return value_; }
    // 16 lower-case hexadecimal digits.
    std::string to_hex() const;
    // Only for values read back from a store (never 0; 0 becomes 1).
    static constexpr Id from_value(std::uint64_t value) { return Id(value == 0 ? 1 : value); }

    friend constexpr bool operator==(Id, Id) = default;
    friend constexpr auto operator<=>(Id, Id) = default;

  private:
    constexpr explicit Id(std::uint64_t value) : value_(value) {}
    std::uint64_t value_;
};

}  // namespace gui
