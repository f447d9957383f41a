#include "arranger/accompaniment/generate/engine/bass_placement.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/drums.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

std::uint64_t phrase_key(std::uint64_t seed, std::uint64_t phrase) noexcept {
    return seed ^ (phrase * base::kGolden);
}

std::uint64_t capped_pick(std::uint64_t key, std::uint64_t n) noexcept {
    return std::min(pick(key, n), n - 1);
}

}  // namespace

CallAnswerSteps choose_call_answer_steps(std::uint64_t seed, std::uint64_t phrase,
                                         std::uint64_t lift) noexcept {
    static constexpr std::array<std::uint64_t, 6> kCalls{3, 5, 7, 10, 13, 15};
    static constexpr std::array<std::uint64_t, 6> kAnswers{19, 21, 23, 26, 29, 31};
    const std::uint64_t h = phrase_key(seed, phrase);
    const std::uint64_t g1 = capped_pick(h ^ kCallStepSalt, 6);
    const std::uint64_t g2 = capped_pick(h ^ kAnswerStepSalt, 6);
    return CallAnswerSteps{
        std::min<std::uint64_t>(2 * lift + kCalls[g1], 15),
        std::min<std::uint64_t>(2 * lift + kAnswers[g2], 31),
    };
}

StepPair choose_call_answer_positions(std::uint8_t style_kind, std::uint64_t seed,
                                      std::uint64_t phrase, std::uint64_t lift,
                                      std::uint8_t mode) noexcept {
    static constexpr std::array<std::uint64_t, 6> kWideCalls{2, 4, 6, 8, 10, 14};
    static constexpr std::array<std::uint64_t, 3> kCalls{4, 8, 12};
    static constexpr std::array<std::uint64_t, 5> kWideAnswers{18, 22, 24, 26, 30};
    static constexpr std::array<std::uint64_t, 3> kAnswers{20, 24, 28};
    const bool wide = style_kind == 29;
    const std::span<const std::uint64_t> calls =
        wide ? std::span<const std::uint64_t>(kWideCalls) : std::span<const std::uint64_t>(kCalls);
    const std::span<const std::uint64_t> answers =
        wide ? std::span<const std::uint64_t>(kWideAnswers)
             : std::span<const std::uint64_t>(kAnswers);
    const std::uint64_t h = phrase_key(seed, phrase);
    const std::uint64_t m1 = calls.size();
    const std::uint64_t m2 = answers.size();
    const std::uint64_t call = calls[(capped_pick(h ^ kCallStepSalt, m1) + lift) % m1];
    std::uint64_t k = capped_pick(h ^ kAnswerStepSalt, m2) + lift;
    if (k >= m2) k -= m2;
    // A lift above 1 is outside the callers' range; keep the index inside the list.
    const std::uint64_t answer = answers[k % m2];
    const bool call_first = style_kind == 23 ? mode == 2 : mode != 0;
    return call_first ? StepPair{call, answer} : StepPair{answer, call};
}

}  // namespace arranger

namespace arranger {
namespace {

// The end of the chord holding `tick`, or the song length.
std::uint64_t written_chord_end(const sequencer::Song& song, std::uint64_t tick) noexcept {
    const sequencer::SongChord* chord = song_chord_at(song, tick);
    return chord != nullptr ? song_chord_end(*chord) : song.length_ticks;
}

template <typename Timing>
void place_with(const sequencer::Song& song, const GrooveSettings& settings,
                const GenerationOptions& bass_policy, std::vector<BassEvent>& events,
                Timing timing) {
    const rhythm::Humanizer humanizer = drum_humanizer(song, settings, bass_policy);
    const std::uint8_t cap = settings.engine.velocity_variation[0];
    for (BassEvent& e : events) {
        const std::uint64_t written = e.tick;
        const std::uint64_t chord_end = written_chord_end(song, written);
        e.tick = timing(humanizer, written);
        e.duration_ticks = std::max<std::uint64_t>(
            std::min(base::sat_sub(chord_end, e.tick), e.duration_ticks), 1);
        const std::uint64_t salt = e.pitch ? kBassHumanizeWord ^ *e.pitch : kBassHumanizeWord;
        const bool ghost = e.role == kBassRoleGhost ||
                           e.articulation == static_cast<std::uint8_t>(BassArticulation::Ghost);
        e.velocity = rhythm::humanize_velocity(humanizer, e.velocity, cap, written, salt, ghost);
    }
    if (events.size() >= 2) sort_bass_events_by_tick_pitch(events);

    const bool catalog = settings.catalog_recipe != StyleKind::NoStyle;
    if (settings.phrase_recipe == kNoPhraseRecipe && !catalog &&
        settings.engine.bass_pattern != BassPattern::jazz_walking) {
        return;
    }
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        BassEvent& current = events[i];
        const BassEvent& next = events[i + 1];
        if (current.role == kBassRoleGhost || next.role == kBassRoleGhost) continue;
        if (next.tick < base::sat_add(current.tick, current.duration_ticks)) {
            current.duration_ticks =
                next.tick > current.tick ? next.tick - current.tick : std::uint64_t{1};
        }
    }
    if (catalog) release_bass_legato(song, bass_policy, events);
}

}  // namespace

void place_bass_events(const sequencer::Song& song, const GrooveSettings& settings,
                       const GenerationOptions& bass_policy, std::vector<BassEvent>& events) {
    place_with(song, settings, bass_policy, events,
               [&song](const rhythm::Humanizer& h, std::uint64_t tick) {
                   return time_drum_event(song, h, tick);
               });
}

void place_bass_events_on_clock(const sequencer::Song& song, const GrooveSettings& settings,
                                const GenerationOptions& bass_policy,
                                std::vector<BassEvent>& events, const CatalogClock& clock,
                                const sequencer::Song& clock_song) {
    place_with(song, settings, bass_policy, events,
               [&clock, &clock_song](const rhythm::Humanizer& h, std::uint64_t tick) {
                   return humanized_catalog_tick(clock, clock_song, h, tick);
               });
}

void release_bass_legato(const sequencer::Song& song, const GenerationOptions& bass_policy,
                         std::vector<BassEvent>& events) {
    const double release = 4.0 * (1.0 - static_cast<double>(bass_policy.intensity));
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        BassEvent& current = events[i];
        const BassEvent& next = events[i + 1];
        if (!current.pitch || !next.pitch || next.role == kBassRoleGhost) continue;
        const sequencer::SongSection* section = song_section_at(song, current.tick);
        const std::uint64_t boundary =
            std::min(written_chord_end(song, current.tick),
                     section != nullptr ? section->end_tick : song.length_ticks);
        if (next.tick > boundary) continue;
        double base_ms = 0.0;
        if (current.articulation == static_cast<std::uint8_t>(BassArticulation::Legato)) {
            base_ms = 8.0;
        } else if (current.articulation == static_cast<std::uint8_t>(BassArticulation::Sustain)) {
            base_ms = 4.0;
        } else {
            continue;
        }
        if (next.tick <= current.tick) continue;
        const std::uint64_t gap = std::max<std::uint64_t>(
            ms_to_ticks_nearest(base_ms + release, song.tempo_bpm, song.ticks_per_quarter), 1);
        const std::uint64_t end =
            std::min(std::max({base::sat_add(current.tick, current.duration_ticks),
                               base::sat_sub(next.tick, gap), current.tick + 1}),
                     next.tick);
        current.duration_ticks = end - current.tick;
    }
}

}  // namespace arranger
