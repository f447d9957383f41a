// Listing the audio classes of a factory, as the probe child does, over the
// kit's fake factories in this process.
#include <gtest/gtest.h>

#include <memory>

#include "instance_fixture.hpp"
#include "vst3_host/bundle/registry.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace vst3_host {
namespace {

using testing::FakeClass;
using testing::FakeRole;
using testing::FakeWorld;

// Sets byte 0 and byte 15 and leaves the rest zero, so distinct arguments give distinct UIDs. The
// nonzero last byte makes a text form that drops or shifts the tail visible: for 1 the text is 01,
// then 28 zeros, then 0f, which is 32 hex digits.
vst3::Uid uid_of_byte(char first) {
    vst3::Uid uid{};
    uid[0] = first;
    uid[15] = 0x0f;
    return uid;
}

// Leaves the category at FakeClass's own default, which the first test below reads back as "Audio
// Module Class". The class vendor differs from the factory vendor set in SetUp, so an expectation
// can tell which of the two a descriptor took.
FakeClass audio_class(char first, std::string name) {
    FakeClass cls;
    cls.cid = uid_of_byte(first);
    cls.role = FakeRole::Component;
    cls.name = std::move(name);
    cls.vendor = "Class Vendor";
    cls.version = "2.0";
    cls.sub_categories = "Instrument|Synth";
    return cls;
}

// Each test gets its own world with two listable classes, at index 0 and 1. Tests change that
// world and then call run(), which builds a new factory over it, so settings may also change
// between two runs of one test.
class Enumerate : public ::testing::Test {
  protected:
    std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();

    void SetUp() override {
        world->settings.factory_vendor = "Factory Vendor";
        world->settings.classes = {audio_class(1, "One"), audio_class(2, "Two")};
    }

    // The factory is released before the result is handed back, so the descriptors have to stand
    // on their own, and no reference of the test itself is left to blur the count of live objects.
    // The product is passed through as given; std::nullopt stands for a bundle without one.
    std::expected<std::vector<ClassDescriptor>, HostError> run(
        std::optional<std::string> product = "prod") {
        vst3::IPluginFactory* factory = testing::make_fake_factory(world);
        auto result = enumerate_audio_classes(factory, "/b/Keys.vst3", "/b/Keys.so", product);
        factory->release();
        return result;
    }
};

TEST_F(Enumerate, DescriptorsCarryTheClassRecordAndTheArguments) {
    const auto classes = run();
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->size(), 2u);
    const ClassDescriptor& one = (*classes)[0];
    EXPECT_EQ(one.uid,
              "010000000000000000000000000000"
              "0f");
    EXPECT_EQ(one.name, "One");
    EXPECT_EQ(one.vendor, "Class Vendor");
    EXPECT_EQ(one.version, "2.0");
    EXPECT_EQ(one.category, "Audio Module Class");
    EXPECT_EQ(one.sub_categories, "Instrument|Synth");
    EXPECT_EQ(one.bundle, "/b/Keys.vst3");
    EXPECT_EQ(one.module, "/b/Keys.so");
    EXPECT_EQ(one.product_id, "prod");
    EXPECT_EQ((*classes)[1].name, "Two");
    // Inspection leaves the host context alone and lets go of every reference.
    for (const std::string& call : world->calls()) {
        EXPECT_EQ(call.find("setHostContext"), std::string::npos) << call;
    }
    // Zero can be expected outright, with no baseline, because the world belongs to this test
    // alone and run() has already given up its factory.
    EXPECT_EQ(world->live_objects(), 0);
}

// Level 1 offers just PClassInfo, which carries neither version nor sub-categories, so both come
// out empty though the fake class has them set. Levels 2 and 3 add the richer records, and both
// must yield the same descriptor.
TEST_F(Enumerate, EachFactoryLevelGivesWhatItsRecordHolds) {
    struct Case {
        int level;
        const char* version;
        const char* sub_categories;
    };
    for (const Case c : {Case{1, "", ""}, Case{2, "2.0", "Instrument|Synth"},
                         Case{3, "2.0", "Instrument|Synth"}}) {
        SCOPED_TRACE(c.level);
        world->settings.factory_level = c.level;
        const auto classes = run();
        ASSERT_TRUE(classes.has_value());
        ASSERT_EQ(classes->size(), 2u);
        EXPECT_EQ((*classes)[0].version, c.version);
        EXPECT_EQ((*classes)[0].sub_categories, c.sub_categories);
        // A PClassInfo has no vendor: always the factory's.
        EXPECT_EQ((*classes)[0].vendor, c.level == 1 ? "Factory Vendor" : "Class Vendor");
    }
}

