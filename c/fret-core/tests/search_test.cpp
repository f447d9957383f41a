/*
 * Exercises search_voicings, which walks the six strings from the lowest, tests complete
 * fingerings as leaves and returns the cheapest ones in order. The tests start from a C major
 * request and change a few fields to reach one rule at a time: bounds, pins, material, bass and
 * top notes, mutes, ties, the leaf limit and cancellation. Bad requests and cancellation come back
 * as error strings, while reaching the leaf limit is a success marked as truncated. A golden
 * listing holds the exact bits of the costs.
 */
#include "fret/material/search.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "golden/golden.hpp"

namespace {

using fret::ConstraintKind;
using fret::Fingering;
using fret::StringConstraint;
using fret::StringState;
using fret::VoicingRequest;

constexpr StringState M = StringState::muted();
constexpr StringState O = StringState::open();
constexpr StringState F(std::uint8_t fret) {
    return StringState::fretted(fret);
}

constexpr StringConstraint kFree{ConstraintKind::Free, 0};
constexpr StringConstraint kMute{ConstraintKind::Muted, 0};
constexpr StringConstraint kOpen{ConstraintKind::Open, 0};
// Fret 0 can be written here but is refused by the search, which wants kOpen for an open string.
constexpr StringConstraint Pin(std::uint8_t fret) {
    return {ConstraintKind::Fretted, fret};
}

// A C major triad on a guitar in standard tuning, in the open position.
VoicingRequest c_major() {
    VoicingRequest r;
    r.chord_tones = {0, 4, 7};
    r.required = {0, 4, 7};
    r.max_results = 24;
    r.string_constraints.fill(kFree);
    r.open_string_weights.fill(1);
    r.open_pitches = {40, 45, 50, 55, 59, 64};
    r.barre_allowed = true;
    r.interior_mutes_allowed = false;
    r.preferred_bass_class = 0;
    r.lowest_fret = 0;
    r.highest_fret = 12;
    r.max_span = 4;
    r.min_sounding = 3;
    return r;
}

// The word "ok" means only that the request was accepted; an empty list of voicings gives it too.
std::string search_error(const VoicingRequest& r) {
    const auto out = fret::search_voicings(r);
    return out ? std::string("ok") : out.error();
}

bool sounds(const StringState& s) {
    return s.kind != fret::StringKind::Muted;
}

TEST(VoicingSearch, RefusesBadBounds) {
    const std::string bounds = "Invalid physical voicing search bounds";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*edit)(VoicingRequest&);
    };
    const Case cases[] = {
        {"reversed window", [](VoicingRequest& r) { r.lowest_fret = 5, r.highest_fret = 4; }},
        {"fret above 24", [](VoicingRequest& r) { r.highest_fret = 25; }},
        {"span above 8", [](VoicingRequest& r) { r.max_span = 9; }},
        {"no sounding strings", [](VoicingRequest& r) { r.min_sounding = 0; }},
        {"seven sounding strings", [](VoicingRequest& r) { r.min_sounding = 7; }},
        {"no results", [](VoicingRequest& r) { r.max_results = 0; }},
        {"too many results", [](VoicingRequest& r) { r.max_results = 257; }},
        {"pitch above 127",
         [](VoicingRequest& r) { r.open_pitches[5] = 104, r.highest_fret = 24; }},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so exactly one bound is broken at a time.
        VoicingRequest r = c_major();
        c.edit(r);
        EXPECT_EQ(search_error(r), bounds) << c.name;
    }
    // Sits on the accepted side of several bounds at once. The highest reachable pitch is 104 + 23
    // = 127, where the last table row gives 104 + 24 = 128.
    VoicingRequest edge = c_major();
    edge.open_pitches[5] = 104;
    edge.highest_fret = 23;
    edge.max_results = 256;
    edge.min_sounding = 6;
    EXPECT_EQ(search_error(edge), "ok");
}

