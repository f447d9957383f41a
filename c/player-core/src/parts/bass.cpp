/*
 * Turns the planned bass line and the captured guitar part into score events with pitch, timing,
 * lane, fret and take. The bass line is first placed on the fretboard as a whole, and a placement
 * that changes the planned notes is dropped; the notes are then walked in plan order. The guitar
 * part adds its grips, sorted by start, before its notes. Both walks advance a section cursor for
 * each note they score and clear the take memory on entering a section, before choosing the take.
 * Both append to the score and leave its earlier entries in place.
 */
#include "player/parts/bass.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "arranger/accompaniment/playability/fretboard/reachability.hpp"
#include "arranger/accompaniment/playability/fretboard/solving.hpp"
#include "base/mix.hpp"
#include "base/numeric.hpp"
#include "player/parts/bass_takes.hpp"
#include "player/parts/role_score.hpp"

namespace player {
namespace {

// Fretboard place of one bass note: string from 1 and fret, and the planned
// end when the placement released it early.
struct BassPlace {
    std::uint8_t string_number = 1;
    std::uint8_t fret = 0;
    std::optional<std::uint64_t> written_end;
};

// The plan's bass instrument: its timbre's, plucked with fingers without one
// and for a synth bass.
arranger::BassInstrument bass_playing_mode(const arranger::AccompanimentPlan& plan) {
    // The 4 stands in for a plan without a timbre. Only 0 and 2 pass the test below, so 4 becomes
    // Finger like the remaining values.
    const auto mode =
        plan.timbre ? static_cast<std::uint8_t>(plan.timbre->bass.instrument) : std::uint8_t{4};
    if (mode == 0 || mode == 2) return static_cast<arranger::BassInstrument>(mode);
    return arranger::BassInstrument::Finger;
}

// The leap limit that the line's section starts allow, or none when a pair
// lacks a pitch or leaps too far inside a section.
std::optional<std::uint8_t> tolerated_leap(const sequencer::Song& song,
                                           const std::vector<arranger::BassEvent>& events,
                                           std::uint8_t leap) {
    // One limit serves the whole line, because the solver takes a single leap value. With fewer
    // than two events it comes back unchanged.
    unsigned limit = leap;
    for (std::size_t k = 1; k < events.size(); ++k) {
        const arranger::BassEvent& earlier = events[k - 1];
        const arranger::BassEvent& later = events[k];
        if (!earlier.pitch || !later.pitch) return std::nullopt;
        const unsigned interval =
            static_cast<unsigned>(std::abs(int{*later.pitch} - int{*earlier.pitch}));
        if (interval <= limit) continue;
        // Only the first note of a new section may leap further.
        const auto section = std::find_if(
            song.sections.begin(), song.sections.end(), [&](const sequencer::SongSection& s) {
                return s.start_tick <= later.tick && later.tick < s.end_tick;
            });
        // The section holding the later note must start after the earlier note's tick, which
        // proves that the pair crosses a section start. A later note outside all sections cannot
        // prove that and fails the line.
        if (section == song.sections.end() || !(section->start_tick > earlier.tick)) {
            return std::nullopt;
        }
        // The raised limit also applies to the pairs that follow. With a leap of 7, a jump from 40
        // to 52 into a new section raises it to 12.
        limit = interval;
    }
    return base::sat_narrow<std::uint8_t>(limit);
}

// A placement is taken when it kept every note exactly as planned, once the
// notes it released early get their release back.
bool placement_keeps_line(const std::vector<arranger::BassEvent>& planned,
                          std::vector<arranger::BassEvent> realized,
                          const arranger::BassReachability& solution) {
    if (realized.size() != planned.size()) return false;
    // realized is a private copy, so the releases can be added back here without changing the
    // caller's events. A note planned at 480 ticks and realized at 440 matches again once its
    // shortening of 40 is returned.
    for (const arranger::BassShortening& shortening : solution.shortened) {
        if (shortening.index >= realized.size()) return false;
        realized[shortening.index].duration_ticks =
            base::sat_add(realized[shortening.index].duration_ticks, shortening.ticks);
    }
    return arranger::bass_events_equal(realized, planned, planned.size());
}

std::optional<arranger::BassReachability> place_bass_line(const sequencer::Song& song,
                                                          const arranger::AccompanimentPlan& plan) {
    const arranger::BassHandSettings& settings = arranger::kStandardBassHandSettings;
    const auto selected =
        arranger::select_bass_hand_limits(bass_playing_mode(plan), plan.bass_events, settings);
    if (!selected || !*selected) return std::nullopt;
    arranger::BassHandLimits limits = **selected;
    const auto leap = tolerated_leap(song, plan.bass_events, limits.leap);
    if (!leap) return std::nullopt;
    limits.leap = *leap;

    std::vector<arranger::BassEvent> attempt = plan.bass_events;
    // The first try asks for the line without early releases. A solution counts only if the events
    // still match the plan, so solving alone is not enough.
    auto solved = arranger::solve_bass_fretboard_reachability(limits, song, attempt, 0, 100, true,
                                                              song.tempo_bpm);
    if (solved && placement_keeps_line(plan.bass_events, attempt, *solved))
        return std::move(*solved);

    // Early releases give the hand time to shift.
    attempt = plan.bass_events;
    // attempt was copied afresh from the plan, so nothing the first solve did to it reaches this
    // one. The same widened leap limit is used again.
    solved = arranger::plan_bass_fretboard_with_release(
        limits, song, attempt, settings.phrase_release_ms, settings.retained_gate_percent,
        song.tempo_bpm);
    if (solved && placement_keeps_line(plan.bass_events, attempt, *solved))
        return std::move(*solved);
    return std::nullopt;
}

// One place per plan event, or none for all when the solution does not name
// the events in order with their ticks and pitches.
std::vector<std::optional<BassPlace>> bass_places(const sequencer::Song& song,
                                                  const arranger::AccompanimentPlan& plan) {
    const std::vector<arranger::BassEvent>& events = plan.bass_events;
    // The result has one slot for each plan event even when no placement is found, so
    // build_bass_events can index it with its own loop counter.
    std::vector<std::optional<BassPlace>> places(events.size());
    const auto solution = place_bass_line(song, plan);
    if (!solution) return places;
    std::uint64_t next = 0;
    for (const arranger::BassPosition& position : solution->positions) {
        const std::uint64_t index = position.input_index;
        // Indices must rise strictly, though they may skip events: 0, 1, 3 leaves event 2 without
        // a place, while 0, 2, 1 rejects the whole solution. The bound is tested before
        // events[index] is read, and the pitch is tested for presence before it is compared.
        if (index < next || index >= events.size() || position.start_tick != events[index].tick ||
            !events[index].pitch || position.state.pitch != *events[index].pitch) {
            return std::vector<std::optional<BassPlace>>(events.size());
        }
        places[index] = BassPlace{position.state.string_number, position.state.fret, std::nullopt};
        next = index + 1;
    }
    for (const arranger::BassShortening& shortening : solution->shortened) {
        if (shortening.index >= events.size() || !places[shortening.index]) continue;
        const arranger::BassEvent& event = events[shortening.index];
        // The end comes from the plan's full duration, before the palm mute or ghost cap that
        // build_bass_events applies to end_tick.
        places[shortening.index]->written_end = base::sat_add(event.tick, event.duration_ticks);
    }
    return places;
}

// The longest a note of a capped technique may sound, in ticks.
std::uint64_t cap_ticks(double ms, std::uint16_t ticks_per_quarter, float tempo) {
    // A minute has 60000 ms, so 180 ms at 480 ticks per quarter and tempo 120 comes to 172.8 ticks
    // before rounding.
    const double ticks =
        ms * static_cast<double>(ticks_per_quarter) * static_cast<double>(tempo) / 60000.0;
    // At a low resolution or tempo the product can round to 0; the floor of 1 keeps a capped note
    // from losing its whole length.
    return std::max<std::uint64_t>(1, base::round_sat<std::uint64_t>(ticks));
}

constexpr std::uint8_t kPalmMute = 2;
constexpr std::uint8_t kGhost = 5;
constexpr std::uint8_t kGhostVelocity = 46;
// choose_bass_take accepts 2 to 4 takes and answers 0 for other counts, so a value outside that
// range would end the variation.
constexpr std::uint8_t kBassTakes = 3;

}  // namespace

void build_bass_events(const sequencer::Song& song, const arranger::AccompanimentPlan& plan,
                       Score& score) {
    const std::vector<std::optional<BassPlace>> places = bass_places(song, plan);
    const std::uint64_t c180 = cap_ticks(180.0, plan.ticks_per_quarter, plan.tempo_bpm);
    const std::uint64_t c35 = cap_ticks(35.0, plan.ticks_per_quarter, plan.tempo_bpm);

    SectionCursor cursor = make_section_cursor(plan);
    BassTakeState takes;
    score.events.reserve(score.events.size() + plan.bass_events.size());
    for (std::size_t k = 0; k < plan.bass_events.size(); ++k) {
        const arranger::BassEvent& event = plan.bass_events[k];
        // Silent or unpitched events are skipped before the cursor moves, so a section is entered
        // at its first sounding note. The counter k still moves on, which keeps places aligned
        // with the plan.
        if (!event.pitch || event.velocity == 0) continue;
        std::uint64_t cap = event.duration_ticks;
        std::uint8_t velocity = event.velocity;
        if (event.articulation == kPalmMute) {
            cap = c180;
        } else if (event.articulation == kGhost) {
            cap = c35;
            // Ghost notes are held to 46 at most: a velocity of 90 becomes 46, while 30 stays 30.
            velocity = std::min(velocity, kGhostVelocity);
        }
        const CursorStep step = advance(cursor, event.tick);
        if (step.entered) takes.reset();
        ScoreEvent added;
        added.start_tick = event.tick;
        // The cap can only shorten. Other articulations have a cap equal to their own duration, so
        // they keep it.
        added.end_tick = base::sat_add(event.tick, std::min(event.duration_ticks, cap));
        added.pitch = *event.pitch;
        added.velocity = velocity;
        if (places[k]) {
            // Strings count from 1 in the placement and lanes from 0. Without a place, lane, fret
            // and written_end keep the values a new ScoreEvent has.
            added.lane = static_cast<std::uint8_t>(places[k]->string_number - 1);
            added.fret = places[k]->fret;
            added.written_end = places[k]->written_end;
        }
        // The position derived from the pitch selects which remembered take must not be repeated,
        // and the section's bass seed feeds the draw.
        added.take = choose_bass_take(takes, step.seeds.bass_seed, event.tick,
                                      bass_take_position(*event.pitch), kBassTakes);
        score.events.push_back(added);
    }
}

namespace {

// Must match the marker that build_take_generation_options puts into the player's guitar options.
constexpr std::uint8_t kPlayerMarker = 2;

// An open string at 40 with a capo at 2 sounds at 42; the sum saturates instead of wrapping.
std::uint8_t capo_pitch(std::uint8_t open, std::uint8_t capo) {
    return base::sat_narrow<std::uint8_t>(unsigned{open} + unsigned{capo});
}

}  // namespace

std::expected<void, Error> build_guitar_events(const arranger::AccompanimentPlan& plan,
                                               Score& score) {
    if (!plan.guitar_capture) return std::unexpected(Error::of(Error::Kind::NoGuitar));
    const arranger::CapturedGuitarPart& capture = *plan.guitar_capture;
    const arranger::GuitarScore& guitar = capture.score;

    std::vector<GuitarGrip> grips;
    grips.reserve(guitar.entries.size());
    for (const arranger::HarmonicEntry& entry : guitar.entries) {
        // This check comes before roles is indexed. The grips are still local at this point, so
        // the error leaves the score untouched.
        if (entry.role_index >= guitar.roles.size()) {
            return std::unexpected(Error::of(Error::Kind::UnknownGripSetup));
        }
        const arranger::GuitarConfiguration& configuration =
            guitar.roles[entry.role_index].configuration;
        GuitarGrip grip;
        grip.start_tick = entry.start_tick;
        grip.end_tick = entry.end_tick;
        for (std::size_t s = 0; s < 6; ++s) {
            grip.open_pitches[s] = capo_pitch(configuration.open_pitches[s], configuration.capo);
            const fret::StringState state = entry.fingering[s];
            switch (state.kind) {
                // A muted string keeps the value a new GuitarGrip holds for it, while an open
                // string is written as fret 0 below.
                case fret::StringKind::Muted:
                    break;
                case fret::StringKind::Open:
                    grip.frets[s] = 0;
                    break;
                case fret::StringKind::Fretted:
                    grip.frets[s] = state.fret;
                    break;
            }
        }
        grips.push_back(grip);
    }
    // Entries that start together keep their captured order. Sorting the local list leaves grips
    // already in the score where they are.
    std::stable_sort(grips.begin(), grips.end(), [](const GuitarGrip& a, const GuitarGrip& b) {
        return a.start_tick < b.start_tick;
    });
    score.grips.insert(score.grips.end(), grips.begin(), grips.end());

    SectionCursor cursor = make_section_cursor(plan);
    GuitarTakeState takes;
    score.events.reserve(score.events.size() + guitar.notes.size());
    for (const arranger::GuitarNote& note : guitar.notes) {
        if (advance(cursor, note.start_tick).entered) takes.reset();
        // By now the score holds the new grips and the notes before this one, so a caller that
        // gets this error has a partly filled score.
        if (note.string > 5) return std::unexpected(Error::of(Error::Kind::InvalidGuitarString));

        // The note's own source's options, else the plan's.
        const arranger::GuitarOptions* options = nullptr;
        if (note.source_identity) {
            const auto source = capture.sources.find(*note.source_identity);
            if (source != capture.sources.end() && source->second.options) {
                options = &*source->second.options;
            }
        }
        // This also covers a source that is found but carries no options. If the plan has none
        // either, options stays null and the seed falls back to the plan's general one.
        if (options == nullptr && plan.options.guitar) options = &*plan.options.guitar;
        const std::uint64_t seed = options ? options->configuration.seed : plan.options.seed;
        // The draw depends on the note's source key and the seed, not on its place in the list, so
        // equal inputs give the same base.
        const std::uint64_t base_draw = (note.source_key * base::kGolden) ^ seed;

        ScoreEvent added;
        added.start_tick = note.start_tick;
        added.end_tick = note.end_tick;
        added.fret = note.fret;
        // A note that ends at or after the plan's length gets no lift; one ending a tick earlier
        // can have one.
        if (options && options->marker == kPlayerMarker && note.end_tick < plan.length_ticks) {
            added.lift = guitar_lift(note.source_key, note.string, options->configuration.seed);
        }
        added.pitch = note.pitch;
        added.velocity = note.velocity;
        added.lane = note.string;
        added.take = choose_guitar_take(takes, base_draw, note.string);
        score.events.push_back(added);
    }
    return {};
}

}  // namespace player
