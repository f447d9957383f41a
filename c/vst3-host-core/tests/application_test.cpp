/*
 * Tests the host side of the VST3 COM-style objects by calling them through their interface
 * tables, as a plug-in would. Each test creates an object, takes an interface pointer with as<>(),
 * drives it, and ends by releasing the single reference that creation gave it. Expected values
 * mostly sit in case tables, and output variables are often preset to a visible wrong value so
 * that a call that writes nothing is noticed. The component handler tests follow an edit from
 * performEdit through a bounded queue to drain, next to counters that move independently of the
 * queue. Poisoning is used to check how handler, message and attribute list answer once their
 * state is unusable.
 */
#include "vst3_host/com/application.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "alloc/allocation_trap.hpp"
#include "vst3/vst3.hpp"
#include "vst3_host/com/frame.hpp"

namespace vst3_host {
namespace {

using namespace vst3;

// An id that none of the objects here answers to, used both for failed queries and as an
// unsupported plug-in interface.
constexpr Uid kUnknownIid = uid_from_words(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);

// Every host object of this module, seen only through FUnknown.
struct MadeObject {
    const char* name;
    // Returns a new object with one reference, which the caller must release.
    FUnknown* (*make)();
    // The interfaces that must be answered besides FUnknown, which the test queries separately for
    // each object.
    std::vector<const Uid*> interfaces;
};

const std::vector<MadeObject>& made_objects() {
    static const std::vector<MadeObject> objects = {
        {"HostApplication",
         [] {
             return static_cast<FUnknown*>(HostApplication::create("Host")->as<IHostApplication>());
         },
         {&IHostApplication::iid, &IPlugInterfaceSupport::iid}},
        {"HostComponentHandler",
         [] {
             return static_cast<FUnknown*>(HostComponentHandler::create()->as<IComponentHandler>());
         },
         {&IComponentHandler::iid}},
        {"HostMessage",
         [] { return static_cast<FUnknown*>(HostMessage::create()->as<IMessage>()); },
         {&IMessage::iid}},
        {"HostAttributeList",
         [] { return static_cast<FUnknown*>(HostAttributeList::create()->as<IAttributeList>()); },
         {&IAttributeList::iid}},
        {"HostPlugFrame",
         [] {
             // The HostFrame is handed over as a temporary shared_ptr, so the test itself keeps
             // nothing that would hold it alive.
             return static_cast<FUnknown*>(
                 HostPlugFrame::create(std::make_shared<HostFrame>())->as<IPlugFrame>());
         },
         {&IPlugFrame::iid}},
    };
    return objects;
}

// The reference count is followed exactly: 1 after make(), 2 after the FUnknown query, 3 and back
// to 2 for each listed interface, then 3, 2, 1, 0 through the closing calls. A query that failed
// but still added a reference would shift all these numbers.
TEST(HostObjects, QueriesFollowTheSharedRules) {
    for (const MadeObject& made : made_objects()) {
        SCOPED_TRACE(made.name);
        FUnknown* object = made.make();

        // Preset to a non-null pointer, so finding null afterwards proves that the failed query
        // cleared it.
        void* out = object;
        EXPECT_EQ(object->queryInterface(kUnknownIid.data(), &out), kNoInterface);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(object->queryInterface(IRunLoop::iid.data(), &out), kNoInterface);
        out = object;
        // A null id is a bad argument rather than an unknown interface, yet the output must still
        // be cleared.
        EXPECT_EQ(object->queryInterface(nullptr, &out), kInvalidArgument);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(object->queryInterface(FUnknown::iid.data(), nullptr), kInvalidArgument);

        ASSERT_EQ(object->queryInterface(FUnknown::iid.data(), &out), kResultOk);
        // The FUnknown answer must be the very pointer that make() returned, because COM compares
        // object identity by that address.
        EXPECT_EQ(out, object);
        for (const Uid* iid : made.interfaces) {
            void* other = nullptr;
            ASSERT_EQ(object->queryInterface(iid->data(), &other), kResultOk);
            ASSERT_NE(other, nullptr);
            // Each answer holds its own reference.
            EXPECT_EQ(static_cast<FUnknown*>(other)->release(), 2u);
        }
        EXPECT_EQ(object->addRef(), 3u);
        EXPECT_EQ(object->release(), 2u);
        EXPECT_EQ(object->release(), 1u);
        // The last release returns 0 and ends the object, so nothing may touch it after this.
        EXPECT_EQ(object->release(), 0u);
    }
}

// Both interfaces belong to one object with one count. Creation gives 1 and the two queries raise
// it to 3, so the releases report 2, 1 and 0 whichever interface they go through.
TEST(HostApplication, EachInterfaceAnswersTheOther) {
    HostApplication* app = HostApplication::create("Host");
    IHostApplication* host = app->as<IHostApplication>();
    void* out = nullptr;
    ASSERT_EQ(host->queryInterface(IPlugInterfaceSupport::iid.data(), &out), kResultOk);
    auto* support = static_cast<IPlugInterfaceSupport*>(out);
    EXPECT_EQ(support->isPlugInterfaceSupported(IComponent::iid.data()), kResultTrue);
    ASSERT_EQ(support->queryInterface(IHostApplication::iid.data(), &out), kResultOk);
    // Going to the other interface and back must give the starting pointer again.
    EXPECT_EQ(out, host);
    EXPECT_EQ(support->release(), 2u);
    EXPECT_EQ(host->release(), 1u);
    EXPECT_EQ(host->release(), 0u);
}

// Reads up to the first zero but never past size, so a field without a terminator comes back whole
// instead of being overrun.
std::u16string units_of(const char16_t* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0) {
        ++n;
    }
    return std::u16string(field, n);
}

// The 128-unit field keeps its last unit for the zero, leaving 127 for text. With 125 letters the
// two-unit character fills indices 125 and 126 and just fits; with 126 letters it would need index
// 127, so the text stops there and the following "b" is not pulled forward into the gap.
TEST(HostApplication, GetNameCutsTo127UnitsAndAZero) {
    struct Case {
        std::string name;
        std::u16string expected;
    };
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const std::vector<Case> cases = {
        {"Vantorelle", u"Vantorelle"},
        {std::string(200, 'x'), std::u16string(127, u'x')},
        // The pair would need units 127 and 128: the character is left out.
        {std::string(126, 'a') + smile + "b", std::u16string(126, u'a')},
        {std::string(125, 'a') + smile, std::u16string(125, u'a') + u"\U0001F600"},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        HostApplication* app = HostApplication::create(c.name);
        IHostApplication* host = app->as<IHostApplication>();
        String128 name;
        // Filled with a visible character so that the zeros checked below must have been written
        // by getName.
        std::fill(std::begin(name), std::end(name), u'#');
        ASSERT_EQ(host->getName(name), kResultOk);
        EXPECT_EQ(units_of(name, 128), c.expected);
        // The last unit is zero even for a short name: "Vantorelle" must have zeros at index 10
        // and at index 127.
        EXPECT_EQ(name[127], 0);
        EXPECT_EQ(name[c.expected.size()], 0);
        EXPECT_EQ(host->getName(nullptr), kInvalidArgument);
        host->release();
    }
}

TEST(HostApplication, CreatesMessagesOnly) {
    struct Case {
        const char* name;
        const Uid* cid;
        const Uid* iid;
        // When set, the call gets a null output pointer, and there is no result left to inspect.
        bool null_out;
        tresult expected;
    };
    const std::vector<Case> cases = {
        {"message as IMessage", &IMessage::iid, &IMessage::iid, false, kResultOk},
        {"message as FUnknown", &IMessage::iid, &FUnknown::iid, false, kResultOk},
        {"attribute list as class", &IAttributeList::iid, &IMessage::iid, false, kNotImplemented},
        {"attribute list both", &IAttributeList::iid, &IAttributeList::iid, false, kNotImplemented},
        {"message as attribute list", &IMessage::iid, &IAttributeList::iid, false, kNoInterface},
        {"null class", nullptr, &IMessage::iid, false, kInvalidArgument},
        {"null interface", &IMessage::iid, nullptr, false, kInvalidArgument},
        {"null out", &IMessage::iid, &IMessage::iid, true, kInvalidArgument},
    };
    IHostApplication* host = HostApplication::create("Host")->as<IHostApplication>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Local copies are passed, so the shared ids themselves never reach the call. Rows with a
        // null id pass a null pointer, not the zeroed copy.
        Uid cid{};
        Uid iid{};
        if (c.cid != nullptr) {
            cid = *c.cid;
        }
        if (c.iid != nullptr) {
            iid = *c.iid;
        }
        // Starts non-null so that every failing row with an output pointer shows that
        // createInstance cleared it.
        void* out = host;
        const tresult result =
            host->createInstance(c.cid ? cid.data() : nullptr, c.iid ? iid.data() : nullptr,
                                 c.null_out ? nullptr : &out);
        EXPECT_EQ(result, c.expected);
        if (c.null_out) {
            continue;
        }
        if (c.expected != kResultOk) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        // The FUnknown row is cast to IMessage as well, which relies on both interfaces of the
        // message sharing one address.
        auto* message = static_cast<IMessage*>(out);
        EXPECT_STREQ(message->getMessageID(), "");
        // The list is borrowed from the message, so it is used here without a release of its own.
        IAttributeList* attributes = message->getAttributes();
        ASSERT_NE(attributes, nullptr);
        EXPECT_EQ(attributes->setInt("n", 3), kResultOk);
        // The caller holds the only reference; the list goes with it.
        EXPECT_EQ(message->release(), 0u);
    }
    host->release();
}

