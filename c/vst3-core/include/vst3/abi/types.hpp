#pragma once
// Scalar types, result codes and interface identifiers of the VST3 binary
// interface on Linux x86-64 (SysV calling convention, no packing, identifiers
// stored in the non-COM byte order).
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace vst3 {

using int8 = char;  // signed on x86-64
using uint8 = std::uint8_t;
using uchar = unsigned char;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using FIDString = const char8*;
using CString = const char8*;
using TUID = char[16];
using UCoord = int32;
using String128 = TChar[128];
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using ColorSpec = uint32;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using KnobMode = int32;
using AttrID = const char*;
using ScaleFactor = float;
using TimerInterval = uint64;
using FileDescriptor = int;
using MidiChannel = uint8;
using MidiGroup = uint8;
using BusIndex = int32;

static_assert(sizeof(TUID) == 16);
static_assert(sizeof(String128) == 256);
static_assert(sizeof(TBool) == 1 && sizeof(tresult) == 4 && sizeof(TChar) == 2);
static_assert(sizeof(FileDescriptor) == 4);

// Result codes of non-COM platforms.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A 16-byte identifier of a class or interface, in storage order.
using Uid = std::array<char, 16>;

// The identifier written as four 32-bit words: each word is stored most
// significant byte first, the words one after another.
constexpr Uid uid_from_words(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
    const uint32 words[4] = {w1, w2, w3, w4};
    Uid uid{};
    for (int i = 0; i < 16; ++i) {
        const uint32 word = words[i / 4];
        const int shift = 24 - 8 * (i % 4);
        uid[static_cast<std::size_t>(i)] =
            static_cast<char>(static_cast<unsigned char>((word >> shift) & 0xFFu));
    }
    return uid;
}

// True when the 16 bytes at `bytes` equal `uid`; a null pointer matches nothing.
inline bool uid_equals(const char* bytes, const Uid& uid) noexcept {
    return bytes != nullptr && std::memcmp(bytes, uid.data(), uid.size()) == 0;
}

// The 32 lower-case hexadecimal digits of the 16 bytes, in storage order.
std::string uid_to_text(const char* bytes);
inline std::string uid_to_text(const Uid& uid) {
    return uid_to_text(uid.data());
}

}  // namespace vst3
