#pragma once
// Small hand-built guitar scores for the admission, the silent guitar and the
// performed assembly: the pop style (its maximum tempo set to 120 BPM so the
// hand bounds turn into round tick counts at 960 ticks per quarter), open C
// and G grips with the hand shapes the fretboard core assigns them, and a few
// strums. At 120 BPM and 960 ticks per quarter one millisecond is 1.92 ticks:
// the 60 ms gate needs 116 ticks, a 6 ms string step 12, the 45 ms pick
// recovery 87 (plus 6 per string of distance), the 10 ms release margin 20.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/model.hpp"
#include "arranger/style/assembly/registry.hpp"
#include "fret/octave/hand_shape.hpp"

namespace arranger::guitar_fixture {

using fret::StringState;

inline StyleManifest pop_manifest() {
    auto found = lookup_style(style_registry(), "pop");
    if (!found) ADD_FAILURE() << "pop is a built-in style";
    StyleManifest manifest = found->get();
    manifest.maximum_bpm = 120.0f;
    return manifest;
}

struct Grip {
    fret::Fingering fingering;
    StringPitches pitches;
};

// x32010: C E G C E on strings 1..5.
inline Grip c_grip() {
    return {{StringState::muted(), StringState::fretted(3), StringState::fretted(2),
             StringState::open(), StringState::fretted(1), StringState::open()},
            {std::nullopt, 48, 52, 55, 60, 64}};
}

// 320003: G B D G B G on all six strings.
inline Grip g_grip() {
    return {{StringState::fretted(3), StringState::fretted(2), StringState::open(),
             StringState::open(), StringState::open(), StringState::fretted(3)},
            {43, 47, 50, 55, 59, 67}};
}

// x02220: A E A C# E, three strings at fret 2 under one barre.
inline Grip a_grip() {
    return {{StringState::muted(), StringState::open(), StringState::fretted(2),
             StringState::fretted(2), StringState::fretted(2), StringState::open()},
            {std::nullopt, 45, 52, 57, 61, 64}};
}

inline GuitarRole pop_role(std::uint32_t policy) {
    GuitarRole role;
    role.manifest = pop_manifest();
    if (policy == kCatalogGuitarPolicy) {
        role.time_mode = kTimeModeNormal;
        role.texture = 0;  // catalog recipe 0 of the pop styles
    } else {
        role.time_mode = kTimeModeNotApplicable;
        role.texture = 0;  // the pop texture family
    }
    return role;
}

// A score under construction: entries, then strums in time order.
struct Builder {
    GuitarScore score;

    explicit Builder(std::uint32_t policy = kStrumGuitarPolicy, std::uint64_t length = 7680) {
        score.meter_points = {};
        score.roles.push_back(pop_role(policy));
        score.length_ticks = length;
        score.policy_revision = policy;
        score.witness.policy_revision = policy;
        score.tempo = 120.0f;
    }

    Builder& entry(std::string identity, std::string chord, const Grip& grip, std::uint64_t start,
                   std::uint64_t end) {
        HarmonicEntry e;
        e.identity = std::move(identity);
        e.chord = std::move(chord);
        e.source_identity = "verse";
        e.start_tick = start;
        e.end_tick = end;
        e.voicing_count = 4;
        e.voicing_index = 1;
        e.fingering = grip.fingering;
        e.pitches = grip.pitches;
        const auto shape = fret::assign_hand_shape(grip.fingering, true);
        if (!shape) ADD_FAILURE() << "the fixture grips need at most four fingers";
        e.placements = shape->placements;
        e.barre = shape->barre;
        score.entries.push_back(std::move(e));
        return *this;
    }

    // One stroke on `entry` over `strings` (in stroke order) from `onset`,
    // string after string `step` ticks apart, every note ending at `end`.
    Builder& strum(std::uint64_t entry, std::uint64_t onset,
                   std::initializer_list<std::uint8_t> strings, std::uint64_t end,
                   std::uint64_t step = 12) {
        const HarmonicEntry& e = score.entries.at(entry);
        GuitarGesture gesture;
        gesture.key = 100 + score.gestures.size();
        gesture.entry_index = entry;
        gesture.onset_tick = onset;
        gesture.direction =
            strings.size() > 1 && *strings.begin() > *(strings.end() - 1) ? kUpStroke : kDownStroke;
        std::uint64_t tick = onset;
        for (const std::uint8_t s : strings) {
            GuitarNote note;
            note.entry_identity = e.identity;
            note.source_identity = e.source_identity;
            note.key = score.notes.size();
            note.source_key = note.key;
            note.start_tick = tick;
            note.end_tick = end;
            note.gesture_key = gesture.key;
            note.entry_index = entry;
            note.direction = gesture.direction;
            note.string = s;
            note.fret = e.fingering[s].kind == fret::StringKind::Fretted ? e.fingering[s].fret : 0;
            note.pitch = e.pitches[s].value_or(0);
            note.velocity = 90;
            gesture.note_keys.push_back(note.key);
            gesture.last_onset_tick = tick;
            score.notes.push_back(std::move(note));
            tick += step;
        }
        score.gestures.push_back(std::move(gesture));
        return *this;
    }

    // The score with the witness its verification returns stored in it.
    GuitarScore admitted() const {
        GuitarScore copy = score;
        auto witness = verify_guitar_score(copy);
        EXPECT_TRUE(witness.has_value()) << (witness ? "" : witness.error().to_string());
        if (witness) copy.witness = *witness;
        return copy;
    }
};

inline constexpr std::initializer_list<std::uint8_t> kCDown{1, 2, 3, 4, 5};
inline constexpr std::initializer_list<std::uint8_t> kCUp{5, 4, 3, 2, 1};
inline constexpr std::initializer_list<std::uint8_t> kGDown{0, 1, 2, 3, 4, 5};
inline constexpr std::initializer_list<std::uint8_t> kGUp{5, 4, 3, 2, 1, 0};

// Two bars: C then G, a down and an up strum in each.
inline Builder two_bars(std::uint32_t policy = kStrumGuitarPolicy) {
    Builder b(policy);
    b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    b.strum(0, 0, kCDown, 1800).strum(0, 1920, kCUp, 3600);
    b.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);
    return b;
}

}  // namespace arranger::guitar_fixture