// Checks both directions: the eight listed ids are supported, while near relatives such as
// IEditController2, and even FUnknown, are not. Adding support for another interface means moving
// or adding its id here.
TEST(HostApplication, SupportsExactlyTheEightInterfaces) {
    IPlugInterfaceSupport* support = HostApplication::create("Host")->as<IPlugInterfaceSupport>();
    for (const Uid* iid :
         {&IComponent::iid, &IAudioProcessor::iid, &IEditController::iid, &IConnectionPoint::iid,
          &IUnitInfo::iid, &IProgramListData::iid, &IMidiMapping::iid, &IMidiMapping2::iid}) {
        EXPECT_EQ(support->isPlugInterfaceSupported(iid->data()), kResultTrue) << uid_to_text(*iid);
    }
    for (const Uid* iid : {&FUnknown::iid, &IEditController2::iid, &IHostApplication::iid,
                           &IPlugView::iid, &IProcessContextRequirements::iid, &kUnknownIid}) {
        EXPECT_EQ(support->isPlugInterfaceSupported(iid->data()), kResultFalse)
            << uid_to_text(*iid);
    }
    // Null is reported as a bad argument, distinct from the kResultFalse of an unsupported id.
    EXPECT_EQ(support->isPlugInterfaceSupported(nullptr), kInvalidArgument);
    support->release();
}

