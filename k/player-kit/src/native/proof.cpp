/*
 * Runs the player without a window or an audio device and proves that its opening take makes
 * sound. It builds the state, attaches an offline render stream, polls until the opening score is
 * ready, then renders a fixed number of blocks while checking each sample. Only a finite and
 * audible result is written out, as raw samples and a JSON report, and the same report goes to
 * standard output. Errors travel as text through std::expected up to one place that turns them
 * into an exit code. The stream must outlive the state, which fixes the order in which the two are
 * declared.
 */
#include "player_kit/native/proof.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace player_kit {
namespace {

constexpr std::string_view kProductSlug = "vantorelle";
constexpr std::string_view kProductVersion = "0.1.0";
// Counted from the moment the state has been built, so the time spent building it is not included.
constexpr auto kOpeningTimeout = std::chrono::seconds(45);
constexpr auto kPollInterval = std::chrono::milliseconds(2);

// Takes the error number by value: callers pass errno at once, before another system call can
// replace it.
std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// Shifting the bits out lowest byte first makes the file the same on any byte order. For example
// 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
void append_f32le(std::string& bytes, float sample) {
    const auto bits = std::bit_cast<std::uint32_t>(sample);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((bits >> shift) & 0xFFu));
    }
}

// Writes all of `bytes` to `fd`; the system's text of the first error.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_text(errno);
        }
        // Advances by what was really accepted, so a short write continues with the remainder.
        written += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// Creates or truncates `path` and writes all of `bytes`; the system's text
// of the first error.
std::optional<std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return system_text(errno);
    // The error text is already held in `failed` when the descriptor is closed, so a second error
    // from close can't replace it.
    if (auto failed = write_all(fd, bytes)) {
        ::close(fd);
        return failed;
    }
    // Some file systems report a delayed write error only at close, so a failure here also counts
    // as a failed write.
    if (::close(fd) != 0) return system_text(errno);
    return std::nullopt;
}

// Steps 4 to 12 with the state built and the stream declared before it, so
// that the state (its session's worker first) goes before the stream.
std::expected<std::string, std::string> smoke_with_state(
    std::optional<player::RenderStream>& stream, PlayerState& state,
    std::chrono::steady_clock::time_point start, const std::filesystem::path& folder) {
    // 3.
    auto opened = player::open_offline_render(state.session, kSmokeRate);
    if (!opened) return std::unexpected(opened.error().message);
    // Moved into the caller's variable so that the stream is still there when the state is
    // destroyed.
    stream = std::move(*opened);

    // 4 to 6.
    auto opening = wait_for_opening_score(state, start + kOpeningTimeout);
    if (!opening) return std::unexpected(std::move(opening.error()));
    const std::shared_ptr<const player::Score> score = std::move(*opening);
    // Counts the score's events; a score with none is rejected after rendering, however loud the
    // output was.
    const auto notes = static_cast<std::uint64_t>(score->events.size());
    // Playback is switched on only once the score exists, so the first rendered block already has
    // something to play.
    state.output->playing.store(1, std::memory_order_relaxed);
    // Starts at the target gain and is kept outside the loop, so one value is carried from block
    // to block.
    float gain = state.output->target_gain.load(std::memory_order_relaxed);

    // 7.
    std::string preview;
    // The total size is known beforehand, which avoids regrowing the buffer during the loop.
    preview.reserve(kSmokePreviewBytes);
    std::vector<float> left(kSmokeBlock, 0.0f);
    std::vector<float> right(kSmokeBlock, 0.0f);
    const player::TransportInput transport{0, 0.0, false, 0.0, true};
    float peak = 0.0f;
    for (std::size_t block = 0; block < kSmokeBlocks; ++block) {
        player::render_player_block(*stream, transport, left, right, player::AuditionMode::render,
                                    nullptr, player::BlockMode::none);
        player::apply_output_gain(*state.output, left, right, gain, kSmokeRate);
        // Checked after the gain, on the values that would be saved. A bad sample ends the run
        // before anything is written to disk.
        if (auto checked = check_smoke_block(left, right, peak); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        for (std::size_t i = 0; i < kSmokeBlock; ++i) {
            // Channels are interleaved, left before right, at 4 bytes each: frame i starts at byte
            // 8 * i of the preview.
            append_f32le(preview, left[i]);
            append_f32le(preview, right[i]);
        }
    }

    // 8.
    if (auto audible = check_smoke_audible(notes, peak); !audible) {
        return std::unexpected(std::move(audible.error()));
    }

    // 9. The object's keys are kept in byte order of their text.
    nlohmann::json report = nlohmann::json::object();
    report["channels"] = 2;
    report["frames"] = kSmokeFrames;
    report["notes"] = notes;
    report["peak"] = static_cast<double>(peak);
    report["product"] = kProductSlug;
    report["sampleRate"] = kSmokeRate;
    report["schema"] = std::string(kProductSlug) + ".acceptance-smoke.v1";
    report["version"] = kProductVersion;
    std::string text = report.dump();

    // 10.
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error.message());

    // 11.
    if (auto failed = write_file(folder / "preview.f32le", preview)) {
        return std::unexpected(std::move(*failed));
    }
    // Written after the preview, so a failed preview write also means that this run writes no
    // report.
    if (auto failed = write_file(folder / "report.json", text)) {
        return std::unexpected(std::move(*failed));
    }
    return text;
}

}  // namespace

