// The probe child's entry: checks the mode's arguments, takes the scan
// channel, does the work of the mode and writes one reply document.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>

#include "base/text.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/discovery/reply.hpp"
#include "vst3_host/discovery/scanner.hpp"

namespace vst3_host {
namespace {

// The mode words that run_probe_mode compares with arguments[0], by exact match.
constexpr std::string_view kProbeMode = "--vst3-probe";
constexpr std::string_view kPresetsMode = "--vst3-presets";
constexpr std::string_view kOversizeText = "VST3 factory metadata exceeds the reply size limit";

// Exit statuses of the child. kStatusWritten says only that a whole reply went out, and that reply
// may itself carry an error. kStatusChannel means no complete reply was sent. kStatusArguments is
// returned before the channel is taken, so nothing has been written then.
constexpr int kStatusWritten = 0;
constexpr int kStatusChannel = 1;
constexpr int kStatusArguments = 2;

// The whole of `bytes`, retrying interrupted sends; a send that accepts
// nothing is a failure. MSG_NOSIGNAL: a parent that went away gives an
// error here, not SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Serialises the reply, falls back to the "Err" reply when it is too large,
// writes it and closes the channel.
template <typename Document, typename Write>
int answer(int channel, const Document& document, Write write) {
    // Stays false when serialising throws, so control still reaches the close below and the status
    // tells of the failure.
    bool written = false;
    try {
        std::string bytes = write(document);
        // A reply of exactly kMaxReplyBytes still goes out as it is; one byte more and the short
        // error reply replaces it.
        if (bytes.size() > kMaxReplyBytes) {
            Document fallback;
            fallback.result = std::unexpected(std::string(kOversizeText));
            bytes = write(fallback);
        }
        written = send_all(channel, bytes);
    } catch (...) {
        written = false;
    }
    ::close(channel);
    return written ? kStatusWritten : kStatusChannel;
}

// Expects the mode word and the two arguments of inspect_module. A module that cannot be inspected
// is still a successful run: its error text becomes the reply and the status is kStatusWritten. An
// exception closes the channel with nothing sent.
int probe(std::span<const std::string> arguments) {
    if (arguments.size() != 3) {
        return kStatusArguments;
    }
    // The descriptor is owned here from now on. It is closed once on each path: by the catch block
    // below, or by answer.
    const auto channel = take_scan_channel();
    if (!channel) {
        return kStatusChannel;
    }
    Reply reply;
    try {
        auto classes = inspect_module(arguments[1], arguments[2]);
        if (classes) {
            std::vector<FactoryClass> wire;
            wire.reserve(classes->size());
            for (const ClassDescriptor& descriptor : *classes) {
                wire.push_back(to_factory_class(descriptor));
            }
            reply.result = std::move(wire);
        } else {
            reply.result = std::unexpected(classes.error().to_string());
        }
    } catch (...) {
        ::close(*channel);
        return kStatusChannel;
    }
    // answer closes the channel, so it must not be used or closed after this call.
    return answer(*channel, reply, write_reply);
}

// An optional single "+" and then only decimal digits, within 64 bits.
std::optional<std::uint64_t> parse_block_size(std::string_view text) {
    // Only one sign is dropped: "+512" gives 512, while "++512" leaves "+512", which the digit
    // check refuses.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint64_t value = 0;
    // Digits alone can still overflow: 18446744073709551615 is accepted, and 18446744073709551616
    // makes from_chars report an error, so the result is none.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A floating-point number as from_chars reads it, after one optional "+".
// NaN and infinities are read too; instantiation refuses them.
std::optional<double> parse_sample_rate(std::string_view text) {
    // from_chars does not take a leading "+" itself, so it is removed first.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "44100" gives 44100, but "44100Hz" stops at the "H" and is
    // refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Works like probe, with a preset listing as the reply. It expects the mode word and six
// arguments, and checks texts and numbers before it takes the channel, so bad input ends with
// kStatusArguments and no reply.
int presets(std::span<const std::string> arguments) {
    if (arguments.size() != 7) {
        return kStatusArguments;
    }
    const std::string& uid = arguments[3];
    const std::string& host_name = arguments[4];
    if (!base::is_valid_utf8(uid) || !base::is_valid_utf8(host_name) ||
        !base::is_valid_utf8(arguments[5]) || !base::is_valid_utf8(arguments[6])) {
        return kStatusArguments;
    }
    const std::optional<double> rate = parse_sample_rate(arguments[5]);
    const std::optional<std::uint64_t> block = parse_block_size(arguments[6]);
    if (!rate || !block) {
        return kStatusArguments;
    }
    const auto channel = take_scan_channel();
    if (!channel) {
        return kStatusChannel;
    }
    PresetsReply reply;
    try {
        auto listing =
            list_presets_in_child(arguments[1], arguments[2], uid, host_name, *rate, *block);
        // Both outcomes travel in the reply; a failed listing is sent as its error text.
        if (listing) {
            reply.result = std::move(*listing);
        } else {
            reply.result = std::unexpected(listing.error().to_string());
        }
    } catch (...) {
        ::close(*channel);
        return kStatusChannel;
    }
    return answer(*channel, reply, write_presets_reply);
}

// The error of a standard input that is not a socket.
class ScanChannelCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "vst3 scan channel"; }
    std::string message(int) const override { return "missing plug-in scan channel"; }
    std::error_condition default_error_condition(int) const noexcept override {
        // Lets a caller compare the error with std::errc::invalid_argument without knowing this
        // category.
        return std::errc::invalid_argument;
    }
};

std::error_code missing_scan_channel() {
    // An error_code keeps only a pointer to its category, so the category must outlive each code
    // made here; hence static. The value 1 matters only in being non-zero, which makes the code
    // test as an error.
    static const ScanChannelCategory category;
    return {1, category};
}

}  // namespace

// Duplicates standard input to a descriptor of 3 or higher, so the channel never occupies a
// standard stream's number, and marks it close-on-exec so that a program started later does not
// inherit it. Standard input itself stays open. On success the caller owns the descriptor and must
// close it.
std::expected<int, std::error_code> take_scan_channel() {
    const int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (channel < 0) {
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    struct stat status {};
    if (::fstat(channel, &status) != 0) {
        // errno is saved before close, which may overwrite it.
        const std::error_code error(errno, std::system_category());
        ::close(channel);
        return std::unexpected(error);
    }
    // send_all uses send, which works on sockets only, so a terminal, pipe or file is turned away
    // here.
    if (!S_ISSOCK(status.st_mode)) {
        ::close(channel);
        return std::unexpected(missing_scan_channel());
    }
    return channel;
}

// None means that arguments[0] names neither mode; a value is the exit status of a mode that has
// run. The whole span is passed on, so the argument counts checked by the modes include the mode
// word.
std::optional<int> run_probe_mode(std::span<const std::string> arguments) {
    if (arguments.empty() || !base::is_valid_utf8(arguments[0])) {
        return std::nullopt;
    }
    if (arguments[0] == kProbeMode) {
        return probe(arguments);
    }
    if (arguments[0] == kPresetsMode) {
        return presets(arguments);
    }
    return std::nullopt;
}

}  // namespace vst3_host
