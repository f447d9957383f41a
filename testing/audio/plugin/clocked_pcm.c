/* A clocked ALSA test device (an external I/O plug-in, `type vantorelle_clocked`):
 * it consumes samples at CLOCK_MONOTONIC pace, offers the formats, channels,
 * rates and period sizes its definition names, appends what it receives to a
 * file, and can fail on purpose. Definition fields, all optional:
 *   formats "S16_LE FLOAT_LE"      accepted formats (default FLOAT_LE)
 *   channels_min, channels_max     (default 2, 2)
 *   rates "44100 48000"            accepted rates (default 48000)
 *   period_bytes_min, _max         (default 64 .. 1 MiB)
 *   periods_min, periods_max       (default 2 .. 16)
 *   record "/path"                 the received interleaved bytes
 *   fail_after N, fail_errno E     once N frames were consumed every call
 *                                  answers -E (19 is ENODEV)
 *   stall_start_ms N               the start waits N ms
 *   stall_prepare_ms N             every preparation waits N ms (the stream's
 *                                  setup, before anything plays)
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#define MAX_LIST 32

/* State of one open PCM, allocated by the definition function at the end and freed by
   clocked_close. The callbacks reach it through io.private_data. The play position is not stored
   while running: it is `consumed` plus the frames the clock has earned since start_ns. */
typedef struct {
    snd_pcm_ioplug_t io;
    int timer_fd;
    int record_fd;
    /* Compared with the frames consumed since the last prepare, and ignored while fail_errno is 0. */
    long long fail_after;
    int fail_errno;
    int failed; /* once failing, for good */
    long stall_start_ms;
    long stall_prepare_ms;
    int running;
    unsigned long long start_ns;
    unsigned long long written;  /* frames since prepare */
    unsigned long long consumed; /* frames consumed when last stopped */
} clocked_t;

static unsigned long long now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (unsigned long long)ts.tv_sec * 1000000000ull + (unsigned long long)ts.tv_nsec;
}

/* Position in frames according to the clock. 10 ms at 48000 Hz is 10000 µs * 48000 / 1000000 = 480
   frames; going to microseconds first keeps the product far from overflow. The result may pass
   `written`, because the clock does not know whether data arrived: callers must handle that case. */
static unsigned long long clock_consumed(clocked_t* c) {
    if (!c->running) return c->consumed;
    const unsigned long long elapsed = now_ns() - c->start_ns;
    return c->consumed + elapsed / 1000ull * c->io.rate / 1000000ull;
}

/* Tests without latching: the pointer and transfer callbacks set `failed` themselves. With a
   non-zero fail_errno and fail_after 0 the device fails from the first check. */
static int failing(clocked_t* c, unsigned long long consumed) {
    return c->failed || (c->fail_errno != 0 && (long long)consumed >= c->fail_after);
}

/* Starts or stops the periodic timer whose descriptor the application polls. The zeroed structure
   disarms it. For a period of 1024 frames at 48000 Hz the tick is 21333333 / 4 = 5333333 ns. */
static void arm(clocked_t* c, int on) {
    struct itimerspec timer;
    memset(&timer, 0, sizeof timer);
    if (on) {
        /* A quarter period, so that room is seen soon after it frees up. */
        unsigned long long ns =
            (unsigned long long)c->io.period_size * 1000000000ull / c->io.rate / 4;
        /* A zero it_value would disarm the timer instead of making it fire quickly. */
        if (ns == 0) ns = 1;
        timer.it_value.tv_sec = (time_t)(ns / 1000000000ull);
        timer.it_value.tv_nsec = (long)(ns % 1000000000ull);
        timer.it_interval = timer.it_value;
    }
    timerfd_settime(c->timer_fd, 0, &timer, NULL);
}

/* nanosleep writes the remaining time back into ts, so a sleep interrupted by a signal resumes for
   the rest instead of starting over. */
