#include "player_kit/workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.hpp"

namespace player_kit {

std::string workspace_status_key(const std::optional<std::string>& state_status, bool busy,
                                 bool audio_failed, bool playing) {
    if (state_status) return *state_status;
    if (busy) return "thinking";
    if (audio_failed) return "device";
    if (playing) return "live";
    return "idle";
}

std::string footer_left_text(const PanelContext& context) {
    const auto text = [&](std::string_view key) {
        return std::string(vidid::lookup_text(context.catalog, key));
    };
    if (context.audio_failed) {
        return text("device") + std::string(kFooterSeparator) + text("retry");
    }
    return text("drums") + std::string(kFooterSeparator) + text(context.status_key);
}

std::string bar_counter_text(double play_position, std::uint64_t length_ticks,
                             std::uint16_t ticks_per_quarter) {
    const double current = std::floor(std::max(0.0, play_position * 0.25)) + 1.0;
    const double count = std::ceil(static_cast<double>(length_ticks) /
                                   static_cast<double>(ticks_per_quarter) * 0.25);
    return fmt::format("{:02}  /  {:02}", base::sat_cast<std::uint32_t>(current),
                       base::sat_cast<std::uint32_t>(count));
}

std::string footer_right_text(const PanelContext& context) {
    if (!context.score) return {};
    return bar_counter_text(context.play_position, context.score->length_ticks,
                            context.score->ticks_per_quarter);
}

WorkspaceScroll workspace_scroll(float width, float height, std::uint8_t hosting_kind) {
    const float min_height = hosting_kind != 0 ? kWorkspaceMinHeightInHost : kWorkspaceMinHeight;
    WorkspaceScroll s;
    s.scrolls = !(width >= kWorkspaceMinWidth) || !(height >= min_height);
    s.content_width = std::max(kWorkspaceScrolledWidth, width);  // NaN gives the minimum
    s.content_height = std::max(min_height, height);
    return s;
}

namespace {
struct SplitSpace {
    float handle;
    float space;
};
SplitSpace split_space(float extent) {
    const float e = std::isfinite(extent) ? std::max(0.0f, extent) : 0.0f;
    const float handle = std::min(kSplitHandle, e);
    return {handle, e - handle};
}
}  // namespace

SplitRange chord_bar_range(float extent) {
    const float space = split_space(extent).space;
    if (kChordBarMin + kStagePaneMin <= space) {
        return {kChordBarMin, std::max(kChordBarMin, space - kStagePaneMin)};
    }
    const float share = space * kChordBarMin / (kChordBarMin + kStagePaneMin);
    return {share, share};
}

float chord_bar_default(float extent) {
    const float size = 0.258f * extent;
    if (!std::isfinite(size)) return 240.0f;
    return std::clamp(size, 109.0f, 175.0f);
}

SplitPanes split_panes(float extent, std::optional<float> stored) {
    const SplitSpace s = split_space(extent);
    const SplitRange range = chord_bar_range(extent);
    const float wanted = stored && std::isfinite(*stored) ? *stored : chord_bar_default(extent);
    const float bottom = std::clamp(wanted, range.min, range.max);
    return {bottom, s.handle, s.space - bottom};
}

std::optional<PlayerAction> route_pass_action(std::optional<PlayerAction>& workspace_slot,
                                              std::optional<PlayerAction>& menu_slot,
                                              std::optional<PlayerAction> produced, bool first_pass,
                                              bool will_discard, bool restore_pending) {
    if (first_pass) workspace_slot.reset();
    if (produced) workspace_slot = std::move(produced);
    if (will_discard) return std::nullopt;
    std::optional<PlayerAction> action = std::exchange(workspace_slot, std::nullopt);
    if (std::optional<PlayerAction> menu = std::exchange(menu_slot, std::nullopt)) {
        action = std::move(menu);
    }
    if (restore_pending) return std::nullopt;
    return action;
}

}  // namespace player_kit
