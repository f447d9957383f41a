/*
 * Finds ALSA playback devices, asks them what formats, channel counts, rates and period sizes they
 * take, and plays through one of them. The queries open the PCM, narrow a hardware parameter set
 * and close the PCM again when they return. build_output_stream configures a PCM and hands it to a
 * heap-allocated StreamCore, whose own thread waits for play(), then fetches one period at a time
 * from the data callback and writes it to the device. The control side and that thread share
 * atomic flags, and an eventfd gets the thread out of poll when a flag changes. Failures travel as
 * text naming the ALSA call and the device.
 */
#include "cpal/device/alsa.hpp"

#include <alsa/asoundlib.h>
#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace cpal {
namespace {

// `err` must be a negative error code as ALSA returns it, so callers holding an errno value negate
// it first.
std::string fail_text(std::string_view call, std::string_view device, int err) {
    return fmt::format("{} failed for {}: {}", call, device, snd_strerror(err));
}

// The 64-bit integer types have no ALSA counterpart here and give nullopt, which the callers treat
// as "not offered". The multi-byte constants are ALSA's native-endian ones, so samples go out in
// the machine's own byte order.
std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::i8:
            return SND_PCM_FORMAT_S8;
        case SampleFormat::i16:
            return SND_PCM_FORMAT_S16;
        case SampleFormat::i32:
            return SND_PCM_FORMAT_S32;
        case SampleFormat::u8:
            return SND_PCM_FORMAT_U8;
        case SampleFormat::u16:
            return SND_PCM_FORMAT_U16;
        case SampleFormat::u32:
            return SND_PCM_FORMAT_U32;
        case SampleFormat::f32:
            return SND_PCM_FORMAT_FLOAT;
        case SampleFormat::f64:
            return SND_PCM_FORMAT_FLOAT64;
        case SampleFormat::i64:
        case SampleFormat::u64:
            break;
    }
    return std::nullopt;
}

// unique_ptr skips its deleter when it holds null, so snd_pcm_close never sees a null handle from
// here.
struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const noexcept { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// Non-blocking mode lasts beyond the open: a busy device fails at once instead of waiting, and
// later writes return -EAGAIN when the buffer is full, which StreamCore::run relies on to stay
// wakeable.
std::expected<Pcm, std::string> open_playback(const std::string& name) {
    snd_pcm_t* pcm = nullptr;
    const int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_open", name, err));
    return Pcm(pcm);
}

// Starts from everything the device can do and fixes just the access mode, since the stream writes
// interleaved frames with snd_pcm_writei. `params` owns the allocation before the next call that
// can fail, so the early returns free it.
std::expected<HwParams, std::string> new_params(snd_pcm_t* pcm, const std::string& name) {
    snd_pcm_hw_params_t* raw = nullptr;
    int err = snd_pcm_hw_params_malloc(&raw);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params_malloc", name, err));
    HwParams params(raw);
    err = snd_pcm_hw_params_any(pcm, raw);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params_any", name, err));
    err = snd_pcm_hw_params_set_access(pcm, raw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params_set_access", name, err));
    return params;
}

// Setting a value narrows a parameter set for good, so probes work on a copy and leave the
// original as wide as it was. Null means the allocation failed.
HwParams copy_params(const snd_pcm_hw_params_t* from) {
    snd_pcm_hw_params_t* raw = nullptr;
    if (snd_pcm_hw_params_malloc(&raw) < 0) return nullptr;
    snd_pcm_hw_params_copy(raw, from);
    return HwParams(raw);
}

// The period sizes whose two-period buffer the device takes.
SupportedBufferSize period_range(snd_pcm_t* pcm, const snd_pcm_hw_params_t* params) {
    // nullopt stands for "no range known": the copy failed, the device cannot do exactly two
    // periods, or a limit could not be read.
    HwParams two = copy_params(params);
    if (!two || snd_pcm_hw_params_set_periods(pcm, two.get(), 2, 0) < 0) return std::nullopt;
    snd_pcm_uframes_t lo = 0, hi = 0;
    int dir = 0;
    if (snd_pcm_hw_params_get_period_size_min(two.get(), &lo, &dir) < 0) return std::nullopt;
    // ALSA gives a fractional limit as a whole number plus a direction. A minimum of 341 with dir
    // 1 lies just above 341, so the first whole size that fits is 342; a maximum with dir -1 is
    // lowered by one in the same way.
    if (dir > 0) ++lo;
    dir = 0;
    if (snd_pcm_hw_params_get_period_size_max(two.get(), &hi, &dir) < 0) return std::nullopt;
    if (dir < 0 && hi > 0) --hi;
    const auto clamp32 = [](snd_pcm_uframes_t v) {
        return static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(v, UINT32_MAX));
    };
    return BufferSizeRange{clamp32(lo), clamp32(hi)};
}

// Rounds inwards like period_range, so both ends are whole rates inside the device's interval.
std::pair<std::uint32_t, std::uint32_t> rate_range(const snd_pcm_hw_params_t* params) {
    unsigned lo = 0, hi = 0;
    int dir = 0;
    snd_pcm_hw_params_get_rate_min(params, &lo, &dir);
    if (dir > 0) ++lo;
    dir = 0;
    snd_pcm_hw_params_get_rate_max(params, &hi, &dir);
    if (dir < 0 && hi > 0) --hi;
    return {lo, hi};
}

// Ends the probing in supported_output_configs, which lists no count above it.
// default_output_config does not use it and may pick a larger count from the device's own limits.
constexpr unsigned kMaxChannels = 32;

}  // namespace

