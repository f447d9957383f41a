/*
 * Checks how a plug-in class becomes a running InstanceRuntime and how it is taken apart again, on
 * success and after a failure at each of several steps. The evidence is the order of calls logged
 * by the fake, the error text, and the number of fake objects still alive once the runtime has
 * gone. Creation runs from initialize through connection and state transfer to setupProcessing,
 * setActive and setProcessing; teardown undoes this from the other end. Saved state, when given,
 * is restored before the runtime is prepared for processing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instance_fixture.hpp"
#include "vst3/abi/constants.hpp"

namespace vst3_host {
namespace {

using test::FakeInstrument;
using namespace vst3;

using Calls = std::vector<std::string>;

TEST(Instantiation, SeparateControllerIsCreatedConnectedAndTornDownInOrder) {
    FakeInstrument fake("FakeInstrument");
    {
        auto runtime = fake.make();
        ASSERT_TRUE(runtime);
        EXPECT_TRUE(runtime->separate_controller());
        EXPECT_TRUE(runtime->connected());
        EXPECT_TRUE(runtime->processing());
        const Calls setup = fake.calls();
        // Gives the index of the first matching call, or setup.size() when there is none. The loop
        // below therefore checks that a call exists before comparing: a missing one would
        // otherwise count as later than everything else. For calls made twice, such as connect,
        // the first one is compared.
        const auto position = [&](const std::string& call) {
            return std::find(setup.begin(), setup.end(), call) - setup.begin();
        };
        // Creation order.
        const std::vector<std::string> order = {
            "IPluginBase::initialize(ptr)",
            "IEditController::setComponentHandler(ptr)",
            "IConnectionPoint::connect(ptr)",
            "IComponent::getState(ptr)",
            "IEditController::setComponentState(ptr)",
            "IAudioProcessor::setupProcessing(0,0,512,48000)",
            "IComponent::setActive(1)",
            "IAudioProcessor::setProcessing(1)",
        };
        for (std::size_t i = 0; i < order.size(); ++i) {
            ASSERT_LT(position(order[i]), static_cast<std::ptrdiff_t>(setup.size())) << order[i];
            if (i > 0) {
                EXPECT_LT(position(order[i - 1]), position(order[i])) << order[i];
            }
        }
        EXPECT_EQ(fake.calls_of("IPluginBase::initialize").size(), 2u);
        EXPECT_EQ(fake.calls_of("IConnectionPoint::connect").size(), 2u);
        // Creation is dropped from the log here; the runtime ends with this scope, so the exact
        // list that follows is teardown alone.
        fake.world().clear_calls();
    }
    // Processing stops before the component is made inactive, and both sides are disconnected and
    // the handler is taken back before either is terminated, so neither half can call into one
    // that has already ended.
    EXPECT_EQ(fake.calls(), (Calls{
                                "IAudioProcessor::setProcessing(0)",
                                "IComponent::setActive(0)",
                                "IConnectionPoint::disconnect(ptr)",
                                "IConnectionPoint::disconnect(ptr)",
                                "IEditController::setComponentHandler(null)",
                                "IPluginBase::terminate()",
                                "IPluginBase::terminate()",
                            }));
    EXPECT_EQ(fake.live_instances(), 0);
}

// Here one object serves as both component and controller. A second initialize would hit the same
// object again, and there is no other side to connect, to hand the component's state to, or to ask
// a class id for.
TEST(Instantiation, SingleObjectIsInitialisedOnceAndNeverConnected) {
    FakeInstrument fake("FakeInstrumentOne");
    auto runtime = fake.make();
    ASSERT_TRUE(runtime);
    EXPECT_FALSE(runtime->separate_controller());
    EXPECT_FALSE(runtime->connected());
    EXPECT_NE(runtime->controller(), nullptr);
    EXPECT_EQ(fake.calls_of("IPluginBase::initialize").size(), 1u);
    EXPECT_EQ(fake.calls_of("IEditController::setComponentHandler(ptr)").size(), 1u);
    EXPECT_TRUE(fake.calls_of("IConnectionPoint").empty());
    EXPECT_TRUE(fake.calls_of("IEditController::setComponentState").empty());
    EXPECT_TRUE(fake.calls_of("IComponent::getControllerClassId").empty());
}

TEST(Instantiation, MissingControllerStillPlays) {
    FakeInstrument fake("FakeInstrument");
    // Without a controller class id the host has no way to create the controller. That costs the
    // parameters and the editor, not the sound.
    fake.world().answer("IComponent::getControllerClassId", kResultFalse);
    auto runtime = fake.make();
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->controller(), nullptr);
    EXPECT_FALSE(runtime->connected());
    HostedInstance instance = make_hosted_instance(std::move(runtime));
    // Filled with 9 so that untouched buffers cannot pass for output. The fake adds a quarter of
    // the velocity from the note's frame on: velocity 1.0 at offset 0 gives 0.25 in the first
    // sample.
    std::vector<float> left(64, 9.0f), right(64, 9.0f);
    const NoteInput notes[] = {test::note_on(0, 60)};
    StereoProcessContext context;
    context.notes = notes;
    ASSERT_TRUE(process_stereo(instance, left, right, context));
    EXPECT_EQ(left[0], 0.25f);
}

// Each row makes one method give one answer. kNotImplemented from initialize or setActive is taken
// as success, since the row expects a processing runtime, while other failing codes stop creation
// with the method and status in the text.
TEST(Instantiation, FailuresGiveTheirErrorsAndReleaseWhatWasMade) {
    struct Case {
        const char* method;
        tresult answer;
        std::string text;  // empty: success
    };
    const Case cases[] = {
        {"IPluginBase::initialize", kNotImplemented, ""},
        {"IPluginBase::initialize", kResultFalse,
         "VST3 ABI call `IPluginBase::initialize` failed with status 1"},
        {"IPluginFactory::createInstance", kInvalidArgument,
         "VST3 ABI call `createInstance(IComponent)` failed with status 2"},
        {"IAudioProcessor::setupProcessing", kResultFalse,
         "VST3 ABI call `setupProcessing` failed with status 1"},
        {"IComponent::setActive", kNotImplemented, ""},
        {"IComponent::setActive", kInternalError,
         "VST3 ABI call `setActive(1)` failed with status 4"},
        {"IAudioProcessor::setProcessing", kResultFalse,
         "VST3 ABI call `setProcessing(1)` failed with status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.answer));
        FakeInstrument fake("FakeInstrument");
        // Has to come after the fixture is made, because its constructor clears the answers. The
        // fixture is new for each row, so one row's answer does not carry over to the next.
        fake.world().answer(c.method, c.answer);
        {
            auto made = instantiate_runtime(fake.module(), fake.descriptor(),
                                            FakeInstrument::default_request(), std::nullopt);
            if (c.text.empty()) {
                ASSERT_TRUE(made) << made.error().to_string();
                EXPECT_TRUE((*made)->processing());
            } else {
                ASSERT_FALSE(made);
                EXPECT_EQ(made.error().to_string(), c.text);
            }
        }
        // Checked outside the inner scope, so a runtime that was created successfully has been
        // destroyed as well by the time the objects are counted.
        EXPECT_EQ(fake.live_instances(), 0);
    }
}

// The component is already initialised when the missing interface is found, so it must be
// terminated before it is released. A single initialize in the log shows that creation stopped
// before the controller's turn.
TEST(Instantiation, ComponentWithoutAudioProcessorIsTerminatedAndReleased) {
    FakeInstrument fake("FakeInstrument");
    fake.world().settings.no_audio_processor = true;
    auto made = instantiate_runtime(fake.module(), fake.descriptor(),
                                    FakeInstrument::default_request(), std::nullopt);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().to_string(),
              "VST3 ABI call `query IAudioProcessor` failed with status -1");
    EXPECT_EQ(fake.calls_of("IPluginBase::"),
              (Calls{"IPluginBase::initialize(ptr)", "IPluginBase::terminate()"}));
    EXPECT_EQ(fake.live_instances(), 0);
}

TEST(Instantiation, FailedSetProcessingLeavesThePlugInInactive) {
    FakeInstrument fake("FakeInstrument");
    fake.world().answer("IAudioProcessor::setProcessing", kResultFalse);
    auto made = instantiate_runtime(fake.module(), fake.descriptor(),
                                    FakeInstrument::default_request(), std::nullopt);
    ASSERT_FALSE(made);
    const Calls calls = fake.calls();
    const auto failed = std::find(calls.begin(), calls.end(), "IAudioProcessor::setProcessing(1)");
    ASSERT_NE(failed, calls.end());
    // The component had been activated just before, so the very next call has to undo that.
    // Processing never started, which is why the log must hold no setProcessing(0).
    EXPECT_EQ(*(failed + 1), "IComponent::setActive(0)");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "IAudioProcessor::setProcessing(0)"), 0);
}

TEST(Instantiation, InvalidUidAndRepeatedEventBusFailBeforeAnyPlugInCall) {
    FakeInstrument fake("FakeInstrument");
    ClassDescriptor bad = fake.descriptor();
    bad.uid = "not a uid";
    auto made =
        instantiate_runtime(fake.module(), bad, FakeInstrument::default_request(), std::nullopt);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, HostError::Kind::InvalidUid);

    InstanceRequest request = FakeInstrument::default_request();
    // Bus 1 appears twice and the error names it; the order 1, 0 would not be a fault in itself.
    // The empty log at the end covers both attempts, as nothing clears it in between.
    request.setup.event_inputs = std::vector<std::uint32_t>{1, 0, 1};
    made = instantiate_runtime(fake.module(), fake.descriptor(), request, std::nullopt);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), HostError::event_input_bus_repeated(1));
    EXPECT_TRUE(fake.calls().empty());
}

// Values outside the range move to its nearer end and no error is raised: 16 becomes 64, 20000
// becomes 8192, and 64 stays. The plug-in must be set up with the clamped number too, so for the
// first row the log reads setupProcessing(0,0,64,44100).
TEST(Instantiation, BlockSizeIsClampedTo64Through8192) {
    FakeInstrument fake("FakeInstrument");
    for (const auto& [asked, prepared] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{16, 64}, {20000, 8192}, {64, 64}}) {
        // Removes the previous round's setup and teardown, since the comparison below expects
        // exactly one setupProcessing call.
        fake.world().clear_calls();
        auto made =
            instantiate_class(fake.module(), fake.descriptor(), "Vantorelle", asked, 44100.0);
        ASSERT_TRUE(made);
        EXPECT_EQ((*made)->prepared_block(), prepared);
        EXPECT_EQ(
            fake.calls_of("IAudioProcessor::setupProcessing"),
            Calls{"IAudioProcessor::setupProcessing(0,0," + std::to_string(prepared) + ",44100)"});
    }
}

TEST(Instantiation, RestoreKeepsOnlyTheRestartFlagsThatAreNotLayoutOrLatency) {
    FakeInstrument fake("FakeInstrument");
    // Makes the plug-in ask for a restart for two reasons while its state is being set. The layout
    // flag is settled by the preparation that follows the restore, so it is dropped; the changed
    // parameter values are still news to the host and stay pending.
    fake.world().settings.restart_on_set_state =
        RestartFlags::kIoChanged | RestartFlags::kParamValuesChanged;
    StateBlobs blobs;
    blobs.component = StateBytes{7};
    auto made = instantiate_runtime(fake.module(), fake.descriptor(),
                                    FakeInstrument::default_request(), blobs);
    ASSERT_TRUE(made) << made.error().to_string();
    EXPECT_EQ((*made)->handler().pending_restart_flags(), RestartFlags::kParamValuesChanged);
    // The restore happened before preparation, so the layout seen is current.
    EXPECT_TRUE((*made)->check_prepared());
}

// The failure comes late, when both halves exist, are connected and hold restored state. Both must
// be disconnected and terminated and the handler cleared once, the same undoing as in a normal
// teardown.
TEST(Instantiation, FailedPreparationAfterRestoreTearsEverythingDown) {
    FakeInstrument fake("FakeInstrument");
    fake.world().answer("IAudioProcessor::setupProcessing", kResultFalse);
    StateBlobs blobs;
    blobs.component = StateBytes{1, 2};
    auto made = instantiate_runtime(fake.module(), fake.descriptor(),
                                    FakeInstrument::default_request(), blobs);
    ASSERT_FALSE(made);
    EXPECT_EQ(fake.calls_of("IConnectionPoint::disconnect").size(), 2u);
    EXPECT_EQ(fake.calls_of("IPluginBase::terminate").size(), 2u);
    EXPECT_EQ(fake.calls_of("IEditController::setComponentHandler(null)").size(), 1u);
    EXPECT_EQ(fake.live_instances(), 0);
}

TEST(Instantiation, StateOfAnotherClassIsRefusedBeforeAnythingIsCreated) {
    FakeInstrument fake("FakeInstrument");
    // A well-formed UID that is not the fake's, so the refusal comes from comparing classes and
    // not from parsing the text.
    InstanceState state =
        encode_instance_state("0123456789abcdef0123456789abcdef", StateBytes{1}, std::nullopt);
    auto made = instantiate_with_state(fake.module(), fake.descriptor(),
                                       FakeInstrument::default_request(), state);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, HostError::Kind::StateClassMismatch);
    EXPECT_TRUE(fake.calls().empty());
}

// Saves the state of one instance and renders the same note in two new ones restored from it. The
// outputs must match exactly, which also shows that the first restored instance leaves nothing
// behind that alters the second.
TEST(Instantiation, RestoredStateGivesIdenticalOutputInANewInstance) {
    FakeInstrument fake("FakeInstrument");
    // The fake writes these bytes when asked for its state. The first sets the constant level of
    // its output, here 64 of 256.
    fake.world().settings.state.component = {testing::FakeStreamStep::write({64, 1, 2})};
    auto first = fake.make();
    ASSERT_TRUE(first);
    auto saved = save_state(fake.descriptor().uid, *first->component(), first->controller());
    ASSERT_TRUE(saved);
    const NoteInput notes[] = {test::note_on(10, 60, 0.5f)};
    StereoProcessContext context;
    context.notes = notes;

    std::vector<std::vector<float>> outputs;
    for (int i = 0; i < 2; ++i) {
        auto made = instantiate_with_state(fake.module(), fake.descriptor(),
                                           FakeInstrument::default_request(), *saved);
        ASSERT_TRUE(made) << made.error().to_string();
        std::vector<float> left(32, 0.0f), right(32, 0.0f);
        ASSERT_TRUE((*made)->render_stereo(left, right, context));
        outputs.push_back(left);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0][0], 0.25f);            // 64 / 256 from the state
    // The note has velocity 0.5 and starts at offset 10, so it adds 0.125 from there and frame 10
    // holds 0.375. These values are exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(outputs[0][10], 0.25f + 0.125f);  // plus the note from its frame
}

}  // namespace
}  // namespace vst3_host
