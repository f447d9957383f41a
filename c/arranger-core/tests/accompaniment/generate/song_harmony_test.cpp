/*
 * Checks the step that picks the chords generation can use and decides whether a chart without any
 * may still be composed. Unparsable chords stay in the song and give a notice, while the usable
 * ones are passed on as indices. The outcome for a chart with no usable chord depends on the
 * recipe, on section mode and on whether the chords are written as N.C.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/accompaniment/generate/chart_meter/harmony.hpp"
#include "engine/plan_fixtures.hpp"

namespace arranger {
namespace {

// Leaves the other settings at their defaults, so the cases differ in the recipe alone; `NoStyle`
// stands for a style without one.
GrooveSettings recipe(StyleKind kind) {
    GrooveSettings settings;
    settings.catalog_recipe = kind;
    return settings;
}

TEST(SongHarmony, CollectsParsableChordsWithNotices) {
    sequencer::Song song = plan_testing::written_song({"C", "G", "Am"});
    // Written straight into the field, so the text no longer parses while the chord keeps its
    // place. The indices 0 and 2 therefore still refer to the song's own list.
    song.chords[1].symbol = "G?";
    const SupportedChords collected = collect_supported_chords(song.chords);
    EXPECT_EQ(collected.indices, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(collected.notices,
              std::vector<std::string>{"chord c2 (G?) was retained in the song but omitted from "
                                       "generation"});
    auto harmony = prepare_song_harmony(song, recipe(StyleKind::NoStyle), false);
    ASSERT_TRUE(harmony.has_value());
    EXPECT_EQ(harmony->supported, collected.indices);
    EXPECT_EQ(harmony->silent, 0);
}

TEST(SongHarmony, ChartsWithoutSupportedChords) {
    const std::string required =
        "invalid song model: at least one supported chord is required to generate accompaniment";
    const sequencer::Song written_nc = plan_testing::written_song({"N.C.", "N.C."});
    sequencer::Song labels = written_nc;
    for (auto& chord : labels.chords) chord.symbol = "riff";
    sequencer::Song empty = written_nc;
    empty.chords.clear();
    struct Case {
        const char* name;
        // Points at the songs declared above, which must outlive the table.
        const sequencer::Song* song;
        StyleKind kind;
        bool section_mode;
        std::string error;  // empty: composes
        std::uint8_t silent;
        std::size_t notices;
    };
    // An N.C. chart composes with a catalog recipe and is refused without one; free labels are
    // refused even with a recipe. Section mode accepts all three charts and marks them silent. Two
    // chords give two notices; the labels get a third, and the empty section gets one without
    // having any chord.
    const Case cases[] = {
        {"catalog N.C. chart", &written_nc, StyleKind::ClassicRock, false, "", 0, 2},
        {"legacy N.C. chart", &written_nc, StyleKind::NoStyle, false, required, 0, 0},
        {"free labels", &labels, StyleKind::ClassicRock, false, required, 0, 0},
        {"no chords", &empty, StyleKind::ClassicRock, false, required, 0, 0},
        {"section of labels", &labels, StyleKind::ClassicRock, true, "", 1, 3},
        {"section of N.C.", &written_nc, StyleKind::ClassicRock, true, "", 1, 2},
        {"empty section", &empty, StyleKind::NoStyle, true, "", 1, 1},
    };
    for (const Case& c : cases) {
        auto harmony = prepare_song_harmony(*c.song, recipe(c.kind), c.section_mode);
        if (!c.error.empty()) {
            ASSERT_FALSE(harmony.has_value()) << c.name;
            EXPECT_EQ(harmony.error().to_string(), c.error) << c.name;
            // A refused chart has no harmony to read, so its silent and notice columns are
            // placeholders.
            continue;
        }
        ASSERT_TRUE(harmony.has_value()) << c.name;
        EXPECT_TRUE(harmony->supported.empty()) << c.name;
        EXPECT_EQ(harmony->silent, c.silent) << c.name;
        EXPECT_EQ(harmony->notices.size(), c.notices) << c.name;
    }
}

}  // namespace
}  // namespace arranger
