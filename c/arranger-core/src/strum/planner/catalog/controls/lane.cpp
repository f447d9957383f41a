/*
 * Projects a song with comping controls onto a simpler song that the catalog planner can read. The
 * timeline is cut at every chord and control edge, and each piece gets the chord that should be
 * sounding there, which may differ from the written one while a strike is held. The projected
 * chords have new identities, with a map back to the song's chords. After the strokes for that
 * projected song have been planned, a second step removes those that fall under a control and
 * inserts the strikes the controls ask for.
 */
#include "arranger/strum/planner/catalog/controls/lane.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/numeric.hpp"
#include "base/sort.hpp"

namespace arranger {
namespace {

using sequencer::PlaybackInstruction;
using sequencer::SongChord;

std::uint64_t chord_end(const SongChord& chord) noexcept {
    // Saturates, so a chord near the end of the tick range cannot appear to end before it starts.
    return base::sat_add(chord.start_tick, chord.length_ticks);
}

// The song chord sounding at `tick`: the last one starting at or before it,
// when the tick lies below its end.
std::optional<std::size_t> chord_at(const std::vector<SongChord>& chords, std::uint64_t tick) {
    // A binary search, valid because build_control_lane rejects unordered or overlapping chords
    // before anything calls this. A tick in a gap between two chords finds the earlier one and
    // fails the end test.
    const auto after = std::upper_bound(
        chords.begin(), chords.end(), tick,
        [](std::uint64_t t, const SongChord& chord) { return t < chord.start_tick; });
    if (after == chords.begin()) return std::nullopt;
    const auto found = static_cast<std::size_t>(std::prev(after) - chords.begin());
    if (tick < chord_end(chords[found])) return found;
    return std::nullopt;
}

bool is_action(const PlaybackInstruction& control, CompingAction action) noexcept {
    return control.action == static_cast<std::uint8_t>(action);
}

}  // namespace

std::expected<ControlLane, GuitarCaptureError> build_control_lane(
    const sequencer::Song& song, const sequencer::PlaybackInstruction& trigger) {
    (void)trigger;  // the walk below meets it among the controls
    if (auto capacity = check_song_input_capacity(song); !capacity) {
        return std::unexpected(capacity.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    for (std::size_t i = 1; i < song.chords.size(); ++i) {
        if (song.chords[i].start_tick < chord_end(song.chords[i - 1])) {
            return std::unexpected(GuitarCaptureError::song(
                "controlled guitar requires ordered, nonoverlapping authored harmony"));
        }
    }
    // Run on all instructions before the comping ones are picked out, so an error in another part
    // also stops the projection.
    auto timeline =
        sequencer::validate_playback_instructions(song.playback_instructions, song.length_ticks);
    if (!timeline) return std::unexpected(GuitarCaptureError::song(timeline.error().to_string()));

    ControlLane lane;
    for (const PlaybackInstruction& instruction : *timeline) {
        if (instruction.part == sequencer::InstructionPart::Comping) {
            lane.controls.push_back(instruction);
        }
    }

    // A set sorts the edges and removes duplicates, so every piece between two neighbours has a
    // length above zero. Since all chord and control edges are in it, neither can change inside a
    // piece, and looking at its first tick is enough.
    std::set<std::uint64_t> boundaries{0, song.length_ticks};
    for (const SongChord& chord : song.chords) {
        boundaries.insert(chord.start_tick);
        boundaries.insert(chord_end(chord));
    }
    for (const PlaybackInstruction& control : lane.controls) {
        boundaries.insert(control.start_tick);
        boundaries.insert(control.end_tick);
    }

    // Tempo, meter and length carry over from the song; only harmony and instructions are
    // replaced. Silence is put back below because the builder derives rest spans from it.
    lane.song = song;
    lane.song.chords.clear();
    lane.song.playback_instructions.clear();
    for (const PlaybackInstruction& control : lane.controls) {
        if (is_action(control, CompingAction::Silence)) {
            lane.song.playback_instructions.push_back(control);
        }
    }

    std::vector<SongChord>& projected = lane.song.chords;
    const PlaybackInstruction* previous_control = nullptr;
    std::optional<std::size_t> struck;          // song chord of the current control
    std::optional<std::size_t> previous_chord;  // song chord the previous piece continued

    // Continues song chord `c` over [g, next), or starts a new projected chord.
    const auto place = [&](std::size_t c, std::uint64_t g, std::uint64_t next,
                           bool fresh) -> std::expected<void, GuitarCaptureError> {
        const SongChord& chord = song.chords[c];
        // An existing projected chord grows only if it ends exactly here and stands for the same
        // song chord. A fresh strike skips this even on the same chord, because it needs an entry
        // of its own.
        if (!fresh && !projected.empty() && chord_end(projected.back()) == g) {
            const auto mapped = lane.identity_map.find(projected.back().id);
            if (mapped != lane.identity_map.end() && mapped->second == chord.id) {
                projected.back().length_ticks = next - projected.back().start_tick;
                return {};
            }
        }
        if (projected.size() >= kMaxProjectedChords) {
            return std::unexpected(
                GuitarCaptureError::bounded_preparation("controlled harmonic projection capacity"));
        }
        SongChord made;
        // The list only grows, so its size gives each projected chord an unused identity. Pieces
        // of one song chord must differ here, and the map is what ties them together again.
        made.id = fmt::format("{}{}", kProjectedChordPrefix, projected.size());
        made.symbol = chord.symbol;
        made.source = chord.source;
        made.start_tick = g;
        made.length_ticks = next - g;
        made.weight = chord.weight;
        made.root = chord.root;
        made.bass = chord.bass;
        made.quality = chord.quality;
        // Has to precede the move below, which takes the identity string away.
        lane.identity_map.emplace(made.id, chord.id);
        projected.push_back(std::move(made));
        return {};
    };

    // Take a chord C from 0 to 1920 and a Shot from 480 to 960. The pieces start at 0, 480 and
    // 960: the first makes a projected chord, the Shot starts a second one, and the last piece
    // continues the second. The result is 0 to 480 and 480 to 1920.
    for (auto it = boundaries.begin(); std::next(it) != boundaries.end(); ++it) {
        const std::uint64_t g = *it;
        const std::uint64_t next = *std::next(it);
        const PlaybackInstruction* control = find_span_at_tick(lane.controls, g);
        std::optional<std::size_t> chord;
        bool fresh = false;

        // Compares pointers into `lane.controls`, which must therefore not change during the walk.
        // A control acts only in its first piece, so a chord edge inside it causes no second
        // strike.
        if (control != previous_control) {
            if (control == nullptr) {
                struck.reset();
                chord = chord_at(song.chords, g);
            } else if (is_action(*control, CompingAction::Silence)) {
                struck.reset();
            } else if (is_action(*control, CompingAction::HoldContinuation)) {
                // The continuation takes over the chord that was struck, so it must follow a Hold
                // or another continuation without a gap. Because `struck` is left as it is,
                // several continuations can be chained.
                const bool joined =
                    previous_control != nullptr && previous_control->end_tick == g &&
                    (is_action(*previous_control, CompingAction::HoldContinuation) ||
                     is_action(*previous_control, CompingAction::Hold)) &&
                    struck.has_value();
                if (!joined) {
                    return std::unexpected(GuitarCaptureError::control(
                        "a hold continuation requires its contiguous captured guitar strike; a "
                        "clipped source cannot manufacture one"));
                }
                chord = struck;
            } else if (is_action(*control, CompingAction::Hold) ||
                       is_action(*control, CompingAction::Restrike) ||
                       is_action(*control, CompingAction::Shot)) {
                const auto under = chord_at(song.chords, g);
                if (!under) {
                    return std::unexpected(GuitarCaptureError::control(
                        "a guitar strike needs concrete harmony at its exact start"));
                }
                if (is_no_chord(song.chords[*under])) {
                    return std::unexpected(GuitarCaptureError::control(
                        "a guitar strike over N.C. must be authored as Silence, not an invented "
                        "chord"));
                }
                // Remembered until the control changes, while `fresh` applies to this piece only.
                struck = under;
                chord = under;
                fresh = true;
            } else {
                // SuppressAttacks, and any action without a stroke: the
                // sounding chord rings on.
                struck = previous_chord;
                chord = struck;
            }
        } else if (control != nullptr) {
            // The struck chord goes on under its control even if the written harmony changes. With
            // C until 1920, then G, and a Hold from 480 to 2400, C lasts to 2400 and G is
            // projected from there.
            if (!is_action(*control, CompingAction::Silence)) chord = struck;
        } else {
            chord = chord_at(song.chords, g);
        }

        // Without a chord the piece stays a gap in the projected song, as under Silence or between
        // written chords.
        if (chord) {
            if (auto placed = place(*chord, g, next, fresh); !placed) {
                return std::unexpected(placed.error());
            }
        }
        previous_control = control;
        previous_chord = chord;
    }

    // Checks the finished projection as well, since its chords were assembled here and not taken
    // from the validated song.
    if (auto valid = sequencer::validate_song(lane.song); !valid) {
        return std::unexpected(GuitarCaptureError::song(valid.error().to_string()));
    }
    return lane;
}

// Both `chords` and `strokes` must describe the same projected song: one stroke list for each
// chord that is not N.C., in order. The result has the same layout but stops early if the stroke
// lists run out.
std::vector<std::vector<CatalogStroke>> merge_lane_strikes(
    std::span<const sequencer::PlaybackInstruction> controls,
    std::span<const sequencer::SongChord> chords,
    std::span<const std::vector<CatalogStroke>> strokes) {
    std::vector<std::vector<CatalogStroke>> merged;
    std::size_t k = 0;
    for (const SongChord& chord : chords) {
        if (is_no_chord(chord)) continue;
        if (k >= strokes.size()) break;
        std::vector<CatalogStroke> list;
        for (const CatalogStroke& stroke : strokes[k]) {
            // Any control displaces the planned strokes it covers, even one that adds no strike.
            // With strokes at 0, 240 and 600 and a Shot from 480 to 720, the 600 goes and a strike
            // at 480 is added, leaving 0, 240 and 480.
            if (find_span_at_tick(controls, stroke.tick) == nullptr) list.push_back(stroke);
        }
        const std::uint64_t end = chord_end(chord);
        for (const PlaybackInstruction& control : controls) {
            // A control belongs to the chord in which it starts. One starting exactly at a chord's
            // end is left to the next chord, so no strike is added twice.
            if (control.start_tick < chord.start_tick || control.start_tick >= end) continue;
            if (!is_action(control, CompingAction::Hold) &&
                !is_action(control, CompingAction::Shot)) {
                continue;
            }
            CatalogStroke strike;
            strike.tick = control.start_tick;
            strike.stroke_kind = 0;
            strike.string_set = 0;
            strike.direction = kDownStroke;
            strike.accent = 1;
            strike.anchored = 1;
            strike.optional = 0;
            list.push_back(strike);
        }
        // The strikes were appended after the planned strokes, so the list must be put in tick
        // order before duplicates are removed: the loop below compares each stroke only with the
        // last one kept. Of several strokes at one tick the first stays.
        base::stable_merge_sort(
            list, [](const CatalogStroke& a, const CatalogStroke& b) { return a.tick < b.tick; });
        std::vector<CatalogStroke> unique;
        for (const CatalogStroke& stroke : list) {
            if (unique.empty() || unique.back().tick != stroke.tick) unique.push_back(stroke);
        }
        merged.push_back(std::move(unique));
        ++k;
    }
    return merged;
}

}  // namespace arranger