// Bytes per sample, which build_output_stream uses to size the period buffer and StreamCore::run
// to advance through it. A value outside the enumeration gives 0.
std::size_t sample_width(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::i8:
        case SampleFormat::u8:
            return 1;
        case SampleFormat::i16:
        case SampleFormat::u16:
            return 2;
        case SampleFormat::i32:
        case SampleFormat::u32:
        case SampleFormat::f32:
            return 4;
        case SampleFormat::i64:
        case SampleFormat::u64:
        case SampleFormat::f64:
            return 8;
    }
    return 0;
}

// Unsigned samples rest at the middle of their range, for example 0x80 of 0x00 to 0xFF for u8. For
// signed integers and floats silence is all bits zero.
std::uint64_t silence_bits(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::u8:
            return 0x80;
        case SampleFormat::u16:
            return 0x8000;
        case SampleFormat::u32:
            return 0x80000000u;
        case SampleFormat::u64:
            return 0x8000000000000000ull;
        default:
            return 0;
    }
}

std::string_view to_string(SampleFormat format) noexcept {
    // Indexed by the enumerator's numeric value, so the table must stay in the order of
    // SampleFormat and grow with it.
    static constexpr std::array<std::string_view, 10> names{"i8",  "i16", "i32", "i64", "u8",
                                                            "u16", "u32", "u64", "f32", "f64"};
    return names[static_cast<std::size_t>(format)];
}

bool alsa_supports(SampleFormat format) noexcept {
    return alsa_format(format).has_value();
}

std::optional<Device> default_output_device() {
    snd_pcm_t* pcm = nullptr;
    // The device is opened just to learn whether it can be. A busy default device therefore gives
    // nullopt too, the same as a missing one.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return std::nullopt;
    snd_pcm_close(pcm);
    return Device{"default"};
}