TEST(VoicingSearch, RefusesPinsAndMaterial) {
    const std::string window = "A pinned fret lies outside the hand window";
    VoicingRequest zero = c_major();
    zero.string_constraints[2] = Pin(0);  // fret 0 must be written as open
    EXPECT_EQ(search_error(zero), window);

    VoicingRequest low = c_major();
    low.lowest_fret = 5;
    // Fret 3 lies below a window that starts at 5, and the next case puts fret 13 above one that
    // ends at 12.
    low.string_constraints[1] = Pin(3);
    EXPECT_EQ(search_error(low), window);

    VoicingRequest high = c_major();
    high.string_constraints[1] = Pin(13);
    EXPECT_EQ(search_error(high), window);

    // Bounds are tested before pins.
    VoicingRequest both = high;
    both.max_span = 9;
    EXPECT_EQ(search_error(both), "Invalid physical voicing search bounds");

    const std::string material = "Required notes are outside the allowed material";
    VoicingRequest missing = c_major();
    // Class 10 is not a chord tone, so no voicing could satisfy the request and it is refused
    // before any search.
    missing.required = {0, 4, 7, 10};
    EXPECT_EQ(search_error(missing), material);

    // A pinned string, the bass class or the top class widens the material.
    VoicingRequest pinned = missing;
    // The pin sounds 59 + 11 = 70, and 70 % 12 = 10, which supplies the missing class.
    pinned.string_constraints[4] = Pin(11);  // B string fret 11: A#
    EXPECT_EQ(search_error(pinned), "ok");
    VoicingRequest bass = missing;
    bass.required_bass_class = 10;
    EXPECT_EQ(search_error(bass), "ok");
    VoicingRequest open = c_major();
    open.required = {0, 4, 7, 2};
    // The open string at index 2 sounds 50, and 50 % 12 = 2, the extra class required here.
    open.string_constraints[2] = kOpen;  // open D
    EXPECT_EQ(search_error(open), "ok");
}

TEST(VoicingSearch, FindsTheCheapestOpenShape) {
    const auto out = fret::search_voicings(c_major());
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->voicings.size(), 24u);
    // A list filled to max_results does not count as truncated; the flag tells of a search cut
    // short.
    EXPECT_FALSE(out->truncated);
    EXPECT_GT(out->leaves_evaluated, 0u);
    EXPECT_GT(out->nodes_visited, out->leaves_evaluated);

    // G C E on the top three strings: one finger at fret 1, two open strings,
    // and a missed preferred bass (2.0).
    const fret::VoicingResult& best = out->voicings.front();
    // The pitches are 55, 60 and 64. The lowest is G and not the preferred C, so 2.0 of the 2.25
    // is the bass penalty and 0.25 is left for the shape itself.
    EXPECT_EQ(best.voicing.fingering, (Fingering{M, M, M, O, F(1), O}));
    EXPECT_NEAR(best.cost, 2.25f, 1e-5f);
    // Only sounding strings appear, from the lowest string up, and duplicates would follow the
    // strings rather than the chord's own order.
    EXPECT_EQ(best.pitch_classes, (std::vector<std::uint8_t>{7, 0, 4}));
    // Array index 4 is string 2, held at fret 1 by finger 1.
    EXPECT_EQ(best.placements, (std::vector<fret::FingerPlacement>{{2, 1, 1}}));
    EXPECT_EQ(best.difficulty, fret::Difficulty::Easy);
    EXPECT_FALSE(best.barre.has_value());
    EXPECT_EQ(best.voicing.pitches[4], (fret::SoundingPitch{true, 60}));

    // The open C shape (x32010) is found, with its own cost.
    bool open_c = false;
    for (const auto& v : out->voicings) {
        if (v.voicing.fingering == Fingering{M, F(3), F(2), O, F(1), O}) {
            open_c = true;
            // Its lowest note is 45 + 3 = 48, a C, so no bass penalty applies and the whole 4.65
            // comes from the shape.
            EXPECT_NEAR(v.cost, 4.65f, 1e-5f);
            EXPECT_EQ(v.difficulty, fret::Difficulty::Easy);
        }
    }
    EXPECT_TRUE(open_c);

    // Ascending voicing order, every voicing within the rules of the request.
    for (std::size_t i = 1; i < out->voicings.size(); ++i) {
        const auto& a = out->voicings[i - 1];
        const auto& b = out->voicings[i];
        // The comparison is strict, so it also rules out the same fingering appearing twice.
        EXPECT_TRUE(
            fret::voicing_order_less(a.cost, a.voicing.fingering, b.cost, b.voicing.fingering));
    }
    for (const auto& v : out->voicings) {
        int count = 0, first = -1, last = -1;
        for (int i = 0; i < 6; ++i) {
            if (!sounds(v.voicing.fingering[i])) continue;
            ++count;
            if (first < 0) first = i;
            last = i;
        }
        EXPECT_GE(count, 3);
        // Sounding strings without a gap fill the range from first to last: indexes 3 to 5 give 5
        // - 3 + 1 = 3.
        EXPECT_EQ(count, last - first + 1) << "interior mute";
    }
}

