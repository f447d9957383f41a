/*
 * Scores complete fingerings and keeps the cheapest ones. A leaf is turned into pitches, tested
 * against the required notes, the outer voices and the permitted material, and then against what a
 * hand can hold. Only a survivor gets a cost, and the heap is asked about that cost before a
 * result is built. One ordering, by cost and then by fingering, drives admission, eviction and the
 * final sort, so these three must keep sharing it.
 */
#include <algorithm>
#include <bit>
#include <cstdint>

#include "base/numeric.hpp"
#include "internal.hpp"

namespace fret {

namespace {

std::uint8_t fingering_key_byte(const StringState& s) {
    switch (s.kind) {
        case StringKind::Muted:
            return 0;
        case StringKind::Open:
            return 1;
        default:
            // Adding one keeps fretted states above Open: fret 1 becomes 2, and fret 3 becomes 4.
            return static_cast<std::uint8_t>(s.fret + 1);
    }
}

}  // namespace

bool voicing_order_less(float cost_a, const Fingering& a, float cost_b, const Fingering& b) {
    const std::int32_t ka = base::float_total_order_key(cost_a);
    const std::int32_t kb = base::float_total_order_key(cost_b);
    // Integer keys keep the ordering strict for whatever costs come in, which the standard heap
    // and sort functions depend on. Equal keys fall through to the fingering, where a muted first
    // string (0) precedes one at fret 3 (4).
    if (ka != kb) return ka < kb;
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const std::uint8_t x = fingering_key_byte(a[i]);
        const std::uint8_t y = fingering_key_byte(b[i]);
        if (x != y) return x < y;
    }
    return false;
}

namespace detail {

namespace {

bool result_less(const VoicingResult& a, const VoicingResult& b) {
    return voicing_order_less(a.cost, a.voicing.fingering, b.cost, b.voicing.fingering);
}

}  // namespace

bool ResultHeap::admits(float cost, const Fingering& fingering) const {
    if (entries_.size() < capacity_) return true;
    // The front is the worst kept entry. Reading it needs a capacity of at least one, which the
    // bounds check on max_results guarantees. A candidate equal to the worst is not admitted.
    const VoicingResult& worst = entries_.front();
    return voicing_order_less(cost, fingering, worst.cost, worst.voicing.fingering);
}

void ResultHeap::push(VoicingResult result) {
    entries_.push_back(std::move(result));
    std::push_heap(entries_.begin(), entries_.end(), result_less);
    if (entries_.size() > capacity_) {
        // pop_heap moves the worst entry to the back, where pop_back removes it, so the size
        // passes the capacity by one entry at most.
        std::pop_heap(entries_.begin(), entries_.end(), result_less);
        entries_.pop_back();
    }
}

std::vector<VoicingResult> ResultHeap::take_sorted() {
    std::vector<VoicingResult> out = std::move(entries_);
    // A moved-from vector has an unspecified state, so clearing it leaves the heap empty and
    // usable.
    entries_.clear();
    std::stable_sort(out.begin(), out.end(), result_less);
    return out;
}

void evaluate_leaf(const SearchPlan& plan, const Fingering& fingering, ResultHeap& heap) {
    const VoicingRequest& r = *plan.request;

    std::array<SoundingPitch, kGuitarStrings> pitches{};
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const StringState s = fingering[i];
        const int open = r.open_pitches[i];
        if (s.kind == StringKind::Open) {
            pitches[i] = {true, static_cast<std::uint8_t>(open)};
        } else if (s.kind == StringKind::Fretted) {
            pitches[i] = {true, static_cast<std::uint8_t>(open + int{s.fret})};
        }
    }

