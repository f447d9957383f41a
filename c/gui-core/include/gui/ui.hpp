#pragma once
// A ui: the region a widget draws in, with its identifier, scope chain,
// style, layer, clip and layout. Cheap to create; lives for one pass.
#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/context.hpp"
#include "gui/response.hpp"
#include "gui/style.hpp"

namespace gui {

class Ui;

namespace detail {
struct ContextState;
}

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, TopDown, BottomUp };
enum class Align : std::uint8_t { Min, Center, Max };

struct Layout {
    Direction main_dir = Direction::TopDown;
    Align cross_align = Align::Min;
    // Widgets span the whole cross extent.
    bool cross_justify = false;

    static constexpr Layout top_down(Align a = Align::Min) {
        return {Direction::TopDown, a, false};
    }
    static constexpr Layout left_to_right(Align a = Align::Center) {
        return {Direction::LeftToRight, a, false};
    }
    static constexpr Layout right_to_left(Align a = Align::Center) {
        return {Direction::RightToLeft, a, false};
    }
    static constexpr Layout bottom_up(Align a = Align::Min) {
        return {Direction::BottomUp, a, false};
    }
    bool is_horizontal() const {
        return main_dir == Direction::LeftToRight || main_dir == Direction::RightToLeft;
    }
    friend bool operator==(const Layout&, const Layout&) = default;
};

// The kind of a scope, as tags and menus look for it.
enum class ScopeKind : std::uint8_t { Plain, Area, Popup, Menu, Tooltip, Panel };

// When a popup closes by itself (Escape always closes it). The numbers are
// the bytes callers store.
enum class PopupCloseBehavior : std::uint8_t {
    // Any click in a later pass than the opening one, inside or outside,
    // except a click on the anchor (which toggles) or on a submenu row of the
    // popup's chain (which opens or raises its submenu).
    CloseOnClick = 0,
    // A press outside the popup and its anchor.
    CloseOnClickOutside = 1,
    // Only Escape or an explicit close.
    IgnoreClicks = 2,
};

// A change applied to a copy of a ui's style; shared, so that one closure
// (and what it owns) serves every pass. Empty for none.
using StyleModifier = std::shared_ptr<const std::function<void(Style&)>>;

// Where a menu's contents live: a menu bar or a drop-down menu.
struct MenuConfig {
    bool bar = false;
    StyleModifier style_modifier;
    // How the menu's popups and submenus close.
    PopupCloseBehavior close = PopupCloseBehavior::CloseOnClick;
    // Applies the style modifier (when there is one) to the ui's style.
    void apply_style(Ui& ui) const;
    friend bool operator==(const MenuConfig&, const MenuConfig&) = default;
};

// The name of the scope tag holding a MenuConfig.
inline constexpr std::string_view kMenuConfigTag = "gui-menu-config";

// One node of the scope chain: the ui's identifier, kind and typed tags.
struct Scope {
    Id id = Id::root();
    ScopeKind kind = ScopeKind::Plain;
    std::shared_ptr<const Scope> parent;
    std::vector<std::pair<std::string, std::any>> tags;
};

// How a child ui is made.
struct UiBuilder {
    std::optional<Id> id_salt;
    std::optional<Rect> max_rect;
    std::optional<Rect> clip_rect;
    std::optional<Layout> layout;
    std::optional<LayerId> layer;
    // The child's rectangle takes at least `min_size` and at most `max_size`.
    Vec2 min_size;
    std::optional<Vec2> max_size;
    ScopeKind kind = ScopeKind::Plain;
    bool disabled = false;
    bool invisible = false;
    bool sizing_pass = false;
    std::shared_ptr<const Style> style;
    std::vector<std::pair<std::string, std::any>> tags;

