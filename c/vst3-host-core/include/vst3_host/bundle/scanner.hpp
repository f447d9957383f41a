#pragma once
// What the host takes for a VST3 bundle on disk. A bundle is a directory
// named *.vst3 (any letter case) whose module sits at
// Contents/x86_64-linux/<stem>.so, or failing that is the first *.so file in
// that folder; a loose *.so or *.vst3 file is its own module. The optional
// identity file Contents/Resources/build.json names the bundle's product.
// Files and directories are tested through stat, so symbolic links count as
// what they point at.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "vst3_host/error.hpp"

namespace vst3_host {

// The module file of a bundle directory, or the path itself when it names a
// regular file; HostError 0 (bundle not found) otherwise.
std::expected<std::filesystem::path, HostError> bundle_module_path(
    const std::filesystem::path& bundle);

// The "product" text of an identity file whose "schema" is
// "tarsel.vst3-bundle.v1"; none for anything else, silently.
std::optional<std::string> read_bundle_product_id(const std::filesystem::path& bundle);

bool is_bundle_directory(const std::filesystem::path& path);
bool is_module_file(const std::filesystem::path& path);

}  // namespace vst3_host
