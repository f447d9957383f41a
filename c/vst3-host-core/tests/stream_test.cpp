/*
 * Exercises the in-memory host stream and the saving and restoring of plugin state built on it.
 * The stream tests call HostStream directly and pin its position, size limit and status codes. The
 * plugin tests script what fake objects write in getState, then save or capture those bytes,
 * decode the saved text and restore it. Restoring goes to the component first, then hands the
 * component's bytes to the controller, and last gives the controller its own bytes. A shared
 * FakeWorld holds the scripts and forced answers, and records calls and received bytes. The
 * decoding and encoding tests need no plugin object.
 */
#include "vst3_host/com/stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vst3/vst3.hpp"
#include "vst3_host/testing/fakes.hpp"

namespace vst3_host {
namespace {

using namespace vst3;
using testing::FakeClass;
using testing::FakeRole;
using testing::FakeStreamStep;
using testing::FakeWorld;

StateBytes bytes_of(std::string_view text) {
    // The two iterators are not byte values, so the braces select the vector's range constructor
    // and copy each character as one byte.
    return {text.begin(), text.end()};
}

// The creator's reference of a stream, released at the end of the scope.
struct Stream {
    HostStream* s;
    explicit Stream(HostStream* stream) : s(stream) {}
    ~Stream() { s->release(); }
    HostStream* operator->() const { return s; }
};

TEST(HostStream, SeekPastTheEndLeavesZerosBeforeTheNextWrite) {
    Stream stream(HostStream::create());
    std::uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::uint8_t five[5] = {11, 12, 13, 14, 15};
    int32 written = -1;
    ASSERT_EQ(stream->write(ten, 10, &written), kResultOk);
    EXPECT_EQ(written, 10);
    int64 position = -1;
    // Moving past the end is allowed. The write that follows makes the stream 25 bytes long: ten
    // from the first write, ten zeros for offsets 10 to 19, and five new ones.
    ASSERT_EQ(stream->seek(20, SeekModes::kIBSeekSet, &position), kResultOk);
    EXPECT_EQ(position, 20);
    ASSERT_EQ(stream->write(five, 5, &written), kResultOk);
    StateBytes expected = {1, 2, 3, 4, 5, 6, 7, 8,  9,  10, 0,  0, 0,
                           0, 0, 0, 0, 0, 0, 0, 11, 12, 13, 14, 15};
    ASSERT_EQ(stream->tell(&position), kResultOk);
    EXPECT_EQ(position, 25);
    // Taken from offset 0 whatever the position.
    ASSERT_EQ(stream->seek(3, SeekModes::kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ(stream->take_bytes(), expected);
}

TEST(HostStream, ReadsWhatIsLeftAndNothingPastTheEnd) {
    const StateBytes text = bytes_of("abcdef");
    Stream stream(HostStream::create(text));
    char buffer[8] = {};
    int32 read = -1;
    ASSERT_EQ(stream->read(buffer, 4, &read), kResultOk);
    EXPECT_EQ(read, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    ASSERT_EQ(stream->read(buffer, 4, &read), kResultOk);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    // At the end a read still succeeds and reports 0 bytes. A reader has to stop on the count,
    // because the status does not tell it that the data ran out.
    ASSERT_EQ(stream->read(buffer, 4, &read), kResultOk);
    EXPECT_EQ(read, 0);
    // The stream holds six bytes, so three back from the end is offset 3 and one further is offset
    // 4, where "ef" begins.
    ASSERT_EQ(stream->seek(-3, SeekModes::kIBSeekEnd, nullptr), kResultOk);
    ASSERT_EQ(stream->seek(1, SeekModes::kIBSeekCur, nullptr), kResultOk);
    // The count pointer is optional: a null one is accepted and the read still takes place.
    ASSERT_EQ(stream->read(buffer, 8, nullptr), kResultOk);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    ASSERT_EQ(stream->seek(100, SeekModes::kIBSeekSet, nullptr), kResultOk);
    ASSERT_EQ(stream->read(buffer, 8, &read), kResultOk);
    EXPECT_EQ(read, 0);
    int64 position = 0;
    ASSERT_EQ(stream->tell(&position), kResultOk);
    // The read beyond the end left the position at 100; it was not pulled back to the size of 6.
    EXPECT_EQ(position, 100);
}

TEST(HostStream, CapacityBoundsSizeAndPosition) {
    Stream stream(HostStream::create());
    int64 position = -1;
    // The capacity is 128 MiB, 128 * 1024 * 1024 = 134,217,728 bytes. It is itself a valid
    // position, as the end of a full stream, but no byte can be written there.
    ASSERT_EQ(stream->seek(kStreamCapacity, SeekModes::kIBSeekSet, &position), kResultOk);
    EXPECT_EQ(position, 134'217'728);
    char buffer[4];
    int32 count = -1;
    EXPECT_EQ(stream->read(buffer, 4, &count), kResultOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream->write(buffer, 1, &count), kOutOfMemory);
    // Going past the capacity answers kOutOfMemory, while a negative target is a bad argument. The
    // relative seek below starts at the capacity and so fails in the same way.
    EXPECT_EQ(stream->seek(kStreamCapacity + 1, SeekModes::kIBSeekSet, &position), kOutOfMemory);
    EXPECT_EQ(stream->seek(1, SeekModes::kIBSeekCur, nullptr), kOutOfMemory);
    ASSERT_EQ(stream->tell(&position), kResultOk);
    // The refused write and the two refused seeks all left the position where it was.
    EXPECT_EQ(position, kStreamCapacity);
    // Writing up to the capacity exactly is fine.
    ASSERT_EQ(stream->seek(kStreamCapacity - 4, SeekModes::kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ(stream->write(buffer, 4, &count), kResultOk);
    EXPECT_EQ(stream->take_bytes().size(), 134'217'728u);
}

TEST(HostStream, RefusesBadArguments) {
    Stream stream(HostStream::create(bytes_of("abc")));
    char buffer[4] = {};
    int32 count = -1;
    EXPECT_EQ(stream->read(nullptr, 1, &count), kInvalidArgument);
    EXPECT_EQ(stream->read(buffer, -1, &count), kInvalidArgument);
    EXPECT_EQ(stream->write(nullptr, 1, &count), kInvalidArgument);
    EXPECT_EQ(stream->write(buffer, -1, &count), kInvalidArgument);
    // A null buffer is refused before a count of 0 could make the call harmless.
    EXPECT_EQ(stream->read(nullptr, 0, &count), kInvalidArgument);
    EXPECT_EQ(stream->write(nullptr, 0, &count), kInvalidArgument);
    // The three VST3 seek modes are 0, 1 and 2, so 3 and -1 are the nearest values outside the
    // range on either side.
    EXPECT_EQ(stream->seek(0, 3, nullptr), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, -1, nullptr), kInvalidArgument);
    EXPECT_EQ(stream->seek(-1, SeekModes::kIBSeekSet, nullptr), kInvalidArgument);
    // The text is three bytes long, so four back from the end would be offset -1.
    EXPECT_EQ(stream->seek(-4, SeekModes::kIBSeekEnd, nullptr), kInvalidArgument);
    ASSERT_EQ(stream->seek(2, SeekModes::kIBSeekSet, nullptr), kResultOk);
    // From position 2 the sum would not fit in an int64. It has to be caught before the addition,
    // as signed overflow is undefined in C++, and it answers as a bad argument, not as a full
    // stream.
    EXPECT_EQ(stream->seek(std::numeric_limits<int64>::max(), SeekModes::kIBSeekCur, nullptr),
              kInvalidArgument);
    EXPECT_EQ(stream->tell(nullptr), kInvalidArgument);
    // An empty write writes nothing and says so.
    EXPECT_EQ(stream->write(buffer, 0, &count), kResultOk);
    EXPECT_EQ(count, 0);
    int64 position = -1;
    ASSERT_EQ(stream->tell(&position), kResultOk);
    EXPECT_EQ(position, 2);
    // After all the refused calls the bytes and the position are unchanged, so an error has no
    // partial effect.
    EXPECT_EQ(stream->take_bytes(), bytes_of("abc"));
}

TEST(HostStream, PoisonedLockAnswersFalse) {
    Stream stream(HostStream::create(bytes_of("abc")));
    try {
        // The guard is destroyed while the exception unwinds, and that is what poisons the mutex.
        // A guard released normally would leave it usable.
        const auto guard = stream->mutex().lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(stream->mutex().is_poisoned());
    char buffer[4];
    int32 count = 0;
    int64 position = 0;
    // Each call answers a status code and lets no exception out to its caller. take_bytes has no
    // status to return, so it gives an empty result although the stream was created with three
    // bytes.
    EXPECT_EQ(stream->read(buffer, 1, &count), kResultFalse);
    EXPECT_EQ(stream->write(buffer, 1, &count), kResultFalse);
    EXPECT_EQ(stream->seek(0, SeekModes::kIBSeekSet, &position), kResultFalse);
    EXPECT_EQ(stream->tell(&position), kResultFalse);
    EXPECT_TRUE(stream->take_bytes().empty());
}

// A world with a component and its separate controller, or one single
// object; the fakes are made directly, without a factory.
class PluginState : public ::testing::Test {
  protected:
    // Fills component and controller with one owned reference each. Call it once per test: a
    // second call would overwrite the pointers and the first references would never be released.
    void make(FakeRole role) {
        FakeClass cls;
        cls.role = role;
        FUnknown* object = testing::make_fake_object(world, cls);
        void* out = nullptr;
        ASSERT_EQ(object->queryInterface(IComponent::iid.data(), &out), kResultOk);
        component = static_cast<IComponent*>(out);
        // queryInterface added a reference for component, so the one from creation is given back
        // here. Keeping it would leave a live object for TearDown to count.
        object->release();
        if (role == FakeRole::SingleObject) {
            // A single object answers for both interfaces, so controller refers to the same object
            // as component but holds its own reference.
            ASSERT_EQ(component->queryInterface(IEditController::iid.data(), &out), kResultOk);
            controller = static_cast<IEditController*>(out);
        } else {
            FakeClass controller_class;
            controller_class.role = FakeRole::Controller;
            FUnknown* c = testing::make_fake_object(world, controller_class);
            ASSERT_EQ(c->queryInterface(IEditController::iid.data(), &out), kResultOk);
            controller = static_cast<IEditController*>(out);
            c->release();
        }
    }
    // Releases whatever make() obtained; the null checks cover a test in which it stopped early.
    // The live count is read last, so a reference leaked by the code under test fails the test
    // that caused it.
    void TearDown() override {
        if (controller != nullptr) {
            controller->release();
        }
        if (component != nullptr) {
            component->release();
        }
        EXPECT_EQ(world->live_objects(), 0);
    }
    // Each entry pairs the name of the call with the bytes it delivered, in order of arrival.
    std::vector<std::pair<std::string, StateBytes>> received() const {
        return world->settings.state.received->entries();
    }

    // Shared by the test and its fakes. The tests set scripts and answers after make(), and the
    // fakes follow them, so the settings are looked up when a call comes in and not when the
    // object is made.
    std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
};

// The id contains the letters a to f, so its upper-case spelling is a different string and can
// show that uids are compared without regard to case.
constexpr const char* kUidA = "0123456789abcdef0123456789abcdef";
constexpr const char* kUidB = "fedcba9876543210fedcba9876543210";

TEST_F(PluginState, SavesAndRestoresBothBlobs) {
    make(FakeRole::Component);
    world->settings.state.component = {FakeStreamStep::write(bytes_of("component"), 4)};
    world->settings.state.controller = {FakeStreamStep::write(bytes_of("ctl"))};
    const auto saved = save_state(kUidA, *component, controller);
    ASSERT_TRUE(saved.has_value()) << saved.error().to_string();
    // Nine bytes become twelve Base64 characters and three become four, so neither text needs
    // padding.
    EXPECT_EQ(*saved, (InstanceState{kUidA, "Y29tcG9uZW50", "Y3Rs"}));

    // Upper-case digits name the same class.
    const auto blobs = decode_instance_state("0123456789ABCDEF0123456789ABCDEF", *saved);
    ASSERT_TRUE(blobs.has_value()) << blobs.error().to_string();
    EXPECT_EQ(*blobs, (StateBlobs{bytes_of("component"), bytes_of("ctl")}));
    // Drops the getState calls made by the save, so the list checked below holds the restore
    // alone.
    world->clear_calls();
    ASSERT_TRUE(restore_instance_state(*blobs, *component, controller, true).has_value());
    // The component's bytes arrive complete both times, so the controller's read must not begin
    // where the component's read ended.
    EXPECT_EQ(received(), (std::vector<std::pair<std::string, StateBytes>>{
                              {"IComponent::setState", bytes_of("component")},
                              {"IEditController::setComponentState", bytes_of("component")},
                              {"IEditController::setState", bytes_of("ctl")}}));
    EXPECT_EQ(world->calls(), (std::vector<std::string>{"IComponent::setState(ptr)",
                                                        "IEditController::setComponentState(ptr)",
                                                        "IEditController::setState(ptr)"}));
}

TEST_F(PluginState, GappedStateSavesTheZeros) {
    make(FakeRole::Component);
    world->settings.state.component = {FakeStreamStep::write(StateBytes(10, 0xAB)),
                                       FakeStreamStep::seek(20),
                                       FakeStreamStep::write(StateBytes(5, 0xCD))};
    // The result has two layers: the outer one tells success from failure, the inner one tells
    // whether there are any bytes. Both are checked before the double dereference.
    const auto bytes = read_component_state(*component, false);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(bytes->has_value());
    StateBytes expected(25, 0);
    std::fill(expected.begin(), expected.begin() + 10, 0xAB);
    std::fill(expected.begin() + 20, expected.end(), 0xCD);
    EXPECT_EQ(**bytes, expected);
}

TEST_F(PluginState, StateWrittenPastTheCapacityFailsTheRead) {
    make(FakeRole::Component);
    // The last write would run from four bytes below the capacity to four above it. The refusal
    // reaches the caller as the status of getState, and the eight bytes already written are not
    // returned as if they were the whole state.
    world->settings.state.component = {FakeStreamStep::write(StateBytes(8, 1)),
                                       FakeStreamStep::seek(kStreamCapacity - 4),
                                       FakeStreamStep::write(StateBytes(8, 2))};
    const auto bytes = read_component_state(*component, true);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), HostError::abi_call(labels::kComponentGetState, kOutOfMemory));
}

TEST_F(PluginState, ComponentWithoutGetStateSavesEmptyTextAndStillRestores) {
    make(FakeRole::Component);
    world->answer("IComponent::getState", kNotImplemented);
    // A null controller is accepted and gives an empty controller text.
    const auto saved = save_state(kUidA, *component, nullptr);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, (InstanceState{kUidA, "", ""}));
    // Capturing keeps the bytes absent; reading strictly is an error.
    const auto captured = capture_state_blobs(*component, nullptr);
    ASSERT_TRUE(captured.has_value());
    EXPECT_EQ(*captured, StateBlobs{});
    // With false as the second argument a component that does not implement getState is an error.
    // Saving and capturing both tolerate it, as the checks above show.
    const auto strict = read_component_state(*component, false);
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error().to_string(),
              "VST3 ABI call `IComponent::getState` failed with status 3");

    const auto blobs = decode_instance_state(kUidA, *saved);
    ASSERT_TRUE(blobs.has_value());
    // Empty texts decode differently: the component gets present but empty bytes, the controller
    // gets none. A restore therefore still calls the component's setState, with an empty stream,
    // but leaves out the controller's own.
    EXPECT_EQ(*blobs, (StateBlobs{StateBytes{}, std::nullopt}));
    ASSERT_TRUE(restore_instance_state(*blobs, *component, controller, true).has_value());
    EXPECT_EQ(received(),
              (std::vector<std::pair<std::string, StateBytes>>{
                  {"IComponent::setState", {}}, {"IEditController::setComponentState", {}}}));

    // For the component's setState kResultFalse is a failure, although the same answer is accepted
    // from setComponentState.
    world->answer("IComponent::setState", kResultFalse);
    const auto refused = restore_instance_state(*blobs, *component, controller, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), HostError::abi_call(labels::kComponentSetState, kResultFalse));
    EXPECT_EQ(refused.error().to_string(),
              "VST3 ABI call `IComponent::setState` failed with status 1");
}

TEST_F(PluginState, ComponentReadFailuresAreErrors) {
    make(FakeRole::Component);
    // For the component only kNotImplemented means "has no state". These statuses must stop both a
    // save and a capture, or a failed read would be stored as an empty state.
    for (tresult status : {kResultFalse, kInternalError, kNoInterface}) {
        SCOPED_TRACE(status);
        world->answer("IComponent::getState", status);
        const auto saved = save_state(kUidA, *component, controller);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), HostError::abi_call(labels::kComponentGetState, status));
        const auto captured = capture_state_blobs(*component, controller);
        ASSERT_FALSE(captured.has_value());
        EXPECT_EQ(captured.error(), HostError::abi_call(labels::kComponentGetState, status));
    }
}