// ---- component handler -----------------------------------------------------

std::vector<ParameterEdit> drain_all(HostComponentHandler& handler) {
    std::vector<ParameterEdit> buffer;
    // drain only fills capacity the vector already has, so without this reserve it would move
    // nothing. Room for kEditQueueLimit entries lets one call empty even a full queue.
    buffer.reserve(kEditQueueLimit);
    handler.drain(buffer);
    return buffer;
}

// Finite values are clamped into 0 to 1 and accepted, so 1.5 is queued as 1.0 and -0.25 as 0.0.
// NaN and the infinities are refused, and they neither reach the queue nor move the counter.
TEST(HostComponentHandler, PerformEditQueuesClampedValues) {
    HostComponentHandler* handler = HostComponentHandler::create();
    IComponentHandler* table = handler->as<IComponentHandler>();
    struct Case {
        double value;
        tresult result;
        // Empty when the edit must be refused and nothing may be queued.
        std::optional<double> queued;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {1.5, kResultOk, 1.0},
        {-0.25, kResultOk, 0.0},
        {0.25, kResultOk, 0.25},
        {1.0, kResultOk, 1.0},
        {std::nan(""), kInvalidArgument, {}},
        {inf, kInvalidArgument, {}},
        {-inf, kInvalidArgument, {}},
    };
    // A running total, because one handler serves all the cases: it climbs to 4 over the finite
    // values and stays there for the last three.
    std::uint32_t counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // beginEdit and endEdit succeed but add no queue entry and no count, which is why an
        // accepted edit gives exactly one of each.
        EXPECT_EQ(table->beginEdit(7), kResultOk);
        EXPECT_EQ(table->performEdit(7, c.value), c.result);
        EXPECT_EQ(table->endEdit(7), kResultOk);
        counted += c.queued ? 1 : 0;
        EXPECT_EQ(handler->parameter_values_counter(), counted);
        const auto drained = drain_all(*handler);
        if (c.queued) {
            ASSERT_EQ(drained.size(), 1u);
            EXPECT_EQ(drained[0], (ParameterEdit{*c.queued, 7, 0}));
        } else {
            EXPECT_TRUE(drained.empty());
        }
    }
    // handler and table are the same object, so this release ends both pointers.
    table->release();
}

