/*
 * Builds ALSA configuration text in memory, writes it to a temporary folder and points ALSA at it
 * through the environment; separately, it runs a PulseAudio daemon whose socket and home live in
 * such a folder. The objects own folders, processes and the environment change, and a move disarms
 * its source so that clean-up happens once. The environment variable and ALSA's cached
 * configuration belong to the whole process, so overlapping installs must end in reverse order.
 */
#include "audio_testing/audio.hpp"

#include <alsa/asoundlib.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "x11_testing/spawn.hpp"
#include "x11_testing/xvfb.hpp"

namespace audio_testing {
namespace {

// Quotes text for the configuration syntax; a quote or backslash inside gets a backslash, so a"b
// becomes "a\"b".
std::string alsa_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Uses the physical width, the space a sample takes in memory: S24_LE carries 24 bits but counts
// as 4 bytes. Unknown names fall back to 4 as well.
std::size_t format_bytes(const std::string& name) {
    const snd_pcm_format_t f = snd_pcm_format_value(name.c_str());
    const int width = f == SND_PCM_FORMAT_UNKNOWN ? 32 : snd_pcm_format_physical_width(f);
    return static_cast<std::size_t>(width > 0 ? width : 32) / 8;
}

// Connects instead of looking for the file, because a socket file can exist before the daemon
// listens on it. The path must fit into sun_path; a longer one is cut off.
bool socket_answers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// A true result has also reaped the process, so its pid must not be signalled or waited for again.
bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

std::expected<TempDir, std::string> TempDir::create() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorelle-audio-XXXXXX");
    // mkdtemp replaces the X characters in place, so the string holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(fmt::format("mkdtemp failed: {}", std::strerror(errno)));
    return TempDir(pattern);
}

TempDir::~TempDir() {
    // A moved-from object has an empty path and nothing to remove.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Wraps `body` in a named PCM block and appends the hint. The body goes in verbatim and must bring
// its own tabs and line ends; the name is not quoted, so it must be a plain configuration key.
AlsaConfig& AlsaConfig::add(const std::string& name, const std::string& body,
                            const std::string& ioid) {
    // Without a card ALSA gives a hint no direction; a description carrying
    // the hint's own "|IOID" field makes it one-way, as a card's PCM would be.
    std::string description = "Test device " + name;
    if (!ioid.empty()) description += "|IOID" + ioid;
    text_ += fmt::format("pcm.{} {{\n{}\thint {{\n\t\tshow on\n\t\tdescription {}\n", name, body,
                         alsa_string(description));
    text_ += "\t}\n}\n";
    return *this;
}

AlsaConfig& AlsaConfig::null_device(const std::string& name, const std::string& ioid) {
    return add(name, "\ttype null\n", ioid);
}

AlsaConfig& AlsaConfig::file_device(const std::string& name, const std::filesystem::path& path) {
    return add(name, fmt::format("\ttype file\n\tslave.pcm {{ type null }}\n\tfile {}\n"
                                 "\tformat \"raw\"\n",
                                 alsa_string(path.string())));
}

AlsaConfig& AlsaConfig::plug_device(const std::string& name, const std::string& slave,
                                    const std::string& format) {
    return add(name, fmt::format("\ttype plug\n\tslave {{\n\t\tpcm {}\n\t\tformat {}\n\t}}\n",
                                 alsa_string(slave), format));
}

AlsaConfig& AlsaConfig::hw_definition(const std::string& name, int card, int device) {
    return add(name, fmt::format("\ttype hw\n\tcard {}\n\tdevice {}\n", card, device));
}

// Converts the period limits from frames to bytes. The defaults give 4 bytes * 2 channels = 8
// bytes per frame, so 16 to 65536 frames become 128 to 524288 bytes.
AlsaConfig& AlsaConfig::clocked_device(const std::string& name, const ClockedDevice& d) {
    const std::size_t frame =
        format_bytes(d.formats.empty() ? "FLOAT_LE" : d.formats.front()) * d.channels_min;
    std::string formats, rates;
    for (const auto& f : d.formats) {
        if (!formats.empty()) formats += ' ';
        formats += f;
    }
    for (unsigned r : d.rates) {
        if (!rates.empty()) rates += ' ';
        rates += std::to_string(r);
    }
    std::string body = fmt::format(
        "\ttype vantorelle_clocked\n\tformats {}\n\trates {}\n\tchannels_min {}\n"
        "\tchannels_max {}\n\tperiod_bytes_min {}\n\tperiod_bytes_max {}\n",
        alsa_string(formats), alsa_string(rates), d.channels_min, d.channels_max,
        d.period_frames_min * frame, d.period_frames_max * frame);
    if (d.record) body += fmt::format("\trecord {}\n", alsa_string(d.record->string()));
    // Both fields are written together, yet the plug-in ignores the limit while fail_errno is 0,
    // so a test that wants a failure must set both.
    if (d.fail_after)
        body += fmt::format("\tfail_after {}\n\tfail_errno {}\n", *d.fail_after, d.fail_errno);
    if (d.stall_start_ms > 0) body += fmt::format("\tstall_start_ms {}\n", d.stall_start_ms);
    if (d.stall_prepare_ms > 0) body += fmt::format("\tstall_prepare_ms {}\n", d.stall_prepare_ms);
    // The type needs its library declared once per configuration, however many clocked devices use
    // it. The search also finds a declaration added through raw().
    if (text_.find("pcm_type.vantorelle_clocked") == std::string::npos)
        text_ += fmt::format("pcm_type.vantorelle_clocked {{ lib {} }}\n",
                             alsa_string(clocked_plugin_path()));
    return add(name, body);
}

AlsaConfig& AlsaConfig::pulse_device(const std::string& name, const std::string& server) {
    return add(name, fmt::format("\ttype pulse\n\tserver {}\n", alsa_string(server)));
}

AlsaConfig& AlsaConfig::default_device(const std::string& target) {
    text_ += fmt::format("pcm.default pcm.{}\n", target);
    return *this;
}

AlsaConfig& AlsaConfig::raw(const std::string& text) {
    text_ += text;
    return *this;
}

std::expected<ScopedAlsaConfig, std::string> ScopedAlsaConfig::install(const AlsaConfig& config) {
    auto dir = TempDir::create();
    if (!dir) return std::unexpected(dir.error());
    const auto path = dir->path() / "asound.conf";
    {
        // The inner block closes, and thereby flushes, the file before ALSA is directed to it.
        std::ofstream out(path);
        out << config.text();
        if (!out) return std::unexpected("writing " + path.string() + " failed");
    }
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    std::optional<std::string> previous;
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) previous = old;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    snd_config_update_free_global();
    return ScopedAlsaConfig(std::move(*dir), std::move(previous));
}

ScopedAlsaConfig::ScopedAlsaConfig(ScopedAlsaConfig&& other) noexcept
    : dir_(std::move(other.dir_)), previous_(std::move(other.previous_)), active_(other.active_) {
    // Leaves the restoring of the environment to the new object alone.
    other.active_ = false;
}

// This body runs before dir_ is destroyed, so the variable has stopped naming the file by the time
// the folder goes. An unset variable is unset again, not set to an empty text.
ScopedAlsaConfig::~ScopedAlsaConfig() {
    if (!active_) return;
    if (previous_) {
        setenv("ALSA_CONFIG_PATH", previous_->c_str(), 1);
    } else {
        unsetenv("ALSA_CONFIG_PATH");
    }
    snd_config_update_free_global();
}

std::string clocked_plugin_path() {
    return AUDIO_TESTING_CLOCKED_PLUGIN;
}

// Starts the daemon, waits for its socket, then starts the silent client. On an early return the
// folder is removed by `dir`, but running processes have to be stopped explicitly.
std::expected<PulseServer, std::string> PulseServer::start() {
    auto dir = TempDir::create();
    if (!dir) return std::unexpected(dir.error());
    const std::string base = dir->path().string();
    const std::string socket = base + "/native";
    // -n skips the default start-up script, which leaves just the two modules named here, and the
    // negative idle time keeps the daemon alive while it has no clients.
    auto pid = x11_testing::spawn_tied(
        {"env", "XDG_RUNTIME_DIR=" + base, "HOME=" + base, "PULSE_RUNTIME_PATH=" + base + "/pulse",
         "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--disable-shm=yes",
         fmt::format("--load=module-null-sink sink_name={} rate=48000 channels=2", kSink),
         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        -1);
    if (!pid) return std::unexpected(fmt::format("pulseaudio: {}", std::strerror(pid.error())));
    const auto start = std::chrono::steady_clock::now();
    while (!socket_answers(socket)) {
        // Checked in each round so that a daemon that died is reported at once instead of after 30
        // s. It is already reaped here, so only the timeout branch stops it.
        if (exited(*pid)) return std::unexpected("pulseaudio exited during start-up");
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
            x11_testing::stop_process(*pid);
            return std::unexpected("pulseaudio did not open its socket within 30 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto keep = x11_testing::spawn_tied(
        {"pacat", "--server=unix:" + socket, fmt::format("--device={}", kSink), "--latency-msec=20",
         "/dev/zero"},
        -1);
    // No PulseServer owns the daemon yet, so it must be stopped here.
    if (!keep) {
        x11_testing::stop_process(*pid);
        return std::unexpected(fmt::format("pacat: {}", std::strerror(keep.error())));
    }
    return PulseServer(std::move(*dir), *pid, *keep);
}

PulseServer::PulseServer(PulseServer&& other) noexcept
    : dir_(std::move(other.dir_)), pid_(other.pid_), keep_alive_(other.keep_alive_) {
    // With both pids at -1 the source's destructor stops nothing.
    other.pid_ = -1;
    other.keep_alive_ = -1;
}

// Stops the client before the daemon it is connected to, and both before dir_ removes their
// folder.
PulseServer::~PulseServer() {
    if (keep_alive_ > 0) x11_testing::stop_process(keep_alive_);
    if (pid_ > 0) x11_testing::stop_process(pid_);
}

std::string PulseServer::server() const {
    return "unix:" + (dir_.path() / "native").string();
}

// Waiting again after a signal makes sure the daemon is reaped. Setting pid_ to -1 turns a second
// call and the destructor's stop into no-ops; the pacat process is still left to the destructor.
void PulseServer::kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// The server does not keep the returned pid, so its destructor will not stop the recording.
std::expected<pid_t, std::string> PulseServer::start_capture(
    const std::filesystem::path& path) const {
    auto pid = x11_testing::spawn_tied(
        {"parecord", "--server=" + server(), fmt::format("--device={}.monitor", kSink), "--raw",
         "--format=float32le", "--rate=48000", "--channels=2", "--latency-msec=20", path.string()},
        -1);
    if (!pid) return std::unexpected(fmt::format("parecord: {}", std::strerror(pid.error())));
    return *pid;
}

}  // namespace audio_testing
