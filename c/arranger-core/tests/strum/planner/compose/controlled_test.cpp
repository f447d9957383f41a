#include "arranger/strum/planner/compose/controlled.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <golden/golden.hpp>
#include <string>
#include <vector>

#include "arranger/strum/planner/admission/verify.hpp"
#include "arranger/strum/planner/planning/silent.hpp"
#include "controls/controlled_fixture.hpp"

namespace arranger {
namespace {

using namespace controlled_fixture;

std::expected<GuitarScore, GuitarCaptureError> compose(const Performance& p) {
    return compose_controlled_guitar(p.song, p.sources, p.occurrences, p.looping, p.fallback);
}

std::string error_text(const Performance& p) {
    const auto score = compose(p);
    return score ? std::string() : score.error().to_string();
}

// A short listing of a controlled score for its golden.
std::string listing(const GuitarScore& s) {
    std::string text = fmt::format("length {} schema {} policy {} roles {}\n", s.length_ticks,
                                   s.schema_revision, s.policy_revision, s.roles.size());
    for (const auto& i : s.instructions) {
        text += fmt::format("control {}..{} action {}\n", i.start_tick, i.end_tick, i.action);
    }
    for (const HarmonicEntry& e : s.entries) {
        text += fmt::format("entry {} {} {}..{} role {}\n", e.identity, e.chord, e.start_tick,
                            e.end_tick, e.role_index);
    }
    for (const GuitarGesture& g : s.gestures) {
        text += fmt::format("gesture {} entry {} {}..{} notes {}\n", g.key, g.entry_index,
                            g.onset_tick, g.last_onset_tick, fmt::join(g.note_keys, ","));
    }
    for (const GuitarNote& n : s.notes) {
        text += fmt::format("note {} from {:#x} {}..{} string {} velocity {}\n", n.key,
                            n.source_key, n.start_tick, n.end_tick, n.string, n.velocity);
    }
    for (const TickSpan& span : s.spans) {
        text += fmt::format("span {}..{} kind {}\n", span.start, span.end, span.kind);
    }
    for (const OptionalOmission& o : s.witness.omissions) {
        text += fmt::format("omission {} at {}: {}\n", o.identity, o.tick, o.reason);
    }
    text +=
        fmt::format("witness gap {} proofs {} looping {} ceiling {}\n",
                    s.witness.min_pick_gap ? fmt::to_string(*s.witness.min_pick_gap) : "-",
                    s.witness.boundary_proofs.size(), s.witness.looping, s.witness.tempo_ceiling);
    return text;
}

std::vector<std::uint64_t> onsets(const GuitarScore& s) {
    std::vector<std::uint64_t> out;
    for (const GuitarGesture& g : s.gestures) out.push_back(g.onset_tick);
    return out;
}

// The band's guitar finish: first without the template fallback, once more
// with it on the template error.
std::expected<GuitarScore, GuitarCaptureError> band_finish(Performance p, bool& fell_back) {
    p.fallback = false;
    fell_back = false;
    auto first = compose(p);
    if (first || first.error().kind != GuitarCaptureError::Kind::ControlledTemplate) return first;
    fell_back = true;
    p.fallback = true;
    return compose(p);
}

TEST(ControlledGuitar, HoldOverTheStrummedSource) {
    Performance p;
    p.sources.erase("picked");
    p.sources["picked"] = {strummed_builder().admitted(), 0, 7680};
    p.song.chords[2] = chord("p3", "C", 7680, 3840);
    p.occurrences[1] = occurrence("picked", 0, 7680, 7680);
    p.song.playback_instructions = {comping(0, 3840, kHold)};
    const auto score = compose(p);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_EQ(score->schema_revision, kGuitarSchemaInstructions);
    EXPECT_EQ(score->policy_revision, kCatalogGuitarPolicy);
    EXPECT_EQ(score->instructions, (std::vector<PlaybackInstruction>{comping(0, 3840, kHold)}));
    // The up strum inside the hold gives way to the hold's own attack.
    EXPECT_EQ(onsets(*score),
              (std::vector<std::uint64_t>{0, 3840, 5760, 7680, 9600, 11520, 13440}));
    // The held C rings to the G's preparation: 143 ticks before 3840.
    ASSERT_GE(score->notes.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(score->notes[i].end_tick, 3697u) << i;
    EXPECT_TRUE(check_stored_admission(*score).has_value());
    EXPECT_GOLDEN("c/arranger-core/tests/golden/controlled_guitar_hold.txt", listing(*score));
    // Composing again gives an equal score.
    EXPECT_EQ(compose(p), score);
}

TEST(ControlledGuitar, BandRetriesWithTheTemplateFallback) {
    Performance p;
    p.song.playback_instructions = {comping(7680, 11520, kHold)};
    // The picked A's first captured gesture sounds its lowest string alone.
    p.fallback = false;
    EXPECT_EQ(error_text(p),
              "guitar source composition: controlled source span lacks its complete captured "
              "chord-entry template");
    bool fell_back = false;
    const auto score = band_finish(p, fell_back);
    ASSERT_TRUE(score.has_value()) << score.error().to_string();
    EXPECT_TRUE(fell_back);
    // The hold's attack on the A is struck from the captured chord entry:
    // every sounding string, keyed after captured entry 0 of its source.
    const auto attack = std::find_if(score->gestures.begin(), score->gestures.end(),
                                     [](const GuitarGesture& g) { return g.onset_tick == 7680; });
    ASSERT_NE(attack, score->gestures.end());
    std::vector<std::uint64_t> keys;
    for (const std::uint64_t k : attack->note_keys) keys.push_back(score->notes[k].source_key);
    const std::uint64_t base = std::uint64_t{1} << 52;
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{base + 1, base + 2, base + 3, base + 4, base + 5}));
    // No captured strum is re-placed inside the hold, and the picked G keeps
    // its single-string first pick.
    EXPECT_EQ(onsets(*score),
              (std::vector<std::uint64_t>{0, 1920, 3840, 5760, 7680, 11520, 13440}));
    EXPECT_TRUE(check_stored_admission(*score).has_value());
    EXPECT_GOLDEN("c/arranger-core/tests/golden/controlled_guitar_fallback.txt", listing(*score));
    p.fallback = true;
    EXPECT_EQ(compose(p), score);
}

}  // namespace
}  // namespace arranger