TEST(HostComponentHandler, TheEditBeyond4096IsDroppedQuietly) {
    HostComponentHandler* handler = HostComponentHandler::create();
    IComponentHandler* table = handler->as<IComponentHandler>();
    // The ids double as sequence numbers, which lets the checks below tell which edits were kept.
    for (ParamID id = 0; id < kEditQueueLimit; ++id) {
        ASSERT_EQ(table->performEdit(id, 0.5), kResultOk);
    }
    // The plug-in sees success although the edit finds no room. The counter still moves, so it can
    // tell that values changed even when the queue has lost the details.
    EXPECT_EQ(table->performEdit(99999, 0.5), kResultOk);
    EXPECT_EQ(handler->parameter_values_counter(), kEditQueueLimit + 1);
    const auto drained = drain_all(*handler);
    ASSERT_EQ(drained.size(), kEditQueueLimit);
    EXPECT_EQ(drained.front().id, 0u);
    // The last kept id is kEditQueueLimit - 1, so a full queue drops the newcomer and not its
    // oldest entry.
    EXPECT_EQ(drained.back().id, kEditQueueLimit - 1);
    // Room again after the drain.
    EXPECT_EQ(table->performEdit(99999, 0.5), kResultOk);
    EXPECT_EQ(drain_all(*handler).size(), 1u);
    table->release();
}

// Five edits wait and the buffer has two free places, so ids 1 and 2 move behind the existing
// entry. Once the buffer is cleared, ids 3, 4 and 5 follow. Edits that do not fit stay queued in
// order.
TEST(HostComponentHandler, DrainMovesTheOldestIntoTheFreeRoom) {
    HostComponentHandler* handler = HostComponentHandler::create();
    IComponentHandler* table = handler->as<IComponentHandler>();
    for (ParamID id = 1; id <= 5; ++id) {
        table->performEdit(id, 0.1 * id);
    }
    std::vector<ParameterEdit> buffer;
    // The expected counts of 2 and 3 depend on a capacity of exactly 3, which is checked again
    // below to show that drain did not grow the buffer.
    buffer.reserve(3);
    buffer.push_back(ParameterEdit{0.0, 100, 0});
    EXPECT_EQ(handler->drain(buffer), 2u);
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[1].id, 1u);
    EXPECT_EQ(buffer[2].id, 2u);
    // A full buffer takes nothing.
    EXPECT_EQ(handler->drain(buffer), 0u);
    EXPECT_EQ(buffer.capacity(), 3u);
    // clear() keeps the capacity, so all three places are free again.
    buffer.clear();
    EXPECT_EQ(handler->drain(buffer), 3u);
    EXPECT_EQ(buffer[0].id, 3u);
    EXPECT_EQ(buffer[2].id, 5u);
    // An exact comparison works because the expected value repeats the multiplication that
    // produced the queued one.
    EXPECT_EQ(buffer[2].value, 0.1 * 5);
    buffer.clear();
    EXPECT_EQ(handler->drain(buffer), 0u);
    table->release();
}

TEST(HostComponentHandler, DrainNeverAllocates) {
    if (!alloc_testing::AllocationTrap::available()) {
        GTEST_SKIP() << "allocation counting is not built under the sanitizers";
    }
    HostComponentHandler* handler = HostComponentHandler::create();
    IComponentHandler* table = handler->as<IComponentHandler>();
    for (ParamID id = 0; id < 100; ++id) {
        table->performEdit(id, 0.5);
    }
    std::vector<ParameterEdit> buffer;
    // Reserved before the trap exists, so the buffer's own allocation is not counted against
    // drain.
    buffer.reserve(kEditQueueLimit);
    std::size_t moved = 0;
    {
        alloc_testing::AllocationTrap trap;
        moved = handler->drain(buffer);
        // Frees are checked as well as allocations, so drain may not release queue storage either.
        EXPECT_EQ(trap.allocations(), 0u);
        EXPECT_EQ(trap.frees(), 0u);
    }
    EXPECT_EQ(moved, 100u);
    table->release();
}

