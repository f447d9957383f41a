/*
 * Checks how drum fills are chosen, placed and applied, comparing the library with literal tables
 * and with draws recomputed here. The first tests cover the stroke templates and the seeded choice
 * among them. The middle ones send a fill point through build_drum_fill, which edits an event list
 * in place, and look at ticks, lengths, velocities and the groove hits that survive. The last ones
 * cover where fill points fall in a song and how finished fill strokes are remapped for some
 * recipes. Times are in ticks, 960 to a quarter note and 3840 to a 4/4 bar. Seeded expectations
 * hold only while the salts and the mixing order here match the library's.
 */
#include "arranger/accompaniment/performance/policy.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../generate/catalog_composition/fixtures.hpp"
#include "arranger/accompaniment/generate/engine/groove_settings.hpp"
#include "arranger/accompaniment/generate/engine/options.hpp"
#include "arranger/accompaniment/performance/catalog_fills.hpp"
#include "base/mix.hpp"
#include "sequencer/kit/drum_kit.hpp"
#include "sequencer/model/song.hpp"

namespace arranger {
namespace {

using sequencer::DrumPiece;

// Multiplies a fill tick before it is mixed with the seed, wrapping at 64 bits. The factor is odd,
// so different ticks keep different products; tick 0 gives 0 and leaves only seed and salt to
// decide the draw.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// Repeats the seeded pick independently of the library. The top 53 bits of the mixed word fit a
// double exactly, and dividing by 2^53 gives u in [0, 1), so the truncated product runs from 0 to
// n - 1: with n = 4, u = 0.75 gives 3.
std::uint64_t draw(std::uint64_t x, std::uint64_t n) {
    const double u = static_cast<double>(base::mix(x) >> 11) / 9007199254740992.0;
    return static_cast<std::uint64_t>(u * static_cast<double>(n));
}

// Covers the pieces that the expected template strings use.
const char* piece_name(DrumPiece piece) {
    switch (piece) {
        case DrumPiece::Snare:
            return "snare";
        case DrumPiece::ClosedHiHat:
            return "closed";
        case DrumPiece::OpenHiHat:
            return "open";
        case DrumPiece::HighTom:
            return "high";
        case DrumPiece::LowMidTom:
            return "lowmid";
        case DrumPiece::LowTom:
            return "low";
        // Kick, ride, crash and pedal hi-hat end up here, so one of them appearing in a template
        // shows as "?" in the failed comparison instead of passing unnoticed.
        default:
            return "?";
    }
}

// "ghost snare 0.24, closed 0.42, ..., snare 0.80 acc"
std::string render(const FillTemplate& fill) {
    // Levels are printed with two decimals, so a change in a template level that rounds to the
    // same hundredth does not fail these tests.
    std::string text;
    for (const FillStroke& s : fill) {
        if (!text.empty()) text += ", ";
        text += fmt::format("{}{} {:.2f}{}", s.ghost ? "ghost " : "", piece_name(s.piece), s.level,
                            s.accent ? " acc" : "");
    }
    return text;
}

// Pins each template as text, so a failure prints the whole stroke sequence. Kinds 0 and 12 expect
// the same form A strokes, which shows a kind above 9 sharing the template of kind 0.
TEST(FillTemplates, LegacyTemplatesStrokeByStroke) {
    using F = LegacyFillForm;
    struct Row {
        std::uint8_t kind;
        F form;
        const char* strokes;
    };
    const Row rows[] = {
        {2, F::A, "ghost snare 0.24, closed 0.42, ghost snare 0.30, snare 0.80 acc"},
        {3, F::A, "ghost snare 0.20, snare 0.50, high 0.48, snare 0.66 acc"},
        {4, F::A, "snare 0.80 acc, high 0.74, lowmid 0.78, low 0.90 acc"},
        {5, F::A, "closed 0.46, snare 0.58, lowmid 0.62, snare 0.80 acc"},
        {6, F::A, "high 0.54, lowmid 0.60, low 0.66, low 0.82 acc"},
        {7, F::A, "snare 0.78 acc, snare 0.68, low 0.72, snare 0.88 acc"},
        {8, F::B, "ghost snare 0.24, snare 0.46, ghost snare 0.28, snare 0.74 acc"},
        {9, F::A, "snare 0.54, high 0.56, snare 0.66 acc, snare 0.66 acc"},
        {9, F::B, "snare 0.52, lowmid 0.55, low 0.62 acc, low 0.62 acc"},
        {0, F::A, "snare 0.70 acc, high 0.60, lowmid 0.64, low 0.84 acc"},
        {1, F::B, "snare 0.70 acc, snare 0.58, lowmid 0.64, snare 0.84 acc"},
        {12, F::A, "snare 0.70 acc, high 0.60, lowmid 0.64, low 0.84 acc"},
    };
    for (const Row& row : rows) {
        // A std::uint8_t would be streamed as a character, so the kind is widened to int to be
        // readable in the failure trace.
        SCOPED_TRACE(int{row.kind});
        EXPECT_EQ(render(legacy_fill_template(row.kind, row.form)), row.strokes);
    }
}

// The position of a string within its table is the variant number passed to catalog_fill_template.
// Reordering strings changes which fill a given seed plays, even when the set of fills stays the
// same.
TEST(FillTemplates, CatalogTablesStrokeByStroke) {
    using T = CatalogFillTable;
    const std::pair<T, std::array<const char*, 4>> tables[] = {
        {T::Jazz,
         {"ghost snare 0.20, snare 0.40, high 0.44, snare 0.62 acc",
          "ghost snare 0.22, high 0.38, lowmid 0.44, low 0.58 acc",
          "high 0.38, ghost snare 0.20, snare 0.46, snare 0.60 acc",
          "ghost snare 0.20, snare 0.42, ghost snare 0.24, snare 0.62 acc"}},
        {T::SoulFunk,
         {"ghost snare 0.22, closed 0.40, ghost snare 0.28, snare 0.78 acc",
          "closed 0.42, ghost snare 0.24, snare 0.52, open 0.62 acc",
          "ghost snare 0.24, ghost snare 0.28, closed 0.46, snare 0.80 acc",
          "snare 0.54, ghost snare 0.20, lowmid 0.50, snare 0.76 acc"}},
        {T::Standard,
         {"snare 0.60, high 0.64, lowmid 0.70, low 0.84 acc",
          "snare 0.60, snare 0.56, lowmid 0.66, low 0.82 acc",
          "high 0.56, high 0.62, lowmid 0.70, low 0.84 acc",
          "snare 0.58, lowmid 0.62, low 0.72, snare 0.86 acc"}},
        {T::Cinematic,
         {"high 0.32, lowmid 0.40, low 0.48, low 0.60 acc",
          "low 0.30, low 0.36, lowmid 0.42, low 0.58 acc",
          "high 0.32, high 0.38, lowmid 0.46, low 0.62 acc",
          "lowmid 0.32, lowmid 0.40, low 0.48, low 0.58 acc"}},
        {T::GrooveElectronic,
         {"ghost snare 0.26, snare 0.48, snare 0.60, snare 0.80 acc",
          "closed 0.40, closed 0.46, snare 0.58, snare 0.78 acc",
          "ghost snare 0.24, ghost snare 0.30, closed 0.48, snare 0.76 acc",
          "snare 0.48, closed 0.40, ghost snare 0.28, open 0.66 acc"}},
        {T::Latin,
         {"high 0.44, lowmid 0.50, low 0.58, snare 0.70 acc",
          "ghost snare 0.24, high 0.48, lowmid 0.54, low 0.68 acc",
          "snare 0.48, ghost snare 0.24, low 0.56, snare 0.72 acc",
          "high 0.46, high 0.50, low 0.60, low 0.72 acc"}},
        {T::FolkCountry,
         {"ghost snare 0.22, snare 0.42, ghost snare 0.26, snare 0.68 acc",
          "snare 0.42, ghost snare 0.20, ghost snare 0.24, snare 0.66 acc",
          "ghost snare 0.20, ghost snare 0.24, snare 0.48, snare 0.70 acc",
          "snare 0.44, snare 0.48, ghost snare 0.22, snare 0.68 acc"}},
    };
    for (const auto& [table, variants] : tables) {
        // Four variants per table, the same range as the draw of 0 to 3 that picks one in the
        // seeded variant test below.
        for (std::uint8_t v = 0; v < 4; ++v) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(table) << " " << int{v});
            EXPECT_EQ(render(catalog_fill_template(table, v)), variants[v]);
        }
    }
}