TEST_F(PluginState, FailingControllerIsLeftOutOfASaveButFailsACapture) {
    make(FakeRole::Component);
    world->settings.state.component = {FakeStreamStep::write(bytes_of("c"))};
    world->settings.state.controller = {FakeStreamStep::write(bytes_of("x"))};
    world->answer("IEditController::getState", kInternalError);
    // A save goes on when the controller fails and leaves its text empty, so the component's "c"
    // is still kept as "Yw==". A capture of the same pair returns the error instead.
    const auto saved = save_state(kUidA, *component, controller);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, (InstanceState{kUidA, "Yw==", ""}));
    const auto captured = capture_state_blobs(*component, controller);
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error().to_string(),
              "VST3 ABI call `IEditController::getState` failed with status 4");

    // Not implemented is no failure, even strictly.
    world->answer("IEditController::getState", kNotImplemented);
    const auto without = capture_state_blobs(*component, controller);
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(*without, (StateBlobs{bytes_of("c"), std::nullopt}));
    // Replaces the forced answer, so the scripted "x" now arrives. Answers stay in force until
    // they are set again.
    world->answer("IEditController::getState", kResultOk);
    const auto with = capture_state_blobs(*component, controller);
    ASSERT_TRUE(with.has_value());
    EXPECT_EQ(*with, (StateBlobs{bytes_of("c"), bytes_of("x")}));
}

