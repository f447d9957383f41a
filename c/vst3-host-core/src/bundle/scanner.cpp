#include "vst3_host/bundle/scanner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "base/text.hpp"
#include "vst3_host/discovery/scanner.hpp"

namespace vst3_host {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIdentitySchema = "tarsel.vst3-bundle.v1";
static_assert(kMaxBundleIdentityBytes > kMaxReplyBytes);

// ".so" for "Keys.SO"; a name such as ".vst3" has no extension.
bool has_extension(const fs::path& path, std::string_view extension) {
    return base::equals_ignoring_ascii_case(path.extension().native(), extension);
}

bool is_regular_path(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The last name of the path, also when it is written with a trailing "/".
fs::path last_name(const fs::path& path) {
    return path.has_filename() ? path.filename() : path.parent_path().filename();
}

// The whole text of a regular file of at most `limit` bytes; none for anything else. Opening
// does not wait for a writer (a FIFO), and a device or special file is never read.
std::optional<std::string> read_small_regular_file(const fs::path& path, std::size_t limit) {
    const OwnedFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    // The size is only a hint: a file that grows past the limit while it is read is refused.
    std::string text;
    std::array<char, 64 * 1024> piece{};
    while (true) {
        const ssize_t got = ::read(file.get(), piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        if (static_cast<std::size_t>(got) > limit - text.size()) {
            return std::nullopt;
        }
        text.append(piece.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

std::expected<fs::path, HostError> bundle_module_path(const fs::path& bundle) {
    if (is_regular_path(bundle)) {
        return bundle;
    }
    if (is_folder(bundle)) {
        const fs::path arch = bundle / "Contents" / "x86_64-linux";
        if (is_folder(arch)) {
            const std::string stem = last_name(bundle).stem().native();
            if (!stem.empty() && base::is_valid_utf8(stem)) {
                fs::path named = arch / (stem + ".so");
                if (is_regular_path(named)) {
                    return named;
                }
            }
            std::error_code error;
            for (fs::directory_iterator it(arch, error), end; !error && it != end;
                 it.increment(error)) {
                std::error_code status_error;
                if (it->is_regular_file(status_error) && has_extension(it->path(), ".so")) {
                    return it->path();
                }
            }
        }
    }
    return std::unexpected(HostError::bundle_not_found(bundle));
}

// An identity file holds two short members; the bound keeps a bundle that links it to a
// device or an endless file from stalling a scan.
std::optional<std::string> read_bundle_product_id(const fs::path& bundle) {
    const std::optional<std::string> text = read_small_regular_file(
        bundle / "Contents" / "Resources" / "build.json", kMaxBundleIdentityBytes);
    if (!text) {
        return std::nullopt;
    }
    const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    const auto schema = document.find("schema");
    if (schema == document.end() || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kIdentitySchema) {
        return std::nullopt;
    }
    const auto product = document.find("product");
    if (product == document.end() || !product->is_string()) {
        return std::nullopt;
    }
    return product->get<std::string>();
}

bool is_bundle_directory(const fs::path& path) {
    return is_folder(path) && has_extension(last_name(path), ".vst3");
}

bool is_module_file(const fs::path& path) {
    return is_regular_path(path) && (has_extension(path, ".so") || has_extension(path, ".vst3"));
}

}  // namespace vst3_host