    UiBuilder& salt(Id s) {
        id_salt = s;
        return *this;
    }
    UiBuilder& rect(Rect r) {
        max_rect = r;
        return *this;
    }
    UiBuilder& with_layout(Layout l) {
        layout = l;
        return *this;
    }
    UiBuilder& tag(std::string name, std::any value) {
        tags.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

class Ui {
  public:
    // A top-level ui covering `rect` on `layer`.
    Ui(Context& ctx, Id id, LayerId layer, Rect rect, ScopeKind kind = ScopeKind::Plain);
    // The root ui of the pass: the whole viewport (less the panels shown so
    // far) on the background layer, filled with nothing.
    static Ui root(Context& ctx);

    Context& ctx() const { return *ctx_; }
    Id id() const { return id_; }
    // An identifier for a widget without an explicit salt, unique in this ui.
    Id next_auto_id();
    Id make_id(std::string_view salt) const { return id_.with(salt); }

    // ---- style (copy on write) ----
    const Style& style() const { return *style_; }
    const std::shared_ptr<const Style>& style_ptr() const { return style_; }
    Style& style_mut();
    void set_style(std::shared_ptr<const Style> style);
    const Visuals& visuals() const { return style_->visuals; }
    const Spacing& spacing() const { return style_->spacing; }

    // ---- scope chain ----
    const Scope& scope() const { return *scope_; }
    std::shared_ptr<const Scope> scope_ptr() const { return scope_; }
    // Sets a tag on this ui's scope; child uis made afterwards see it.
    void set_tag(std::string name, std::any value);
    // The tag of that name and type nearest to this ui, walking towards the root.
    template <class T>
    std::optional<T> find_tag(std::string_view name) const {
        for (const Scope* s = scope_.get(); s != nullptr; s = s->parent.get()) {
            for (const auto& [n, v] : s->tags) {
                if (n == name) {
                    if (const T* t = std::any_cast<T>(&v)) return *t;
                }
            }
        }
        return std::nullopt;
    }
    // The nearest enclosing scope of a kind in `kinds`, this ui included.
    const Scope* find_scope(std::initializer_list<ScopeKind> kinds) const;
    // In a popup or menu, unless the nearest menu configuration marks a bar.
    bool in_menu() const;

    // ---- placement ----
    LayerId layer_id() const { return layer_; }
    Rect clip_rect() const { return clip_; }
    void set_clip_rect(Rect clip);
    Rect max_rect() const { return max_rect_; }
    // The rectangle of everything allocated so far.
    Rect min_rect() const { return min_rect_; }
    const Layout& layout() const { return layout_; }
    Vec2 cursor() const { return cursor_; }
    Vec2 available_size() const;
    void add_space(float amount);
    bool is_rect_visible(Rect rect) const;

    // ---- state ----
    bool is_enabled() const { return enabled_; }
    // Disables this ui and everything made in it afterwards.
    void disable();
    // Sets the enabled state back (a part drawn disabled for a while).
    void set_enabled(bool enabled) { enabled_ = enabled; }
    bool is_visible() const { return visible_; }
    void set_invisible();
    bool is_sizing_pass() const { return sizing_pass_; }
    // Lays out without painting or interacting, to learn the size.
    void set_sizing_pass() {
        sizing_pass_ = true;
        visible_ = false;
    }
    // Puts this top-level ui's scope below `parent`'s and takes its style
    // (a floating ui opened from inside another).
    void set_parent(const Ui& parent);

    // A painter for this ui's layer and clip (at the disabled opacity when
    // disabled, adding nothing when invisible).
    Painter painter() const;

    // ---- widgets ----
    // Takes room for a widget of `size` and senses it.
    Response allocate_exact_size(Vec2 size, Sense sense);
    // Takes room (at least the interaction size) and senses it.
    Response allocate_response(Vec2 desired, Sense sense);
    // Senses a rectangle already placed, with a given identifier.
    Response interact(Rect rect, Id id, Sense sense);
    Response allocate_rect(Rect rect, Sense sense);
    // The room a widget of `size` gets next (without taking it).
    Rect next_widget_rect(Vec2 size) const;
    // Takes a rectangle: the cursor moves past it and it grows min_rect.
    void advance_cursor_after(Rect rect);

    // ---- children ----
    Ui new_child(const UiBuilder& builder);
    // A child in the available room; the room it used is allocated here.
    Response scope(const UiBuilder& builder, const std::function<void(Ui&)>& add_contents);
    Response horizontal(const std::function<void(Ui&)>& add_contents);
    Response vertical(const std::function<void(Ui&)>& add_contents);

    // Everything this ui covered so far, sensed for hover only.
    Response response();

    detail::ContextState& state() const { return *state_; }

  private:
    Ui() = default;
    Rect place(Vec2 size) const;
    Context* ctx_ = nullptr;
    detail::ContextState* state_ = nullptr;
    Id id_ = Id::root();
    std::shared_ptr<Scope> scope_;
    std::shared_ptr<const Style> style_;
    std::shared_ptr<Style> own_style_;
    LayerId layer_;
    Rect clip_;
    Rect max_rect_;
    Rect min_rect_;
    Layout layout_;
    Vec2 cursor_;
    std::uint64_t auto_id_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool sizing_pass_ = false;
};

}  // namespace gui
