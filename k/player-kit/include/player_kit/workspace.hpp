#pragma once
// The workspace below the title bar: the rules that choose the status shown,
// the footer's texts, when the workspace scrolls, and the split between the
// stage (top) and the chord bar (bottom). Shared by the standalone program
// and the plug-in's editor (the in-host arrangement, hosting kind not 0).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui/context.hpp"
#include "player_kit/action.hpp"
#include "player_kit/app.hpp"
#include "player_kit/panel/context.hpp"

namespace player_kit {

// The status key, first match wins: the state's own status, "thinking"
// while busy, "device" while the audio output has failed, "live" while
// playing, else "idle".
std::string workspace_status_key(const std::optional<std::string>& state_status, bool busy,
                                 bool audio_failed, bool playing);

// The footer's separator: two spaces, a middle dot, two spaces.
inline constexpr std::string_view kFooterSeparator = "  \u00B7  ";

// The footer's left text: "device" and "retry" joined by the separator when
// the audio output has failed, else "drums" and the context's status key.
std::string footer_left_text(const PanelContext& context);

// The bar counter: the current bar (floor(max(0, position x 0.25)) + 1) and
// the bar count (ceil(length / ticks per quarter x 0.25)), each at least two
// decimal digits, joined by "  /  "; both saturate to 0..=4,294,967,295.
std::string bar_counter_text(double play_position, std::uint64_t length_ticks,
                             std::uint16_t ticks_per_quarter);

// The footer's right text: the bar counter while a score is prepared, else
// empty.
std::string footer_right_text(const PanelContext& context);

// The smallest region drawn without scrolling, and the scrolled content's
// smallest size.
inline constexpr float kWorkspaceMinWidth = 745.0f;
inline constexpr float kWorkspaceMinHeight = 480.0f;
inline constexpr float kWorkspaceMinHeightInHost = 506.0f;
inline constexpr float kWorkspaceScrolledWidth = 790.0f;

// Whether a workspace region of `width` x `height` scrolls; the content size
// when it does (width at least 790, height at least the minimum height).
struct WorkspaceScroll {
    bool scrolls = false;
    float content_width = 0.0f;
    float content_height = 0.0f;
};
WorkspaceScroll workspace_scroll(float width, float height, std::uint8_t hosting_kind);

// The stage above the chord bar: the split of the "performance" region's
// height (`extent`) into the chord bar at the bottom, the handle and the
// stage pane on top.
inline constexpr float kChordBarMin = 96.0f;
inline constexpr float kStagePaneMin = 287.0f;
inline constexpr float kSplitHandle = 8.0f;

struct SplitRange {
    float min = 0.0f;
    float max = 0.0f;
};
// The chord bar's range: 96 up to max(96, space - 287) when both minimums
// fit into the space left by the handle; else both bounds are the space's
// 96 / (96 + 287) share.
SplitRange chord_bar_range(float extent);
// The chord bar's size before any drag: 0.258 x extent clamped to 109..=175,
// or 240 when that is not finite.
float chord_bar_default(float extent);

struct SplitPanes {
    float bottom = 0.0f;  // the chord bar
    float handle = 0.0f;
    float top = 0.0f;  // the stage and the lower panels
};
// The panes for a stored size (none, or not finite: the default), clamped
// into the range.
SplitPanes split_panes(float extent, std::optional<float> stored);

// The one action of a drawing pass, routed through the state's two slots.
// On a frame's first pass the workspace slot is emptied; the action the
// workspace produced in this pass (if any) replaces the slot's. While the
// toolkit will discard the pass, both slots keep their actions and nothing
// is returned. Otherwise the workspace slot is emptied into the pass's
// action, the menu slot's action (emptied too) wins over it, and while a
// restore is pending whatever was taken is dropped.
std::optional<PlayerAction> route_pass_action(std::optional<PlayerAction>& workspace_slot,
                                              std::optional<PlayerAction>& menu_slot,
                                              std::optional<PlayerAction> produced, bool first_pass,
                                              bool will_discard, bool restore_pending);

// The pass's read-only record for the footer, the stage and the panels:
// the session's snapshot, the shared output cells (the play position is the
// attached output's reported position, 0 while none is attached), the
// catalog of the context's language and the status chosen by the rules
// above.
PanelContext build_panel_context(PlayerState& state, gui::Context& ctx);

// Ids the workspace keeps its memory and its widgets under.
inline constexpr const char* kInstrumentMenusId = "instrument-menus";
inline constexpr float kInstrumentMenusHeight = 28.0f;
inline constexpr const char* kStatusFooterId = "vantorelle-status";
inline constexpr const char* kInstrumentScrollId = "instrument-scroll";
inline constexpr const char* kPhraseDepthId = "phrase-depth";

// The chord bar's size as last drawn (under the split's id and "size" in
// the toolkit's temporary memory), if the split was drawn.
std::optional<float> stored_chord_bar_size(gui::Context& ctx);

// Everything below the title bar for one drawing pass over the context's
// remaining area: in the in-host arrangement (hosting kind not 0) the
// "instrument-menus" panel with the menu bar; the guide window when open;
// the status footer (standalone only) and the workspace, which scrolls in
// small regions. The pass's one action is routed through the state's slots;
// every action but `RetryAudio` goes to the dispatcher, and `RetryAudio` is
// returned to the caller.
std::optional<PlayerAction> show_menus_and_workspace(PlayerState& state, gui::Context& ctx);

}  // namespace player_kit