TEST(HostComponentHandler, PoisonedQueueTakesAndGivesNothing) {
    HostComponentHandler* handler = HostComponentHandler::create();
    IComponentHandler* table = handler->as<IComponentHandler>();
    table->performEdit(1, 0.5);
    // Poisoned with one edit already waiting: that edit is no longer handed out, and the next one
    // is not kept. performEdit still reports success and the counter reaches 2, one for each side
    // of the poisoning.
    handler->poison_state();
    EXPECT_EQ(table->performEdit(2, 0.5), kResultOk);
    EXPECT_EQ(handler->parameter_values_counter(), 2u);
    EXPECT_TRUE(drain_all(*handler).empty());
    table->release();
}

// Reload and I/O changes each move both the layout and the mapping counter, while a MIDI CC change
// moves only the mapping. A counter moves once per call: reload and I/O flags together still give
// 1, not 2. A latency change moves none of the three and is seen only in the pending flags.
TEST(HostComponentHandler, RestartFlagsMoveTheirCounters) {
    using namespace RestartFlags;
    struct Case {
        int32 flags;
        std::uint32_t values, io, mapping;
    };
    const std::vector<Case> cases = {
        {kParamValuesChanged, 1, 0, 0},
        {kReloadComponent, 0, 1, 1},
        {kIoChanged, 0, 1, 1},
        {kMidiCCAssignmentChanged, 0, 0, 1},
        {kLatencyChanged, 0, 0, 0},
        {kReloadComponent | kIoChanged | kParamValuesChanged, 1, 1, 1},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A new handler for each case, since counters and pending flags build up over calls.
        HostComponentHandler* handler = HostComponentHandler::create();
        IComponentHandler* table = handler->as<IComponentHandler>();
        EXPECT_EQ(table->restartComponent(c.flags), kResultOk);
        EXPECT_EQ(handler->parameter_values_counter(), c.values);
        EXPECT_EQ(handler->io_layout_counter(), c.io);
        EXPECT_EQ(handler->controller_mapping_counter(), c.mapping);
        EXPECT_EQ(handler->pending_restart_flags(), c.flags);
        table->restartComponent(kNoteExpressionChanged);
        // New flags are ORed into the pending ones, and the earlier read of pending_restart_flags
        // did not clear them.
        EXPECT_EQ(handler->pending_restart_flags(), c.flags | kNoteExpressionChanged);
        table->release();
    }
}

// ---- messages and attribute lists ------------------------------------------

TEST(HostMessage, ReplacedIdsStayReadable) {
    IMessage* message = HostMessage::create()->as<IMessage>();
    message->setMessageID("first");
    // This pointer is kept across the next setMessageID. The old text has to outlive its
    // replacement, because a plug-in may still be reading it.
    const char* first = message->getMessageID();
    message->setMessageID("second");
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(message->getMessageID(), "second");
    // A null id is accepted and reads back as an empty string, never as a null pointer.
    message->setMessageID(nullptr);
    EXPECT_STREQ(message->getMessageID(), "");
    message->release();
}

TEST(HostMessage, AttributesComeWithoutAReference) {
    HostMessage* made = HostMessage::create();
    IMessage* message = made->as<IMessage>();
    IAttributeList* attributes = message->getAttributes();
    // Repeated calls give the same list, not a new one each time.
    EXPECT_EQ(attributes, message->getAttributes());
    EXPECT_EQ(attributes->addRef(), 2u);  // the message's and ours
    EXPECT_EQ(attributes->release(), 1u);
    // A poisoned message reads as having an empty id, and a later setMessageID does not change
    // that.
    made->poison_state();
    EXPECT_STREQ(message->getMessageID(), "");
    message->setMessageID("ignored");
    EXPECT_STREQ(message->getMessageID(), "");
    message->release();
}

