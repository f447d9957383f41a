/*
 * Draws the drum stage for one frame and turns a press or the Enter key into at most one note to
 * audition. show_stage places the pointer on the stage, hands it to draw_drum_kit as a contact and
 * then reads from that contact whether a piece was hit. What has to last between frames sits in
 * the context's temporary memory: the held piece under the stage's id, and the latest note with
 * its time under a derived id. For Enter, sounding_event picks the score's note at the play
 * position.
 */
#include "player_kit/stage/stage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "../panel/controls.hpp"
#include "base/numeric.hpp"
#include "gui/interact.hpp"
#include "gui/ui.hpp"
#include "player_kit/stage/drum_kit.hpp"
#include "vidid/animation/transition.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

using namespace panel_detail;

namespace {

// The piece a press holds, so that it sounds once per press.
struct HeldNote {
    std::uint8_t pitch = 0;
    std::uint8_t string = 0;
};

// The note auditioned last and when; the glow on the stage is worked out from this time.
struct LastContact {
    double time = 0.0;
    player::AuditionEvent note;
};

}  // namespace

// Returns the latest-starting event that still sounds at t, or null. The events must be sorted by
// start_tick, since the end of the search range is found by bisection. The pointer leads into
// score.events, so it holds only while that list is left unchanged.
const player::ScoreEvent* sounding_event(const player::Score& score, std::uint64_t t, bool playing,
                                         std::uint64_t tolerance,
                                         std::optional<std::span<const std::uint8_t>> family) {
    // While stopped, a note slightly ahead counts too: with t = 1000 and a tolerance of 96, an
    // event starting at 1090 is found, but not during playback.
    const std::uint64_t limit = playing ? t : base::sat_add(t, tolerance);
    const auto& events = score.events;
    const auto end = std::partition_point(
        events.begin(), events.end(),
        [limit](const player::ScoreEvent& e) { return e.start_tick <= limit; });
    std::size_t looked = 0;
    // Walks back from the latest start and gives up after 64 events, skipped ones included, which
    // bounds the work in a long score.
    for (auto it = end; it != events.begin() && looked < 64; ++looked) {
        --it;
        // A short note counts as sounding for at least the tolerance: one from 480 to 490 with a
        // tolerance of 96 is found up to tick 575.
        if (t >= std::max(it->end_tick, base::sat_add(it->start_tick, tolerance))) continue;
        if (family && std::find(family->begin(), family->end(), it->pitch) == family->end()) {
            continue;
        }
        return &*it;
    }
    return nullptr;
}

std::optional<player::AuditionEvent> show_stage(gui::Ui& ui, const StageInput& input,
                                                gui::Rect rect, gui::Id id) {
    gui::Context& ctx = ui.ctx();
    const gui::Painter painter = ui.painter().with_clip(rect);
    painter.rect_filled(rect, {}, gui::Color32::opaque(12, 16, 18));

    // Enter is taken before the interaction, which would turn it into its
    // own click; Space stays that click and carries no position.
    const bool keyboard = keys_usable(ui) && gui::window_has_focus(ctx) &&
                          gui::has_focus(ctx, id) &&
                          ctx.input().consume_key(gui::Modifiers{}, gui::Key::Enter);

    const gui::Response resp = ui.interact(rect, id, gui::Sense::click_and_drag());
    describe(resp, gui::AccessRole::Unknown, fmt::format("{} · {}", input.part_name, input.hint));

    // The contact.
    std::optional<gui::Vec2> at;
    bool pressing = false;
    // A click without a pointer position still counts as pressing but leaves the contact unset.
    if (resp.is_pointer_button_down_on || resp.fake_primary_click || resp.clicked_by[0]) {
        pressing = true;
        if (resp.interact_pointer_pos) at = layer_point(ui, *resp.interact_pointer_pos);
    } else if (resp.hovered) {
        if (const auto pos = gui::latest_pointer_pos(ctx)) at = layer_point(ui, *pos);
    }
    StageContact contact;
    if (at && std::isfinite(at->x) && std::isfinite(at->y) && at->x >= rect.min.x &&
        at->x <= rect.max.x && at->y >= rect.min.y && at->y <= rect.max.y) {
        contact.contact = true;
        contact.x = at->x;
        contact.y = at->y;
    }

    const double now = ctx.input().time();
    const gui::Id last_id = id.with("last-contact");
    if (const auto last = ctx.memory().get_temp<LastContact>(last_id)) {
        // Fades linearly from 1 at the time of the note to 0 after kStageGlowSeconds.
        contact.glow = std::clamp(static_cast<float>(1.0 - (now - last->time) / kStageGlowSeconds),
                                  0.0f, 1.0f);
        contact.last_note = last->note;
    }

    // Has to come after glow and last_note are filled in and before contact.hit is read below.
    draw_drum_kit(painter, rect.expand(-1.0f), input, contact);

    // Forgetting the piece on release lets the next press on the same piece sound again.
    if (!pressing) ctx.memory().remove_temp<HeldNote>(id);
    vidid_studio::paint_focus_marker(painter, rect, resp, input.accent);
    const bool glowing = contact.glow > 0.0f;
    vidid::animate_transition(vidid::Easing::Linear, ctx, id.with("down"), false, false,
                              glowing ? static_cast<float>(kStageGlowSeconds) : 0.0f,
                              glowing ? 1.0f : 0.0f);

    if (contact.hit) {
        hover_cursor(resp, gui::CursorIcon::PointingHand);
        if (pressing) {
            resp.request_focus();
            const auto held = ctx.memory().get_temp<HeldNote>(id);
            // Holding still on a piece stays silent after the first frame, while dragging onto
            // another pitch or string sounds that one.
            if (!held || held->pitch != contact.hit_note.pitch ||
                held->string != contact.hit_note.string) {
                ctx.memory().insert_temp(id,
                                         HeldNote{contact.hit_note.pitch, contact.hit_note.string});
                ctx.memory().insert_temp(last_id, LastContact{now, contact.hit_note});
                return contact.hit_note;
            }
        }
    } else {
        show_hover_text(resp, input.hint);
    }

    if (keyboard && input.score != nullptr) {
        const std::uint16_t q = input.score->ticks_per_quarter;
        // The position counts quarters: 2.5 at 480 ticks per quarter is tick 1200, and the
        // tolerance below is then 96 ticks.
        const std::uint64_t t =
            base::sat_cast<std::uint64_t>(static_cast<double>(q) * input.play_position);
        if (const player::ScoreEvent* e =
                sounding_event(*input.score, t, input.playing, q / 5u, std::nullopt)) {
            player::AuditionEvent note;
            note.duration_ms = 500;
            note.pitch = e->pitch;
            note.string = e->lane;
            note.velocity = e->velocity;
            // A score of the drums part holds only drum notes; anything else
            // would be refused by the audition ring, so it is not offered.
            if (!player::audition_event_fits(note, player::Role::drums)) return std::nullopt;
            // Enter starts the glow but stores no HeldNote, so it does not keep a following press
            // from sounding.
            ctx.memory().insert_temp(last_id, LastContact{now, note});
            return note;
        }
    }
    return std::nullopt;
}

}  // namespace player_kit
