// The factory's creation of instances with a stand-in application builder
// (one that fails, throws or counts its calls), and the lifetime of the
// instance it makes: which answers keep it, and which release frees it.
#include "player_kit/vst/factory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "vst_fixtures.hpp"

namespace player_kit::vst {
namespace {

using namespace vst_test;

inline constexpr char kClassBytes[] = "TrslVntrVuroz001";

void* const kStale = reinterpret_cast<void*>(std::uintptr_t{0x40});

// A factory whose builder runs `build` and counts its calls.
struct CountingFactory {
    int calls = 0;
    Releasing<PluginFactory> factory;

    explicit CountingFactory(ApplicationBuilder build)
        : factory(PluginFactory::create([this, build = std::move(build)] {
              ++calls;
              return build();
          })) {}
};

// The handles an instance shares with its application, counted.
struct HandleCounts {
    long application;
    long host_link;
    long reset_request;
    bool operator==(const HandleCounts&) const = default;
};

// One real application, handed to every instance a test's factories make,
// so that what an instance keeps of it shows in the handles' counts. It
// goes, its session stopped, at the end of each test.
class SharedApplication : public ::testing::Test {
  protected:
    void SetUp() override {
        auto built = build_plugin_application();
        ASSERT_TRUE(built) << built.error();
        app = std::move(*built);
    }

    ApplicationBuilder sharing_builder() const {
        return [app = app] {
            return std::expected<std::shared_ptr<PluginApplication>, std::string>(app);
        };
    }

    HandleCounts handle_counts() const {
        return {app.use_count(), app->host_link.use_count(), app->reset_request.use_count()};
    }

