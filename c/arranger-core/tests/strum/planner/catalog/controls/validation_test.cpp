/*
 * Builds small two-chord scores by hand, attaches comping controls and compares the verifier's
 * message, with an empty text meaning accepted. The fixture states each note's end itself, so a
 * test can move a release by a single tick and see whether the rule is exact. Three limits on a
 * held string are covered: the end of its chain of controls, the next note on that string, and the
 * hand's move to the next chord. The last test calls the control check and its entry lookup
 * directly.
 */
#include "arranger/strum/planner/catalog/controls/validation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../admission/guitar_fixture.hpp"

namespace arranger {
namespace {

using namespace guitar_fixture;
using sequencer::InstructionPart;
using sequencer::PlaybackInstruction;

// Typed as the raw byte that an instruction stores, so they can be passed on without a cast.
constexpr std::uint8_t kHoldContinuation = 0;
constexpr std::uint8_t kHold = 1;
constexpr std::uint8_t kSuppress = 2;
constexpr std::uint8_t kSilence = 3;
constexpr std::uint8_t kShot = 4;
constexpr std::uint8_t kRestrike = 5;

PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t action) {
    return {start, end, action, InstructionPart::Comping};
}

std::string verify_text(const GuitarScore& score) {
    const auto witness = verify_guitar_score(score);
    return witness ? std::string() : witness.error().to_string();
}

const std::string kRelease =
    "guitar performance: held guitar string release differs from the actual hold and hand-change "
    "boundary";

// The two bars on the catalog road with comping controls.
GuitarScore controlled(std::vector<PlaybackInstruction> instructions, Builder b) {
    b.score.schema_revision = kGuitarSchemaInstructions;
    b.score.instructions = std::move(instructions);
    return b.score;
}

// The catalog policy is chosen here; C fills the first bar and G the second, and the tests add the
// strums.
Builder two_chords() {
    Builder b(kCatalogGuitarPolicy);
    b.entry("chord-1", "C", c_grip(), 0, 3840).entry("chord-2", "G", g_grip(), 3840, 7680);
    return b;
}

TEST(GuitarControls, HoldReleasesAtItsChainEndOrTheStringsNextNote) {
    // Hold and one continuation to 1920, where the up strum strikes each
    // string again: the strings struck again before 1940 leave 20 ticks
    // (10 ms) earlier.
    Builder b = two_chords();
    b.strum(0, 0, kCDown, 1920).strum(0, 1920, kCUp, 3600);
    b.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);
    // The release is the earlier of the chain's end and the string's next onset less 20. The up
    // strum reaches string 5 at 1920 and string 4 at 1932, which gives 1900 and 1912, while the
    // other strings stay at 1920.
    b.score.notes[3].end_tick = 1932 - 20;  // string 4
    b.score.notes[4].end_tick = 1920 - 20;  // string 5
    const GuitarScore score =
        controlled({comping(0, 960, kHold), comping(960, 1920, kHoldContinuation)}, b);
    EXPECT_EQ(verify_text(score), "");
    // Note 0 ends with the chain, notes 3 and 4 before their own next onset. One tick either way
    // must fail, so neither limit is a mere maximum.
    for (const std::size_t note : {0, 3, 4}) {
        for (const int delta : {-1, 1}) {
            GuitarScore moved = score;
            moved.notes[note].end_tick += delta;
            EXPECT_EQ(verify_text(moved), kRelease) << note << " " << delta;
        }
    }
    // Without the continuation the hold ends at 960.
    GuitarScore short_hold = score;
    // The notes still end at 1920, 960 ticks beyond the shortened chain.
    short_hold.instructions.pop_back();
    EXPECT_EQ(verify_text(short_hold), kRelease);
}

TEST(GuitarControls, HoldReleasesForTheNextChordsPreparation) {
    // Held to the chord change: C to G needs 143 ticks, so the strings leave
    // at 3697.
    Builder b = two_chords();
    // The chain ends at 3840, but the hand needs its time before G starts: 3840 - 143 = 3697.
    b.strum(0, 0, kCDown, 3697);
    b.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);
    const GuitarScore score =
        controlled({comping(0, 1920, kHold), comping(1920, 2880, kHoldContinuation),
                    comping(2880, 3840, kHoldContinuation)},
                   b);
    EXPECT_EQ(verify_text(score), "");
    GuitarScore late = score;
    late.notes[2].end_tick = 3698;
    EXPECT_EQ(verify_text(late), kRelease);
}

// The same held G has two right endings depending on the looping flag, and each ending is tried
// under both settings so that neither is accepted by both.
TEST(GuitarControls, LoopingHoldPreparesForTheFirstChord) {
    const auto score = [](std::uint8_t looping, std::uint64_t end) {
        Builder b = two_chords();
        b.strum(0, 0, kCDown, 1800).strum(0, 1920, kCUp, 3600);
        b.strum(1, 3840, kGDown, end);
        b.score.witness.looping = looping;
        return controlled({comping(3840, 7680, kHold)}, b);
    };
    // Looping: G to C one length later, 7680 - 143.
    EXPECT_EQ(verify_text(score(1, 7537)), "");
    EXPECT_EQ(verify_text(score(1, 7680)), kRelease);
    // Not looping: the hold runs to its entry's end.
    EXPECT_EQ(verify_text(score(0, 7680)), "");
    EXPECT_EQ(verify_text(score(0, 7537)), kRelease);
}

