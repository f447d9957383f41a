/*
 * Finds the cheapest way to finger a whole bass line, by dynamic programming over hand positions.
 * Each kept note gets a layer of possible states, and each state remembers its lowest total cost
 * and the state before it; walking back from the cheapest final state gives the fingering.
 * BassTransitionRule decides which moves between two notes are possible and how much the earlier
 * note must be shortened. Optional notes may be left out to make room for required ones. The
 * events are replaced only on success.
 */
#include "arranger/accompaniment/playability/fretboard/solving.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "arranger/accompaniment/generate/engine/draws.hpp"
#include "arranger/accompaniment/generate/engine/lists.hpp"
#include "arranger/accompaniment/playability/entry/limits.hpp"
#include "arranger/bassline/line.hpp"
#include "base/numeric.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

// These roles steer two things: which notes may be left out, and which motion limits apply between
// neighbours. The passing rules key on kBassRoleOther.
constexpr std::uint8_t kRoleOctave = kBassRoleOctave;
constexpr std::uint8_t kRolePassing = kBassRoleOther;
constexpr std::uint8_t kRoleApproach = kBassRoleApproach;
constexpr std::uint8_t kRoleGhost = kBassRoleGhost;

// Most strings a crossing can span, and most frets a hand can shift.
constexpr std::size_t kCrossingTable = 256;
// 256 entries cover every uint8_t value, so lookups with a uint8_t index need no range check.
constexpr std::size_t kShiftTable = 256;

// An accent makes a note required whatever its role.
bool is_optional(const BassEvent& event) {
    return event.accent == 0 &&
           (event.role == kRolePassing || event.role == kRoleApproach || event.role == kRoleGhost);
}

// Subtracts the smaller from the larger, since the unsigned difference would otherwise wrap.
std::uint64_t abs_diff(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : b - a;
}

// Establishes what the solver relies on without testing again: every note has a pitch in the
// register, and the notes are ordered and do not overlap. The solver dereferences pitches and
// subtracts ticks on that basis.
std::expected<void, BassFretboardError> check_input(const BassHandLimits& limits,
                                                    const sequencer::Song& song,
                                                    std::span<const BassEvent> events,
                                                    float tempo) {
    if (auto valid = validate_bass_hand_limits(limits); !valid) return valid;
    if (auto song_ok = sequencer::validate_song(song); !song_ok) {
        return std::unexpected(BassFretboardError::invalid_timeline(song_ok.error().to_string()));
    }
    if (!std::isfinite(tempo) || tempo > kMaxTempoCeilingBpm || tempo < song.tempo_bpm) {
        return std::unexpected(BassFretboardError::invalid_options(
            "tempo ceiling must cover the song tempo and be at most 320 BPM"));
    }
    if (events.size() > kMaxFretboardEvents) {
        return std::unexpected(BassFretboardError::too_many_events());
    }
    std::uint64_t previous_end = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const BassEvent& event = events[i];
        if (!event.pitch || *event.pitch < kLowestBassPitch || *event.pitch > kHighestBassPitch) {
            return std::unexpected(BassFretboardError::unsupported_pitch(i));
        }
        // Tested by subtraction, so the sum used in the next condition cannot wrap.
        const bool overflow =
            event.duration_ticks > std::numeric_limits<std::uint64_t>::max() - event.tick;
        // Notes may touch but not overlap: after a note covering 0 to 240, the next may start at
        // 240 but not at 239.
        if (event.duration_ticks < 1 || overflow ||
            event.tick + event.duration_ticks > song.length_ticks ||
            (i > 0 && event.tick < previous_end)) {
            return std::unexpected(BassFretboardError::invalid_timeline(
                fmt::format("event {} must be nonempty, in bounds, ordered and monophonic", i)));
        }
        previous_end = event.tick + event.duration_ticks;
        const auto articulation = static_cast<BassArticulation>(event.articulation);
        // Slap and pop are refused under both techniques, a picked note only when the hand plays
        // fingerstyle.
        if (articulation == BassArticulation::Slap || articulation == BassArticulation::Pop ||
            (articulation == BassArticulation::Pick &&
             limits.technique == BassTechnique::Fingerstyle)) {
            return std::unexpected(
                BassFretboardError::unsupported_articulation(i, articulation, limits.technique));
        }
    }
    return {};
}

}  // namespace

