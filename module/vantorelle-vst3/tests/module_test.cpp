// The module file and its factory as a host meets them: exported symbols,
// needed libraries, the factory's descriptions and the object's interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "module_fixture.hpp"
#include "temp_testing/program.hpp"

namespace module_test {
namespace {

// Splits tool output at newlines, which are dropped. A newline at the very end adds no empty line,
// and empty text gives an empty list.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole sets, so an extra exported symbol fails the test just as a missing one does.
TEST(ModuleFile, ExportsExactlyTheThreeEntryPoints) {
    const auto run = temp_testing::run_program({"nm", "-D", "--defined-only", kModule.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::set<std::string> names;
    for (const std::string& line : lines_of(run.output)) {
        // nm prints the address, the type letter and then the name, so the name is what follows
        // the last space: a line ending in "T ModuleExit" gives "ModuleExit".
        const auto space = line.rfind(' ');
        names.insert(space == std::string::npos ? line : line.substr(space + 1));
    }
    EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}))
        << run.output;
}

// The module runs inside hosts that may have no window system or sound
// server libraries of their own: it asks for none of the program's.
TEST(ModuleFile, NeedsNoWindowOrDeviceLibraries) {
    const auto run = temp_testing::run_program({"readelf", "-d", kModule.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> needed;
    for (const std::string& line : lines_of(run.output)) {
        // The dynamic section has many other entries; only these name a library, in square
        // brackets, as in "[libm.so.6]".
        if (line.find("(NEEDED)") == std::string::npos) continue;
        const auto open = line.find('[');
        const auto close = line.find(']');
        if (open != std::string::npos && close > open) {
            needed.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    // Without this the loop below would pass on an empty list, for instance if the output could
    // not be parsed.
    EXPECT_FALSE(needed.empty()) << run.output;
    for (const std::string& library : needed) {
        for (const char* refused : {"libSDL2", "libasound", "libGL", "libepoxy"}) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. "libSDL2-2.0.so.0" would give 0 and fail, whatever its version suffix.
            // Only the module's direct dependencies are listed, not those of its libraries.
            EXPECT_NE(library.rfind(refused, 0), 0u) << library;
        }
    }
}

// The entry has to accept a second call and a null handle. Calling the exit does not close the
// library, so the shared handle and its entry points remain usable for other tests in the process.
TEST(ModuleEntryPoints, EntryAndExitAnswerTrue) {
    const LoadedModule& module = loaded_module();
    EXPECT_TRUE(module.entry(module.handle));
    EXPECT_TRUE(module.entry(nullptr));
    EXPECT_TRUE(module.exit());
}

TEST(ModuleFactory, EachCallBuildsANewFactoryOwnedByTheCaller) {
    vst3::IPluginFactory* first = loaded_module().get_factory();
    vst3::IPluginFactory* second = loaded_module().get_factory();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both are still alive here, so different addresses really mean two objects and not one
    // address used twice.
    EXPECT_NE(first, second);
    for (vst3::IPluginFactory* factory : {first, second}) {
        // addRef() and release() return the new count. A new factory starts at one, owned by the
        // caller, so the counts run 2, 1, 0; after the last the pointer must not be used.
        EXPECT_EQ(factory->addRef(), 2u);
        EXPECT_EQ(factory->release(), 1u);
        EXPECT_EQ(factory->release(), 0u);
    }
}

TEST(ModuleFactory, AnswersItsOwnInterfacesOnly) {
    vst3::IPluginFactory* factory = loaded_module().get_factory();
    const struct {
        const char* what;
        const char* iid;
        vst3::tresult result;
        bool answered;
    } rows[] = {
        {"FUnknown", vst3::FUnknown::iid.data(), vst3::kResultOk, true},
        {"IPluginFactory", vst3::IPluginFactory::iid.data(), vst3::kResultOk, true},
        {"IPluginFactory2", vst3::IPluginFactory2::iid.data(), vst3::kResultOk, true},
        {"IPluginFactory3", vst3::IPluginFactory3::iid.data(), vst3::kNoInterface, false},
        {"IComponent", vst3::IComponent::iid.data(), vst3::kNoInterface, false},
        {"null iid", nullptr, vst3::kInvalidArgument, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A value that is neither null nor a real object. If a refused query left the answer
        // alone, it would still be there and the null check below would fail.
        void* answer = reinterpret_cast<void*>(std::uintptr_t{0x40});
        EXPECT_EQ(factory->queryInterface(row.iid, &answer), row.result);
        if (row.answered) {
            EXPECT_EQ(answer, static_cast<void*>(factory));
            // Gives back the reference the query added; the answer is the same object, so
            // releasing through `factory` is enough. The count returns to one for the next row.
            EXPECT_EQ(factory->release(), 1u);
        } else {
            EXPECT_EQ(answer, nullptr);
        }
    }
    EXPECT_EQ(factory->queryInterface(vst3::FUnknown::iid.data(), nullptr), vst3::kInvalidArgument);
    // Reaching zero here shows that none of the refused queries kept a reference.
    EXPECT_EQ(factory->release(), 0u);
}

TEST(ModuleFactory, FactoryInformation) {
    auto factory = factory2();
    EXPECT_EQ(factory->getFactoryInfo(nullptr), vst3::kInvalidArgument);
    vst3::PFactoryInfo info;
    // Filling the record with a nonzero pattern first makes any byte the factory does not write
    // visible to the checks below.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(factory->getFactoryInfo(&info), vst3::kResultOk);
    EXPECT_EQ(vst3::decode_text(info.vendor), "Tarsel Software");
    // The whole field is cleared, not just its first byte.
    EXPECT_TRUE(
        std::all_of(std::begin(info.url), std::end(info.url), [](char c) { return c == 0; }));
    EXPECT_TRUE(
        std::all_of(std::begin(info.email), std::end(info.email), [](char c) { return c == 0; }));
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(factory->countClasses(), 1);
}

TEST(ModuleFactory, TheOneClassInBothInformationRecords) {
    auto factory = factory2();
    vst3::PClassInfo info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(factory->getClassInfo(0, &info), vst3::kResultOk);
    // The id fills its 16 bytes with no terminator, so the length has to be given; reading it as a
    // C string would run into the next field.
    EXPECT_EQ(std::string(info.cid, 16), "TrslVntrVuroz001");
    // Has to be the same text that discovery reports as the uid, since hosts identify the class by
    // it.
    EXPECT_EQ(vst3::uid_to_text(info.cid), "5472736c566e74725675726f7a303031");
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(vst3::decode_text(info.category), "Audio Module Class");
    EXPECT_EQ(vst3::decode_text(info.name), "Vantorelle");

    // The longer record is filled by a separate call, so the fields it shares with the first are
    // checked again before the ones it adds.
    vst3::PClassInfo2 info2;
    std::memset(&info2, 0x5A, sizeof info2);
    ASSERT_EQ(factory->getClassInfo2(0, &info2), vst3::kResultOk);
    EXPECT_EQ(std::string(info2.cid, 16), "TrslVntrVuroz001");
    EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(vst3::decode_text(info2.category), "Audio Module Class");
    EXPECT_EQ(vst3::decode_text(info2.name), "Vantorelle");
    EXPECT_EQ(info2.classFlags, 0u);
    EXPECT_EQ(vst3::decode_text(info2.subCategories), "Instrument|Synth");
    EXPECT_EQ(vst3::decode_text(info2.vendor), "Tarsel Software");
    EXPECT_EQ(vst3::decode_text(info2.version), "0.1.0");
    EXPECT_EQ(vst3::decode_text(info2.sdkVersion), "VST 3.8.1");
}

TEST(ModuleFactory, OtherClassIndexesLeaveTheRecordUntouched) {
    auto factory = factory2();
    // There is one class, so 0 is the only valid index. 1 is the first past the end, and -1
    // catches a check that tests only the upper bound.
    for (const vst3::int32 index : {1, -1, 2}) {
        SCOPED_TRACE(index);
        vst3::PClassInfo info;
        std::memset(&info, 0x5A, sizeof info);
        // The copy keeps the filled pattern. Comparing all bytes afterwards catches a record that
        // was partly written or cleared before the index was refused.
        vst3::PClassInfo before = info;
        EXPECT_EQ(factory->getClassInfo(index, &info), vst3::kInvalidArgument);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
        vst3::PClassInfo2 info2;
        std::memset(&info2, 0x5A, sizeof info2);
        vst3::PClassInfo2 before2 = info2;
        EXPECT_EQ(factory->getClassInfo2(index, &info2), vst3::kInvalidArgument);
        EXPECT_EQ(std::memcmp(&info2, &before2, sizeof info2), 0);
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), vst3::kInvalidArgument);
}

TEST(ModuleFactory, CreateInstanceRefusals) {
    auto factory = factory2();
    // Not null, so that the checks after the refusals below can tell a cleared answer from one
    // never written.
    void* answer = reinterpret_cast<void*>(std::uintptr_t{0x40});
    // The id, the interface and the place for the answer are each null in turn, with the other two
    // valid, so each needs its own check in the factory.
    EXPECT_EQ(factory->createInstance(nullptr, vst3::IComponent::iid.data(), &answer),
              vst3::kInvalidArgument);
    EXPECT_EQ(factory->createInstance(kClassId, nullptr, &answer), vst3::kInvalidArgument);
    EXPECT_EQ(factory->createInstance(kClassId, vst3::IComponent::iid.data(), nullptr),
              vst3::kInvalidArgument);
    // A foreign class: nothing made, the answer cleared.
    EXPECT_EQ(factory->createInstance("TrslVntrVuroz002", vst3::IComponent::iid.data(), &answer),
              vst3::kNoInterface);
    EXPECT_EQ(answer, nullptr);
    // The class, asked for an interface it does not have.
    answer = reinterpret_cast<void*>(std::uintptr_t{0x40});
    EXPECT_EQ(factory->createInstance(kClassId, vst3::IConnectionPoint::iid.data(), &answer),
              vst3::kNoInterface);
    // The object may have been built before the interface was refused; the caller still gets
    // nothing that it would have to release.
    EXPECT_EQ(answer, nullptr);
}

// One object answers all of its interfaces, each with its own sub-object,
// FUnknown and IPluginBase with the first; one count serves them all.
TEST(ModuleInstance, OneObjectWithFourInterfacesAndOneCount) {
    // The factory used for this is already released, so the checks below also run on an object
    // without its factory. The count starts at one, held by this Ref.
    auto component = create_instance<vst3::IComponent>();
    ASSERT_TRUE(component);
    EXPECT_EQ(component->addRef(), 2u);
    EXPECT_EQ(component->release(), 1u);

    void* unknown = nullptr;
    void* base = nullptr;
    ASSERT_EQ(component->queryInterface(vst3::FUnknown::iid.data(), &unknown), vst3::kResultOk);
    ASSERT_EQ(component->queryInterface(vst3::IPluginBase::iid.data(), &base), vst3::kResultOk);
    EXPECT_EQ(unknown, static_cast<void*>(component.get()));
    EXPECT_EQ(base, static_cast<void*>(component.get()));
    // These two were taken as raw pointers, so their references are given back by hand. Skipping
    // either would put the count at the end of the test one too high.
    static_cast<vst3::FUnknown*>(unknown)->release();
    static_cast<vst3::FUnknown*>(base)->release();

    auto processor = query<vst3::IAudioProcessor>(component.get());
    auto controller = query<vst3::IEditController>(component.get());
    // Asked through the controller and not the component, so the query has to work from a
    // sub-object that is not the first.
    auto requirements = query<vst3::IProcessContextRequirements>(controller.get());
    const std::set<void*> pointers = {component.get(), processor.get(), controller.get(),
                                      requirements.get()};
    // A set drops equal addresses, so four entries mean that no two of the interfaces share a
    // sub-object.
    EXPECT_EQ(pointers.size(), 4u);
    // Asked through any interface, the same sub-objects answer.
    for (vst3::FUnknown* through :
         std::initializer_list<vst3::FUnknown*>{processor.get(), requirements.get()}) {
        void* again = nullptr;
        // Both pointers have to lead back to the component's own address, so that a host can tell
        // by comparing pointers that it is dealing with one object.
        ASSERT_EQ(through->queryInterface(vst3::IComponent::iid.data(), &again), vst3::kResultOk);
        EXPECT_EQ(again, static_cast<void*>(component.get()));
        static_cast<vst3::FUnknown*>(again)->release();
    }
    // Interfaces a host may well ask for and has to do without here. Each refusal must also clear
    // the answer, which starts as a value that is not null.
    for (const char* refused : {vst3::IConnectionPoint::iid.data(), vst3::IUnitInfo::iid.data(),
                                vst3::IMidiMapping::iid.data(), vst3::IEditController2::iid.data(),
                                vst3::IPlugView::iid.data()}) {
        void* answer = reinterpret_cast<void*>(std::uintptr_t{0x40});
        EXPECT_EQ(controller->queryInterface(refused, &answer), vst3::kNoInterface);
        EXPECT_EQ(answer, nullptr);
    }
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0x444u);
    // Four references: one per interface asked for.
    EXPECT_EQ(processor->addRef(), 5u);
    EXPECT_EQ(processor->release(), 4u);
}

TEST(ModuleInstance, BusesAndTheirRefusals) {
    auto component = create_instance<vst3::IComponent>();
    ASSERT_TRUE(component);
    using vst3::BusDirections::kInput;
    using vst3::BusDirections::kOutput;
    using vst3::MediaTypes::kAudio;
    using vst3::MediaTypes::kEvent;
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 0);
    // A media type that is neither audio nor event counts as having no buses; it is not an error
    // here, while getBusInfo() below refuses it.
    EXPECT_EQ(component->getBusCount(2, kOutput), 0);

    // The two output buses at index 0. They share direction, type and flags, so only what differs
    // between them is listed.
    const struct {
        vst3::MediaType type;
        vst3::int32 channels;
        const char* name;
    } buses[] = {{kAudio, 2, "Stereo"}, {kEvent, 16, "MIDI"}};
    for (const auto& bus : buses) {
        vst3::BusInfo info;
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(component->getBusInfo(bus.type, kOutput, 0, &info), vst3::kResultOk);
        EXPECT_EQ(info.mediaType, bus.type);
        EXPECT_EQ(info.direction, kOutput);
        EXPECT_EQ(info.channelCount, bus.channels);
        EXPECT_EQ(vst3::decode_text(info.name), bus.name);
        EXPECT_EQ(info.busType, vst3::BusTypes::kMain);
        EXPECT_EQ(info.flags, vst3::BusFlags::kDefaultActive);
    }
    // Each row breaks one condition: direction, upper bound, lower bound or media type. Both
    // getBusInfo() and activateBus() must refuse it, so the two have to agree on which buses
    // exist.
    const struct {
        const char* what;
        vst3::MediaType type;
        vst3::BusDirection dir;
        vst3::int32 index;
    } refused[] = {{"audio input", kAudio, kInput, 0},
                   {"event input", kEvent, kInput, 0},
                   {"second audio output", kAudio, kOutput, 1},
                   {"negative index", kEvent, kOutput, -1},
                   {"unknown media type", 2, kOutput, 0}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.what);
        vst3::BusInfo info{};
        EXPECT_EQ(component->getBusInfo(row.type, row.dir, row.index, &info),
                  vst3::kInvalidArgument);
        EXPECT_EQ(component->activateBus(row.type, row.dir, row.index, 1), vst3::kInvalidArgument);
    }
    EXPECT_EQ(component->getBusInfo(kAudio, kOutput, 0, nullptr), vst3::kInvalidArgument);
    // The last argument is the wanted state, so this switches the audio bus off and the next line
    // switches the event bus on; both are accepted before the component is initialized.
    EXPECT_EQ(component->activateBus(kAudio, kOutput, 0, 0), vst3::kResultOk);
    EXPECT_EQ(component->activateBus(kEvent, kOutput, 0, 1), vst3::kResultOk);
    vst3::RoutingInfo in{};
    vst3::RoutingInfo out{};
    EXPECT_EQ(component->getRoutingInfo(&in, &out), vst3::kNotImplemented);
    EXPECT_EQ(component->setIoMode(vst3::IoModes::kAdvanced), vst3::kResultOk);
}

TEST(ModuleInstance, NoSeparateControllerAndNoActivationBeforeSetup) {
    auto component = create_instance<vst3::IComponent>();
    ASSERT_TRUE(component);
    EXPECT_EQ(component->getControllerClassId(nullptr), vst3::kInvalidArgument);
    char cid[16];
    // Filled first, so that the zero check below proves the id was cleared and not merely left
    // alone.
    std::memset(cid, 0x5A, sizeof cid);
    // No separate class exists to be named: the controller is another interface of this same
    // object, reached by a query. The result says so, and the cleared id keeps a host from using
    // leftover bytes.
    EXPECT_EQ(component->getControllerClassId(cid), vst3::kResultFalse);
    EXPECT_TRUE(std::all_of(std::begin(cid), std::end(cid), [](char c) { return c == 0; }));

    // A null host context is accepted, so the module must not depend on getting one.
    EXPECT_EQ(component->initialize(nullptr), vst3::kResultOk);
    // No processing setup has been given yet, so activation is refused, with a plain false and not
    // an argument error. Deactivating is still accepted, although the component was never active.
    EXPECT_EQ(component->setActive(1), vst3::kResultFalse);
    EXPECT_EQ(component->setActive(0), vst3::kResultOk);
    EXPECT_EQ(component->terminate(), vst3::kResultOk);
}

}  // namespace
}  // namespace module_test
