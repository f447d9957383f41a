/*
 * Makes a uniquely named folder and removes it with its owner. An empty path means that nothing is
 * owned; a failed creation, a move and a removal all leave that state, so removing twice does no
 * harm.
 */
#include "temp_testing/temp_folder.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace temp_testing {

std::filesystem::path temp_root() {
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && dir[0] == '/') return dir;
    return "/tmp";
}

TempFolder::TempFolder(std::string_view prefix) {
    // mkdtemp replaces the six X in place, so it needs a writable string, and the path is kept
    // only on success.
    std::string pattern = (temp_root() / prefix).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
    remove();
}

// Exchanging leaves the source definitely empty, which a plain move of a path does not promise.
TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TempFolder::remove() {
    if (path_.empty()) return;
    std::error_code error;
    // The error_code overload reports failure without throwing, as the destructor needs.
    std::filesystem::remove_all(path_, error);
    path_.clear();
}

std::filesystem::path TempFolder::write(const std::filesystem::path& relative,
                                        std::string_view bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::filesystem::path TempFolder::folder(const std::filesystem::path& relative) const {
    std::error_code error;
    std::filesystem::create_directories(path_ / relative, error);
    return path_ / relative;
}

}  // namespace temp_testing