// The other arguments are all valid, so each refusal can only come from the id.
TEST(HostAttributeList, RefusesBadIds) {
    IAttributeList* list = HostAttributeList::create()->as<IAttributeList>();
    int64 i = 0;
    double f = 0;
    const char16_t text[] = u"x";
    char16_t out[4];
    const void* data = nullptr;
    uint32 size = 0;
    // Null and empty ids are refused, and so is malformed UTF-8: 0xFF and 0xFE never occur in it,
    // and 0xC3 opens a two-byte sequence that the string ends too early.
    for (const char* id : {static_cast<const char*>(nullptr), "", "\xff\xfe", "a\xc3"}) {
        SCOPED_TRACE(id == nullptr ? "null" : id);
        EXPECT_EQ(list->setInt(id, 1), kInvalidArgument);
        EXPECT_EQ(list->getInt(id, &i), kInvalidArgument);
        EXPECT_EQ(list->setFloat(id, 1), kInvalidArgument);
        EXPECT_EQ(list->getFloat(id, &f), kInvalidArgument);
        EXPECT_EQ(list->setString(id, text), kInvalidArgument);
        EXPECT_EQ(list->getString(id, out, sizeof out), kInvalidArgument);
        EXPECT_EQ(list->setBinary(id, "ab", 2), kInvalidArgument);
        EXPECT_EQ(list->getBinary(id, &data, &size), kInvalidArgument);
    }
    list->release();
}

// The same key can hold an integer and a float side by side, and setting one neither creates nor
// replaces the other. A key missing from the table asked for gives kResultFalse, while a null
// output gives kInvalidArgument.
TEST(HostAttributeList, KeepsOneTablePerKind) {
    IAttributeList* list = HostAttributeList::create()->as<IAttributeList>();
    int64 i = 0;
    double f = 0;
    EXPECT_EQ(list->getInt("k", &i), kResultFalse);
    EXPECT_EQ(list->setInt("k", -5), kResultOk);
    // Setting a key again replaces its value, so 9 is read back below and not -5.
    EXPECT_EQ(list->setInt("k", 9), kResultOk);
    EXPECT_EQ(list->getFloat("k", &f), kResultFalse);
    EXPECT_EQ(list->setFloat("k", 2.5), kResultOk);
    ASSERT_EQ(list->getInt("k", &i), kResultOk);
    ASSERT_EQ(list->getFloat("k", &f), kResultOk);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(f, 2.5);
    EXPECT_EQ(list->getInt("k", nullptr), kInvalidArgument);
    EXPECT_EQ(list->getFloat("k", nullptr), kInvalidArgument);
    char16_t out[4];
    EXPECT_EQ(list->getString("k", out, sizeof out), kResultFalse);
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(list->getBinary("k", &data, &size), kResultFalse);
    list->release();
}