TEST(FillTemplates, CatalogTableOfEveryKind) {
    // Kinds 0..=53 in order: S standard, F soul-funk, J jazz, L latin,
    // G groove-electronic, C cinematic, K folk-country.
    const std::string expected =
        "SSSSSSSSSSSSSSSSSS"
        "FFF"
        "JJJ"
        "F"
        "J"
        "L"
        "GGG"
        "FF"
        "GGGGGG"
        "KKKKK"
        "LLLLLL"
        "CCCCC";
    // Fatal on purpose: the loop below indexes this string by kind, and a shorter one would be
    // read past its end.
    ASSERT_EQ(expected.size(), 54u);
    // Indexed by the numeric value of CatalogFillTable, so this order has to follow the
    // enumerators. Kind 18 expects 'F', for example, which means its table must have the value 1.
    // Reordering the enum without this array breaks the test.
    const char letters[] = {'J', 'F', 'S', 'C', 'G', 'L', 'K'};
    for (std::uint8_t kind = 0; kind < 54; ++kind) {
        SCOPED_TRACE(int{kind});
        EXPECT_EQ(letters[static_cast<int>(catalog_fill_table(kind))], expected[kind]);
    }
}

// The pick depends on seed and fill tick but not on the kind: kinds 21 and 51 get the same variant
// number and differ only in the table it is read from. Tick 99 shows that the draw does not need a
// tick on a bar line.
TEST(FillTemplates, CatalogVariantIsASeededDrawPerFillTick) {
    for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{42}, kDefaultGenerationSeed}) {
        for (std::uint64_t tick : {3840ULL, 7680ULL, 15360ULL, 99ULL}) {
            // The product is in parentheses and all 64 bits go into the XOR; the result is
            // narrowed only after the draw, when it is already 0 to 3.
            const auto v =
                static_cast<std::uint8_t>(draw(seed ^ 0x23A2A9AA000000ULL ^ (tick * kGolden), 4));
            EXPECT_EQ(choose_catalog_fill_variant(21, seed, tick),
                      catalog_fill_template(CatalogFillTable::Jazz, v));
            EXPECT_EQ(choose_catalog_fill_variant(51, seed, tick),
                      catalog_fill_template(CatalogFillTable::Cinematic, v));
        }
    }
}

