/*
 * Feeds edited copies of one valid manifest to validate_style_manifest and compares the outcome as
 * text, either "ok" or the complete error message. The tables of cases go through run to check,
 * which builds a fresh manifest per case, so cases share no state and their order is free. Some
 * cases break two rules at once to pin which one is reported, so these tables fix the order of the
 * checks as well as their limits. The last test calls validate_timbre_profile directly and
 * compares error values instead of text.
 */
#include "arranger/style/manifest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "arranger/style/builtin.hpp"

namespace arranger {
namespace {

using Edit = std::function<void(StyleManifest&)>;

// NaN compares false against both ends of a range, so a check that only rejects values below or
// above the limits would let it pass. The cases using it hold the validator to the "finite" part
// of its messages.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A valid schema-2 manifest with a phrase recipe and a zh-CN localization.
StyleManifest valid_manifest() {
    // Several cases lean on what this manifest already holds: its phrase recipe clashes with a
    // catalog recipe, its zh-CN entry counts towards the locale limit, and its timbre is not the
    // legacy one. Changing the Rock defaults can therefore change results below.
    return family_default_manifest(family_engine_row(StyleFamily::Rock));
}

// Flattens the result to one string, so passing and failing cases fit in the same table and a
// wrong message fails just as a wrong verdict does.
std::string check(const Edit& edit) {
    StyleManifest manifest = valid_manifest();
    edit(manifest);
    // The copy is taken after the edit, so a difference can only come from validation. Only
    // metadata is compared afterwards; float fields outside it hold NaN in some cases, and NaN is
    // unequal even to itself.
    const StyleManifest before = manifest;
    const auto result = validate_style_manifest(manifest);
    EXPECT_EQ(manifest.metadata, before.metadata);  // validation only reads
    return result ? std::string("ok") : result.error().to_string();
}

// Adds the prefix shared by manifest rule errors. Schema version and style id errors have their
// own wording without it, so those cases spell out the full text.
std::string invalid(std::string reason) {
    return "invalid style manifest: " + reason;
}

TEST(StyleManifestValidation, FamilyFixtureIsValid) {
    EXPECT_EQ(check([](StyleManifest&) {}), "ok");
}

// One row of a table: the edit is applied to a fresh valid manifest, and expected is the entire
// text that check must return.
struct Case {
    const char* name;
    Edit edit;
    std::string expected;
};

// EXPECT_EQ lets the remaining cases run after a failure, and the streamed name tells which row
// failed.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(check(c.edit), c.expected) << c.name;
}

TEST(StyleManifestValidation, RecipesAndSchema) {
    // One message covers two mistakes, a revision that is too low and a phrase recipe left in
    // place, so the cases below trigger each half separately.
    const std::string catalog_rule =
        invalid("catalogRecipe requires recipeRevision >= 4 and cannot coexist with phraseRecipe");
    run({
        {"revision 0", [](auto& m) { m.recipe_revision = 0; },
         invalid("recipeRevision must be nonzero")},
        {"catalog at revision 3, before the schema",
         [](auto& m) {
             // The phrase recipe is cleared, so the fixture's own revision, below 4, is what
             // breaks the catalog rule. Schema 9 is unsupported too, yet the catalog message is
             // expected: recipe checks run before the schema check.
             m.catalog_recipe = StyleKind::ClassicRock;
             m.phrase_recipe = kNoPhraseRecipe;
             m.schema_version = 9;
         },
         catalog_rule},
        {"catalog with phrase",
         [](auto& m) {
             // Revision 4 satisfies the first half of the rule, which leaves the fixture's phrase
             // recipe as the conflict.
             m.recipe_revision = 4;
             m.catalog_recipe = StyleKind::ClassicRock;
         },
         catalog_rule},
        {"catalog alone at revision 4",
         [](auto& m) {
             // All three edits are needed: the revision permits a catalog recipe, and clearing the
             // phrase recipe removes the conflict.
             m.recipe_revision = 4;
             m.catalog_recipe = StyleKind::World;
             m.phrase_recipe = kNoPhraseRecipe;
         },
         "ok"},
        {"phrase recipe 18",
         [](auto& m) {
             // 17 means no phrase recipe, so 18 is the first value out of range. The unsupported
             // schema again has to lose to the recipe error.
             m.phrase_recipe = 18;
             m.schema_version = 9;
         },
         invalid("phraseRecipe must be in 0..=16, or 17 for none")},
        {"catalog recipe 55",
         [](auto& m) {
             m.recipe_revision = 4;
             m.phrase_recipe = kNoPhraseRecipe;
             // 54 means no catalog recipe, so 55 is the first bad value. Revision 4 and the
             // cleared phrase recipe keep the combination rule satisfied, leaving the range as the
             // one fault.
             m.catalog_recipe = static_cast<StyleKind>(55);
         },
         invalid("catalogRecipe must be in 0..=53, or 54 for none")},
        {"schema 3", [](auto& m) { m.schema_version = 3; },
         "unsupported style manifest schema version 3; maximum supported is 2"},
        {"schema 0", [](auto& m) { m.schema_version = 0; },
         "unsupported style manifest schema version 0; maximum supported is 2"},
        {"bad id", [](auto& m) { m.id = StyleId::unchecked("Rock"); },
         "invalid style id `Rock`; use 1..=64 UTF-8 bytes of lowercase ASCII letters, digits, "
         "'.', '_' or '-'"},
    });
}

// Length limits count bytes and are inclusive: a 128-byte name passes and 129 fails. Name, genre
// and tags must not be blank, while a description may consist of spaces alone. Blank covers more
// than ASCII whitespace, since the name case includes U+3000, the ideographic space.
TEST(StyleManifestValidation, BaseTexts) {
    run({
        {"blank name", [](auto& m) { m.metadata.display_name = " \t\u3000"; },
         invalid("metadata.displayName cannot be blank")},
        {"long name", [](auto& m) { m.metadata.display_name = std::string(129, 'n'); },
         invalid("metadata.displayName cannot exceed 128 UTF-8 bytes")},
        {"128-byte name", [](auto& m) { m.metadata.display_name = std::string(128, 'n'); }, "ok"},
        {"blank description", [](auto& m) { m.metadata.description = std::string(2048, ' '); },
         "ok"},
        {"long description", [](auto& m) { m.metadata.description = std::string(2049, 'd'); },
         invalid("metadata.description cannot exceed 2048 UTF-8 bytes")},
        {"blank genre", [](auto& m) { m.metadata.genre = "   "; },
         invalid("metadata.genre cannot be blank")},
        {"long genre", [](auto& m) { m.metadata.genre = std::string(97, 'g'); },
         invalid("metadata.genre cannot exceed 96 UTF-8 bytes")},
        {"17 tags", [](auto& m) { m.metadata.tags.assign(17, "t"); },
         invalid("metadata.tags cannot contain more than 16 values")},
        {"blank tag", [](auto& m) { m.metadata.tags.push_back(""); },
         invalid("metadata.tags[] cannot be blank")},
        {"long tag", [](auto& m) { m.metadata.tags.push_back(std::string(65, 't')); },
         invalid("metadata.tags[] cannot exceed 64 UTF-8 bytes")},
    });
}

TEST(StyleManifestValidation, Locales) {
    const std::string default_rule =
        invalid("metadata.defaultLocale must be a 2..=35-byte BCP-47-style locale tag");
    // Holds a locale tag and whether it may serve as the default locale; the refused ones share a
    // single message.
    struct Tag {
        std::string tag;
        bool valid;
    };
    // The first part takes 2 to 8 letters, so "e", "e1" and the nine-letter "abcdefghi" fail.
    // Later parts take 1 to 8 letters or digits, joined by single hyphens with no empty part. The
    // last two rows isolate the total length: four parts of 8 plus three hyphens make 35 bytes,
    // while 8+8+8+4+4 plus four hyphens make 36.
    const Tag tags[] = {
        {"en", true},
        {"zh-TW", true},
        {"sr-Latn-RS", true},
        {"english-language-tag-x", true},
        {"abcdefgh-12345678", true},
        {"e", false},
        {"abcdefghi-x", false},
        {"zh_CN", false},
        {"en-", false},
        {"-en", false},
        {"en--us", false},
        {"e1", false},
        {"en-123456789", false},
        {"", false},
        {"aaaaaaaa-bbbbbbbb-cccccccc-dddddddd", true},    // 35 bytes
        {"aaaaaaaa-bbbbbbbb-cccccccc-dddd-eeee", false},  // 36 bytes
    };
    // The valid tags all differ from zh-CN, the locale already localized in the fixture, so the
    // rule against repeating the default locale stays out of the way.
    for (const Tag& t : tags) {
        // Capturing t by reference is fine because check runs the edit before it returns.
        EXPECT_EQ(check([&](auto& m) { m.metadata.default_locale = t.tag; }),
                  t.valid ? "ok" : default_rule)
            << t.tag;
    }
}

// Locale keys are compared without regard to case: "EN" collides with the default locale and
// "ZH-cn" with the fixture's zh-CN. Text overrides follow the limits of the base fields, with the
// locale added to the path in the message.
TEST(StyleManifestValidation, Localizations) {
    // Indexing inserts a missing locale and replaces an existing one, so a case only adds an entry
    // when its key differs from those present.
    auto add = [](StyleManifest& m, std::string locale, LocalizedMetadata overrides) {
        m.metadata.localizations[locale] = std::move(overrides);
    };
    // A single display name is enough to count as an override, so cases using this value can fail
    // only because of their locale.
    const LocalizedMetadata named{"Nom", std::nullopt, std::nullopt, std::nullopt};
    run({
        {"17 locales",
         [&](auto& m) {
             // Adds "xa" to "xp", 16 locales, which together with the fixture's zh-CN make 17, one
             // over the limit.
             for (char c = 'a'; c < 'a' + 16; ++c) add(m, std::string("x") + c, named);
         },
         invalid("metadata.localizations cannot contain more than 16 locales")},
        {"bad key", [&](auto& m) { add(m, "fr_FR", named); },
         invalid("metadata.localizations locale must be a 2..=35-byte BCP-47-style locale tag")},
        {"default locale again", [&](auto& m) { add(m, "EN", named); },
         invalid("metadata.localizations.EN duplicates metadata.defaultLocale; put canonical copy "
                 "in the base metadata fields")},
        {"case duplicate", [&](auto& m) { add(m, "ZH-cn", named); },
         invalid("metadata.localizations contains duplicate locale `zh-CN`")},
        {"no override", [&](auto& m) { add(m, "fr", {}); },
         invalid("metadata.localizations.fr must override at least one metadata field")},
        {"blank name",
         [&](auto& m) {
             // The display name is present but holds only spaces, so it is refused as blank rather
             // than treated as not set.
             add(m, "fr", {"  ", std::nullopt, std::nullopt, std::nullopt});
         },
         invalid("metadata.localizations.fr.displayName cannot be blank")},
        {"long description",
         [&](auto& m) {
             add(m, "fr", {std::nullopt, std::string(2049, 'd'), std::nullopt, std::nullopt});
         },
         invalid("metadata.localizations.fr.description cannot exceed 2048 UTF-8 bytes")},
        {"blank description",
         [&](auto& m) {
             // An empty description is still a set value, so it satisfies the rule that at least
             // one field be overridden, and descriptions may be blank.
             add(m, "fr", {std::nullopt, "", std::nullopt, std::nullopt});
         },
         "ok"},
        {"blank genre",
         [&](auto& m) {
             // Unlike the description, a genre that is set must have visible text.
             add(m, "fr", {std::nullopt, std::nullopt, "", std::nullopt});
         },
         invalid("metadata.localizations.fr.genre cannot be blank")},
        {"17 tags",
         [&](auto& m) {
             // The tags are short and not blank, so their number is the only fault; repeated
             // values do not lead to a different message.
             add(m, "fr",
                 {std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>(17, "t")});
         },
         invalid("metadata.localizations.fr.tags cannot contain more than 16 values")},
        {"long tag",
         [&](auto& m) {
             // A single tag stays within the count limit, so the 65 bytes of its text are what
             // fails.
             add(m, "fr",
                 {std::nullopt, std::nullopt, std::nullopt,
                  std::vector<std::string>{std::string(65, 't')}});
         },
         invalid("metadata.localizations.fr.tags[] cannot exceed 64 UTF-8 bytes")},
        {"empty tag list overrides",
         [&](auto& m) {
             // A set but empty list differs from nullopt: it counts as an override, whereas the
             // "no override" case, with nothing set, is refused.
             add(m, "fr", {std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{}});
         },
         "ok"},
    });
}

TEST(StyleManifestValidation, TempoAndMeters) {
    // The same range applies to minimum, preferred and maximum, and the message does not say which
    // of them broke it.
    const std::string tempo_range = invalid("tempo values must be finite and in 20..=320 BPM");
    using TS = sequencer::TimeSignature;
    run({
        {"min 19.99", [](auto& m) { m.minimum_bpm = 19.99f; }, tempo_range},
        {"max 320.01", [](auto& m) { m.maximum_bpm = 320.01f; }, tempo_range},
        {"NaN preferred", [](auto& m) { m.preferred_bpm = kNaN; }, tempo_range},
        {"edges",
         [](auto& m) {
             // Both ends of the range are allowed, and preferred may equal maximum.
             m.minimum_bpm = 20;
             m.preferred_bpm = 320;
             m.maximum_bpm = 320;
         },
         "ok"},
        {"order", [](auto& m) { m.preferred_bpm = m.maximum_bpm + 1; },
         invalid("tempo must satisfy minimumBpm <= preferredBpm <= maximumBpm")},
        {"no meter", [](auto& m) { m.supported_time_signatures.clear(); },
         invalid("supportedTimeSignatures must contain at least one meter")},
        {"17 meters",
         [](auto& m) {
             // Clearing first makes the total exactly 17. The meters 1/4 to 17/4 are distinct and
             // individually valid, so only the count is wrong.
             m.supported_time_signatures.clear();
             for (std::uint8_t n = 1; n <= 17; ++n) m.supported_time_signatures.push_back({n, 4});
         },
         invalid("supportedTimeSignatures cannot contain more than 16 meters")},
        {"duplicate",
         [](auto& m) {
             // TS{4, 4} is valid by itself, so the repetition is what gets refused.
             m.supported_time_signatures = {TS{4, 4}, TS{4, 4}};
         },
         invalid("supportedTimeSignatures contains a duplicate meter")},
        {"5/3",
         [](auto& m) {
             // The valid 4/4 in front shows that meters after the first are checked too. The time
             // signature's own error text is appended to the manifest message.
             m.supported_time_signatures = {TS{4, 4}, TS{5, 3}};
         },
         invalid("supportedTimeSignatures contains an invalid meter: time-signature denominator 3 "
                 "must be a power of two in 1..=32")},
        {"33/4",
         [](auto& m) {
             // The denominator is fine; 33 is the first numerator past the limit of 32.
             m.supported_time_signatures = {TS{33, 4}};
         },
         invalid("supportedTimeSignatures contains an invalid meter: time-signature numerator 33 "
                 "must be in 1..=32")},
    });
}

// Limits are tested close to their edges: floats near 0.45 lie about 0.00000003 apart, so
// 0.4500001f is a distinct value just above the swing limit.
TEST(StyleManifestValidation, Engine) {
    run({
        {"first subdivision 0",
         [](auto& m) {
             // Together with the next case this shows that both slots are checked, each with the
             // other one in range.
             m.engine.subdivisions = {0, 4};
         },
         invalid("engine subdivisions must be in 1..=8")},
        {"second subdivision 9",
         [](auto& m) {
             m.engine.subdivisions = {1, 9};
         },
         invalid("engine subdivisions must be in 1..=8")},
        {"swing 0.45", [](auto& m) { m.engine.swing = 0.45f; }, "ok"},
        {"swing 0.4500001", [](auto& m) { m.engine.swing = 0.4500001f; },
         invalid("engine.swing must be finite and in 0..=0.45")},
        {"swing ratio 3.01",
         [](auto& m) {
             // The ratio is limited to 1..=3 when the feel is swing; the triplet case below shows
             // that other kinds may escape this check.
             m.engine.groove_feel = {rhythm::Feel::kSwing, 3.01f};
         },
         invalid("engine.grooveFeel: swing ratio must be finite and in 1..=3")},
        {"swing ratio NaN",
         [](auto& m) {
             m.engine.groove_feel = {rhythm::Feel::kSwing, kNaN};
         },
         invalid("engine.grooveFeel: swing ratio must be finite and in 1..=3")},
        {"triplet ignores ratio",
         [](auto& m) {
             // A triplet feel passes even with a NaN ratio, so code reading the ratio must look at
             // the kind first.
             m.engine.groove_feel = {rhythm::Feel::kTriplet, kNaN};
         },
         "ok"},
        {"bass intensity", [](auto& m) { m.engine.bass_intensity = 1.26f; },
         invalid("engine.bassIntensity must be finite and in 0..=1.25")},
        {"drum intensity", [](auto& m) { m.engine.drum_intensity = -0.01f; },
         invalid("engine.drumIntensity must be finite and in 0..=1.25")},
        {"octave chance", [](auto& m) { m.engine.bass_octave_chance = kNaN; },
         invalid("engine.bassOctaveChance must be finite and in 0..=1")},
        {"fill probability", [](auto& m) { m.engine.fill_probability = 1.5f; },
         invalid("engine.fillProbability must be finite and in 0..=1")},
        {"fill density", [](auto& m) { m.engine.fill_density = -kInf; },
         invalid("engine.fillDensity must be finite and in 0..=1")},
        {"humanize", [](auto& m) { m.engine.humanize_scale = kInf; },
         invalid("engine.humanizeScale must be finite and in 0..=2")},
        {"velocity variation",
         [](auto& m) {
             // 64 is still allowed, so the second value is the one refused.
             m.engine.velocity_variation = {64, 65};
         },
         invalid("engine velocity variation must be in 0..=64")},
        {"feel kind 4 comes last",
         [](auto& m) {
             // Both fields are wrong, but the velocity message is expected, so groove feel is
             // checked after velocity variation.
             m.engine.groove_feel = {4, 0.0f};
             m.engine.velocity_variation = {65, 0};
         },
         invalid("engine velocity variation must be in 0..=64")},
        {"feel kind 4",
         [](auto& m) {
             m.engine.groove_feel = {4, 0.0f};
         },
         invalid("engine.grooveFeel: groove feel kind 4 is unsupported; use 0 straight, 1 swing, "
                 "2 triplet or 3 none")},
        {"unchecked bytes",
         [](auto& m) {
             // Validation sets no limit on these two fields, so a manifest that passes can still
             // hold a bass pattern without an enumerator or an arbitrary drum feel.
             m.engine.bass_pattern = static_cast<BassPattern>(200);
             m.engine.drum_feel = 200;
         },
         "ok"},
    });
}

TEST(StyleManifestValidation, TimbreAndCategory) {
    run({
        {"schema 1 with non-legacy timbre", [](auto& m) { m.schema_version = 1; },
         invalid("schema-v1 manifests cannot define a non-legacy timbre profile")},
        {"schema 1 with legacy timbre",
         [](auto& m) {
             // Schema 1 accepts only the legacy timbre, so lowering the version works when the
             // timbre is replaced as well.
             m.schema_version = 1;
             m.timbre = kLegacyTimbreProfile;
         },
         "ok"},
        {"schema 1, drums 0.6",
         [](auto& m) {
             m.schema_version = 1;
             m.timbre = kLegacyTimbreProfile;
             // One changed field makes the profile non-legacy. The value itself is in range, as
             // the same edit under schema 2 shows.
             m.timbre.drums.brightness = 0.6f;
         },
         invalid("schema-v1 manifests cannot define a non-legacy timbre profile")},
        {"schema 2, drums 0.6",
         [](auto& m) {
             m.timbre = kLegacyTimbreProfile;
             m.timbre.drums.brightness = 0.6f;
         },
         "ok"},
        {"timbre schema 2", [](auto& m) { m.timbre.schema_version = 2; },
         "unsupported style timbre schema version 2; maximum supported is 1"},
        {"bass before drums",
         [](auto& m) {
             // Drums and bass are both out of range and the bass error is expected, which pins
             // bass ahead of drums.
             m.timbre.drums.brightness = 2;
             m.timbre.bass.sustain = kNaN;
         },
         invalid("timbre.bass.sustain must be finite and in 0..=1")},
        {"drum noise", [](auto& m) { m.timbre.drums.noise = 1.01f; },
         invalid("timbre.drums.noise must be finite and in 0..=1")},
        {"bass instrument 4",
         [](auto& m) { m.timbre.bass.instrument = static_cast<BassInstrumentKind>(4); },
         invalid("timbre.bass.instrument must be in 0..=3")},
        {"category 14", [](auto& m) { m.category = StyleCategory::DeriveFromFamily; }, "ok"},
        {"category 15 comes last",
         [](auto& m) {
             // The drum decay error has to win, so the category is checked after the timbre. The
             // value 14 is accepted as the marker for deriving the category, which makes 15 the
             // first bad one.
             m.category = static_cast<StyleCategory>(15);
             m.timbre.drums.decay = -1;
         },
         invalid("timbre.drums.decay must be finite and in 0..=1")},
        {"category 15", [](auto& m) { m.category = static_cast<StyleCategory>(15); },
         invalid("category must be in 0..=13, or 14 to derive it from the family")},
    });
}

TEST(StyleManifestValidation, TimbreProfileAlone) {
    EXPECT_TRUE(validate_timbre_profile(kLegacyTimbreProfile).has_value());
    TimbreProfile timbre;
    timbre.bass.instrument = static_cast<BassInstrumentKind>(9);
    EXPECT_EQ(validate_timbre_profile(timbre).error(),
              StyleError::invalid_manifest("timbre.bass.instrument must be in 0..=3"));
    // The instrument is still out of range here, so getting the version error proves that the
    // schema is checked before the fields.
    timbre.schema_version = 0;
    EXPECT_EQ(validate_timbre_profile(timbre).error(),
              StyleError::unsupported_timbre_schema_version(0));
    EXPECT_EQ(bass_instrument_name(BassInstrumentKind::Finger), "Finger");
    EXPECT_EQ(bass_instrument_name(BassInstrumentKind::Synth), "Synth");
}

}  // namespace
}  // namespace arranger
