#pragma once
// Audio without a sound card, for tests of the device layer: private ALSA
// configurations through ALSA_CONFIG_PATH, a clocked ALSA test device (an
// external plug-in built with the tests) and a PulseAudio daemon on a null
// sink. Every server is private to the test process and stops with its
// object, or when the thread that started it ends (start it on the test's own
// thread).
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace audio_testing {

// A private folder under the temporary directory, removed with the object.
class TempDir {
  public:
    static std::expected<TempDir, std::string> create();
    TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempDir& operator=(TempDir&&) = delete;
    TempDir(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// What the clocked test device offers and does; frames become the device's
// period-byte limits through the frame size of the first format at
// `channels_min` channels, exact when it offers one format and one count.
struct ClockedDevice {
    std::vector<std::string> formats{"FLOAT_LE"};  // ALSA format names
    unsigned channels_min = 2;
    unsigned channels_max = 2;
    std::vector<unsigned> rates{48000};
    unsigned period_frames_min = 16;
    unsigned period_frames_max = 65536;
    std::optional<std::filesystem::path> record;  // the received interleaved bytes
    // Once this many frames were consumed every call answers -fail_errno.
    std::optional<std::uint64_t> fail_after;
    int fail_errno = 0;
    unsigned stall_start_ms = 0;
    // Every preparation of the stream (its setup, before it plays) waits.
    unsigned stall_prepare_ms = 0;
};

// A private ALSA configuration. Every PCM carries a name hint (shown, with its
// description and, when given, its direction) so that the name hints list it.
class AlsaConfig {
  public:
    // `type null`.
    AlsaConfig& null_device(const std::string& name, const std::string& ioid = "");
    // `type file` over null, writing the raw samples to `path`.
    AlsaConfig& file_device(const std::string& name, const std::filesystem::path& path);
    // `type plug` over `slave` with a fixed slave format ("S16_LE", ...).
    AlsaConfig& plug_device(const std::string& name, const std::string& slave,
                            const std::string& format);
    // `type hw` (card, device); for configuration look-ups only: there is no card.
    AlsaConfig& hw_definition(const std::string& name, int card, int device);
    AlsaConfig& clocked_device(const std::string& name, const ClockedDevice& device);
    // `type pulse` on `server` ("unix:/…").
    AlsaConfig& pulse_device(const std::string& name, const std::string& server);
    // `pcm.default` as another name for `target`.
    AlsaConfig& default_device(const std::string& target);
    // Any further text, verbatim.
    AlsaConfig& raw(const std::string& text);

    const std::string& text() const { return text_; }

  private:
    AlsaConfig& add(const std::string& name, const std::string& body, const std::string& ioid = "");
    std::string text_;
};

// ALSA_CONFIG_PATH pointed at a written configuration for the object's life;
// ALSA's cached global configuration is dropped on both ends so that the next
// ALSA call reads the current file.
class ScopedAlsaConfig {
  public:
    static std::expected<ScopedAlsaConfig, std::string> install(const AlsaConfig& config);
    ScopedAlsaConfig(ScopedAlsaConfig&& other) noexcept;
    ScopedAlsaConfig& operator=(ScopedAlsaConfig&&) = delete;
    ScopedAlsaConfig(const ScopedAlsaConfig&) = delete;
    ~ScopedAlsaConfig();
    const std::filesystem::path& dir() const { return dir_.path(); }

  private:
    ScopedAlsaConfig(TempDir dir, std::optional<std::string> previous)
        : dir_(std::move(dir)), previous_(std::move(previous)) {}
    TempDir dir_;
    std::optional<std::string> previous_;
    bool active_ = true;
};

// The path of the built clocked test device plug-in.
std::string clocked_plugin_path();

// A PulseAudio daemon with a 48 kHz null sink and an anonymous native socket
// in a private XDG_RUNTIME_DIR, kept busy by a `pacat` playing silence.
class PulseServer {
  public:
    static std::expected<PulseServer, std::string> start();
    PulseServer(PulseServer&& other) noexcept;
    PulseServer& operator=(PulseServer&&) = delete;
    PulseServer(const PulseServer&) = delete;
    ~PulseServer();

    // "unix:<dir>/native"
    std::string server() const;
    // The null sink's name; its monitor is "<sink>.monitor".
    static constexpr const char* kSink = "vantorelle_null";
    pid_t pid() const { return pid_; }
    // Kills the daemon at once (SIGKILL) and reaps it.
    void kill_now();

    // `parecord` of the sink's monitor as raw 48 kHz stereo float into `path`,
    // until the returned process is stopped (x11_testing::stop_process).
    std::expected<pid_t, std::string> start_capture(const std::filesystem::path& path) const;

  private:
    PulseServer(TempDir dir, pid_t pid, pid_t keep_alive)
        : dir_(std::move(dir)), pid_(pid), keep_alive_(keep_alive) {}
    TempDir dir_;
    pid_t pid_ = -1;
    pid_t keep_alive_ = -1;
};

}  // namespace audio_testing
