// The probe child's reply documents: compact writing in member order and
// strict reading; and turning a reply into descriptors.
#include "vst3_host/discovery/reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vst3_host/discovery/scanner.hpp"

namespace vst3_host {
namespace {

// 32 hex digits; the tests below derive a too short and an upper-case variant from it.
const std::string kUid = "00112233445566778899aabbccddeeff";

// The quotes in the name make each written reply depend on correct escaping.
FactoryClass keys_class() {
    return FactoryClass{kUid, "Keys \"Grand\"", "Tarsel", "1.0", "Instrument|Piano", "tarsel.keys"};
}

TEST(ReplyWriting, IsCompactInMemberOrder) {
    Reply reply;
    FactoryClass plain = keys_class();
    plain.name = "Tab\tLine\nSlash\\\x01\xc3\xa9";
    plain.tarsel_product_id.reset();
    reply.result = std::vector<FactoryClass>{keys_class(), plain};
    // The two UTF-8 bytes sit in an ordinary literal between the raw ones, because a raw literal
    // would keep \xc3 as four characters.
    EXPECT_EQ(write_reply(reply),
              R"({"version":1,"result":{"Ok":[{"uid":"00112233445566778899aabbccddeeff",)"
              R"("name":"Keys \"Grand\"","vendor":"Tarsel","version":"1.0",)"
              R"("sub_categories":"Instrument|Piano","tarsel_product_id":"tarsel.keys"},)"
              R"({"uid":"00112233445566778899aabbccddeeff","name":"Tab\tLine\nSlash\\\u0001)"
              "\xc3\xa9"
              R"(","vendor":"Tarsel","version":"1.0","sub_categories":"Instrument|Piano",)"
              R"("tarsel_product_id":null}]}})");

    Reply failed;
    failed.result = std::unexpected(std::string("no \"factory\""));
    EXPECT_EQ(write_reply(failed), R"({"version":1,"result":{"Err":"no \"factory\""}})");
}

// Unlike a class's missing product id, an empty category is left out altogether. The second index
// is the largest 64-bit value and must be written digit for digit, which a detour through a double
// would round.
TEST(ReplyWriting, PresetsOmitAnEmptyCategory) {
    PresetsReply reply;
    reply.result = PresetListing{
        {{"Init", "User", 0, -3, true}, {"Bass", "", 18446744073709551615u, 7, false}}};
    EXPECT_EQ(write_presets_reply(reply),
              R"({"version":1,"result":{"Ok":{"presets":[)"
              R"({"index":0,"listId":-3,"name":"Init","category":"User","isUser":true},)"
              R"({"index":18446744073709551615,"listId":7,"name":"Bass","isUser":false}]}}})");
    // An empty listing still writes its array, so that "no presets" differs from a missing member.
    PresetsReply empty;
    empty.result = PresetListing{};
    EXPECT_EQ(write_presets_reply(empty), R"({"version":1,"result":{"Ok":{"presets":[]}}})");
}

TEST(ReplyReading, ReadsWhatIsWrittenAndMembersInAnyOrder) {
    Reply reply;
    reply.result = std::vector<FactoryClass>{keys_class()};
    const auto back = read_reply(write_reply(reply));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, reply);

    // Members come in another order, with the version last and white space around the document.
    // The product id is null in the first class and absent in the second; both forms are accepted.
    const auto shuffled = read_reply(
        " {\"result\" : "
        "{\"Ok\":[{\"tarsel_product_id\":null,\"sub_categories\":\"\",\"version\":\"\","
        "\"vendor\":\"V\",\"name\":\"N\",\"uid\":\"" +
        kUid + "\"}, {\"uid\":\"" + kUid +
        "\",\"name\":\"M\",\"vendor\":\"\",\"version\":\"\",\"sub_categories\":\"\"}]},"
        "\"version\":1}\n\t ");
    ASSERT_TRUE(shuffled.has_value()) << shuffled.error();
    ASSERT_TRUE(shuffled->result.has_value());
    ASSERT_EQ(shuffled->result->size(), 2u);
    EXPECT_EQ((*shuffled->result)[0].name, "N");
    EXPECT_EQ((*shuffled->result)[1].tarsel_product_id, std::nullopt);  // absent: none

    // Uses the lowest 32-bit list id, and an empty category, which is omitted in writing and has
    // to come back as an empty string.
    PresetsReply presets;
    presets.result =
        PresetListing{{{"Init", "User", 4, -2147483648, true}, {"B", "", 0, 1, false}}};
    const auto presets_back = read_presets_reply(write_presets_reply(presets));
    ASSERT_TRUE(presets_back.has_value()) << presets_back.error();
    EXPECT_EQ(*presets_back, presets);

    // Reading accepts any version within 0..255; refusing an unsupported one is left to
    // parse_probe_reply.
    const auto err = read_reply(R"({"version":3,"result":{"Err":"bad"}})");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->version, 3);
    EXPECT_EQ(err->result, std::unexpected(std::string("bad")));
}

