/*
 * Checks how class descriptors are read and matched: UIDs are written as 32 lower-case hex digits
 * and parsed back, the sub-category text decides between instrument and effect, and lookup
 * compares parsed UIDs rather than their text. The UID and lookup tests share one UID in two
 * forms, kCid and kCidText, which must be changed together.
 */
#include "vst3_host/model/descriptor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst3_host {
namespace {

// The four words give the text's digits in order, so 0x000FAB12 becomes "000fab12". The zeros at
// the front and inside bytes such as 02 catch a writer that drops padding.
const vst3::Uid kCid = vst3::uid_from_words(0x000FAB12, 0x3456789A, 0xBCDEF001, 0x02030405);
constexpr const char* kCidText = "000fab123456789abcdef00102030405";

TEST(UidText, WritesEveryByteAsTwoLowerCaseDigits) {
    EXPECT_EQ(uid_to_text(kCid), kCidText);
    const vst3::Uid all_ff = vst3::uid_from_words(~0u, ~0u, ~0u, ~0u);
    EXPECT_EQ(uid_to_text(all_ff), std::string(32, 'f'));
    EXPECT_EQ(uid_to_text(vst3::Uid{}), std::string(32, '0'));
}

TEST(UidText, ParsesTrimmedTextInEitherCase) {
    // The space to trim includes U+3000 and U+00A0, which take several bytes in UTF-8, so testing
    // single bytes for ASCII space is not enough.
    for (const std::string& text :
         {std::string(kCidText), std::string("  ") + kCidText + "  ", std::string(kCidText) + "\n",
          std::string("\u3000") + kCidText + "\u00a0",
          std::string("000FAB123456789ABCDEF00102030405"),
          std::string("\t000Fab123456789aBcDeF00102030405\r\n")}) {
        SCOPED_TRACE(text);
        const auto parsed = parse_uid_text(text);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().to_string();
        EXPECT_EQ(*parsed, kCid);
    }
}

TEST(UidText, RefusesOtherShapesNamingTheTextAsGiven) {
    const std::string digits = kCidText;
    // Several texts are exactly 32 characters long, so a length check alone would accept them:
    // "0x" before 30 digits, braces around 30 digits, a final "g", and 16 + 1 + 15 characters with
    // a space inside. The padded one has 33 characters but only 31 digits once trimmed.
    for (const std::string& text :
         {digits.substr(0, 31), digits + "0", "0x" + digits.substr(2), "0x" + digits,
          "{" + digits + "}", "{" + digits.substr(0, 30) + "}",
          std::string("000fab12-3456-789a-bcde-f00102030405"), digits.substr(0, 31) + "g",
          " " + digits.substr(0, 31) + " ", std::string(),
          digits.substr(0, 16) + " " + digits.substr(16, 15)}) {
        SCOPED_TRACE(text);
        const auto parsed = parse_uid_text(text);
        ASSERT_FALSE(parsed.has_value());
        // The error carries the text before trimming, so the padded case must keep both of its
        // spaces.
        EXPECT_EQ(parsed.error(), HostError::invalid_uid(text));
        EXPECT_EQ(parsed.error().to_string(), "invalid VST3 UID string: " + text);
    }
}

TEST(ClassKind, FollowsTheSubCategories) {
    struct Case {
        const char* sub_categories;
        bool instrument;
        bool effect;
    };
    // The match ignores case and looks for a substring: "Instrumental" counts as an instrument,
    // "Piano|Instrumen" does not. A class is an effect if it names Fx or if it is no instrument,
    // so "Synth" and an empty text are effects while "Instrument|Fx" is both.
    const Case cases[] = {
        {"Instrument|Synth", true, false},
        {"Fx|Delay", false, true},
        {"INSTRUMENT", true, false},
        {"Instrument|Fx", true, true},
        {"Fx|Instrument", true, true},
        {"", false, true},
        {"Synth", false, true},
        {"Instrumental", true, false},
        {"FX", false, true},
        {"Piano|Instrumen", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub_categories);
        ClassDescriptor descriptor;
        descriptor.sub_categories = c.sub_categories;
        EXPECT_EQ(is_instrument_class(descriptor), c.instrument);
        EXPECT_EQ(is_effect_class(descriptor), c.effect);
    }
}

TEST(ClassLookup, TakesTheFirstParsableMatch) {
    std::vector<ClassDescriptor> descriptors(4);
    // The entry that cannot be parsed comes first, so lookup has to step over it instead of giving
    // up. Entries 1 and 2 hold the same UID in different case, and the earlier one wins.
    descriptors[0].uid = "not a uid";
    descriptors[0].name = "broken";
    descriptors[1].uid = "000FAB123456789ABCDEF00102030405";
    descriptors[1].name = "upper";
    descriptors[2].uid = kCidText;
    descriptors[2].name = "lower";
    descriptors[3].uid = std::string(32, '1');
    descriptors[3].name = "other";
    const ClassDescriptor* found = find_class_by_uid(descriptors, kCid);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "upper");
    EXPECT_EQ(find_class_by_uid(descriptors, vst3::Uid{}), nullptr);
    EXPECT_EQ(find_class_by_uid({}, kCid), nullptr);
}

TEST(ClassLookup, DescriptorBecomesItsWireRecord) {
    ClassDescriptor descriptor{kCidText,
                               "Keys",
                               "Maker",
                               "1.0",
                               "Audio Module Class",
                               "Instrument|Synth",
                               "/b/Keys.vst3",
                               "/b/Keys.vst3/Contents/x86_64-linux/Keys.so",
                               "maker.keys"};
    // The category and the two paths have no place in the wire record.
    EXPECT_EQ(to_factory_class(descriptor),
              (FactoryClass{kCidText, "Keys", "Maker", "1.0", "Instrument|Synth", "maker.keys"}));
    // A missing product id stays missing in the record and does not become an empty string.
    descriptor.product_id.reset();
    EXPECT_EQ(to_factory_class(descriptor).tarsel_product_id, std::nullopt);
}

}  // namespace
}  // namespace vst3_host