// Covers three ways to a form: by seed class for kind 9, by a draw on the tick for kinds 0, 1 and
// above 9, and no choice at all for the rest.
TEST(FillTemplates, LegacyFormChoice) {
    const std::uint64_t d = kDefaultGenerationSeed;
    // Kind 9 by seed class: the default seed takes form B, class 1 form A.
    EXPECT_EQ(choose_legacy_fill(9, d, 0), legacy_fill_template(9, LegacyFillForm::B));
    EXPECT_EQ(choose_legacy_fill(9, d + 1, 0), legacy_fill_template(9, LegacyFillForm::A));
    EXPECT_EQ(choose_legacy_fill(9, d + 2, 0), legacy_fill_template(9, LegacyFillForm::B));
    // The difference wraps: d - 3 is class 1, d - 2 class 2.
    EXPECT_EQ(choose_legacy_fill(9, d - 3, 0), legacy_fill_template(9, LegacyFillForm::A));
    // The wrapped differences are 2^64 - 3 and 2^64 - 2, which leave 1 and 2 when divided by
    // three. Signed arithmetic would put d - 3 in class 0 and give form B instead, so the
    // subtraction has to stay unsigned.
    EXPECT_EQ(choose_legacy_fill(9, d - 2, 0), legacy_fill_template(9, LegacyFillForm::B));
    // Kinds 0, 1 and above 9 by a draw on the fill tick.
    bool saw_a = false;
    // Together with saw_a this records that both outcomes occurred. Without the pair, a run of
    // draws that all fell on one side would leave the other form untested.
    bool saw_b = false;
    for (std::uint64_t tick = 0; tick < 40; ++tick) {
        for (std::uint8_t kind : {0, 1, 10, 200}) {
            // Form A takes the lower half of the unit range, u < 0.5. The kind is not part of the
            // word, so at a given tick all four kinds in the loop take the same form.
            const bool a =
                static_cast<double>(base::mix(7 ^ (tick * kGolden) ^ 0x2A22A6A8000000ULL) >> 11) /
                    9007199254740992.0 <
                0.5;
            EXPECT_EQ(choose_legacy_fill(kind, 7, tick),
                      legacy_fill_template(kind, a ? LegacyFillForm::A : LegacyFillForm::B));
            saw_a = saw_a || a;
            saw_b = saw_b || !a;
        }
    }
    EXPECT_TRUE(saw_a && saw_b);
    // Other kinds have one template whatever the seed.
    EXPECT_EQ(choose_legacy_fill(4, d + 1, 5), legacy_fill_template(4, LegacyFillForm::A));
}

// Each of the four strokes picks its piece with its own salt, so one stroke's choice does not fix
// the next. The candidate lists move down the kit: the high tom is possible in the first two
// strokes, the low tom in the last two.
TEST(FillTemplates, LegacyRandomFillPicks) {
    const DrumPiece first[] = {DrumPiece::Snare, DrumPiece::HighTom};
    const DrumPiece second[] = {DrumPiece::Snare, DrumPiece::HighTom, DrumPiece::LowMidTom};
    const DrumPiece third[] = {DrumPiece::Snare, DrumPiece::LowMidTom, DrumPiece::LowTom};
    const DrumPiece fourth[] = {DrumPiece::Snare, DrumPiece::LowTom};
    for (std::uint64_t tick : {0ULL, 3840ULL, 7680ULL}) {
        for (std::uint8_t kind : {1, 8, 9}) {
            const std::uint64_t x = 11 ^ (tick * kGolden);
            // Kinds 8 and 9 start and end more quietly than kind 1, 0.38 and 0.66 against 0.48 and
            // 0.78. The two middle levels are the same for both groups.
            const bool soft = kind != 1;
            const FillTemplate expected{{
                {soft ? 0.38f : 0.48f, first[draw(x ^ 0x2324A618800000ULL, 2)], false, false},
                {0.52f, second[draw(x ^ 0x2324A619000000ULL, 3)], false, false},
                {0.60f, third[draw(x ^ 0x2324A619800000ULL, 3)], false, false},
                {soft ? 0.66f : 0.78f, fourth[draw(x ^ 0x2324A61A000000ULL, 2)], true, false},
            }};
            EXPECT_EQ(legacy_random_fill(kind, 11, tick), expected);
        }
    }
}

