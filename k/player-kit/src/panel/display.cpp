/*
 * Draws the score under the chord header and turns pointer gestures on it into beat selections.
 * draw_display splits a long score into pages, picks one from playback, a new selection or the
 * remembered page, and works out its tick window from t0 up to but not including t1. The
 * note-detail flag then decides whether draw_roll or draw_chords_and_rhythm paints that window.
 * The page and the last seen selection live in the gui context's temporary memory, while the
 * selection itself is the caller's and changes only through the action.
 */
#include "player_kit/panel/display.hpp"

#include <algorithm>
#include <cmath>

#include "base/numeric.hpp"
#include "controls.hpp"
#include "gui/interact.hpp"
#include "gui/shape.hpp"
#include "gui/ui.hpp"
#include "player_kit/panel/chord_bar.hpp"
#include "player_kit/panel/notation.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

namespace {

constexpr gui::Color32 kFadedChevron = gui::Color32::premultiplied(59, 55, 48, 61);
constexpr gui::Color32 kSectionRule = gui::Color32::opaque(86, 102, 105);
constexpr gui::Color32 kBarLine = gui::Color32::opaque(90, 103, 105);
constexpr gui::Color32 kBeatLine = gui::Color32::opaque(40, 53, 55);

// A byte of a colour scaled by a note's velocity shading.
std::uint8_t shade_byte(std::uint8_t c, float f) {
    // The added half makes the cut to a whole number round to the nearest, and the clamp holds
    // factors above one within a byte.
    return base::sat_cast<std::uint8_t>(std::clamp(static_cast<float>(c) * f + 0.5f, 0.0f, 255.0f));
}

// A range of beats counted from the start of the score, with the end excluded.
struct Page {
    std::uint16_t first = 0;  // S
    std::uint16_t end = 0;    // U
};

// Paints from back to front: chord sections, selection, grid, notes, play line. The caller must
// make sure that the ticks per quarter aren't zero and that t0 lies before t1, since both are
// divided by or scaled with here.
void draw_roll(const gui::Painter& p, const player::Score& score, gui::Rect b, std::uint64_t t0,
               std::uint64_t t1, std::uint64_t play_tick, const BeatSelection& selection,
               const PanelContext& context, Page page) {
    const std::uint64_t q = score.ticks_per_quarter;
    const auto x = [&](std::uint64_t t) { return tick_to_x(t, t0, t1, b.min.x, b.max.x); };
    const gui::Color32 accent = accent_of(context);

    // The chord row takes 38 percent of the height within fixed bounds: 22.8 of a body 60 high,
    // but no more than 27 of one 100 high.
    const float h = std::clamp((b.max.y - b.min.y) * 0.38f, 18.0f, 27.0f);
    const float yh = b.min.y + h;

    const gui::Color32 tint = gui::scale_linear(accent, 0.09f);
    for (const player::ChordLabel& section : score.chords) {
        // Sections are half-open, so one that ends exactly at t0 is left out. One that crosses a
        // page edge is cut to the window and shows its symbol on both pages.
        if (!(section.end_tick > t0 && section.start_tick < t1)) continue;
        const float xs = x(std::max(section.start_tick, t0)) + 1.0f;
        const float xe = x(std::min(section.end_tick, t1)) - 1.0f;
        const bool current = section.start_tick <= play_tick && play_tick < section.end_tick;
        p.line_segment({xs, yh}, {xe, yh},
                       current ? gui::Stroke{2.0f, accent} : gui::Stroke{1.0f, kSectionRule});
        if (current) p.rect_filled({{xs, b.min.y}, {xe, yh}}, gui::CornerRadius::same(1), tint);
        vidid_studio::paint_fitted_label(
            p, {{xs + 1.0f, b.min.y + 1.0f}, {xe - 1.0f, yh - 1.0f}}, section.symbol,
            gui::FontId{16.0f, gui::FontFamily::monospace()}, current ? accent : kCream);
    }

    if (selection.present() && selection.first < page.end && selection.end > page.first) {
        // Beats become ticks and are held to the window. A selection of beats 12 to 20 on a page
        // of beats 0 to 16 is filled from 12 to 16, and its right edge sits at the page border.
        const float sx0 = x(std::clamp<std::uint64_t>(selection.first * q, t0, t1));
        const float sx1 = x(std::clamp<std::uint64_t>(selection.end * q, t0, t1));
        p.rect_filled({{sx0, b.min.y}, {sx1, b.max.y}}, {},
                      gui::Rgba{0.155f, 0.0707f, 0.0109f, 0.155f}.to_color32());
        for (const float sx : {sx0, sx1}) {
            p.line_segment({sx, b.min.y}, {sx, b.max.y}, gui::Stroke{2.0f, kAmber});
        }
        p.rect_filled({{sx0, b.min.y}, {sx0 + 8.0f, b.min.y + 4.0f}}, {}, kAmber);
        p.rect_filled({{sx1 - 8.0f, b.min.y}, {sx1, b.min.y + 4.0f}}, {}, kAmber);
    }

    const std::uint64_t beats = (t1 - t0) / q;
    for (std::uint64_t k = 0; k < beats; ++k) {
        const float gx = x(t0 + k * q);
        // Counting fours from the page's start hits real bar starts, because a page begins at a
        // multiple of 16 beats.
        p.line_segment({gx, yh + 3.0f}, {gx, b.max.y - 2.0f},
                       gui::Stroke{1.0f, k % 4 == 0 ? kBarLine : kBeatLine});
    }

    if (!score.events.empty()) {
        // The pitch range covers the whole score, not just this page, so a pitch keeps its row
        // when the page turns.
        std::uint8_t lo = 255;
        std::uint8_t hi = 0;
        for (const player::ScoreEvent& e : score.events) {
            lo = std::min(lo, e.pitch);
            hi = std::max(hi, e.pitch);
        }
        const int span = hi - lo;
        // When all notes share one pitch the span is zero; using one row instead avoids dividing
        // by it.
        const float rows = static_cast<float>(span >= 2 ? span : 1);
        const float rh = ((b.max.y - 2.0f) - (yh + 3.0f) - 5.0f) / rows;
        const float top = yh + 3.0f + 2.5f;
        for (const player::ScoreEvent& e : score.events) {
            if (!(e.start_tick < t1 && e.end_tick > t0)) continue;
            const float ex0 = x(std::max(e.start_tick, t0));
            // The unit taken off leaves a gap between notes that touch, and the minimum of 2 keeps
            // very short ones visible.
            const float width = std::max(x(std::min(e.end_tick, t1)) - ex0 - 1.0f, 2.0f);
            // The highest pitch is at the top. With pitches 36 to 46 and a row height of 10, pitch
            // 41 lies 50 below the top row.
            const float y = static_cast<float>(hi - e.pitch) * rh + top - 1.8f;
            gui::Color32 color = accent;
            // A note sounding now turns amber whatever its lane; the lane colour applies only to
            // the others.
            if (context.playing && e.start_tick <= play_tick && play_tick < e.end_tick) {
                color = kAmber;
            } else if (e.lane == 1) {
                color = kMint;
            }
            // Velocity 0 gives 0.43 and velocity 127 just under 1, so quiet notes are dimmed but
            // never vanish.
            const float f = static_cast<float>(e.velocity) / 223.0f + 0.43f;
            // Alpha is scaled by the same factor as the colours, as premultiplied colours need; a
            // soft note gets more transparent, not just darker.
            color = gui::Color32::premultiplied(shade_byte(color.r, f), shade_byte(color.g, f),
                                                shade_byte(color.b, f), shade_byte(255, f));
            p.rect_filled({{ex0, y}, {ex0 + width, y + 3.6f}}, gui::CornerRadius::same(1), color);
        }
    }

    if (context.playing) {
        const float px = x(std::clamp(play_tick, t0, t1));
        p.line_segment({px, b.min.y}, {px, b.max.y}, gui::Stroke{1.75f, kAmber});
    }
}

}  // namespace

