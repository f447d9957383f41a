#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/geometry.hpp"
#include "gui/input.hpp"
#include "gui/memory.hpp"
#include "gui/output.hpp"
#include "gui/shape.hpp"
#include "gui/texture.hpp"

struct ImGuiContext;

namespace gui {

class Context;
struct AtlasInfo;
AtlasInfo atlas_info(Context& ctx);
namespace detail {
class TextState;
TextState& text_state(Context& ctx);
}  // namespace detail

// Where faults inside a pass go (a broken toolkit invariant or any
// exception): process-wide, standard error by default. Replaceable, e.g. by
// a test; an empty function restores the default. Safe from any thread.
using FaultReporter = std::function<void(std::string_view message)>;
void set_fault_reporter(FaultReporter reporter);
// The reporter in force: the one set, or the default one (a callable that
// writes the message and a line break to standard error). A filter put in
// front of it calls it directly; report_fault holds the reporter lock while
// reporting, so the filter must not go through report_fault again.
FaultReporter fault_reporter();
void report_fault(std::string_view message);

// A repaint request as the repaint callback receives it.
struct RepaintRequest {
    // Seconds from now; 0 for at once.
    double delay = 0.0;
    // The pass that was current when it was asked for.
    std::uint64_t cumulative_pass_nr = 0;
};

class Context;

// Adds shapes to one layer of the current pass, clipped to a rectangle.
class Painter {
  public:
    Painter(Context& context, LayerId layer, Rect clip)
        : context_(&context), layer_(layer), clip_(clip) {}

    Context& context() const { return *context_; }
    LayerId layer() const { return layer_; }
    Rect clip() const { return clip_; }
    // A painter for the same layer clipped to the part of `rect` inside this one's clip.
    Painter with_clip(Rect rect) const;

    // Every colour painted is scaled by the opacity (0..1); an invisible
    // painter adds nothing.
    float opacity() const { return opacity_; }
    void multiply_opacity(float factor);
    bool is_visible() const { return visible_; }
    void set_invisible() { visible_ = false; }

    // A place for a shape that is only known later (a frame behind its
    // contents): an empty shape now, replaced by `set`.
    std::size_t add_placeholder() const;
    void set(std::size_t index, Shape shape) const;

    void add(Shape shape) const;
    void circle_filled(Vec2 center, float radius, Color32 fill) const;
    void circle_stroke(Vec2 center, float radius, Stroke stroke) const;
    void ellipse_filled(Vec2 center, Vec2 radius, Color32 fill) const;
    void ellipse_stroke(Vec2 center, Vec2 radius, Stroke stroke) const;
    void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
    void path(std::vector<Vec2> points, bool closed, Stroke stroke) const;
    void convex_polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke) const;
    void polygon(std::vector<Vec2> points, Color32 fill) const;
    void rect_filled(Rect rect, CornerRadius radius, Color32 fill) const;
    void rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind) const;
    void mesh(Mesh mesh) const;
    void box_shadow(Rect rect, CornerRadius radius, Vec2 offset, float blur, float spread,
                    Color32 color) const;

  private:
    Shape faded(Shape shape) const;
    Context* context_;
    LayerId layer_;
    Rect clip_;
    float opacity_ = 1.0f;
    bool visible_ = true;
};

// A frame runs at most this many passes: a pass that asks for a discard is
// run again while passes are left.
inline constexpr std::uint32_t kMaxPassesPerFrame = 3;

// One interface context: an ImGui context (with its own font atlas), the
// interface memory, the textures, and frames of up to three passes.
//
// `run`, the painters and the input belong to the interface thread; the
// repaint requests, the memory and the texture handles may be used from any
// thread.
class Context {
  public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Runs one frame: `ui` is called once per pass. A pass that asks for a
    // discard is dropped and run again, up to three passes; a third pass that
    // still asks is shown and a repaint is requested. A fault inside a pass
    // ends the frame: it is reported once, the ImGui context is rebuilt, the
    // textures are sent whole again, and an empty frame with a repaint
    // request is returned.
    FullOutput run(const RawInput& input, const std::function<void(Context&)>& ui);

    // Frames started before the current one.
    std::uint64_t frame_nr() const;
    // Passes started before the current one, over all frames.
    std::uint64_t cumulative_pass_nr() const;
    // True while `run` is calling the ui or the pass-end hooks.
    bool in_pass() const;
    // Passes completed in the current frame (0 in the first pass).
    std::uint32_t current_pass_index() const;
    // Asks for another pass; the output of this one is dropped.
    void request_discard(std::string reason);
    bool will_discard() const;
    // The reasons given in the last frame, in order.
    const std::vector<std::string>& discard_reasons() const;

    InputState& input();
    const InputState& input() const;
    const ViewportInfo& viewport() const;
    Memory& memory();
    TextureManager& textures();
    TextureHandle load_texture(std::string name, ColorImage image, TextureOptions options);

    // Any thread.
    void request_repaint();
    void request_repaint_after(double seconds);
    // Called (on the requesting thread) for every repaint request.
    void set_repaint_callback(std::function<void(const RepaintRequest&)> callback);

    void send_viewport_command(ViewportCommand command);
    void set_cursor_icon(CursorIcon icon);
    void open_url(std::string url);
    void copy_text(std::string text);

    Painter layer_painter(LayerId layer, Rect clip = kEverything);
    // Creates the layer (empty) when it is not used yet in this pass, so that
    // layers can be given their paint order within an order up front.
    void reserve_layer(LayerId layer);
    // Rewrites every shape of a layer of the current pass in place.
    void map_layer_shapes(LayerId layer, const std::function<void(ClippedShape&)>& map);
    // Called at the end of every pass, after the ui and before the pass is
    // rendered, in the order they were added. They stay for the life of the
    // context. May be added from any thread.
    void add_pass_end_hook(std::function<void(Context&)> hook);
    // The shapes of a layer in the current pass (after `run`, of the pass shown).
    std::vector<ClippedShape> layer_shapes(LayerId layer) const;
    // Layers of the current pass in paint order.
    std::vector<LayerId> layers() const;

    // For the kits: the ImGui context (current inside `run`) and the ImGui
    // texture identifier of one of our textures.
    ImGuiContext* imgui_context() const;
    void* imgui_texture(TextureId id);

    struct Impl;

  private:
    friend class Painter;
    friend detail::TextState& detail::text_state(Context& ctx);
    friend AtlasInfo atlas_info(Context& ctx);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gui