// Two 4/4 bars; a legacy style on the post-rock feel (kind 6: high tom 0.54,
// low-mid 0.60, low 0.66, low 0.82 accented; level 0.78, S 0.16, A 0.20).
struct FillFixture {
    // Two bars put the usual fill point, 7680, at the song's end, with a full bar before the last
    // quarter in which the fill plays.
    sequencer::Song song = catalog_test::bar_song(4, 4, 2);
    GrooveSettings settings;
    GenerationOptions options;

    FillFixture() {
        // Kind 6 has four different levels that rise to one accent, so a stroke taken from the
        // wrong template entry shows up in its velocity.
        settings.engine.drum_feel = 6;
        settings.engine.drum_intensity = 1.0f;
        settings.engine.fill_density = 1.0f;
        settings.engine.fill_probability = 0.0f;
        // Without a feel the four slots stay on an even grid; tests about swing or triplets
        // overwrite this field.
        settings.feel = {rhythm::Feel::kNone, 0.0f};
        options.intensity = 1.0f;
        options.fill_level = 1.0f;
    }

    // The events are taken by value, so a test can reuse its groove after the call. The last value
    // of the point, 960, is the span unit, one quarter note.
    std::vector<DrumEvent> fill(std::uint64_t tick, std::size_t section = 0,
                                std::vector<DrumEvent> events = {}) const {
        build_drum_fill(song, settings, options, events, {section, tick, 960});
        return events;
    }
};

// The part of a drum event that the stroke tables compare. Accent flag, ids and section role are
// left out and checked separately where they matter.
struct Stroke {
    std::uint64_t tick;
    std::uint64_t duration;
    DrumPiece piece;
    std::uint8_t velocity;
    std::uint8_t articulation;
};

// Keeps events marked as fill, in the order they stand in the list, and drops groove hits; nothing
// is sorted, so the comparison also covers the order in which strokes are written.
std::vector<Stroke> strokes(const std::vector<DrumEvent>& events) {
    std::vector<Stroke> out;
    for (const DrumEvent& e : events) {
        if (e.fill != 0)
            out.push_back({e.tick, e.duration_ticks, e.piece, e.velocity, e.articulation});
    }
    return out;
}

void expect_strokes(const std::vector<DrumEvent>& events, const std::vector<Stroke>& expected) {
    const std::vector<Stroke> got = strokes(events);
    // A fatal check leaves only this helper, not the calling test. It keeps the loop below from
    // indexing past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].tick, expected[i].tick);
        EXPECT_EQ(got[i].duration, expected[i].duration);
        EXPECT_EQ(got[i].piece, expected[i].piece);
        EXPECT_EQ(got[i].velocity, expected[i].velocity);
        EXPECT_EQ(got[i].articulation, expected[i].articulation);
    }
}

// Level bytes: round(0.54 x 0.78 x 127) = 53, 0.60: 59, 0.66: 65, 0.82: 81.
TEST(BuildDrumFill, FourStrokesOverTheLastQuarter) {
    FillFixture f;
    // Intensity 1: full 3/4 slot lengths (180), plain x 0.95, accented x 1.1.
    const auto events = f.fill(7680);
    // The span starts at 7680 - 960 = 6720 and splits into slots of 240. Velocities are rounded
    // after scaling: 53 x 0.95 = 50.35 gives 50, 65 x 0.95 = 61.75 gives 62, and the accent 81 x
    // 1.1 = 89.1 gives 89.
    expect_strokes(events, {{6720, 180, DrumPiece::HighTom, 50, 0},
                            {6960, 180, DrumPiece::LowMidTom, 56, 0},
                            {7200, 180, DrumPiece::LowTom, 62, 0},
                            {7440, 180, DrumPiece::LowTom, 89, 2}});
    // Guards the direct indexing below. Each stroke also carries the ids of the place where it
    // sounds: 6720 lies in the second bar, hence chord-2.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].accent, 1);
    EXPECT_EQ(events[0].accent, 0);
    EXPECT_EQ(events[0].section_id, "section-a");
    EXPECT_EQ(events[0].chord_id, "chord-2");
    EXPECT_EQ(events[0].section_role, 10);

    // Intensity 0: lengths x 0.84 (151), velocities x 0.4, plain x 1.05,
    // accented x 0.9.
    f.options.intensity = 0.0f;
    // Length 180 x 0.84 = 151.2 gives 151. The first stroke is 53 x 0.4 x 1.05 = 22.26, so 22, and
    // the accent 81 x 0.4 x 0.9 = 29.16, so 29: low intensity brings the accent close to the plain
    // strokes.
    expect_strokes(f.fill(7680), {{6720, 151, DrumPiece::HighTom, 22, 0},
                                  {6960, 151, DrumPiece::LowMidTom, 25, 0},
                                  {7200, 151, DrumPiece::LowTom, 27, 0},
                                  {7440, 151, DrumPiece::LowTom, 29, 2}});
}

