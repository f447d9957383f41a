// The bass score builder over both roads: every catalog kind and every bass
// pattern, the legacy conversion of generated notes, and the fixed order of
// the post-passes.
#include "arranger/accompaniment/generate/engine/bass_score.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/bassline/line.hpp"
#include "arranger/style/builtin.hpp"
#include "arranger/style/catalog.hpp"
#include "base/digest.hpp"
#include "golden/golden.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

std::vector<std::uint64_t> all_chords(const sequencer::Song& song) {
    std::vector<std::uint64_t> positions;
    for (std::uint64_t i = 0; i < song.chords.size(); ++i) positions.push_back(i);
    return positions;
}

// 16 bars of 3/4 with slash chords, two sections with roles.
sequencer::Song slash_chart_in_three() {
    sequencer::Song song = catalog_test::bar_song(3, 4, 16);
    struct Chord {
        const char* symbol;
        std::uint8_t root;
        std::uint8_t bass;
    };
    const Chord chords[] = {{"C", 0, 12},   {"G/B", 7, 11},  {"Am7", 9, 12}, {"F/C", 5, 0},
                            {"Dm7", 2, 12}, {"G7", 7, 12},   {"C/E", 0, 4},  {"F", 5, 12},
                            {"Bb", 10, 12}, {"F/A", 5, 9},   {"Gm7", 7, 12}, {"C7", 0, 12},
                            {"F", 5, 12},   {"D7/F#", 2, 6}, {"G", 7, 12},   {"C", 0, 12}};
    for (std::size_t i = 0; i < song.chords.size(); ++i) {
        song.chords[i].symbol = chords[i].symbol;
        song.chords[i].root = chords[i].root;
        song.chords[i].bass = chords[i].bass;
    }
    const std::uint64_t bar = 2880;
    song.sections = {{"verse", "Verse", 0, 8 * bar, 1.0f, 2},
                     {"chorus", "Chorus", 8 * bar, 16 * bar, 1.0f, 5}};
    return song;
}

std::string listing(const std::vector<BassEvent>& events) {
    std::string text;
    for (const BassEvent& e : events) {
        text += fmt::format("{} +{} {} v{} acc{} r{} art{} {} {} s{}\n", e.tick, e.duration_ticks,
                            e.pitch ? fmt::format("{}", *e.pitch) : std::string("-"), e.velocity,
                            e.accent, e.role, e.articulation, e.chord_id.value_or("-"),
                            e.section_id.value_or("-"), e.section_role);
    }
    return text;
}

std::string digest(const std::string& text) {
    return base::sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The fields the catalog admission compares: all but the length.
bool same_but_length(const BassEvent& a, const BassEvent& b) {
    return a.chord_id == b.chord_id && a.section_id == b.section_id && a.tick == b.tick &&
           a.pitch == b.pitch && a.accent == b.accent && a.role == b.role &&
           a.articulation == b.articulation && a.section_role == b.section_role &&
           a.velocity == b.velocity;
}

void expect_score_invariants(const sequencer::Song& song, const std::vector<BassEvent>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        const BassEvent& e = events[i];
        EXPECT_LT(e.tick, song.length_ticks) << i;
        EXPECT_GE(e.duration_ticks, 1u) << i;
        EXPECT_LE(e.tick + e.duration_ticks, song.length_ticks) << i;
        EXPECT_GE(e.velocity, 1) << i;
        EXPECT_LE(e.velocity, 127) << i;
        if (i > 0) {
            const BassEvent& p = events[i - 1];
            EXPECT_TRUE(p.tick < e.tick || (p.tick == e.tick && p.pitch <= e.pitch)) << i;
        }
    }
}

