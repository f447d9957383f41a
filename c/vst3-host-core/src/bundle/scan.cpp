// The bundle scan: search roots, the walk for bundle candidates, and one
// probe per distinct bundle.
#include <fmt/format.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "base/text.hpp"
#include "vst3_host/bundle/scanner.hpp"

namespace vst3_host {

namespace fs = std::filesystem;

namespace {

// Deepest folder level below a root that the walk enters.
constexpr std::size_t kMaxWalkDepth = 4;

// Reads the link that Linux keeps to the running executable; none when it cannot be read.
std::optional<fs::path> running_program() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return std::nullopt;
    }
    return program;
}

std::optional<fs::path> home_folder() {
    // An empty HOME counts as unset and leads to the user database.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home);
    }
    // sysconf may give -1 when there is no fixed size, so 16384 bytes are the start then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small for the entry; it doubles, say from 16384 to 32768,
    // until the entry fits.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    // pw_dir points into the local buffer, so the path copies it before the buffer goes.
    return fs::path(found->pw_dir);
}

// A path's parent, or none when it has none (the root, a bare name).
std::optional<fs::path> parent_of(const fs::path& path) {
    // "/" stops here, while a bare "app" passes and is stopped below by its empty parent. "/app"
    // gives "/".
    if (!path.has_relative_path()) {
        return std::nullopt;
    }
    fs::path parent = path.parent_path();
    if (parent.empty()) {
        return std::nullopt;
    }
    return parent;
}

}  // namespace

// The order matters: scan_vst3_bundles keeps the first class found for a uid, so an earlier root
// wins over a later one. The folders need not exist, as the walk skips a path it cannot query.
std::vector<fs::path> default_vst3_search_roots() {
    std::vector<fs::path> roots;
    if (const auto home = home_folder()) {
        roots.push_back(*home / ".vst3");
    }
    roots.emplace_back("/usr/local/lib/vst3");
    roots.emplace_back("/usr/lib/vst3");
    if (const auto program = running_program()) {
        if (const auto folder = parent_of(*program)) {
            roots.push_back(*folder / "plugins");
        }
    }
    return roots;
}

// Builds a path from the folder above the program's own. For /opt/x/bin/app with "demo" and
// "Synth" it gives /opt/x/lib/demo/plugins/Synth.vst3. Whether that path exists is not checked.
std::optional<fs::path> program_plugin_path(std::string_view app_folder, std::string_view stem) {
    const auto program = running_program();
    if (!program) {
        return std::nullopt;
    }
    const auto parent = parent_of(*program);
    const auto grandparent = parent ? parent_of(*parent) : std::nullopt;
    if (!grandparent) {
        return std::nullopt;
    }
    return *grandparent / "lib" / fs::path(app_folder) / "plugins" /
           fs::path(std::string(stem) + ".vst3");
}

void collect_bundle_candidates(const fs::path& path, std::size_t depth,
                               std::vector<fs::path>& out) {
    // The root is depth 0, so folders down to depth 4 are listed and bundles directly inside those
    // are still found. The bound also ends a walk through symbolic links that form a loop.
    if (depth > kMaxWalkDepth) {
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) {
        return;
    }
    // A root may itself be a bundle or module file. It is then the only candidate, and its inside
    // is not walked.
    if (is_bundle_directory(path) || is_module_file(path)) {
        out.push_back(path);
        return;
    }
    if (!fs::is_directory(status)) {
        return;
    }
    fs::directory_iterator it(path, error);
    if (error) {
        return;
    }
    // A listing that fails midway ends the loop, and the children already collected stay in the
    // output.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        const fs::path child = path / it->path().filename();
        // Tested before the plain folder case, since a bundle is a folder too and would otherwise
        // be walked into.
        if (is_bundle_directory(child)) {
            out.push_back(child);
        } else if (std::error_code child_error; fs::is_directory(child, child_error)) {
            collect_bundle_candidates(child, depth + 1, out);
        } else if (depth == 0 && is_module_file(child)) {
            out.push_back(child);
        }
    }
}

ScanOutcome scan_vst3_bundles(std::span<const fs::path> roots, const ProbeSettings& settings) {
    std::vector<fs::path> candidates;
    for (const fs::path& root : roots) {
        const std::size_t first = candidates.size();
        collect_bundle_candidates(root, 0, candidates);
        // Directory listings come in no fixed order, so each root's share is sorted by path. Only
        // the part from `first` on is sorted, which keeps the roots in the order given.
        std::stable_sort(candidates.begin() + static_cast<std::ptrdiff_t>(first), candidates.end(),
                         [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
    }

    ScanOutcome outcome;
    std::set<std::string> seen_bundles;
    std::set<std::string> seen_classes;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        const fs::path canonical = fs::canonical(candidate, error);
        // The resolved path is the key, so a bundle reached through two roots or a link is probed
        // once. If it cannot be resolved, the path as found is the key.
        if (!seen_bundles.insert(error ? candidate.native() : canonical.native()).second) {
            continue;
        }
        auto classes = probe_bundle(settings, candidate);
        if (!classes) {
            // One failing bundle adds a line here and the scan goes on. A file name can hold any
            // bytes, so the path is made valid UTF-8 for the text.
            outcome.failures.push_back(fmt::format("{}: {}",
                                                   base::replace_invalid_utf8(candidate.native()),
                                                   classes.error().to_string()));
            continue;
        }
        for (ClassDescriptor& descriptor : *classes) {
            if (seen_classes.insert(descriptor.uid).second) {
                outcome.classes.push_back(std::move(descriptor));
            }
        }
    }

    // By lower-cased name, byte by byte; equal names keep the order found.
    std::vector<std::pair<std::string, std::size_t>> keys;
    // Each name is lower-cased once and paired with its position. "beta", "Alpha" become ("beta",
    // 0), ("alpha", 1), and sorting puts "Alpha" first.
    keys.reserve(outcome.classes.size());
    for (std::size_t i = 0; i < outcome.classes.size(); ++i) {
        keys.emplace_back(base::to_lower_unicode(outcome.classes[i].name), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ClassDescriptor> sorted;
    sorted.reserve(keys.size());
    for (const auto& key : keys) {
        // Each position occurs in one key only, so no descriptor is moved from twice.
        sorted.push_back(std::move(outcome.classes[key.second]));
    }
    outcome.classes = std::move(sorted);
    return outcome;
}

}  // namespace vst3_host
