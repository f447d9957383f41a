/*
 * Pins the exact bytes, error messages and limits of saving and loading a performance with
 * GoogleTest. Fixed JSON texts come from small helpers, and `edit` changes one spot at a time so
 * that a case departs from a valid text by a known step. The first tests go through saving,
 * loading and checking with a profile; the reader tests call `decode_document` and
 * `decode_envelope`, which take no profile and so judge form and number width, not musical ranges.
 * The expected texts depend on member order and number notation, so a change to the written form
 * has to be made in the helpers too.
 */
#include "player/session/document_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace player;

// Only the role differs from the drums profile. The default documents of both profiles therefore
// differ in the role text alone, which lets one text helper serve both.
constexpr PlayerProfile kKeysProfile{kDrumsProfile.scenes, kDrumsProfile.opening_chart,
                                     kDrumsProfile.opening_bpm, Role::keys};

// The member order is the one the encoder writes, because whole texts are compared. Style, sound
// and variations are absent since a default take leaves them out. Floats keep a fraction (`1.0`),
// integers have none.
const std::string kDefaultTake =
    R"({"chart":"G | D/F# | Em C | D","bpm":106,"scene":0,"density":0.44,"effort":0.7,)"
    R"("hand":"natural","shaping":{"balance":0.5,"ring":1.0},"take":0})";

// Both takes are the same text, so an `edit` on a take member such as `"bpm":106` lands in the
// first take and leaves the second as it was.
std::string default_document_text(std::string_view role = "drums") {
    return R"({"version":1,"role":")" + std::string(role) + R"(","takes":[)" + kDefaultTake + "," +
           kDefaultTake + R"(],"alternate":false,"level":0.85,"follow":true})";
}

// `text` with the first `from` replaced by `to`.
std::string edit(std::string text, std::string_view from, std::string_view to) {
    // A missing `from` is reported and the text comes back unchanged. Without the check, a case
    // expecting "loaded" could pass on an unedited text after the default document changes.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Must stay equal, field by field, to `kInsertText`, because the envelope test compares the saved
// state with that text. Vendor and controller data are empty, which the checks accept.
InsertState valid_insert() {
    return InsertState{"0123456789abcdef0123456789abcdef", "Keys", "", false, "AAEC", ""};
}

const std::string kInsertText =
    R"({"uid":"0123456789abcdef0123456789abcdef","name":"Keys","vendor":"","bypassed":false,)"
    R"("componentBase64":"AAEC","controllerBase64":""})";

// The version is passed as text and spliced in as a bare number, so a case can ask for 3 without
// editing. The document goes in as a nested object, not as a quoted string.
std::string envelope_text(const std::string& document, std::string_view version = "2") {
    return R"({"version":)" + std::string(version) + R"(,"performance":)" + document +
           R"(,"insert":)" + kInsertText + "}";
}

// Success is turned into the word "loaded", so that accepted and refused inputs can share one
// column of expected messages in a table.
std::string load_error(std::string_view bytes, const PlayerProfile& profile) {
    const auto loaded = load_performance_file(bytes, profile);
    return loaded ? std::string("loaded") : loaded.error().to_string();
}

TEST(PerformanceFile, DefaultDocumentBytes) {
    const auto json = encode_document(new_document(kDrumsProfile), kDrumsProfile);
    ASSERT_TRUE(json) << json.error().to_string();
    EXPECT_EQ(*json, default_document_text());
    // The literal length is a second check that does not depend on the text helper: a change made
    // to both the encoder and the helper still shows up here.
    EXPECT_EQ(json->size(), 369u);
    // Without an insert state the file is the bare document.
    EXPECT_EQ(save_performance_file(new_document(kDrumsProfile), std::nullopt, kDrumsProfile),
              *json);
}

TEST(PerformanceFile, WritesEveryFormOfAMember) {
    Document doc = new_document(kKeysProfile);
    Settings& a = doc.takes[0];
    a.chart = "G\t|\nD\v|\r\fB\u266d";
    a.style = arranger::StyleKind::Funk;
    a.hand = HandPosition::third;
    a.sound.patch = ProgramDescriptor::factory("Pad \"A\" \\ B");
    // The regions overlap on beat 2, and the document still encodes. The second take number is
    // 2^32 - 1, the largest that 32 bits hold.
    a.variations = {Variation{{0, 4}, 2}, Variation{{2, 3}, 4294967295u}};
    Settings& b = doc.takes[1];
    ProgramDigest digest{};
    // Gives 0, 8, 16 and so on up to 31 * 8 = 248, so each of the 32 bytes is different and still
    // fits in eight bits. A swapped or dropped byte would change the text.
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 8);
    b.sound.patch = ProgramDescriptor::user(digest);
    b.sound.bypass = true;
    doc.level = 1.0f;
    doc.alternate = true;
    const auto json = encode_document(doc, kKeysProfile);
    ASSERT_TRUE(json) << json.error().to_string();

    // All six channels are written in full although they hold defaults. Once a sound is written at
    // all, here because of its patch, its kit comes with it.
    const std::string channels =
        R"({"channels":[{"db":0,"pan":0,"mute":false,"solo":false},)"
        R"({"db":0,"pan":0,"mute":false,"solo":false},{"db":0,"pan":0,"mute":false,"solo":false},)"
        R"({"db":0,"pan":0,"mute":false,"solo":false},{"db":0,"pan":0,"mute":false,"solo":false},)"
        R"({"db":0,"pan":0,"mute":false,"solo":false}]})";
    const std::string take_a =
        R"({"chart":"G\t|\nD\u000b|\r\fB)"
        "\u266d"
        R"(","bpm":106,"scene":0,"style":"funk",)"
        R"("density":0.44,"effort":0.7,"hand":"third","shaping":{"balance":0.5,"ring":1.0},)"
        R"("sound":{"patch":{"factory":"Pad \"A\" \\ B"},"bypass":false,"kit":)" +
        channels +
        R"(},"take":0,"variations":[{"beats":{"first":0,"end":4},"take":2},)"
        R"({"beats":{"first":2,"end":3},"take":4294967295}]})";
    std::string user = "[";
    // Builds the decimal array `[0,8,16,...,248]` from the digest itself, with a comma before
    // every element but the first.
    for (std::size_t i = 0; i < digest.size(); ++i) {
        user.append(i ? "," : "").append(std::to_string(digest[i]));
    }
    user += "]";
    const std::string take_b =
        R"({"chart":"G | D/F# | Em C | D","bpm":106,"scene":0,"density":0.44,"effort":0.7,)"
        R"("hand":"natural","shaping":{"balance":0.5,"ring":1.0},"sound":{"patch":{"user":)" +
        user + R"(},"bypass":true,"kit":)" + channels + R"(},"take":0})";
    EXPECT_EQ(*json, R"({"version":1,"role":"keys","takes":[)" + take_a + "," + take_b +
                         R"(],"alternate":true,"level":1.0,"follow":true})");

    // Drum channels write their signs.
    Document drums = new_document(kDrumsProfile);
    // Negative values in both signed fields show that the minus is kept. A search for this one
    // channel is enough, as the whole layout is compared above.
    drums.takes[0].sound.kit.channels[0] = Channel{-60, -100, true, false};
    const auto drum_json = encode_document(drums, kDrumsProfile);
    ASSERT_TRUE(drum_json);
    EXPECT_NE(drum_json->find(R"({"db":-60,"pan":-100,"mute":true,"solo":false})"),
              std::string::npos);
}