TEST_F(PluginState, EmptyControllerStateIsNeverRestored) {
    make(FakeRole::Component);
    world->settings.state.component = {FakeStreamStep::write(bytes_of("c"))};
    // The controller has no script and writes nothing. Its empty text cannot be told from a
    // missing state, so decoding yields no controller bytes and the restore makes no setState call
    // on it.
    const auto saved = save_state(kUidA, *component, controller);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->controller_base64, "");
    const auto blobs = decode_instance_state(kUidA, *saved);
    ASSERT_TRUE(blobs.has_value());
    EXPECT_FALSE(blobs->controller.has_value());
    world->clear_calls();
    ASSERT_TRUE(restore_instance_state(*blobs, *component, controller, true).has_value());
    EXPECT_EQ(world->calls(),
              (std::vector<std::string>{"IComponent::setState(ptr)",
                                        "IEditController::setComponentState(ptr)"}));
}

TEST_F(PluginState, SingleObjectRestoresThroughTheComponentOnly) {
    make(FakeRole::SingleObject);
    world->settings.state.component = {FakeStreamStep::write(bytes_of("one"))};
    const auto saved = save_state(kUidA, *component, nullptr);
    ASSERT_TRUE(saved.has_value());
    const auto blobs = decode_instance_state(kUidA, *saved);
    ASSERT_TRUE(blobs.has_value());
    world->clear_calls();
    // The last argument says that the controller is not a separate object. It still receives the
    // component's bytes through setComponentState.
    ASSERT_TRUE(restore_instance_state(*blobs, *component, controller, false).has_value());
    EXPECT_EQ(world->calls(),
              (std::vector<std::string>{"IComponent::setState(ptr)",
                                        "IEditController::setComponentState(ptr)"}));
    EXPECT_EQ(received(), (std::vector<std::pair<std::string, StateBytes>>{
                              {"IComponent::setState", bytes_of("one")},
                              {"IEditController::setComponentState", bytes_of("one")}}));

    // Controller bytes need a controller of their own.
    const StateBlobs with_controller{bytes_of("one"), bytes_of("two")};
    world->clear_calls();
    // The mismatch is found before any plugin call, so the component is not left with new state
    // after a refusal.
    const auto refused = restore_instance_state(with_controller, *component, controller, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "state encoding error: saved controller state requires a separate edit controller");
    EXPECT_TRUE(world->calls().empty());
}

