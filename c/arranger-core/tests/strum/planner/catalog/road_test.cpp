// The catalog road's middle from a song to notes: stroke plan, shared
// material at the strokes' anchors, realization and note placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/strum/planner/catalog/phrasing.hpp"
#include "arranger/strum/planner/catalog/score.hpp"
#include "arranger/strum/planner/planning/material.hpp"
#include "arranger/strum/planner/preparation.hpp"
#include "arranger/strum/planner/timing.hpp"
#include "base/digest.hpp"
#include "golden/golden.hpp"

namespace arranger {
namespace {

using K = StyleKind;
using sequencer::Song;
using sequencer::SongChord;

// Each symbol gets one 4/4 bar of 3840 ticks, so chord i starts at i * 3840 and eight symbols make
// a song of 30720 ticks. The chords follow one another without gaps, and a single section spans
// the whole length.
Song chart(const std::vector<std::string>& symbols) {
    Song song;
    song.time_signature = {4, 4};
    song.length_ticks = 3840 * symbols.size();
    song.sections.push_back({"verse", "A", 0, song.length_ticks, 1.0f, 10});
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        SongChord chord;
        chord.id = "chord-" + std::to_string(i + 1);
        chord.start_tick = i * 3840;
        chord.length_ticks = 3840;
        EXPECT_TRUE(sequencer::set_chord_symbol_text(chord, symbols[i]).has_value());
        song.chords.push_back(std::move(chord));
    }
    return song;
}

struct Road {
    GuitarScore score;
    CatalogRealization realization;
};

// Failures are recorded with EXPECT because ASSERT needs a function that returns void. When the
// plan, the search or the realization fails, the early return leaves the stroke list empty, which
// callers must check before they rely on the result.
Road run(const Song& song, const GuitarRole& role) {
    Road road;
    auto lists = plan_catalog_strokes(song, role);
    EXPECT_TRUE(lists.has_value()) << lists.error().to_string();
    if (!lists) return road;
    std::vector<std::uint64_t> anchors;
    std::size_t k = 0;
    for (const SongChord& chord : song.chords) {
        // The stroke lists are indexed by sounding chord, so k stands still on a no-chord while
        // the loop moves on. For C, no chord, G, list 0 belongs to C and list 1 to G; stepping k
        // on the middle one would look for G in list 2.
        if (is_no_chord(chord)) continue;
        // A chord without strokes still needs an anchor, and front() on an empty list is
        // undefined, so its start tick is used instead.
        anchors.push_back((*lists)[k].empty() ? chord.start_tick : (*lists)[k].front().tick);
        ++k;
    }
    const float ceiling = role_tempo_ceiling(role.manifest, role.time_mode);
    auto entries =
        search_shared_material_catalog(song, role.configuration, anchors, anchors.size(), ceiling);
    EXPECT_TRUE(entries.has_value()) << entries.error().to_string();
    if (!entries) return road;
    road.score.entries = std::move(*entries);
    road.score.roles = {role};
    road.score.length_ticks = song.length_ticks;
    road.score.ticks_per_quarter = song.ticks_per_quarter;
    auto realization = realize_catalog_strokes(road.score, role, *lists);
    EXPECT_TRUE(realization.has_value()) << realization.error().to_string();
    if (!realization) return road;
    road.realization = std::move(*realization);
    // Placement reads the strokes from the stored realization, so it has to come after the move
    // above, which empties the local result.
    const auto placed = place_catalog_notes(road.score, role, road.realization.strokes);
    EXPECT_TRUE(placed.has_value()) << placed.error().to_string();
    return road;
}

// Notes are written in list order, seven fields to a line, before hashing. A mere reordering or a
// changed separator therefore alters the hash and no longer matches the stored golden values.
std::string digest(const GuitarScore& score) {
    std::string text;
    for (const GuitarNote& n : score.notes) {
        text += std::to_string(n.start_tick) + " " + std::to_string(n.end_tick) + " " +
                std::to_string(n.string) + " " + std::to_string(n.fret) + " " +
                std::to_string(n.pitch) + " " + std::to_string(n.velocity) + " " +
                std::to_string(n.gesture_key) + "\n";
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return base::sha256_hex({bytes, text.size()});
}

TEST(CatalogRoad, AdmittedStrokesKeepTheirTiming) {
    const Song song = chart({"G", "D/F#", "Em", "C", "Am7", "D", "G", "G"});
    // Each style kind appears once because the golden file is named by kind alone; a second mode
    // for the same kind would be compared with the same file.
    for (const auto& [kind, mode] : std::vector<std::pair<K, std::uint8_t>>{
             {K::ModernPop, kNoPlayingMode}, {K::Funk, 6}, {K::Folk, 7}, {K::Ballad, 3}}) {
        GuitarRole role;
        role.manifest.catalog_recipe = kind;
        role.manifest.maximum_bpm = 140.0f;
        role.configuration.playing_mode = mode;
        role.configuration.fill = 0.8f;
        role.time_mode = kTimeModeNormal;
        role.texture = kind == K::Funk ? 3 : kind == K::Folk ? 5 : 0;
        const Road road = run(song, role);
        const std::vector<RealizedStroke>& strokes = road.realization.strokes;
        // Stopping here keeps a failed run from passing the loops below with nothing to check.
        ASSERT_FALSE(strokes.empty()) << style_kind_id(kind);
        const StrokeTicks ticks = stroke_ticks(role, song.ticks_per_quarter);
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            // The first stroke has no predecessor and passes null; a later one is judged against
            // the stroke directly before it.
            EXPECT_TRUE(admit_stroke_timing(i == 0 ? nullptr : &strokes[i - 1], strokes[i].snapshot,
                                            strokes[i], ticks))
                << style_kind_id(kind) << " stroke " << i;
        }
        // Notes and gestures agree with the strokes.
        ASSERT_EQ(road.score.gestures.size(), strokes.size());
        // Gesture i is paired with stroke i by index, which the size check above makes valid.
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            EXPECT_EQ(road.score.gestures[i].note_keys.size(), strokes[i].strings.size());
            EXPECT_EQ(road.score.gestures[i].onset_tick, strokes[i].stroke.tick);
        }
        for (const GuitarNote& note : road.score.notes) {
            EXPECT_GE(note.end_tick, note.start_tick + ticks.gate);
            EXPECT_GE(note.velocity, 1);
            EXPECT_LE(note.velocity, 127);
        }
        // Equal inputs give equal results.
        const Road again = run(song, role);
        EXPECT_EQ(again.score, road.score);
        EXPECT_EQ(again.realization, road.realization);
        // The note and omission counts stand beside the hash in readable form, so a mismatch also
        // shows whether the number of notes moved.
        EXPECT_GOLDEN("c/arranger-core/tests/golden/catalog_road_" +
                          std::string(style_kind_id(kind)) + ".txt",
                      digest(road.score) + " notes " + std::to_string(road.score.notes.size()) +
                          " omissions " + std::to_string(road.realization.omissions.size()) + "\n");
    }
}

}  // namespace
}  // namespace arranger