// The three record kinds are tried from richest to plainest, separately for each class. Class 0
// loses just the Unicode record, class 1 falls through to getClassInfo, and class 2 fails in all
// three and is left out without turning the whole listing into an error.
TEST_F(Enumerate, AFailingIndexFallsBackRecordByRecord) {
    // The number after # picks the class index that gets this answer, so one class can fail while
    // its neighbours still read normally.
    world->answer("IPluginFactory3::getClassInfoUnicode#0", vst3::kResultFalse);
    world->answer("IPluginFactory3::getClassInfoUnicode#1", vst3::kResultFalse);
    world->answer("IPluginFactory2::getClassInfo2#1", vst3::kResultFalse);
    // Lands at index 2, behind the two classes from SetUp, which is the index that the #2 answers
    // refer to.
    world->settings.classes.push_back(audio_class(3, "Three"));
    world->answer("IPluginFactory3::getClassInfoUnicode#2", vst3::kResultFalse);
    world->answer("IPluginFactory2::getClassInfo2#2", vst3::kResultFalse);
    world->answer("IPluginFactory::getClassInfo#2", vst3::kResultFalse);
    const auto classes = run();
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->size(), 2u);
    EXPECT_EQ((*classes)[0].version, "2.0");  // from getClassInfo2
    EXPECT_EQ((*classes)[1].name, "Two");     // from getClassInfo: no version
    EXPECT_EQ((*classes)[1].version, "");
}

// The comparison is exact: a trailing space or a different case is enough to leave a class out.
// Spaced and Lower keep the Component role from audio_class(), so their category alone is what
// excludes them.
TEST_F(Enumerate, OnlyTheExactAudioCategoryIsListed) {
    FakeClass spaced = audio_class(3, "Spaced");
    spaced.category = "Audio Module Class ";
    FakeClass controller = audio_class(4, "Controller");
    controller.role = FakeRole::Controller;
    controller.category = vst3::kVstComponentControllerClass;
    FakeClass lower = audio_class(5, "Lower");
    lower.category = "audio module class";
    // The one valid class sits between rejected ones, so skipping an entry must not end the walk
    // over the rest.
    world->settings.classes = {spaced, audio_class(1, "One"), controller, lower};
    const auto classes = run();
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->size(), 1u);
    EXPECT_EQ((*classes)[0].name, "One");
}

// The accepted range is 0 through 4096. A negative count is an error like one that is too large,
// while zero is a valid factory with nothing to list.
TEST_F(Enumerate, ClassCountBeyondTheLimitIsAnError) {
    struct Case {
        std::int32_t count;
        bool accepted;
    };
    for (const Case c : {Case{4096, true}, Case{4097, false}, Case{-1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.count);
        // Changes the count the factory reports, not the classes it has. With 4096 reported and
        // two present, the other 4094 indexes yield nothing and are skipped, so the size is still
        // 2.
        world->settings.class_count = c.count;
        const auto classes = run();
        if (c.accepted) {
            ASSERT_TRUE(classes.has_value());
            EXPECT_EQ(classes->size(), c.count == 0 ? 0u : 2u);
        } else {
            ASSERT_FALSE(classes.has_value());
            EXPECT_EQ(
                classes.error().to_string(),
                "VST3 factory reported an unsupported class count of " + std::to_string(c.count));
        }
    }
}

TEST_F(Enumerate, EmptyVendorTakesTheFactoryVendorAndBadTextIsReplaced) {
    world->settings.factory_level = 2;
    world->settings.classes[0].vendor = "";
    // The byte 0xff cannot occur in UTF-8; the expected name has U+FFFD, encoded as ef bf bd, in
    // its place. The literal is split because a hex escape takes every hex digit that follows, and
    // b would be read as part of it.
    world->settings.classes[1].name =
        "A\xff"
        "b";
    const auto classes = run(std::nullopt);
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->size(), 2u);
    EXPECT_EQ((*classes)[0].vendor, "Factory Vendor");
    EXPECT_EQ((*classes)[1].vendor, "Class Vendor");
    EXPECT_EQ((*classes)[1].name,
              "A\xef\xbf\xbd"
              "b");
    EXPECT_EQ((*classes)[0].product_id, std::nullopt);
}

