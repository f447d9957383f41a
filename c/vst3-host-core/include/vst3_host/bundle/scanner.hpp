#pragma once
// What the host takes for a VST3 bundle on disk. A bundle is a directory
// named *.vst3 (any letter case) whose module sits at
// Contents/x86_64-linux/<stem>.so, or failing that is the first *.so file in
// that folder; a loose *.so or *.vst3 file is its own module. The optional
// identity file Contents/Resources/build.json names the bundle's product.
// Files and directories are tested through stat, so symbolic links count as
// what they point at.
//
// The scan walks search roots for bundles and probes each distinct bundle
// once in a child process (see discovery/scanner.hpp); nothing here loads a
// module into this process.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vst3_host/discovery/scanner.hpp"
#include "vst3_host/error.hpp"
#include "vst3_host/model/descriptor.hpp"

namespace vst3_host {

// The module file of a bundle directory, or the path itself when it names a
// regular file; HostError 0 (bundle not found) otherwise.
std::expected<std::filesystem::path, HostError> bundle_module_path(
    const std::filesystem::path& bundle);

// The largest identity file read; a larger one, or one that is not a regular file (a FIFO,
// a device), gives no product id. Well above what a probe reply can carry, so a product id
// too long for a reply is still reported by the probe as an oversized reply.
inline constexpr std::size_t kMaxBundleIdentityBytes = 16 * 1024 * 1024;

// The "product" text of an identity file whose "schema" is
// "tarsel.vst3-bundle.v1"; none for anything else, silently.
std::optional<std::string> read_bundle_product_id(const std::filesystem::path& bundle);

bool is_bundle_directory(const std::filesystem::path& path);
bool is_module_file(const std::filesystem::path& path);

// What a scan found: the classes, sorted by lower-cased name (ties in the
// order found), and one line "<bundle>: <error>" per bundle whose probe
// failed, in probe order.
struct ScanOutcome {
    std::vector<ClassDescriptor> classes;
    std::vector<std::string> failures;

    bool operator==(const ScanOutcome&) const = default;
};

// Where VST3 bundles are looked for, in order: ~/.vst3 (when a home folder
// is known: $HOME if set and not empty, else the user database's entry),
// /usr/local/lib/vst3, /usr/lib/vst3, and the folder "plugins" beside the
// running program (when its path resolves).
std::vector<std::filesystem::path> default_vst3_search_roots();

// <grandparent of the running program>/lib/<app folder>/plugins/<stem>.vst3,
// whether or not it exists; none when the program's path does not resolve or
// has no grandparent.
std::optional<std::filesystem::path> program_plugin_path(std::string_view app_folder,
                                                         std::string_view stem);

// Appends the bundles found at `path` to `out`: the path itself when it is a
// bundle or a loose module file; else, for a folder, every bundle in it and
// in folders below it down to four levels, and the loose module files lying
// directly in it when `depth` is 0. Bundles are never entered; links are
// followed; whatever cannot be read is skipped.
void collect_bundle_candidates(const std::filesystem::path& path, std::size_t depth,
                               std::vector<std::filesystem::path>& out);

// Walks the roots in order (each root's finds sorted by path), probes each
// bundle once (by its canonical path) and keeps the first class found for
// each class ID. Never fails: failures are lines of the outcome.
ScanOutcome scan_vst3_bundles(std::span<const std::filesystem::path> roots,
                              const ProbeSettings& settings);

}  // namespace vst3_host