void draw_display(gui::Ui& ui, gui::Rect b, const PanelContext& context, const player::Score& score,
                  const BeatSelection& selection, std::optional<PlayerAction>& action) {
    gui::Context& ctx = ui.ctx();
    const std::uint64_t length = score.length_ticks;
    const std::uint64_t q = score.ticks_per_quarter;
    // A score without length (or without a tick grid) has nothing to show.
    if (length == 0 || q == 0) return;
    // A started beat counts as a beat: 1000 ticks at 480 per quarter give 3. Very long scores stop
    // at the largest 16-bit value.
    const std::uint16_t n =
        base::sat_narrow<std::uint16_t>(length / q + (length % q != 0 ? 1u : 0u));
    // The position wraps at the score's end: quarter 10 of a score of 8 quarters at 480 ticks is
    // tick 4800, which becomes 960, the start of beat 2 counted from zero.
    const std::uint64_t play_tick =
        base::sat_cast<std::uint64_t>(context.play_position * static_cast<double>(q)) % length;

    // The length is part of the id, so a score of another length has its own remembered page,
    // starting at the first.
    const gui::Id page_id = ui.id().with_all("roll", length);
    std::uint16_t page = 0;
    if (n > kBeatsPerPage) {
        const std::uint16_t last = static_cast<std::uint16_t>((n - 1) / kBeatsPerPage);
        // The remembered page is held to the last one before use, and a missing value means page
        // 0.
        page = std::min(ctx.memory().get_temp<std::uint16_t>(page_id).value_or(0), last);
        if (context.playing) {
            const double at = std::clamp(std::trunc(context.play_position), 0.0, 65535.0);
            // While playing, the page follows the beat, wrapped at the score's end: with 32 beats,
            // position 35.5 is beat 3 and so the first page.
            page =
                static_cast<std::uint16_t>(base::sat_cast<std::uint16_t>(at) % n / kBeatsPerPage);
        } else if (!ctx.input().button_down(gui::PointerButton::Primary)) {
            // This waits until the primary button is up, so the page can't turn under a selection
            // still being dragged. Comparing with the last seen selection means that a selection
            // turns the page once, after which the arrows are free to move away from it.
            const gui::Id seen_id = page_id.with("last-selection");
            const BeatSelection seen =
                ctx.memory().get_temp<BeatSelection>(seen_id).value_or(BeatSelection{});
            // Two absent selections are equal whatever their beat fields hold.
            const auto same = [](const BeatSelection& a, const BeatSelection& c) {
                return a.present() == c.present() &&
                       (!a.present() || (a.first == c.first && a.end == c.end));
            };
            if (!same(selection, seen)) {
                // A cleared selection is remembered too but leaves the page where it is.
                if (selection.present()) {
                    page = std::min<std::uint16_t>(last, selection.first / kBeatsPerPage);
                }
                ctx.memory().insert_temp(seen_id, selection);
            }
        }

        const gui::Painter p = ui.painter().with_clip(b);
        for (const std::int16_t d : {std::int16_t{-1}, std::int16_t{1}}) {
            const gui::Rect r = d < 0 ? gui::Rect{b.min, {b.min.x + 22.0f, b.max.y}}
                                      : gui::Rect{{b.max.x - 22.0f, b.min.y}, b.max};
            // On page 0 the step back wraps to 65535, which is above the last page, so the single
            // comparison below switches off the arrow at either end.
            const std::uint16_t target = static_cast<std::uint16_t>(page + d);
            const bool enabled = !context.playing && target <= last;
            const gui::Response resp =
                ui.interact(r, page_id.with(static_cast<std::uint64_t>(std::int64_t{d})),
                            enabled ? gui::Sense::click_only() : gui::Sense::hover_only());
            const gui::Vec2 c = center(r);
            const float dx = 4.0f * static_cast<float>(d);
            const gui::Stroke pen{1.8f, enabled ? kCream : kFadedChevron};
            p.line_segment({c.x - dx, c.y - 7.0f}, {c.x + dx, c.y}, pen);
            p.line_segment({c.x - dx, c.y + 7.0f}, {c.x + dx, c.y}, pen);
            gui::AccessNode node;
            node.id = resp.id;
            node.role = gui::AccessRole::Button;
            node.label = std::string(text(context, d < 0 ? "previous" : "next"));
            node.enabled = enabled;
            gui::record_access_node(ctx, std::move(node));
            if (enabled && resp.clicked()) page = target;
        }
        // The page is stored during playback as well, so stopping leaves the view where it was.
        ctx.memory().insert_temp(page_id, page);
        // Each arrow is 22 wide; taking 24 off both sides keeps the gesture area and the drawing
        // clear of them.
        b = {{b.min.x + 24.0f, b.min.y}, {b.max.x - 24.0f, b.max.y}};
    }

    // The 16 has to agree with kBeatsPerPage, by which the page number was divided out above.
    const std::uint16_t first = n > kBeatsPerPage ? static_cast<std::uint16_t>(page * 16u) : 0;
    const std::uint16_t end =
        std::min<std::uint16_t>(n, base::sat_add<std::uint16_t>(first, kBeatsPerPage));
    if (end <= first) return;
    const std::uint64_t t0 = std::uint64_t{first} * q;
    // The last page may end inside a beat; its window stops at the score's length.
    const std::uint64_t t1 = std::min(length, std::uint64_t{end} * q);

    // The beat selection gesture.
    const gui::Response resp =
        ui.interact(b, ui.id().with("beat-range"), gui::Sense::click_and_drag());
    // Clearing is tested first, so that a double click clears instead of selecting the beat under
    // it.
    if (resp.secondary_clicked() || resp.double_clicked()) {
        action = PlayerAction::select_beats(BeatSelection{});
    } else if (resp.interact_pointer_pos && (resp.clicked() || resp.dragged)) {
        const int m = end - first;
        // Maps a horizontal position to a beat and holds it to the page, so a drag beyond an edge
        // stays at that edge's beat. With 16 beats on 400 units, 130 from the left is 5.2, or beat
        // 5; on a page that starts at 16 it becomes 21.
        const auto beat = [&](float px) {
            const float f =
                std::floor((px - b.min.x) / (b.max.x - b.min.x) * static_cast<float>(m));
            return first + std::min(m - 1, std::max(base::sat_cast<int>(f), 0));
        };
        const gui::Vec2 now = layer_point(ui, *resp.interact_pointer_pos);
        // The drag is measured from where the button went down. Without a known origin both ends
        // use the current point, which selects one beat.
        const auto origin = gui::pointer(ctx).press_origin;
        const int a = beat(origin ? layer_point(ui, *origin).x : now.x);
        const int c = beat(now.x);
        // Sorting the ends lets a drag run leftwards, and the added one makes the end exclusive:
        // from beat 7 back to beat 4 gives first 4 and end 8.
        action = PlayerAction::select_beats(
            BeatSelection{1, static_cast<std::uint16_t>(std::min(a, c)),
                          static_cast<std::uint16_t>(std::max(a, c) + 1)});
    }
    hover_cursor(resp, gui::CursorIcon::Text);
    show_hover_text(resp, std::string(text(context, "choose")));
    describe(resp, gui::AccessRole::Unknown, std::string(text(context, "choose")));

    const gui::Painter p = ui.painter().with_clip(b);
    const Page shown{first, end};
    if (!note_detail_enabled(ui, context)) {
        draw_chords_and_rhythm(p, score, b, t0, t1, play_tick, selection, context);
    } else {
        draw_roll(p, score, b, t0, t1, play_tick, selection, context, shown);
    }
}

}  // namespace player_kit