TEST_F(PluginState, SetComponentStateMayDeclineButNotFail) {
    make(FakeRole::Component);
    const StateBlobs blobs{bytes_of("c"), bytes_of("x")};
    struct Case {
        tresult status;
        bool accepted;
    };
    // Declining is allowed because a controller need not take the component's state: kResultFalse
    // and kNotImplemented let the restore continue. Any other listed failure stops it.
    for (const Case& c :
         {Case{kResultOk, true}, Case{kResultFalse, true}, Case{kNotImplemented, true},
          Case{kInvalidArgument, false}, Case{kInternalError, false}, Case{kOutOfMemory, false},
          Case{kNoInterface, false}}) {
        SCOPED_TRACE(c.status);
        world->answer("IEditController::setComponentState", c.status);
        world->clear_calls();
        const auto restored = restore_instance_state(blobs, *component, controller, true);
        EXPECT_EQ(restored.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(restored.error(),
                      HostError::abi_call(labels::kControllerSetComponentState, c.status));
            // The two calls are the component's setState and the refused setComponentState; the
            // restore stops there.
            EXPECT_EQ(world->calls().size(), 2u);  // the controller's own setState never came
        }
    }
    // Clears the last answer of the loop, which would otherwise end the restore before the
    // controller's setState is reached.
    world->answer("IEditController::setComponentState", kResultOk);
    world->answer("IEditController::setState", kResultFalse);
    const auto refused = restore_instance_state(blobs, *component, controller, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "VST3 ABI call `IEditController::setState` failed with status 1");
}

