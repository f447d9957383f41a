/*
 * Builds the player's state and keeps three views of one performance in step: the working take,
 * the stored document and the settings the session has applied. A document to load is checked,
 * submitted to the session, and adopted at once or parked in `pending_restore` while the session
 * is busy. `poll_session` then has to be called again and again: it takes the session's finished
 * results, adopts or drops the parked document, writes prepared takes into the document and starts
 * a playback that was waiting for one.
 */
#include "player_kit/app.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <variant>

#include "player/session/document_file.hpp"

namespace player_kit {
namespace {

// The reference points into `document`, so it must not be used after that document has been moved.
const player::Settings& current_take(const player::Document& document) {
    return document.takes[document.alternate ? 1 : 0];
}

void set_status(PlayerState& state, std::string_view key) {
    state.status = std::string(key);
}

}  // namespace

AppDescriptor standalone_descriptor() {
    return AppDescriptor{"Vantorelle", "VT\u201301", {255, 119, 103}};
}

// Opening the session can fail, so it comes first and its message is returned before any state is
// built. The output's gain and the working take both start from `kOpeningLevel`, so the level
// shown and the one heard agree.
std::expected<PlayerState, std::string> build_app_state(const AppDescriptor& descriptor,
                                                        std::uint8_t hosting_kind,
                                                        const player::RepaintWaker& waker) {
    const player::PlayerProfile& profile = player::kDrumsProfile;
    auto session = player::open_session(profile, waker);
    if (!session) return std::unexpected(session.error().message);

    player::Settings opening = player::default_take_settings(profile);
    // The chart is copied out here because `opening` is moved into the snapshot below.
    std::string chart = opening.chart;
    auto output = player::new_shared_output_state();
    output->target_gain.store(kOpeningLevel, std::memory_order_relaxed);
    return PlayerState{
        .take = TakeSnapshot{std::move(opening), std::move(chart), kOpeningLevel, {}, 0},
        .document = player::new_document(profile),
        .descriptor = descriptor,
        .hosting_cell = std::make_shared<std::atomic<std::uint8_t>>(hosting_kind),
        .output = std::move(output),
        .waker = waker,
        .hosting_kind = hosting_kind,
        .session = std::move(*session),
    };
}

// Makes `document` the current one without asking the session, so the caller must already have had
// its take accepted.
void adopt_document(PlayerState& state, player::Document document, HistoryArgument history) {
    // `take` refers into `document`; whatever is needed from it is cloned before the move further
    // down.
    const player::Settings& take = current_take(document);
    state.take.settings = player::clone_settings(take);
    state.take.chart = take.chart;
    state.take.level = document.level;
    state.take.selection = BeatSelection{};
    state.take.slot = document.alternate ? 1 : 0;
    // A level that is not finite leaves the output's gain alone. A level of 1.5 stays 1.5 in the
    // take and the document but reaches the output as 1.0.
    if (std::isfinite(document.level)) {
        state.output->target_gain.store(std::clamp(document.level, 0.0f, 1.0f),
                                        std::memory_order_relaxed);
    }
    // The cell becomes 1 only for hosting kind 1. A document that asks to follow, opened with kind
    // 0, stores 0 here and keeps its own flag.
    state.hosting_cell->store(document.follow && state.hosting_kind == 1 ? 1 : 0,
                              std::memory_order_relaxed);
    state.document = std::move(document);
    state.status.reset();
    if (history == HistoryArgument::Clear) clear_history(state.history);
}

std::expected<void, std::string> apply_loaded_performance(PlayerState& state,
                                                          player::Document document,
                                                          HistoryArgument history) {
    // The encoded form is thrown away; encoding serves as a check, so a document that could not be
    // written is refused before the session or the state changes.
    if (auto encoded = player::encode_document(document, state.session.profile()); !encoded) {
        return std::unexpected(encoded.error().to_string());
    }
    auto snapshot = player::apply_session_request(state.session,
                                                  {player::clone_settings(current_take(document))});
    if (!snapshot) return std::unexpected(snapshot.error().message);
    // The old document stays in place while the session works. A second load in that time replaces
    // the parked one.
    if (snapshot->busy) {
        state.pending_restore = PendingRestore{std::move(document), history};
        return {};
    }
    // An older parked restore is dropped here, or its late result could replace the document
    // adopted now.
    state.pending_restore.reset();
    adopt_document(state, std::move(document), history);
    return {};
}

void poll_session(PlayerState& state) {
    // 1. A plug-in host may have moved the output level.
    if (state.hosting_kind == 1) {
        // Read before the events below, so a history entry recorded there already carries the
        // host's level.
        const float gain = state.output->target_gain.load(std::memory_order_relaxed);
        state.take.level = gain;
        state.document.level = gain;
    }

    // 2.
    for (player::SessionEvent& event : player::take_prepared_result(state.session)) {
        const bool prepared = std::holds_alternative<player::SessionEvent::Prepared>(event.value);
        const player::Settings& applied = state.session.applied_settings();

        // a. A pending restore lives until the session's next outcome.
        if (std::optional<PendingRestore> pending = std::exchange(state.pending_restore, {})) {
            // The exchange has emptied the slot whatever the outcome was. The comparison keeps a
            // result that belongs to another request from bringing in the parked document.
            if (prepared && applied == current_take(pending->document)) {
                adopt_document(state, std::move(pending->document), pending->history);
            }
        }

        if (prepared) {
            // b.
            player::Settings& slot_take = state.document.takes[state.take.slot == 1 ? 1 : 0];
            // The entry is recorded before the take is overwritten, so it holds the old one. After
            // an adoption just above both sides are equal, and loading or undoing adds no entry of
            // its own.
            if (slot_take != applied) {
                record_history(state.history, state.document, state.gesture,
                               std::chrono::steady_clock::now());
            }
            state.take.settings = player::clone_settings(applied);
            // The document's active take changes once the session has prepared it; until then a
            // failed switch can still go back to the old slot.
            state.document.alternate = state.take.slot == 1;
            state.document.takes[state.take.slot == 1 ? 1 : 0] = player::clone_settings(applied);
            // The start that was put off until its take was ready happens here.
            if (state.play_pending) {
                state.output->playing.store(1, std::memory_order_relaxed);
                state.play_pending = false;
            }
        } else {
            // c. `Identical` is the re-take that found no different take.
            state.take.slot = state.document.alternate ? 1 : 0;
            // The working settings return to what the session last applied, while the text in
            // `take.chart` stays as typed.
            state.take.settings = player::clone_settings(applied);
            const bool identical =
                std::holds_alternative<player::SessionEvent::Identical>(event.value);
            set_status(state, identical ? kStatusIdentical : kStatusInvalid);
            state.play_pending = false;
        }
    }

    // 3.
    poll_file_job(state);
}

}  // namespace player_kit
