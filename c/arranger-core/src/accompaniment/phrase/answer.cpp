/*
 * Reshapes a finished bass line in place to suit the phrase recipe in the groove settings. Five
 * steps run in a fixed order on the same event vector: thinning, chord-tone moves, added answers,
 * approach repair and, for walking recipes, a new voicing of the whole line. The steps expect
 * events sorted by tick, and the answer step sorts again after each insertion. Choices are drawn
 * from the seed and the four-bar phrase number, with no generator state carried between them. Only
 * the last step can report an error.
 */
#include "arranger/accompaniment/phrase/answer.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "arranger/accompaniment/generate/catalog_composition/clock.hpp"
#include "arranger/accompaniment/generate/engine/bass_vary.hpp"
#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/phrase/motif.hpp"
#include "arranger/accompaniment/phrase/selection.hpp"
#include "arranger/bassline/jazz/walking.hpp"
#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// These recipes let step 2 move notes that fall on a beat, and they alone run step 5.
bool walking_recipe(std::uint8_t recipe) noexcept {
    return recipe == 11 || recipe == 12 || recipe == 13;
}

// The result depends on the arguments alone, so bars that share a word and a phrase number make
// the same choice. Rotating by 23 lifts the bits of a small word above those of a small seed, so
// the two do not cancel. Phrase 0 adds nothing to the mix.
std::uint64_t draw(std::uint64_t word, std::uint64_t seed, std::uint64_t phrase,
                   std::uint64_t n) noexcept {
    return pick(std::rotl(word, 23) ^ seed ^ (phrase * base::kGolden), n);
}

// The smaller value is subtracted from the larger because an unsigned difference would wrap: 3 and
// 5 give 2 either way round.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) noexcept {
    return a >= b ? a - b : b - a;
}

// Step 1: recipes 3, 6 and 9 keep their grid; survivors sound 9/10 of the way
// to the next note or their chord's end.
void thin_to_grid(const sequencer::Song& song, std::uint8_t recipe, std::uint64_t bar,
                  std::uint64_t beat, std::vector<BassEvent>& events) {
    if (recipe != 3 && recipe != 6 && recipe != 9) return;
    thin_bass_for_phrase(events, song, recipe, bar, beat);
    for (std::size_t i = 0; i < events.size(); ++i) {
        BassEvent& e = events[i];
        // The next survivor limits the note, or the song's end for the last one. A note at 960
        // with its successor at 1440 and its chord ending at 1200 gets 240 * 9 / 10 = 216 ticks.
        std::uint64_t end = i + 1 < events.size() ? events[i + 1].tick : song.length_ticks;
        if (const sequencer::SongChord* chord = song_chord_at(song, e.tick)) {
            end = std::min(end, song_chord_end(*chord));
        }
        // Multiplying before dividing keeps the fraction in integer arithmetic. Two events on one
        // tick leave no room, so the floor of 1 prevents a zero-length note.
        e.duration_ticks = std::max<std::uint64_t>(base::sat_sub(end, e.tick) * 9 / 10, 1);
    }
}

// Step 2: notes inside a chord step to nearby chord tones; recipe 7 lifts
// low off-beat notes an octave.
void walk_chord_tones(const sequencer::Song& song, std::uint8_t recipe, std::uint64_t seed,
                      std::uint64_t bar, std::uint64_t beat, std::vector<BassEvent>& events) {
    if (events.empty()) return;
    // The first event's own pitch starts the chain of references; 36 stands in when that event is
    // a rest.
    std::uint8_t previous = events.front().pitch.value_or(36);
    for (BassEvent& e : events) {
        // Rests and ghosts also leave the reference alone, so the next note is measured from the
        // last note handled here.
        if (!e.pitch || e.role == kBassRoleGhost) continue;
        const sequencer::SongChord* chord = song_chord_at(song, e.tick);
        if (chord == nullptr) continue;
        const std::uint8_t original = *e.pitch;
        const std::uint64_t b = e.tick / bar;
        // Position in eighths of the bar, 0 to 7: with a bar of 1920, an offset of 720 gives slot
        // 3.
        const std::uint64_t slot = (e.tick % bar) * 8 / bar;
        bool lift_step = true;
        // A note on its chord's start is not redrawn; only the octave lift below can still move
        // it.
        if (e.tick != chord->start_tick) {
            bool change = true;
            if (walking_recipe(recipe)) {
                if (e.role == kBassRoleApproach) {
                    change = false;
                    lift_step = false;
                }
            } else if (e.role == kBassRoleApproach || e.tick % beat == 0) {
                change = false;
            }
            if (change) {
                // Bars 2 and 3 of each four-bar group read the slots backwards, so slot 1 there
                // draws what slot 6 drew in bars 0 and 1.
                const std::uint64_t mirrored = (b & 2) != 0 ? 7 - slot : slot;
                const std::uint64_t k = draw(mirrored + kChordWalkWord, seed, b / 4, 4);
                const std::optional<std::uint8_t> tone =
                    chord_tone_pick(chord->symbol, k, previous, kMotifBassLow, kMotifBassHigh);
                // A tone more than 7 semitones from the previous note is refused, and the event
                // then keeps both its pitch and its role.
                if (tone && distance(*tone, previous) <= 7) {
                    e.pitch = *tone;
                    e.role = kBassRoleOther;
                }
            }
        }
        // The lift starts from the pitch held before any redraw, so it replaces a tone chosen
        // above: an original 40 becomes 52 even if 43 was drawn. The limit of 48 keeps the result
        // at 60 or below.
        if (lift_step && recipe == 7 && e.tick % beat != 0 && original <= 48) {
            e.pitch = static_cast<std::uint8_t>(original + 12);
            e.role = kBassRoleOctave;
        }
        // Measuring from the pitch as changed, not as generated, keeps the 7-semitone limit true
        // for the line that is heard.
        previous = *e.pitch;
    }
}