std::expected<std::vector<Device>, std::string> output_devices() {
    void** hints = nullptr;
    const int err = snd_device_name_hint(-1, "pcm", &hints);
    if (err < 0) return std::unexpected(fail_text("snd_device_name_hint", "pcm", err));
    std::vector<Device> devices;
    // The hint list ends with a null pointer. The strings taken from a hint are separate heap
    // allocations the caller must free, and std::free accepts the null of an absent field.
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* ioid = snd_device_name_get_hint(*hint, "IOID");
        // IOID absent: both directions.
        if (name != nullptr && (ioid == nullptr || std::strcmp(ioid, "Input") != 0))
            devices.push_back(Device{name});
        std::free(name);
        std::free(ioid);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

std::expected<std::vector<SupportedStreamConfigRange>, std::string> supported_output_configs(
    const Device& device) {
    auto pcm = open_playback(device.name);
    if (!pcm) return std::unexpected(pcm.error());
    auto any = new_params(pcm->get(), device.name);
    if (!any) return std::unexpected(any.error());
    std::vector<SupportedStreamConfigRange> ranges;
    for (SampleFormat format : kSampleFormats) {
        const auto alsa = alsa_format(format);
        if (!alsa) continue;
        // The format is fixed on a copy of the full set, and the channel count on a copy of that,
        // so one probe cannot restrict the next.
        HwParams with_format = copy_params(any->get());
        if (!with_format || snd_pcm_hw_params_set_format(pcm->get(), with_format.get(), *alsa) < 0)
            continue;
        for (unsigned channels = 1; channels <= kMaxChannels; ++channels) {
            HwParams p = copy_params(with_format.get());
            // A refused count is skipped rather than ending the loop, because a device may take 2
            // and 8 channels but not 3.
            if (!p || snd_pcm_hw_params_set_channels(pcm->get(), p.get(), channels) < 0) continue;
            const auto [lo, hi] = rate_range(p.get());
            ranges.push_back(SupportedStreamConfigRange{static_cast<std::uint16_t>(channels), lo,
                                                        hi, format,
                                                        period_range(pcm->get(), p.get())});
        }
    }
    return ranges;
}

// Settles format, then channels, then rate on a single parameter set. The order matters: each
// choice narrows the set, so the later ones are picked from what the earlier ones still allow.
std::expected<SupportedStreamConfig, std::string> default_output_config(const Device& device) {
    auto pcm = open_playback(device.name);
    if (!pcm) return std::unexpected(pcm.error());
    auto params = new_params(pcm->get(), device.name);
    if (!params) return std::unexpected(params.error());
    snd_pcm_t* const p = pcm->get();
    snd_pcm_hw_params_t* const hw = params->get();

    // The preferred formats come first and the remaining ones follow in the order of
    // kSampleFormats, so a device that takes none of the three still gets a format.
    std::vector<SampleFormat> order{SampleFormat::f32, SampleFormat::i32, SampleFormat::i16};
    for (SampleFormat f : kSampleFormats)
        if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
    std::optional<SampleFormat> format;
    for (SampleFormat f : order) {
        const auto alsa = alsa_format(f);
        if (alsa && snd_pcm_hw_params_test_format(p, hw, *alsa) == 0) {
            format = f;
            break;
        }
    }
    if (!format)
        return std::unexpected(fail_text("snd_pcm_hw_params_set_format", device.name, -EINVAL));
    int err = snd_pcm_hw_params_set_format(p, hw, *alsa_format(*format));
    if (err < 0)
        return std::unexpected(fail_text("snd_pcm_hw_params_set_format", device.name, err));

    unsigned channels = 2;
    // Without stereo, the nearest larger count wins, else the largest there is: a device with 4 to
    // 8 channels gets 4, a mono device (1 to 1) gets 1.
    if (snd_pcm_hw_params_test_channels(p, hw, 2) != 0) {
        unsigned lo = 0, hi = 0;
        snd_pcm_hw_params_get_channels_min(hw, &lo);
        snd_pcm_hw_params_get_channels_max(hw, &hi);
        channels = lo > 2 ? lo : hi;
    }
    err = snd_pcm_hw_params_set_channels(p, hw, channels);
    if (err < 0)
        return std::unexpected(fail_text("snd_pcm_hw_params_set_channels", device.name, err));

    unsigned rate = 0;
    // The last argument 0 asks for exactly this rate. A device with neither 48000 nor 44100 gets
    // its highest rate.
    if (snd_pcm_hw_params_test_rate(p, hw, 48000, 0) == 0) {
        rate = 48000;
    } else if (snd_pcm_hw_params_test_rate(p, hw, 44100, 0) == 0) {
        rate = 44100;
    } else {
        rate = rate_range(hw).second;
    }
    err = snd_pcm_hw_params_set_rate(p, hw, rate, 0);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params_set_rate", device.name, err));
    return SupportedStreamConfig{static_cast<std::uint16_t>(std::min(channels, 65535u)), rate,
                                 *format, period_range(p, hw)};
}

namespace detail {

// The state of one stream, at a fixed heap address because the thread keeps a raw pointer to it
// while OutputStream objects move. Everything but the atomics is set up before the thread starts;
// after that `samples`, `fds` and the PCM belong to the thread until it is joined.
struct StreamCore {
    std::string device;
    DataCallback data;
    ErrorCallback error;
    Pcm pcm;
    SampleFormat format = SampleFormat::f32;
    std::uint32_t channels = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    // Counted in 8-byte words, not in samples; period_buffer gives the typed view.
    std::vector<std::uint64_t> samples;  // one period, 8-byte aligned for every type
    std::vector<pollfd> fds;             // the PCM's descriptors, then the eventfd
    // How many leading entries of `fds` belong to ALSA. The eventfd behind them must not be passed
    // to ALSA's revents call.
    std::size_t pcm_fds = 0;
    int wake_fd = -1;
    std::atomic<bool> playing{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> underruns{0};
    std::string failure;  // written once before `failed` is set
    std::thread thread;

    // The thread is joined first because it uses the PCM, the eventfd and the callbacks. It
    // follows that a stream must not be destroyed from inside its own callbacks: a thread cannot
    // join itself, and the exception would leave a noexcept destructor. A core given up before its
    // thread started skips the join.
    ~StreamCore() {
        if (thread.joinable()) {
            closing.store(true, std::memory_order_release);
            wake();
            thread.join();
        }
        if (pcm) {
            // Stops at once and discards what is still queued, so closing does not wait for the
            // buffer to play out.
            snd_pcm_drop(pcm.get());
            pcm.reset();
        }
        if (wake_fd >= 0) close(wake_fd);
        // The callbacks go with the members, after the PCM.
    }

    // The flag must be stored before this call, or the thread could wake, see the old value and
    // sleep again. The eventfd keeps its count, so a wake-up sent before the thread reaches poll
    // is not lost.
    void wake() const noexcept {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }

    // Resets the count to zero. Without the read the descriptor would stay readable and every
    // following poll would return immediately.
    void drain_wake() const noexcept {
        std::uint64_t count = 0;
        (void)!::read(wake_fd, &count, sizeof count);
    }

    DeviceBuffer period_buffer() noexcept {
        // Samples, not frames: 256 frames of 2 channels make a span of 512.
        const std::size_t n = static_cast<std::size_t>(period) * channels;
        void* base = samples.data();
        switch (format) {
            case SampleFormat::i8:
                return std::span(static_cast<std::int8_t*>(base), n);
            case SampleFormat::i16:
                return std::span(static_cast<std::int16_t*>(base), n);
            case SampleFormat::i32:
                return std::span(static_cast<std::int32_t*>(base), n);
            case SampleFormat::u8:
                return std::span(static_cast<std::uint8_t*>(base), n);
            case SampleFormat::u16:
                return std::span(static_cast<std::uint16_t*>(base), n);
            case SampleFormat::u32:
                return std::span(static_cast<std::uint32_t*>(base), n);
            case SampleFormat::f64:
                return std::span(static_cast<double*>(base), n);
            // Covers f32. The 64-bit integer formats do not get this far, as build_output_stream
            // refuses formats that alsa_format cannot map.
            default:
                return std::span(static_cast<float*>(base), n);
        }
    }

    // Ends the stream's callbacks with one error report.
    void report(std::string_view call, int err) {
        // Errors that show up while the stream is being closed are not reported.
        if (closing.load(std::memory_order_acquire)) return;
        StreamError e{
            err == -ENODEV ? StreamErrorKind::device_not_available : StreamErrorKind::backend,
            fail_text(call, device, err)};
        // The text is complete before the release store, so play(), which loads `failed` with
        // acquire, can read it without a lock. The error callback runs on the device thread, after
        // both.
        failure = e.text;
        failed.store(true, std::memory_order_release);
        if (error) error(e);
    }

    // Underruns and suspends come back silently; anything else ends the stream.
    bool recover(std::string_view call, int err) {
        // -EPIPE is an underrun, -ESTRPIPE a suspended device. Both add to `underruns` once
        // recovered. True means the caller may go on; after false the thread must end, which keeps
        // `failure` written at most once.
        if (err == -EPIPE || err == -ESTRPIPE) {
            const int r = snd_pcm_recover(pcm.get(), err, 1);
            if (r >= 0) {
                underruns.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            report("snd_pcm_recover", r);
            return false;
        }
        report(call, err);
        return false;
    }

    // Waits for the PCM or the eventfd; false when the stream is closing or failed.
    bool wait_for_room() {
        while (true) {
            if (closing.load(std::memory_order_acquire)) return false;
            // No time-out: when the device makes no progress, the eventfd is what gets the thread
            // out of here to see `closing`.
            const int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                report("poll", -errno);
                return false;
            }
            if (fds.back().revents != 0) drain_wake();
            if (closing.load(std::memory_order_acquire)) return false;
            unsigned short revents = 0;
            // ALSA must translate the raw poll results, since a plug-in's descriptors need not
            // signal POLLOUT for "room to write". If the outcome is no event at all, the loop
            // polls again.
            const int err = snd_pcm_poll_descriptors_revents(
                pcm.get(), fds.data(), static_cast<unsigned>(pcm_fds), &revents);
            if (err < 0) return recover("snd_pcm_poll_descriptors_revents", err);
            // Error bits also count as done waiting: the next ALSA call in run() then returns the
            // actual error code, and recover() deals with it.
            if (revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) return true;
        }
    }

    // The thread's body. As it is noexcept, an exception escaping from a callback ends the
    // program.
    void run() noexcept {
        pthread_setname_np(pthread_self(), "audio-device");
        // Until play() the thread sleeps on the eventfd alone. The PCM's descriptors are left out
        // because the empty buffer already has room and would make poll return at once.
        while (!playing.load(std::memory_order_acquire)) {
            if (closing.load(std::memory_order_acquire)) return;
            pollfd wake_only{wake_fd, POLLIN, 0};
            if (::poll(&wake_only, 1, -1) > 0) drain_wake();
        }
        const std::size_t bytes_per_frame = sample_width(format) * channels;
        while (!closing.load(std::memory_order_acquire)) {
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm.get());
            if (avail < 0) {
                if (!recover("snd_pcm_avail_update", static_cast<int>(avail))) return;
                continue;
            }
            // The callback is asked for whole periods only, so it is not called before one fits.
            // After waiting, the room is read afresh instead of being assumed.
            if (static_cast<snd_pcm_uframes_t>(avail) < period) {
                if (!wait_for_room()) return;
                continue;
            }
            if (closing.load(std::memory_order_acquire)) return;
            data(period_buffer());
            const auto* at = reinterpret_cast<const std::byte*>(samples.data());
            snd_pcm_uframes_t left = period;
            // A write may take part of the period. If 100 of 256 stereo f32 frames go in, `left`
            // becomes 156 and `at` moves on by 100 * 8 = 800 bytes. A full buffer (-EAGAIN) waits
            // and retries the same frames.
            while (left > 0) {
                if (closing.load(std::memory_order_acquire)) return;
                const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm.get(), at, left);
                if (wrote == -EAGAIN) {
                    if (!wait_for_room()) return;
                    continue;
                }
                if (wrote < 0) {
                    // After a recovered underrun the rest of the period is dropped.
                    if (!recover("snd_pcm_writei", static_cast<int>(wrote))) return;
                    break;
                }
                left -= static_cast<snd_pcm_uframes_t>(wrote);
                at += static_cast<std::size_t>(wrote) * bytes_per_frame;
            }
        }
    }
};

}  // namespace detail

