#pragma once

namespace base {

// 2^x in 32-bit float from basic IEEE operations only, so the result is the
// same on every machine. The C library's exp2 picks a variant by CPU (for
// example one built for fused multiply-add) and may differ in the last bit
// between machines; musical results must not.
float exp2_f32(float x) noexcept;

// Frequency of a (possibly fractional) MIDI note in equal temperament at
// A4 = 440 Hz: 440 x 2^((note - 69) / 12), in 32-bit float.
float midi_note_frequency(float note) noexcept;

}  // namespace base
