/*
 * Exercises the guitar score verifier by taking a valid two-bar score, changing it in one respect
 * and comparing the resulting witness or exact error text. Many cases come in pairs just inside
 * and just outside a bound, so a rounding change of one tick shows up. The table tests go through
 * the whole verifier, while two later tests call the left-hand and pick proofs directly with
 * hand-made states. The last test checks that a stored witness matches one recomputed from the
 * score. Tick figures assume 120 BPM and 960 ticks per quarter, which makes 1.92 ticks per
 * millisecond.
 */
#include "arranger/strum/planner/admission/verify.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "guitar_fixture.hpp"

namespace arranger {
namespace {

using namespace guitar_fixture;

// Folds the result into one string: empty means the score was admitted, anything else is the full
// error text. The tables below rely on this by using an empty expected string for cases that must
// pass.
std::string verify_text(const GuitarScore& score) {
    const auto witness = verify_guitar_score(score);
    return witness ? std::string() : witness.error().to_string();
}

TEST(GuitarVerify, WitnessOfTwoBars) {
    const GuitarScore score = two_bars().score;
    const auto witness = verify_guitar_score(score);
    ASSERT_TRUE(witness.has_value()) << witness.error().to_string();
    // Pick gaps: 48 -> 1920, 1968 -> 3840 and 3900 -> 5760.
    EXPECT_EQ(witness->min_pick_gap, 1860u);
    // C to G: six fretting changes and a shift of one fret, 18 + 6 x 8 + 8 =
    // 74 ms, 143 ticks; released at 3600 when the last C strum ends.
    ASSERT_EQ(witness->boundary_proofs.size(), 1u);
    // The values are the two entry indices, the fretted release, the next onset, the ticks needed,
    // the frets shifted and the fretting changes. The 74 ms come to 142.08 ticks and are rounded
    // up to 143, well within the 240 between 3600 and 3840.
    EXPECT_EQ(witness->boundary_proofs[0], (WitnessEntry{0, 1, 3600, 3840, 143, 1, 6}));
    // Notes 0 to 4 and 5 to 9 are the two five-string C strums, 10 to 15 and 16 to 21 the two
    // six-string G strums. Later tests pick notes by these indices, so a change to the fixture's
    // strum order or size breaks them.
    EXPECT_EQ(witness->note_count, 22u);
    EXPECT_EQ(witness->gesture_count, 4u);
    EXPECT_EQ(witness->policy_revision, kStrumGuitarPolicy);
    EXPECT_EQ(witness->tempo_ceiling, 120.0f);
    EXPECT_EQ(witness->looping, 0);
    EXPECT_TRUE(witness->omissions.empty());
    // Verification only reads; the stored witness is the caller's to set.
    EXPECT_EQ(score, two_bars().score);
}

TEST(GuitarVerify, NoteKeysAreNamesNotPositions) {
    // Keys counting down from 1000: the same score, the same witness.
    GuitarScore renamed = two_bars().score;
    // Subtracting from a constant keeps the keys distinct but reverses their order, so a lookup
    // that took a key for an index, or expected keys to ascend, would fail. The gestures below
    // must get the same mapping or their references would dangle.
    for (GuitarNote& note : renamed.notes) note.key = 1000 - note.key;
    for (GuitarGesture& gesture : renamed.gestures) {
        for (std::uint64_t& key : gesture.note_keys) key = 1000 - key;
    }
    const auto witness = verify_guitar_score(renamed);
    ASSERT_TRUE(witness.has_value()) << witness.error().to_string();
    EXPECT_EQ(*witness, *verify_guitar_score(two_bars().score));
    // Notes 3 and 7 belong to different C strums. Giving them one key makes it ambiguous and
    // leaves the gesture that named note 3 pointing at a key no note has.
    renamed.notes[3].key = renamed.notes[7].key;
    EXPECT_EQ(verify_text(renamed),
              "guitar performance: note identity/span/string/voicing mismatch");
}

// With no notes there is nothing to play, so the score passes without roles, although a sounding
// score without them is refused in the table below. The ceiling then falls back to the score's own
// tempo.
TEST(GuitarVerify, EmptyScoreAdmitsAtItsOwnTempo) {
    GuitarScore score;
    score.length_ticks = 3840;
    score.tempo = 97.5f;
    const auto witness = verify_guitar_score(score);
    ASSERT_TRUE(witness.has_value()) << witness.error().to_string();
    // The gap is optional because it needs two successive strokes; absence is distinct from a gap
    // of zero.
    EXPECT_FALSE(witness->min_pick_gap.has_value());
    EXPECT_TRUE(witness->boundary_proofs.empty());
    EXPECT_EQ(witness->tempo_ceiling, 97.5f);
    EXPECT_EQ(witness->note_count, 0u);
}

// One table row: a change applied to a valid score and the exact text expected afterwards. An
// empty text means the changed score must still be admitted.
struct Mutation {
    const char* name;
    std::function<void(GuitarScore&)> mutate;
    std::string expected;
};

void run(const std::vector<Mutation>& cases, std::uint32_t policy = kStrumGuitarPolicy) {
    for (const Mutation& c : cases) {
        // A fresh score for each row keeps changes from adding up, so rows can be reordered or
        // removed freely. The policy is passed to the builder rather than patched in later,
        // because the score and its witness both carry it.
        GuitarScore score = two_bars(policy).score;
        c.mutate(score);
        EXPECT_EQ(verify_text(score), c.expected) << c.name;
    }
}

TEST(GuitarVerify, DeclarationMessages) {
    const std::string revision = "guitar performance: unsupported guitar schema/policy revision";
    const std::string instructions =
        "guitar performance: instruction-bearing guitar requires explicit schema 2 and catalog "
        "planning";
    const std::string pulse =
        "guitar performance: chart-pulse guitar requires explicit schema 3 and catalog planning";
    // The row that uses this captures it by reference. That is sound because the table is run to
    // completion before this function returns.
    const sequencer::PlaybackInstruction silence{1800, 1920, 3,
                                                 sequencer::InstructionPart::Comping};
    // The score and its witness each declare a policy revision. One row changes both together and
    // another only the witness's copy, and both must give the revision message. Size limits are
    // tested one past the limit: 257 roles, 4097 meter points and 4097 bars are refused, while
    // 4096 bars pass.
    run({
        {"schema 0", [](GuitarScore& s) { s.schema_revision = 0; }, revision},
        {"schema 4", [](GuitarScore& s) { s.schema_revision = 4; }, revision},
        {"policy 3", [](GuitarScore& s) { s.policy_revision = s.witness.policy_revision = 3; },
         revision},
        {"witness policy", [](GuitarScore& s) { s.witness.policy_revision = 2; }, revision},
        {"schema 2 on the strum road", [](GuitarScore& s) { s.schema_revision = 2; }, instructions},
        {"instructions under schema 1", [&](GuitarScore& s) { s.instructions.push_back(silence); },
         instructions},
        {"257 roles", [](GuitarScore& s) { s.roles.resize(257, s.roles[0]); },
         "guitar bounded preparation: performance vector capacity"},
        {"4097 meter points", [](GuitarScore& s) { s.meter_points.resize(4097); },
         "guitar bounded preparation: performance vector capacity"},
        {"schema 3 without a pulse", [](GuitarScore& s) { s.schema_revision = 3; }, pulse},
        {"a pulse under schema 1", [](GuitarScore& s) { s.roles[0].chart_pulse = ChartPulse{}; },
         pulse},
        {"a pulse on the strum road",
         [](GuitarScore& s) {
             // Schema and pulse agree here, unlike in the two rows above, so the refusal must come
             // from the score still being on the strum policy.
             s.schema_revision = 3;
             s.roles[0].chart_pulse = ChartPulse{};
         },
         pulse},
        {"tempo below 20", [](GuitarScore& s) { s.tempo = 19.5f; },
         "guitar performance: invalid physical clock"},
        {"tempo NaN", [](GuitarScore& s) { s.tempo = NAN; },
         "guitar performance: invalid physical clock"},
        {"no length", [](GuitarScore& s) { s.length_ticks = 0; },
         "guitar performance: invalid physical clock"},
        {"meter", [](GuitarScore& s) { s.denominator = 3; },
         "guitar performance: invalid time signature TimeSignature { numerator: 4, denominator: 3 "
         "}"},
        {"3/4 on the strum road", [](GuitarScore& s) { s.numerator = 3; },
         "guitar currently supports phase-aware 4/4; encountered 3/4"},
        {"grouped 4/4 on the strum road",
         [](GuitarScore& s) {
             // Two groups of two also add up to four beats, so the total alone is not enough: the
             // strum policy takes 4/4 only as a single group, as the next row shows.
             s.meter_points = {{0, 0, {4, 4}, {2, 2}}};
         },
         "guitar performance: unsupported nonuniform beat grouping"},
        {"one group of four",
         [](GuitarScore& s) {
             s.meter_points = {{0, 0, {4, 4}, {4}}};
         },
         ""},
        {"4097 bars", [](GuitarScore& s) { s.length_ticks = 4097 * 3840; },
         "guitar bounded preparation: physical bar fragments"},
        {"4096 bars", [](GuitarScore& s) { s.length_ticks = 4096 * 3840; }, ""},
        {"no roles", [](GuitarScore& s) { s.roles.clear(); },
         "guitar performance: sounding performance needs captured generation context"},
        {"omission at the length",
         [](GuitarScore& s) {
             // The score is 7680 ticks long and its end is exclusive, so an omission at 7680 is
             // already outside. The following rows use 7000, which is in range, so that only the
             // text fields can cause a refusal.
             s.witness.omissions.push_back({"chord-2", "left out", 7680});
         },
         "guitar performance: optional omission bounds"},
        {"omission without identity",
         [](GuitarScore& s) {
             s.witness.omissions.push_back({"", "left out", 7000});
         },
         "guitar performance: optional omission bounds"},
        {"omission reason of 2049 bytes",
         [](GuitarScore& s) {
             // The limit on the reason is inclusive: 2048 bytes pass in the next row and one byte
             // more is refused.
             s.witness.omissions.push_back({"chord-2", std::string(2049, 'r'), 7000});
         },
         "guitar performance: optional omission bounds"},
        {"omission reason of 2048 bytes",
         [](GuitarScore& s) {
             s.witness.omissions.push_back({"chord-2", std::string(2048, 'r'), 7000});
         },
         ""},
    });
    // Under the catalog policy every meter the clock accepts is walked.
    run({{"3/4 on the catalog road", [](GuitarScore& s) { s.numerator = 3; }, ""}},
        kCatalogGuitarPolicy);
}

TEST(GuitarVerify, HandTimingMessages) {
    run({
        // 60 ms at 120 BPM and 960 ticks per quarter: ceil(115.2) = 116 ticks.
        {"gate of 116 ticks", [](GuitarScore& s) { s.notes[4].end_tick = 48 + 116; }, ""},
        {"gate of 115 ticks", [](GuitarScore& s) { s.notes[4].end_tick = 48 + 115; },
         "guitar physical witness at tick 48: held note is shorter than declared minimum gate"},
        // 6 ms per string: 12 ticks for neighbours, 24 across a skipped string.
        {"sweep of 11 ticks",
         [](GuitarScore& s) {
             // The first strum starts its strings at 0, 12, 24, 36 and 48. Taking i ticks from
             // note i gives 0, 11, 22, 33 and 44, so every crossing is one tick short and the
             // first is reported at tick 11.
             for (std::size_t i = 1; i < 5; ++i) s.notes[i].start_tick -= i;
             // The gesture keeps its own copy of the last onset. It has to follow the moved note,
             // now at 44, or the two would disagree and the row would no longer test sweep speed
             // alone.
             s.gestures[0].last_onset_tick = s.notes[4].start_tick;
         },
         "guitar physical witness at tick 11: pick crossed strings faster than captured sweep "
         "bound"},
        // C to G needs 143 ticks after the last fretted C note.
        {"released 143 ticks early", [](GuitarScore& s) { s.notes[6].end_tick = 3697; }, ""},
        {"released 142 ticks early",
         [](GuitarScore& s) {
             // The release is the latest end among the fretted notes, so moving the whole strum to
             // 3698 leaves 3840 - 3698 = 142 ticks, one too few. The error is placed at the next
             // chord's onset, not at the release.
             for (std::size_t i = 5; i < 10; ++i) s.notes[i].end_tick = 3698;
         },
         "guitar physical witness at tick 3840: selected shared phrase needs 74ms left-hand "
         "preparation after fretted release at 3698; 142 ticks available, 143 required; other "
         "routes were not exhaustively tempo-searched"},
        // Open strings do not hold the fretting hand.
        {"open string rings on", [](GuitarScore& s) { s.notes[7].end_tick = 3840; }, ""},
        {"gate before recovery",
         [](GuitarScore& s) {
             s.notes[4].end_tick = 48 + 115;
             s.notes[5].end_tick = 3698;
         },
         "guitar physical witness at tick 48: held note is shorter than declared minimum gate"},
    });
}

// Two down strums of C, the second at `t`, each string ringing until it is
// struck again.
GuitarScore two_c_strums(std::uint64_t t) {
    Builder b;
    b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    // The end of 0 for the first strum is only a placeholder, replaced by the loop below.
    b.strum(0, 0, kCDown, 0).strum(0, t, kCDown, 3600);
    b.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);
    // Note i starts at 12 x i and ends at t + 12 x i, so every note lasts exactly t ticks and
    // stops as its string is struck again. With t near 158 that stays above the 116-tick gate,
    // leaving pick recovery as the bound under test.
    for (std::size_t i = 0; i < 5; ++i) b.score.notes[i].end_tick = t + 12 * i;
    return b.score;
}

TEST(GuitarVerify, PickRecovery) {
    // From string 5 back to string 1: 45 + 3 x 4 = 57 ms, ceil(109.44) = 110 ticks.
    EXPECT_EQ(verify_text(two_c_strums(158)), "");
    // The first strum reaches its last string at 48, so a second strum at 157 leaves 109 ticks and
    // one at 158 leaves exactly 110.
    EXPECT_EQ(verify_text(two_c_strums(157)),
              "guitar physical witness at tick 157: one pick has 109 ticks after last string; 110 "
              "required for recovery/return");
    const auto witness = verify_guitar_score(two_c_strums(158));
    ASSERT_TRUE(witness.has_value());
    EXPECT_EQ(witness->min_pick_gap, 110u);
}

// One C strum at `onset` across a one-bar loop.
GuitarScore looping_c(std::uint64_t onset, std::uint64_t end) {
    Builder b(kStrumGuitarPolicy, 3840);
    b.entry("chord-1", "C", c_grip(), 0, 3840).strum(0, onset, kCDown, end);
    // Looping is read from the score's stored witness as an input, so it must be set before
    // verifying; it is not worked out from the notes.
    b.score.witness.looping = 1;
    return b.score;
}

TEST(GuitarVerify, LoopSeam) {
    // One gesture proves against itself one length later: from string 5 at
    // 48 to string 1 at 3840.
    const auto witness = verify_guitar_score(looping_c(0, 1800));
    ASSERT_TRUE(witness.has_value()) << witness.error().to_string();
    EXPECT_EQ(witness->min_pick_gap, 3840u - 48u);
    EXPECT_EQ(witness->looping, 1);
    // C back to C needs no preparation.
    EXPECT_TRUE(witness->boundary_proofs.empty());

    // A slow recovery fails at the first note's own tick, not one loop later.
    GuitarScore slow = looping_c(10, 3840);
    for (GuitarRole& role : slow.roles) role.configuration.pick_recovery_ms = 100;
    // 100 + 3 x 4 ms = 112 ms, 216 ticks; 10 + 3840 - 58 = 3792 available.
    EXPECT_EQ(verify_text(slow), "");
    // Moving the last note to 3640 leaves 10 + 3840 - 3640 = 210 ticks before the loop's first
    // stroke, six short. The note still sounds for 200 ticks, so it does not fall under the
    // minimum gate, and the gesture's last onset moves with it.
    slow.notes.back().start_tick = slow.gestures[0].last_onset_tick = 3840 - 200;
    EXPECT_EQ(verify_text(slow),
              "guitar physical witness at tick 10: one pick has 210 ticks after last string; 216 "
              "required for recovery/return");

    // Two chords on a loop: the last one prepares for the first one a length
    // later. G to C: 6 changes, shift 1, 143 ticks.
    GuitarScore two = two_bars().score;
    two.witness.looping = 1;
    GuitarScore released = two;
    // These six notes are the last G strum. Ending them at 7537 leaves exactly the 143 ticks
    // needed before C returns at 7680.
    for (std::size_t i = 16; i < 22; ++i) released.notes[i].end_tick = 7680 - 143;
    const auto looped = verify_guitar_score(released);
    ASSERT_TRUE(looped.has_value()) << looped.error().to_string();
    ASSERT_EQ(looped->boundary_proofs.size(), 2u);
    // The target is entry 0, but its onset is given as 0 + 7680, so that release and onset can be
    // compared on one time line.
    EXPECT_EQ(looped->boundary_proofs[1], (WitnessEntry{1, 0, 7537, 7680, 143, 1, 6}));
    // Released at 7600, 80 ticks before C comes round again.
    EXPECT_EQ(verify_text(two),
              "guitar physical witness at tick 0: selected shared phrase needs "
              "74ms left-hand preparation after fretted release at 7600; 80 "
              "ticks available, 143 required; other routes were not "
              "exhaustively tempo-searched");
}

TEST(GuitarVerify, LeftHandProofsOnTheirOwn) {
    const GuitarScore score = two_bars().score;
    // Identical grips need no time and give no proof, yet the next chord may
    // not sound before the fretted release.
    GuitarScore same = score;
    // Copying the entry makes both grips equal while the onsets come from the states passed in, so
    // the notes of the score play no part in this proof.
    same.entries[1] = same.entries[0];
    // Each state holds an entry's first onset and, if it has fretted notes, their last release.
    // Here the release falls exactly on the next onset, which is enough when no preparation is
    // needed.
    const EntryStates released{EntryState{0, 1920}, EntryState{1920, std::nullopt}};
    const auto proof = prove_left_hand_preparation(same, released, 0, 1, false);
    ASSERT_TRUE(proof.has_value()) << proof.error().to_string();
    // The result has two layers: the outer one says whether the change is possible, the inner one
    // whether there is a proof to record. An empty inner value is therefore a success.
    EXPECT_FALSE(proof->has_value());
    // One tick of overlap is enough to refuse. The available time is reported as 0 rather than
    // wrapping round to a huge unsigned number.
    const EntryStates late{EntryState{0, 1921}, EntryState{1920, std::nullopt}};
    const auto refused = prove_left_hand_preparation(same, late, 0, 1, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "guitar physical witness at tick 1920: selected shared phrase needs 0ms left-hand "
              "preparation after fretted release at 1921; 0 ticks available, 0 required; other "
              "routes were not exhaustively tempo-searched");

    // An entry without fretted notes releases at its first onset.
    const EntryStates open{EntryState{100, std::nullopt}, EntryState{3840, std::nullopt}};
    const auto from_open = prove_left_hand_preparation(score, open, 0, 1, false);
    ASSERT_TRUE(from_open.has_value() && from_open->has_value());
    EXPECT_EQ(from_open->value().release_tick, 100u);
    EXPECT_EQ(from_open->value().next_onset_tick, 3840u);

    // Across the loop the next onset moves one length on.
    const auto across = prove_left_hand_preparation(score, open, 1, 0, true);
    ASSERT_TRUE(across.has_value() && across->has_value());
    // Entry 1 has no fretted release, so its onset at 3840 stands in for it, while entry 0's onset
    // of 100 becomes 7780.
    EXPECT_EQ(across->value().release_tick, 3840u);
    EXPECT_EQ(across->value().next_onset_tick, 100u + 7680u);

    // An absent entry state is a lost reference.
    const EntryStates missing{EntryState{0, 1920}, std::nullopt};
    const auto lost = prove_left_hand_preparation(score, missing, 0, 1, false);
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().to_string(),
              "guitar performance: admitted guitar score lost a note, entry or role reference");
}

