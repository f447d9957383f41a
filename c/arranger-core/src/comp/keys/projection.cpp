/*
 * Places keyboard parts on the performance timeline and lets the comping holds override what the
 * parts play. Each section occurrence shifts its source part to song ticks, after which the holds
 * drop or shorten its notes and dampers while its rests stay whole. A second pass over the holds
 * strikes the chord under each one or adds silence, so all chord placements must exist by then.
 * The result is sorted, its rests are merged, and the whole is checked before it is returned,
 * because the check accepts ordered lists only.
 */
#include "arranger/comp/keys/projection.hpp"

#include <algorithm>

#include "arranger/comp/keys/validation.hpp"
#include "base/sort.hpp"

namespace arranger {
namespace {

// A chord of a placed part on the performance timeline.
struct Placement {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const KeyboardChord* chord = nullptr;
};

std::unexpected<std::string> fail(const char* message) {
    return std::unexpected(std::string(message));
}

// The first element whose end lies after `tick`; the ends are ascending.
template <typename T>
const T* first_ending_after(const std::vector<T>& items, std::uint64_t tick) {
    const auto found = std::ranges::upper_bound(items, tick, {}, &T::end);
    return found == items.end() ? nullptr : &*found;
}

// Applies the holds to a span placed at [start, end): nothing when a hold
// covers its start, else the span up to the first cut point from its start.
bool cut_by_holds(const std::vector<KeyboardHold>& holds, const std::vector<std::uint64_t>& cuts,
                  std::uint64_t start, std::uint64_t& end) {
    // A hold that ends exactly at the start does not cover it. With a chord hold on [480, 1440), a
    // note on [0, 960) is cut to end at 480, a note starting at 480 is dropped and one starting at
    // 1440 stays.
    if (const KeyboardHold* hold = first_ending_after(holds, start)) {
        if (hold->start <= start) return false;
    }
    const auto cut = std::ranges::lower_bound(cuts, start);
    if (cut != cuts.end() && *cut < end) end = *cut;
    return true;
}

}  // namespace

// Folds comping instructions into holds: a continuation adds no hold but moves the end of the last
// one. This works along a chain, since the extended hold stays a kHoldChord that ends where the
// next continuation must start. A continuation after a gap, after another kind or with nothing
// before it fails.
std::expected<std::vector<KeyboardHold>, std::string> merge_keyboard_hold_continuations(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t length_ticks) {
    auto timeline = sequencer::validate_playback_instructions(instructions, length_ticks);
    if (!timeline) return std::unexpected(timeline.error().to_string());
    std::vector<KeyboardHold> holds;
    for (const sequencer::PlaybackInstruction& instruction : *timeline) {
        if (instruction.part != sequencer::InstructionPart::Comping) continue;
        if (instruction.action != kHoldContinuation) {
            holds.push_back({instruction.start_tick, instruction.end_tick, instruction.action});
            continue;
        }
        if (holds.empty() || holds.back().end != instruction.start_tick ||
            holds.back().kind != kHoldChord) {
            return fail("A keyboard hold continuation needs its preceding chord.");
        }
        holds.back().end = instruction.end_tick;
    }
    return holds;
}

std::expected<KeyboardPerformance, std::string> project_keyboard_performance(
    std::span<const SectionOccurrence> occurrences,
    std::span<const sequencer::PlaybackInstruction> controls, const KeyboardSources& sources,
    std::uint64_t length_ticks, std::uint16_t ticks_per_quarter) {
    auto holds = merge_keyboard_hold_continuations(controls, length_ticks);
    if (!holds) return std::unexpected(std::move(holds.error()));
    // Let-ring holds give no cut, so notes already sounding run on through them, while notes that
    // start inside them are still dropped.
    std::vector<std::uint64_t> cuts;
    for (const KeyboardHold& hold : *holds) {
        if (hold.kind != kHoldLetRing) cuts.push_back(hold.start);
    }

    KeyboardPerformance out;
    std::vector<KeyboardSpan> part_rests;
    std::vector<Placement> placements;
    std::uint64_t previous_end = 0;
    std::uint64_t events = 0;
    for (const SectionOccurrence& occurrence : occurrences) {
        const auto source = sources.find(occurrence.source_section);
        if (source == sources.end()) continue;  // the keyboard does not play here
        const KeyboardPart& part = source->second;
        const std::uint64_t s = occurrence.start;
        // s is known to be below length_ticks before the unsigned subtraction, which therefore
        // cannot wrap. Once the part is validated, this also keeps every shifted tick within
        // length_ticks.
        if (s < previous_end || s >= length_ticks || part.length_ticks > length_ticks - s ||
            part.ticks_per_quarter != ticks_per_quarter) {
            return fail("Keyboard placement outside its score.");
        }
        // events never exceeds the limit, so the subtraction cannot wrap. A source used by several
        // occurrences counts each time.
        const std::uint64_t added = part.notes.size() + part.rests.size();
        if (added > kMaxKeyboardEvents - events) return fail("Too many performed keyboard events.");
        events += added;
        if (auto ok = validate_keyboard_part(part); !ok)
            return std::unexpected(std::move(ok.error()));

        for (const KeyboardChord& chord : part.chords) {
            placements.push_back({chord.start + s, chord.end + s, &chord});
        }
        for (const KeyboardNote& note : part.notes) {
            KeyboardNote placed = note;
            placed.start += s;
            placed.end += s;
            if (cut_by_holds(*holds, cuts, placed.start, placed.end)) out.notes.push_back(placed);
        }
        // Dampers need no sort later: occurrences ascend, and the holds only drop or shorten
        // spans.
        for (const KeyboardSpan& damper : part.dampers) {
            KeyboardSpan placed{damper.start + s, damper.end + s};
            if (cut_by_holds(*holds, cuts, placed.start, placed.end)) out.dampers.push_back(placed);
        }
        for (const KeyboardSpan& rest : part.rests) {
            part_rests.push_back({rest.start + s, rest.end + s});
        }
        previous_end = s + part.length_ticks;
    }
    // part_rests stays separate from out.rests so that strikes are shortened by the parts' rests
    // alone and the search below sees ascending ends.
    out.rests = part_rests;

    for (const KeyboardHold& hold : *holds) {
        if (hold.kind == kHoldLetRing) continue;
        if (hold.kind == kHoldRest) {
            out.rests.push_back({hold.start, hold.end});
            continue;
        }
        // The chord must cover the hold's start; a hold that begins in a gap between chords
        // strikes nothing.
        const Placement* placement = first_ending_after(placements, hold.start);
        if (placement == nullptr || placement->start > hold.start) continue;
        std::uint64_t strike_end = hold.end;
        // A short strike lasts at most a sixteenth: at 480 ticks per quarter, a hold on [960,
        // 1920) sounds until 1080.
        if (hold.kind == kHoldShort) {
            strike_end = std::min(strike_end, hold.start + ticks_per_quarter / 4);
        }
        // A hold that begins inside a part's rest adds no notes, because validate_keyboard_part
        // ties each rest to a chord with an empty voicing.
        if (const KeyboardSpan* rest = first_ending_after(part_rests, hold.start)) {
            strike_end = std::min(strike_end, rest->start);
        }
        const std::vector<std::uint8_t>& voicing = placement->chord->voicing;
        for (std::size_t i = 0; i < voicing.size(); ++i) {
            if (out.notes.size() >= kMaxKeyboardEvents)
                return fail("Keyboard strike limit exceeded.");
            const bool lowest = i == 0;
            out.notes.push_back(KeyboardNote{
                .start = hold.start,
                .end = strike_end,
                .pitch = voicing[i],
                .velocity = static_cast<std::uint8_t>(i + 1 == voicing.size() ? 99 : 87),
                .hand = lowest && voicing[i] < kLeftHandBelow ? kLeftHand : kRightHand,
            });
        }
    }

    // The strikes were appended behind all part notes, and the final check demands ascending
    // starts with rising pitches at equal starts.
    base::stable_merge_sort(out.notes, [](const KeyboardNote& a, const KeyboardNote& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    base::stable_merge_sort(
        out.rests, [](const KeyboardSpan& a, const KeyboardSpan& b) { return a.start < b.start; });
    std::vector<KeyboardSpan> merged;
    merged.reserve(out.rests.size());
    for (const KeyboardSpan& rest : out.rests) {
        // Part rests and hold rests may overlap, which the final check refuses. Touching rests
        // join too: [0, 480) and [480, 960) become [0, 960).
        if (!merged.empty() && rest.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, rest.end);
        } else {
            merged.push_back(rest);
        }
    }
    out.rests = std::move(merged);

    if (auto ok = check_keyboard_performance(out, length_ticks); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    return out;
}

std::expected<KeyboardPerformance, BandError> project_keys_part(const KeyboardSourceMap& map) {
    auto performance = project_keyboard_performance(map.occurrences, map.controls, map.sources,
                                                    map.length_ticks, map.ticks_per_quarter);
    if (!performance) return std::unexpected(BandError::song_model(std::move(performance.error())));
    return std::move(*performance);
}

}  // namespace arranger