TEST(PerformanceFile, SaveAndOpenAreExactInverses) {
    Document doc = new_document(kKeysProfile);
    doc.takes[0].style = arranger::StyleKind::World;
    // Scene, take and style all move away from their defaults, so a member lost on the way through
    // the file makes the loaded document unequal. The region {1, 16} ends exactly at the 16 beats
    // of the default four-bar chart.
    doc.takes[0].scene = 2;
    doc.takes[0].take = 41;
    doc.takes[0].variations = {Variation{{1, 16}, 42}};
    doc.takes[0].sound.patch = ProgramDescriptor::factory("Caf\u00e9 Upright");
    doc.takes[1].sound.patch = ProgramDescriptor::user(ProgramDigest{1, 2, 3});
    doc.takes[1].hand = HandPosition::second;
    doc.follow = false;
    InsertState insert = valid_insert();
    insert.vendor = "Tarsel \u2013 Studio";
    insert.bypassed = true;
    insert.controller_base64 = "QUJDRA==";

    // Every float reads back to the same bits, tiny and signed zeros included.
    const float values[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            std::nextafter(std::numeric_limits<float>::min(), 0.0f),
                            1e-30f,
                            0.1f,
                            1.0f / 3.0f,
                            0.85f,
                            std::nextafter(1.0f, 0.0f),
                            1.0f};
    // The values go into three places: a plain take member, a nested shaping member and a document
    // member. They all lie from 0 to 1, so the checks made on saving let them through.
    for (const float v : values) {
        doc.takes[0].density = v;
        doc.takes[1].shaping.ring = v;
        doc.level = v;
        // Runs each value through both file forms: with an insert the result is an envelope,
        // without one it is the bare document. The keys profile is used for both because an insert
        // is refused with the drums profile.
        for (const auto& [profile, with_insert] :
             {std::pair{&kKeysProfile, true}, std::pair{&kKeysProfile, false}}) {
            const std::optional<InsertState> given =
                with_insert ? std::optional(insert) : std::nullopt;
            const auto bytes = save_performance_file(doc, given, *profile);
            ASSERT_TRUE(bytes) << v << ": " << bytes.error().to_string();
            const auto loaded = load_performance_file(*bytes, *profile);
            ASSERT_TRUE(loaded) << *bytes << ": " << loaded.error().to_string();
            EXPECT_EQ(loaded->document, doc);
            EXPECT_EQ(loaded->insert, given);
            // `==` treats -0.0 and 0.0 as equal, so the document comparison above cannot see a
            // lost sign. Comparing the bits does.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded->document.takes[0].density),
                      std::bit_cast<std::uint32_t>(v));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded->document.level),
                      std::bit_cast<std::uint32_t>(v));
            // Saving what was loaded must give the same bytes again. This also catches a lost sign
            // in `ring`, whose bits are not compared directly: `-0.0` would come back as `0.0`.
            EXPECT_EQ(save_performance_file(loaded->document, loaded->insert, *profile), *bytes);
        }
    }
    // The smallest subnormal is written in plain notation.
    doc.level = std::numeric_limits<float>::denorm_min();
    const auto json = encode_document(doc, kKeysProfile);
    ASSERT_TRUE(json);
    // The smallest subnormal is about 1.4e-45, and its shortest text that reads back is 1e-45: a 1
    // in the 45th decimal place, after 44 zeros. The comma in the search makes sure that no more
    // digits follow.
    EXPECT_NE(json->find(R"("level":0.)" + std::string(44, '0') + "1,"), std::string::npos);
    doc.level = -0.0f;
    EXPECT_NE(encode_document(doc, kKeysProfile).value().find(R"("level":-0.0,)"),
              std::string::npos);
}

