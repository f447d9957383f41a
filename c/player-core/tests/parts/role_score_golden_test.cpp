/*
 * Guards the scores built for each role against unnoticed change by comparing them with stored
 * text. A test assembles a song and a plan on the same clock, builds the score twice to show that
 * equal input gives an equal result, then checks digest, event count and opening lines against the
 * golden file. Drums and bass share the four-section arrangement; keys and guitar each use a
 * two-bar plan. Because the digest covers the whole listing, a change beyond the printed lines
 * still shows.
 */
#include <gtest/gtest.h>

#include "golden/golden.hpp"
#include "plan_fixtures.hpp"
#include "player/parts/role_score.hpp"

namespace player {
namespace {

using sequencer::DrumPiece;
using test::bass;
using test::drum;
using test::kBar;

// Sixteen bars in four sections of four, each with its own seeds and part
// controls; an eighth-note groove with crash chokes, and a walking bass.
struct Arrangement {
    sequencer::Song song;
    arranger::AccompanimentPlan plan;
};

// Per bar the plan gets twelve drum hits and four bass notes, plus two crash events in each
// section's first bar: 200 drum events and 64 bass events in all.
Arrangement four_sections() {
    const std::vector<test::SectionSpan> sections = {{"intro", 0, 4 * kBar},
                                                     {"verse", 4 * kBar, 8 * kBar},
                                                     {"chorus", 8 * kBar, 12 * kBar},
                                                     {"outro", 12 * kBar, 16 * kBar}};
    Arrangement a{test::song_of(16, sections), {}};
    a.plan = test::plan_of(a.song, sections);
    a.plan.sampled_revision = 3;
    // Counts sections from 0 to 3 and gives each its own values: drum balance 0, 60, 120, 180,
    // drum ring 255, 185, 115, 45 and bass balance 200, 160, 120, 80. With a fifth section the
    // ring would be -25 and wrap to 231 in the cast.
    std::uint8_t k = 0;
    for (const auto& s : sections) {
        arranger::GenerationOptions options;
        options.seed = 1000 + k;
        options.drum_seed_offset = k;
        options.bass_seed_offset = 2 * k;
        options.drum_controls.balance = static_cast<std::uint8_t>(60 * k);
        options.drum_controls.ring = static_cast<std::uint8_t>(255 - 70 * k);
        options.bass_controls.balance = static_cast<std::uint8_t>(200 - 40 * k);
        a.plan.section_settings.emplace(s.id, test::settings_with(options));
        ++k;
    }
    const std::uint8_t walk[] = {40, 43, 45, 47, 48, 47, 45, 43};
    for (std::uint64_t bar = 0; bar < 16; ++bar) {
        const std::uint64_t t = bar * kBar;
        // Eight hits 480 ticks apart, rising in velocity from 60 to 109.
        for (std::uint64_t e = 0; e < 8; ++e) {
            a.plan.drum_events.push_back(drum(t + e * 480, DrumPiece::ClosedHiHat,
                                              static_cast<std::uint8_t>(60 + 7 * e), 0, 200));
        }
        a.plan.drum_events.push_back(drum(t, DrumPiece::Kick, 110, 0, 300));
        a.plan.drum_events.push_back(drum(t + 1920, DrumPiece::Kick, 95, 0, 300));
        a.plan.drum_events.push_back(drum(t + 960, DrumPiece::Snare, 100, 0, 250));
        a.plan.drum_events.push_back(drum(t + 2880, DrumPiece::Snare, 40, 1, 250));
        // True for bars 0, 4, 8 and 12, where the sections begin. The second crash event, at 1440
        // with velocity 0, falls while the 3000-tick crash is still sounding.
        if (bar % 4 == 0) {
            a.plan.drum_events.push_back(drum(t, DrumPiece::Crash, 120, 0, 3000));
            a.plan.drum_events.push_back(drum(t + 1440, DrumPiece::Crash, 0, 6, 10));
        }
        for (std::uint64_t q = 0; q < 4; ++q) {
            // The last beat gets 5 in every bar, because it is tested first; the other beats get 2
            // in every third bar, starting with bar 2, and 0 elsewhere.
            const std::uint8_t technique = q == 3 ? 5 : bar % 3 == 2 ? 2 : 0;
            // Each bar starts one step further along the walk and wraps after eight: bar 6 plays
            // 45, 43, 40, 43.
            a.plan.bass_events.push_back(
                bass(t + q * 960, walk[(bar + q) % 8], 900, 100, technique));
        }
    }
    // The loop adds hits by instrument, not by time. A stable sort keeps the added order for hits
    // on one tick (hi-hat, kick, crash on a section's downbeat); an unstable one could swap them
    // and alter the golden text.
    std::stable_sort(a.plan.drum_events.begin(), a.plan.drum_events.end(),
                     [](const auto& x, const auto& y) { return x.tick < y.tick; });
    return a;
}

// The digest, the event count and the first twelve lines of the listing.
std::string golden_text(const Score& score) {
    std::string text = "sha256 ";
    text.append(test::score_digest(score)).append("\nevents ");
    text.append(std::to_string(score.events.size())).append("\n");
    const std::string lines = test::score_text(score);
    // Moves to the next newline up to twelve times. With fewer lines the search gives npos, and
    // the loop must stop there, since npos + 1 wraps to 0 and would start over; the whole listing
    // is then used.
    std::size_t cut = 0;
    for (int line = 0; line < 12 && cut != std::string::npos; ++line)
        cut = lines.find('\n', cut + 1);
    text += lines.substr(0, cut == std::string::npos ? lines.size() : cut + 1);
    return text;
}

TEST(RoleScoreGolden, FourSectionDrumsAndBass) {
    const Arrangement a = four_sections();
    for (const Role role : {Role::drums, Role::bass}) {
        const auto first = build_role_score(a.song, a.plan, role);
        ASSERT_TRUE(first.has_value()) << first.error().to_string();
        const auto again = build_role_score(a.song, a.plan, role);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*first, *again);

        std::string text = "sha256 ";
        text.append(test::score_digest(*first)).append("\nevents ");
        text.append(std::to_string(first->events.size())).append("\n");
        const std::string lines = test::score_text(*first);
        std::size_t cut = 0;
        for (int line = 0; line < 12 && cut != std::string::npos; ++line)
            cut = lines.find('\n', cut + 1);
        text += lines.substr(0, cut == std::string::npos ? lines.size() : cut + 1);
        EXPECT_GOLDEN(role == Role::drums ? "c/player-core/tests/golden/role_score_drums.txt"
                                          : "c/player-core/tests/golden/role_score_bass.txt",
                      text);
    }
}

TEST(RoleScoreGolden, KeysAndGuitarOverTwoSections) {
    const sequencer::Song song = test::song_of(2, {});
    arranger::AccompanimentPlan keys =
        test::plan_of(song, {{"one", 0, kBar}, {"two", kBar, 2 * kBar}});
    keys.keyboard = test::keyboard_of(2);
    // Only section "one" gets settings, so the build also has to handle "two", which has no entry
    // in the map.
    arranger::GenerationOptions one;
    one.keyboard_controls.balance = 200;
    one.keyboard_controls.ring = 100;
    keys.section_settings.emplace("one", test::settings_with(one));
    const auto keys_score = build_role_score(song, keys, Role::keys);
    ASSERT_TRUE(keys_score.has_value()) << keys_score.error().to_string();
    EXPECT_EQ(*keys_score, *build_role_score(song, keys, Role::keys));
    EXPECT_GOLDEN("c/player-core/tests/golden/role_score_keys.txt", golden_text(*keys_score));

    arranger::AccompanimentPlan guitar = test::guitar_plan();
    // Notes start every 320 ticks and last 300, so 24 of them fill 7680 ticks, two bars. Strings
    // cycle from 0 to 5 with pitches 40 to 65 in steps of 5, and k / 3 gives each run of three
    // notes one source key, from 100 to 107.
    for (std::uint64_t k = 0; k < 24; ++k) {
        const auto string = static_cast<std::uint8_t>(k % 6);
        guitar.guitar_capture->score.notes.push_back(
            test::guitar_note(k * 320, k * 320 + 300, string,
                              static_cast<std::uint8_t>(40 + 5 * string), 100 + k / 3));
    }
    arranger::GenerationOptions two;
    two.guitar_controls.balance = 30;
    guitar.section_settings.emplace("two", test::settings_with(two));
    // Guitar_plan leaves the occurrences empty; without these no section would carry the name
    // "two" that the settings above are stored under.
    guitar.occurrences = {test::occurrence_of({"one", 0, kBar}),
                          test::occurrence_of({"two", kBar, 2 * kBar})};
    const auto guitar_score = build_role_score(song, guitar, Role::guitar);
    ASSERT_TRUE(guitar_score.has_value()) << guitar_score.error().to_string();
    EXPECT_EQ(*guitar_score, *build_role_score(song, guitar, Role::guitar));
    EXPECT_GOLDEN("c/player-core/tests/golden/role_score_guitar.txt", golden_text(*guitar_score));
}

}  // namespace
}  // namespace player
