/*
 * Runs the interface frame by frame around an ImGui context of its own. Context::run feeds in the
 * input, calls the user's function in one or more passes until none asks for a discard or the pass
 * limit is reached, then turns the last pass's shapes and ImGui's own windows into primitives.
 * Painters append shapes to layer lists, which start empty in each pass, as do the platform
 * requests. Repaint requests and pass-end hooks are guarded by mutexes. An exception that leaves a
 * pass is reported, and the ImGui context is rebuilt.
 */
#include "gui/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

#include "base/numeric.hpp"
#include "tessellate.hpp"
#include "text/text_state.hpp"

namespace gui {

// Both widths are compile-time settings of ImGui. With 16 bits, indices reach only 65536 vertices
// and characters end at U+FFFF.
static_assert(sizeof(ImDrawIdx) == 4, "32-bit indices");
static_assert(sizeof(ImWchar) == 4, "32-bit characters");

namespace {

std::mutex& reporter_mutex() {
    // Built at first use, so the reporter can be set or called from another file's static
    // initialisers.
    static std::mutex m;
    return m;
}

FaultReporter& reporter_slot() {
    static FaultReporter r;
    return r;
}

}  // namespace

void set_fault_reporter(FaultReporter reporter) {
    std::lock_guard lock(reporter_mutex());
    reporter_slot() = std::move(reporter);
}

namespace {

void report_to_stderr(std::string_view message) {
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace

FaultReporter fault_reporter() {
    // The caller gets a copy and runs it without the lock. With no reporter set it is the stderr
    // writer, so the result can be called without a test.
    std::lock_guard lock(reporter_mutex());
    if (reporter_slot()) return reporter_slot();
    return report_to_stderr;
}

void report_fault(std::string_view message) {
    // The reporter runs under the lock, so messages from several threads come one at a time. It
    // must not call the reporter functions itself, because std::mutex is not recursive and the
    // thread would wait for itself.
    std::lock_guard lock(reporter_mutex());
    if (reporter_slot()) {
        reporter_slot()(message);
    } else {
        report_to_stderr(message);
    }
}

struct Context::Impl {
    struct Layer {
        LayerId id;
        std::vector<ClippedShape> shapes;
    };

    ImGuiContext* imgui = nullptr;
    std::unique_ptr<ImDrawList> draw_list;
    detail::TextState text;
    Memory memory;
    TextureManager textures;
    TextureHandle font_texture;
    // Maps a texture to the small number that ImGui carries as its texture id; slot_ids is the way
    // back. The two grow together, so slot_ids[slots[id]] is id.
    std::map<TextureId, std::uintptr_t> slots;
    std::vector<TextureId> slot_ids{TextureId{}};  // slot 0: no texture

    InputState input;
    ViewportInfo viewport;
    std::uint64_t frame_nr = 0;
    // Atomic because repaint reads it outside the lock and may be called from another thread.
    std::atomic<std::uint64_t> pass_nr{0};
    std::uint32_t pass_index = 0;
    // Requests of the current pass only; discard_reasons gathers them over the whole frame.
    std::vector<std::string> discard_now;
    std::vector<std::string> discard_reasons;
    // Kept in order of first use, which decides between layers of equal order.
    std::vector<Layer> layers;
    std::mutex hooks_mutex;
    // Shared pointers let run copy the list cheaply under the lock and call the hooks after
    // releasing it.
    std::vector<std::shared_ptr<const std::function<void(Context&)>>> pass_end_hooks;
    PlatformOutput platform;
    // What ImGui's text fields read as the clipboard: the last pasted text.
    std::string paste_text;
    double last_time = 0.0;
    bool had_frame = false;
    bool in_pass = false;

    std::mutex repaint_mutex;
    std::optional<double> repaint_delay;
    std::shared_ptr<const std::function<void(const RepaintRequest&)>> repaint_callback;

    ImTextureID slot(TextureId id) {
        const auto it = slots.find(id);
        if (it != slots.end()) return reinterpret_cast<ImTextureID>(it->second);
        // The next free index: with slot 0 taken from the start, the first texture gets 1. Later
        // calls for the same id find that number again.
        const std::uintptr_t s = slot_ids.size();
        slot_ids.push_back(id);
        slots.emplace(id, s);
        return reinterpret_cast<ImTextureID>(s);
    }

    bool texture_of(ImTextureID slot_id, TextureId& out) const {
        const auto s = reinterpret_cast<std::uintptr_t>(slot_id);
        // Slot 0 stands for no texture, and a number past the table was not handed out by slot.
        if (s == 0 || s >= slot_ids.size()) return false;
        out = slot_ids[s];
        return true;
    }

    // Finds the layer or creates it at the end. The reference holds only until another layer is
    // created, since push_back may move the vector.
    Layer& layer(LayerId id) {
        for (Layer& l : layers) {
            if (l.id == id) return l;
        }
        layers.push_back({id, {}});
        return layers.back();
    }

    void create_imgui();
    void destroy_imgui();
    // Rebuilds the font atlas of the current ImGui context and sends it whole.
    void rebuild_fonts();
    void new_imgui_frame(const RawInput& raw, bool first_pass);
    void tessellate(std::vector<ClippedPrimitive>& out);
    void repaint(double delay);
};

namespace {

void set_clipboard(void* user_data, const char* text) {
    // Text copied in an ImGui field leaves by the same way as Context::copy_text, and the later of
    // the two wins.
    static_cast<Context::Impl*>(user_data)->platform.copied_text = text;
}

const char* get_clipboard(void* user_data) {
    // The pointer is good until the next paste replaces the string.
    return static_cast<Context::Impl*>(user_data)->paste_text.c_str();
}

CursorIcon cursor_of(ImGuiMouseCursor c) {
    switch (c) {
        case ImGuiMouseCursor_None:
            return CursorIcon::None;
        case ImGuiMouseCursor_TextInput:
            return CursorIcon::Text;
        case ImGuiMouseCursor_ResizeAll:
            return CursorIcon::Move;
        case ImGuiMouseCursor_ResizeNS:
            return CursorIcon::ResizeVertical;
        case ImGuiMouseCursor_ResizeEW:
            return CursorIcon::ResizeHorizontal;
        case ImGuiMouseCursor_ResizeNESW:
            return CursorIcon::ResizeNeSw;
        case ImGuiMouseCursor_ResizeNWSE:
            return CursorIcon::ResizeNwSe;
        case ImGuiMouseCursor_Hand:
            return CursorIcon::PointingHand;
        case ImGuiMouseCursor_NotAllowed:
            return CursorIcon::NotAllowed;
        default:
            return CursorIcon::Default;
    }
}

}  // namespace

void Context::Impl::create_imgui() {
    // Our files and ImGui's must agree on the configuration.
    IMGUI_CHECKVERSION();
    // The current context is global to ImGui. It is saved here and put back at the end, so other
    // users of ImGui in the program keep theirs.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // The context creates and owns its font atlas, and unlocks it before
    // deleting it.
    imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.SetClipboardTextFn = set_clipboard;
    io.GetClipboardTextFn = get_clipboard;
    io.ClipboardUserData = this;
    // ImGui looks up KeysDown through this map. Our Key values are the indices, the same ones that
    // new_imgui_frame uses for key events.
    io.KeyMap[ImGuiKey_Tab] = static_cast<int>(Key::Tab);
    io.KeyMap[ImGuiKey_LeftArrow] = static_cast<int>(Key::ArrowLeft);
    io.KeyMap[ImGuiKey_RightArrow] = static_cast<int>(Key::ArrowRight);
    io.KeyMap[ImGuiKey_UpArrow] = static_cast<int>(Key::ArrowUp);
    io.KeyMap[ImGuiKey_DownArrow] = static_cast<int>(Key::ArrowDown);
    io.KeyMap[ImGuiKey_PageUp] = static_cast<int>(Key::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = static_cast<int>(Key::PageDown);
    io.KeyMap[ImGuiKey_Home] = static_cast<int>(Key::Home);
    io.KeyMap[ImGuiKey_End] = static_cast<int>(Key::End);
    io.KeyMap[ImGuiKey_Insert] = static_cast<int>(Key::Insert);
    io.KeyMap[ImGuiKey_Delete] = static_cast<int>(Key::Delete);
    io.KeyMap[ImGuiKey_Backspace] = static_cast<int>(Key::Backspace);
    io.KeyMap[ImGuiKey_Space] = static_cast<int>(Key::Space);
    io.KeyMap[ImGuiKey_Enter] = static_cast<int>(Key::Enter);
    io.KeyMap[ImGuiKey_Escape] = static_cast<int>(Key::Escape);
    for (const char c : {'A', 'C', 'V', 'X', 'Y', 'Z'}) {
        const ImGuiKey k = c == 'A'   ? ImGuiKey_A
                           : c == 'C' ? ImGuiKey_C
                           : c == 'V' ? ImGuiKey_V
                           : c == 'X' ? ImGuiKey_X
                           : c == 'Y' ? ImGuiKey_Y
                                      : ImGuiKey_Z;
        io.KeyMap[k] = static_cast<int>(*letter_key(c));
    }
    // Thick lines as plain triangles, never from the font texture.
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;

    // This works on the current context's atlas, so it must come after SetCurrentContext. The draw
    // list made next points at data inside the context, which is why destroy_imgui drops it first.
    rebuild_fonts();
    draw_list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    ImGui::SetCurrentContext(previous == nullptr ? imgui : previous);
}

void Context::Impl::rebuild_fonts() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    text.rebuild(atlas, viewport.pixels_per_point, frame_nr);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    ColorImage image;
    image.width = static_cast<std::uint64_t>(width);
    image.height = static_cast<std::uint64_t>(height);
    image.pixels.reserve(image.width * image.height);
    for (std::uint64_t i = 0; i < image.width * image.height; ++i) {
        // The atlas gives four bytes per pixel with straight alpha, hence the conversion of each
        // pixel.
        const unsigned char* p = pixels + 4 * i;
        image.pixels.push_back(Color32::from_unmultiplied(p[0], p[1], p[2], p[3]));
    }
    // The handle outlives the ImGui context, so the atlas rebuilt after a fault replaces the image
    // under the same id.
    if (font_texture) {
        font_texture.set(std::move(image), TextureOptions::linear());
    } else {
        font_texture = textures.load_with_id(kFontTexture, "toolkit-font-atlas", std::move(image),
                                             TextureOptions::linear());
    }
    // ImGui's draw commands then carry our slot number, which texture_of turns back into
    // kFontTexture.
    atlas.SetTexID(slot(kFontTexture));
}

void Context::Impl::destroy_imgui() {
    if (imgui == nullptr) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    draw_list.reset();
    try {
        ImGui::DestroyContext(imgui);
    } catch (const std::exception& e) {
        // A context broken beyond shutting down is left behind.
        report_fault(e.what());
    }
    // A destroyed context must not become current again.
    ImGui::SetCurrentContext(previous == imgui ? nullptr : previous);
    imgui = nullptr;
}

void Context::Impl::new_imgui_frame(const RawInput& raw, bool first_pass) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {std::max(0.0f, viewport.inner_size.x), std::max(0.0f, viewport.inner_size.y)};
    io.DisplayFramebufferScale = {viewport.pixels_per_point, viewport.pixels_per_point};
    // ImGui needs a positive step; later passes of a frame take no time.
    const double dt = first_pass ? input.delta_time() : 0.0;
    io.DeltaTime = dt > 0.0 ? static_cast<float>(dt) : 1.0f / 1000.0f;
    const std::optional<Vec2> pointer = input.pointer_pos();
    // ImGui takes -FLT_MAX as no mouse position.
    io.MousePos = pointer ? ImVec2(pointer->x, pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < kPointerButtonCount; ++b)
        io.MouseDown[b] = input.button_down(static_cast<PointerButton>(b));
    io.MouseWheel = 0.0f;
    io.MouseWheelH = 0.0f;
    const Modifiers& m = input.modifiers();
    io.KeyCtrl = m.ctrl || m.command;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = false;
    // Events are fed once per frame, else a repeated pass would type the text and turn the wheel
    // again. Held keys stay in KeysDown for the later passes.
    if (first_pass) {
        for (const Event& e : raw.events) {
            if (const auto* k = std::get_if<KeyEvent>(&e)) {
                io.KeysDown[static_cast<int>(k->key)] = k->pressed;
            } else if (const auto* t = std::get_if<TextEvent>(&e)) {
                io.AddInputCharactersUTF8(t->text.c_str());
            } else if (const auto* w = std::get_if<WheelEvent>(&e)) {
                // ImGui scrolls by lines of about 20 points.
                const float per_line = w->unit == WheelUnit::Lines ? 1.0f : 20.0f;
                // A wheel event of 40 points counts as 2 lines, and one of 3 lines as 3. Several
                // events in a frame add up.
                io.MouseWheel += w->delta.y / per_line;
                io.MouseWheelH += w->delta.x / per_line;
            } else if (const auto* f = std::get_if<FocusEvent>(&e)) {
                // Releases that happen while another window has the focus may not arrive, which
                // would leave the keys held.
                if (!f->gained) std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
            } else if (const auto* p = std::get_if<PasteEvent>(&e)) {
                // Only stored here: ImGui fetches it through get_clipboard when a text field
                // handles its paste shortcut.
                paste_text = p->text;
            }
        }
    }
    ImGui::NewFrame();
}

void Context::Impl::tessellate(std::vector<ClippedPrimitive>& out) {
    std::vector<const Layer*> ordered;
    for (const Layer& l : layers) ordered.push_back(&l);
    // The stable sort keeps layers of equal order in their order of first use.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Layer* a, const Layer* b) { return a->id.order < b->id.order; });
    const auto texture_of_slot = [this](ImTextureID s, TextureId& id) { return texture_of(s, id); };
    const auto slot_of = [this](TextureId id) { return slot(id); };
    const auto emit_layer = [&](const Layer& layer) {
        ImDrawList& list = *draw_list;
        // One draw list serves the layers in turn, so its contents must be appended to the output
        // before the next reset.
        list._ResetForNewFrame();
        list.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
        // Smoothed edges are one physical pixel wide: at 2 pixels per point the fringe is 0.5
        // points.
        list._FringeScale = 1.0f / viewport.pixels_per_point;
        list.PushTextureID(slot(kFontTexture));
        list.PushClipRectFullScreen();
        for (const ClippedShape& shape : layer.shapes) {
            detail::tessellate_shape(list, shape, slot_of, viewport.pixels_per_point);
        }
        detail::append_primitives(list, texture_of_slot, out);
    };
    // The index runs on through both loops, which relies on the sort: layers up to Middle go out
    // first, then ImGui's windows, then the rest. ImGui's draw data is valid only after Render, so
    // a pass must have completed.
    std::size_t i = 0;
    for (; i < ordered.size() && ordered[i]->id.order <= Order::Middle; ++i)
        emit_layer(*ordered[i]);
    // ImGui's own windows lie between the middle and the foreground layers.
    if (const ImDrawData* data = ImGui::GetDrawData(); data != nullptr && data->Valid) {
        for (int k = 0; k < data->CmdListsCount; ++k)
            detail::append_primitives(*data->CmdLists[k], texture_of_slot, out);
    }
    for (; i < ordered.size(); ++i) emit_layer(*ordered[i]);
}

void Context::Impl::repaint(double delay) {
    std::shared_ptr<const std::function<void(const RepaintRequest&)>> callback;
    {
        // The lock covers only the shared fields. The callback runs after it is released, so it
        // may replace itself or ask for a repaint without a deadlock, and the copied pointer keeps
        // it alive meanwhile.
        std::lock_guard lock(repaint_mutex);
        // The earliest request wins: after 2.0 and 0.5 seconds the frame's output says 0.5. The
        // callback still gets the delay of this one call.
        repaint_delay = repaint_delay ? std::min(*repaint_delay, delay) : delay;
        callback = repaint_callback;
    }
    if (callback && *callback) (*callback)(RepaintRequest{delay, pass_nr.load()});
}

Context::Context() : impl_(std::make_unique<Impl>()) {
    impl_->create_imgui();
}

Context::~Context() {
    impl_->destroy_imgui();
}

FullOutput Context::run(const RawInput& raw, const std::function<void(Context&)>& ui) {
    Impl& d = *impl_;
    FullOutput out;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* own = d.imgui;
    ImGui::SetCurrentContext(d.imgui);
    d.viewport = raw.viewport;
    // The negated comparison catches NaN as well as zero and negative values, and isfinite catches
    // infinity. The density is a divisor later, in the fringe width.
    if (!(d.viewport.pixels_per_point > 0.0f) || !std::isfinite(d.viewport.pixels_per_point)) {
        d.viewport.pixels_per_point = 1.0f;
    }
    d.discard_reasons.clear();
    bool faulted = false;
    // Fonts registered since the last frame, characters met after the last
    // pass of the last frame, or another pixel density.
    if (d.text.needs_rebuild(d.viewport.pixels_per_point)) d.rebuild_fonts();
    std::uint32_t pass = 0;
    for (;; ++pass) {
        d.pass_index = pass;
        // Each pass starts from nothing. What a discarded pass painted or asked of the platform is
        // dropped, so the next one has to issue it again.
        d.layers.clear();
        d.platform = {};
        d.discard_now.clear();
        d.input.begin_pass(raw, pass == 0, d.last_time, d.had_frame);
        try {
            d.new_imgui_frame(raw, pass == 0);
            d.in_pass = true;
            ui(*this);
            // The hooks run from a copy without the lock, so a hook may add another; that one
            // first runs in the next pass. They come before Render and can still paint.
            std::vector<std::shared_ptr<const std::function<void(Context&)>>> hooks;
            {
                std::lock_guard lock(d.hooks_mutex);
                hooks = d.pass_end_hooks;
            }
            for (const auto& hook : hooks) (*hook)(*this);
            d.in_pass = false;
            ImGui::Render();
        } catch (const std::exception& e) {
            d.in_pass = false;
            report_fault(e.what());
            faulted = true;
        } catch (...) {
            d.in_pass = false;
            report_fault("toolkit fault: an unknown exception left a pass");
            faulted = true;
        }
        // Discarded and faulted passes are counted too.
        d.pass_nr.fetch_add(1);
        // A fault ends the frame at once, because the exception may have left ImGui in the middle
        // of its own.
        if (faulted || d.discard_now.empty()) break;
        d.discard_reasons.insert(d.discard_reasons.end(), d.discard_now.begin(),
                                 d.discard_now.end());
        // Were the limit 2, a discard asked for in pass 0 would lead to pass 1, and one asked for
        // there would end up here.
        if (pass + 1 == kMaxPassesPerFrame) {
            // The last pass is shown all the same; the next frame settles it.
            d.repaint(0.0);
            break;
        }
        // The discarded pass met characters or sizes the atlas lacks.
        if (d.text.needs_rebuild(d.viewport.pixels_per_point)) d.rebuild_fonts();
    }
    out.passes = pass + 1;
    out.pixels_per_point = d.viewport.pixels_per_point;
    if (faulted) {
        // A faulted frame has no primitives and no platform requests. The ImGui context is
        // replaced whole rather than repaired, the textures are marked to be sent again, and a
        // repaint is requested to get a proper frame soon.
        d.layers.clear();
        d.platform = {};
        d.destroy_imgui();
        d.create_imgui();
        ImGui::SetCurrentContext(d.imgui);
        d.textures.resend_all();
        d.repaint(0.0);
    } else {
        d.tessellate(out.primitives);
        // A cursor set through set_cursor_icon wins; ImGui's choice counts only when that is the
        // default.
        if (d.platform.cursor == CursorIcon::Default)
            d.platform.cursor = cursor_of(ImGui::GetMouseCursor());
        out.platform = d.platform;
    }
    // Taken after the passes and the recovery, so font rebuilds and textures sent again go out
    // with this frame.
    out.textures = d.textures.take_delta();
    {
        // Hands over the shortest delay asked for since the last frame's output and clears it, so
        // one request leads to one output.
        std::lock_guard lock(d.repaint_mutex);
        out.repaint_delay = d.repaint_delay;
        d.repaint_delay.reset();
    }
    d.last_time = raw.time;
    d.had_frame = true;
    ++d.frame_nr;
    // Between frames the index is the number of passes run, so it is not 0 and code outside a
    // frame is not taken for a first pass.
    d.pass_index = pass + 1;
    // `own` is the pointer from before a possible rebuild. If it was current on entry it may be
    // destroyed by now, so no context is left current.
    ImGui::SetCurrentContext(previous == own ? nullptr : previous);
    return out;
}

std::uint64_t Context::frame_nr() const {
    return impl_->frame_nr;
}
std::uint64_t Context::cumulative_pass_nr() const {
    return impl_->pass_nr.load();
}
bool Context::in_pass() const {
    return impl_->in_pass;
}
std::uint32_t Context::current_pass_index() const {
    return impl_->pass_index;
}
void Context::request_discard(std::string reason) {
    // Counts only during a pass: run empties this list at the start of each one.
    impl_->discard_now.push_back(std::move(reason));
}
bool Context::will_discard() const {
    // False in the last allowed pass, which is shown even when a discard was asked for.
    return !impl_->discard_now.empty() && impl_->pass_index + 1 < kMaxPassesPerFrame;
}
const std::vector<std::string>& Context::discard_reasons() const {
    return impl_->discard_reasons;
}
InputState& Context::input() {
    return impl_->input;
}
const InputState& Context::input() const {
    return impl_->input;
}
const ViewportInfo& Context::viewport() const {
    return impl_->viewport;
}
Memory& Context::memory() {
    return impl_->memory;
}
TextureManager& Context::textures() {
    return impl_->textures;
}
TextureHandle Context::load_texture(std::string name, ColorImage image, TextureOptions options) {
    return impl_->textures.load(std::move(name), std::move(image), options);
}
void Context::request_repaint() {
    impl_->repaint(0.0);
}
void Context::request_repaint_after(double seconds) {
    // Negative delays and NaN become 0, an immediate repaint.
    impl_->repaint(seconds > 0.0 ? seconds : 0.0);
}
void Context::set_repaint_callback(std::function<void(const RepaintRequest&)> callback) {
    auto shared =
        std::make_shared<const std::function<void(const RepaintRequest&)>>(std::move(callback));
    // Only the pointer changes under the lock; a call already under way keeps the old callback
    // alive through its copy.
    std::lock_guard lock(impl_->repaint_mutex);
    impl_->repaint_callback = std::move(shared);
}
void Context::send_viewport_command(ViewportCommand command) {
    impl_->platform.commands.push_back(command);
}
void Context::set_cursor_icon(CursorIcon icon) {
    impl_->platform.cursor = icon;
}
void Context::open_url(std::string url) {
    impl_->platform.open_urls.push_back(std::move(url));
}
void Context::copy_text(std::string text) {
    impl_->platform.copied_text = std::move(text);
}
Painter Context::layer_painter(LayerId layer, Rect clip) {
    return Painter(*this, layer, clip);
}
void Context::reserve_layer(LayerId layer) {
    // Creates the layer if it is missing, which fixes its place among layers of equal order before
    // anything is painted on it.
    impl_->layer(layer);
}
void Context::map_layer_shapes(LayerId layer, const std::function<void(ClippedShape&)>& map) {
    // Reaches the shapes added so far in this pass. Unlike Impl::layer, it creates nothing for an
    // unknown layer.
    for (Impl::Layer& l : impl_->layers) {
        if (l.id == layer) {
            for (ClippedShape& s : l.shapes) map(s);
        }
    }
}
void Context::add_pass_end_hook(std::function<void(Context&)> hook) {
    auto shared = std::make_shared<const std::function<void(Context&)>>(std::move(hook));
    std::lock_guard lock(impl_->hooks_mutex);
    impl_->pass_end_hooks.push_back(std::move(shared));
}
std::vector<ClippedShape> Context::layer_shapes(LayerId layer) const {
    for (const Impl::Layer& l : impl_->layers) {
        if (l.id == layer) return l.shapes;
    }
    return {};
}
std::vector<LayerId> Context::layers() const {
    std::vector<LayerId> ids;
    for (const Impl::Layer& l : impl_->layers) ids.push_back(l.id);
    // The same order in which tessellate emits the layers.
    std::stable_sort(ids.begin(), ids.end(),
                     [](LayerId a, LayerId b) { return a.order < b.order; });
    return ids;
}
detail::TextState& detail::text_state(Context& ctx) {
    return ctx.impl_->text;
}

AtlasInfo atlas_info(Context& ctx) {
    Context::Impl& d = *ctx.impl_;
    AtlasInfo info;
    // Read through our own pointer, so it works whichever ImGui context is current.
    const ImFontAtlas& atlas = *d.imgui->IO.Fonts;
    info.width = static_cast<std::uint64_t>(std::max(0, atlas.TexWidth));
    info.height = static_cast<std::uint64_t>(std::max(0, atlas.TexHeight));
    info.bytes = info.width * info.height * 4;
    info.rebuilds = d.text.rebuilds();
    info.baked_fonts = d.text.baked_fonts();
    info.baked_glyphs = d.text.baked_glyphs();
    return info;
}

ImGuiContext* Context::imgui_context() const {
    return impl_->imgui;
}
void* Context::imgui_texture(TextureId id) {
    // A slot number in the form of a pointer, not a graphics handle. It is meant for ImGui's image
    // calls, and tessellate turns it back into the texture id.
    return impl_->slot(id);
}

Painter Painter::with_clip(Rect rect) const {
    // The new clip is the overlap with the old one, so it can only narrow. Rectangles that do not
    // overlap give a clip whose min lies past its max.
    const Rect c{{std::max(clip_.min.x, rect.min.x), std::max(clip_.min.y, rect.min.y)},
                 {std::min(clip_.max.x, rect.max.x), std::min(clip_.max.y, rect.max.y)}};
    Painter p(*context_, layer_, c);
    p.opacity_ = opacity_;
    p.visible_ = visible_;
    return p;
}
void Painter::multiply_opacity(float factor) {
    // The clamp means opacity can only fall: 0.5 applied twice leaves 0.25, and a factor of 3
    // changes nothing.
    opacity_ *= std::clamp(factor, 0.0f, 1.0f);
}
void Painter::add(Shape shape) const {
    if (!visible_) return;
    // Clip and opacity are fixed into the shape now, so later changes to the painter do not touch
    // it.
    context_->impl_->layer(layer_).shapes.push_back({clip_, faded(std::move(shape))});
}
std::size_t Painter::add_placeholder() const {
    // An empty path holds the place for a later set. The index counts within this layer's list, so
    // it is good only for the same layer and the same pass.
    auto& shapes = context_->impl_->layer(layer_).shapes;
    if (!visible_) return shapes.size();
    shapes.push_back({clip_, PathShape{}});
    return shapes.size() - 1;
}
void Painter::set(std::size_t index, Shape shape) const {
    if (!visible_) return;
    auto& shapes = context_->impl_->layer(layer_).shapes;
    // The replacement takes this painter's clip and opacity, not those of the placeholder. An
    // index past the end is ignored.
    if (index < shapes.size()) shapes[index] = {clip_, faded(std::move(shape))};
}
Shape Painter::faded(Shape shape) const {
    if (opacity_ >= 1.0f) return shape;
    const float o = opacity_;
    const auto fade = [o](Color32& c) {
        const auto f = [o](std::uint8_t v) {
            return base::round_sat<std::uint8_t>(static_cast<float>(v) * o);
        };
        // All four channels are scaled because the colours are premultiplied: at opacity 0.5,
        // (200, 100, 0, 200) becomes (100, 50, 0, 100).
        c = {f(c.r), f(c.g), f(c.b), f(c.a)};
    };
    std::visit(
        [&](auto& s) {
            using S = std::decay_t<decltype(s)>;
            // The shape types hold their colours in different fields, so the branch is chosen at
            // compile time. A new shape type lands in the last branch and needs both a fill and a
            // stroke.
            if constexpr (std::is_same_v<S, MeshShape>) {
                for (Vertex& v : s.mesh.vertices) fade(v.color);
            } else if constexpr (std::is_same_v<S, LineSegmentShape>) {
                fade(s.stroke.color);
            } else if constexpr (std::is_same_v<S, PolygonShape> ||
                                 std::is_same_v<S, BoxShadowShape>) {
                if constexpr (std::is_same_v<S, PolygonShape>)
                    fade(s.fill);
                else
                    fade(s.color);
            } else {
                fade(s.fill);
                fade(s.stroke.color);
            }
        },
        shape);
    return shape;
}
void Painter::circle_filled(Vec2 center, float radius, Color32 fill) const {
    add(CircleShape{center, radius, fill, {}});
}
void Painter::circle_stroke(Vec2 center, float radius, Stroke stroke) const {
    add(CircleShape{center, radius, {}, stroke});
}
void Painter::ellipse_filled(Vec2 center, Vec2 radius, Color32 fill) const {
    add(EllipseShape{center, radius, fill, {}});
}
void Painter::ellipse_stroke(Vec2 center, Vec2 radius, Stroke stroke) const {
    add(EllipseShape{center, radius, {}, stroke});
}
void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const {
    add(LineSegmentShape{a, b, stroke});
}
void Painter::path(std::vector<Vec2> points, bool closed, Stroke stroke) const {
    add(PathShape{std::move(points), closed, {}, stroke});
}
void Painter::convex_polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke) const {
    // A convex outline goes out as a closed, filled path and can have a stroke. The polygon below
    // uses its own shape, which has a fill only.
    add(PathShape{std::move(points), true, fill, stroke});
}
void Painter::polygon(std::vector<Vec2> points, Color32 fill) const {
    add(PolygonShape{std::move(points), fill});
}
void Painter::rect_filled(Rect rect, CornerRadius radius, Color32 fill) const {
    add(RectShape{rect, radius, fill, {}, StrokeKind::Inside});
}
void Painter::rect_stroke(Rect rect, CornerRadius radius, Stroke stroke, StrokeKind kind) const {
    add(RectShape{rect, radius, {}, stroke, kind});
}
void Painter::mesh(Mesh mesh) const {
    add(MeshShape{std::move(mesh)});
}
void Painter::box_shadow(Rect rect, CornerRadius radius, Vec2 offset, float blur, float spread,
                         Color32 color) const {
    add(BoxShadowShape{rect, radius, offset, blur, spread, color});
}

}  // namespace gui