// The special members are defined here because destroying the unique_ptr needs the complete
// StreamCore. Assigning over a running stream destroys its old core, which joins that thread
// first.
OutputStream::OutputStream(std::unique_ptr<detail::StreamCore> core) : core_(std::move(core)) {}
OutputStream::OutputStream(OutputStream&&) noexcept = default;
OutputStream& OutputStream::operator=(OutputStream&&) noexcept = default;
OutputStream::~OutputStream() = default;

std::expected<void, std::string> OutputStream::play() {
    // Reports a failure that has already ended the thread, as nothing would be left to wake.
    // Calling play() again on a running stream changes nothing.
    if (core_->failed.load(std::memory_order_acquire)) return std::unexpected(core_->failure);
    core_->playing.store(true, std::memory_order_release);
    core_->wake();
    return {};
}

// Relaxed order is enough: the count stands alone and no other data is read on the strength of it.
std::uint64_t OutputStream::underruns() const noexcept {
    return core_->underruns.load(std::memory_order_relaxed);
}

std::uint32_t OutputStream::period_frames() const noexcept {
    return static_cast<std::uint32_t>(core_->period);
}

std::uint32_t OutputStream::buffer_frames() const noexcept {
    return static_cast<std::uint32_t>(core_->buffer);
}

// Up to the move into the core, the local handles close the PCM and free the parameters on an
// early return; afterwards the core's destructor does. The format, channel count and rate must be
// met exactly, otherwise the call fails. The stream comes back silent until play().
std::expected<OutputStream, std::string> build_output_stream(const Device& device,
                                                             const StreamConfig& config,
                                                             SampleFormat format, DataCallback data,
                                                             ErrorCallback error) {
    const std::string& name = device.name;
    if (!data) return std::unexpected(fail_text("build_output_stream", name, -EINVAL));
    const auto alsa = alsa_format(format);
    if (!alsa) return std::unexpected(fail_text("snd_pcm_hw_params_set_format", name, -EINVAL));
    auto pcm = open_playback(name);
    if (!pcm) return std::unexpected(pcm.error());
    auto params = new_params(pcm->get(), name);
    if (!params) return std::unexpected(params.error());
    snd_pcm_t* const p = pcm->get();
    snd_pcm_hw_params_t* const hw = params->get();
    int err = snd_pcm_hw_params_set_format(p, hw, *alsa);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params_set_format", name, err));
    err = snd_pcm_hw_params_set_channels(p, hw, config.channels);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params_set_channels", name, err));
    err = snd_pcm_hw_params_set_rate(p, hw, config.sample_rate, 0);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params_set_rate", name, err));
    if (config.buffer_frames) {
        // The requested size is the period, not the whole buffer: 256 asks for a buffer of 512
        // frames.
        const snd_pcm_uframes_t n = *config.buffer_frames;
        err = snd_pcm_hw_params_set_period_size(p, hw, n, 0);
        if (err < 0)
            return std::unexpected(fail_text("snd_pcm_hw_params_set_period_size", name, err));
        // Two periods exactly where the device allows it; otherwise the size
        // nearest to them (the pulse plug-in wants three periods at least),
        // rather than a default buffer that may hold seconds of audio.
        if (HwParams exact = copy_params(hw);
            exact && snd_pcm_hw_params_set_buffer_size(p, exact.get(), 2 * n) >= 0) {
            snd_pcm_hw_params_copy(hw, exact.get());
        } else {
            snd_pcm_uframes_t buffer = 2 * n;
            err = snd_pcm_hw_params_set_buffer_size_near(p, hw, &buffer);
            if (err < 0)
                return std::unexpected(
                    fail_text("snd_pcm_hw_params_set_buffer_size_near", name, err));
        }
    }
    // Installs the settings on the device. The period and buffer are read back below because
    // without a requested size, or with the nearest one, the device decides them.
    err = snd_pcm_hw_params(p, hw);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_hw_params", name, err));

    auto core = std::make_unique<detail::StreamCore>();
    core->device = name;
    core->format = format;
    core->channels = config.channels;
    snd_pcm_hw_params_get_period_size(hw, &core->period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &core->buffer);
    // A zero period would divide by zero in the start threshold below.
    if (core->period == 0) return std::unexpected(fail_text("snd_pcm_hw_params", name, -EINVAL));

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    err = snd_pcm_sw_params_current(p, sw);
    // Makes the PCM signal room once a full period fits, matching the test in run(); a smaller
    // value would wake the thread for nothing.
    if (err >= 0) err = snd_pcm_sw_params_set_avail_min(p, sw, core->period);
    // Whole periods fill the buffer: the device starts once they are in.
    if (err >= 0)
        err = snd_pcm_sw_params_set_start_threshold(p, sw,
                                                    core->buffer / core->period * core->period);
    if (err >= 0) err = snd_pcm_sw_params(p, sw);
    if (err < 0) return std::unexpected(fail_text("snd_pcm_sw_params", name, err));

    const std::size_t bytes =
        static_cast<std::size_t>(core->period) * core->channels * sample_width(format);
    // Rounded up to whole 8-byte words: 5 mono i16 frames are 10 bytes and take 2 words.
    core->samples.assign((bytes + 7) / 8, 0);
    const int count = snd_pcm_poll_descriptors_count(p);
    if (count < 0) return std::unexpected(fail_text("snd_pcm_poll_descriptors_count", name, count));
    // One entry more than ALSA needs; wait_for_room expects the eventfd in that last place.
    core->fds.resize(static_cast<std::size_t>(count) + 1);
    err = snd_pcm_poll_descriptors(p, core->fds.data(), static_cast<unsigned>(count));
    if (err < 0) return std::unexpected(fail_text("snd_pcm_poll_descriptors", name, err));
    core->pcm_fds = static_cast<std::size_t>(count);
    // Non-blocking, so drain_wake returns even when there is nothing to read.
    core->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (core->wake_fd < 0) return std::unexpected(fail_text("eventfd", name, -errno));
    core->fds.back() = pollfd{core->wake_fd, POLLIN, 0};
    core->data = std::move(data);
    core->error = std::move(error);
    core->pcm = std::move(*pcm);
    try {
        // Comes last because run() reads the core's members without a lock, so they must all be in
        // place by now.
        core->thread = std::thread([c = core.get()] { c->run(); });
    } catch (const std::system_error& e) {
        return std::unexpected(fail_text("pthread_create", name, -e.code().value()));
    }
    return OutputStream(std::move(core));
}

}  // namespace cpal