static void stall(long ms) {
    if (ms <= 0) return;
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

/* The stall comes before the clock is read, so the wait delays playback without counting as
   consumed frames. */
static int clocked_start(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    stall(c->stall_start_ms);
    c->start_ns = now_ns();
    c->running = 1;
    arm(c, 1);
    return 0;
}

/* Freezes the position. The clock must be read while `running` is still set, since clock_consumed
   otherwise returns the old value. The cap at `written` keeps the device from claiming frames it
   was not given. */
static int clocked_stop(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    c->consumed = clock_consumed(c);
    if (c->consumed > c->written) c->consumed = c->written;
    c->running = 0;
    arm(c, 0);
    return 0;
}

/* Restarts the frame counts, and with them the count towards fail_after. `failed` is left alone,
   so a device that has failed keeps failing after a new preparation. */
static int clocked_prepare(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    stall(c->stall_prepare_ms);
    c->running = 0;
    c->written = 0;
    c->consumed = 0;
    arm(c, 0);
    return 0;
}

/* Reports frames consumed since prepare, not an offset into the buffer; the BOUNDARY_WA flag set
   at creation tells ioplug to read it that way. Consuming exactly what was written is still fine:
   with 480 written, 480 is returned as the position and 481 is an underrun. */
static snd_pcm_sframes_t clocked_pointer(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    const unsigned long long consumed = clock_consumed(c);
    /* A failing device drains what it holds and then answers writes with
     * its error (ioplug turns any pointer error into an underrun). */
    if (failing(c, consumed)) {
        c->failed = 1;
        /* Capped at what was written, so the failure does not show up as an underrun: with 4800
           written and 5000 due, the answer is 4800. */
        return (snd_pcm_sframes_t)(consumed < c->written ? consumed : c->written);
    }
    if (c->running && consumed > c->written) return -EPIPE; /* ran dry */
    return (snd_pcm_sframes_t)consumed;
}

/* Takes the whole block or returns an error. The failure check comes first, so refused frames do
   not reach the recording, and `written` advances only after the file has everything. */
static snd_pcm_sframes_t clocked_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                          snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    clocked_t* c = io->private_data;
    if (failing(c, clock_consumed(c))) {
        c->failed = 1;
        return -c->fail_errno;
    }
    if (c->record_fd >= 0) {
        /* Access is restricted to interleaved, so the first area's address covers all channels.
           Stereo FLOAT_LE has 32 / 8 * 2 = 8 bytes per frame, which puts offset 100 at byte 800. */
        const size_t frame = (size_t)(snd_pcm_format_physical_width(io->format) / 8) * io->channels;
        const char* at = (const char*)areas[0].addr + (areas[0].first / 8) + offset * frame;
        size_t left = size * frame;
        while (left > 0) {
            /* write may take fewer bytes than asked, so the loop moves on by what was accepted and
               repeats a call interrupted by a signal. */
            const ssize_t n = write(c->record_fd, at, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            at += n;
            left -= (size_t)n;
        }
    }
    c->written += size;
    return (snd_pcm_sframes_t)size;
}

/* Translates a timer tick into what the application waits for. With a buffer of 4096, a period of
   1024, 4096 frames written and 1024 consumed, 4096 - 3072 = 1024 frames are free and the device
   is writable. With less room than a period no event is reported and the caller waits for the next
   tick. */
static int clocked_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                                unsigned short* revents) {
    clocked_t* c = io->private_data;
    (void)nfds;
    unsigned long long ticks;
    /* Reading clears the expiry; left unread, the descriptor would stay readable and poll would
       return at once. The descriptor is non-blocking and the tick count itself is not needed. */
    if (pfd[0].revents & POLLIN) (void)!read(c->timer_fd, &ticks, sizeof ticks);
    const unsigned long long consumed = clock_consumed(c);
    *revents = 0;
    /* A failing device reports itself writable so that a waiting writer wakes up, writes and
       receives the error from clocked_transfer. */
    if (failing(c, consumed)) {
        *revents = POLLOUT;
    } else if (c->running && consumed > c->written) {
        *revents = POLLERR;
    } else if (io->buffer_size - (c->written - consumed) >= io->period_size) {
        *revents = POLLOUT;
    }
    return 0;
}

/* Frees the structure that contains `io`, so neither may be touched afterwards. Also called
   directly when ioplug creation fails. */
static int clocked_close(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    if (c->timer_fd >= 0) close(c->timer_fd);
    if (c->record_fd >= 0) close(c->record_fd);
    free(c);
    return 0;
}

static const snd_pcm_ioplug_callback_t clocked_callback = {
    .start = clocked_start,
    .stop = clocked_stop,
    .pointer = clocked_pointer,
    .transfer = clocked_transfer,
    .close = clocked_close,
    .prepare = clocked_prepare,
    .poll_revents = clocked_poll_revents,
};

/* Splits text at spaces and commas and returns the number of entries, or -EINVAL for an unknown
   format name: "S16_LE,FLOAT_LE" gives 2 and an empty text 0. strtok_r writes into its input,
   hence the copy, which keeps at most 511 characters. Entries beyond MAX_LIST are dropped. */
