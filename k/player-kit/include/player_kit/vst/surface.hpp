#pragma once
// The plug-in's side of a host's frame surface ("TarselFrameSurface"): the
// editor thread polls the host's input records through it, presents frames,
// sets the cursor and waits for input. All of it runs on the "vidid-editor"
// thread; the host's callbacks lock their own state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gui/input.hpp"
#include "gui/output.hpp"
#include "vidid/child/editor.hpp"
#include "vst3/surface/surface.hpp"

namespace player_kit {

// Records asked of the host per poll.
inline constexpr std::uint32_t kSurfacePollCapacity = 64;
// The longest wait per call, in milliseconds.
inline constexpr std::uint32_t kSurfaceWaitLimitMs = 100;
// Temporary interface memory key of the host player's dark-appearance flag.
inline constexpr std::string_view kHostFinishKey = "player-host-finish";

// The cursor code sent to the host for a toolkit cursor.
std::int32_t surface_cursor_code(gui::CursorIcon icon) noexcept;

// The toolkit key of a record's key code (1..35), none for any other code.
std::optional<gui::Key> surface_key(std::uint32_t code) noexcept;

// The milliseconds a wait asks the host for: 1 for a zero wait, at most 100.
std::uint32_t surface_wait_ms(std::uint64_t seconds, std::uint32_t nanoseconds) noexcept;

// What one batch of records turns into: the toolkit events, the modifiers
// after the last record, and the appearance and language records' values.
struct SurfaceRecordInput {
    std::vector<gui::Event> events;
    std::uint32_t modifiers = 0;
    std::optional<bool> appearance;
    std::optional<std::uint32_t> language;
};

// Converts records in order, starting from `modifiers`; records of another
// kind, with a key code outside the table, a button above 2 or an invalid
// code point are skipped.
SurfaceRecordInput convert_surface_records(std::span<const vst3::SurfaceInputEvent> records,
                                           std::uint32_t modifiers);

// The surface presenter over a copy of the host's table (validated when the
// view was attached).
class FrameSurfacePresenter final : public vidid::ChildSurface {
  public:
    explicit FrameSurfacePresenter(const vst3::FrameSurfaceTable& table) : table_(table) {}

    // Polls at most 64 records; a language record selects that interface
    // language, an appearance record is stored under "player-host-finish";
    // either one marks the input changed.
    vidid::ChildSurfaceInput poll_input(gui::Context& ctx) override;
    // Shown only when the size is at least 1 × 1 and enough pixels came.
    void present(const std::uint32_t* pixels, std::size_t count, std::uint32_t width,
                 std::uint32_t height) override;
    // Sent only when the code differs from the one sent last.
    void set_cursor(gui::CursorIcon icon) override;
    bool wait(std::uint64_t seconds, std::uint32_t nanoseconds) override;

  private:
    vst3::FrameSurfaceTable table_;
    std::optional<std::int32_t> last_cursor_;
    std::uint32_t modifiers_ = 0;
};

}  // namespace player_kit