TEST(BuildDrumFill, StrokeCountFromDensityAndFillLevel) {
    struct Case {
        float density;
        float fill_level;
        std::size_t strokes;
    };
    // Density gives two to four strokes, then the fill level scales that count, with one stroke as
    // the least. Density 1 at level 0.5 gives 4 x 0.5 = 2; at level 0.1 it gives 0.4, which is
    // raised to 1.
    const Case cases[] = {
        {1.0f, 1.0f, 4}, {0.0f, 1.0f, 2}, {0.5f, 1.0f, 3}, {0.24f, 1.0f, 2},
        {1.0f, 0.5f, 2}, {1.0f, 0.1f, 1}, {0.0f, 0.2f, 1}, {0.75f, 0.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.density << " " << c.fill_level);
        FillFixture f;
        f.settings.engine.fill_density = c.density;
        f.options.fill_level = c.fill_level;
        const auto got = strokes(f.fill(7680));
        // Fatal because back() on an empty list is undefined.
        ASSERT_EQ(got.size(), c.strokes);
        // A fill of n strokes plays the last n slots and template entries.
        EXPECT_EQ(got.back().tick, 7440u);
        // This is the accented last template entry at full intensity, 81 x 1.1. Trimming a fill
        // drops strokes from its front and keeps the final accent.
        EXPECT_EQ(got.back().velocity, 89);
    }
}

TEST(BuildDrumFill, ShortSectionsShortenTheSpan) {
    // A fill never reaches back beyond the start of its section, so the second section in each
    // case is what limits the span.
    FillFixture f;
    f.song.sections = {{"a", "A", 0, 7380, 1.0f, 10}, {"b", "B", 7380, 7680, 1.0f, 5}};
    // 300 ticks to the point: slots of 75, strokes of 56; role 5 scales by
    // 1.16 (53 -> 61, 59 -> 68, 65 -> 75, 81 -> 94).
    expect_strokes(f.fill(7680, 1), {{7380, 56, DrumPiece::HighTom, 58, 0},
                                     {7455, 56, DrumPiece::LowMidTom, 65, 0},
                                     {7530, 56, DrumPiece::LowTom, 71, 0},
                                     {7605, 56, DrumPiece::LowTom, 103, 2}});
    // Two ticks: two one-tick strokes of the template's last two entries.
    f.song.sections = {{"a", "A", 0, 7678, 1.0f, 10}, {"b", "B", 7678, 7680, 1.0f, 10}};
    // Two ticks hold only two distinct starts, so the count falls from four to two. Three quarters
    // of a one-tick slot would round down to nothing, and the length is held at one tick.
    expect_strokes(f.fill(7680, 1),
                   {{7678, 1, DrumPiece::LowTom, 62, 0}, {7679, 1, DrumPiece::LowTom, 89, 2}});
    // No distance: no stroke, nothing cleared.
    DrumEvent hat;
    hat.tick = 7000;
    hat.piece = DrumPiece::ClosedHiHat;
    f.song.sections = {{"a", "A", 0, 7680, 1.0f, 10}};
    // The point sits on the section's own start, so the distance is zero. Comparing whole events
    // shows that the hat comes back unchanged.
    EXPECT_EQ(f.fill(0, 0, {hat}), std::vector<DrumEvent>{hat});
}