TEST(PerformanceFile, EnvelopeForm) {
    const Document doc = new_document(kKeysProfile);
    const auto bytes = save_performance_file(doc, valid_insert(), kKeysProfile);
    ASSERT_TRUE(bytes);
    // The envelope carries version 2 while the document inside keeps its own version 1. The nested
    // document has the same bytes as a bare one.
    EXPECT_EQ(*bytes, envelope_text(default_document_text("keys")));
    const auto bare = save_performance_file(doc, std::nullopt, kKeysProfile);
    ASSERT_TRUE(bare);
    const auto loaded = load_performance_file(*bare, kKeysProfile);
    ASSERT_TRUE(loaded);
    // A bare document must load with no insert at all, which differs from an insert with empty
    // fields: saving it again has to give the bare form.
    EXPECT_FALSE(loaded->insert.has_value());
}

TEST(PerformanceFile, LoadMessages) {
    const std::string drums = default_document_text("drums");
    const std::string keys = default_document_text("keys");
    struct Case {
        const char* what;
        std::string bytes;
        const PlayerProfile* profile;
        std::string message;
    };
    // The messages show the order of checks. Broken form gives "Invalid performance file", then
    // the envelope version is judged before the role of its document, then document version, role
    // and level give "Incompatible performance", and only then come the takes and the insert. A
    // bare keys text under the drums profile counts as invalid, but the same text in an envelope
    // as incompatible. The number 1e999 reads as infinity and fails as a control, not as bad form.
    // Regions are half-open: with 16 beats, an end of 16 loads, 17 is outside, and {3, 3} is
    // empty.
    const Case cases[] = {
        {"bare document", drums, &kDrumsProfile, "loaded"},
        {"not JSON", "{", &kDrumsProfile, "Invalid performance file"},
        {"unknown top-level member", edit(drums, R"("follow":true)", R"("follow":true,"x":1)"),
         &kDrumsProfile, "Invalid performance file"},
        {"keys document, bare", keys, &kDrumsProfile, "Invalid performance file"},
        {"keys document, enveloped", envelope_text(keys), &kDrumsProfile,
         "Incompatible performance"},
        {"envelope version 3", envelope_text(keys, "3"), &kKeysProfile,
         "Incompatible performance file"},
        {"envelope version 3 around a document of another role", envelope_text(keys, "3"),
         &kDrumsProfile, "Incompatible performance file"},
        {"document version 2", envelope_text(edit(keys, R"("version":1)", R"("version":2)")),
         &kKeysProfile, "Incompatible performance"},
        {"level 1.5", envelope_text(edit(keys, "0.85", "1.5")), &kKeysProfile,
         "Incompatible performance"},
        {"bpm 300", envelope_text(edit(keys, "106", "300")), &kKeysProfile, "Invalid controls"},
        {"density 1e999", envelope_text(edit(keys, "0.44", "1e999")), &kKeysProfile,
         "Invalid controls"},
        {"empty bar", envelope_text(edit(keys, "Em C", "|")), &kKeysProfile,
         "Enter one to four chords per bar"},
        {"region end at the whole beats",
         envelope_text(edit(keys, R"("take":0})",
                            R"("take":0,"variations":[{"beats":{"first":0,"end":16},"take":1}]})")),
         &kKeysProfile, "loaded"},
        {"region one beat beyond",
         envelope_text(edit(keys, R"("take":0})",
                            R"("take":0,"variations":[{"beats":{"first":0,"end":17},"take":1}]})")),
         &kKeysProfile, "Region outside the chart"},
        {"empty region",
         envelope_text(edit(keys, R"("take":0})",
                            R"("take":0,"variations":[{"beats":{"first":3,"end":3},"take":1}]})")),
         &kKeysProfile, "Region outside the chart"},
        {"insert with the drums profile", envelope_text(drums), &kDrumsProfile,
         "Invalid processor data"},
        {"insert with an upper-case uid", edit(envelope_text(keys), "abcdef\",", "ABCDEF\","),
         &kKeysProfile, "Invalid processor data"},
        {"envelope of the keys profile", envelope_text(keys), &kKeysProfile, "loaded"},
        {"insert null", edit(envelope_text(keys), kInsertText, "null"), &kKeysProfile,
         "Invalid performance file"},
    };
    for (const Case& c : cases) EXPECT_EQ(load_error(c.bytes, *c.profile), c.message) << c.what;
}

