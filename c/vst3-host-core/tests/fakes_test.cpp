/*
 * Checks the fake plug-in objects that other tests rely on, so that a failure there points at the
 * host and not at the fake. A shared FakeWorld holds the settings, the forced answers, the call
 * log and the count of live objects; a factory made from it creates components and controllers
 * that report back to it. The tests walk the usual host path from factory to component, processor,
 * controller and connection points. Each reference obtained has to be released, because the tests
 * end by expecting no live objects.
 */
#include "vst3_host/testing/fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vst3/vst3.hpp"

namespace vst3_host::testing {
namespace {

using namespace vst3;

// The three ids differ in every word, so a mix-up between classes cannot pass a comparison.
const Uid kComponentCid = uid_from_words(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const Uid kControllerCid = uid_from_words(0x55555555, 0x66666666, 0x77777777, 0x88888888);
const Uid kSingleCid = uid_from_words(0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC);

// Describes a factory with three classes: 0 is a component that names a separate controller, 1 is
// that controller, and 2 is a single object with no controller id. The level picks the newest
// factory interface offered. Tests may still change the settings before they make the factory.
std::shared_ptr<FakeWorld> make_world(int level) {
    auto world = std::make_shared<FakeWorld>();
    world->settings.factory_level = level;
    world->settings.factory_vendor = "Factory Vendor";
    FakeClass component;
    component.cid = kComponentCid;
    component.name = "Keys";
    component.vendor = "Keys Vendor";
    component.version = "2.0";
    // This link is what getControllerClassId reports; the single object has none and answers
    // kResultFalse.
    component.controller_cid = kControllerCid;
    FakeClass controller;
    controller.cid = kControllerCid;
    controller.role = FakeRole::Controller;
    controller.category = kVstComponentControllerClass;
    controller.name = "Keys Controller";
    FakeClass single;
    single.cid = kSingleCid;
    single.role = FakeRole::SingleObject;
    single.name = "Drums";
    world->settings.classes = {component, controller, single};
    // The only bus is a stereo audio output, so asking for an audio input finds nothing.
    world->settings.buses = {{MediaTypes::kAudio, BusDirections::kOutput, "Main Out", 2,
                              BusTypes::kMain, BusFlags::kDefaultActive}};
    return world;
}

// A successful query adds a reference that the caller must release. A refusal gives nullptr, so
// tests can check for the absence of an interface without any cleanup.
template <typename I>
I* query(FUnknown* object) {
    void* out = nullptr;
    return object->queryInterface(I::iid.data(), &out) == kResultOk ? static_cast<I*>(out)
                                                                    : nullptr;
}

// Each level includes the ones below it: level 2 offers IPluginFactory2 but not IPluginFactory3,
// and level 3 offers both.
TEST(FakeFactory, LevelDecidesTheNewestInterface) {
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        auto world = make_world(level);
        IPluginFactory* factory = make_fake_factory(world);
        auto* two = query<IPluginFactory2>(factory);
        auto* three = query<IPluginFactory3>(factory);
        EXPECT_EQ(two != nullptr, level >= 2);
        EXPECT_EQ(three != nullptr, level >= 3);
        if (two != nullptr) {
            PClassInfo2 info{};
            ASSERT_EQ(two->getClassInfo2(0, &info), kResultOk);
            // The class has a vendor of its own, which is reported in place of the factory's
            // "Factory Vendor".
            EXPECT_EQ(decode_text(info.vendor), "Keys Vendor");
            EXPECT_EQ(decode_text(info.version), "2.0");
            two->release();
        }
        if (three != nullptr) {
            PClassInfoW info{};
            ASSERT_EQ(three->getClassInfoUnicode(2, &info), kResultOk);
            EXPECT_EQ(decode_text(info.name), "Drums");
            three->release();
        }
        // A count of 0 shows that the queried interfaces gave back their references and that this
        // one was the last.
        EXPECT_EQ(factory->release(), 0u);
        EXPECT_EQ(world->live_objects(), 0);
    }
}

TEST(FakeFactory, AnswersAreSetPerMethodAndIndex) {
    auto world = make_world(3);
    // A key with "#1" forces the answer for index 1 alone, so index 0 still succeeds. A key
    // without an index, as on the next line, applies to the method as a whole.
    world->answer("IPluginFactory3::getClassInfoUnicode#1", kResultFalse);
    world->answer("IPluginFactory::getFactoryInfo", kNotImplemented);
    // Overrides the reported count without touching the class list, which lets a host be tested
    // against a factory that reports a nonsense count.
    world->settings.class_count = -1;
    IPluginFactory* factory = make_fake_factory(world);
    auto* three = query<IPluginFactory3>(factory);
    ASSERT_NE(three, nullptr);
    PClassInfoW wide{};
    EXPECT_EQ(three->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(three->getClassInfoUnicode(1, &wide), kResultFalse);
    // The index is checked against the three real classes, not against the forced count of -1: 0
    // to 2 exist and 3 does not.
    EXPECT_EQ(three->getClassInfoUnicode(3, &wide), kInvalidArgument);
    PFactoryInfo info{};
    EXPECT_EQ(factory->getFactoryInfo(&info), kNotImplemented);
    EXPECT_EQ(factory->countClasses(), -1);
    // The log holds calls in the order made, with their arguments, and includes those that were
    // refused or had a forced answer. The interface query above leaves no entry.
    EXPECT_EQ(world->calls(), (std::vector<std::string>{"IPluginFactory3::getClassInfoUnicode(0)",
                                                        "IPluginFactory3::getClassInfoUnicode(1)",
                                                        "IPluginFactory3::getClassInfoUnicode(3)",
                                                        "IPluginFactory::getFactoryInfo()",
                                                        "IPluginFactory::countClasses()"}));
    three->release();
    factory->release();
}

TEST(FakeObjects, ComponentWithSeparateControllerConnects) {
    auto world = make_world(3);
    IPluginFactory* factory = make_fake_factory(world);
    void* out = nullptr;
    ASSERT_EQ(factory->createInstance(kComponentCid.data(), IComponent::iid.data(), &out),
              kResultOk);
    auto* component = static_cast<IComponent*>(out);
    EXPECT_EQ(component->initialize(nullptr), kResultOk);
    TUID controller_cid{};
    ASSERT_EQ(component->getControllerClassId(controller_cid), kResultOk);
    // The id read from the component is passed to the factory further down, the way a host finds
    // the matching controller.
    EXPECT_TRUE(uid_equals(controller_cid, kControllerCid));
    // The component is no controller; the processor is a sub-object of its own.
    EXPECT_EQ(query<IEditController>(component), nullptr);
    auto* processor = query<IAudioProcessor>(component);
    ASSERT_NE(processor, nullptr);
    // A different address means the host has to query for the processor; casting the component
    // pointer would not do.
    EXPECT_NE(static_cast<void*>(processor), static_cast<void*>(component));
    EXPECT_EQ(component->getBusCount(MediaTypes::kAudio, BusDirections::kOutput), 1);
    BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(MediaTypes::kAudio, BusDirections::kOutput, 0, &bus),
              kResultOk);
    EXPECT_EQ(decode_text(bus.name), "Main Out");
    // Index 0 is already out of range here, as there is no input bus.
    EXPECT_EQ(component->getBusInfo(MediaTypes::kAudio, BusDirections::kInput, 0, &bus),
              kInvalidArgument);

    ASSERT_EQ(factory->createInstance(controller_cid, IEditController::iid.data(), &out),
              kResultOk);
    // The variable out is used again for the controller; the component's reference lives on in its
    // own pointer.
    auto* controller = static_cast<IEditController*>(out);
    auto* component_point = query<IConnectionPoint>(component);
    auto* controller_point = query<IConnectionPoint>(controller);
    ASSERT_NE(component_point, nullptr);
    ASSERT_NE(controller_point, nullptr);
    // Each side is told about the other, so a connection takes two calls, and so does undoing it
    // before the release.
    EXPECT_EQ(component_point->connect(controller_point), kResultOk);
    EXPECT_EQ(controller_point->connect(component_point), kResultOk);
    EXPECT_EQ(component_point->disconnect(controller_point), kResultOk);
    EXPECT_EQ(controller_point->disconnect(component_point), kResultOk);

    // The forced answer changes only the result. The call is still logged with its arguments,
    // which the search near the end relies on.
    world->answer("IAudioProcessor::setupProcessing", kInternalError);
    ProcessSetup setup{ProcessModes::kRealtime, SymbolicSampleSizes::kSample32, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(&setup), kInternalError);
    EXPECT_EQ(processor->canProcessSampleSize(SymbolicSampleSizes::kSample64), kResultFalse);

    // Each pointer stands for one reference, either created or queried, so each is released once.
    // The explicit list type converts the different interfaces to FUnknown.
    for (FUnknown* held : std::initializer_list<FUnknown*>{component_point, controller_point,
                                                           processor, controller, component}) {
        held->release();
    }
    factory->release();
    EXPECT_EQ(world->live_objects(), 0);
    const auto calls = world->calls();
    // The logged arguments are mode, sample size, block size and rate, in the order of the
    // ProcessSetup fields.
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "IAudioProcessor::setupProcessing(0,0,512,48000)"),
        calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IConnectionPoint::connect(ptr)"), calls.end());
}

TEST(FakeObjects, SingleObjectIsComponentProcessorAndController) {
    auto world = make_world(1);
    IPluginFactory* factory = make_fake_factory(world);
    void* out = nullptr;
    ASSERT_EQ(factory->createInstance(kSingleCid.data(), IComponent::iid.data(), &out), kResultOk);
    auto* component = static_cast<IComponent*>(out);
    TUID controller_cid{};
    EXPECT_EQ(component->getControllerClassId(controller_cid), kResultFalse);
    // The same object answers as controller, so no second class has to be created.
    auto* controller = query<IEditController>(component);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(query<IConnectionPoint>(component), nullptr);
    EXPECT_EQ(controller->getParameterCount(), 0);
    controller->release();
    component->release();

    // An unknown class, and an interface the class does not have.
    EXPECT_EQ(factory->createInstance(kComponentCid.data(), IPlugView::iid.data(), &out),
              kNoInterface);
    // out still held the released component's address before this call, so null proves that the
    // refusal cleared it.
    EXPECT_EQ(out, nullptr);
    const Uid unknown{};
    // An id that is not in the class list gives kResultFalse, while a null id on the next line is
    // an invalid argument.
    EXPECT_EQ(factory->createInstance(unknown.data(), IComponent::iid.data(), &out), kResultFalse);
    EXPECT_EQ(factory->createInstance(nullptr, IComponent::iid.data(), &out), kInvalidArgument);
    factory->release();
    // The refused creations must not leave an object behind either.
    EXPECT_EQ(world->live_objects(), 0);
}

}  // namespace
}  // namespace vst3_host::testing