// Messages are compared whole, position included. The column is that of the last character of the
// offending token: in the first case the key "extra" fills columns 33 to 39, so 39 is reported.
// For a missing member it is the closing brace of the object that lacks it.
TEST(ReplyReading, RefusesWhatTheRulesDoNotAllow) {
    // A complete class; one case cuts off its closing brace and appends a second name to get a
    // duplicate deep inside the document.
    const std::string cls = R"({"uid":"00112233445566778899aabbccddeeff","name":"N","vendor":"V",)"
                            R"("version":"1","sub_categories":"S"})";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {R"({"version":1,"result":{"Ok":[]},"extra":0})",
         "unknown member \"extra\" at line 1 column 39"},
        {R"({"version":1,"version":1,"result":{"Ok":[]}})",
         "duplicate member \"version\" at line 1 column 22"},
        {R"({"version":1.0,"result":{"Ok":[]}})",
         "invalid type: a floating-point number, expected an integer 0..255 at line 1 column 14"},
        {R"({"version":"1","result":{"Ok":[]}})",
         "invalid type: a string, expected an integer 0..255 at line 1 column 14"},
        {R"({"version":256,"result":{"Ok":[]}})",
         "version out of range 0..255 at line 1 column 14"},
        {R"({"version":-1,"result":{"Ok":[]}})", "version out of range 0..255 at line 1 column 13"},
        {R"({"result":{"Ok":[]}})", "missing member \"version\" at line 1 column 20"},
        {R"({"version":1})", "missing member \"result\" at line 1 column 13"},
        {R"({"version":1,"result":"Ok"})",
         "invalid type: a string, expected an object at line 1 column 26"},
        {R"({"version":1,"result":{}})",
         "the result holds no member, expected \"Ok\" or \"Err\" at line 1 column 24"},
        {R"({"version":1,"result":{"Ok":[],"Err":"x"}})",
         "the result holds more than one member at line 1 column 36"},
        {R"({"version":1,"result":{"Fine":[]}})",
         "unknown result \"Fine\", expected \"Ok\" or \"Err\" at line 1 column 29"},
        {R"({"version":1,"result":{"Ok":{}}})",
         "invalid type: an object, expected an array at line 1 column 29"},
        {R"({"version":1,"result":{"Err":7}})",
         "invalid type: an integer, expected a string at line 1 column 30"},
        {R"({"version":1,"result":{"Ok":[]}} x)",
         "syntax error while parsing value - invalid literal; last read: '\"Ok\":[]}} x'; expected "
         "end of input at line 1 column 34"},
        {"{\"version\":1,\n\"result\":{\"Ok\":[{\"uid\":\"00112233445566778899aabbccddeeff\","
         "\"vendor\":\"V\",\"version\":\"1\",\"sub_categories\":\"S\"}]}}",
         "missing member \"name\" at line 2 column 106"},
        {R"({"version":1,"result":{"Ok":[{"uid":1}]}})",
         "invalid type: an integer, expected a string at line 1 column 37"},
        {R"({"version":1,"result":{"Ok":[)" + cls.substr(0, cls.size() - 1) + R"(,"name":"M"}]}})",
         "duplicate member \"name\" at line 1 column 136"},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal at line 1 column 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = read_reply(c.text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
}

// The index may not be negative, the list id must fit 32 signed bits (2147483648 is one too many),
// and 0 does not stand for false.
TEST(ReplyReading, PresetEntriesAreReadStrictly) {
    struct Case {
        std::string entry;
        std::string error;
    };
    const Case cases[] = {
        {R"({"index":-1,"listId":1,"name":"A","isUser":false})", "index out of range"},
        {R"({"index":0,"listId":2147483648,"name":"A","isUser":false})", "listId out of range"},
        {R"({"index":0,"listId":1,"name":"A","isUser":0})",
         "invalid type: an integer, expected a boolean"},
        {R"({"index":0,"listId":1,"name":"A"})", "missing member \"isUser\""},
        {R"({"index":0,"listId":1,"name":"A","isUser":true,"user":true})",
         "unknown member \"user\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto read =
            read_presets_reply(R"({"version":1,"result":{"Ok":{"presets":[)" + c.entry + "]}}}");
        ASSERT_FALSE(read.has_value());
        // Only the start is compared, because the position that follows depends on the length of
        // the text wrapped around the entry.
        EXPECT_EQ(read.error().substr(0, c.error.size()), c.error);
    }
}

// The bundle and module paths come from the caller and the category is filled in; none of the
// three is in the reply.
TEST(ProbeReply, BecomesDescriptorsOfTheBundle) {
    Reply reply;
    FactoryClass upper = keys_class();
    upper.uid = "00112233445566778899AABBCCDDEEFF";
    upper.tarsel_product_id.reset();
    reply.result = std::vector<FactoryClass>{keys_class(), upper};
    const auto classes = parse_probe_reply(write_reply(reply), "/p/Keys.vst3", "/p/Keys.so");
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->size(), 2u);
    const ClassDescriptor expected{kUid,           "Keys \"Grand\"",     "Tarsel",
                                   "1.0",          "Audio Module Class", "Instrument|Piano",
                                   "/p/Keys.vst3", "/p/Keys.so",         "tarsel.keys"};
    EXPECT_EQ((*classes)[0], expected);
    // Upper-case digits are valid, and the text is kept without folding its case, so comparing
    // such ids as plain strings would tell the two classes apart.
    EXPECT_EQ((*classes)[1].uid, "00112233445566778899AABBCCDDEEFF");  // as received
    EXPECT_EQ((*classes)[1].product_id, std::nullopt);
}

// A single bad class refuses the whole reply, even after a good one. An Err sent by the child gets
// a prefix of its own, so a failure reported by the child can be told from a malformed reply.
TEST(ProbeReply, ErrorsNameTheirCause) {
    Reply reply;
    FactoryClass short_uid = keys_class();
    // Dropping the first digit leaves 31, one short of a valid id.
    short_uid.uid = kUid.substr(1);
    reply.result = std::vector<FactoryClass>{keys_class(), short_uid};
    struct Case {
        std::string bytes;
        std::string error;
    };
    Reply too_many;
    too_many.result = std::vector<FactoryClass>(4097, keys_class());
    // A copy of the oversized reply with only its last class spoiled; the count error must win
    // over the id error.
    Reply too_many_with_a_bad_uid = too_many;
    too_many_with_a_bad_uid.result->back() = short_uid;
    // 4096 classes is the largest accepted count, so 4097 above and 4096 here stand on either side
    // of the limit.
    Reply at_limit;
    at_limit.result = std::vector<FactoryClass>(4096, keys_class());
    // The version 0 case carries an Err, yet the version is what gets reported: a result is not
    // interpreted before its version is known to be supported.
    const Case cases[] = {
        {write_reply(reply),
         "invalid VST3 scanner reply: invalid VST3 UID string: " + kUid.substr(1)},
        {R"({"version":2,"result":{"Ok":[]}})",
         "invalid VST3 scanner reply: unsupported version 2"},
        {R"({"version":0,"result":{"Err":"x"}})",
         "invalid VST3 scanner reply: unsupported version 0"},
        {R"({"version":1,"result":{"Err":"no factory"}})",
         "VST3 factory inspection failed: no factory"},
        {write_reply(too_many), "invalid VST3 scanner reply: too many classes"},
        {R"({"version":1,"result":{"Ok":[]},"x":1})",
         "invalid VST3 scanner reply: unknown member \"x\" at line 1 column 35"},
        // Where two rules are broken, the one checked first is reported: reading, then the
        // version, then the count of classes, then each class.
        {R"({"version":2,"result":{"Ok":[]},"x":1})",
         "invalid VST3 scanner reply: unknown member \"x\" at line 1 column 35"},
        {write_reply(too_many_with_a_bad_uid), "invalid VST3 scanner reply: too many classes"},
    };
    for (const Case& c : cases) {
        const auto classes = parse_probe_reply(c.bytes, "/b", "/m");
        ASSERT_FALSE(classes.has_value());
        EXPECT_EQ(classes.error().to_string(), c.error);
    }
    const auto accepted = parse_probe_reply(write_reply(at_limit), "/b", "/m");
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->size(), 4096u);
}

}  // namespace
}  // namespace vst3_host