// A document that breaks two rules reports the one checked first: the document's own
// fields, then take A (controls, chart, regions), then take B, then the insert state.
// (No valid document is too large to write, so its size never meets another failure.)
TEST(PerformanceFile, TheFirstFailedCheckIsTheMessage) {
    // Each of these helpers breaks one rule and leaves the rest of the take valid, so a row can
    // combine two of them and show which check comes first.
    const auto bpm_300 = [](Settings& s) { s.bpm = 300; };
    const auto empty_bar = [](Settings& s) { s.chart = "G | | C"; };
    // The default chart has 16 beats, so an end of 17 is one beat too far.
    const auto region_beyond = [](Settings& s) { s.variations = {Variation{{0, 17}, 1}}; };
    struct Case {
        const char* what;
        // A `std::function` is needed because the rows capture the helpers above by reference; a
        // capturing lambda does not convert to a function pointer.
        std::function<void(Document&)> change;
        bool insert;  // saved with an invalid insert state
        std::string message;
    };
    // Rows with two faults in one take fix the order controls, chart, regions. Rows with a fault
    // in each take show that take A is finished before take B starts: a bad region in A, its last
    // check, still wins over bad controls in B, its first.
    const Case cases[] = {
        {"wrong version and bad controls",
         [&](Document& d) {
             d.version = 2;
             bpm_300(d.takes[0]);
         },
         false, "Incompatible performance"},
        {"level NaN and a bad chart",
         [&](Document& d) {
             d.level = std::numeric_limits<float>::quiet_NaN();
             empty_bar(d.takes[0]);
         },
         false, "Incompatible performance"},
        {"bad controls and a bad chart in one take",
         [&](Document& d) {
             bpm_300(d.takes[0]);
             empty_bar(d.takes[0]);
         },
         false, "Invalid controls"},
        {"a bad chart and a region beyond it in one take",
         [&](Document& d) {
             empty_bar(d.takes[0]);
             region_beyond(d.takes[0]);
         },
         false, "Enter one to four chords per bar"},
        {"a region beyond take A and bad controls in take B",
         [&](Document& d) {
             region_beyond(d.takes[0]);
             bpm_300(d.takes[1]);
         },
         false, "Region outside the chart"},
        {"a bad chart in take A and bad controls in take B",
         [&](Document& d) {
             empty_bar(d.takes[0]);
             bpm_300(d.takes[1]);
         },
         false, "Enter one to four chords per bar"},
        {"bad controls and an invalid insert state", [&](Document& d) { bpm_300(d.takes[1]); },
         true, "Invalid controls"},
        {"a region beyond the chart and an invalid insert state",
         [&](Document& d) { region_beyond(d.takes[1]); }, true, "Region outside the chart"},
    };
    InsertState bad_insert = valid_insert();
    // Upper-case hexadecimal digits are enough to make the state invalid; the other fields stay
    // valid.
    bad_insert.uid = "0123456789ABCDEF0123456789ABCDEF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = new_document(kKeysProfile);
        c.change(doc);
        const std::optional<InsertState> insert =
            c.insert ? std::optional(bad_insert) : std::nullopt;
        // `check_document` never sees the insert, yet both calls must report the same message. In
        // the rows with an invalid insert this proves that saving checks the document first.
        const auto checked = check_document(doc, kKeysProfile);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().to_string(), c.message);
        const auto saved = save_performance_file(doc, insert, kKeysProfile);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().to_string(), c.message);
    }

    // An insert state of the drums program is refused only after the document passes.
    Document drums = new_document(kDrumsProfile);
    bpm_300(drums.takes[0]);
    // The insert is valid in itself, so only its use with the drums profile could be refused, and
    // the bad bpm has to be reported before that.
    const auto drums_saved = save_performance_file(drums, valid_insert(), kDrumsProfile);
    ASSERT_FALSE(drums_saved);
    EXPECT_EQ(drums_saved.error().to_string(), "Invalid controls");
}