// Step 3: one answer per odd bar at variation 0, two per bar otherwise.
void add_answers(const sequencer::Song& song, const GrooveSettings& settings,
                 const GenerationOptions& bass_policy, std::uint64_t bar, std::uint64_t beat,
                 std::vector<BassEvent>& events) {
    const std::uint64_t seed = bass_policy.seed;
    // A partial last bar counts as a bar, so it can get an answer too.
    const std::uint64_t bars = song.length_ticks / bar + (song.length_ticks % bar != 0 ? 1 : 0);
    // An event this close to the answer's tick counts as occupying it: 30 ticks for a beat of 480.
    const std::uint64_t reach = beat / 16;
    for (std::uint64_t o = 0; o < bars; ++o) {
        std::uint64_t passes = 2;
        if (bass_policy.bass_variation == 0) {
            if (o % 2 == 0) continue;
            passes = 1;
        }
        const std::uint64_t m = o * bar;
        const std::uint64_t end = std::min(base::sat_add(m, bar), song.length_ticks);
        for (std::uint64_t p = 0; p < passes; ++p) {
            // Bars 2 and 3 of a phrase may have their slots lifted; otherwise the bars of one
            // phrase share a slot for each pass.
            const std::uint64_t slot = answer_slot(seed, o / 4, p, (o & 2) != 0);
            // Slots are sixteenths of the bar, so slot 6 of a 1920-tick bar lies 720 ticks in. The
            // feel may then shift that tick, which is why it is checked against the bar's end
            // afterwards.
            const std::uint64_t v = felt_tick(song, settings, m + bar * slot / 16);
            if (v >= end || song.chords.empty()) continue;
            const sequencer::SongChord* chord = song_chord_at(song, v);
            if (chord == nullptr) continue;
            // The index must name a pitched event, since its pitch is dereferenced below as the
            // reference for the answer.
            const std::optional<std::size_t> model = bass_model_index(events, v, chord->id);
            if (!model) continue;
            std::optional<std::size_t> near;
            for (std::size_t i = 0; i < events.size(); ++i) {
                if (distance(events[i].tick, v) <= reach) {
                    near = i;
                    break;
                }
            }
            // An occupied slot is given up when its event sits on a beat or is a ghost; any other
            // event there is replaced.
            if (near && (events[*near].tick % beat == 0 || events[*near].role == kBassRoleGhost)) {
                continue;
            }
            // The bar is not part of the draw, so one pass uses the same chord-tone number
            // throughout a phrase even when the chords differ.
            const std::uint64_t k = draw(p + kAnswerPitchWord, seed, o / 4, 4);
            const std::optional<std::uint8_t> tone = chord_tone_pick(
                chord->symbol, k, *events[*model].pitch, kMotifBassLow, kMotifBassHigh);
            if (!tone) continue;
            BassEvent answer = events[*model];
            answer.pitch = *tone;
            answer.accent = 0;
            answer.role = kBassRoleOther;
            answer.articulation = static_cast<std::uint8_t>(BassArticulation::Finger);
            // The answer is softer than its model, 100 becoming 82, and the floor of 1 keeps it
            // from reaching velocity 0.
            answer.velocity = std::max<std::uint8_t>(
                1, round_half_away<std::uint8_t>(0.82 * static_cast<double>(answer.velocity)));
            // A replacement takes over the old event's tick and length, so the spacing of the line
            // does not change.
            if (near) {
                answer.tick = events[*near].tick;
                answer.duration_ticks = events[*near].duration_ticks;
                events[*near] = std::move(answer);
                continue;
            }
            std::uint64_t room_end = song_chord_end(*chord);
            // The first event past the answer is the nearest one only because the vector is sorted
            // by tick.
            for (const BassEvent& e : events) {
                if (e.tick > v) {
                    room_end = std::min(room_end, e.tick);
                    break;
                }
            }
            // Fewer than two ticks of room leaves the slot empty.
            if (room_end <= base::sat_add(v, std::uint64_t{1})) continue;
            answer.tick = v;
            // Three quarters of the room sounds and the rest stays silent: 240 ticks of room give
            // 180.
            answer.duration_ticks = std::max<std::uint64_t>(3 * (room_end - v) / 4, 1);
            events.push_back(std::move(answer));
            // The next pass and bar search this vector for neighbours, so order must be restored
            // now. Indices found before this point are stale afterwards.
            sort_bass_events_by_tick_pitch(events);
        }
    }
}

