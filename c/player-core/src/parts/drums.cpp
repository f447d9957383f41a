/*
 * Turns the plan's drum events into score events and lets chokes cut short the notes they silence.
 * build_drum_events first asks choke_is_honoured about every event, then sorts the hits by tick,
 * so that a choke finds the earlier notes already in the score. An honoured choke changes those
 * notes and adds none of its own, while one that is not honoured is scored like an ordinary hit.
 */
#include "player/parts/drums.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "arranger/accompaniment/section_arrangement/sources.hpp"
#include "base/numeric.hpp"
#include "player/parts/drum_takes.hpp"
#include "player/parts/role_score.hpp"
#include "sequencer/kit/drum_kit.hpp"

namespace player {
namespace {

constexpr std::uint32_t kChokingRevision = 3;
constexpr std::uint32_t kChokingRecipeRevision = 4;

// The notes a choke of `piece` silences.
std::vector<std::uint8_t> choked_notes(sequencer::DrumPiece piece) {
    using sequencer::DrumPiece;
    switch (piece) {
        case DrumPiece::Kick:
            return {36};
        case DrumPiece::Snare:
            return {38, 37};
        case DrumPiece::ClosedHiHat:
            return {42};
        case DrumPiece::OpenHiHat:
            return {46};
        case DrumPiece::PedalHiHat:
            return {44};
        case DrumPiece::Ride:
            return {51, 53};
        case DrumPiece::Crash:
            return {49};
        case DrumPiece::LowTom:
            return {45};
        case DrumPiece::LowMidTom:
            return {47};
        case DrumPiece::HighTom:
            return {50};
    }
    // A piece value outside the enumerators silences nothing.
    return {};
}

}  // namespace

bool choke_is_honoured(const arranger::AccompanimentPlan& plan, const arranger::DrumEvent& event) {
    if (event.articulation != sequencer::kArticulationChoke) return false;
    const bool plan_chokes = plan.sampled_revision == kChokingRevision;
    const auto occurrence = std::find_if(plan.occurrences.begin(), plan.occurrences.end(),
                                         [&](const arranger::SectionOccurrence& o) {
                                             return o.start <= event.tick && event.tick < o.end;
                                         });
    // Outside all occurrences there is no section to ask, so the plan's own revision decides.
    if (occurrence == plan.occurrences.end()) return plan_chokes;

    const auto own = plan.sampled_laws.find(occurrence->source_section);
    // A section's own entry wins in both directions: with 3 it chokes even if the plan does not,
    // and with another value it does not choke even if the plan does.
    if (own != plan.sampled_laws.end()) return own->second == kChokingRevision;
    if (!plan_chokes) return false;
    const auto record = plan.section_settings.find(occurrence->source_section);
    // From here on the plan chokes. A section without settings follows it, while one with settings
    // must resolve to a catalog recipe of the right revision.
    if (record == plan.section_settings.end()) return true;
    const auto manifest = arranger::resolve_section_style(record->second);
    if (!manifest) return false;
    return manifest->has_catalog_recipe() && manifest->recipe_revision == kChokingRecipeRevision;
}

void build_drum_events(const arranger::AccompanimentPlan& plan, Score& score) {
    struct Hit {
        // Points into plan.drum_events, which stays unchanged while the hits are in use, so
        // sorting moves no events.
        const arranger::DrumEvent* event;
        bool choke;
        std::uint8_t note;
    };
    std::vector<Hit> hits;
    hits.reserve(plan.drum_events.size());
    for (const arranger::DrumEvent& event : plan.drum_events) {
        hits.push_back({&event, choke_is_honoured(plan, event),
                        sequencer::drum_piece_midi_note(event.piece, event.articulation)});
    }
    // By tick; at one tick honoured chokes first, then by note.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        // Putting chokes first at a tick means that they cut what already sounds and not a hit
        // starting at that same tick.
        if (a.event->tick != b.event->tick) return a.event->tick < b.event->tick;
        if (a.choke != b.choke) return a.choke;
        return a.note < b.note;
    });

    // Holds the index in score.events of the latest hit per note. An index stays valid if the
    // vector grows, where a pointer might not.
    std::array<std::optional<std::size_t>, 128> last_hit{};
    SectionCursor cursor = make_section_cursor(plan);
    DrumTakeState takes;
    score.events.reserve(score.events.size() + hits.size());
    for (const Hit& hit : hits) {
        const arranger::DrumEvent& event = *hit.event;
        if (hit.choke) {
            for (const std::uint8_t note : choked_notes(event.piece)) {
                if (!last_hit[note]) continue;
                ScoreEvent& choked = score.events[*last_hit[note]];
                // min keeps a choke from lengthening a note: one ending at 1440 and choked at 1200
                // ends at 1200, but one that ended at 1100 stays.
                choked.end_tick = std::min(choked.end_tick, event.tick);
                last_hit[note].reset();
            }
            continue;
        }
        // This test comes after the choke branch, so an honoured choke works even at velocity 0.
        if (event.velocity == 0) continue;
        const std::uint8_t note = hit.note & 0x7F;
        // The size is the index this hit is about to get, so no other event may be pushed before
        // the push_back below.
        last_hit[note] = score.events.size();
        const CursorStep step = advance(cursor, event.tick);
        if (step.entered) takes.reset();
        ScoreEvent added;
        added.start_tick = event.tick;
        added.end_tick = base::sat_add(event.tick, event.duration_ticks);
        added.pitch = hit.note;
        added.velocity = event.velocity;
        added.lane = hit.note;
        added.take = choose_drum_take(takes, event, step.seeds.drum_seed);
        score.events.push_back(added);
    }
}

}  // namespace player
