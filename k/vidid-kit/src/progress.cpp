/*
 * Paints a progress bar as a track with a coloured gradient over it, and reports it to
 * accessibility. A bar with a value shows a fill that eases forward; a busy one shows a band
 * moving back and forth. Both cases reduce to a short list of colour stops, which one mesh builder
 * turns into a strip. The previous target and the animation state live in the context under keys
 * derived from the caller's id, so that id must stay the same between frames.
 */
#include "vidid/progress.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/fmath.hpp"
#include "base/numeric.hpp"
#include "gui/interact.hpp"
#include "gui/shape.hpp"
#include "vidid/animation/cycle.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid/solid_uv.hpp"

namespace vidid {
namespace {

using gui::Color32;

// The position is a fraction of the bar's width, clamped to 0 to 1 when the mesh is built.
struct Stop {
    float position;
    Color32 color;
};

constexpr double kTwoPi = 6.283185307179586;

void report(const ProgressBar& bar, gui::Ui& ui, gui::Id id) {
    gui::AccessNode node;
    node.id = id;
    node.role = gui::AccessRole::ProgressBar;
    node.label = std::string(bar.label);
    node.enabled = ui.is_enabled();
    // A busy bar has no percentage, so its node is left without a value.
    if (const std::optional<int> percent = progress_percent(bar)) {
        node.value = std::to_string(*percent);
    }
    gui::record_access_node(ui.ctx(), std::move(node));
}

}  // namespace

std::optional<int> progress_percent(const ProgressBar& bar) {
    if (bar.busy) return std::nullopt;
    if (bar.value >= 1.0f) return 100;
    // 100 is kept for a finished bar: 0.996 would round to 100 but is held at 99.
    return std::clamp(base::round_sat<int>(bar.value * 100.0f), 0, 99);
}

void paint_progress_bar(const ProgressBar& bar, gui::Ui& ui, gui::Rect rect, gui::Id id,
                        const KitTheme& theme, Color32 colour) {
    report(bar, ui, id);
    // Written as negated comparisons so that NaN edges are turned away too, before the width is
    // used as a divisor.
    if (!(rect.max.x > rect.min.x) || !(rect.max.y > rect.min.y)) return;
    gui::Context& ctx = ui.ctx();
    const gui::Painter painter = ui.painter().with_clip(rect);

    const Color32 track = mix_color(theme.surface, theme.border, 0.72f);
    painter.rect_filled(rect, gui::CornerRadius{}, track);

    // A value below 0 or not a number fills nothing.
    const float value = bar.value >= 0.0f ? bar.value : 0.0f;
    const float target = bar.busy ? 0.0f : value;
    const gui::Id last_key = id.with("last-target");
    const float previous = ctx.memory().get_temp<float>(last_key).value_or(target);
    ctx.memory().insert_temp(last_key, target);

    // An equal target still counts as growing, so an animation already started goes on in later
    // frames. A falling value, a full bar, a busy bar or a disabled one snaps.
    const bool grows = ui.is_enabled() && !bar.busy && !(target < previous) && target != 1.0f;
    const bool snap = grows ? theme.reduced_motion : true;
    const float shown =
        animate_transition(Easing::EaseOut, ctx, id.with("fill"), snap, false, 0.2f, target).value;

    const Color32 toward = theme.dark ? Color32::opaque(255, 255, 255) : theme.text;
    const Color32 highlight = lerp_color(colour, toward, 0.3f);

    Stop stops[5];
    std::size_t count = 0;
    if (bar.busy) {
        const bool active = ui.is_enabled() && !theme.reduced_motion;
        const float phase = cycle_phase(ctx, id.with("busy"), theme.reduced_motion, active, 1.9);
        const float c =
            active ? 0.5f - static_cast<float>(base::cos_f64(kTwoPi * static_cast<double>(phase))) *
                                0.5f
                   : 0.5f;
        // The half-width g runs from 0.1 at the ends to 0.19 in the middle. At c = 0 the band
        // covers 0 to 0.2, at c = 1 it covers 0.8 to 1, so it never leaves the bar.
        const float g = (1.0f - std::fabs(2.0f * c - 1.0f)) * 0.09f + 0.1f;
        const float h = (1.0f - 2.0f * g) * c + g;
        stops[0] = {h - g, track};
        stops[1] = {h - 0.4f * g, colour};
        stops[2] = {h, highlight};
        stops[3] = {h + 0.4f * g, colour};
        stops[4] = {h + g, track};
        count = 5;
    } else {
        // The easing may lag behind the target but is not allowed to pass it.
        const float fill = std::min(target, std::max(shown, 0.0f));
        if (!(fill > 0.0f)) return;
        // fmax takes 0.65 x fill when the second term is not a number.
        const float knee = std::fmax(0.65f * fill, fill - 10.0f / rect.width());
        stops[0] = {0.0f, lerp_color(colour, track, 0.24f)};
        stops[1] = {knee, colour};
        stops[2] = {fill, highlight};
        count = 3;
    }

    const gui::Vec2 uv = solid_uv();
    const float width = rect.width();
    gui::Mesh mesh;
    mesh.vertices.reserve(count * 2);
    mesh.indices.reserve((count - 1) * 6);
    for (std::size_t i = 0; i < count; ++i) {
        const float x = rect.min.x + std::clamp(stops[i].position, 0.0f, 1.0f) * width;
        mesh.vertices.push_back({{x, rect.min.y}, uv, stops[i].color});
        mesh.vertices.push_back({{x, rect.max.y}, uv, stops[i].color});
        if (i > 0) {
            const auto a = static_cast<std::uint32_t>(2 * (i - 1));
            // Vertices come in top and bottom pairs, so two neighbouring pairs make two triangles
            // and the colours blend between stops.
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
        }
    }
    if (!mesh.vertices.empty() || !mesh.indices.empty()) painter.mesh(std::move(mesh));
}

}  // namespace vidid