// Lists every way to play a pitch class: each place on the neck, with each anchor that reaches it,
// with each of two technique options. With a hand width of 4, fret 5 can be played from anchors 2
// to 5, using finger 4 down to 1. An open string fits every anchor, so the hand may already wait
// where the next note needs it.
std::vector<BassHandState> bass_hand_positions(const BassHandLimits& limits,
                                               const fret::Tuning& tuning,
                                               std::uint8_t pitch_class) {
    std::vector<BassHandState> states;
    // Gives each technique its own pair of option numbers: technique value 0 uses 0 and 1, value 1
    // uses 2 and 3.
    const auto first_option =
        static_cast<std::uint8_t>(static_cast<unsigned>(limits.technique) * 2);
    for (const fret::FretPosition& place :
         fret::fret_positions_for_pitch_class(tuning, pitch_class, kBassHighestFret)) {
        const std::uint16_t midi = place.pitch.midi_note;
        if (midi < kLowestBassPitch || midi > kHighestBassPitch) continue;
        for (unsigned anchor = 1; anchor <= kBassHighestAnchor; ++anchor) {
            const bool in_window = place.fret == 0 || (anchor <= place.fret &&
                                                       place.fret < anchor + limits.hand_width);
            if (!in_window) continue;
            // Listing both options lets the solver choose between alternating and repeating, which
            // differ in time and cost.
            for (std::uint8_t option = 0; option < 2; ++option) {
                BassHandState state;
                state.fretted = place.fret > 0 ? 1 : 0;
                state.finger = static_cast<std::uint8_t>(place.fret + 1u - anchor);
                state.technique_option = static_cast<std::uint8_t>(first_option + option);
                state.pitch = static_cast<std::uint8_t>(midi);
                state.string_number = place.string_number;
                state.fret = place.fret;
                state.anchor = static_cast<std::uint8_t>(anchor);
                states.push_back(state);
            }
        }
    }
    return states;
}

// Row k belongs to start + k, so a row number equals its pitch class only when start is a multiple
// of 12.
std::vector<std::vector<BassHandState>> hand_positions_by_pitch_class(std::int16_t start,
                                                                      std::int16_t end,
                                                                      const BassHandLimits& limits,
                                                                      const fret::Tuning& tuning) {
    std::vector<std::vector<BassHandState>> table;
    for (int value = start; value < end; ++value) {
        // The remainder of a negative value is negative in C++, so 12 is added before reducing
        // again: -1 becomes 11.
        const auto pitch_class = static_cast<std::uint8_t>(((value % 12) + 12) % 12);
        table.push_back(bass_hand_positions(limits, tuning, pitch_class));
    }
    return table;
}

