/*
 * Maps roles and product kinds to preset folders and identifies the files found there by the
 * SHA-256 digest of their bytes. scan_preset_folder does the reading: it lists and sorts the
 * candidates, applies limits on count, size and total bytes, and hands each distinct content to a
 * visitor. find_program_by_digest stops that scan at a match, while build_listing collects names
 * and digests. spawn_program_listing runs build_listing on a thread that shares a Shared block
 * with its handle; the cancel flag there ends the scan early, and the mutex guards the result.
 */
#include "player/library/programs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <span>

#include "../internal/text.hpp"
#include "base/digest.hpp"
#include "base/text.hpp"
#include "player/session/document.hpp"

namespace player {

bool is_valid_program_descriptor(const ProgramDescriptor& descriptor) noexcept {
    const auto* factory = std::get_if<ProgramDescriptor::Factory>(&descriptor.value);
    // Only factory descriptors carry a name to check.
    if (factory == nullptr) return true;
    // The limit counts bytes, not characters: 64 two-byte letters fit, 65 do not.
    return !factory->name.empty() && factory->name.size() <= 128 &&
           internal::is_free_of_control_characters(factory->name);
}

CompanionRecord companion_record(ProductKind kind) noexcept {
    switch (kind) {
        case ProductKind::Quillon:
            return {"quillon", {"Quillon", "Quillon"}, kind};
        case ProductKind::Braxel:
            return {"braxel", {"Braxel", "Braxel"}, kind};
        case ProductKind::Pellam:
            return {"pellam", {"Pellam", "Pellam"}, kind};
        case ProductKind::Merrith:
            return {"merrith", {"Merrith", "Merrith"}, kind};
        case ProductKind::Calvane:
            return {"calvane", {"Calvane", "Calvane"}, kind};
    }
    // A value outside the enumerators still gets a complete record.
    return {"pellam", {"Pellam", "Pellam"}, ProductKind::Pellam};
}

std::optional<ProductKind> product_kind_for_role(Role role) noexcept {
    switch (role) {
        case Role::keys:
            return ProductKind::Pellam;
        case Role::bass:
            return ProductKind::Braxel;
        case Role::guitar:
            return ProductKind::Quillon;
        case Role::drums:
            break;
    }
    return std::nullopt;
}

namespace {

// An environment value usable as a base folder: set, non-empty, absolute.
std::optional<std::string> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, since its first character is the terminator. The text is
    // copied below because a later change to the environment may invalidate the pointer.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> user_data_folder() {
    // A relative XDG_DATA_HOME counts as unset, and HOME is tried next: /home/u gives
    // /home/u/.local/share.
    if (auto xdg = absolute_env("XDG_DATA_HOME")) return xdg;
    // A relative HOME would make the scan depend on the working folder.
    if (auto home = absolute_env("HOME")) return *home + "/.local/share";
    return std::nullopt;
}

}  // namespace

std::optional<PresetFolder> product_preset_folder(ProductKind kind) {
    std::optional<std::string> base;
    switch (kind) {
        case ProductKind::Quillon:
            // The product's own variable replaces only the base folder; with /data the subpath
            // below is still appended to /data.
            base = absolute_env("QUILLON_DATA_HOME");
            if (!base) base = user_data_folder();
            if (!base) return std::nullopt;
            return PresetFolder{*base + "/Tarsel Software/Quillon/presets", ".qnpreset.json",
                                kPresetFileByteLimit};
        case ProductKind::Braxel:
            base = absolute_env("BRAXEL_DATA_HOME");
            if (!base) base = user_data_folder();
            if (!base) return std::nullopt;
            return PresetFolder{*base + "/Tarsel Software/Braxel/presets", ".bxpreset.json",
                                kPresetFileByteLimit};
        case ProductKind::Pellam:
            base = user_data_folder();
            if (!base) return std::nullopt;
            return PresetFolder{*base + "/pellam/presets", ".tspreset", kLargePresetFileByteLimit};
        // Without a folder, build_listing returns an empty list and find_program_by_digest returns
        // false.
        case ProductKind::Merrith:
        case ProductKind::Calvane:
            break;
    }
    return std::nullopt;
}

std::expected<void, Error> resolve_program(ProductKind /*kind*/,
                                           const ProgramDescriptor& descriptor,
                                           std::uint32_t sample_rate) {
    // Both ends of the rate range pass: 16000 is accepted, 15999 is not. A user digest is not
    // looked up on disk here.
    if (sample_rate < 16000 || sample_rate > 192000 || !is_valid_program_descriptor(descriptor)) {
        return std::unexpected(Error::of(Error::Kind::InvalidProgram));
    }
    return {};
}