// Drives the session by polling it on the calling thread, since no interface loop is there to do
// so. Returns the score, or an error once the deadline has passed.
std::expected<std::shared_ptr<const player::Score>, std::string> wait_for_opening_score(
    PlayerState& state, std::chrono::steady_clock::time_point deadline) {
    // 4.
    for (;;) {
        poll_session(state);
        // Tested before the deadline, so work that finishes during a late poll is still accepted.
        // Leaving the loop means only that the session is idle; whether it produced a score is
        // decided afterwards.
        if (!player::snapshot_session(state.session).busy) break;
        if (std::chrono::steady_clock::now() > deadline) {
            return std::unexpected(std::string("Opening chart timed out"));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // 5.
    return opening_score(state);
}

std::expected<std::shared_ptr<const player::Score>, std::string> opening_score(
    const PlayerState& state) {
    // Shared ownership keeps the score alive even if the session later replaces it.
    std::shared_ptr<const player::Score> score = state.session.prepared_score();
    if (!score) return std::unexpected(std::string("Missing opening score"));
    return score;
}

// `peak` is both input and output: it carries the largest magnitude so far, so the caller sets it
// to zero once and not for each block. Spans of unequal length are compared only up to the shorter
// one.
std::expected<void, std::string> check_smoke_block(std::span<const float> left,
                                                   std::span<const float> right, float& peak) {
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        // Must come before the peak is updated, because comparisons with NaN are false and
        // std::max could let one pass unnoticed.
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
            return std::unexpected(std::string("Invalid sample in opening take"));
        }
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    }
    return {};
}

std::expected<void, std::string> check_smoke_audible(std::uint64_t notes, float peak) {
    // The negated comparison rejects a peak exactly at the floor, and would reject NaN as well.
    if (notes == 0 || !(peak > kSmokeSilenceFloor)) {
        return std::unexpected(std::string("Silent opening take"));
    }
    return {};
}

std::expected<std::string, std::string> acceptance_smoke_body(const AppDescriptor& descriptor,
                                                              const std::filesystem::path& folder) {
    // The stream outlives the state: the session's worker is stopped and
    // joined before the stream's mailboxes close.
    std::optional<player::RenderStream> stream;
    // 1.
    auto state = build_app_state(descriptor, 0, player::RepaintWaker{});
    if (!state) return std::unexpected(std::move(state.error()));
    // 2.
    const auto start = std::chrono::steady_clock::now();
    // On return the state is destroyed first and the stream second, the reverse of their
    // declaration.
    return smoke_with_state(stream, *state, start, folder);
}

// Takes the descriptors as parameters and adds one newline to the text. The line on `out`
// therefore matches report.json except for that newline, which the file lacks.
int report_acceptance_smoke(const std::expected<std::string, std::string>& result, int out,
                            int err) {
    if (!result) {
        (void)write_all(err, result.error() + "\n");
        return 1;
    }
    // 12. A report that does not arrive is a failure, never a success: a full
    // disk or a closed pipe behind standard output exits 1.
    if (auto failed = write_all(out, *result + "\n")) {
        (void)write_all(err, *failed + "\n");
        return 1;
    }
    return 0;
}

int run_acceptance_smoke(const AppDescriptor& descriptor, std::span<const std::string_view> args) {
    // 1.
    if (args.size() != 2 || args[0] != "--output-dir" || args[1].empty()) return 2;
    // 2.
    const auto result =
        acceptance_smoke_body(descriptor, std::filesystem::path(std::string(args[1])));
    return report_acceptance_smoke(result, STDOUT_FILENO, STDERR_FILENO);
}

}  // namespace player_kit
