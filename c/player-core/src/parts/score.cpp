#include "player/parts/score.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/numeric.hpp"

namespace player {
namespace {

// Voices whose notes may not overlap: the pitch, and for the guitar the
// pair of string and pitch (strings 0 to 5 above the 128 plain pitches).
constexpr std::size_t kVoices = 896;

std::size_t voice_of(const ScoreEvent& event, Role role) {
    if (role == Role::guitar) return 128 * (std::size_t{event.lane} + 1) + event.pitch;
    return event.pitch;
}

bool is_note_action(HandActionKind kind) {
    return kind == HandActionKind::Strike || kind == HandActionKind::Release;
}

}  // namespace

std::expected<void, Error> finalize_score(Score& score) {
    // 1. Event order: start tick, lane, pitch; ties keep their order.
    std::stable_sort(score.events.begin(), score.events.end(),
                     [](const ScoreEvent& a, const ScoreEvent& b) {
                         if (a.start_tick != b.start_tick) return a.start_tick < b.start_tick;
                         if (a.lane != b.lane) return a.lane < b.lane;
                         return a.pitch < b.pitch;
                     });

    // 2. Check, and cut each note at the next onset of its voice, walking
    // back from the last note.
    std::array<std::uint64_t, kVoices> next_onset;
    next_onset.fill(score.length_ticks);
    for (std::size_t k = score.events.size(); k-- > 0;) {
        ScoreEvent& event = score.events[k];
        if (event.pitch >= 128 || event.velocity == 0 || event.velocity >= 128 ||
            event.start_tick >= score.length_ticks) {
            return std::unexpected(Error::invalid_note());
        }
        if (score.role == Role::guitar && event.lane > 5) {
            return std::unexpected(Error::invalid_string());
        }
        const std::size_t voice = voice_of(event, score.role);
        event.end_tick = std::min(event.end_tick, next_onset[voice]);
        next_onset[voice] = event.start_tick;
    }

    // 3. Drop the notes left without length.
    std::erase_if(score.events,
                  [](const ScoreEvent& event) { return event.start_tick >= event.end_tick; });

    // 4. A Strike and a Release per note, after the builder's own actions.
    score.actions.reserve(score.actions.size() + 2 * score.events.size());
    for (std::size_t k = 0; k < score.events.size(); ++k) {
        score.actions.push_back({HandActionKind::Strike, k, score.events[k].start_tick});
        score.actions.push_back({HandActionKind::Release, k, score.events[k].end_tick});
    }

    // 5. Action order: tick, kind, and the event index for Strike and
    // Release. Other actions equal in tick and kind keep their order.
    std::stable_sort(score.actions.begin(), score.actions.end(),
                     [](const HandAction& a, const HandAction& b) {
                         if (a.tick != b.tick) return a.tick < b.tick;
                         if (a.kind != b.kind) return a.kind < b.kind;
                         return is_note_action(a.kind) && a.event < b.event;
                     });

    // 6. The longest note.
    score.longest_event_ticks = 0;
    for (const ScoreEvent& event : score.events) {
        score.longest_event_ticks =
            std::max(score.longest_event_ticks, event.end_tick - event.start_tick);
    }

    // 7. The pedal timeline.
    score.pedal.clear();
    for (const HandAction& action : score.actions) {
        switch (action.kind) {
            case HandActionKind::PedalUp:
            case HandActionKind::ReleaseAll:
                score.pedal.push_back({action.tick, false});
                break;
            case HandActionKind::PedalDown:
                score.pedal.push_back({action.tick, true});
                break;
            case HandActionKind::Strike:
            case HandActionKind::Release:
                break;
        }
    }
    return {};
}

Score clone_score(const Score& score) {
    return score;
}

bool chord_labels_equal(const std::vector<ChordLabel>& a, const std::vector<ChordLabel>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].end_tick != b[i].end_tick || a[i].start_tick != b[i].start_tick ||
            a[i].symbol != b[i].symbol) {
            return false;
        }
    }
    return true;
}

bool pedal_down_at(const Score& score, double ticks) {
    const auto after = std::partition_point(
        score.pedal.begin(), score.pedal.end(),
        [ticks](const PedalState& state) { return static_cast<double>(state.tick) < ticks; });
    if (after == score.pedal.begin()) return false;
    return std::prev(after)->down;
}

std::optional<GuitarGrip> grip_at_playhead(const Score& score, double beats) {
    if (score.role != Role::guitar || score.grips.empty()) return std::nullopt;
    const double per_quarter = static_cast<double>(score.ticks_per_quarter);
    const double total = static_cast<double>(score.length_ticks) / per_quarter;
    double p = std::fmod(beats, total);
    if (p < 0.0) p += std::fabs(total);
    const auto tick = base::sat_cast<std::uint64_t>(p * per_quarter);
    // The last grip starting at or before the tick.
    const auto after =
        std::partition_point(score.grips.begin(), score.grips.end(),
                             [tick](const GuitarGrip& grip) { return grip.start_tick <= tick; });
    if (after == score.grips.begin()) return std::nullopt;
    const GuitarGrip& grip = *std::prev(after);
    if (tick < grip.end_tick) return grip;
    return std::nullopt;
}

}  // namespace player