TEST(PerformanceFile, FileSizeLimit) {
    // Trailing white space is allowed: pad an envelope to the limit exactly.
    std::string bytes = envelope_text(default_document_text("keys"));
    // Padding with spaces lands exactly on the limit, which is still accepted; the one byte added
    // next is refused. This needs the envelope to be shorter than the limit, as `resize` would
    // otherwise cut it.
    bytes.resize(kFileByteLimit, ' ');
    EXPECT_EQ(load_error(bytes, kKeysProfile), "loaded");
    bytes.push_back(' ');
    EXPECT_EQ(load_error(bytes, kKeysProfile), "File too large");

    // Saving: Base64 texts within the limit, but an envelope beyond it.
    InsertState big = valid_insert();
    // Four bytes below the limit keeps the text a whole number of Base64 groups of four. The
    // member names, braces and document around it take far more than four bytes, so the finished
    // envelope is too long.
    big.component_base64.assign(kFileByteLimit - 4, 'A');
    // Shows that the insert passes its own check, so the refusal below comes from the size of the
    // whole file.
    ASSERT_TRUE(check_insert_state(big, kFileByteLimit));
    const auto saved = save_performance_file(new_document(kKeysProfile), big, kKeysProfile);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().to_string(), "File too large");
}

TEST(PerformanceFile, LargestDocumentStaysWithinTheDocumentLimit) {
    // The widest valid take: every chart byte escaped six wide, sixteen
    // regions with the longest numbers, a patch name of escaped quotes.
    Document doc = new_document(kKeysProfile);
    for (Settings& take : doc.takes) {
        take.chart = std::string("C").append(kMaxChartBytes - 1, '\v');
        take.style = arranger::StyleKind::ContemporaryRnB;
        // The largest subnormal, just under 1.18e-38, is long in plain notation: 37 zeros after
        // the point and then its digits.
        take.density = std::nextafter(std::numeric_limits<float>::min(), 0.0f);
        take.effort = take.density;
        take.shaping = {take.density, take.density};
        // Each quote is written as two bytes, so the 128-byte name takes 256 in the file.
        take.sound.patch = ProgramDescriptor::factory(std::string(128, '"'));
        take.sound.bypass = true;
        take.take = 4294967295u;
        // The chart has a single bar of four beats, so {0, 4} is the widest region that fits.
        // Sixteen equal regions are accepted.
        take.variations.assign(16, Variation{{0, 4}, 4294967295u});
    }
    const auto json = encode_file_document(doc, std::nullopt, kKeysProfile);
    ASSERT_TRUE(json) << json.error().to_string();
    // This is what lets saving treat the document limit as out of reach for valid documents.
    // Raising a limit on charts, names or regions, or lengthening a member name, may call for a
    // larger document limit.
    EXPECT_LT(json->size(), kDocumentByteLimit);
}

TEST(PerformanceFile, InsertStateChecks) {
    struct Case {
        const char* what;
        // A plain function pointer is enough here, because none of the rows capture anything.
        void (*edit)(InsertState&);
        bool valid;
    };
    // Lengths count bytes, with 256 still allowed. A name must hold something besides white space,
    // and U+3000 counts as white space; a vendor may be empty. Control characters are refused,
    // U+0085 and DEL included. Base64 must be canonical, so the bits that padding leaves unused
    // have to be zero: before one pad the last character has two such bits, so I (8, 001000)
    // passes and J (9, 001001) fails; before two pads it has four, so Q (16, 010000) passes and R
    // (17, 010001) fails.
    const Case cases[] = {
        {"valid", [](InsertState&) {}, true},
        {"upper-case uid", [](InsertState& s) { s.uid = "0123456789ABCDEF0123456789abcdef"; },
         false},
        {"31-digit uid", [](InsertState& s) { s.uid.pop_back(); }, false},
        {"blank name", [](InsertState& s) { s.name = " \u3000"; }, false},
        {"name with a tab", [](InsertState& s) { s.name = "Keys\t2"; }, false},
        {"name with U+0085", [](InsertState& s) { s.name = "Keys\u0085"; }, false},
        {"name with DEL", [](InsertState& s) { s.name = "Keys\x7f"; }, false},
        {"name not UTF-8", [](InsertState& s) { s.name = "Keys\xff"; }, false},
        {"256-byte name", [](InsertState& s) { s.name.assign(256, 'k'); }, true},
        {"257-byte name", [](InsertState& s) { s.name.assign(257, 'k'); }, false},
        {"257-byte vendor", [](InsertState& s) { s.vendor.assign(257, 'v'); }, false},
        {"vendor with a line break", [](InsertState& s) { s.vendor = "a\nb"; }, false},
        {"empty Base64", [](InsertState& s) { s.component_base64.clear(); }, true},
        {"padded Base64", [](InsertState& s) { s.controller_base64 = "QUI="; }, true},
        {"unpadded Base64", [](InsertState& s) { s.controller_base64 = "QUI"; }, false},
        {"unused bits set", [](InsertState& s) { s.controller_base64 = "QUJ="; }, false},
        {"unused bits set, two pads", [](InsertState& s) { s.controller_base64 = "QR=="; }, false},
        {"two pads", [](InsertState& s) { s.controller_base64 = "QQ=="; }, true},
        {"three pads", [](InsertState& s) { s.controller_base64 = "Q==="; }, false},
        {"pad inside", [](InsertState& s) { s.controller_base64 = "QQ==QUJD"; }, false},
        {"line break", [](InsertState& s) { s.controller_base64 = "QUJD\nQUJD"; }, false},
        {"URL alphabet", [](InsertState& s) { s.controller_base64 = "QU-_"; }, false},
    };
    for (const Case& c : cases) {
        InsertState s = valid_insert();
        c.edit(s);
        EXPECT_EQ(check_insert_state(s, kFileByteLimit), c.valid) << c.what;
    }
    InsertState s = valid_insert();
    s.component_base64 = "AAAA";
    s.controller_base64 = "AAAA";
    // The limit covers both texts together: 4 + 4 characters fit into 8 but not into 7, although
    // each text alone is well below.
    EXPECT_TRUE(check_insert_state(s, 8));
    EXPECT_FALSE(check_insert_state(s, 7));
}

