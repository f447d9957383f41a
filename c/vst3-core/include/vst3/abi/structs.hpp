/*
 * Defines the plain records that a host and a plug-in, possibly built by different compilers, read
 * and write in each other's memory. ProcessData is the centre of the audio path: it points to the
 * bus buffers, the parameter changes, the event lists and the ProcessContext of one block. The
 * other records describe classes, buses, parameters, units and MIDI assignments. None of them has
 * a constructor or owns what its pointers refer to, so whoever creates one must fill it and keep
 * the targets alive during the call.
 */
#pragma once
// Records passed through the VST3 interfaces, with natural x86-64 alignment.
// Field names are those of the binary interface; every size and offset is
// checked at compile time.
#include <cstddef>

#include "vst3/abi/types.hpp"

namespace vst3 {

class IParameterChanges;
class IEventList;

// Text sits in fixed arrays, and the terminating zero takes one element: vendor holds at most 63
// characters plus the zero. Longer text has to be cut before copying or it runs into the next
// field.
struct PFactoryInfo {
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// The first 116 bytes match PClassInfo field for field; the additions start with classFlags at
// 116.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Only name, vendor, version and sdkVersion are UTF-16; category and subCategories stay 8-bit.
// Since name grows from 64 to 128 bytes, classFlags moves from 116 to 180, so this record cannot
// be read as a PClassInfo2 beyond category.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // Takes 128 UTF-16 units, or 256 bytes, which is why busType follows at 12 + 256 = 268.
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// The three int32 fields end at 12, and four padding bytes align sampleRate to 16.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // Upper limit for ProcessData::numSamples, so buffers sized from it during setup are large
    // enough for every later block.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    // One bit per channel, with channel 0 in the lowest bit: 0x3 marks the first two channels as
    // silent. Build the mask from a 64-bit one, because shifting a plain int by 32 or more is
    // undefined.
    uint64 silenceFlags;
    // Both names share the pointer at offset 16. Nothing in this record says which is valid;
    // ProcessData::symbolicSampleSize does. Using the wrong one reads samples at the wrong width.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // Bits in here tell which of the optional fields below hold valid values, so test them before
    // using tempo, bar position or the like.
    uint32 state;
    SampleRate sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    // Ends at 108; four more bytes of tail padding bring the record to 112, a multiple of its
    // alignment 8.
    int32 samplesToNextClock;
};

// Describes one block. The five int32 fields end at 20, so padding moves the first pointer to 24,
// and seven pointers of 8 bytes then give 24 + 56 = 80.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // Samples per channel in this block. VST3 also allows 0, when a host only wants to deliver
    // parameter changes, so loops and divisions must cope with it.
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // Array of numInputs records, one per bus and not one per channel. With 24 bytes each, bus 1
    // starts 24 bytes after bus 0.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // This and the pointers below can be null when the host has nothing to pass, so check each
    // before calling through it.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Number of steps, not of values: 0 means continuous, 1 a switch, and 3 gives four values at
    // 0, 1/3, 2/3 and 1 in normalized form.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

struct UnitInfo {
    UnitID id;
    // Units are listed flat and form a tree through this id, so a parent is found by searching for
    // its id and not by index.
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Holds edges, not a size. The width is right - left, so left 10 and right 410 make 400.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// Two plain bytes: byte 0 holds the bank in bits 0-6 and the registered flag
// in bit 7, byte 1 the index in bits 0-6 (bit 7 reserved).
struct Midi2Controller {
    // Whole bytes with masks are used because the placement of bit-fields is left to the compiler,
    // while this layout must agree across binaries.
    uint8 bankAndRegistered;
    uint8 indexAndReserved;

    static constexpr uint8 kSevenBits = 0x7F;
    static constexpr uint8 kRegisteredBit = 0x80;

    constexpr uint8 bank() const { return bankAndRegistered & kSevenBits; }
    constexpr bool registered() const { return (bankAndRegistered & kRegisteredBit) != 0; }
    // Drops the reserved bit, so a value set there by another sender does not change the index.
    constexpr uint8 index() const { return indexAndReserved & kSevenBits; }
    static constexpr Midi2Controller make(uint8 bank, bool registered, uint8 index) {
        // Masking comes first so that a bank above 127 cannot set the registered flag by accident.
        // make(5, true, 0x21) gives the bytes 0x85 and 0x21, and bank() returns 0x85 & 0x7F = 5.
        // The casts are needed because the bit operations yield int, which braces refuse to
        // narrow.
        return Midi2Controller{
            static_cast<uint8>((bank & kSevenBits) | (registered ? kRegisteredBit : 0)),
            static_cast<uint8>(index & kSevenBits)};
    }
};

struct Midi2ControllerParamIDAssignment {
    ParamID pId;
    BusIndex busIndex;
    MidiChannel channel;
    Midi2Controller controller;
};

// count must be the number of records that map really points to, as the list carries no other
// bound.
struct Midi2ControllerParamIDAssignmentList {
    uint32 count;
    Midi2ControllerParamIDAssignment* map;
};

// Equal in size to the MIDI 2 record but not in layout: the 16-bit controller needs an even
// offset, so byte 9 is padding and it starts at 10, where the other one starts at 9.
struct Midi1ControllerParamIDAssignment {
    ParamID pId;
    BusIndex busIndex;
    MidiChannel channel;
    CtrlNumber controller;
};

struct Midi1ControllerParamIDAssignmentList {
    uint32 count;
    Midi1ControllerParamIDAssignment* map;
};

// clang-format off
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
// Offsets are checked besides the size because swapping two fields of equal size would leave
// sizeof unchanged.
static_assert(offsetof(PFactoryInfo, vendor) == 0 && offsetof(PFactoryInfo, url) == 64 &&
              offsetof(PFactoryInfo, email) == 320 && offsetof(PFactoryInfo, flags) == 448);

static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cid) == 0 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);