TEST(GuitarVerify, PickRecoveryOnItsOwn) {
    const GuitarScore score = two_bars().score;
    // The map finds notes by key and is built apart from the score, so it stays usable when only
    // the length is changed below, and a deliberately incomplete one can be passed in at the end.
    const GuitarNoteMap notes(score.notes);
    const auto gap = prove_pick_recovery(score, notes, score.gestures[0], score.gestures[1], false);
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(*gap, 1920u - 48u);
    // Across the loop the later onset moves one length on, which must fit.
    GuitarScore endless = score;
    // The later gesture starts at 1920, so adding this length goes past the 64-bit range. It must
    // be reported as an error, since a wrapped sum would look like an onset before the earlier
    // stroke.
    endless.length_ticks = UINT64_MAX - 10;
    const auto overflow =
        prove_pick_recovery(endless, notes, score.gestures[0], score.gestures[1], true);
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().to_string(), "guitar performance: loop tick overflow");
    endless.length_ticks = UINT64_MAX;
    const auto open_overflow = prove_left_hand_preparation(
        endless, EntryStates{EntryState{0, 1920}, EntryState{3840, 3900}}, 0, 1, true);
    ASSERT_FALSE(open_overflow.has_value());
    EXPECT_EQ(open_overflow.error().to_string(), "guitar performance: loop tick overflow");
    // A note map without the earlier gesture's last note.
    const std::vector<GuitarNote> partial(score.notes.begin(), score.notes.begin() + 4);
    // The first strum has five notes and only four are kept, so the key of its last note, the one
    // recovery is measured from, cannot be found.
    const GuitarNoteMap lacking(partial);
    const auto lost =
        prove_pick_recovery(score, lacking, score.gestures[0], score.gestures[1], false);
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().to_string(),
              "guitar performance: admitted guitar score lost a note, entry or role reference");
}

