/*
 * Tests reference-counted objects built on Object: how queryInterface picks an interface, how the
 * shared count rises and falls, and when the object is freed. Frame reports its destruction
 * through a flag, and Factory exposes one interface that extends another. Further tests cover the
 * wrappers that stop exceptions, counting from two threads, and the limits of RefCount. Objects
 * here are created with new, start with one reference and end through release().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vst3/vst3.hpp"

namespace vst3 {
namespace {

// A two-interface object whose last release is observable.
class Frame final : public Object<Frame, IPlugFrame, IRunLoop> {
  public:
    explicit Frame(bool* freed) : freed_(freed) {}
    ~Frame() { *freed_ = true; }

    tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override {
        return kNotImplemented;
    }
    tresult unregisterEventHandler(IEventHandler*) override { return kNotImplemented; }
    tresult registerTimer(ITimerHandler*, TimerInterval) override { return kResultOk; }
    tresult unregisterTimer(ITimerHandler*) override { return kResultOk; }

  private:
    // Points at a flag in the test, which must outlive the object.
    bool* freed_;
};

// The query and count rules, asked of each of the object's two interfaces.
TEST(ObjectQuery, RulesOnATwoInterfaceObject) {
    bool freed = false;
    auto* frame = new Frame(&freed);
    FUnknown* as_frame = frame->as<IPlugFrame>();
    FUnknown* as_loop = frame->as<IRunLoop>();
    // Different addresses show that each interface has its own sub-object, so the rows below can
    // tell a right answer from a wrong one.
    ASSERT_NE(static_cast<void*>(as_frame), static_cast<void*>(as_loop));

    // A non-null start value makes it visible when a failed query sets the out pointer to null.
    void* const stale = reinterpret_cast<void*>(std::uintptr_t{0x40});
    const struct {
        const char* what;
        const char* iid;  // null: no identifier
        bool null_out;
        tresult result;
        void* answer;  // expected out pointer
        uint32 count_after;
    } rows[] = {
        {"null out", IPlugFrame::iid.data(), true, kInvalidArgument, nullptr, 1},
        {"null iid clears out", nullptr, false, kInvalidArgument, nullptr, 1},
        {"FUnknown gives the first interface", FUnknown::iid.data(), false, kResultOk,
         static_cast<IPlugFrame*>(frame), 2},
        {"own IPlugFrame", IPlugFrame::iid.data(), false, kResultOk,
         static_cast<IPlugFrame*>(frame), 3},
        {"own IRunLoop gives its own sub-object", IRunLoop::iid.data(), false, kResultOk,
         static_cast<IRunLoop*>(frame), 4},
        {"foreign IPlugView", IPlugView::iid.data(), false, kNoInterface, nullptr, 4},
        {"foreign IComponent", IComponent::iid.data(), false, kNoInterface, nullptr, 4},
    };
    // Querying through either interface must give the same answers and move the same count.
    for (FUnknown* through : {as_frame, as_loop}) {
        // Each pass starts again from the creator's single reference.
        ASSERT_EQ(frame->reference_count(), 1u);
        // The rows depend on their order, as count_after accumulates: the three successes raise it
        // from 1 to 4 and the failures leave it alone.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            void* out = stale;
            const tresult result = through->queryInterface(row.iid, row.null_out ? nullptr : &out);
            EXPECT_EQ(result, row.result);
            if (!row.null_out) {
                EXPECT_EQ(out, row.answer);
            }
            EXPECT_EQ(frame->reference_count(), row.count_after);
        }
        // Give back the three references the answers added.
        EXPECT_EQ(through->release(), 3u);
        EXPECT_EQ(through->release(), 2u);
        EXPECT_EQ(through->release(), 1u);
    }
    // Added through one interface and released through the other, the reference goes to one shared
    // count.
    EXPECT_EQ(as_loop->addRef(), 2u);
    EXPECT_EQ(as_frame->release(), 1u);
    EXPECT_FALSE(freed);
    EXPECT_EQ(as_loop->release(), 0u);
    EXPECT_TRUE(freed);
}

// An interface that extends another answers for the one it extends too.
class Factory final : public Object<Factory, IPluginFactory2> {
  public:
    tresult getFactoryInfo(PFactoryInfo*) override { return kResultOk; }
    int32 countClasses() override { return 0; }
    tresult getClassInfo(int32, PClassInfo*) override { return kResultOk; }
    tresult createInstance(FIDString, FIDString, void**) override { return kResultOk; }
    tresult getClassInfo2(int32, PClassInfo2*) override { return kResultOk; }
};

TEST(ObjectQuery, ExtendedInterfacesAnswerButNotNewerOnes) {
    auto* factory = new Factory;
    void* out = nullptr;
    EXPECT_EQ(factory->queryInterface(IPluginFactory::iid.data(), &out), kResultOk);
    EXPECT_EQ(out, static_cast<IPluginFactory*>(factory));
    EXPECT_EQ(factory->queryInterface(IPluginFactory2::iid.data(), &out), kResultOk);
    EXPECT_EQ(factory->queryInterface(IPluginFactory3::iid.data(), &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    // The creator's reference plus two successful queries make 3; the refused query added nothing.
    EXPECT_EQ(factory->release(), 2u);
    EXPECT_EQ(factory->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
}

TEST(ObjectGuard, AThrownFailureBecomesTheFaultResult) {
    EXPECT_EQ(guarded(kInternalError, []() -> tresult { throw std::runtime_error("x"); }),
              kInternalError);
    // An int is not derived from std::exception, so the wrapper has to catch any type.
    EXPECT_EQ(guarded(kInternalError, []() -> tresult { throw 7; }), kInternalError);
    EXPECT_EQ(guarded(kInternalError, [] { return kResultFalse; }), kResultFalse);
    bool ran = false;
    guarded_void([&] {
        ran = true;
        throw std::bad_alloc();
    });
    // Reaching this line shows that the exception did not escape.
    EXPECT_TRUE(ran);
}

TEST(ObjectThreads, ConcurrentQueriesAndReleasesKeepTheCount) {
    bool freed = false;
    auto* frame = new Frame(&freed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([frame] {
            for (int i = 0; i < 20000; ++i) {
                void* loop = nullptr;
                if (frame->queryInterface(IRunLoop::iid.data(), &loop) == kResultOk) {
                    // Gives back the reference the query added, so each round leaves the count as
                    // it was; a lost update would show after the joins.
                    static_cast<IRunLoop*>(loop)->release();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(frame->reference_count(), 1u);
    EXPECT_FALSE(freed);
    EXPECT_EQ(frame->release(), 0u);
    EXPECT_TRUE(freed);
}

// The count is 64-bit: it passes the 32-bit range, answering the low 32 bits,
// and only a real zero frees; the largest count stops the process.
TEST(ObjectCount, WideCountAnswersLowBitsAndStopsAtTheTop) {
    RefCount count{std::int64_t{0xFFFF'FFFF}};
    EXPECT_EQ(count.add(), std::int64_t{0x1'0000'0000});
    // 0x1'0000'0000 has 32 zero low bits, so a caller sees 0 although the object must stay alive.
    EXPECT_EQ(static_cast<uint32>(count.current()), 0u);
    EXPECT_EQ(count.drop(), std::int64_t{0xFFFF'FFFF});

    RefCount top{std::numeric_limits<std::int64_t>::max() - 1};
    // The maximum itself is still allowed. The next add must end the process, so EXPECT_DEATH runs
    // it in a child process.
    EXPECT_EQ(top.add(), std::numeric_limits<std::int64_t>::max());
    EXPECT_DEATH(top.add(), "reference count overflow");
}

}  // namespace
}  // namespace vst3