TEST(InstanceStateDecoding, RefusesForeignOrMalformedStates) {
    struct Case {
        const char* name;
        InstanceState state;
        std::string expected_uid;
        std::string text;
    };
    // "QUI" has three characters and lacks its "=". In "QR==" the R stands for 17, binary 010001;
    // one byte uses only its top two bits, so the low four must be zero and are not. In "QU\nI"
    // the newline is the byte 0x0a at offset 2. With both uids bad, the state's own is reported.
    const Case cases[] = {
        {"class A into B",
         {kUidA, "", ""},
         kUidB,
         std::string("VST3 state belongs to class ") + kUidA + ", expected " + kUidB},
        {"state uid", {" 0x12", "", ""}, kUidB, "invalid VST3 UID string:  0x12"},
        {"expected uid", {kUidA, "", ""}, "{abc}", "invalid VST3 UID string: {abc}"},
        {"both uids", {"x", "", ""}, "y", "invalid VST3 UID string: x"},
        {"missing =", {kUidA, "QUI", ""}, kUidA, "state encoding error: invalid Base64 padding"},
        {"controller bits",
         {kUidA, "QUI=", "QR=="},
         kUidA,
         "state encoding error: Base64 character at offset 1 has non-zero unused bits"},
        {"bad character",
         {kUidA, "QU\nI", ""},
         kUidA,
         "state encoding error: invalid Base64 byte 0x0a at offset 2"},
        // Two faults: the one checked first is reported (identities, class, sizes, then the
        // component text before the controller text).
        {"state uid and malformed text", {"x", "QUI", ""}, kUidA, "invalid VST3 UID string: x"},
        {"class A into B with malformed text",
         {kUidA, "QUI", "QR=="},
         kUidB,
         std::string("VST3 state belongs to class ") + kUidA + ", expected " + kUidB},
        {"both texts malformed",
         {kUidA, "QUI", "QR=="},
         kUidA,
         "state encoding error: invalid Base64 padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_instance_state(c.expected_uid, c.state);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().to_string(), c.text);
    }
    // The well-formed counterpart: "QUI=" gives the two bytes "AB" and "QUJD" the three bytes
    // "ABC".
    const auto both = decode_instance_state(kUidA, InstanceState{kUidA, "QUI=", "QUJD"});
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(*both, (StateBlobs{bytes_of("AB"), bytes_of("ABC")}));
}

TEST(InstanceStateDecoding, TextsAndBytesPastTheCapacityAreRefused) {
    // One character more than the Base64 length of 128 MiB: refused unread.
    InstanceState state{kUidA, std::string(kStateTextLimit + 1, '*'), ""};
    auto decoded = decode_instance_state(kUidA, state);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().to_string(), "VST3 state exceeds the state stream capacity");
    // Moves the long text to the controller and leaves the component's empty, so the same limit is
    // checked for the second text.
    std::swap(state.component_base64, state.controller_base64);
    decoded = decode_instance_state(kUidA, state);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), HostError::plain(HostError::Kind::StateCapacity));

    // Another class is refused before the length is looked at.
    decoded = decode_instance_state(kUidB, state);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, HostError::Kind::StateClassMismatch);

    // Exactly that length, unpadded: one byte past 128 MiB.
    state.controller_base64.assign(kStateTextLimit, 'A');
    decoded = decode_instance_state(kUidA, state);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), HostError::plain(HostError::Kind::StateCapacity));
    // A malformed controller text is reported before the sizes.
    state.controller_base64.back() = '*';
    decoded = decode_instance_state(kUidA, state);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, HostError::Kind::StateEncoding);
}

TEST(InstanceStateEncoding, CopiesTheUidAndEncodesBothBlobs) {
    const StateBytes component = {0xFB, 0xFF};
    // The bits of FB FF split into 62, 63 and 60, which are "+", "/" and "8" in the standard
    // alphabet, not the URL-safe one. A missing controller becomes an empty text.
    EXPECT_EQ(encode_instance_state(kUidB, component, std::nullopt),
              (InstanceState{kUidB, "+/8=", ""}));
    // One zero byte encodes as "AA==", so a blob that holds only a zero stays distinct from an
    // empty one.
    const StateBytes controller = {0x00};
    EXPECT_EQ(encode_instance_state(kUidB, {}, std::span<const std::uint8_t>(controller)),
              (InstanceState{kUidB, "", "AA=="}));
}

}  // namespace
}  // namespace vst3_host
