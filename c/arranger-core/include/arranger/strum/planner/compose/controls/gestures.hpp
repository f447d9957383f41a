#pragma once
// The attacks of a controlled guitar: over every rebuilt chord the strums the
// captured guitar played there are put back, the attack an instruction asks
// for is added (from the chord's complete captured strum, else from its
// captured source), and whatever leaves no room for an instruction, a control
// boundary, pick recovery, the loop seam or the next chord's preparation
// gives way when it may, recorded as an optional omission. Notes are trimmed
// so that each string and the next grip are ready in time.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "arranger/strum/planner/compose/controls/entries.hpp"
#include "arranger/strum/planner/error.hpp"
#include "arranger/strum/planner/model.hpp"

namespace arranger {

// A stroke being placed: the gesture, its own notes and whether the chord or
// an instruction must have it (a working mark; the gesture's optional byte
// is carried unchanged).
struct ControlCandidate {
    GuitarGesture gesture;
    std::vector<GuitarNote> notes;
    bool required = false;

    bool operator==(const ControlCandidate&) const = default;
};

// Note look-up by key.
using NoteLookup = std::function<const GuitarNote*(std::uint64_t)>;

// The gesture's notes (in note-key order) moved by (target - onset) onto
// rebuilt entry `entry` of the score, owned by that entry; direction and
// optional byte kept, not required.
std::expected<ControlCandidate, GuitarCaptureError> reposition_gesture(const GuitarGesture& gesture,
                                                                       const NoteLookup& notes,
                                                                       std::uint64_t entry,
                                                                       std::uint64_t target,
                                                                       const GuitarScore& score);

// Whether `later` starts no earlier than the last string of `earlier` plus
// the pick recovery across the strings between them (bounds of the earlier
// entry's role, at the score's planning tempo); `wrap` counts `later` one
// score length later.
bool pick_recovery_allows(const ControlCandidate& earlier, const ControlCandidate& later,
                          const GuitarScore& score, bool wrap);

// Appends the omission of a candidate to the score's witness.
void record_omission(GuitarScore& score, const ControlCandidate& candidate,
                     std::string_view reason);

// Whether the gesture plays exactly the strings the entry's grip sounds.
bool is_complete_template(const GuitarGesture& gesture, const NoteLookup& notes,
                          const HarmonicEntry& entry);

// Fills the controlled score's notes, gestures and omissions from the
// assembled score it was rebuilt from (`source_entries`: per rebuilt entry,
// its assembled entry). Without `template_fallback` a chord whose captured
// first strum is not complete fails with ControlledTemplate; with it, such a
// chord's instruction attacks come from its captured source.
std::expected<void, GuitarCaptureError> place_controlled_gestures(
    const GuitarScore& assembled, std::span<const std::uint64_t> source_entries,
    GuitarScore& controlled, ControlEntryContext& context, bool template_fallback);

}  // namespace arranger