// Converts all times to ticks once, so that later tests are plain table lookups. The release
// allowance rounds down so that it stays within the given time: 50 ms at 120 BPM and 480 ticks per
// quarter is 480 x 120 x 50 / 60000 = 48 ticks.
BassTransitionRule::BassTransitionRule(const BassHandLimits& limits,
                                       std::uint16_t ticks_per_quarter, float tempo,
                                       std::uint16_t release_ms, std::uint8_t gate_percent,
                                       bool motion_rules)
    : limits_(limits), motion_rules_(motion_rules), gate_percent_(gate_percent) {
    // floor(p x T x release / 60000), in this order.
    release_allowance_ = base::sat_cast<std::uint64_t>(
        std::floor(static_cast<double>(ticks_per_quarter) * static_cast<double>(tempo) *
                   static_cast<double>(release_ms) / 60000.0));
    // Row 1 is for repeating the technique option and starts from repeat_ms; row 0 is for changing
    // it and starts from attack_ms. Each string crossed adds crossing_ms: an attack of 100 ms and
    // a crossing of 20 ms over two strings need 140 ms.
    for (int same = 0; same < 2; ++same) {
        const std::uint32_t t0 = same ? limits.repeat_ms : limits.attack_ms;
        onset_ticks_[same].resize(kCrossingTable);
        for (std::size_t strings = 0; strings < kCrossingTable; ++strings) {
            const std::uint32_t ms = t0 + limits.crossing_ms * static_cast<std::uint32_t>(strings);
            onset_ticks_[same][strings] = ms_to_ticks_ceil(ms, tempo, ticks_per_quarter);
        }
    }
    // Shift time grows linearly with the frets moved, and entry 0 costs no time.
    shift_ticks_.resize(kShiftTable);
    for (std::size_t frets = 0; frets < kShiftTable; ++frets) {
        const std::uint32_t ms = limits.shift_ms * static_cast<std::uint32_t>(frets);
        shift_ticks_[frets] = ms_to_ticks_ceil(ms, tempo, ticks_per_quarter);
    }
}

// Gathers what depends only on the two notes, not on how they are fingered, so one result serves
// every pair of states. f must not start before e, since the onset gap is an unsigned difference.
BassNotePair BassTransitionRule::pair(const BassEvent& e, const BassEvent& f) const {
    BassNotePair pair;
    const std::uint64_t end = base::sat_add(e.tick, e.duration_ticks);
    pair.onset_gap = f.tick - e.tick;
    pair.after_release = f.tick > end ? f.tick - end : 0;
    // The part of e that must still sound: ceil(duration x gate / 100), at
    // least one tick so a release never empties a note.
    const std::uint64_t gate = std::min<std::uint64_t>(gate_percent_, 100);
    // Adding 99 rounds the division up. A note of 480 ticks with a gate of 75 percent keeps (36000
    // + 99) / 100 = 360, leaving 120 to give; with an allowance of 48 ticks the release limit
    // becomes 48.
    const std::uint64_t kept = std::max<std::uint64_t>(1, (e.duration_ticks * gate + 99) / 100);
    const std::uint64_t gate_room = e.duration_ticks > kept ? e.duration_ticks - kept : 0;
    pair.release_limit = std::min(release_allowance_, gate_room);
    const int written =
        static_cast<int>(f.pitch.value_or(0)) - static_cast<int>(e.pitch.value_or(0));
    pair.written_interval = written;
    // The passing and octave limits apply only if the written interval already meets them, so a
    // wide written leap is not judged as a passing step. The approach limit applies whatever was
    // written.
    if (motion_rules_) {
        pair.approach = e.role == kRoleApproach;
        pair.passing = (e.role == kRolePassing || f.role == kRolePassing) && std::abs(written) <= 7;
        pair.octave = (e.role == kRoleOctave || f.role == kRoleOctave) && std::abs(written) == 12;
    }
    return pair;
}

// Depends only on the difference between the pitches, which lets the solver tabulate the answers
// by interval. The octave test compares signed intervals, so a written octave up may not turn into
// one down. The general leap limit applies on top of the others.
bool BassTransitionRule::pitches_allow(const BassNotePair& pair, std::uint8_t from,
                                       std::uint8_t to) const {
    const int interval = static_cast<int>(to) - static_cast<int>(from);
    const int distance = std::abs(interval);
    if (pair.approach && distance > 2) return false;
    if (pair.passing && distance > 7) return false;
    if (pair.octave && interval != pair.written_interval) return false;
    return distance <= limits_.leap;
}

bool BassTransitionRule::onset_allows(const BassNotePair& pair, bool same,
                                      std::uint8_t strings) const {
    return pair.onset_gap >= onset_ticks_[same ? 1 : 0][strings];
}

