/*
 * Shows and edits one line of text held in the caller's string, keeping cursor, selection, scroll
 * and undo history between passes in a state stored under the widget's id. Each pass reserves a
 * rectangle, fetches that state, and starts it afresh if the caller has changed the string.
 * Pointer input is applied first, then the queued events, and the result is reported and painted
 * last. Cursor and selection are byte offsets while layout and word steps count characters, so a
 * table of character boundaries converts between them and is rebuilt after each change.
 */
#include "gui/text_edit.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "gui/interact.hpp"
#include "gui/text/galley.hpp"
#include "gui/ui.hpp"

namespace gui {

namespace {

constexpr std::size_t kUndoDepth = 100;

// The length of the character at `i`; a byte that starts no well-formed
// sequence counts as one character, as the text layout shows it (U+FFFD).
std::size_t char_length(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c0 = b(i);
    // The failing paths below return 1 with this value left in place, so a caller's loop moves on
    // by at least one byte whatever the input.
    cp = 0xFFFD;
    if (c0 < 0x80) {
        cp = c0;
        return 1;
    }
    std::size_t len = 0;
    char32_t v = 0;
    char32_t min = 0;
    // C0 and C1 could begin only overlong forms and F5 upwards only values past U+10FFFF, so they
    // get no length, and neither does a stray continuation byte.
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
        v = c0 & 0x1Fu;
        min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        v = c0 & 0x0Fu;
        min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        v = c0 & 0x07u;
        min = 0x10000;
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    if (len == 0 || i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char ck = b(i + k);
        if ((ck & 0xC0u) != 0x80u) return 1;
        // Each byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        v = (v << 6) | (ck & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values beyond Unicode: E0 80 80 has the right shape
    // but gives 0, below the 0x800 that three bytes must reach.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 1;
    cp = v;
    return len;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Character boundaries of a text (byte offsets, 0 and the size included)
// and the characters between them.
struct Chars {
    // One entry longer than `cp`: character i covers the bytes from at[i] up to at[i + 1]. The
    // leading 0 is there even for an empty text, and index_of relies on it.
    std::vector<std::size_t> at{0};
    std::vector<char32_t> cp;
    explicit Chars(std::string_view s) {
        at.reserve(s.size() + 1);
        cp.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            char32_t c = 0;
            i += char_length(s, i, c);
            at.push_back(i);
            cp.push_back(c);
        }
    }
    std::size_t count() const { return cp.size(); }
    // The character index of a byte offset (a boundary at or before it).
    std::size_t index_of(std::size_t byte) const {
        // For "aé" the boundaries are 0, 1, 3: byte 2 finds the entry 3 and steps back to index 1.
        // An offset past the end gives count().
        const auto it = std::upper_bound(at.begin(), at.end(), byte);
        return static_cast<std::size_t>(it - at.begin()) - 1;
    }
};

// Typed or pasted text as one line: line breaks and tabs become spaces,
// other control characters go, ill-formed UTF-8 becomes U+FFFD.
std::string single_line(std::string_view in) {
    // Made valid first: from then on the bytes of a multi-byte character are 0x80 or more, so the
    // byte-wise loop cannot take one for a control character.
    const std::string valid = base::replace_invalid_utf8(in);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        if (c == '\r') {
            out += ' ';
            if (i + 1 < valid.size() && valid[i + 1] == '\n') ++i;
        } else if (c == '\n' || c == '\t') {
            out += ' ';
        } else if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F) {
            // Reached by ASCII control characters only. Without the cast to unsigned, bytes from
            // 0x80 up would be negative where char is signed and would be dropped too.
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

// Everything outside ASCII counts as part of a word, U+FFFD included, so a word step does not stop
// at an accented letter.
bool is_word_char(char32_t c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z') || c == '_';
}

// Skips separators first, then the word: in "foo bar" it goes from 7 to 4, and from 4 over the
// space to 0. Takes and returns character indexes, not bytes.
std::size_t word_left(const Chars& ch, std::size_t i) {
    while (i > 0 && !is_word_char(ch.cp[i - 1])) --i;
    while (i > 0 && is_word_char(ch.cp[i - 1])) --i;
    return i;
}

std::size_t word_right(const Chars& ch, std::size_t i) {
    const std::size_t n = ch.count();
    while (i < n && !is_word_char(ch.cp[i])) ++i;
    while (i < n && is_word_char(ch.cp[i])) ++i;
    return i;
}

// Keys that type a character: the edit takes their presses (the character
// itself comes as a text event).
bool types_text(Key k) {
    // The range test needs digits and letters to stand together in Key; another key placed between
    // Num0 and Z would count as typing.
    const auto v = static_cast<int>(k);
    return k == Key::Space || (v >= static_cast<int>(Key::Num0) && v <= static_cast<int>(Key::Z)) ||
           k == Key::Minus || k == Key::Equals || k == Key::Period || k == Key::Comma;
}

struct Snapshot {
    std::string text;
    std::size_t cursor = 0;
    std::size_t anchor = 0;
};

// Kept under the edit's identifier; shared so that a pass copies a pointer.
struct EditState {
    // Byte offsets; the selection lies between them in either order and is empty when they are
    // equal. The cursor is the end that moves when a selection is extended.
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    // How far the text is shifted left inside the field. Set while painting, and used by the next
    // pass to locate the pointer.
    float scroll = 0.0f;
    // The text as the edit last left it: another one was changed by the caller.
    std::string known;
    // Tells a new state from one that knows an empty text; without it an empty field would look
    // already set up in its first pass.
    bool seen = false;
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;
    // The last change was typing: further typing joins its undo step.
    bool typing = false;
    double blink_start = 0.0;
    // The frame an Enter ended the edit in.
    std::optional<std::uint64_t> enter_frame;
    // The frame the text was last changed in: a pass run again (new
    // glyphs) reports the change it no longer sees.
    std::optional<std::uint64_t> changed_frame;
    // It had keyboard focus when its last pass ended.
    bool had_focus = false;
};

// Applies edits to the caller's string and the kept state together, for one pass. It holds
// references, so both must outlive it, and the text must change only through it while it lives, or
// `chars_` no longer matches the string.
class Editor {
  public:
    Editor(std::string& text, EditState& st, TextLimit limit)
        : text_(text), st_(st), limit_(limit), chars_(text) {}

    bool changed() const { return changed_; }
    bool moved() const { return moved_; }
    std::size_t lo() const { return std::min(st_.cursor, st_.anchor); }
    std::size_t hi() const { return std::max(st_.cursor, st_.anchor); }
    bool has_selection() const { return st_.cursor != st_.anchor; }
    std::string selected() const { return text_.substr(lo(), hi() - lo()); }
    const Chars& chars() const { return chars_; }

    // Replaces the selection, or inserts at the cursor when there is none, with as much of the
    // cleaned text as the limit allows; the cursor ends up behind the new part.
    void insert(std::string_view typed, bool typing) {
        const std::string clean = single_line(typed);
        const std::size_t a = lo();
        const std::size_t b = hi();
        const std::size_t keep = fitting(clean, b - a, chars_.index_of(b) - chars_.index_of(a));
        // Nothing to add and nothing to remove: leaving here makes no empty undo step and keeps
        // the redo list.
        if (keep == 0 && a == b) return;
        // Must come before the replacement, as it records the text and selection that undo brings
        // back.
        remember(typing);
        text_.replace(a, b - a, clean, 0, keep);
        place(a + keep);
        edited();
    }

    // Without a selection it first selects up to the neighbouring character or word boundary, then
    // removes that like any selection. The undo step therefore brings the removed part back
    // selected.
    void erase(bool forward, bool word) {
        if (!has_selection()) {
            const std::size_t i = chars_.index_of(st_.cursor);
            std::size_t j = i;
            if (forward) {
                j = word ? word_right(chars_, i) : std::min(i + 1, chars_.count());
            } else {
                j = word ? word_left(chars_, i) : (i > 0 ? i - 1 : 0);
            }
            if (j == i) return;
            st_.anchor = chars_.at[j];
        }
        erase_selection();
    }

    void erase_selection() {
        if (!has_selection()) return;
        // Passing false also closes a run of typing, so characters typed after a deletion get an
        // undo step of their own.
        remember(false);
        const std::size_t a = lo();
        text_.erase(a, hi() - a);
        place(a);
        edited();
    }

    // Without `extend`, a selection collapses to its edge on that side and `word` has no effect:
    // with 2 to 5 selected, left goes to 2 and right to 5.
    void move(bool right, bool word, bool extend) {
        std::size_t i = chars_.index_of(st_.cursor);
        if (has_selection() && !extend) {
            i = chars_.index_of(right ? hi() : lo());
        } else if (right) {
            i = word ? word_right(chars_, i) : std::min(i + 1, chars_.count());
        } else {
            i = word ? word_left(chars_, i) : (i > 0 ? i - 1 : 0);
        }
        set_cursor(chars_.at[i], extend);
    }

    // Expects a character boundary and does not check it. It ends the typing run, so text typed
    // after a cursor move is undone separately.
    void set_cursor(std::size_t byte, bool extend) {
        st_.cursor = byte;
        if (!extend) st_.anchor = byte;
        st_.typing = false;
        moved_ = true;
    }

    void select(std::size_t from, std::size_t to) {
        st_.anchor = from;
        st_.cursor = to;
        st_.typing = false;
        moved_ = true;
    }

    void undo() { step(st_.undo, st_.redo); }
    void redo() { step(st_.redo, st_.undo); }

  private:
    // Bytes of `insert` (whole characters) that fit in place of the selection.
    std::size_t fitting(const std::string& insert, std::size_t removed_bytes,
                        std::size_t removed_chars) const {
        const bool bytes = limit_.unit == TextLimit::Unit::Bytes;
        // Counts what stays once the selection is gone. With a limit of 10 bytes, a text of 8 and
        // 2 of them selected, 6 stay and 4 are free: of "héé" the first two characters (3 bytes)
        // fit, and the last needs 2 where 1 is left.
        const std::size_t used =
            bytes ? text_.size() - removed_bytes : chars_.count() - removed_chars;
        // The caller's text may already exceed the limit; the test keeps the unsigned subtraction
        // from wrapping to a huge room.
        std::size_t room = used < limit_.amount ? limit_.amount - used : 0;
        std::size_t end = 0;
        while (end < insert.size()) {
            char32_t c = 0;
            const std::size_t len = char_length(insert, end, c);
            const std::size_t cost = bytes ? len : 1;
            if (cost > room) break;
            room -= cost;
            end += len;
        }
        return end;
    }

    // Called before a change. The first insertion of a typing run saves a snapshot and the later
    // ones join it. The redo list is dropped either way, since its texts no longer follow from the
    // new one.
    void remember(bool typing) {
        if (!(typing && st_.typing)) {
            st_.undo.push_back({text_, st_.cursor, st_.anchor});
            if (st_.undo.size() > kUndoDepth) st_.undo.erase(st_.undo.begin());
        }
        st_.redo.clear();
        st_.typing = typing;
    }

    // The present state goes to the other list before the saved one replaces it, so the step can
    // be reversed. One entry crosses per step, so both lists together stay within kUndoDepth.
    void step(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
        if (from.empty()) return;
        to.push_back({text_, st_.cursor, st_.anchor});
        Snapshot s = std::move(from.back());
        from.pop_back();
        text_ = std::move(s.text);
        st_.cursor = s.cursor;
        st_.anchor = s.anchor;
        st_.typing = false;
        edited();
    }

    void place(std::size_t byte) {
        st_.cursor = byte;
        st_.anchor = byte;
    }

    // Must follow each change of the text: later events in the same pass look up boundaries in
    // `chars_`, which is stale until rebuilt.
    void edited() {
        chars_ = Chars(text_);
        changed_ = true;
        moved_ = true;
    }

    std::string& text_;
    EditState& st_;
    TextLimit limit_;
    Chars chars_;
    bool changed_ = false;
    bool moved_ = false;
};

// The text as shown: one glyph per character of the text.
std::string display_text(const Chars& ch, bool password) {
    std::string out;
    out.reserve(ch.count());
    // An ill-formed byte was read as one U+FFFD and is written as one, so glyph and character
    // indexes stay equal, under a password mask too.
    for (const char32_t c : ch.cp) append_utf8(out, password ? kPasswordMask : c);
    return out;
}

// The index one past the last glyph, where the cursor stands at the end of the text, gives that
// glyph's right edge. With no row or no glyph the result is 0.
float glyph_x(const Galley& g, std::size_t index) {
    if (g.rows.empty()) return 0.0f;
    const auto& glyphs = g.rows.front().glyphs;
    if (index < glyphs.size()) return glyphs[index].x;
    if (glyphs.empty()) return 0.0f;
    return glyphs.back().x + glyphs.back().advance;
}

// The character boundary nearest to x (galley coordinates).
std::size_t index_at(const Galley& g, float x) {
    if (g.rows.empty()) return 0;
    const auto& glyphs = g.rows.front().glyphs;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Left of the middle means before the glyph: for one at 10 with an advance of 8, x = 13
        // gives i, and x = 15 goes on to the next.
        if (x < glyphs[i].x + glyphs[i].advance * 0.5f) return i;
    }
    return glyphs.size();
}

}  // namespace

// options.id must stay the same from pass to pass, because cursor, history and focus hang on it;
// two fields with one id would share them.
TextEditOutput show_text_edit(Ui& ui, std::string& text, const TextEdit& options) {
    Context& ctx = ui.ctx();
    const Style& style = ui.style();
    const Visuals& visuals = style.visuals;
    const Id id = options.id;

    FontId font = FontId{};
    if (options.font) {
        font = *options.font;
    } else if (const auto it = style.text_styles.find(TextStyle::Body);
               it != style.text_styles.end()) {
        font = it->second;
    }
    const Margin& m = options.margin;
    // An infinite or undefined width falls back to the style's, and a negative one becomes 0.
    const float width = options.desired_width && std::isfinite(*options.desired_width)
                            ? std::max(0.0f, *options.desired_width)
                            : style.spacing.text_edit_width;
    const float height = font.size + m.top + m.bottom;
    const Rect rect = ui.next_widget_rect({width, height});
    ui.advance_cursor_after(rect);

    const bool interactive = options.interactive && ui.is_enabled();
    // A sizing pass lays out only.
    const bool live = interactive && !ui.is_sizing_pass();
    TextEditOutput out;
    Response& r = out.response;
    r = ui.interact(rect, id, interactive ? Sense::drag_only() : Sense::hover_only());
    // A field that stops being interactive while focused gives the focus up, as it would handle no
    // keys.
    if (!interactive && r.has_focus) {
        surrender_focus(ctx, id);
        r.has_focus = false;
    }

    auto holder = ctx.memory().get_temp<std::shared_ptr<EditState>>(id);
    if (!holder || !*holder) {
        holder = std::make_shared<EditState>();
        // Memory and this pass point to the same state, so writes through `st` need no storing
        // back.
        ctx.memory().insert_temp(id, *holder);
    }
    EditState& st = **holder;
    if (!st.seen || st.known != text) {
        // Changed by the caller: history and cursor start again.
        EditState fresh;
        // These three survive the reset: without had_focus a focused field would count as newly
        // reached and select everything, and the frame numbers still serve a second run of the
        // same frame.
        fresh.had_focus = st.had_focus;
        fresh.enter_frame = st.enter_frame;
        fresh.changed_frame = st.changed_frame;
        st = std::move(fresh);
        st.seen = true;
        st.cursor = st.anchor = text.size();
        st.blink_start = ctx.input().time();
    }

    Editor ed(text, st, options.limit);
    const Rect inner{{rect.min.x + m.left, rect.min.y + m.top},
                     {rect.max.x - m.right, rect.max.y - m.bottom}};
    const float text_y = inner.min.y + (inner.height() - font.size) * 0.5f;
    // Laid out before input is handled. The pointer code needs this layout, whose glyph indexes
    // match ed.chars() only until an event changes the text.
    const Galley before = layout_single_line(ctx, display_text(ed.chars(), options.password), font);
    // From screen to galley coordinates: with the inner edge at 100 and a scroll of 30, x = 120
    // becomes 50.
    const auto local_x = [&](Vec2 p) { return p.x - (inner.min.x - st.scroll); };

    // The pointer: a press focuses and places the cursor, a double press
    // selects a word, a held button drags the selection.
    if (live && r.is_pointer_button_down_on) {
        const PointerFacts& p = pointer(ctx);
        const bool shift = ctx.input().modifiers().shift;
        if (p.pressed[0] && p.press_origin) {
            if (!r.has_focus) {
                request_focus(ctx, id);
                // Set here as well, so that the events of this same pass already go to the field.
                r.has_focus = true;
                r.gained_focus = true;
            }
            const std::size_t i = index_at(before, local_x(*p.press_origin));
            if (p.press_count == 2) {
                // Both ends are searched from the same index: at index 1 of "foo bar" this selects
                // 0 to 3.
                ed.select(ed.chars().at[word_left(ed.chars(), i)],
                          ed.chars().at[word_right(ed.chars(), i)]);
            } else {
                ed.set_cursor(ed.chars().at[std::min(i, ed.chars().count())], shift);
            }
        } else if (p.down[0] && p.latest_pos) {
            // Leaves the anchor alone, so the selection runs from it to the pointer.
            ed.set_cursor(ed.chars().at[index_at(before, local_x(*p.latest_pos))], true);
        }
    } else if (live && r.has_focus && !st.had_focus) {
        // Reached from the keyboard: everything is selected.
        ed.select(0, text.size());
    }

    bool ended = false;
    bool with_enter = false;
    if (live && r.has_focus) {
        set_focus_lock_filter(ctx, id, EventFilter{false, true, false, true});
        // Events the field uses are taken out, so widgets shown later do not act on them; the
        // others go back in their old order, as do those after an Enter or Escape.
        std::vector<Event>& events = ctx.input().events_mut();
        std::vector<Event> kept;
        kept.reserve(events.size());
        for (Event& e : events) {
            if (ended) {
                kept.push_back(std::move(e));
                continue;
            }
            bool used = true;
            if (const auto* t = std::get_if<TextEvent>(&e)) {
                ed.insert(t->text, true);
            } else if (const auto* paste = std::get_if<PasteEvent>(&e)) {
                ed.insert(paste->text, false);
            } else if (std::holds_alternative<CopyEvent>(e)) {
                // In a password field the event is used up but nothing is copied.
                if (!options.password && ed.has_selection()) ctx.copy_text(ed.selected());
            } else if (std::holds_alternative<CutEvent>(e)) {
                if (!options.password && ed.has_selection()) {
                    ctx.copy_text(ed.selected());
                    ed.erase_selection();
                }
            } else if (const auto* k = std::get_if<KeyEvent>(&e); k != nullptr && k->pressed) {
                // Only presses get here; key releases fall to the last branch and stay in the
                // queue.
                const bool ctrl = k->modifiers.ctrl || k->modifiers.command;
                const bool shift = k->modifiers.shift;
                const bool alt = k->modifiers.alt;
                switch (k->key) {
                    case Key::Backspace:
                        ed.erase(false, ctrl);
                        break;
                    case Key::Delete:
                        ed.erase(true, ctrl);
                        break;
                    case Key::ArrowLeft:
                    case Key::ArrowRight:
                        ed.move(k->key == Key::ArrowRight, ctrl, shift);
                        break;
                    case Key::Home:
                        ed.set_cursor(0, shift);
                        break;
                    case Key::End:
                        ed.set_cursor(text.size(), shift);
                        break;
                    case Key::Enter:
                        ended = true;
                        with_enter = true;
                        break;
                    case Key::Escape:
                        ended = true;
                        break;
                    default:
                        if (ctrl && !alt && k->key == *letter_key('a')) {
                            ed.select(0, text.size());
                        } else if (ctrl && !alt && k->key == *letter_key('z')) {
                            if (shift) {
                                ed.redo();
                            } else {
                                ed.undo();
                            }
                        } else if (ctrl && !alt && !shift && k->key == *letter_key('y')) {
                            ed.redo();
                        } else if (ctrl && !alt &&
                                   (k->key == *letter_key('c') || k->key == *letter_key('x') ||
                                    k->key == *letter_key('v'))) {
                            // The copy, cut and paste events beside these act.
                        } else {
                            // A plain press of a typing key is used up although its character
                            // comes separately; left in the queue, it could set off a shortcut
                            // elsewhere. With Ctrl or Alt it stays for others.
                            used = !ctrl && !alt && types_text(k->key);
                        }
                        break;
                }
            } else {
                used = false;
            }
            if (!used) kept.push_back(std::move(e));
        }
        events = std::move(kept);
        if (ended) {
            surrender_focus(ctx, id);
            // The response was made before the keys were read, so its focus flags are brought up
            // to date by hand.
            r.has_focus = false;
            r.lost_focus = true;
            if (with_enter) st.enter_frame = ctx.frame_nr();
        }
    }
    // Recorded after the edits of this pass, so a difference found next time comes from outside
    // the field.
    st.known = text;
    // A sizing pass leaves it alone; otherwise a real pass after it would miss newly gained focus
    // and not select the text.
    if (!ui.is_sizing_pass()) st.had_focus = r.has_focus;
    if (ed.changed()) st.changed_frame = ctx.frame_nr();
    if (st.changed_frame == ctx.frame_nr()) r.mark_changed();
    if (ed.moved()) st.blink_start = ctx.input().time();
    // Focus can also go by Escape, and enter_frame may be left from an earlier frame, so both
    // conditions are needed.
    out.lost_focus_with_enter = r.lost_focus && st.enter_frame == ctx.frame_nr();
    if (interactive && r.hovered) ctx.set_cursor_icon(CursorIcon::Text);

    // Recorded before the visibility test, so a field scrolled out of view is still listed. For a
    // password the text is passed on as an empty string.
    record_access_node(ctx, AccessNode{id, AccessRole::TextInput, options.label, interactive, false,
                                       options.password ? std::string() : text, options.invalid,
                                       options.description});

    if (!ui.is_rect_visible(rect)) return out;
    const Painter painter = ui.painter();
    if (options.frame) {
        const WidgetVisuals& wv = r.has_focus ? visuals.widgets.active
                                  : r.hovered ? visuals.widgets.hovered
                                              : visuals.widgets.inactive;
        const Stroke stroke = r.has_focus ? visuals.selection.stroke : wv.bg_stroke;
        painter.add(RectShape{rect, visuals.widgets.inactive.corner_radius,
                              visuals.text_edit_bg_color.value_or(visuals.extreme_bg_color), stroke,
                              StrokeKind::Inside});
    }
    const Galley galley =
        ed.changed() ? layout_single_line(ctx, display_text(ed.chars(), options.password), font)
                     : before;
    const std::size_t cursor_index = ed.chars().index_of(st.cursor);
    const float cursor_x = glyph_x(galley, cursor_index);
    const float room = inner.width();
    const float cursor_width = r.has_focus ? visuals.text_cursor.stroke.width : 0.0f;
    if (galley.size.x + cursor_width <= room) {
        st.scroll = 0.0f;
    } else {
        // Scrolls just far enough to show the cursor: with a room of 100, a cursor 2 wide at 150
        // and no scroll, it becomes 52. The clamp then takes back space left free behind a
        // shortened text; its upper bound is above 0 because this branch means the text does not
        // fit.
        if (cursor_x + cursor_width - st.scroll > room) st.scroll = cursor_x + cursor_width - room;
        if (cursor_x - st.scroll < 0.0f) st.scroll = cursor_x;
        st.scroll = std::clamp(st.scroll, 0.0f, galley.size.x + cursor_width - room);
    }
    const Painter clipped = painter.with_clip(inner.expand(1.0f));
    const float x0 = inner.min.x - st.scroll;
    if (r.has_focus && ed.has_selection()) {
        const float a = glyph_x(galley, ed.chars().index_of(ed.lo()));
        const float b = glyph_x(galley, ed.chars().index_of(ed.hi()));
        clipped.rect_filled({{x0 + a, text_y}, {x0 + b, text_y + font.size}}, {},
                            visuals.selection.bg_fill);
    }
    if (text.empty()) {
        if (!options.hint.empty()) {
            paint_galley(clipped, {inner.min.x, text_y},
                         layout_elided(ctx, options.hint, font, room),
                         options.hint_color.value_or(visuals.weak_text_color_or_default()));
        }
    } else {
        // Only the characters inside the field are painted.
        Galley shown;
        shown.text = galley.text;
        shown.font = galley.font;
        shown.size = galley.size;
        shown.atlas_generation = galley.atlas_generation;
        shown.rows.resize(1);
        if (!galley.rows.empty()) {
            // The glyphs keep their galley positions, and x0 applies the scroll to the whole row.
            // One unit is allowed on each side, as for the clip.
            for (const GalleyGlyph& gl : galley.rows.front().glyphs) {
                if (gl.x + gl.advance < st.scroll - 1.0f || gl.x > st.scroll + room + 1.0f)
                    continue;
                shown.rows.front().glyphs.push_back(gl);
            }
        }
        paint_galley(clipped, {x0, text_y}, shown,
                     options.text_color.value_or(visuals.text_color()));
    }
    if (r.has_focus) {
        const TextCursorStyle& cs = visuals.text_cursor;
        bool shown = true;
        const double period = static_cast<double>(cs.on_duration) + cs.off_duration;
        if (cs.blink && period > 0.0) {
            // With 0.5 on and 0.5 off, t = 1.7 gives a phase of 0.7: hidden, and a repaint is
            // requested in 0.3, when the cursor comes back.
            const double t = std::max(0.0, ctx.input().time() - st.blink_start);
            const double phase = std::fmod(t, period);
            shown = phase < cs.on_duration;
            ctx.request_repaint_after(shown ? cs.on_duration - phase : period - phase);
        }
        if (shown) {
            // Shifted by half the stroke, so the line begins at the character boundary and fills
            // the width that the scroll reserved for it.
            const float x = x0 + cursor_x + cs.stroke.width * 0.5f;
            clipped.line_segment({x, text_y}, {x, text_y + font.size}, cs.stroke);
        }
    }
    return out;
}

}  // namespace gui