// The size counts bytes, and the terminating zero must fit too. 10 bytes are 5 units, so 4 letters
// and the zero; an odd 11th byte adds nothing. 18 bytes hold all 8 letters exactly, and 2 bytes
// hold only the zero. Below 2 bytes not even the zero fits, so the call is refused.
TEST(HostAttributeList, GetStringFitsTheBufferInBytes) {
    IAttributeList* list = HostAttributeList::create()->as<IAttributeList>();
    ASSERT_EQ(list->setString("s", u"abcdefgh"), kResultOk);
    struct Case {
        uint32 bytes;
        tresult result;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {10, kResultOk, u"abcd"},
        {11, kResultOk, u"abcd"},
        {2, kResultOk, u""},
        {18, kResultOk, u"abcdefgh"},
        {64, kResultOk, u"abcdefgh"},
        {1, kInvalidArgument, u"########"},
        {0, kInvalidArgument, u"########"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // 32 units are 64 bytes, as much as the largest case announces.
        std::vector<char16_t> buffer(32, u'#');
        EXPECT_EQ(list->getString("s", buffer.data(), c.bytes), c.result);
        // For refused sizes the expected text is the filler itself, which shows that the buffer
        // was left untouched.
        EXPECT_EQ(std::u16string(buffer.data(), c.expected.size()), c.expected);
        if (c.result == kResultOk) {
            EXPECT_EQ(buffer[c.expected.size()], 0);
            // The unit after the zero keeps its filler, so nothing is written past the terminator.
            EXPECT_EQ(buffer[c.expected.size() + 1], u'#');
        }
    }
    EXPECT_EQ(list->getString("s", nullptr, 64), kInvalidArgument);
    EXPECT_EQ(list->setString("s", nullptr), kInvalidArgument);
    list->release();
}

TEST(HostAttributeList, SetStringReadsAtMost65535Units) {
    IAttributeList* list = HostAttributeList::create()->as<IAttributeList>();
    // No terminating zero anywhere: reading one unit more would leave the
    // allocation.
    auto text = std::make_unique<char16_t[]>(kMaxAttributeStringUnits);
    std::fill_n(text.get(), kMaxAttributeStringUnits, u'z');
    // A different last character shows that the final permitted unit was really copied and the
    // text was not cut one short.
    text[kMaxAttributeStringUnits - 1] = u'e';
    ASSERT_EQ(list->setString("long", text.get()), kResultOk);
    // The spare units leave room for the terminator, so the reading side cannot be what shortens
    // the text.
    std::vector<char16_t> out(kMaxAttributeStringUnits + 8, u'#');
    ASSERT_EQ(list->getString("long", out.data(), static_cast<uint32>(out.size() * 2)), kResultOk);
    EXPECT_EQ(out[kMaxAttributeStringUnits - 1], u'e');
    EXPECT_EQ(out[kMaxAttributeStringUnits], 0);
    list->release();
}

TEST(HostAttributeList, BinaryBlocksUpTo16MiBStayReadableWhenReplaced) {
    IAttributeList* list = HostAttributeList::create()->as<IAttributeList>();
    // One byte longer than the limit, so that the oversized call below also describes memory that
    // really exists.
    std::vector<unsigned char> big(kMaxAttributeBinaryBytes + 1, 0x5A);
    EXPECT_EQ(list->setBinary("b", big.data(), static_cast<uint32>(kMaxAttributeBinaryBytes)),
              kResultOk);
    EXPECT_EQ(list->setBinary("b", big.data(), static_cast<uint32>(kMaxAttributeBinaryBytes + 1)),
              kInvalidArgument);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(list->getBinary("b", &data, &size), kResultOk);
    // The refused larger block has not disturbed the one stored before it.
    EXPECT_EQ(size, kMaxAttributeBinaryBytes);

    // data still points at the first block here. getBinary lends a pointer into the list, so
    // replaced blocks must be kept for callers that hold one.
    ASSERT_EQ(list->setBinary("b", "abc", 3), kResultOk);
    // The first block is still there to read.
    EXPECT_EQ(static_cast<const unsigned char*>(data)[kMaxAttributeBinaryBytes - 1], 0x5A);
    const void* now = nullptr;
    ASSERT_EQ(list->getBinary("b", &now, &size), kResultOk);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(now, "abc", 3), 0);

    // Null data is refused only when a size comes with it. Null with size 0 stores an empty block,
    // which is then found with kResultOk, unlike a key that was never set.
    EXPECT_EQ(list->setBinary("b", nullptr, 1), kInvalidArgument);
    EXPECT_EQ(list->setBinary("empty", nullptr, 0), kResultOk);
    ASSERT_EQ(list->getBinary("empty", &now, &size), kResultOk);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(list->getBinary("b", nullptr, &size), kInvalidArgument);
    EXPECT_EQ(list->getBinary("b", &now, nullptr), kInvalidArgument);
    list->release();
}

TEST(HostAttributeList, PoisonedListAnswersInternalError) {
    HostAttributeList* made = HostAttributeList::create();
    IAttributeList* list = made->as<IAttributeList>();
    // Stored before poisoning, so the error from getInt below cannot be mistaken for a missing
    // key.
    list->setInt("k", 1);
    made->poison_state();
    int64 i = 0;
    char16_t out[4];
    const void* data = nullptr;
    uint32 size = 0;
    // Setters and getters both report the broken state to the caller, where the poisoned component
    // handler still answers performEdit with success.
    EXPECT_EQ(list->setInt("k", 2), kInternalError);
    EXPECT_EQ(list->getInt("k", &i), kInternalError);
    EXPECT_EQ(list->setFloat("k", 2), kInternalError);
    EXPECT_EQ(list->setString("k", u"x"), kInternalError);
    EXPECT_EQ(list->getString("k", out, sizeof out), kInternalError);
    EXPECT_EQ(list->setBinary("k", "x", 1), kInternalError);
    EXPECT_EQ(list->getBinary("k", &data, &size), kInternalError);
    // Argument checks come first.
    EXPECT_EQ(list->getInt("k", nullptr), kInvalidArgument);
    list->release();
}

}  // namespace
}  // namespace vst3_host
