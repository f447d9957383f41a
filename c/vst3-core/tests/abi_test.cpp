/*
 * Checks the binary layout that plug-ins and hosts rely on: method-table order, interface
 * identifiers and struct offsets. The slot test walks the entries from
 * slot_test::all_interface_slots(), finds each object's method table through its first pointer and
 * calls the methods by address, comparing the arguments the object logged and the value that came
 * back. The identifier tests compare stored bytes with their text forms. The layout tests measure
 * field distances and raw bytes on real objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "slots_table.hpp"
#include "vst3/vst3.hpp"

namespace vst3 {
namespace {

// Every method of every interface, reached at 8 x slot bytes into the method
// table as the VST3 ABI numbers it, must be the method the ABI names there,
// receive the arguments in the ABI's registers and return through the ABI's
// result register.
TEST(AbiSlots, EveryMethodSitsAtItsAbiSlot) {
    // Slot counts of each interface in the VST3 ABI.
    const std::map<std::string, int> abi_counts = {
        {"FUnknown", 3},          {"IPluginBase", 5},
        {"IPluginFactory", 7},    {"IPluginFactory2", 8},
        {"IPluginFactory3", 10},  {"IComponent", 14},
        {"IAudioProcessor", 11},  {"IEditController", 18},
        {"IEditController2", 6},  {"IConnectionPoint", 6},
        {"IUnitInfo", 15},        {"IProgramListData", 6},
        {"IMidiMapping", 4},      {"IMidiMapping2", 7},
        {"IHostApplication", 5},  {"IPlugInterfaceSupport", 4},
        {"IComponentHandler", 7}, {"IMessage", 6},
        {"IAttributeList", 11},   {"IBStream", 7},
        {"IParameterChanges", 6}, {"IParamValueQueue", 7},
        {"IEventList", 6},        {"IPlugView", 15},
        {"IPlugFrame", 4},        {"IPlugViewContentScaleSupport", 4},
        {"IRunLoop", 7},          {"ITimerHandler", 4},
        {"IEventHandler", 4},     {"IProcessContextRequirements", 4},
    };
    const auto all = slot_test::all_interface_slots();
    // The test stops on a length mismatch, because an interface present in just one of the two
    // lists would otherwise go unchecked.
    ASSERT_EQ(all.size(), abi_counts.size());
    int calls = 0;
    for (const auto& entry : all) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(abi_counts.contains(entry.name));
        EXPECT_EQ(entry.slot_count, abi_counts.at(entry.name));
        ASSERT_EQ(static_cast<int>(entry.methods.size()), entry.slot_count);
        const char* table = nullptr;
        // The first pointer-sized bytes of the interface object hold the address of its method
        // table. Copying them out with memcpy reads that pointer without treating the object as
        // another type.
        std::memcpy(&table, entry.interface_pointer, sizeof table);
        for (const auto& method : entry.methods) {
            SCOPED_TRACE(method.expected_log);
            // Slot 3, for example, is read from byte 24 of the table. The call must come before
            // the log is compared, since the object overwrites its log on each call.
            const std::string result =
                method.call(table + 8 * method.slot, entry.interface_pointer);
            EXPECT_EQ(*entry.log, method.expected_log);
            EXPECT_EQ(result, method.expected_result);
            ++calls;
        }
    }
    // 221 is the sum of the counts in abi_counts, so a list of methods that was empty or cut short
    // fails here.
    EXPECT_EQ(calls, 221);
}

TEST(AbiIids, BytesEqualThePublishedTextForms) {
    const struct {
        const char* name;
        const Uid& iid;
        const char* text;
    } rows[] = {
        {"FUnknown", FUnknown::iid, "0000000000000000c000000000000046"},
        {"IPluginBase", IPluginBase::iid, "22888ddb156e45ae8358b34808190625"},
        {"IPluginFactory", IPluginFactory::iid, "7a4d811c52114a1faed9d2ee0b43bf9f"},
        {"IPluginFactory2", IPluginFactory2::iid, "0007b650f24b4c0ba464edb9f00b2abb"},
        {"IPluginFactory3", IPluginFactory3::iid, "4555a2abc1234e579b12291036878931"},
        {"IComponent", IComponent::iid, "e831ff31f2d54301928ebbee25697802"},
        {"IAudioProcessor", IAudioProcessor::iid, "42043f99b7da453ca569e79d9aaec33d"},
        {"IEditController", IEditController::iid, "dcd7bbe37742448da874aacc979c759e"},
        {"IEditController2", IEditController2::iid, "7f4efe59f3204967ac27a3aeafb63038"},
        {"IConnectionPoint", IConnectionPoint::iid, "70a4156f6e6e4026989148bfaa60d8d1"},
        {"IUnitInfo", IUnitInfo::iid, "3d4bd6b5913a4fd2a886e768a5eb92c1"},
        {"IProgramListData", IProgramListData::iid, "8683b01f7b354f70a2651dec353af4ff"},
        {"IMidiMapping", IMidiMapping::iid, "df0ff9f749b74669b63ab7327adbf5e5"},
        {"IMidiMapping2", IMidiMapping2::iid, "6de14b8803f94f09a2552f0f9326593e"},
        {"IHostApplication", IHostApplication::iid, "58e595ccdb2d49698b6aaf8c36a664e5"},
        {"IPlugInterfaceSupport", IPlugInterfaceSupport::iid, "4fb58b9e9eaa4e0fab361c1cccb56fea"},
        {"IComponentHandler", IComponentHandler::iid, "93a0bea30bd045db8e890b0cc1e46ac6"},
        {"IMessage", IMessage::iid, "936f033bc6c047dbbb0882f813c1e613"},
        {"IAttributeList", IAttributeList::iid, "1e5f0aebcc7f4533a254401138ad5ee4"},
        {"IBStream", IBStream::iid, "c3bf6ea2309947529b6bf9901ee33e9b"},
        {"IParameterChanges", IParameterChanges::iid, "a47796630bb64a56b44384a8466feb9d"},
        {"IParamValueQueue", IParamValueQueue::iid, "01263a18ed074f6f98c9d3564686f9ba"},
        {"IEventList", IEventList::iid, "3a2c4214346349feb2c4f397b9695a44"},
        {"IPlugView", IPlugView::iid, "5bc32507d06049eaa6151b522b755b29"},
        {"IPlugFrame", IPlugFrame::iid, "367faf01afa946938d4da2a0ed0882a3"},
        {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid,
         "65ed96908ac445258aadef7a72ea703f"},
        {"IRunLoop", IRunLoop::iid, "18c3536697764f1a9c5b83857a871389"},
        {"ITimerHandler", ITimerHandler::iid, "10bdd94f41424774821fad8feca72ca9"},
        {"IEventHandler", IEventHandler::iid, "561e65c913a0496f813a2c35654d7983"},
        {"IProcessContextRequirements", IProcessContextRequirements::iid,
         "2a654303ef764e3d95b5fe83730ef6d0"},
    };
    // One row for each of the 30 interfaces counted in the slot test; a shorter table would
    // otherwise pass unnoticed.
    EXPECT_EQ(std::size(rows), 30u);
    for (const auto& row : rows) {
        EXPECT_EQ(uid_to_text(row.iid), row.text) << row.name;
    }
    // The storage order of the worked example, byte by byte (not the COM order
    // 31 FF 31 E8 D5 F2 01 43 ...).
    const unsigned char component[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                         0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(std::memcmp(IComponent::iid.data(), component, 16), 0);
    // A class ID made of four ASCII words reads as its 16 characters in order.
    const Uid own = uid_from_words(0x5472736C, 0x566E7472, 0x5675726F, 0x7A303031);
    // Each word contributes its highest byte first: 0x5472736C gives 54 72 73 6C, which reads as
    // "Trsl".
    EXPECT_EQ(std::string(own.data(), own.size()), "TrslVntrVuroz001");
}

TEST(AbiIids, UidEqualsComparesAllSixteenBytes) {
    Uid copy = IComponent::iid;
    EXPECT_TRUE(uid_equals(copy.data(), IComponent::iid));
    // Flips one bit in the last byte, so a comparison that ended before index 15 would still
    // report equality.
    copy[15] = static_cast<char>(copy[15] ^ 1);
    EXPECT_FALSE(uid_equals(copy.data(), IComponent::iid));
    // A null first argument must answer false and not be read.
    EXPECT_FALSE(uid_equals(nullptr, IComponent::iid));
}

template <typename T>
std::size_t byte_offset(const Event& event, const T* field) {
    // Measures on a live object by subtracting addresses as char pointers, which counts in bytes
    // and works for a field inside a union member.
    return static_cast<std::size_t>(reinterpret_cast<const char*>(field) -
                                    reinterpret_cast<const char*>(&event));
}

// The traps seen in other declarations: each must fail here if copied.
TEST(AbiTraps, EventUnionMembersSitWhereTheVendorPutsThem) {
    Event event{};
    // Text note expression: typeId first at 24, the text pointer at 40.
    EXPECT_EQ(byte_offset(event, &event.noteExpressionText.typeId), 24u);
    EXPECT_EQ(byte_offset(event, &event.noteExpressionText.noteId), 28u);
    EXPECT_EQ(byte_offset(event, &event.noteExpressionText.textLen), 32u);
    EXPECT_EQ(byte_offset(event, &event.noteExpressionText.text), 40u);

    // Note-on velocity is a float at 32: 0.5 is stored as its float bits.
    event.noteOn.velocity = 0.5f;
    // 0.5f has the bits 0x3F000000, stored lowest byte first on a little-endian machine.
    const unsigned char half[4] = {0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&event) + 32, half, 4), 0);
    EXPECT_EQ(byte_offset(event, &event.noteOn.length), 36u);
    EXPECT_EQ(byte_offset(event, &event.noteOn.noteId), 40u);
    // Note-off has no length: its tuning follows the note ID at 36.
    EXPECT_EQ(byte_offset(event, &event.noteOff.noteId), 32u);
    EXPECT_EQ(byte_offset(event, &event.noteOff.tuning), 36u);
    // The integer note expression carries 64 bits.
    EXPECT_EQ(sizeof(event.noteExpressionIntValue.value), 8u);
    EXPECT_EQ(byte_offset(event, &event.noteExpressionIntValue.value), 32u);
    // 48 is also the stride between events in an array, so a changed size would shift each event
    // after the first.
    EXPECT_EQ(sizeof(Event), 48u);
}

TEST(AbiTraps, MidiTwoControllerIsTwoBytesReadWithMasks) {
    EXPECT_EQ(sizeof(Midi2Controller), 2u);
    const Midi2Controller controller = Midi2Controller::make(5, true, 9);
    unsigned char bytes[2];
    std::memcpy(bytes, &controller, 2);
    // 0x85 is 0x80 | 5: the registered flag takes the top bit and the bank the seven below it. The
    // index 9 fills the second byte.
    EXPECT_EQ(bytes[0], 0x85);
    EXPECT_EQ(bytes[1], 0x09);

    // With all bits set, bank and index must both come back as 127, so the top bit of either byte
    // has to be masked away.
    const unsigned char raw[2] = {0xFF, 0xFF};
    Midi2Controller read{};
    std::memcpy(&read, raw, 2);
    EXPECT_EQ(read.bank(), 127);
    EXPECT_TRUE(read.registered());
    EXPECT_EQ(read.index(), 127);
    // The opposite pattern: 0x7F leaves the flag bit clear, and 0x80 sets just the top bit of the
    // index byte, which must read as 0.
    const unsigned char plain[2] = {0x7F, 0x80};
    std::memcpy(&read, plain, 2);
    EXPECT_FALSE(read.registered());
    EXPECT_EQ(read.index(), 0);
}

TEST(AbiTraps, ControllerAssignmentsAreTwelveBytesApart) {
    Midi2ControllerParamIDAssignment two[2]{};
    // The distance between neighbouring elements includes tail padding, which is what an array
    // shared across the binary boundary depends on.
    EXPECT_EQ(reinterpret_cast<char*>(&two[1]) - reinterpret_cast<char*>(&two[0]), 12);
    // The two-byte controller begins at the odd offset 9, so its type must not ask for more than
    // one-byte alignment.
    EXPECT_EQ(reinterpret_cast<char*>(&two[0].controller) - reinterpret_cast<char*>(&two[0]), 9);
    Midi1ControllerParamIDAssignment one[2]{};
    EXPECT_EQ(reinterpret_cast<char*>(&one[1]) - reinterpret_cast<char*>(&one[0]), 12);
    EXPECT_EQ(reinterpret_cast<char*>(&one[0].controller) - reinterpret_cast<char*>(&one[0]), 10);
}

}  // namespace
}  // namespace vst3