    std::shared_ptr<PluginApplication> app;
};

class PluginFactoryCreate : public SharedApplication {};
class PluginInstanceLifetime : public SharedApplication {};

TEST(PluginFactoryBuilder, AFailingOrThrowingBuilderLeavesNoObject) {
    using Built = std::expected<std::shared_ptr<PluginApplication>, std::string>;
    const struct {
        const char* what;
        std::function<Built()> build;
        vst3::tresult result;
    } rows[] = {
        {"the session cannot be opened", [] { return Built(std::unexpected("no session")); },
         vst3::kOutOfMemory},
        {"a thrown error", []() -> Built { throw std::runtime_error("broken"); },
         vst3::kResultFalse},
        {"no memory", []() -> Built { throw std::bad_alloc(); }, vst3::kResultFalse},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CountingFactory made(row.build);
        void* answer = kStale;
        EXPECT_EQ(made.factory->createInstance(kClassBytes, vst3::IComponent::iid.data(), &answer),
                  row.result);
        EXPECT_EQ(answer, nullptr);
        EXPECT_EQ(made.calls, 1);
        EXPECT_EQ(made.factory->reference_count(), 1u) << "the factory is not kept";
    }
}

TEST_F(PluginFactoryCreate, RefusedArgumentsNeverCallTheBuilder) {
    CountingFactory made(sharing_builder());
    const HandleCounts before = handle_counts();
    const char foreign_first[] = "SrslVntrVuroz001";
    const char foreign_last[] = "TrslVntrVuroz002";
    const char zeros[16] = {};
    const struct {
        const char* what;
        const char* cid;
        const char* iid;
        bool with_out;
        vst3::tresult result;
    } rows[] = {
        {"foreign class, first byte", foreign_first, vst3::IComponent::iid.data(), true,
         vst3::kNoInterface},
        {"foreign class, last byte", foreign_last, vst3::IComponent::iid.data(), true,
         vst3::kNoInterface},
        {"zero class", zeros, vst3::FUnknown::iid.data(), true, vst3::kNoInterface},
        {"null class", nullptr, vst3::IComponent::iid.data(), true, vst3::kInvalidArgument},
        {"null iid", kClassBytes, nullptr, true, vst3::kInvalidArgument},
        {"null out", kClassBytes, vst3::IComponent::iid.data(), false, vst3::kInvalidArgument},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        void* answer = kStale;
        EXPECT_EQ(made.factory->createInstance(row.cid, row.iid, row.with_out ? &answer : nullptr),
                  row.result);
        if (row.cid != nullptr && row.iid != nullptr && row.with_out) {
            EXPECT_EQ(answer, nullptr);
        }
    }
    EXPECT_EQ(made.calls, 0);
    EXPECT_EQ(handle_counts(), before);
}

// The object's own answer decides: an identifier it does not answer frees
// the new object before createInstance returns; one it answers leaves the
// caller with the only reference.
TEST_F(PluginFactoryCreate, AnUnansweredIdentifierFreesTheNewObject) {
    CountingFactory made(sharing_builder());
    const HandleCounts before = handle_counts();
    for (const char* refused : {vst3::IConnectionPoint::iid.data(), vst3::IPlugView::iid.data(),
                                vst3::IPluginFactory::iid.data(), vst3::IUnitInfo::iid.data()}) {
        void* answer = kStale;
        EXPECT_EQ(made.factory->createInstance(kClassBytes, refused, &answer), vst3::kNoInterface);
        EXPECT_EQ(answer, nullptr);
        EXPECT_EQ(handle_counts(), before) << "the instance was kept";
    }
    EXPECT_EQ(made.calls, 4);

    for (const char* answered :
         {vst3::FUnknown::iid.data(), vst3::IPluginBase::iid.data(),
          vst3::IAudioProcessor::iid.data(), vst3::IProcessContextRequirements::iid.data()}) {
        void* answer = nullptr;
        ASSERT_EQ(made.factory->createInstance(kClassBytes, answered, &answer), vst3::kResultOk);
        ASSERT_NE(answer, nullptr);
        EXPECT_NE(handle_counts(), before);
        auto* unknown = static_cast<vst3::FUnknown*>(answer);
        EXPECT_EQ(unknown->addRef(), 2u);
        EXPECT_EQ(unknown->release(), 1u);
        EXPECT_EQ(unknown->release(), 0u);
        EXPECT_EQ(handle_counts(), before);
    }
}

// One count for all interfaces: references taken through the controller are
// given back through the processor, and only the last one frees, taking the
// renderer along after deactivating.
TEST_F(PluginInstanceLifetime, TheLastOfSeveralReferencesFreesWhicheverInterfaceItComesThrough) {
    CountingFactory made(sharing_builder());
    const HandleCounts before = handle_counts();
    void* answer = nullptr;
    ASSERT_EQ(made.factory->createInstance(kClassBytes, vst3::IAudioProcessor::iid.data(), &answer),
              vst3::kResultOk);
    auto* processor = static_cast<vst3::IAudioProcessor*>(answer);
    void* controller_answer = nullptr;
    ASSERT_EQ(processor->queryInterface(vst3::IEditController::iid.data(), &controller_answer),
              vst3::kResultOk);
    auto* controller = static_cast<vst3::IEditController*>(controller_answer);
    EXPECT_EQ(controller->addRef(), 3u);

    vst3::ProcessSetup prepared = setup();
    ASSERT_EQ(processor->setupProcessing(&prepared), vst3::kResultOk);
    void* component_answer = nullptr;
    ASSERT_EQ(controller->queryInterface(vst3::IComponent::iid.data(), &component_answer),
              vst3::kResultOk);
    auto* component = static_cast<vst3::IComponent*>(component_answer);
    ASSERT_EQ(component->setActive(1), vst3::kResultOk);
    ASSERT_EQ(processor->setProcessing(1), vst3::kResultOk);
    EXPECT_EQ(component->release(), 3u);

    app->host_link->playing.store(1);
    app->reset_request->store(false);
    const HandleCounts running = handle_counts();
    EXPECT_EQ(running.host_link, before.host_link + 2) << "the instance's and its renderer's";

    EXPECT_EQ(processor->release(), 2u);
    EXPECT_EQ(processor->release(), 1u);
    EXPECT_EQ(handle_counts(), running);
    EXPECT_EQ(app->host_link->playing.load(), std::uint8_t{1});
    EXPECT_EQ(processor->release(), 0u);
    EXPECT_EQ(handle_counts(), before);
    // Deactivated on the way out: the player's next renderer starts clean.
    EXPECT_EQ(app->host_link->playing.load(), std::uint8_t{0});
    EXPECT_TRUE(app->reset_request->load());
}

// Deactivating, whether asked for or as part of terminate, stops rendering
// and asks the renderer to release its notes; terminate also closes the edit
// channel, which initialize opens again.
TEST(PluginInstanceLifecycle, DeactivationStopsAndResetsAndTerminateClosesTheChannel) {
    auto plugin = running_instance();
    const struct {
        const char* what;
        std::function<vst3::tresult(PluginInstance&)> call;
        bool closes;
    } rows[] = {
        {"terminate", [](PluginInstance& p) { return p.terminate(); }, true},
        {"setActive (false)", [](PluginInstance& p) { return p.setActive(0); }, false},
        {"terminate", [](PluginInstance& p) { return p.terminate(); }, true},
    };
    // Terminate first, so that the rows after it run on a reopened channel.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(plugin->initialize(nullptr), vst3::kResultOk);
        EXPECT_FALSE(plugin->edits->closed.load());
        ASSERT_EQ(plugin->setActive(1), vst3::kResultOk);
        ASSERT_EQ(plugin->setProcessing(1), vst3::kResultOk);
        EXPECT_TRUE(plugin->active.load());
        EXPECT_TRUE(plugin->processing.load());
        plugin->host_link->playing.store(1);
        plugin->reset_request->store(false);

        EXPECT_EQ(row.call(*plugin), vst3::kResultOk);
        EXPECT_FALSE(plugin->active.load());
        EXPECT_FALSE(plugin->processing.load());
        EXPECT_TRUE(plugin->reset_request->load());
        EXPECT_EQ(plugin->host_link->playing.load(), std::uint8_t{0});
        EXPECT_EQ(plugin->edits->closed.load(), row.closes);
        EXPECT_NE(plugin->prepared_block_size.load(), 0u) << "the renderer stays prepared";
    }
}

}  // namespace
}  // namespace player_kit::vst