TEST(VoicingSearch, SixFixedStringsReachOneLeaf) {
    VoicingRequest r = c_major();
    // With one choice left on every string the tree has a single leaf, which makes the counter
    // exact.
    r.string_constraints = {kMute, Pin(3), Pin(2), kOpen, Pin(1), kOpen};
    auto out = fret::search_voicings(r);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->leaves_evaluated, 1u);
    ASSERT_EQ(out->voicings.size(), 1u);
    EXPECT_EQ(out->voicings[0].voicing.fingering, (Fingering{M, F(3), F(2), O, F(1), O}));

    // A leaf that fails a test: the bass must be E.
    r.required_bass_class = 4;
    out = fret::search_voicings(r);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->leaves_evaluated, 1u);
    EXPECT_TRUE(out->voicings.empty());

    // An interior mute stops the traversal before the leaf.
    r = c_major();
    // String index 1 is muted between sounding strings. That is known as soon as index 2 sounds,
    // so the branch is dropped early and no leaf is counted.
    r.string_constraints = {Pin(8), kMute, Pin(10), Pin(9), Pin(8), Pin(8)};
    out = fret::search_voicings(r);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->leaves_evaluated, 0u);
    EXPECT_TRUE(out->voicings.empty());
    r.interior_mutes_allowed = true;
    out = fret::search_voicings(r);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->leaves_evaluated, 1u);
    ASSERT_EQ(out->voicings.size(), 1u);
    // The barre spans strings 6 to 1 at fret 8 although string 5 is muted; unlike an open string,
    // a muted one may lie under it.
    EXPECT_EQ(out->voicings[0].barre, (fret::Barre{8, 6, 1, 1}));
}

TEST(VoicingSearch, TiesResolveByFingeringKey) {
    // Any single open string sounding E costs the same; muted strings and
    // lower strings come first in the key.
    VoicingRequest r = c_major();
    // With E alone and no frets, only the strings at index 0 (40) and index 5 (64) can sound.
    // Sounding both would leave interior mutes, which this request forbids.
    r.chord_tones = {4};
    r.required = {4};
    // Without a bass preference and with open strings free of charge, both candidates cost exactly
    // 0, so only the key decides.
    r.preferred_bass_class = fret::kNoPitchClass;
    r.open_string_weights.fill(0);
    r.min_sounding = 1;
    // Keeping a single result makes the tie-break decide what survives, not just the order.
    r.max_results = 1;
    r.highest_fret = 0;
    const auto out = fret::search_voicings(r);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->voicings.size(), 1u);
    EXPECT_EQ(out->voicings[0].cost, 0.0f);
    EXPECT_EQ(out->voicings[0].voicing.fingering, (Fingering{M, M, M, M, M, O}));
}

