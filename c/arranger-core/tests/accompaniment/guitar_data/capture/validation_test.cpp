/*
 * Tests the admission of guitar options before they are used to build a part. The policy revision
 * selects the rules: catalog options may choose playing mode and hand position, while strum
 * options are held to fixed values. Admitted options come back unchanged, and refused ones give an
 * error whose text is compared in full.
 */
#include "arranger/accompaniment/guitar_data/capture/validation.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace arranger {
namespace {

constexpr const char* kRevisionText =
    "invalid generation options: unsupported guitar configuration revision";

GuitarOptions strum_options() {
    GuitarOptions options;
    options.policy_revision = kStrumGuitarPolicy;
    options.marker = 0;
    return options;  // hand position 0 and playing mode 8 by default
}

TEST(AdmitGuitarConfiguration, AcceptsBothPolicies) {
    GuitarOptions catalog;
    // Mode 7 and hand position 3 are accepted under the catalog policy; the next test shows the
    // strum policy refusing other values than its defaults.
    catalog.configuration.playing_mode = 7;
    catalog.configuration.hand_position = 3;
    ASSERT_TRUE(admit_guitar_configuration(catalog).has_value());
    EXPECT_EQ(admit_guitar_configuration(catalog).value(), catalog);
    EXPECT_TRUE(admit_guitar_configuration(strum_options()).has_value());
}

TEST(AdmitGuitarConfiguration, RefusesRevisionsAndRevisionTwoFieldsUnderRevisionOne) {
    GuitarOptions revision0;
    revision0.policy_revision = 0;
    GuitarOptions revision3;
    revision3.policy_revision = 3;
    // Each of these three starts from accepted strum options and spoils one field, yet all report
    // the revision text.
    GuitarOptions mode0 = strum_options();
    mode0.configuration.playing_mode = 0;
    GuitarOptions hand1 = strum_options();
    hand1.configuration.hand_position = 1;
    GuitarOptions marker2 = strum_options();
    marker2.marker = 2;
    for (const GuitarOptions& options : {revision0, revision3, mode0, hand1, marker2}) {
        const auto admitted = admit_guitar_configuration(options);
        ASSERT_FALSE(admitted.has_value());
        EXPECT_EQ(admitted.error().to_string(), kRevisionText);
    }
}

TEST(AdmitGuitarConfiguration, RevisionComesBeforeTheConfigurationCheck) {
    GuitarOptions options;
    options.policy_revision = 9;
    // Revision and capo are both wrong here, so the text tells which is examined first.
    options.configuration.capo = 20;
    EXPECT_EQ(admit_guitar_configuration(options).error().to_string(), kRevisionText);

    // With the revision mended, the capo of 20 that was left in place is now reported.
    options.policy_revision = kCatalogGuitarPolicy;
    const auto admitted = admit_guitar_configuration(options);
    ASSERT_FALSE(admitted.has_value());
    EXPECT_EQ(admitted.error().kind, BandError::Kind::InvalidGenerationOptions);
    EXPECT_EQ(admitted.error().to_string(),
              "invalid generation options: guitar options: invalid six-string "
              "pitch/capo/neck/span bounds");
}

}  // namespace
}  // namespace arranger
