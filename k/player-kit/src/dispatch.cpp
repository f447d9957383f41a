/*
 * Turns one interface action into changes of the player's state, the session, the output cells or
 * the toolkit. Edits of the working take go through `apply_working_settings`, which hands a copy
 * to the session; if that is busy, `poll_session` finishes the edit later. Whole documents, as for
 * a new performance, undo and redo, take the loading path instead. A start of playback may have to
 * wait for a new take, and `play_pending` carries that wish across the two steps. Failures end up
 * as a status key and not as a return value of the dispatcher.
 */
#include "player_kit/dispatch.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.hpp"
#include "player/session/worker.hpp"
#include "player/stream/audition.hpp"
#include "player_kit/files/job.hpp"
#include "vidid/text/languages.hpp"
#include "vidid/theme.hpp"

namespace player_kit {
namespace {

std::uint8_t slot_of(const player::Document& document) {
    return document.alternate ? 1 : 0;
}

void set_status(PlayerState& state, std::string_view key) {
    state.status = std::string(key);
}

// Also ends following the host and drops a start that is still waiting, or `poll_session` would
// set `playing` again when the take arrives. The document's own `follow` flag is changed for
// hosting kind 1 alone, so kind 0 keeps the flag a document was loaded with.
void stop_playback(PlayerState& state) {
    state.hosting_cell->store(0, std::memory_order_relaxed);
    if (state.hosting_kind == 1) state.document.follow = false;
    state.play_pending = false;
    state.output->playing.store(0, std::memory_order_relaxed);
}

// The document is consumed either way. On a refusal the current document and its history stay, and
// the status reports the failure.
void apply_document(PlayerState& state, player::Document document, HistoryArgument history) {
    if (!apply_loaded_performance(state, std::move(document), history)) {
        set_status(state, kStatusFailed);
    }
}

// Undo and redo load the entry with `Keep`, because clearing the history on adoption would wipe
// the steps still left. With no entry in that direction nothing changes.
void step(PlayerState& state, HistoryDirection direction) {
    if (std::optional<HistoryEntry> entry =
            step_history(state.history, direction, state.document)) {
        apply_document(state, std::move(*entry), HistoryArgument::Keep);
    }
}

// Asks for a different take of the whole performance, or of the beats from `first` to `end` when a
// selection is present. The document itself is not written here; `poll_session` does that with the
// prepared result.
void new_take(PlayerState& state) {
    player::SessionRequest request{player::SessionRequest::NewTake{}};
    if (state.take.selection.present()) {
        request.value = player::SessionRequest::NewRegionTake{state.take.selection.first,
                                                              state.take.selection.end};
    }
    state.status.reset();
    auto snapshot = player::apply_session_request(state.session, request);
    // A refused request shows the same status as a re-take that found nothing different, and the
    // working settings stay as they were.
    if (!snapshot) {
        set_status(state, kStatusIdentical);
        return;
    }
    state.take.settings = std::move(snapshot->settings);
}

// One button with three cases: stop when playing, cancel when a start is waiting, otherwise start.
// A start with an unapplied chart first has the chart prepared.
void toggle_playback(PlayerState& state) {
    if (state.output->playing.load(std::memory_order_relaxed) != 0) {
        stop_playback(state);
        return;
    }
    // Saved before the flag is cleared below, since the cancel case further down depends on it.
    const bool pending = state.play_pending;
    state.hosting_cell->store(0, std::memory_order_relaxed);
    if (state.hosting_kind == 1) state.document.follow = false;
    state.play_pending = false;
    // A failed device blocks a new start, but a waiting one can still be cancelled.
    if (state.audio_failed && !pending) {
        set_status(state, kStatusDevice);
        return;
    }
    if (pending) {
        // A second press cancels a start that waits for its take.
        state.output->playing.store(0, std::memory_order_relaxed);
        return;
    }
    // Spaces around the chart do not count as an edit: " Am " against an applied "Am" starts at
    // once.
    const std::string_view chart = base::trim_unicode(state.take.chart);
    if (chart == state.take.settings.chart) {
        state.output->playing.store(1, std::memory_order_relaxed);
        return;
    }
    // Set before the settings are applied, because `apply_working_settings` starts playback itself
    // when the session is not busy, and clears the flag when the session refuses.
    state.play_pending = true;
    player::set_take_chart(state.take.settings, chart);
    state.take.selection = BeatSelection{};
    apply_working_settings(state);
}

void select_take(PlayerState& state, std::uint8_t slot) {
    // The document holds two takes.
    if (slot > 1 || slot == state.take.slot) return;
    // A prepared take is stored in the slot that is current when it arrives, so a switch during
    // preparation would put it in the wrong one.
    if (player::snapshot_session(state.session).busy) return;
    // The slot must change before the settings are applied, as both ways of finishing the edit
    // copy it into `document.alternate`.
    state.take.slot = slot;
    if (!set_working_settings(state, player::clone_settings(state.document.takes[slot]))) {
        // Left switched, the next prepared take would overwrite the other take.
        state.take.slot = slot_of(state.document);
    }
}

void copy_take(PlayerState& state) {
    // The target is derived from the working slot and the source from the document's. While a
    // switch is being prepared these can differ, so the copy waits until the session is idle.
    if (player::snapshot_session(state.session).busy) return;
    // Recorded before the other take is overwritten, so undo can bring it back.
    record_history(state.history, state.document, false, std::chrono::steady_clock::now());
    // With slot 0 current, take 0 is copied over take 1, and the reverse for slot 1.
    const std::uint8_t other = state.take.slot == 1 ? 0 : 1;
    state.document.takes[other] =
        player::clone_settings(state.document.takes[slot_of(state.document)]);
    set_status(state, kStatusSaved);
}

// Takes the level the interface has already put into `take.level`. The session is not involved,
// since the gain works on the output and needs no new take.
void output_gain(PlayerState& state) {
    record_history(state.history, state.document, true, std::chrono::steady_clock::now());
    const float level = state.take.level;
    state.document.level = level;
    // A level that is not a finite number never reaches the output, which keeps its last gain.
    if (std::isfinite(level)) {
        state.output->target_gain.store(std::clamp(level, 0.0f, 1.0f), std::memory_order_relaxed);
    }
}

}  // namespace

// Submits a copy of the working settings. False means refused; true means either applied now or
// still being prepared, so a caller cannot take true as proof that the document is up to date.
bool apply_working_settings(PlayerState& state) {
    state.status.reset();
    auto snapshot =
        player::apply_session_request(state.session, {player::clone_settings(state.take.settings)});
    if (!snapshot) {
        set_status(state, kStatusInvalid);
        // Cleared along with the refusal, or a later unrelated take would start playback.
        state.play_pending = false;
        state.take.settings = player::clone_settings(state.session.applied_settings());
        return false;
    }
    if (snapshot->busy) return true;  // `poll_session` takes the prepared take over
    // With no preparation to wait for, the slot switch and a waiting start are settled here
    // instead of in `poll_session`.
    state.document.alternate = state.take.slot == 1;
    if (state.play_pending) {
        state.output->playing.store(1, std::memory_order_relaxed);
        state.play_pending = false;
    }
    return true;
}

// Replaces the working take as a whole, including the chart text and the beat selection, which
// belonged to the old settings.
bool set_working_settings(PlayerState& state, player::Settings settings) {
    state.take.selection = BeatSelection{};
    // Copied before the next line moves `settings` away.
    state.take.chart = settings.chart;
    state.take.settings = std::move(settings);
    return apply_working_settings(state);
}

void dispatch_app_command(PlayerState& state, gui::Context& ctx, const PlayerAction& action) {
    // Any action other than a settings edit ends the running gesture, so the next recorded change
    // does not count as part of it.
    if (action.tag != PlayerActionTag::ApplySettings) state.gesture = false;
    switch (action.tag) {
        case PlayerActionTag::ApplySettings:
            // A primary button still held marks the edit as part of a drag; `poll_session` passes
            // this flag on when it records the change.
            state.gesture = ctx.input().button_down(gui::PointerButton::Primary);
            apply_working_settings(state);
            break;
        case PlayerActionTag::SetStyle:
            // 54 is automatic; a byte past the styles is refused by the session.
            state.take.settings.style =
                action.value == arranger::kStyleKindCount
                    ? std::nullopt
                    : std::optional(static_cast<arranger::StyleKind>(action.value));
            apply_working_settings(state);
            break;
        case PlayerActionTag::NewPerformance:
            // Goes through the same checks as a loaded file, so a busy session delays it too. The
            // history is cleared on adoption, so a refusal leaves it intact.
            apply_document(state, player::new_document(state.session.profile()),
                           HistoryArgument::Clear);
            break;
        case PlayerActionTag::Undo:
            step(state, HistoryDirection::Undo);
            break;
        case PlayerActionTag::Redo:
            step(state, HistoryDirection::Redo);
            break;
        case PlayerActionTag::ShowGuide:
            state.guide_open = true;
            break;
        case PlayerActionTag::Audition: {
            // The link can be null. A note that could not be queued is reported only when the
            // audio output has failed; otherwise it is dropped silently.
            player::OutputLink* link = state.session.output_link();
            const bool queued = link != nullptr && player::audition_note(*link, action.audition);
            if (!queued && state.audio_failed) set_status(state, kStatusDevice);
            break;
        }
        case PlayerActionTag::SelectBeats:
            state.take.selection = action.beats;
            break;
        case PlayerActionTag::ApplyChart:
            // The same steps as a delayed start in `toggle_playback`, but without asking for
            // playback.
            player::set_take_chart(state.take.settings, base::trim_unicode(state.take.chart));
            state.take.selection = BeatSelection{};
            apply_working_settings(state);
            break;
        case PlayerActionTag::NewTake:
            new_take(state);
            break;
        case PlayerActionTag::OutputGain:
            output_gain(state);
            break;
        case PlayerActionTag::TogglePlayback:
            toggle_playback(state);
            break;
        case PlayerActionTag::Stop:
            stop_playback(state);
            break;
        case PlayerActionTag::ResetSettings:
            // Affects the current slot only; the other take keeps its settings.
            set_working_settings(state, player::default_take_settings(state.session.profile()));
            break;
        case PlayerActionTag::SelectTake:
            select_take(state, action.value);
            break;
        case PlayerActionTag::CopyTake:
            copy_take(state);
            break;
        case PlayerActionTag::SetLanguage:
            // The range is checked before the cast; a value past the last language is ignored.
            if (action.value < vidid::kLanguageCount) {
                vidid::select_language(ctx, static_cast<vidid::Language>(action.value));
                ctx.request_repaint();
            }
            break;
        case PlayerActionTag::ToggleFinish:
            state.theme_choice = state.theme_choice == 1 ? 0 : 1;
            apply_player_theme(ctx, state.theme_choice == 1);
            break;
        case PlayerActionTag::Open:
        case PlayerActionTag::Save:
        case PlayerActionTag::ExportWav:
        case PlayerActionTag::ExportMidi:
            // Only starts the job. Its outcome is picked up by `poll_file_job`, which
            // `poll_session` calls.
            start_file_job(state, action.tag);
            break;
        case PlayerActionTag::RetryAudio:  // the frame's own
            break;
        // Flips between following the host and the player's own transport. `playing` is cleared in
        // both directions, so playback does not run on across the change.
        case PlayerActionTag::ToggleFollowHost: {
            const std::uint8_t follow =
                state.hosting_cell->load(std::memory_order_relaxed) != 0 ? 0 : 1;
            state.hosting_cell->store(follow, std::memory_order_relaxed);
            if (state.hosting_kind == 1) state.document.follow = follow != 0;
            state.output->playing.store(0, std::memory_order_relaxed);
            break;
        }
    }
}

void apply_player_theme(gui::Context& ctx, bool dark) {
    vidid::apply_theme(dark ? vidid::dark_theme() : vidid::light_theme(), ctx, false);
}

}  // namespace player_kit