TEST(VoicingSearch, MinSoundingAndInteriorMutes) {
    VoicingRequest r = c_major();
    r.min_sounding = 6;
    r.max_results = 256;
    const auto all_six = fret::search_voicings(r);
    ASSERT_TRUE(all_six.has_value());
    ASSERT_FALSE(all_six->voicings.empty());
    for (const auto& v : all_six->voicings) {
        for (const StringState& s : v.voicing.fingering) EXPECT_TRUE(sounds(s));
    }

    // With interior mutes allowed a gap may appear; the material rules still hold.
    r = c_major();
    r.interior_mutes_allowed = true;
    r.max_results = 256;
    const auto gaps = fret::search_voicings(r);
    ASSERT_TRUE(gaps.has_value());
    bool found_gap = false;
    for (const auto& v : gaps->voicings) {
        const Fingering& f = v.voicing.fingering;
        for (int i = 1; i + 1 < 6; ++i) {
            // Looks for one muted string with a sounding neighbour on each side; wider gaps are
            // not noticed, and one hit is enough.
            if (!sounds(f[i]) && sounds(f[i - 1]) && sounds(f[i + 1])) found_gap = true;
        }
    }
    EXPECT_TRUE(found_gap);
}

TEST(VoicingSearch, PreferredBassOnlyChangesTheCost) {
    VoicingRequest r = c_major();
    // The fixed strings allow one shape, whose lowest note is 55, a G. The three searches then
    // differ in nothing but their bass fields.
    r.string_constraints = {kMute, kMute, kMute, kOpen, Pin(1), kOpen};
    const auto missed = fret::search_voicings(r);
    r.preferred_bass_class = 7;
    const auto met = fret::search_voicings(r);
    // The preference is set back to C, which this shape misses, so equal costs below mean that the
    // penalty was dropped.
    r.preferred_bass_class = 0;
    r.required_bass_class = 7;
    const auto required = fret::search_voicings(r);
    ASSERT_TRUE(missed && met && required);
    ASSERT_EQ(missed->voicings.size(), 1u);
    ASSERT_EQ(met->voicings.size(), 1u);
    ASSERT_EQ(required->voicings.size(), 1u);
    EXPECT_NEAR(missed->voicings[0].cost - met->voicings[0].cost, 2.0f, 1e-5f);
    // A required bass class silences the preference.
    EXPECT_EQ(required->voicings[0].cost, met->voicings[0].cost);
}

TEST(VoicingSearch, ExactTopAndRequiredTop) {
    VoicingRequest r = c_major();
    r.exact_top_pitch = 67;  // G4 on top
    r.max_results = 256;
    const auto out = fret::search_voicings(r);
    ASSERT_TRUE(out.has_value());
    ASSERT_FALSE(out->voicings.empty());
    for (const auto& v : out->voicings) {
        // The top is the greatest pitch over all strings, not the last sounding string, because a
        // lower string fretted high can sound above it.
        int top = -1;
        for (const auto& p : v.voicing.pitches) {
            if (p.sounding) top = std::max(top, int{p.pitch});
        }
        EXPECT_EQ(top, 67);
    }
    // A top class outside the chord may sound only as the top note.
    r = c_major();
    r.required_top_class = 2;  // C add D on top
    r.max_results = 256;
    const auto added = fret::search_voicings(r);
    ASSERT_TRUE(added.has_value());
    ASSERT_FALSE(added->voicings.empty());
    for (const auto& v : added->voicings) {
        int top = -1, d_count = 0;
        for (const auto& p : v.voicing.pitches) {
            if (!p.sounding) continue;
            top = std::max(top, int{p.pitch});
        }
        // This needs a second pass, since the top is not known until every string has been seen.
        for (const auto& p : v.voicing.pitches) {
            if (p.sounding && p.pitch % 12 == 2) {
                ++d_count;
                EXPECT_EQ(p.pitch, top);
            }
        }
        // More than one D is accepted when two strings sound the same top pitch in unison.
        EXPECT_GE(d_count, 1);
    }
}

// Every pitch class, the whole neck: the leaf limit stops the search.
VoicingRequest everything() {
    VoicingRequest r;
    r.chord_tones = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    r.max_results = 8;
    r.string_constraints.fill(kFree);
    r.open_pitches = {40, 45, 50, 55, 59, 64};
    r.interior_mutes_allowed = true;
    r.lowest_fret = 0;
    r.highest_fret = 24;
    r.max_span = 8;
    r.min_sounding = 1;
    return r;
}