// ---------------------------------------------------------------- reader

TEST(PerformanceFileReader, StrictRules) {
    const std::string doc = default_document_text();
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // Unknown members are skipped in a take or in shaping but refused in a sound, and a repeated
    // name is refused even when unknown. Shaping, sound and style may be absent, but only style
    // may be null. Named values may be a string or an object with one null member. Integer members
    // take no fraction or exponent and must fit their width: scene 255 reads, though a profile may
    // still refuse it. In the white-space row, `substr(13)` drops the 13 characters of
    // `{"version":1,`, which the new opening replaces.
    const Case cases[] = {
        {"as written", doc, true},
        {"white space between tokens",
         std::string("\n\t {\"version\" : 1 ,\r\n").append(doc.substr(13)).append(" \n"), true},
        {"members in any order",
         edit(doc, R"({"version":1,"role":"drums",)", R"({"role":"drums","version":1,)"), true},
        {"trailing text", doc + "x", false},
        {"second value", doc + "{}", false},
        {"byte-order mark", std::string("\xEF\xBB\xBF").append(doc), false},
        {"NUL after the value", doc + std::string(1, '\0'), false},
        {"NUL and text after the value", doc + std::string(1, '\0') + "x", false},
        {"duplicate member", edit(doc, R"("follow":true)", R"("follow":true,"follow":true)"),
         false},
        {"duplicate in a take", edit(doc, R"("bpm":106,)", R"("bpm":106,"bpm":106,)"), false},
        {"duplicate unknown member in a take",
         edit(doc, R"("bpm":106,)", R"("bpm":106,"x":1,"x":1,)"), false},
        {"unknown member in a take", edit(doc, R"("bpm":106,)", R"("bpm":106,"x":{"y":[1e999]},)"),
         true},
        {"unknown member in shaping", edit(doc, R"("ring":1.0)", R"("ring":1.0,"x":null)"), true},
        {"unknown member in a sound",
         edit(doc, R"("take":0})", R"("sound":{"bypass":true,"x":1},"take":0})"), false},
        {"missing required take member", edit(doc, R"("scene":0,)", ""), false},
        {"missing document member", edit(doc, R"(,"follow":true)", ""), false},
        {"one take", edit(doc, "," + kDefaultTake + "]", "]"), false},
        {"three takes", edit(doc, kDefaultTake + "]", kDefaultTake + "," + kDefaultTake + "]"),
         false},
        {"array form of an object", edit(doc, R"({"balance":0.5,"ring":1.0})", "[0.5,1.0]"), false},
        {"shaping without ring", edit(doc, R"({"balance":0.5,"ring":1.0})", R"({"balance":0.5})"),
         false},
        {"no shaping", edit(doc, R"("shaping":{"balance":0.5,"ring":1.0},)", ""), true},
        {"bpm written with a fraction", edit(doc, "106", "106.0"), false},
        {"bpm with an exponent", edit(doc, "106", "1.06e2"), false},
        {"bpm beyond 16 bits", edit(doc, "106", "65536"), false},
        {"negative scene", edit(doc, R"("scene":0)", R"("scene":-1)"), false},
        {"scene 255 reads", edit(doc, R"("scene":0)", R"("scene":255)"), true},
        {"level as an integer", edit(doc, "0.85", "1"), true},
        {"level as a string", edit(doc, "0.85", "\"0.85\""), false},
        {"role in object form", edit(doc, R"("drums")", R"({"drums":null})"), true},
        {"role object with a value", edit(doc, R"("drums")", R"({"drums":1})"), false},
        {"role object with two names", edit(doc, R"("drums")", R"({"drums":null,"keys":null})"),
         false},
        {"empty role object", edit(doc, R"("drums")", "{}"), false},
        {"unknown role", edit(doc, R"("drums")", R"("Drums")"), false},
        {"hand in object form", edit(doc, R"("natural")", R"({"second":null})"), true},
        {"style by name", edit(doc, R"("scene":0,)", R"("scene":0,"style":"bossa_nova",)"), true},
        {"style in object form", edit(doc, R"("scene":0,)", R"("scene":0,"style":{"world":null},)"),
         true},
        {"style null", edit(doc, R"("scene":0,)", R"("scene":0,"style":null,)"), true},
        {"style by registry id", edit(doc, R"("scene":0,)", R"("scene":0,"style":"bossa-nova",)"),
         false},
        {"hand null", edit(doc, R"("natural")", "null"), false},
        {"sound null", edit(doc, R"("take":0})", R"("sound":null,"take":0})"), false},
        {"empty sound", edit(doc, R"("take":0})", R"("sound":{},"take":0})"), true},
        {"direct patch in object form",
         edit(doc, R"("take":0})", R"("sound":{"patch":{"direct":null}},"take":0})"), true},
        {"bypass as an object",
         edit(doc, R"("take":0})",
              R"("sound":{"bypass":{"channels":[{},{},{},{},{},{}]}},"take":0})"),
         false},
        {"factory patch as a string",
         edit(doc, R"("take":0})", R"("sound":{"patch":"factory"},"take":0})"), false},
        {"patch with two members",
         edit(doc, R"("take":0})", R"("sound":{"patch":{"direct":null,"factory":"A"}},"take":0})"),
         false},
        {"five channels",
         edit(doc, R"("take":0})", R"("sound":{"kit":{"channels":[{},{},{},{},{}]}},"take":0})"),
         false},
        {"six channels",
         edit(doc, R"("take":0})", R"("sound":{"kit":{"channels":[{},{},{},{},{},{}]}},"take":0})"),
         true},
        {"db beyond 8 bits",
         edit(doc, R"("take":0})",
              R"("sound":{"kit":{"channels":[{"db":-129},{},{},{},{},{}]}},"take":0})"),
         false},
        {"variation without take",
         edit(doc, R"("take":0})", R"("take":0,"variations":[{"beats":{"first":0,"end":1}}])"),
         false},
        {"variations null", edit(doc, R"("take":0})", R"("take":0,"variations":null})"), false},
        {"take beyond 32 bits", edit(doc, R"("take":0})", R"("take":4294967296})"), false},
        {"invalid UTF-8 in the chart", edit(doc, "Em C", "Em\xff"), false},
        {"a lone surrogate escape", edit(doc, "Em C", "Em\\ud800"), false},
        {"a comment", edit(doc, R"("bpm":106,)", R"("bpm":106,/* c */)"), false},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_document(c.text);
        // The detail is added only when decoding failed, since an accepted text has no error to
        // read.
        EXPECT_EQ(decoded.has_value(), c.accepted)
            << c.what << (decoded ? "" : ": " + decoded.error().detail);
    }
    // Each envelope member takes only its own kind of value.
    const std::string envelope = envelope_text(doc);
    // A drums document with an insert decodes here because no profile is involved. Its refusal in
    // the load test comes from a later check.
    EXPECT_TRUE(decode_envelope(envelope));
    EXPECT_FALSE(
        decode_envelope(edit(envelope, R"({"version":2,)", R"({"version":)" + kInsertText + ",")));
    // The user digest must have exactly 32 bytes.
    std::string digest31 = "[";
    for (int i = 0; i < 31; ++i) digest31 += (i ? ",0" : "0");
    // Has to be built before the closing bracket is added to `digest31` below; afterwards the
    // extra element would land behind the bracket.
    const std::string digest32 = digest31 + ",0]";
    digest31 += "]";
    const auto with_digest = [&](const std::string& digest) {
        return edit(doc, R"("take":0})",
                    R"("sound":{"patch":{"user":)" + digest + R"(}},"take":0})");
    };
    EXPECT_FALSE(decode_document(with_digest(digest31)));
    // Three near misses around the valid form: 31 elements, 33 elements, and 32 with a first value
    // of 256, one more than a byte holds. With 255 the same text reads.
    EXPECT_FALSE(decode_document(with_digest(edit(digest32, "]", ",0]"))));
    EXPECT_FALSE(decode_document(with_digest(edit(digest32, "[0", "[256"))));
    const auto user = decode_document(with_digest(edit(digest32, "[0", "[255")));
    ASSERT_TRUE(user);
    // The remaining 31 bytes of the expected digest are zero, as in the text.
    EXPECT_EQ(user->takes[0].sound.patch, ProgramDescriptor::user(ProgramDigest{255}));
}

