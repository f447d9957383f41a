#pragma once
// Keeps ALSA's library error output quiet for the calling thread.

namespace cpal {

// Installs a handler that ignores every ALSA library message for the calling
// thread and restores the previous one when the scope ends.
class SilenceAlsaErrors {
  public:
    SilenceAlsaErrors() noexcept;
    ~SilenceAlsaErrors();
    SilenceAlsaErrors(const SilenceAlsaErrors&) = delete;
    SilenceAlsaErrors& operator=(const SilenceAlsaErrors&) = delete;

  private:
    void* previous_;
};

}  // namespace cpal