TEST(VoicingSearch, LeafLimitTruncatesWithResults) {
    const auto out = fret::search_voicings(everything());
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->truncated);
    EXPECT_EQ(out->leaves_evaluated, fret::kVoicingLeafLimit);
    // Shows that the leaf limit ended the search, not the node limit.
    EXPECT_LT(out->nodes_visited, fret::kVoicingNodeLimit);
    ASSERT_EQ(out->voicings.size(), 8u);
    // What was kept before the limit is still returned, in order.
    for (std::size_t i = 1; i < out->voicings.size(); ++i) {
        // Equal costs may stand next to each other here, so the comparison is not strict.
        EXPECT_LE(out->voicings[i - 1].cost, out->voicings[i].cost);
    }
}

TEST(VoicingSearch, CancellationIsAnError) {
    int asked = 0;
    const auto out = fret::search_voicings_cancellable(everything(), [&] {
        ++asked;
        // Says yes on the third call only. The final count of 3 shows that the search asks
        // repeatedly and stops asking once it has been told to cancel.
        return asked == 3;
    });
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), "Voicing search cancelled");
    EXPECT_EQ(asked, 3);

    // A probe that never cancels changes nothing.
    const auto kept = fret::search_voicings_cancellable(c_major(), [] { return false; });
    // Compares the two complete outcomes, not just the voicings.
    EXPECT_EQ(kept, fret::search_voicings(c_major()));
}

// The cost is summed in single precision in a written order; the goldens
// hold every cost's bits, so another order (or double precision) that moves
// any of them shows. Each request lists its voicings as "x32010 cost bits".
TEST(VoicingSearch, CostsMatchTheirGolden) {
    const auto listing = [](const VoicingRequest& r) {
        const auto out = fret::search_voicings(r);
        // A refused request becomes text as well, so it would show up as a difference in the
        // golden.
        if (!out) return "error: " + out.error() + "\n";
        std::string text;
        for (const fret::VoicingResult& v : out->voicings) {
            for (const StringState& s : v.voicing.fingering) {
                if (s.kind == fret::StringKind::Muted) {
                    text += 'x';
                } else if (s.kind == fret::StringKind::Open) {
                    text += '0';
                } else {
                    // Frets from 10 up are put in brackets, because otherwise a 10 would read as
                    // fret 1 followed by an open string.
                    text += s.fret < 10 ? fmt::format("{}", s.fret) : fmt::format("({})", s.fret);
                }
            }
            // Prints the float's 32 bits as eight hex digits, so a change in the last bit is
            // visible where rounded decimals could hide it.
            text += fmt::format(" {:08x}\n", std::bit_cast<std::uint32_t>(v.cost));
        }
        return text;
    };
    VoicingRequest a_minor_seven = c_major();
    a_minor_seven.chord_tones = {9, 0, 4, 7};
    // E is a chord tone but is not required, so shapes that leave it out are listed too.
    a_minor_seven.required = {9, 0, 7};
    a_minor_seven.preferred_bass_class = 9;
    // Uneven weights tie the cost to which strings are open, not merely to how many.
    a_minor_seven.open_string_weights = {3, 1, 2, 1, 1, 3};
    VoicingRequest high_g = c_major();
    high_g.chord_tones = {7, 11, 2};
    high_g.required = {7, 11, 2};
    high_g.preferred_bass_class = 11;  // missed by most shapes
    // A window from 5 to 15 brings in frets of two digits and shapes higher up the neck.
    high_g.lowest_fret = 5;
    high_g.highest_fret = 15;
    std::string text = "C\n" + listing(c_major());
    text += "Am7\n" + listing(a_minor_seven);
    text += "G from fret 5\n" + listing(high_g);
    EXPECT_GOLDEN("c/fret-core/tests/golden/voicing-costs.txt", text);
}

}  // namespace