TEST(GuitarVerify, StoredAdmission) {
    // This score already carries its computed witness, unlike the plain one used above, which is
    // what the stored check compares against.
    const GuitarScore admitted = two_bars().admitted();
    EXPECT_TRUE(check_stored_admission(admitted).has_value());

    const std::string differs =
        "guitar performance: stored admission differs from recomputed actual physical witness";
    // Gap, note count and proofs are recomputed, so editing them gives a mismatch. Looping is
    // taken as declared: setting it makes the verifier prove the seam as well, and the score fails
    // there before any comparison.
    const std::vector<Mutation> cases = {
        {"a lower style maximum",
         [](GuitarScore& s) {
             // Slowing to 100 BPM keeps the tempo under the maximum of 119 set below, so the
             // outcome is a mismatch and not a tempo refusal. The witness must be recomputed after
             // the tempo change, because 74 ms is then 119 ticks instead of 143.
             s.tempo = 100.0f;
             s.witness = *verify_guitar_score(s);
             s.roles[0].manifest.maximum_bpm = 119.0f;
         },
         differs},
        {"no witness stored", [](GuitarScore& s) { s.witness = PhysicalWitness{}; }, differs},
        {"a pick gap", [](GuitarScore& s) { s.witness.min_pick_gap = 1859; }, differs},
        {"a count", [](GuitarScore& s) { s.witness.note_count = 21; }, differs},
        {"a proof", [](GuitarScore& s) { s.witness.boundary_proofs[0].preparation_ticks = 142; },
         differs},
        {"looping is a declaration", [](GuitarScore& s) { s.witness.looping = 1; },
         "guitar physical witness at tick 0: selected shared phrase needs 74ms left-hand "
         "preparation after fretted release at 7600; 80 ticks available, 143 required; other "
         "routes were not exhaustively tempo-searched"},
        {"a verification failure passes through", [](GuitarScore& s) { s.schema_revision = 9; },
         "guitar performance: unsupported guitar schema/policy revision"},
    };
    // This loop does not use the shared table runner, since it starts from the admitted score and
    // calls the stored check instead of the plain verifier.
    for (const Mutation& c : cases) {
        GuitarScore score = admitted;
        c.mutate(score);
        const auto checked = check_stored_admission(score);
        EXPECT_EQ(checked ? std::string() : checked.error().to_string(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace arranger