TEST(BuildBassScore, EveryCatalogKindAtPreferredAndMaximumTempo) {
    std::string text;
    for (std::uint8_t kind = 0; kind < kStyleKindCount; ++kind) {
        const StyleManifest manifest = builtin_manifest(static_cast<StyleKind>(kind));
        ASSERT_TRUE(manifest.has_catalog_recipe());
        const GrooveSettings settings = catalog_test::style_settings(kind);
        GenerationOptions policy = bass_part_policy(default_generation_options());
        const float ceiling = std::min(manifest.maximum_bpm, 320.0f);
        std::string line =
            fmt::format("{:2} {}", kind, style_kind_id(static_cast<StyleKind>(kind)));
        std::string all;
        int chart = 0;
        for (sequencer::Song song : {catalog_test::opening_chart(), slash_chart_in_three()}) {
            SCOPED_TRACE(testing::Message() << "kind " << int{kind} << " chart " << chart++);
            song.tempo_bpm = manifest.preferred_bpm;
            const auto preferred =
                build_bass_score(song, all_chords(song), settings, policy, ceiling);
            ASSERT_TRUE(preferred) << preferred.error().to_string();
            ASSERT_FALSE(preferred->empty());
            expect_score_invariants(song, *preferred);
            for (const BassEvent& e : *preferred) {
                ASSERT_TRUE(e.pitch);
                EXPECT_GE(*e.pitch, 28);
                EXPECT_LE(*e.pitch, 55);
            }
            sequencer::Song fast = song;
            fast.tempo_bpm = ceiling;
            const auto maximum =
                build_bass_score(fast, all_chords(fast), settings, policy, ceiling);
            ASSERT_TRUE(maximum) << maximum.error().to_string();
            ASSERT_EQ(maximum->size(), preferred->size());
            for (std::size_t i = 0; i < preferred->size(); ++i) {
                EXPECT_TRUE(same_but_length((*preferred)[i], (*maximum)[i])) << i;
            }
            const auto again = build_bass_score(song, all_chords(song), settings, policy, ceiling);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *preferred);
            line += fmt::format(" {}", preferred->size());
            all += listing(*preferred);
        }
        text += line + " " + digest(all) + "\n";
    }
    EXPECT_GOLDEN("c/arranger-core/tests/golden/bass_score_catalog.txt", text);
}

TEST(BuildBassScore, EveryBassPatternOnTheLegacyRoad) {
    std::string text;
    for (std::uint8_t pattern = 0; pattern < kBassPatternCount; ++pattern) {
        for (const std::uint8_t recipe : {17, 3, 7, 12}) {
            StyleManifest manifest = family_default_manifest(family_engine_row(StyleFamily::Rock));
            GrooveSettings settings;
            settings.feel = manifest.engine.groove_feel;
            settings.swing = manifest.engine.swing;
            settings.engine = manifest.engine;
            settings.engine.bass_pattern = static_cast<BassPattern>(pattern);
            settings.phrase_recipe = recipe;
            settings.catalog_recipe = StyleKind::NoStyle;
            std::string line = fmt::format("pattern {} recipe {:2}", pattern, recipe);
            std::string all;
            for (const std::uint8_t variation : {0, 1, 2}) {
                GenerationOptions policy = bass_part_policy(default_generation_options());
                policy.bass_variation = variation;
                int chart = 0;
                for (const sequencer::Song& song :
                     {catalog_test::opening_chart(), slash_chart_in_three()}) {
                    SCOPED_TRACE(testing::Message()
                                 << "pattern " << int{pattern} << " recipe " << int{recipe}
                                 << " variation " << int{variation} << " chart " << chart++);
                    const auto events =
                        build_bass_score(song, all_chords(song), settings, policy, 320.0f);
                    ASSERT_TRUE(events) << events.error().to_string();
                    ASSERT_FALSE(events->empty());
                    expect_score_invariants(song, *events);
                    const auto again =
                        build_bass_score(song, all_chords(song), settings, policy, 320.0f);
                    ASSERT_TRUE(again);
                    EXPECT_EQ(*again, *events);
                    line += fmt::format(" {}", events->size());
                    all += listing(*events);
                }
            }
            text += line + " " + digest(all) + "\n";
        }
    }
    EXPECT_GOLDEN("c/arranger-core/tests/golden/bass_score_legacy.txt", text);
}

}  // namespace
}  // namespace arranger