// Whether a span is cut into three or four slots depends on both the drum feel and the song feel,
// and on whether a catalog recipe is set.
TEST(BuildDrumFill, ThreeSlotsForTripletLegacyStyles) {
    struct Case {
        std::uint8_t drum_feel;
        std::uint32_t feel_kind;
        bool catalog;
        std::vector<std::uint64_t> ticks;
    };
    // Three slots of 320 ticks are never swung; four slots of 240 are, by
    // the triplet feel for the catalog style.
    const std::vector<std::uint64_t> three{6720, 7040, 7360};
    const std::vector<std::uint64_t> four{6720, 6960, 7200, 7440};
    // Kinds 3 and 9 use three slots when no feel is given, and the triplet feel forces three even
    // on kind 6. An explicit straight feel returns kind 3 to four. With a catalog recipe the count
    // stays four, and the triplet feel moves the slots instead.
    const Case cases[] = {
        {9, rhythm::Feel::kNone, false, three},
        {3, rhythm::Feel::kNone, false, three},
        {3, rhythm::Feel::kStraight, false, four},
        {6, rhythm::Feel::kTriplet, false, three},
        {9, rhythm::Feel::kNone, true, four},
        {6, rhythm::Feel::kTriplet, true, {6720, 7040, 7360, 7520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.drum_feel} << " " << c.feel_kind << c.catalog);
        FillFixture f;
        f.settings.engine.drum_feel = c.drum_feel;
        f.settings.feel = {c.feel_kind, 0.0f};
        // Setting a recipe is what turns the fixture from a legacy style into a catalog one; the
        // drum feel stays set but no longer decides the slot count.
        if (c.catalog) f.settings.catalog_recipe = StyleKind::ClassicRock;
        std::vector<std::uint64_t> ticks;
        for (const Stroke& s : strokes(f.fill(7680))) ticks.push_back(s.tick);
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST(BuildDrumFill, SwingMovesStartsAndEndsOfFourSlotFills) {
    FillFixture f;
    // A ratio of 2 splits the beat into 640 and 320, so offsets in the first half are stretched by
    // 4/3 and those in the second half shrink by 2/3. Start and end are moved separately: the
    // third stroke ends at offset 660, which becomes 640 + 180 x 2/3 = 760, and its length drops
    // from 180 to 120.
    f.settings.feel = {rhythm::Feel::kSwing, 2.0f};
    // Straight 6720/6900, 6960/7140, 7200/7380, 7440/7620 in a beat of 960
    // whose first half stretches to 640: 6720/6960, 7040/7280, 7360/7480,
    // 7520/7640.
    expect_strokes(f.fill(7680), {{6720, 240, DrumPiece::HighTom, 50, 0},
                                  {7040, 240, DrumPiece::LowMidTom, 56, 0},
                                  {7360, 120, DrumPiece::LowTom, 62, 0},
                                  {7520, 120, DrumPiece::LowTom, 89, 2}});
}

// Guards the boundary between a full span and a shortened one: equality counts as full.
TEST(BuildDrumFill, ASectionExactlyOneSpanLongIsSwungToo) {
    FillFixture f;
    f.settings.feel = {rhythm::Feel::kSwing, 2.0f};
    // The fill's section starts one quarter before the point: the whole span
    // is there, so its four slots are timed like any other.
    f.song.sections = {{"a", "A", 0, 6720, 1.0f, 10}, {"b", "B", 6720, 7680, 1.0f, 10}};
    std::vector<std::uint64_t> ticks;
    for (const Stroke& s : strokes(f.fill(7680, 1))) ticks.push_back(s.tick);
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{6720, 7040, 7360, 7520}));
    // One tick shorter, the span shrinks and the slots stay straight.
    f.song.sections = {{"a", "A", 0, 6721, 1.0f, 10}, {"b", "B", 6721, 7680, 1.0f, 10}};
    ticks.clear();
    for (const Stroke& s : strokes(f.fill(7680, 1))) ticks.push_back(s.tick);
    // With 959 ticks the starts are i x 959 / 4 rounded down: 0, 239, 479 and 719 after 6721.
    // Dividing first and then multiplying would put the third at 7199 instead of 7200.
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{6721, 6960, 7200, 7440}));
}

// The fill mark is left at its default, so strokes() skips these hits and the remap test can use
// one as a groove event.
DrumEvent hit(std::uint64_t tick, DrumPiece piece, std::uint8_t articulation = 0,
              std::uint8_t accent = 0) {
    DrumEvent e;
    e.tick = tick;
    e.piece = piece;
    e.articulation = articulation;
    e.accent = accent;
    return e;
}

// The window runs from 6720 up to but not including 7680. Snare, hats, ride and crash inside it
// go, even the accented crash, while kick and pedal hi-hat stay. The hits at 6000 and 7680 lie
// outside.
TEST(BuildDrumFill, LegacyFillsClearEveryHandStrokeOfTheWindow) {
    FillFixture f;
    const std::vector<DrumEvent> groove{
        hit(6000, DrumPiece::Snare),       hit(6720, DrumPiece::Kick),
        hit(6720, DrumPiece::ClosedHiHat), hit(7000, DrumPiece::Ride),
        hit(7200, DrumPiece::PedalHiHat),  hit(7300, DrumPiece::Crash, 2, 1),
        hit(7679, DrumPiece::Snare),       hit(7680, DrumPiece::Ride),
    };
    // Eight events are four survivors followed by four new strokes. The strokes are appended after
    // the groove, so the returned list is not in tick order: the ride at 7680 comes before the
    // stroke at 6720.
    const auto events = f.fill(7680, 0, groove);
    ASSERT_EQ(events.size(), 8u);
    const std::vector<DrumEvent> kept(events.begin(), events.begin() + 4);
    EXPECT_EQ(kept, (std::vector<DrumEvent>{groove[0], groove[1], groove[4], groove[7]}));
}