TEST(PerformanceFileReader, ReadsMembersIntoTheirValues) {
    const std::string doc = default_document_text();
    // The inner edit puts the role in object form, the middle one changes the first take, and the
    // outer one makes the level an integer token. The nested unknown member stands before density,
    // so the reader has to skip it whole to find the members after it.
    const auto read =
        decode_document(edit(edit(edit(doc, R"("drums")", R"({"drums":null})"), R"("scene":0,)",
                                  R"("scene":1,"style":{"world":null},"unknown":[1,{"a":2}],)"),
                             "0.85", "1"));
    ASSERT_TRUE(read) << read.error().detail;
    EXPECT_EQ(read->role, Role::drums);
    EXPECT_EQ(read->level, 1.0f);
    EXPECT_EQ(read->takes[0].scene, 1);
    EXPECT_EQ(read->takes[0].style, arranger::StyleKind::World);
    // The second take was not edited, so its style stays empty: nothing carries over from the take
    // read before it.
    EXPECT_EQ(read->takes[1].style, std::nullopt);

    // Without shaping or sound: their defaults.
    const auto bare = decode_document(edit(doc, R"("shaping":{"balance":0.5,"ring":1.0},)", ""));
    ASSERT_TRUE(bare);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(bare->takes[0].shaping, (Shaping{0.5f, 1.0f}));
    EXPECT_TRUE(sound_is_default(bare->takes[0].sound));

    const auto channel = decode_document(edit(
        doc, R"("take":0})",
        R"("sound":{"kit":{"channels":[{},{"pan":-100,"solo":true},{},{},{},{"db":12}]}},"take":0})"));
    ASSERT_TRUE(channel) << channel.error().detail;
    // Channel members missing from the text become 0 or false one by one; an empty object is a
    // valid default channel. Position in the array decides the channel, so `db` 12 belongs to the
    // sixth.
    EXPECT_EQ(channel->takes[0].sound.kit.channels[1], (Channel{0, -100, false, true}));
    EXPECT_EQ(channel->takes[0].sound.kit.channels[5], (Channel{12, 0, false, false}));
    EXPECT_EQ(channel->takes[0].sound.patch, ProgramDescriptor::direct());
}