// Time missing for a shift is taken from the end of a fretted note. If the next note follows at
// once, a shift of 30 ticks under a limit of 48 gives a release of 30 and counts as late, while
// one of 60 is refused.
std::optional<BassTransitionRule::Shift> BassTransitionRule::shift(const BassNotePair& pair,
                                                                   bool fretted,
                                                                   std::uint8_t frets) const {
    const std::uint64_t ticks = shift_ticks_[frets];
    // An open string frees the hand from the onset on; a fretted note holds
    // it until the note ends.
    const std::uint64_t available = fretted ? pair.after_release : pair.onset_gap;
    // Shortening an open note would gain nothing, because the hand is already free from its onset.
    if (!fretted && ticks > available) return std::nullopt;
    const std::uint64_t release = ticks > available ? ticks - available : 0;
    if (release > pair.release_limit) return std::nullopt;
    return Shift{release, ticks > available};
}

// Checks a single pair of states by the same tests and costs that the solver applies through its
// tables; a change to one must be made in the other.
std::optional<BassMove> BassTransitionRule::move(const BassNotePair& pair, const BassHandState& a,
                                                 const BassHandState& b) const {
    if (!pitches_allow(pair, a.pitch, b.pitch)) return std::nullopt;
    const bool same = a.technique_option == b.technique_option;
    const auto strings = static_cast<std::uint8_t>(abs_diff(a.string_number, b.string_number));
    if (!onset_allows(pair, same, strings)) return std::nullopt;
    const auto frets = static_cast<std::uint8_t>(abs_diff(a.anchor, b.anchor));
    const std::optional<Shift> shifted = shift(pair, a.fret > 0, frets);
    if (!shifted) return std::nullopt;
    BassMove step;
    // Fret shifts weigh most, then string crossings, then repeating an option, then a late shift.
    // Two frets, one string, the same option and a late shift cost 40 + 5 + 2 + 1 = 48.
    step.cost = 20 * std::uint64_t{frets} + 5 * std::uint64_t{strings} + (same ? 2 : 0) +
                (shifted->late ? 1 : 0);
    step.release = shifted->release;
    return step;
}

std::optional<std::size_t> cheapest_state(std::span<const BassLayerState> layer) {
    return first_min_by_cost(layer, [](const BassLayerState& state) { return state.cost; });
}

// Appends to the output without clearing it first.
void layer_positions(std::span<const BassLayerState> run, std::vector<BassHandState>& out) {
    for (const BassLayerState& state : run) out.push_back(state.position);
}