    std::vector<std::uint8_t> classes;
    classes.reserve(kGuitarStrings);
    // Both start values lie outside 0 to 127, so the first sounding note replaces them, and a
    // highest of -1 later means silence.
    int lowest = 128, highest = -1;
    for (const SoundingPitch& p : pitches) {
        if (!p.sounding) continue;
        const auto pc = static_cast<std::uint8_t>(p.pitch % 12);
        if (std::find(classes.begin(), classes.end(), pc) == classes.end()) classes.push_back(pc);
        lowest = std::min(lowest, int{p.pitch});
        highest = std::max(highest, int{p.pitch});
    }
    for (std::uint8_t pc : r.required) {
        if (std::find(classes.begin(), classes.end(), pc) == classes.end()) return;
    }
    if (highest < 0) return;  // nothing sounds
    const int bass_class = lowest % 12;
    const int top_class = highest % 12;
    if (r.required_bass_class != kNoPitchClass && r.required_bass_class != bass_class) return;
    if (r.required_top_class != kNoPitchClass && r.required_top_class != top_class) return;
    if (r.exact_top_pitch && int{*r.exact_top_pitch} != highest) return;

    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        const SoundingPitch p = pitches[i];
        if (!p.sounding) continue;
        const int pitch = p.pitch;
        const int pc = pitch % 12;
        const StringConstraint& c = r.string_constraints[i];
        // The two kinds are separate enums compared by number, so Open and Fretted must keep
        // matching values in both. A pinned note is accepted even when it is no chord tone.
        const bool pinned =
            c.kind != ConstraintKind::Free && c.kind != ConstraintKind::Muted &&
            static_cast<std::uint8_t>(c.kind) == static_cast<std::uint8_t>(fingering[i].kind) &&
            (c.kind != ConstraintKind::Fretted || c.fret == fingering[i].fret);
        // An outer class is excused only in its outer position. With chord tones 0, 4, 7 and
        // required bass 2, an unpinned pitch 50 passes as the lowest note, but an unpinned 62 in
        // the middle is rejected.
        const bool fits = plan.chord_tone[pc] || (pitch == lowest && pc == r.required_bass_class) ||
                          (pitch == highest && pc == r.required_top_class) ||
                          (r.exact_top_pitch && int{*r.exact_top_pitch} == pitch) || pinned;
        if (!fits) return;
    }

    const std::optional<HandShape> hand = assign_hand_shape(fingering, r.barre_allowed);
    if (!hand) return;

    int low_fret = 255, high_fret = 0;
    for (const StringState& s : fingering) {
        if (s.kind != StringKind::Fretted) continue;
        low_fret = std::min(low_fret, int{s.fret});
        high_fret = std::max(high_fret, int{s.fret});
    }
    // Without fretted strings the start value would give a span of -255; zero makes it 0.
    if (low_fret == 255) low_fret = 0;
    const int span = high_fret - low_fret;
    unsigned open_weight = 0;
    for (std::size_t i = 0; i < kGuitarStrings; ++i) {
        if (fingering[i].kind == StringKind::Open) open_weight += r.open_string_weights[i];
    }
    const bool barre = hand->barre.has_value();
    // A preferred bass only adds cost, and it counts only when no bass is required.
    const bool missed_bass = r.required_bass_class == kNoPitchClass &&
                             r.preferred_bass_class != kNoPitchClass &&
                             r.preferred_bass_class != bass_class;

    // Single precision, added in this order.
    float cost = 1.4f * static_cast<float>(span) + 0.8f * static_cast<float>(hand->fingers_used);
    cost = cost + 0.25f * static_cast<float>(low_fret);
    cost = cost + 1.5f * (barre ? 1.0f : 0.0f);
    // Open strings lower the cost, which may therefore fall below zero.
    cost = cost + -0.4f * static_cast<float>(open_weight);
    cost = cost + 2.0f * (missed_bass ? 1.0f : 0.0f);

    if (!heap.admits(cost, fingering)) return;

    Difficulty difficulty = Difficulty::Hard;
    // Span 2, three fingers and lowest fret 1 cost 2.8 + 2.4 + 0.25 = 5.45 without open weight or
    // a missed bass, so a highest fret of 3 is Easy. The same numbers with a barre give 6.95 and
    // Moderate.
    if (high_fret < 4 && span < 4 && !barre && cost <= 5.5f) {
        difficulty = Difficulty::Easy;
    } else if (span < 5 && cost <= 11.5f) {
        difficulty = Difficulty::Moderate;
    }

    VoicingResult result;
    result.pitch_classes = std::move(classes);
    result.placements = hand->placements;
    result.voicing.pitches = pitches;
    result.voicing.fingering = fingering;
    result.cost = cost;
    result.barre = hand->barre;
    result.difficulty = difficulty;
    heap.push(std::move(result));
}

}  // namespace detail

}  // namespace fret
