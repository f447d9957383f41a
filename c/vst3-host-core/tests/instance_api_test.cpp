/*
 * Exercises the operations offered on an already running HostedInstance: reading presets and
 * latency, opening an editor view, saving state and preparing a replacement. A test adjusts the
 * fake's world, obtains an instance through hosted(), calls the operation, and then checks both
 * the result and the plug-in calls logged since. Replacement works in two steps:
 * replacement_instance() captures what the live instance holds, and activate_instance() builds a
 * second, offline runtime from it. Instances made from one fixture log into the same world, so the
 * log is cleared wherever a test wants to see one step alone.
 */
#include <gtest/gtest.h>

#include "instance_fixture.hpp"
#include "vst3/abi/constants.hpp"

namespace vst3_host {
namespace {

using test::FakeInstrument;
using namespace vst3;

// Clears the log after creation, so whatever a test finds in calls() came from the operation under
// test and not from setting the instance up.
HostedInstance hosted(FakeInstrument& fake,
                      InstanceRequest request = FakeInstrument::default_request()) {
    HostedInstance instance = make_hosted_instance(fake.make(std::move(request)));
    fake.world().clear_calls();
    return instance;
}

// The guard is dropped on return, so later operations meet a free but poisoned lock, not a held
// one. The function returns void because ASSERT_TRUE leaves by a plain return; it ends this
// helper, not the calling test.
void poison(const HostedInstance& instance) {
    auto guard = instance.cell().mutex.lock();
    ASSERT_TRUE(guard);
    guard->poison();
}

// Accepts a decimal number with an optional sign: -1 means no preset, 0 through 8191 name a
// program, and everything else gives the default ActivePreset. The rejects sit close to the valid
// ones: 8192 is one past the range, 2147483648 is one more than a signed 32-bit integer holds, and
// blanks or trailing letters are not skipped over. The nullopt row is an attribute that cannot be
// read.
TEST(InstanceApi, ActivePresetAttribute) {
    const std::pair<std::optional<std::string>, ActivePreset> cases[] = {
        {"-1", {ActivePreset::Kind::NoPreset, 0}},
        {"+12", {ActivePreset::Kind::Program, 12}},
        {"0", {ActivePreset::Kind::Program, 0}},
        {"8191", {ActivePreset::Kind::Program, 8191}},
        {"8192", {}},
        {"007x", {}},
        {"", {}},
        {" 5", {}},
        {"-2", {}},
        {"+", {}},
        {"2147483648", {}},
        {std::nullopt, {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.value_or("(fails)"));
        FakeInstrument fake("FakeInstrument");
        fake.world().settings.unit_info = true;
        fake.world().settings.active_preset = text;
        const HostedInstance instance = hosted(fake);
        EXPECT_EQ(active_preset_index(instance), expected);
    }
    // Made after the loop's fixtures have gone and restored the settings, so this one has no unit
    // info; that too gives the default value.
    FakeInstrument plain("FakeInstrument");
    EXPECT_EQ(active_preset_index(hosted(plain)), ActivePreset{});
}

// The index is the program's place in the plug-in's list, not in the result: with Lost skipped,
// Bright is still 2. Renumbering would make a later selection pick the wrong program.
TEST(InstanceApi, PresetListSkipsUnreadableNamesAndMarksUserPrograms) {
    FakeInstrument fake("FakeInstrument");
    fake.world().settings.unit_info = true;
    fake.world().settings.programs = {{"Warm", "User", false, false},
                                      {"Lost", "Factory", true, false},
                                      {"Bright", "user", false, false},
                                      {"Odd", "Users", false, false},
                                      {"Plain", "", false, true}};
    const HostedInstance instance = hosted(fake);
    EXPECT_EQ(list_presets(instance), (std::vector<PresetEntry>{{"Warm", "User", 0, 7, true},
                                                                {"Bright", "user", 2, 7, true},
                                                                {"Odd", "Users", 3, 7, false},
                                                                {"Plain", "", 4, 7, false}}));
}

TEST(InstanceApi, ProgramLimitAppliesToTheReaderNotToTheLiveList) {
    {
        // This fixture has its own scope so that it restores the shared settings before the plain
        // one below is made. Otherwise that one would start with unit info switched on.
        FakeInstrument fake("FakeInstrument");
        fake.world().settings.unit_info = true;
        fake.world().settings.program_count = 8193;
        const HostedInstance instance = hosted(fake);
        const auto listed = list_presets(instance);
        ASSERT_EQ(listed.size(), 8193u);
        EXPECT_EQ(listed.back().name, "Program 8192");
        EXPECT_EQ(listed.back().index, 8192u);
        const InstanceRuntime& runtime = *instance.cell().runtime;
        // The limit is an argument of the reader: the same 8193 programs that list_presets()
        // returned in full are refused here, because 8193 is greater than 8192.
        const auto limited = read_program_list(runtime.component(), runtime.controller(), 8192);
        ASSERT_FALSE(limited);
        EXPECT_EQ(limited.error().to_string(),
                  "VST3 controller reported an unsupported program count of 8193");
    }
    // Without unit info: an empty list, not an error.
    FakeInstrument plain("FakeInstrument");
    const HostedInstance none = hosted(plain);
    const auto empty = read_program_list(none.cell().runtime->component(),
                                         none.cell().runtime->controller(), 8192);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// With the lock poisoned, operations that can report an error do so, and the others return their
// empty value. The presets and the active preset are filled in first, so empty results here come
// from the lock and not from a plug-in with nothing to offer. The log at the end must be empty:
// none of the operations may reach the plug-in.
TEST(InstanceApi, PoisonedLockResults) {
    FakeInstrument fake("FakeInstrument");
    fake.world().settings.unit_info = true;
    fake.world().settings.programs = {{"Warm", "", false, false}};
    fake.world().settings.active_preset = "1";
    const HostedInstance instance = hosted(fake);
    poison(instance);
    const auto latency = latency_samples(instance);
    ASSERT_FALSE(latency);
    EXPECT_EQ(latency.error().to_string(), "the shared VST3 processor is unavailable");
    EXPECT_TRUE(list_presets(instance).empty());
    EXPECT_EQ(active_preset_index(instance), ActivePreset{});
    EXPECT_FALSE(create_editor_view(instance));
    const auto saved = save_instance_state(instance);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().to_string(), "state encoding error: plugin mutex poisoned");
    const auto source = replacement_instance(instance);
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error().kind, HostError::Kind::SharedProcessorUnavailable);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(InstanceApi, LatencyAndEditorView) {
    FakeInstrument fake("FakeInstrument");
    fake.world().settings.latency_samples = 77;
    const HostedInstance instance = hosted(fake);
    const auto latency = latency_samples(instance);
    ASSERT_TRUE(latency);
    EXPECT_EQ(*latency, 77u);
    // The fake controller makes no view.
    EXPECT_FALSE(create_editor_view(instance));
    EXPECT_EQ(fake.calls_of("IEditController::createView"),
              std::vector<std::string>{"IEditController::createView(editor)"});

    // Shares its world with the fixture above, which still lives. hosted() empties the log again,
    // so the final check covers this second instance: without a controller, asking for a view
    // makes no plug-in call at all.
    FakeInstrument lonely("FakeInstrument");
    lonely.world().answer("IComponent::getControllerClassId", kResultFalse);
    const HostedInstance without = hosted(lonely);
    EXPECT_FALSE(create_editor_view(without));
    EXPECT_TRUE(lonely.calls().empty());
}

TEST(InstanceApi, EditorViewKeepsTheInstanceUntilItGoes) {
    FakeInstrument fake("FakeInstrument");
    fake.world().settings.make_view = true;
    // Declared after the fixture, so it is destroyed first on every way out of the test, including
    // a failed ASSERT, and its teardown still runs against a live fixture.
    std::optional<EditorView> view;
    {
        const HostedInstance instance = hosted(fake);
        auto made = create_editor_view(instance);
        ASSERT_TRUE(made);
        view.emplace(std::move(*made));
        ASSERT_NE(view->view(), nullptr);
        EXPECT_EQ(view->descriptor(), instance.descriptor());
    }
    // The instance's last handle went; the view still holds its controller.
    EXPECT_TRUE(fake.calls_of("IPluginBase::terminate").empty());
    EXPECT_TRUE(view->cell().runtime->processing());
    view.reset();
    // One terminate for the component and one for the separate controller, both held back until
    // the view let go of the shared cell.
    EXPECT_EQ(fake.calls_of("IPluginBase::terminate").size(), 2u);
}

TEST(InstanceApi, ReplacementRefusedWhenTheControllerCannotSave) {
    FakeInstrument fake("FakeInstrument");
    const HostedInstance instance = hosted(fake);
    // Set after hosted(), so the instance itself comes up normally and the failure strikes while
    // the replacement is being captured. A controller that cannot save is an error; the copy is
    // not made with its state missing.
    fake.world().answer("IEditController::getState", kInternalError);
    const auto source = replacement_instance(instance);
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error().to_string(),
              "VST3 ABI call `IEditController::getState` failed with status 4");
}

TEST(InstanceApi, ReplacementRendersOfflineLikeTheLiveInstance) {
    FakeInstrument fake("FakeInstrument");
    fake.world().settings.state.component = {testing::FakeStreamStep::write({128})};
    fake.world().settings.midi_mapping = 1;
    fake.world().settings.midi1 = {{0, 0, 7, {}, 3}};
    InstanceRequest request = FakeInstrument::default_request();
    request.host_name = "Vantorelle Player";
    const HostedInstance instance = hosted(fake, request);
    {
        // Mapping is prepared under the lock, and the scope ends before replacement_instance()
        // goes through the same lock.
        auto guard = instance.cell().mutex.lock();
        ASSERT_TRUE(guard);
        ASSERT_TRUE(instance.cell().runtime->prepare_mapping({{0}, 16}));
    }
    auto source = replacement_instance(instance);
    ASSERT_TRUE(source) << source.error().to_string();
    EXPECT_EQ(source->host_name, "Vantorelle Player");
    EXPECT_EQ(source->mapping, (MidiMappingConfig{{0}, 16}));
    EXPECT_EQ(source->state.component, StateBytes{128});
    EXPECT_TRUE(source->module == fake.module());

    // Leaves just the copy's own setup in the log. Its setupProcessing line has 2, the VST3
    // offline mode, where a live instance logs 0, and it takes block size and rate from the
    // arguments of activate_instance(), not from the 48000 of the live one.
    fake.world().clear_calls();
    auto offline = activate_instance(std::move(*source), 512, 44100.0);
    ASSERT_TRUE(offline) << offline.error().to_string();
    EXPECT_TRUE((*offline)->setup().offline);
    EXPECT_EQ(fake.calls_of("IAudioProcessor::setupProcessing"),
              std::vector<std::string>{"IAudioProcessor::setupProcessing(2,0,512,44100)"});
    ASSERT_NE((*offline)->mapping(), nullptr);
    EXPECT_EQ((*offline)->mapping()->assignments.size(), 1u);
    // The copy starts from the restored state: 128 / 256 on every sample.
    std::vector<float> left(16), right(16);
    ASSERT_TRUE((*offline)->render_stereo(left, right, {}));
    EXPECT_EQ(left[0], 0.5f);
}

TEST(InstanceApi, FailedMappingOfAReplacementTearsItDown) {
    FakeInstrument fake("FakeInstrument");
    const HostedInstance instance = hosted(fake);
    auto source = replacement_instance(instance);
    ASSERT_TRUE(source);
    source->mapping = MidiMappingConfig{{3}, 16};  // no such event bus
    // Counted while the live instance exists, so an equal count afterwards means the half-built
    // copy has gone and the original was left alone.
    const int before = fake.live_instances();
    const auto offline = activate_instance(std::move(*source), 512, 48000.0);
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().kind, HostError::Kind::MidiMappingInvalid);
    EXPECT_EQ(fake.live_instances(), before);
}

}  // namespace
}  // namespace vst3_host
