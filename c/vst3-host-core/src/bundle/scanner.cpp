#include "vst3_host/bundle/scanner.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "base/text.hpp"

namespace vst3_host {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIdentitySchema = "tarsel.vst3-bundle.v1";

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

std::optional<std::string> read_bundle_product_id(const fs::path& bundle) {
    std::ifstream in(bundle / "Contents" / "Resources" / "build.json", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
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