static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cid) == 0 && offsetof(PClassInfo2, cardinality) == 16 &&
              offsetof(PClassInfo2, category) == 20 && offsetof(PClassInfo2, name) == 52 &&
              offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);

static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cid) == 0 && offsetof(PClassInfoW, cardinality) == 16 &&
              offsetof(PClassInfoW, category) == 20 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, mediaType) == 0 && offsetof(BusInfo, direction) == 4 &&
              offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);

static_assert(sizeof(RoutingInfo) == 12 && alignof(RoutingInfo) == 4);
static_assert(offsetof(RoutingInfo, mediaType) == 0 && offsetof(RoutingInfo, busIndex) == 4 &&
              offsetof(RoutingInfo, channel) == 8);

static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, processMode) == 0 &&
              offsetof(ProcessSetup, symbolicSampleSize) == 4 &&
              offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);

static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
// Both union members are checked at 16, which confirms that they overlap.
static_assert(offsetof(AudioBusBuffers, numChannels) == 0 &&
              offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
              offsetof(AudioBusBuffers, channelBuffers64) == 16);

static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, processMode) == 0 &&
              offsetof(ProcessData, symbolicSampleSize) == 4 &&
              offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numInputs) == 12 &&
              offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 && offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);

static_assert(sizeof(Chord) == 4 && alignof(Chord) == 2);
static_assert(offsetof(Chord, keyNote) == 0 && offsetof(Chord, rootNote) == 1 &&
              offsetof(Chord, chordMask) == 2);
static_assert(sizeof(FrameRate) == 8 && alignof(FrameRate) == 4);
static_assert(offsetof(FrameRate, framesPerSecond) == 0 && offsetof(FrameRate, flags) == 4);

static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, state) == 0 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 &&
              offsetof(ProcessContext, systemTime) == 24 &&
              offsetof(ProcessContext, continousTimeSamples) == 32 &&
              offsetof(ProcessContext, projectTimeMusic) == 40 &&
              offsetof(ProcessContext, barPositionMusic) == 48 &&
              offsetof(ProcessContext, cycleStartMusic) == 56 &&
              offsetof(ProcessContext, cycleEndMusic) == 64 &&
              offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, timeSigDenominator) == 84 &&
              offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, smpteOffsetSubframes) == 92 &&
              offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);

static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
// Three strings of 256 bytes from offset 4 end at 772, and stepCount fills the four bytes up to
// 776, so the double that follows needs no padding.
static_assert(offsetof(ParameterInfo, id) == 0 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);

static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, id) == 0 && offsetof(UnitInfo, parentUnitId) == 4 &&
              offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);

static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, id) == 0 && offsetof(ProgramListInfo, name) == 4 &&
              offsetof(ProgramListInfo, programCount) == 260);

static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);
static_assert(offsetof(ViewRect, left) == 0 && offsetof(ViewRect, top) == 4 &&
              offsetof(ViewRect, right) == 8 && offsetof(ViewRect, bottom) == 12);

// Alignment 1 is what lets the controller sit at the odd offset 9 in the assignment record. A
// 16-bit member here would push it to 10.
static_assert(sizeof(Midi2Controller) == 2 && alignof(Midi2Controller) == 1);
static_assert(sizeof(Midi2ControllerParamIDAssignment) == 12 &&
              alignof(Midi2ControllerParamIDAssignment) == 4);
static_assert(offsetof(Midi2ControllerParamIDAssignment, pId) == 0 &&
              offsetof(Midi2ControllerParamIDAssignment, busIndex) == 4 &&
              offsetof(Midi2ControllerParamIDAssignment, channel) == 8 &&
              offsetof(Midi2ControllerParamIDAssignment, controller) == 9);
static_assert(sizeof(Midi2ControllerParamIDAssignmentList) == 16 &&
              alignof(Midi2ControllerParamIDAssignmentList) == 8);
static_assert(offsetof(Midi2ControllerParamIDAssignmentList, count) == 0 &&
              offsetof(Midi2ControllerParamIDAssignmentList, map) == 8);
static_assert(sizeof(Midi1ControllerParamIDAssignment) == 12 &&
              alignof(Midi1ControllerParamIDAssignment) == 4);
static_assert(offsetof(Midi1ControllerParamIDAssignment, pId) == 0 &&
              offsetof(Midi1ControllerParamIDAssignment, busIndex) == 4 &&
              offsetof(Midi1ControllerParamIDAssignment, channel) == 8 &&
              offsetof(Midi1ControllerParamIDAssignment, controller) == 10);
static_assert(sizeof(Midi1ControllerParamIDAssignmentList) == 16 &&
              alignof(Midi1ControllerParamIDAssignmentList) == 8);
// The pointer lies at 8, not 4, because of its alignment, so four bytes after count are padding.
static_assert(offsetof(Midi1ControllerParamIDAssignmentList, count) == 0 &&
              offsetof(Midi1ControllerParamIDAssignmentList, map) == 8);
// clang-format on

}  // namespace vst3