// Step 4: an approach into a root steps to a near neighbour of that root.
void fix_approaches(std::uint64_t seed, std::uint64_t bar, std::uint64_t beat,
                    std::vector<BassEvent>& events) {
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        BassEvent& e = events[i];
        const BassEvent& next = events[i + 1];
        // The roles must be adjacent at this point, so an answer that landed between an approach
        // and its root disables the repair.
        if (e.role != kBassRoleApproach || next.role != kBassRoleRoot || !next.pitch) continue;
        // The note before the approach sets the reference. Without a pitched one, the root itself
        // is used, which makes its semitone neighbours the closest choices.
        const std::uint8_t reference =
            i > 0 && events[i - 1].pitch ? *events[i - 1].pitch : *next.pitch;
        std::vector<std::uint8_t> candidates = approach_candidates(*next.pitch, reference);
        if (candidates.empty()) continue;
        approach_candidate_order(candidates, reference);
        // The draw is limited to the three closest candidates. For a root of 36 and a reference of
        // 40, with the range allowing it, the order is 38, 37, 35, 34 and 34 is never drawn.
        const std::uint64_t j =
            draw((e.tick / beat) ^ kApproachChoiceWord, seed, (e.tick / bar) / 4,
                 std::min<std::uint64_t>(candidates.size(), 3));
        e.pitch = candidates[j];
    }
}

// Step 5: the walking recipes re-voice a fully pitched line.
std::expected<void, BandError> revoice_walking(const sequencer::Song& song,
                                               std::vector<BassEvent>& events) {
    if (events.empty()) return {};
    // One rest leaves the line as it is. The pitch list skips rests, so its indices would no
    // longer match the flags and masks.
    for (const BassEvent& e : events) {
        if (!e.pitch) return {};
    }
    const std::vector<std::uint8_t> pitches = motif_pitch_list(events);
    const std::vector<bool> flags = approach_flags(events);
    // A vector of bool packs its bits and cannot back a span of bool, hence the copy into a plain
    // array.
    const auto approach = std::make_unique<bool[]>(flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) approach[i] = flags[i];
    const std::vector<std::uint16_t> masks = pitch_class_masks(events, song);
    const auto solved =
        search_walking_line(pitches, masks, std::span<const bool>(approach.get(), flags.size()),
                            kMotifBassLow, kMotifBassHigh);
    // Pitches are written back only after this check, so a failed search leaves the result of
    // steps 1 to 4 in place.
    if (!solved) return std::unexpected(BandError::bass_line(solved.error()));
    for (std::size_t i = 0; i < events.size(); ++i) events[i].pitch = (*solved)[i];
    return {};
}

}  // namespace

std::expected<void, BandError> answer_bass_phrase(const sequencer::Song& song,
                                                  const GrooveSettings& settings,
                                                  const GenerationOptions& bass_policy,
                                                  std::vector<BassEvent>& events) {
    const std::uint8_t recipe = settings.phrase_recipe;
    if (recipe == kNoPhraseRecipe) return {};
    const std::uint64_t beat = song.ticks_per_quarter;
    // The bar length follows from the meter: 6/8 at 480 ticks per quarter gives 6 * 480 * 4 / 8 =
    // 1440. Raising a zero denominator to 1 avoids a division by zero.
    const std::uint64_t bar = std::uint64_t{song.time_signature.numerator} * beat * 4 /
                              std::max<std::uint64_t>(song.time_signature.denominator, 1);
    // A validated song has a nonzero bar and beat.
    if (bar == 0 || beat == 0) return {};
    const std::uint64_t seed = bass_policy.seed;

    // Thinning comes first so that later steps work on the surviving notes. Approaches are
    // repaired after the answers, because an answer can replace an approach or separate it from
    // its root.
    thin_to_grid(song, recipe, bar, beat, events);
    walk_chord_tones(song, recipe, seed, bar, beat, events);
    add_answers(song, settings, bass_policy, bar, beat, events);
    fix_approaches(seed, bar, beat, events);
    if (walking_recipe(recipe)) return revoice_walking(song, events);
    return {};
}

}  // namespace arranger
