/*
 * Checks the rules a captured guitar part must keep, first by itself and then against the
 * accompaniment plan that holds it. The table tests build a valid part or plan afresh for every
 * case, let the case's change function alter it, and compare the resulting error text, with an
 * empty string standing for acceptance. The exact messages also pin the order of the checks, since
 * some altered parts break more than one rule and the first refusal is the one reported. The later
 * tests cover the chain and difference queries and the mapping of source rests into a silent chart
 * score.
 */
#include "arranger/accompaniment/guitar_data/capture/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../generate/engine/plan_fixtures.hpp"
#include "arranger/strum/planner/admission/verify.hpp"

namespace arranger {
namespace {

using namespace plan_testing;
using sequencer::PerformedPart;

// Leads every refusal text in these tests, because to_string() puts the error kind before the
// detail. The comparisons are exact, so a changed kind fails them as surely as a changed detail.
const std::string kPrefix = "invalid generation options: ";

// Judges the part with no plan at hand, so no plan setting can influence the text. plan_text below
// is the counterpart for rules that need both.
std::string check_text(const CapturedGuitarPart& part) {
    const auto checked = check_guitar_capture(part);
    return checked ? std::string() : checked.error().to_string();
}

std::string plan_text(const CapturedGuitarPart& part, const AccompanimentPlan& plan) {
    const auto checked = validate_captured_guitar(part, plan);
    return checked ? std::string() : checked.error().to_string();
}

GuitarScore silent_score(std::uint64_t bars) {
    auto score = plan_silent_guitar(written_song(std::vector<std::string>(bars, "N.C.")),
                                    kCatalogGuitarPolicy, 1);
    // A fatal ASSERT can't be used in a function that returns a value, so a failed plan is
    // recorded here and the caller gets an empty score to carry on with.
    EXPECT_TRUE(score.has_value());
    return score ? *score : GuitarScore{};
}

// The score's witness recomputed and stored, so that it passes admission.
GuitarScore admitted(GuitarScore score) {
    auto witness = verify_guitar_score(score);
    // The streamed message is evaluated only when the expectation fails, so error() is not read
    // from a successful result.
    EXPECT_TRUE(witness.has_value()) << witness.error().to_string();
    if (witness) score.witness = *witness;
    return score;
}

TEST(CapturedGuitar, MembershipAndControlledEntries) {
    const std::string membership =
        kPrefix + "invalid captured guitar source membership or revision";
    const std::string controlled =
        kPrefix + "captured control entries require part4 and their explicit policy";
    // The unchanged fixture has to pass first; only then can a refusal below be put down to the
    // case's own change.
    EXPECT_EQ(check_text(silent_guitar_part()), "");
    // One row of the table: change edits a valid part in place, expected is the full refusal text,
    // and name is printed when the comparison fails.
    struct Case {
        const char* name;
        std::function<void(CapturedGuitarPart&)> change;
        std::string expected;
    };
    // Revisions 0 and 5 are refused by the membership check, while revision 4 gets through it and
    // is stopped by the control rule instead. The count limit is approached from above here with
    // 513 segments; the next test covers 512.
    const std::vector<Case> cases = {
        {"revision 0", [](auto& p) { p.revision = 0; }, membership},
        {"revision 5", [](auto& p) { p.revision = 5; }, membership},
        {"no sources", [](auto& p) { p.sources.clear(); }, membership},
        {"no segments", [](auto& p) { p.segments.clear(); }, membership},
        {"513 segments", [](auto& p) { p.segments.resize(513, p.segments[0]); }, membership},
        {"revision 4 without the controlled flag", [](auto& p) { p.revision = 4; }, controlled},
        {"revision 3 with the controlled flag",
         [](auto& p) {
             // The controlled flag and the revision have to agree: revision 3 with the flag is
             // refused just as revision 4 without it is.
             p.revision = 3;
             p.controlled = true;
         },
         controlled},
        {"revision 4 without instructions",
         [](auto& p) {
             // Flag and revision agree this time, yet the part is still refused, because its score
             // carries no instructions.
             p.revision = 4;
             p.controlled = true;
         },
         controlled},
    };
    for (const Case& c : cases) {
        // Each case starts from a new part, so changes never add up from one row to the next.
        CapturedGuitarPart part = silent_guitar_part();
        c.change(part);
        EXPECT_EQ(check_text(part), c.expected) << c.name;
    }
}

TEST(CapturedGuitar, FiveHundredTwelveSegmentsPassMembership) {
    // 512 segments of one tick each over a one-tick-per-segment source.
    CapturedGuitarPart part = silent_guitar_part(1);
    // The segments all read source tick 0 to 1 and write output ticks i to i + 1, so the output
    // runs without a gap from 0 to 512. With nothing wrong in any single segment, the check goes
    // on to the total length, which shows that the count of 512 was accepted.
    part.segments.clear();
    for (std::uint64_t i = 0; i < 512; ++i) part.segments.push_back({"s", "a", 0, 1, i, i + 1, 0});
    // Membership passes; the mapping then ends before the score's length.
    EXPECT_EQ(check_text(part), kPrefix + "captured guitar mapping length mismatch");
}

TEST(CapturedGuitar, SourcesAndMapping) {
    const std::string identity = kPrefix + "invalid captured guitar source identity/configuration";
    const std::string clock = kPrefix + "captured guitar source clock/options disagree";
    const std::string mapping = kPrefix + "invalid captured guitar source/output mapping";
    const std::string contract =
        kPrefix +
        "instruction-bearing guitar requires an explicit new captured-source composition contract";
    struct Case {
        const char* name;
        std::function<void(CapturedGuitarPart&)> change;
        std::string expected;
    };
    // The rows run from the score and its sources to the segments that map them. Several changes
    // set more than one field, so that the part gets past the earlier checks and reaches the rule
    // named in the row.
    const std::vector<Case> cases = {
        {"score of another schema", [](auto& p) { p.score.schema_revision = 2; }, contract},
        {"source with instructions",
         [](auto& p) {
             // The instruction sits in the source's score, not in the part's own; either place
             // leads to the same contract message, as the schema row above shows.
             p.sources["a"].score->instructions = {
                 {0, 960, 3, sequencer::InstructionPart::Comping}};
         },
         contract},
        {"empty key",
         [](auto& p) {
             // Renames the source by copying and erasing. The segment still names "a", which no
             // longer exists, so the identity message shows that source keys are checked before
             // segments look them up.
             p.sources[""] = p.sources["a"];
             p.sources.erase("a");
         },
         identity},
        {"score without options", [](auto& p) { p.sources["a"].options.reset(); }, identity},
        {"empty window", [](auto& p) { p.sources["a"].window_end_tick = 0; }, identity},
        {"unsupported configuration revision",
         [](auto& p) { p.sources["a"].options->policy_revision = 3; },
         kPrefix + "unsupported guitar configuration revision"},
        {"legacy source under revision 2",
         [](auto& p) {
             // The part and its score both move to revision 2, leaving the source as the only
             // thing out of line: it still uses the strum policy, and revision 2 takes catalog
             // sources.
             p.revision = 2;
             p.score.schema_revision = 2;
             p.sources["a"].options->policy_revision = kStrumGuitarPolicy;
             p.sources["a"].options->marker = 0;
         },
         kPrefix +
             "controlled guitar composition requires captured catalog sources; a legacy source "
             "lock is not reinterpreted"},
        {"source score one tick shorter than its window",
         [](auto& p) { p.sources["a"].window_end_tick += 1; }, clock},
        {"source tempo", [](auto& p) { p.score.tempo = 121.0f; }, clock},
        {"source policy",
         [](auto& p) {
             // The strum policy goes with marker 0 so that the options are admitted by themselves.
             // The refusal then comes from comparing them with the part's score, not from an
             // unsupported configuration.
             p.sources["a"].options->policy_revision = kStrumGuitarPolicy;
             p.sources["a"].options->marker = 0;
         },
         clock},
        {"uncaptured segment source", [](auto& p) { p.segments[0].section_id = "b"; },
         kPrefix + "uncaptured guitar segment source"},
        {"segment of another length", [](auto& p) { p.segments[0].source_end -= 1; }, mapping},
        {"segment past the source's end",
         [](auto& p) {
             // Both ends move by one tick, so the source length still equals the output length and
             // only the end of the source window is overrun.
             p.segments[0].source_start += 1;
             p.segments[0].source_end += 1;
         },
         mapping},
        {"gap between segments",
         [](auto& p) {
             // Both segments read the source's first bar, and each has matching lengths. The only
             // fault is in the output, where the first ends at kBar and the second begins at kBar
             // + 1.
             p.segments = {{"s1", "a", 0, kBar, 0, kBar, 0},
                           {"s2", "a", 0, kBar, kBar + 1, 2 * kBar + 1, 0}};
         },
         mapping},
        {"segments ending early",
         [](auto& p) {
             // The same pair without the gap maps cleanly, but the output stops at two bars while
             // the score lasts four, so the total length is what fails.
             p.segments = {{"s1", "a", 0, kBar, 0, kBar, 0},
                           {"s2", "a", 0, kBar, kBar, 2 * kBar, 0}};
         },
         kPrefix + "captured guitar mapping length mismatch"},
    };
    for (const Case& c : cases) {
        CapturedGuitarPart part = silent_guitar_part();
        c.change(part);
        EXPECT_EQ(check_text(part), c.expected) << c.name;
    }
}

TEST(CapturedGuitar, AgainstItsPlan) {
    const std::string clocks =
        kPrefix + "captured guitar and accompaniment clocks/revisions disagree";
    const std::string requested =
        kPrefix + "captured guitar source disagrees with its requested membership/renderer/setup";
    struct Case {
        const char* name;
        std::function<void(AccompanimentPlan&)> change;
        std::string expected;
    };
    // Three kinds of rule meet here. Schemas 4, 5 and 6 are each refused without the feature they
    // stand for, tempo and length must equal those of the part, and the requested guitar must
    // match the captured source.
    const std::vector<Case> cases = {
        {"schema 3", [](auto&) {}, ""},
        {"schema 2", [](auto& p) { p.schema_version = 2; }, clocks},
        {"schema 4 of a practice plan",
         [](auto& p) {
             // Schema 4 is accepted once slow practice is set; the next row sets the schema alone
             // and is refused.
             p.schema_version = 4;
             p.options.slow_practice = 1;
         },
         ""},
        {"schema 4 without practice", [](auto& p) { p.schema_version = 4; }, clocks},
        {"schema 5 without rhythm capture", [](auto& p) { p.schema_version = 5; }, clocks},
        {"schema 6 without chart capture", [](auto& p) { p.schema_version = 6; }, clocks},
        {"tempo", [](auto& p) { p.tempo_bpm = 121.0f; }, clocks},
        {"length", [](auto& p) { p.length_ticks += 1; }, clocks},
        {"another seed and intensity requested",
         [](auto& p) {
             // Seed and intensity may differ from the captured options without a refusal, whereas
             // the capo and marker rows below may not.
             p.options.guitar->configuration.seed = 1;
             p.options.guitar->configuration.intensity = 0.5f;
         },
         ""},
        {"another capo requested", [](auto& p) { p.options.guitar->configuration.capo = 2; },
         requested},
        {"another renderer requested", [](auto& p) { p.options.guitar->marker = 1; }, requested},
        {"no guitar requested", [](auto& p) { p.options.guitar.reset(); }, requested},
        {"a section requests none",
         [](auto& p) { p.section_settings["a"] = band_settings(kKeyboardDisabled); }, requested},
    };
    for (const Case& c : cases) {
        AccompanimentPlan plan = guitar_plan();
        c.change(plan);
        // The part handed in is the plan's own capture, so a change to the plan's settings leaves
        // the part as it was captured.
        EXPECT_EQ(plan_text(*plan.guitar_capture, plan), c.expected) << c.name;
    }
}

// A chart-meter plan whose silent guitar source "a" plays even eighths.
AccompanimentPlan chart_guitar_plan() {
    AccompanimentPlan plan = guitar_plan();
    plan.schema_version = 6;
    plan.guitar_capture->revision = kGuitarCaptureChartPulse;
    plan.options.chart_pulse = ChartPulse{1, 0};
    ChartMeterCapture capture;
    // Repeats what the request and the guitar source say: pulse values 1 and 0, a window from 0 to
    // four bars, and a 4/4 meter. The cases below alter one of these at a time, and the two sides
    // then disagree.
    capture.sources["a"] = CapturedChartSource{{}, 1, 0, 0, 4 * kBar, 4, 4};
    plan.chart_capture = capture;
    return plan;
}

TEST(CapturedGuitar, AgainstItsChartPlan) {
    const std::string clocks =
        kPrefix + "captured guitar and accompaniment clocks/revisions disagree";
    const std::string disagrees =
        kPrefix + "chart guitar disagrees with its band source pulse or clock";
    struct Case {
        const char* name;
        std::function<void(AccompanimentPlan&)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"chart plan", [](auto&) {}, ""},
        {"revision 1 on a chart plan", [](auto& p) { p.guitar_capture->revision = 1; }, clocks},
        {"schema 3 with a chart capture", [](auto& p) { p.schema_version = 3; }, clocks},
        {"meter map of the plan",
         [](auto& p) {
             // The meter point is added to the plan's chart capture only, so the plan's meter map
             // no longer agrees with that of the captured part.
             p.chart_capture->meter_points = {{kBar, 0, 3, 4, {}}};
         },
         clocks},
        {"source without chart clock",
         [](auto& p) {
             // The same clock data stays available under "b", but the guitar's source is called
             // "a" and finds no entry, since the lookup goes by name.
             p.chart_capture->sources["b"] = p.chart_capture->sources["a"];
             p.chart_capture->sources.erase("a");
         },
         kPrefix + "chart guitar has no captured canonical clock"},
        {"another window", [](auto& p) { p.chart_capture->sources["a"].end_tick -= 1; }, disagrees},
        {"no pulse requested", [](auto& p) { p.options.chart_pulse.reset(); }, disagrees},
        {"another pulse requested", [](auto& p) { p.options.chart_pulse->pulse = 1; }, disagrees},
        {"another revision requested", [](auto& p) { p.options.chart_pulse->revision = 2; },
         disagrees},
        {"another source meter", [](auto& p) { p.chart_capture->sources["a"].numerator = 3; },
         disagrees},
    };
    for (const Case& c : cases) {
        AccompanimentPlan plan = chart_guitar_plan();
        c.change(plan);
        EXPECT_EQ(plan_text(*plan.guitar_capture, plan), c.expected) << c.name;
    }
}

TEST(CapturedGuitar, AllDisabledPartPassesAloneButNotInItsPlan) {
    CapturedGuitarPart part = silent_guitar_part();
    // Score and options are removed together, which makes the source a disabled one. Such a part
    // is well formed by itself.
    part.sources["a"].score.reset();
    part.sources["a"].options.reset();
    EXPECT_EQ(check_text(part), "");
    AccompanimentPlan plan = guitar_plan();
    // The request is cleared as well, so plan and part agree that no guitar plays. What is refused
    // is the presence of a part: a band without any guitar should hold none.
    plan.options.guitar.reset();
    EXPECT_EQ(plan_text(part, plan), kPrefix + "an all-disabled guitar has no captured part");
}

TEST(CapturedGuitar, ChainAndDifference) {
    EXPECT_TRUE(captured_guitar_chain_is_valid(std::nullopt));
    EXPECT_TRUE(captured_guitar_chain_is_valid(silent_guitar_part()));
    CapturedGuitarPart disabled = silent_guitar_part();
    // No segment uses "b", and the part passes its own check, yet the chain is refused. The chain
    // query is therefore stricter than check_guitar_capture, as it does not accept a source
    // without score and options.
    disabled.sources["b"] = CapturedGuitarSource{std::nullopt, std::nullopt, 0, kBar};
    ASSERT_EQ(check_text(disabled), "");
    EXPECT_FALSE(captured_guitar_chain_is_valid(disabled));
    CapturedGuitarPart invalid = silent_guitar_part();
    invalid.revision = 0;
    EXPECT_FALSE(captured_guitar_chain_is_valid(invalid));

    // One occurrence over the fixture's full four bars, which is what its single segment converts
    // to.
    const std::vector<SectionOccurrence> same = {whole_occurrence(4 * kBar)};
    // A missing capture never counts as different here, whereas a present one differs from an
    // empty list of occurrences.
    EXPECT_FALSE(guitar_capture_differs(std::nullopt, same));
    EXPECT_FALSE(guitar_capture_differs(silent_guitar_part(), same));
    EXPECT_TRUE(guitar_capture_differs(silent_guitar_part(), {}));
    std::vector<SectionOccurrence> other = same;
    other[0].occurrence_id = "s2";
    EXPECT_TRUE(guitar_capture_differs(silent_guitar_part(), other));
    CapturedGuitarPart unconvertible = silent_guitar_part();
    // Both sides carry the number 32, so comparing the fields alone would find them equal. The
    // expected difference comes from the segment that can't be converted to an occurrence.
    unconvertible.segments[0].repetition = 32;
    std::vector<SectionOccurrence> wrapped = same;
    wrapped[0].repeat_index = 32;
    EXPECT_TRUE(guitar_capture_differs(unconvertible, wrapped));
}

// An empty chart capture over a silent source "a" of two bars (played from
// its second beat) and a disabled source "b" of one bar.
CapturedGuitarPart empty_chart_part() {
    CapturedGuitarPart part;
    part.revision = 3;
    // Source windows use one common tick line: "a" takes bars one and two, and "b" follows with
    // bar three. The disabled source has a window although it has neither score nor options.
    part.sources["a"] = CapturedGuitarSource{silent_score(2), GuitarOptions{}, 0, 2 * kBar};
    part.sources["b"] = CapturedGuitarSource{std::nullopt, std::nullopt, 2 * kBar, 3 * kBar};
    // Starting "a" at tick 960 shifts everything that follows to the left by 960, so "b" lands at
    // 2 * kBar - 960 and the output ends at 3 * kBar - 960.
    part.segments = {{"s1", "a", 960, 2 * kBar, 0, 2 * kBar - 960, 0},
                     {"s2", "b", 2 * kBar, 3 * kBar, 2 * kBar - 960, 3 * kBar - 960, 0}};
    GuitarScore score = silent_score(2);
    score.length_ticks = 3 * kBar - 960;
    // Each rest is a source rest cut to its segment and moved to the output. The first bar of "a"
    // loses its first 960 ticks and becomes 0 to kBar - 960, the second keeps its full length, and
    // the window of "b" becomes one span marked as a disabled source.
    score.spans = {{0, kBar - 960, kSpanNoChord},
                   {kBar - 960, 2 * kBar - 960, kSpanNoChord},
                   {2 * kBar - 960, 3 * kBar - 960, kSpanDisabledSource}};
    // The witness has to be computed last, after length and spans have been replaced.
    part.score = admitted(score);
    return part;
}

TEST(CapturedGuitar, ChartSilenceMapsTheSourceRests) {
    EXPECT_EQ(check_text(empty_chart_part()), "");
    const std::string differs =
        kPrefix + "chart guitar silence differs from its exact canonical rest mapping";
    struct Case {
        const char* name;
        std::function<void(std::vector<TickSpan>&)> change;
        std::string expected;
    };
    // Kind, bounds and number of rests must all match the mapping. Even one tick too many at the
    // end of the first rest is refused.
    const std::vector<Case> cases = {
        {"clipped rest not clipped", [](auto& s) { s[0].end += 1; }, differs},
        {"rest of another kind", [](auto& s) { s[2].kind = kSpanNoChord; }, differs},
        {"missing rest", [](auto& s) { s.pop_back(); }, differs},
        {"uncaptured rest",
         [](auto& s) {
             // This rest begins where the last segment ends, so no source rest maps to it. Having
             // an extra rest gives another message than having a wrong or missing one.
             s.push_back({3 * kBar - 960, 3 * kBar, kSpanNoChord});
         },
         kPrefix + "chart guitar silence contains an uncaptured rest"},
    };
    for (const Case& c : cases) {
        CapturedGuitarPart part = empty_chart_part();
        c.change(part.score.spans);
        // Only the rest mapping is called, because the altered spans keep the old witness. error()
        // is read without asking for a value first, so each row has to be one that fails.
        EXPECT_EQ(check_chart_guitar_silence(part).error().to_string(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace arranger