namespace {

// Owns one descriptor and closes it at the end of the scope; a negative value is a failed open and
// owns nothing. Copies are barred because two owners would close the same number twice, and by
// then it may belong to another file.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// A null flag means the caller cannot cancel.
bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_acquire);
}

// The entries of the folder that are themselves regular files with the
// suffix, at most `kPresetScanEntryLimit` entries read.
std::vector<std::string> list_candidates(int dir_fd, std::string_view suffix,
                                         const std::atomic<bool>* cancel) {
    std::vector<std::string> names;
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // dir_fd stays open for the caller's openat calls.
    const int listing_fd = ::dup(dir_fd);
    if (listing_fd < 0) return names;
    DIR* dir = ::fdopendir(listing_fd);
    if (dir == nullptr) {
        ::close(listing_fd);
        return names;
    }
    std::size_t read = 0;
    while (read < kPresetScanEntryLimit && !cancelled(cancel)) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;  // the end, or a folder that cannot be read further
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Counted before the type and suffix tests, so unrelated entries use up the limit as well.
        ++read;
        // The entry's own type: a link to a file is not kept.
        bool regular = entry->d_type == DT_REG;
        // Some file systems do not report a type in the entry, so it is asked for by name, again
        // without following a link.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(st.st_mode);
        }
        if (!regular) continue;
        // Suffixes are ASCII, so replacing invalid UTF-8 first cannot change
        // whether the name ends with one.
        if (!base::ends_with_ignoring_ascii_case(name, suffix)) continue;
        // Copied, because the next readdir may overwrite the entry.
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

ProgramDigest digest_of(std::span<const std::uint8_t> bytes) {
    const std::string hex = base::sha256_hex(bytes);
    const auto nibble = [](char c) {
        // Expects lowercase hex. For "3f" the digits give 3 and 15, and the byte below becomes 3 *
        // 16 + 15 = 63.
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    };
    ProgramDigest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    }
    return digest;
}

// Reads exactly `size` bytes of an opened preset, or nothing. A file that
// grew since its size was checked is not read past that size.
std::optional<std::vector<std::uint8_t>> read_exactly(int fd, std::uint64_t size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file has become shorter than its checked size; a partial preset is
        // dropped and not hashed.
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace

void scan_preset_folder(const PresetFolder& folder,
                        const std::function<bool(const PresetFile&)>& visit,
                        const std::atomic<bool>* cancel) {
    // The folder itself may be a link; its entries are judged on their own.
    const Fd dir(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A missing or unreadable folder is no error: the visitor is simply not called.
    if (dir.get() < 0) return;

    std::vector<std::string> names = list_candidates(dir.get(), folder.suffix, cancel);
    // Sorting comes before the cut, so among the listed names the order of the folder decides
    // neither which are kept nor which of two equal files is visited.
    std::sort(names.begin(), names.end());  // raw bytes, shorter first on a common prefix
    if (names.size() > kPresetScanFileLimit) names.resize(kPresetScanFileLimit);

    std::uint64_t budget = kPresetScanByteBudget;
    std::set<ProgramDigest> seen;
    for (const std::string& name : names) {
        if (cancelled(cancel)) return;
        // The entry's own type and size, not those of what a link points at.
        struct stat st {};
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // An unsuitable file is skipped without ending the scan, since a smaller one may still
        // fit: with 10 bytes of budget left, a 12-byte file is passed over and a later 8-byte file
        // is read.
        if (st.st_size < 1 || size > folder.file_limit || size > budget) continue;

        // The entry was a regular file of its own; refuse it if it has become
        // a link, and never wait on a special file put in its place.
        const Fd file(
            ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0) continue;
        struct stat opened {};
        // The name may lead to another file by now, so type and size are checked again on the
        // opened descriptor. The limits above were applied to the first size, and that is the size
        // read below.
        if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_size != st.st_size) {
            continue;
        }
        const auto bytes = read_exactly(file.get(), size);
        // Charged even if the read failed, as part of the file may have been read. It cannot wrap,
        // because size was checked against the budget.
        budget -= size;
        if (!bytes) continue;

        const ProgramDigest digest = digest_of(*bytes);
        // Of several files with the same bytes, only the first in sorted order is visited.
        if (!seen.insert(digest).second) continue;
        if (!visit(PresetFile{name, digest})) return;
    }
}

bool find_program_by_digest(ProductKind kind, const ProgramDigest& digest) {
    const auto folder = product_preset_folder(kind);
    if (!folder) return false;
    bool found = false;
    scan_preset_folder(*folder, [&](const PresetFile& file) {
        // Plain assignment is enough: the scan stops at the first match, so a later file cannot
        // reset it.
        found = file.digest == digest;
        return !found;
    });
    return found;
}

// What the listing thread shares with its handle.
struct ProgramListingHandle::Shared {
    std::atomic<bool> cancel{false};
    // True before the thread exists, so pending() does not report an end before the work has
    // begun.
    std::atomic<bool> running{true};
    mutable std::mutex mutex;
    std::shared_ptr<const ProgramListing> result;  // set at most once
};

ProgramListingHandle& ProgramListingHandle::operator=(ProgramListingHandle&& other) noexcept {
    if (this != &other) {
        // The current thread must be joined before its members are replaced, since destroying a
        // joinable std::thread terminates the program.
        stop();
        placeholder_ = std::move(other.placeholder_);
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
        // Moving from an optional leaves it engaged with an empty thread; the reset makes
        // pending() on the source see none.
        other.thread_.reset();
    }
    return *this;
}

ProgramListingHandle::~ProgramListingHandle() {
    stop();
}

void ProgramListingHandle::stop() noexcept {
    // The flag is set before the join, so the wait lasts only until the scan next checks it. A
    // second call finds no thread and returns.
    if (shared_) shared_->cancel.store(true, std::memory_order_release);
    if (thread_ && thread_->joinable()) thread_->join();
    thread_.reset();
}

// The returned pointer shares ownership, so a listing stays valid after the handle is gone or
// reassigned.
std::shared_ptr<const ProgramListing> ProgramListingHandle::listing() const {
    if (shared_) {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->result) return shared_->result;
    }
    return placeholder_;
}