TEST(GuitarControls, Messages) {
    // Returns a fresh builder for each case, so nothing carries over between them.
    const auto fixture = [] {
        Builder b = two_chords();
        b.strum(0, 0, kCDown, 1800).strum(0, 1920, kCUp, 3600);
        b.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);
        return b;
    };
    const auto with = [&](std::vector<PlaybackInstruction> instructions) {
        return controlled(std::move(instructions), fixture());
    };
    const std::string continuation =
        "guitar performance: hold continuation lacks its contiguous captured strike";
    const std::string crosses =
        "guitar performance: physical guitar sweep crosses a suppressed attack boundary";
    // A hold whose strike ends where a hold of 960 ticks must.
    Builder held = two_chords();
    held.strum(0, 0, kCDown, 960).strum(0, 1920, kCUp, 3600);
    held.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);
    // An up strum at 1920 without its lowest string.
    Builder partial = two_chords();
    partial.strum(0, 0, kCDown, 1800).strum(0, 1920, {5, 4, 3, 2}, 3600);
    partial.strum(1, 3840, kGDown, 5700).strum(1, 5760, kGUp, 7600);

    struct Case {
        const char* name;
        GuitarScore score;
        std::string expected;
    };
    // An empty expectation means the score is accepted. The crossing cases differ in where the
    // sweep meets the control: a control starting at 30 cuts a strum that began at 0 and is still
    // moving, and one starting at 1919 makes the strum at 1920 a tick late. A strike has to begin
    // exactly on its control's start.
    const Case cases[] = {
        {"shot ends are free", with({comping(0, 960, kShot)}), ""},
        {"restrike ends are free", with({comping(0, 960, kRestrike)}), ""},
        {"silence and suppression strike nothing",
         with({comping(1800, 1920, kSilence), comping(2000, 3000, kSuppress)}), ""},
        {"other parts", with({{0, 960, kShot, InstructionPart::Bass}}),
         "guitar performance: a guitar score may only capture comping controls"},
        {"instruction past the length", with({comping(7000, 7681, kSilence)}),
         "guitar performance: instruction 0 has an empty, reversed, or out-of-bounds span"},
        {"not in start order", with({comping(1920, 2880, kShot), comping(0, 960, kShot)}),
         "guitar performance: guitar controls must be canonical"},
        {"strum reaching into an instruction", with({comping(30, 960, kSuppress)}), crosses},
        {"strum a tick into a hold", with({comping(1919, 2880, kHold)}), crosses},
        {"strum inside a suppression", with({comping(1900, 2880, kSuppress)}), crosses},
        {"continuation after a shot",
         with({comping(0, 960, kShot), comping(960, 1920, kHoldContinuation)}), continuation},
        {"continuation a tick after its hold",
         controlled({comping(0, 960, kHold), comping(961, 1920, kHoldContinuation)}, held),
         continuation},
        {"continuation first", with({comping(2000, 3000, kHoldContinuation)}), continuation},
        {"hold of 960 ticks", controlled({comping(0, 960, kHold)}, held), ""},
        {"missing strike", with({comping(100, 960, kShot)}),
         "guitar performance: guitar Hold/Shot is missing its exact physical strike"},
        {"partial strike", controlled({comping(1920, 2880, kShot)}, partial),
         "guitar performance: guitar instruction strike omits a physical chord string"},
        {"a partial strum needs no instruction", controlled({comping(0, 960, kShot)}, partial), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(verify_text(c.score), c.expected) << c.name;
}

TEST(GuitarControls, OnTheirOwn) {
    Builder b = two_chords();
    b.strum(0, 0, kCDown, 1800).strum(1, 3840, kGDown, 5700);
    GuitarScore score = controlled({comping(0, 960, kShot)}, b);
    EXPECT_TRUE(admit_guitar_controls(score).has_value());
    // No note has the key 999, so the gesture now points at nothing and the lookup must be
    // reported instead of followed.
    score.gestures[0].note_keys[0] = 999;
    const auto lost = admit_guitar_controls(score);
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().to_string(),
              "guitar performance: admitted guitar score lost a note, entry or role reference");
    // A score without instructions has nothing to obey.
    score.instructions.clear();
    // The gesture is still broken, which shows that the check returns early when there are no
    // instructions.
    EXPECT_TRUE(admit_guitar_controls(score).has_value());

    // Each item is an entry index and its tick; entry 1 is left out because it does not sound. The
    // lookup returns a position in this list, namely the first whose entry lies after the
    // gesture's. Entry 0 gives position 1, entry 2 gives 2, and the silent entry 1 also gives 1.
    // After entry 3 nothing follows.
    const std::vector<SoundingEntry> sounding{{0, 0}, {2, 3840}, {3, 5760}};
    GuitarGesture gesture;
    EXPECT_EQ(next_sounding_entry(sounding, gesture), 1u);
    gesture.entry_index = 2;
    EXPECT_EQ(next_sounding_entry(sounding, gesture), 2u);
    gesture.entry_index = 1;
    EXPECT_EQ(next_sounding_entry(sounding, gesture), 1u);
    gesture.entry_index = 3;
    EXPECT_EQ(next_sounding_entry(sounding, gesture), std::nullopt);
}

}  // namespace
}  // namespace arranger