TEST(BuildDrumFill, CatalogFillsClearOnlyPlainCymbalsOnTheirTicks) {
    FillFixture f;
    f.settings.catalog_recipe = StyleKind::ClassicRock;
    // Run without a groove first, to establish that this recipe writes four strokes. The nine
    // events expected later are then five survivors plus these four.
    const auto first = strokes(f.fill(7680));
    ASSERT_EQ(first.size(), 4u);
    const std::vector<DrumEvent> groove{
        hit(6720, DrumPiece::ClosedHiHat),
        hit(6840, DrumPiece::ClosedHiHat),
        hit(6960, DrumPiece::Ride),
        hit(6960, DrumPiece::Snare),
        hit(7200, DrumPiece::OpenHiHat, 0, 1),
        hit(7440, DrumPiece::ClosedHiHat, 6),
        hit(7440, DrumPiece::OpenHiHat),
        hit(7200, DrumPiece::Ride, 2),  // accented articulation, no accent flag
    };
    const auto events = f.fill(7680, 0, groove);
    // The fill plays on 6720, 6960, 7200 and 7440. The plain closed hat, ride and open hat on
    // those ticks go. The hat at 6840 is between strokes, the snare is no cymbal, and the other
    // three are kept by an accent flag or a non-zero articulation.
    ASSERT_EQ(events.size(), 9u);
    const std::vector<DrumEvent> kept(events.begin(), events.begin() + 5);
    EXPECT_EQ(kept,
              (std::vector<DrumEvent>{groove[1], groove[3], groove[4], groove[5], groove[7]}));
}

TEST(DrumFillPoints, SectionEndsAndSeededFourBarPoints) {
    sequencer::Song song = catalog_test::bar_song(4, 4, 16);
    // Section a is long enough for inner four-bar points, b is too short for them, c is a single
    // tick, and d starts one tick late so that the sections stay contiguous.
    song.sections = {{"a", "A", 0, 12 * 3840, 1.0f, 10},
                     {"b", "B", 12 * 3840, 14 * 3840, 1.0f, 10},
                     {"c", "C", 14 * 3840, 14 * 3840 + 1, 1.0f, 10},
                     {"d", "D", 14 * 3840 + 1, 16 * 3840, 1.0f, 10}};
    GrooveSettings settings;
    GenerationOptions options;
    options.seed = 5;
    // Captures by reference, so each call sees the song, settings and options as they stand at
    // that moment; the cases below change those between calls.
    auto ticks = [&] {
        std::vector<std::uint64_t> out;
        for (const FillPoint& p : drum_fill_points(song, settings, options)) {
            // Non-fatal because the lambda returns a value, which a fatal assertion does not
            // allow.
            EXPECT_EQ(p.span_unit, 960u);
            out.push_back(p.tick);
        }
        return out;
    };
    // No fill probability: one fill at each section end (not the one-tick
    // section).
    settings.engine.fill_probability = 0.0f;
    // With probability 0 the threshold formula below gives exactly 1, which level 1 would reach.
    // That no inner point appears shows that zero probability switches them off apart from the
    // comparison.
    options.fill_level = 1.0f;
    EXPECT_EQ(ticks(), (std::vector<std::uint64_t>{46080, 53760, 61440}));
    // Fill level 1 takes every four-bar point of sections of five bars or more.
    settings.engine.fill_probability = 0.6f;
    // The four-bar points of section a are 15360 and 30720; its twelfth bar line, 46080, is also
    // its end and is listed once.
    EXPECT_EQ(ticks(), (std::vector<std::uint64_t>{15360, 30720, 46080, 53760, 61440}));
    // Fill level 0: nothing, not even section ends.
    options.fill_level = 0.0f;
    EXPECT_TRUE(ticks().empty());
    // In between, the seeded threshold 1 - (0.25 + 0.5 u) x P decides.
    options.fill_level = 0.7f;
    std::vector<std::uint64_t> expected;
    for (std::uint64_t m : {15360ULL, 30720ULL}) {
        const double u =
            static_cast<double>(base::mix(5 ^ 0x2324A626000000ULL ^ (m * kGolden)) >> 11) /
            9007199254740992.0;
        // With P = 0.6 the threshold falls from 0.85 at u = 0 towards 0.55 as u nears 1, so level
        // 0.7 takes a point when u is about 0.5 or more. The probability starts as a float and is
        // widened, which keeps the float's rounding in the comparison.
        if (0.7f >= 1.0 - (0.25 + 0.5 * u) * static_cast<double>(0.6f)) expected.push_back(m);
    }
    // Section ends skip the threshold and are added whatever the draws gave, as long as the fill
    // level is above zero here.
    expected.insert(expected.end(), {46080, 53760, 61440});
    EXPECT_EQ(ticks(), expected);
    // No section: nothing.
    song.sections.clear();
    // Back to full level, so that the empty result can only come from the missing sections.
    options.fill_level = 1.0f;
    EXPECT_TRUE(ticks().empty());
}