// At level 1 the vendor can come from the factory info alone. When that call fails there is
// nothing to fall back on, yet both classes are still listed.
TEST_F(Enumerate, FailingFactoryInfoLeavesTheVendorEmpty) {
    world->settings.factory_level = 1;
    world->answer("IPluginFactory::getFactoryInfo", vst3::kResultFalse);
    const auto classes = run();
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->size(), 2u);
    EXPECT_EQ((*classes)[0].vendor, "");
}

// The presets mode's work, in this process, over the fake instrument whose
// separate controller lists programs.
class PresetsInProcess : public ::testing::Test {
  protected:
    test::FakeInstrument instrument{"FakeInstrument"};

    // Takes paths and a UID instead of the fixture's module handle. The instrument member keeps
    // the module loaded around the call, so the world a test sets up beforehand is the one used
    // here and can still be read afterwards.
    std::expected<PresetListing, HostError> run(std::string_view uid) {
        return list_presets_in_child(test::fake_bundle("FakeInstrument"),
                                     test::fake_module("FakeInstrument"), uid, "Host", 48000.0,
                                     512);
    }
};

// Gone is dropped for its unreadable name, but the later programs keep their own positions, so the
// indexes run 0, 2, 3, 4. The user mark ignores case and needs the whole word: USER counts, Users
// does not. The 9 in each entry is the list id set above.
TEST_F(PresetsInProcess, ListsTheFirstProgramList) {
    auto& settings = instrument.world().settings;
    settings.unit_info = true;
    settings.program_list_id = 9;
    settings.programs = {{"Init", "User", false, false},
                         {"Gone", "", true, false},
                         {"Bass", "USER", false, false},
                         {"Lead", "Users", false, false},
                         {"Pad", "", false, true}};
    const auto listing = run(test::fake_component_uid());
    ASSERT_TRUE(listing.has_value()) << listing.error().to_string();
    const std::vector<PresetEntry> expected = {{"Init", "User", 0, 9, true},
                                               {"Bass", "USER", 2, 9, true},
                                               {"Lead", "Users", 3, 9, false},
                                               {"Pad", "", 4, 9, false}};
    EXPECT_EQ(listing->presets, expected);
    // The instance was torn down before the listing came back.
    EXPECT_EQ(instrument.live_instances(), 0);
    EXPECT_FALSE(instrument.calls_of("IPluginBase::terminate").empty());
}

TEST_F(PresetsInProcess, ErrorsOfTheClassAndTheList) {
    auto& settings = instrument.world().settings;
    settings.unit_info = true;
    // One above the limit of 8192. The whole listing is refused instead of being cut short, and
    // the next step shows that 8192 itself passes.
    settings.program_count = 8193;
    const auto too_many = run(test::fake_component_uid());
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error().to_string(),
              "VST3 controller reported an unsupported program count of 8193");
    settings.program_count = 8192;
    const auto at_limit = run(test::fake_component_uid());
    ASSERT_TRUE(at_limit.has_value());
    EXPECT_EQ(at_limit->presets.size(), 8192u);

    // A well-formed UID of 32 hex digits that the module does not have. The error repeats the text
    // as it was passed in, capitals included; the malformed one further down gets an error of its
    // own.
    const std::string missing = "00112233445566778899AABBCCDDEEFF";
    const auto not_found = run(missing);
    ASSERT_FALSE(not_found.has_value());
    EXPECT_EQ(not_found.error().to_string(), "VST3 class " + missing + " was not found in module");

    const auto invalid = run("xyz");
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().to_string(), "invalid VST3 UID string: xyz");
}

// A controller without unit info simply has no programs to show, which callers must be able to
// tell from a failure: the result holds a value, and its list is empty.
TEST_F(PresetsInProcess, NoUnitInfoIsAnEmptyListing) {
    instrument.world().settings.unit_info = false;
    const auto listing = run(test::fake_component_uid());
    ASSERT_TRUE(listing.has_value());
    EXPECT_TRUE(listing->presets.empty());
}

}  // namespace
}  // namespace vst3_host