static int parse_list(const char* text, unsigned* out, int formats) {
    int n = 0;
    char copy[512];
    strncpy(copy, text, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    char* save = NULL;
    for (char* tok = strtok_r(copy, " ,", &save); tok && n < MAX_LIST;
         tok = strtok_r(NULL, " ,", &save)) {
        if (formats) {
            const snd_pcm_format_t f = snd_pcm_format_value(tok);
            if (f == SND_PCM_FORMAT_UNKNOWN) return -EINVAL;
            out[n++] = (unsigned)f;
        } else {
            out[n++] = (unsigned)strtoul(tok, NULL, 10);
        }
    }
    return n;
}

/* Opens the device: defaults are overridden by the definition's fields, the state is built, the
   ioplug is created and then its hardware limits are set. That order is fixed, because the limits
   attach to the created PCM and must be in place before the caller receives it. */
SND_PCM_PLUGIN_DEFINE_FUNC(vantorelle_clocked) {
    snd_config_iterator_t i, next;
    const char* formats = "FLOAT_LE";
    const char* rates = "48000";
    const char* record = NULL;
    long channels_min = 2, channels_max = 2, period_min = 64, period_max = 1 << 20;
    long periods_min = 2, periods_max = 16, fail_after = 0, fail_errno = 0, stall = 0;
    long stall_prepare = 0;
    (void)root;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        /* These keys belong to any PCM definition, not to this plug-in. Other unknown keys are
           refused below, so a misspelt field fails the open instead of leaving a default in force. */
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        int err = 0;
        if (!strcmp(id, "formats"))
            err = snd_config_get_string(n, &formats);
        else if (!strcmp(id, "rates"))
            err = snd_config_get_string(n, &rates);
        else if (!strcmp(id, "record"))
            err = snd_config_get_string(n, &record);
        else if (!strcmp(id, "channels_min"))
            err = snd_config_get_integer(n, &channels_min);
        else if (!strcmp(id, "channels_max"))
            err = snd_config_get_integer(n, &channels_max);
        else if (!strcmp(id, "period_bytes_min"))
            err = snd_config_get_integer(n, &period_min);
        else if (!strcmp(id, "period_bytes_max"))
            err = snd_config_get_integer(n, &period_max);
        else if (!strcmp(id, "periods_min"))
            err = snd_config_get_integer(n, &periods_min);
        else if (!strcmp(id, "periods_max"))
            err = snd_config_get_integer(n, &periods_max);
        else if (!strcmp(id, "fail_after"))
            err = snd_config_get_integer(n, &fail_after);
        else if (!strcmp(id, "fail_errno"))
            err = snd_config_get_integer(n, &fail_errno);
        else if (!strcmp(id, "stall_start_ms"))
            err = snd_config_get_integer(n, &stall);
        else if (!strcmp(id, "stall_prepare_ms"))
            err = snd_config_get_integer(n, &stall_prepare);
        else {
            SNDERR("Unknown field %s", id);
            return -EINVAL;
        }
        if (err < 0) {
            SNDERR("Invalid value for %s", id);
            return -EINVAL;
        }
    }
    unsigned format_list[MAX_LIST], rate_list[MAX_LIST];
    const int format_count = parse_list(formats, format_list, 1);
    const int rate_count = parse_list(rates, rate_list, 0);
    /* Catches an empty list (0) as well as an unknown format (negative), before there is anything
       to release. */
    if (format_count <= 0 || rate_count <= 0) return -EINVAL;

    clocked_t* c = calloc(1, sizeof *c);
    if (!c) return -ENOMEM;
    /* calloc leaves 0 here, which is a valid descriptor; -1 is what makes transfer and close skip
       the recording. */
    c->record_fd = -1;
    c->fail_after = fail_after;
    c->fail_errno = (int)fail_errno;
    c->stall_start_ms = stall;
    c->stall_prepare_ms = stall_prepare;
    c->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (c->timer_fd < 0) {
        free(c);
        return -errno;
    }
    if (record) {
        /* Opening truncates, so a reopened device starts its recording afresh. */
        c->record_fd = open(record, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (c->record_fd < 0) {
            /* Saved first, because the clean-up calls may change errno. */
            const int err = -errno;
            close(c->timer_fd);
            free(c);
            return err;
        }
    }
    c->io.version = SND_PCM_IOPLUG_VERSION;
    c->io.name = "Vantorelle clocked test device";
    c->io.callback = &clocked_callback;
    c->io.private_data = c;
    /* The application polls the timer, and clocked_poll_revents turns its POLLIN into the playback
       events. */
    c->io.poll_fd = c->timer_fd;
    c->io.poll_events = POLLIN;
    c->io.mmap_rw = 0;
    /* With BOUNDARY_WA the pointer wraps at the large boundary instead of the buffer size, so
       progress by a full buffer is not mistaken for none. */
    c->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    int err = snd_pcm_ioplug_create(&c->io, name, stream, mode);
    if (err < 0) {
        /* No PCM exists yet that could run the close callback, so the state is released by hand. */
        clocked_close(&c->io);
        return err;
    }
    /* clocked_transfer depends on this being the sole access mode: it writes one contiguous run
       starting at the first area. */
    static const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    /* The chain stops at the first negative result and keeps it in err. The buffer limits are the
       products of the period limits: by default 64 * 2 = 128 bytes up to 1 MiB * 16 = 16 MiB. */
    if ((err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_FORMAT,
                                             (unsigned)format_count, format_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_CHANNELS,
                                               (unsigned)channels_min, (unsigned)channels_max)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_RATE, (unsigned)rate_count,
                                             rate_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES,
                                               (unsigned)period_min, (unsigned)period_max)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIODS,
                                               (unsigned)periods_min, (unsigned)periods_max)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES,
                                               (unsigned)(period_min * periods_min),
                                               (unsigned)(period_max * periods_max))) < 0) {
        /* Deleting closes the PCM, which runs clocked_close and frees c; freeing it here as well
           would be a double free. */
        snd_pcm_ioplug_delete(&c->io);
        return err;
    }
    *pcmp = c->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(vantorelle_clocked)