// False without a thread, once a result is stored, and also when the thread ended by an exception
// and left no result.
bool ProgramListingHandle::pending() const {
    if (!shared_ || !thread_) return false;
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->result) return false;
    }
    return shared_->running.load(std::memory_order_acquire);
}

namespace {

ProgramListing build_listing(ProductKind kind, const std::atomic<bool>& cancel) {
    ProgramListing listing;
    const auto folder = product_preset_folder(kind);
    if (!folder) return listing;
    scan_preset_folder(
        *folder,
        [&](const PresetFile& file) {
            std::string name = base::replace_invalid_utf8(file.file_name);
            // Cannot go below zero, since list_candidates keeps only names that end in the suffix:
            // "lead.tspreset" has 13 bytes, less 9 leaves "lead".
            name.resize(name.size() - folder->suffix.size());
            listing.push_back({std::move(name), ProgramDescriptor::user(file.digest)});
            // After a cancel the entries gathered so far are returned.
            return !cancel.load(std::memory_order_acquire);
        },
        &cancel);
    return listing;
}

}  // namespace

ProgramListingHandle spawn_program_listing(ProductKind kind) {
    ProgramListingHandle handle;
    // Gives listing() an empty list to return until a result arrives, or for good if none does.
    handle.placeholder_ = std::make_shared<const ProgramListing>();
    handle.shared_ = std::make_shared<ProgramListingHandle::Shared>();
    try {
        // The thread holds its own reference to the shared block and none to the handle, which may
        // be moved while the scan runs.
        handle.thread_.emplace([shared = handle.shared_, kind] {
            // Linux keeps 15 bytes of a thread's name.
            ::pthread_setname_np(::pthread_self(), "local-instrumen");
            try {
                // Built before the lock is taken, so listing() and pending() do not wait for the
                // disk.
                auto listing =
                    std::make_shared<const ProgramListing>(build_listing(kind, shared->cancel));
                const std::lock_guard lock(shared->mutex);
                if (!shared->result) shared->result = std::move(listing);
            } catch (...) {
                // A failed listing leaves the placeholder shown.
            }
            // Cleared after the result is stored and on the failure path too, so pending() turns
            // false either way.
            shared->running.store(false, std::memory_order_release);
        });
    } catch (...) {
        handle.thread_.reset();  // no thread: the slot stays empty
    }
    return handle;
}

}  // namespace player