TEST(DrumFillPoints, PhrasesFollowTheMeter) {
    // 3/4: four bars are 11520 ticks; 6/8: 11520 as well; 7/8: 13440.
    struct Case {
        std::uint8_t n;
        std::uint8_t d;
        std::uint64_t phrase;
    };
    // An eighth is 480 ticks, so a 6/8 bar is 6 x 480 = 2880, the same as three quarters, and a
    // 7/8 bar is 3360; four of them make the phrases listed.
    for (const Case& c : {Case{3, 4, 11520}, Case{6, 8, 11520}, Case{7, 8, 13440}}) {
        // Nine bars place the song's end one bar after the second phrase point, so the final fill
        // cannot be confused with a phrase fill.
        sequencer::Song song = catalog_test::bar_song(c.n, c.d, 9);
        GrooveSettings settings;
        // With P = 1 the threshold is at most 0.75, so fill level 1 takes each phrase point and
        // the seed does not matter.
        settings.engine.fill_probability = 1.0f;
        GenerationOptions options;
        options.fill_level = 1.0f;
        const auto points = drum_fill_points(song, settings, options);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points[0].tick, c.phrase);
        EXPECT_EQ(points[1].tick, 2 * c.phrase);
        EXPECT_EQ(points[2].tick, song.length_ticks);
    }
}

// The remap edits its list in place, so each recipe works on a fresh copy of the same part: three
// fill strokes and one groove snare that must come through untouched.
TEST(RemapCatalogFillToms, SoftBackbonesAndSideSticks) {
    auto fill = [](DrumPiece piece, std::uint8_t velocity, std::uint8_t articulation) {
        DrumEvent e = hit(0, piece, articulation);
        e.fill = 1;
        e.velocity = velocity;
        return e;
    };
    std::vector<DrumEvent> part{fill(DrumPiece::Snare, 100, 2)};
    part[0].tick = 10;
    // Velocity 1 tests the lower limit of the velocity scaling, and 81 further down tests its
    // rounding.
    part.push_back(fill(DrumPiece::HighTom, 1, 0));
    part.back().tick = 20;
    part.push_back(fill(DrumPiece::ClosedHiHat, 81, 1));
    part.back().tick = 30;
    part.push_back(hit(40, DrumPiece::Snare));

    // Bluegrass (40): every fill stroke a pedal hi-hat at 3/4 velocity.
    std::vector<DrumEvent> bluegrass = part;
    remap_catalog_fill_toms(40, bluegrass);
    ASSERT_EQ(bluegrass.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bluegrass[i].piece, DrumPiece::PedalHiHat);
        EXPECT_EQ(bluegrass[i].articulation, 0);
    }
    EXPECT_EQ(bluegrass[0].velocity, 75);
    // Three quarters of 1 would truncate to 0, so the result is held at 1. The next value, 81 x
    // 0.75 = 60.75, gives 60, which shows that the scaling rounds down.
    EXPECT_EQ(bluegrass[1].velocity, 1);
    EXPECT_EQ(bluegrass[2].velocity, 60);
    EXPECT_EQ(bluegrass[3], part[3]);

    // Cinematic (51): toms stay toms, everything else the low tom.
    std::vector<DrumEvent> cinematic = part;
    remap_catalog_fill_toms(51, cinematic);
    EXPECT_EQ(cinematic[0].piece, DrumPiece::LowTom);
    EXPECT_EQ(cinematic[1].piece, DrumPiece::HighTom);
    EXPECT_EQ(cinematic[2].piece, DrumPiece::LowTom);
    EXPECT_EQ(cinematic[3].piece, DrumPiece::Snare);

    // Side-stick recipe (18): fill snares take articulation 4, the groove
    // snare keeps its own.
    std::vector<DrumEvent> soul = part;
    // The snare's accented articulation 2 is replaced while its velocity stays at 100; the closed
    // hat is no snare and keeps articulation 1.
    remap_catalog_fill_toms(18, soul);
    EXPECT_EQ(soul[0].articulation, 4);
    EXPECT_EQ(soul[0].velocity, 100);
    EXPECT_EQ(soul[2].articulation, 1);
    EXPECT_EQ(soul[3].articulation, 0);

    // Other recipes leave the strokes as they are.
    std::vector<DrumEvent> rock = part;
    remap_catalog_fill_toms(5, rock);
    EXPECT_EQ(rock, part);
}

}  // namespace
}  // namespace arranger
