#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace base {

// SHA-256 of the bytes as 64 lowercase hexadecimal characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace base