TEST(PerformanceFileReader, FloatsAreRoundedOnceIntoThirtyTwoBits) {
    const std::string doc = default_document_text();
    const auto density = [&](std::string_view token) {
        const auto read = decode_document(edit(doc, "0.44", token));
        EXPECT_TRUE(read) << token;
        // NaN equals nothing, itself included, so after a failed read the comparison in the caller
        // fails as well instead of matching by chance.
        return read ? read->takes[0].density : std::numeric_limits<float>::quiet_NaN();
    };
    // Halfway between two floats as a double rounds the wrong way twice:
    // 1 + 2^-24 + 2^-60 must round up to 1 + 2^-23.
    EXPECT_EQ(density("1.00000005960464477550"), std::nextafter(1.0f, 2.0f));
    // Overflow gives a signed infinity instead of a read error, leaving the refusal to the range
    // check, which reports "Invalid controls". The value 1e39 matters apart from 1e999: it fits a
    // double but not a float, whose largest value is about 3.4e38.
    EXPECT_EQ(density("1e999"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(density("-1e999"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(density("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(density("1e-999"), 0.0f);
    // A value too small for a float becomes zero but keeps its sign.
    EXPECT_TRUE(std::signbit(density("-1e-50")));
    EXPECT_EQ(density("1.4e-45"), std::numeric_limits<float>::denorm_min());
    // This is 2^64 - 1, the largest unsigned 64-bit integer; as a float it rounds to 2^64.
    EXPECT_EQ(density("18446744073709551615"), 18446744073709551615.0f);
    EXPECT_EQ(density("-7"), -7.0f);
    // An integer has no negative zero, so reading this token as an integer first would lose the
    // sign.
    EXPECT_TRUE(std::signbit(density("-0")));
    EXPECT_FALSE(std::signbit(density("0")));
    // A number beyond a double in an unknown member is skipped like any other.
    EXPECT_TRUE(decode_document(edit(doc, R"("bpm":106,)", R"("bpm":106,"x":-1e99999,)")));
    // A 1 with 400 zeros is an integer token beyond the largest double, about 1.8e308. Without a
    // fraction or exponent it may take another path through a parser than 1e999 does.
    EXPECT_TRUE(decode_document(
        edit(doc, R"("bpm":106,)", R"("bpm":106,"x":1)" + std::string(400, '0') + ",")));
    // ... but not in an integer member, nor in a string.
    EXPECT_FALSE(decode_document(edit(doc, "106", "1e999")));
    // The same characters inside a string are chart text and must come back unchanged. The decoder
    // does not judge whether they are a chord.
    const auto chart = decode_document(edit(doc, "Em C", "Em C 1e999"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->takes[0].chart, "G | D/F# | Em C 1e999 | D");
}

TEST(PerformanceFileReader, NestingDepthIsBounded) {
    // The unknown member's value starts at depth 4 (document, takes, take).
    const std::string doc = default_document_text();
    const auto nested = [&](std::size_t arrays) {
        return edit(
            doc, R"("bpm":106,)",
            R"("bpm":106,"x":)" + std::string(arrays, '[') + std::string(arrays, ']') + ",");
    };
    // Three levels are open before the value, so `kJsonDepthLimit - 3` arrays reach the limit
    // exactly and one more goes beyond it.
    EXPECT_TRUE(decode_document(nested(kJsonDepthLimit - 3)));
    const auto deep = decode_document(nested(kJsonDepthLimit - 2));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().to_string(), "Invalid performance file");
    // A hostile depth is refused without trouble.
    EXPECT_FALSE(decode_document(std::string(1 << 20, '[') + std::string(1 << 20, ']')));
    // Goes through the full load path. The message also shows that the depth is what stops it,
    // since a text over the size limit would give "File too large".
    EXPECT_EQ(load_error(nested(100000), kDrumsProfile), "Invalid performance file");
}

}  // namespace
