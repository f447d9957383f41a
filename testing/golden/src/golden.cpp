/*
 * Compares text with a stored file, or replaces that file when the environment asks for it. The
 * check first asks whether rewriting is refused, then resolves the path, and only then writes or
 * reads. The environment is read again at each call, so a test can change the variables between
 * checks.
 */
#include "golden/golden.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace golden {

bool regenerating() {
    const char* value = std::getenv("VANTORELLE_GOLDEN");
    // Only the exact text "1" counts; "true" or "yes" still compares.
    return value != nullptr && std::string_view(value) == "1";
}

std::string refusal() {
    const char* ci = std::getenv("CI");
    if (regenerating() && ci != nullptr && std::string_view(ci) == "true") {
        return "golden files are not rewritten under CI";
    }
    return {};
}

std::string source_path(std::string_view relative) {
    const char* root = std::getenv("VANTORELLE_SOURCE_DIR");
    // The environment variable wins over the root compiled in, which lets tests use a root of
    // their own.
    std::string path = root != nullptr ? root : VANTORELLE_SOURCE_DIR;
    path += '/';
    path += relative;
    return path;
}

namespace {

bool write_whole(const std::string& path, std::string_view text) {
    // Beside the target, so the rename stays on one file system; the process id keeps parallel
    // test binaries off each other's temporary file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing brings out errors of buffered writes before the rename can replace the old
        // golden.
        if (!out.flush()) return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

::testing::AssertionResult matches(std::string_view relative, std::string_view actual) {
    if (const std::string refused = refusal(); !refused.empty()) {
        return ::testing::AssertionFailure() << refused;
    }
    const std::string path = source_path(relative);
    if (regenerating()) {
        if (!write_whole(path, actual)) {
            return ::testing::AssertionFailure() << "cannot write golden " << path;
        }
        return ::testing::AssertionSuccess() << "golden " << path << " regenerated";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ::testing::AssertionFailure()
               << "golden " << path << " is missing; `VANTORELLE_GOLDEN=1 make test` writes it\n"
               << "actual:\n"
               << actual;
    }
    std::ostringstream stored;
    stored << in.rdbuf();
    if (stored.str() != actual) {
        return ::testing::AssertionFailure()
               << "output differs from golden " << path
               << " (regenerate only on purpose: VANTORELLE_GOLDEN=1 make test)\nexpected:\n"
               << stored.str() << "\nactual:\n"
               << actual;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace golden
