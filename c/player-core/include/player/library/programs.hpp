#pragma once
// Instrument programs of the companion products: the descriptor a take's
// sound names, its resolution when an instrument is built, and the bounded
// scan of a product's preset folder that lists its programs.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "player/error.hpp"
namespace player {

// Declared with the performance document.
enum class Role : std::uint8_t;

using ProgramDigest = std::array<std::uint8_t, 32>;  // SHA-256 of a preset file

// The patch of a sound: no program (the role's built-in instrument), a
// factory program by name, or a user program by the digest of its file.
struct ProgramDescriptor {
    struct Direct {
        bool operator==(const Direct&) const = default;
    };
    struct Factory {
        std::string name;
        bool operator==(const Factory&) const = default;
    };
    struct User {
        ProgramDigest digest{};
        bool operator==(const User&) const = default;
    };

    std::variant<Direct, Factory, User> value;

    static ProgramDescriptor direct() { return {Direct{}}; }
    static ProgramDescriptor factory(std::string name) { return {Factory{std::move(name)}}; }
    static ProgramDescriptor user(const ProgramDigest& digest) { return {User{digest}}; }

    bool is_direct() const noexcept { return std::holds_alternative<Direct>(value); }
    bool operator==(const ProgramDescriptor&) const = default;
};

// Direct and user descriptors are always valid; a factory name must be 1 to
// 128 bytes of UTF-8 with no character below U+0020 or in U+007F..=U+009F.
bool is_valid_program_descriptor(const ProgramDescriptor& descriptor) noexcept;

// Rows of the companion catalog.
enum class ProductKind : std::uint8_t {
    Quillon = 0,  // guitar programs
    Braxel = 1,   // bass programs
    Pellam = 2,   // keys programs
    Merrith = 3,
    Calvane = 4,
};

// A companion product as the hosted-instrument manager looks for its
// plug-in: the slug a bundle's identity file names, and the plug-in's names
// (the display name and its run-together form).
struct CompanionRecord {
    std::string_view slug;
    std::array<std::string_view, 2> plugin_names;
    ProductKind kind = ProductKind::Pellam;
    bool operator==(const CompanionRecord&) const = default;
};

// The slug is the product name in lower case; both plug-in names are the
// product name (one word, so its run-together form is the same).
CompanionRecord companion_record(ProductKind kind) noexcept;

// The product whose programs a role plays: keys Pellam, bass Braxel, guitar
// Quillon; drums use no program.
std::optional<ProductKind> product_kind_for_role(Role role) noexcept;

// Where a product keeps its presets, the file-name suffix of a preset (lower
// case) and the largest preset file the scan reads.
struct PresetFolder {
    std::string path;
    std::string_view suffix;
    std::uint64_t file_limit = 0;
    bool operator==(const PresetFolder&) const = default;
};

// From the environment (QUILLON_DATA_HOME, BRAXEL_DATA_HOME, XDG_DATA_HOME,
// HOME); none for products without presets or when no base folder is known.
std::optional<PresetFolder> product_preset_folder(ProductKind kind);

// Succeeds for a valid descriptor at a sample rate of 16000..=192000 Hz,
// else "Invalid program". A user descriptor resolves whether or not its file
// is present, so no folder is scanned here.
std::expected<void, Error> resolve_program(ProductKind kind, const ProgramDescriptor& descriptor,
                                           std::uint32_t sample_rate);

// Scan limits.
inline constexpr std::size_t kPresetScanEntryLimit = 8192;
inline constexpr std::size_t kPresetScanFileLimit = 4096;
inline constexpr std::uint64_t kPresetFileByteLimit = 524288;
inline constexpr std::uint64_t kLargePresetFileByteLimit = 33554432;  // Pellam
inline constexpr std::uint64_t kPresetScanByteBudget = 134217728;

// One distinct preset file found by a scan.
struct PresetFile {
    std::string file_name;  // the raw name bytes
    ProgramDigest digest{};
};

// Scans one preset folder: regular files named with the suffix (ASCII
// letters compared in any case), in raw name order, each read once within
// the size limits, yielding every digest not seen before in this scan.
// `visit` returns false to stop; a set `cancel` flag stops the scan before
// the next entry. Files that cannot be read, that change while being opened
// or that exceed a limit are left out; the scan never fails.
void scan_preset_folder(const PresetFolder& folder,
                        const std::function<bool(const PresetFile&)>& visit,
                        const std::atomic<bool>* cancel = nullptr);

// True when a preset file of the product has this digest.
bool find_program_by_digest(ProductKind kind, const ProgramDigest& digest);

struct ProgramEntry {
    std::string name;  // shown in the program browser
    ProgramDescriptor descriptor;
    bool operator==(const ProgramEntry&) const = default;
};
using ProgramListing = std::vector<ProgramEntry>;

// A program listing being built on the "local-instrument-programs" thread.
// Read it from the interface thread; dropping the handle cancels the scan
// and waits for the thread.
class ProgramListingHandle {
  public:
    ProgramListingHandle(ProgramListingHandle&&) noexcept = default;
    ProgramListingHandle& operator=(ProgramListingHandle&& other) noexcept;
    ~ProgramListingHandle();

    // The finished listing once the thread has published it, else the empty
    // placeholder.
    std::shared_ptr<const ProgramListing> listing() const;
    // True while no listing is published and the thread still runs: the
    // panel then draws another frame within 40 ms.
    bool pending() const;

  private:
    struct Shared;
    friend ProgramListingHandle spawn_program_listing(ProductKind kind);
    ProgramListingHandle() = default;
    void stop() noexcept;

    std::shared_ptr<const ProgramListing> placeholder_;
    std::shared_ptr<Shared> shared_;
    std::optional<std::thread> thread_;
};

// Starts the listing thread of a product. Each distinct preset file becomes
// one entry: its file name without the suffix, and a user descriptor with
// its digest. When the thread cannot be started the handle stays empty.
ProgramListingHandle spawn_program_listing(ProductKind kind);

}  // namespace player
