#include "cpal/device/silence.hpp"

#include <alsa/asoundlib.h>

namespace cpal {

// alsa/error.h declares snd_lib_error_set_local outside its extern "C"
// block; this binds the C symbol under another name.
snd_local_error_handler_t set_local_error_handler(snd_local_error_handler_t func) __asm__(
    "snd_lib_error_set_local");

namespace {

void ignore_alsa_message(const char*, int, const char*, int, const char*, va_list) {}

}  // namespace

SilenceAlsaErrors::SilenceAlsaErrors() noexcept
    : previous_(reinterpret_cast<void*>(set_local_error_handler(&ignore_alsa_message))) {}

SilenceAlsaErrors::~SilenceAlsaErrors() {
    set_local_error_handler(reinterpret_cast<snd_local_error_handler_t>(previous_));
}

}  // namespace cpal
