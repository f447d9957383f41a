/*
 * Pins which texts parse_style_id accepts, how StyleId values are ordered, and the exact wording
 * of StyleError. An error has two forms, a message from to_string and a structured one from
 * debug_string, and both are compared in full. Changing any of these texts means updating the
 * expected strings here.
 */
#include "arranger/style/style_id.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/style/error.hpp"

namespace arranger {
namespace {

TEST(StyleId, ValidIds) {
    // Covers both ends of the length range, 1 and 64 bytes, and the punctuation allowed after the
    // first character.
    for (const std::string& text :
         std::vector<std::string>{"rock", "jazz-two-feel", "a", "a.b_c-9", std::string(64, 'x')}) {
        const auto id = parse_style_id(text);
        ASSERT_TRUE(id.has_value()) << text;
        EXPECT_EQ(id->text(), text);
    }
}

TEST(StyleId, RefusedIdsQuoteTheText) {
    // "9lives" and "-x" use permitted characters but fail because an id must start with a letter.
    // The 65-byte text is one over the limit and is quoted back without being shortened.
    for (const std::string& text : std::vector<std::string>{
             "Rock", "9lives", "-x", "", std::string(65, 'x'), "pop rock", "popé", "pop/rock"}) {
        const auto id = parse_style_id(text);
        ASSERT_FALSE(id.has_value()) << text;
        EXPECT_EQ(id.error(), StyleError::invalid_style_id(text));
        EXPECT_EQ(id.error().to_string(),
                  "invalid style id `" + text +
                      "`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, '.', '_' or "
                      "'-'");
    }
}

TEST(StyleId, OrderedByBytes) {
    const StyleId a = StyleId::unchecked("pop");
    const StyleId b = StyleId::unchecked("pop-rock");
    // Built with unchecked because parsing would refuse these bytes. The second byte decides the
    // order against "pop-rock": 'o' is 0x6F and this one is 0xC3, which would compare as negative
    // if treated as a signed char.
    const StyleId c = StyleId::unchecked("p\xC3\xA9");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);  // bytes above 0x7F sort after ASCII
    EXPECT_EQ(a, std::string_view("pop"));
}

TEST(StyleError, TextsAndDebugForms) {
    struct Case {
        StyleError error;
        const char* text;
        const char* debug;
    };
    // Filled in by hand through kind and text, while the other errors come from named factory
    // functions.
    StyleError json;
    json.kind = StyleError::Kind::InvalidJson;
    json.text = "eof";
    const Case cases[] = {
        {StyleError::unsupported_schema_version(3),
         "unsupported style manifest schema version 3; maximum supported is 2",
         "UnsupportedSchemaVersion { found: 3, supported: 2 }"},
        {StyleError::unsupported_timbre_schema_version(0),
         "unsupported style timbre schema version 0; maximum supported is 1",
         "UnsupportedTimbreSchemaVersion { found: 0, supported: 1 }"},
        {StyleError::invalid_manifest("recipeRevision must be nonzero"),
         "invalid style manifest: recipeRevision must be nonzero",
         "InvalidManifest(\"recipeRevision must be nonzero\")"},
        {StyleError::duplicate_style_id("pop"), "style id `pop` is already registered",
         "DuplicateStyleId(StyleId(\"pop\"))"},
        {StyleError::unknown_style_id("Rock"), "unknown style id `Rock`",
         "UnknownStyleId(StyleId(\"Rock\"))"},
        {StyleError::invalid_style_id("a\"b"),
         "invalid style id `a\"b`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, "
         "'.', '_' or '-'",
         "InvalidStyleId(\"a\\\"b\")"},
        {json, "style manifest JSON is invalid: eof", "InvalidJson(\"eof\")"},
    };
    // The quote inside a"b appears as it is in the message but escaped in the debug form.
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.text);
        EXPECT_EQ(c.error.debug_string(), c.debug);
    }
}

}  // namespace
}  // namespace arranger