// Each layer holds only states reachable from the layer before, so an empty layer shows that a
// note cannot be played after what was kept. On an error the events stay as they were.
std::expected<BassReachability, BassFretboardError> solve_bass_fretboard_reachability(
    const BassHandLimits& limits, const sequencer::Song& song, std::vector<BassEvent>& events,
    std::uint16_t release_ms, std::uint8_t gate_percent, bool motion_rules, float tempo) {
    if (auto valid = check_input(limits, song, events, tempo); !valid) {
        return std::unexpected(valid.error());
    }
    // An empty line succeeds here; further down, having no layers counts as an error.
    if (events.empty()) return BassReachability{};

    // Starting at 0 makes the row number equal to the pitch class.
    const auto table = hand_positions_by_pitch_class(0, 12, limits, fret::standard_bass_tuning());
    const BassTransitionRule rule(limits, song.ticks_per_quarter, tempo, release_ms, gate_percent,
                                  motion_rules);

    std::vector<std::vector<BassLayerState>> layers;
    std::vector<std::uint64_t> layer_notes;  // input index of each layer
    std::vector<std::uint64_t> omitted;
    std::size_t kept_from = 0;

    // The widest string crossing and hand shift between two positions.
    std::uint8_t lowest_string = 255, highest_string = 0, lowest_anchor = 255, highest_anchor = 0;
    // These extremes size the lookup tables: strings 1 to 4 would give four entries, for crossings
    // of 0 to 3. If the table has no states at all, the starting values stay crossed over and each
    // size falls back to 1.
    for (const std::vector<BassHandState>& positions : table) {
        for (const BassHandState& state : positions) {
            lowest_string = std::min(lowest_string, state.string_number);
            highest_string = std::max(highest_string, state.string_number);
            lowest_anchor = std::min(lowest_anchor, state.anchor);
            highest_anchor = std::max(highest_anchor, state.anchor);
        }
    }
    const std::size_t crossings =
        highest_string >= lowest_string ? highest_string - lowest_string + 1u : 1u;
    const std::size_t shifts =
        highest_anchor >= lowest_anchor ? highest_anchor - lowest_anchor + 1u : 1u;

    // The previous layer as the scan reads it: one run per pitch, each by
    // cost, then index, and the runs in the order of their cheapest state.
    struct Previous {
        std::uint64_t cost = 0;
        std::uint32_t index = 0;
        std::uint8_t pitch = 0;
        std::uint8_t string_number = 0;
        std::uint8_t anchor = 0;
        std::uint8_t technique_option = 0;
        bool fretted = false;
    };
    std::vector<Previous> by_cost;
    struct Run {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::uint64_t cheapest = 0;
        std::uint8_t pitch = 0;
    };
    std::vector<Run> runs;
    // The rule's three tests for the current pair of notes: by interval
    // (offset to start at 0), by [same finger][strings crossed] and by
    // [fretted][frets of hand shift].
    constexpr int kIntervalOffset = kHighestBassPitch - kLowestBassPitch;
    // In a register of 28..=55 intervals run from -27 to 27, so adding 27 gives indexes 0 to 54.
    std::array<bool, 2 * kIntervalOffset + 1> pitch_allowed{};
    std::vector<std::uint8_t> onset_allowed[2] = {std::vector<std::uint8_t>(crossings),
                                                  std::vector<std::uint8_t>(crossings)};
    std::vector<std::optional<BassTransitionRule::Shift>> shifted[2] = {
        std::vector<std::optional<BassTransitionRule::Shift>>(shifts),
        std::vector<std::optional<BassTransitionRule::Shift>>(shifts)};

    // One layer for note i against the current last layer.
    const auto build_layer = [&](std::size_t i) {
        const BassEvent& note = events[i];
        const std::uint8_t written = *note.pitch;
        std::vector<BassLayerState> layer;
        layer.reserve(table[written % 12].size());
        const std::vector<BassLayerState>* previous = layers.empty() ? nullptr : &layers.back();
        if (previous) {
            // Pairs the note with the last one kept, not with its neighbour in the input, so
            // leaving notes out widens the time available.
            const BassNotePair pair = rule.pair(events[layer_notes.back()], note);
            // Uses the top of the register as a fixed starting pitch, which works because only the
            // interval matters and keeps the target from going below the register.
            for (int interval = -kIntervalOffset; interval <= kIntervalOffset; ++interval) {
                pitch_allowed[static_cast<std::size_t>(interval + kIntervalOffset)] =
                    rule.pitches_allow(
                        pair, kLowestBassPitch + kIntervalOffset,
                        static_cast<std::uint8_t>(kLowestBassPitch + kIntervalOffset + interval));
            }
            for (int same = 0; same < 2; ++same) {
                for (std::size_t k = 0; k < crossings; ++k) {
                    onset_allowed[same][k] =
                        rule.onset_allows(pair, same != 0, static_cast<std::uint8_t>(k)) ? 1 : 0;
                }
            }
            for (int fretted = 0; fretted < 2; ++fretted) {
                for (std::size_t k = 0; k < shifts; ++k) {
                    shifted[fretted][k] =
                        rule.shift(pair, fretted != 0, static_cast<std::uint8_t>(k));
                }
            }
            by_cost.resize(previous->size());
            for (std::size_t k = 0; k < previous->size(); ++k) {
                const BassLayerState& state = (*previous)[k];
                by_cost[k] = {state.cost,
                              static_cast<std::uint32_t>(k),
                              state.position.pitch,
                              state.position.string_number,
                              state.position.anchor,
                              state.position.technique_option,
                              state.position.fret > 0};
            }
            // Groups the states by pitch so that one interval test settles a whole run. Within a
            // run the cheapest comes first, which lets the inner scan stop early.
            std::sort(by_cost.begin(), by_cost.end(), [](const Previous& a, const Previous& b) {
                if (a.pitch != b.pitch) return a.pitch < b.pitch;
                return a.cost != b.cost ? a.cost < b.cost : a.index < b.index;
            });
            runs.clear();
            for (std::size_t k = 0; k < by_cost.size(); ++k) {
                if (k == 0 || by_cost[k].pitch != by_cost[k - 1].pitch) {
                    runs.push_back({k, k, by_cost[k].cost, by_cost[k].pitch});
                }
                runs.back().end = k + 1;
            }
            // Ordering the runs by their cheapest state allows the outer scan to stop early as
            // well.
            std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
                return a.cheapest != b.cheapest ? a.cheapest < b.cheapest : a.pitch < b.pitch;
            });
        }
        for (const BassHandState& candidate : table[written % 12]) {
            // Without octave_free only the written pitch is tried, though still at every place on
            // the neck that sounds it.
            if (limits.octave_free == 0 && candidate.pitch != written) continue;
            // Moving a note by an octave costs 120000, while a shift of ten frets costs 200, so
            // the written register is left only when moving the hand is far dearer or impossible.
            const std::uint64_t own = 10000 * abs_diff(candidate.pitch, written);
            // The first layer has no move to pay for. Adding the anchor favours starting low on
            // the neck, and the predecessor is a marker that the walk back does not use as an
            // index.
            if (!previous) {
                layer.push_back({own + candidate.anchor, std::numeric_limits<std::uint64_t>::max(),
                                 0, candidate});
                continue;
            }
            // The least total and, among equal totals, the least index, as a
            // scan in index order finds them with the rule's moves. A run
            // whose pitch the motion forbids is passed over; the others are
            // scanned cheapest first, and a scan stops where a state's own
            // cost already exceeds the best total (a move never costs less
            // than nothing). A state whose hand shift and string crossing
            // alone take it past the best total is passed over.
            BassPredecessor best;
            for (const Run& run : runs) {
                // Every later run is at least as dear, so the scan can end. The comparison is
                // strict because an equal total may still win by a lower index.
                if (run.cheapest + own > best.total) break;
                if (!pitch_allowed[static_cast<std::size_t>(int{candidate.pitch} - int{run.pitch} +
                                                            kIntervalOffset)]) {
                    continue;
                }
                for (std::size_t r = run.begin; r < run.end; ++r) {
                    const Previous& from = by_cost[r];
                    const std::uint64_t floor = from.cost + own;
                    if (floor > best.total) break;
                    const auto frets = static_cast<std::uint64_t>(
                        std::abs(int{from.anchor} - int{candidate.anchor}));
                    const auto strings = static_cast<std::uint64_t>(
                        std::abs(int{from.string_number} - int{candidate.string_number}));
                    const std::uint64_t least = 20 * frets + 5 * strings;
                    // Skips only this state: the next one costs at least as much in itself but may
                    // need a smaller move.
                    if (floor + least > best.total) continue;
                    const bool same = from.technique_option == candidate.technique_option;
                    if (!onset_allowed[same ? 1 : 0][strings]) continue;
                    const std::optional<BassTransitionRule::Shift>& shift =
                        shifted[from.fretted ? 1 : 0][frets];
                    if (!shift) continue;
                    const std::uint64_t total =
                        floor + least + (same ? 2 : 0) + (shift->late ? 1 : 0);
                    // States are not visited in index order here, so ties must be settled by index
                    // for the result not to depend on the scan order.
                    if (total < best.total || (total == best.total && from.index < best.index)) {
                        best = {total, from.index, shift->release};
                    }
                }
            }
            // A candidate with no possible predecessor is left out of the layer.
            if (best.found()) layer.push_back({best.total, best.index, best.release, candidate});
        }
        return layer;
    };

    for (std::size_t i = 0; i < events.size(); ++i) {
        std::vector<BassLayerState> layer = build_layer(i);
        const bool optional = is_optional(events[i]);
        // An optional note that cannot be reached is simply skipped. For a required note, the
        // optional layers since the last required one are dropped and the note is tried once more.
        if (layer.empty()) {
            if (optional) {
                omitted.push_back(i);
                continue;
            }
            // Give up the optional notes since the last required one and try
            // again from there.
            for (std::size_t k = kept_from; k < layers.size(); ++k)
                omitted.push_back(layer_notes[k]);
            // If A is required, B and C are optional and D is required but unreachable, the layers
            // of B and C go and D is rebuilt against A. If no required note came before, D starts
            // afresh as the first layer.
            layers.resize(kept_from);
            layer_notes.resize(kept_from);
            layer = build_layer(i);
            if (layer.empty()) {
                return std::unexpected(
                    BassFretboardError::required_note_unreachable(i, events[i].tick));
            }
        }
        layers.push_back(std::move(layer));
        layer_notes.push_back(i);
        // Set after the push, so the count includes this layer and a required note cannot be
        // dropped later.
        if (!optional) kept_from = layers.size();
    }

    const std::optional<std::size_t> last =
        layers.empty() ? std::nullopt : cheapest_state(layers.back());
    if (!last) {
        return std::unexpected(
            BassFretboardError::invalid_timeline("retained layers are nonempty"));
    }
    // The path points into the layers, which must not change from here on. Following the
    // predecessors from the last layer back fills it in reverse, and the marker read from the
    // first layer is not used.
    std::vector<const BassLayerState*> path(layers.size());
    std::uint64_t index = *last;
    for (std::size_t k = layers.size(); k-- > 0;) {
        path[k] = &layers[k][index];
        index = path[k]->predecessor;
    }

    BassReachability result;
    std::vector<BassEvent> realized;
    realized.reserve(path.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
        const std::uint64_t input = layer_notes[k];
        BassEvent note = events[input];
        const BassHandState& state = path[k]->position;
        // The release is stored with the later state but shortens the earlier note, hence the look
        // ahead to k + 1. The subtraction cannot empty the note, because the release limit leaves
        // at least one tick.
        if (k + 1 < path.size() && path[k + 1]->release != 0) {
            const std::uint64_t release = path[k + 1]->release;
            note.duration_ticks -= release;
            result.shortened.push_back({input, release});
        }
        if (state.pitch != *note.pitch) {
            note.pitch = state.pitch;
            result.reregistered.push_back(input);
        }
        // Counts changes of anchor between kept notes, so a shift over an open string counts too.
        if (k > 0 && state.anchor != path[k - 1]->position.anchor) ++result.position_shifts;
        // Links the place in the input to the place in the output; the two differ once a note has
        // been left out.
        result.positions.push_back({input, k, note.tick, state});
        realized.push_back(std::move(note));
    }
    // Notes are not omitted in order: if note 2 is skipped at once and a later required note then
    // forces out note 1, the list reads 2, 1.
    sort_indices_ascending(omitted);
    result.omitted = std::move(omitted);
    // The old events are read until the loop ends, so they are replaced only now.
    events = std::move(realized);
    return result;
}

// Turns the motion rules on and checks the two settings that the solver does not check itself. A
// release of 0 ms is allowed and means that no note may be shortened, so a shift from a fretted
// note must fit in the rest after it.
std::expected<BassReachability, BassFretboardError> plan_bass_fretboard_with_release(
    const BassHandLimits& limits, const sequencer::Song& song, std::vector<BassEvent>& events,
    std::uint16_t release_ms, std::uint8_t gate_percent, float tempo) {
    if (release_ms > 1000 || gate_percent < 1 || gate_percent > 100) {
        return std::unexpected(BassFretboardError::invalid_options(
            "phrase release must be 0..=1000 ms and retained gate 1..=100 percent"));
    }
    return solve_bass_fretboard_reachability(limits, song, events, release_ms, gate_percent, true,
                                             tempo);
}

}  // namespace arranger
