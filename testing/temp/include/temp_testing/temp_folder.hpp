#pragma once
// A fresh folder private to this process, under $TMPDIR (when it is set to an
// absolute path) or /tmp, removed with its contents when the object goes.
// Every test that needs a scratch folder takes it from here.
#include <filesystem>
#include <string_view>

namespace temp_testing {

// $TMPDIR when it is an absolute path, else "/tmp".
std::filesystem::path temp_root();

class TempFolder {
  public:
    // "<temp root>/<prefix>-XXXXXX", made with mode 0700. `path()` is empty
    // when the folder could not be made (`ok()` false).
    explicit TempFolder(std::string_view prefix = "vantorelle");
    ~TempFolder();
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

    // Writes `bytes` to `relative`, creating the folders on the way; the
    // file's path. A failed write leaves what it could and is not reported:
    // the test reading the file then fails on its contents.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::string_view bytes = {}) const;
    // Creates `relative` and the folders above it; its path.
    std::filesystem::path folder(const std::filesystem::path& relative) const;

  private:
    void remove();
    std::filesystem::path path_;
};

}  // namespace temp_testing
