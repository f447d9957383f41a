/*
 * Fixes the memory layout in which a host and a plug-in hand each other notes, chords, text and
 * controller values. A reader looks at Event::type first and then touches just the union member
 * that belongs to it, since the members overlap and nothing else tells them apart. Payloads of
 * variable length stay outside the record behind raw pointers, so a copied Event shares its text
 * or bytes with the source. The assertions at the end stop the build when a field moves.
 */
#pragma once
// The 48-byte event record of IEventList and its union members. Offsets of
// the members are counted from the start of the Event; the union starts at 24.
#include <cstddef>

#include "vst3/abi/types.hpp"

namespace vst3 {

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;    // cents
    float velocity;  // 0..1
    int32 length;    // frames
    int32 noteId;    // -1 when none
};

// The fields after pitch are not in the order of NoteOnEvent: offset 4 is velocity here but tuning
// there, and noteId is at 8 instead of 16. Reading the wrong union member yields plausible but
// wrong numbers.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

// The length of the payload is known from size alone, as raw bytes have no terminator to look for.
struct DataEvent {
    uint32 size;
    uint32 type;  // 0: MIDI system exclusive
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;
};

// Four padding bytes follow textLen so that the pointer lands on 16. This makes it the largest
// union member with 24 bytes and so sets the size of Event: 24 + 24 = 48.
struct NoteExpressionTextEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint32 textLen;  // UTF-16 units without the terminating zero
    const TChar* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

// Has the same offsets as NoteExpressionValueEvent, but the eight bytes at 8 are an integer here,
// so the two must be told apart by Event::type.
struct NoteExpressionIntValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint64 value;
};

struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

struct Event {
    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    // In a zero-filled Event this reads as kNoteOnEvent, with noteId 0 rather than the -1 that
    // means none. Set both explicitly.
    uint16 type;
    // The fields above end at 20. Pointers and 64-bit values inside the union need alignment 8, so
    // four padding bytes push it to 24.
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        NoteExpressionIntValueEvent noteExpressionIntValue;
        LegacyMIDICCOutEvent midiCCOut;
    };

    // Event::flags
    static constexpr uint16 kIsLive = 1;
    static constexpr uint16 kUserReserved1 = 1 << 14;
    static constexpr uint16 kUserReserved2 = 1 << 15;

    // Event::type
    static constexpr uint16 kNoteOnEvent = 0;
    static constexpr uint16 kNoteOffEvent = 1;
    static constexpr uint16 kDataEvent = 2;
    static constexpr uint16 kPolyPressureEvent = 3;
    static constexpr uint16 kNoteExpressionValueEvent = 4;
    static constexpr uint16 kNoteExpressionTextEvent = 5;
    static constexpr uint16 kChordEvent = 6;
    static constexpr uint16 kScaleEvent = 7;
    static constexpr uint16 kNoteExpressionIntValueEvent = 8;
    // The largest uint16, far outside the run 0 to 8, so a table indexed by type needs a separate
    // case for it. Held in an int16 it would become -1 and no longer match.
    static constexpr uint16 kLegacyMIDICCOutEvent = 65535;
};

// clang-format off
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
// Checking noteOn is enough for the whole union, because its members share one start address.
static_assert(offsetof(Event, busIndex) == 0 && offsetof(Event, sampleOffset) == 4 &&
              offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
              offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);

static_assert(sizeof(NoteOnEvent) == 20);
static_assert(offsetof(NoteOnEvent, channel) == 0 && offsetof(NoteOnEvent, pitch) == 2 &&
              offsetof(NoteOnEvent, tuning) == 4 && offsetof(NoteOnEvent, velocity) == 8 &&
              offsetof(NoteOnEvent, length) == 12 && offsetof(NoteOnEvent, noteId) == 16);
static_assert(sizeof(NoteOffEvent) == 16);
static_assert(offsetof(NoteOffEvent, channel) == 0 && offsetof(NoteOffEvent, pitch) == 2 &&
              offsetof(NoteOffEvent, velocity) == 4 && offsetof(NoteOffEvent, noteId) == 8 &&
              offsetof(NoteOffEvent, tuning) == 12);
static_assert(sizeof(DataEvent) == 16);
static_assert(offsetof(DataEvent, size) == 0 && offsetof(DataEvent, type) == 4 &&
              offsetof(DataEvent, bytes) == 8);
static_assert(sizeof(PolyPressureEvent) == 12);
static_assert(offsetof(PolyPressureEvent, channel) == 0 && offsetof(PolyPressureEvent, pitch) == 2 &&
              offsetof(PolyPressureEvent, pressure) == 4 &&
              offsetof(PolyPressureEvent, noteId) == 8);
static_assert(sizeof(NoteExpressionValueEvent) == 16);
static_assert(offsetof(NoteExpressionValueEvent, typeId) == 0 &&
              offsetof(NoteExpressionValueEvent, noteId) == 4 &&
              offsetof(NoteExpressionValueEvent, value) == 8);
static_assert(sizeof(NoteExpressionTextEvent) == 24);
static_assert(offsetof(NoteExpressionTextEvent, typeId) == 0 &&
              offsetof(NoteExpressionTextEvent, noteId) == 4 &&
              offsetof(NoteExpressionTextEvent, textLen) == 8 &&
              offsetof(NoteExpressionTextEvent, text) == 16);
static_assert(sizeof(ChordEvent) == 16);
static_assert(offsetof(ChordEvent, root) == 0 && offsetof(ChordEvent, bassNote) == 2 &&
              offsetof(ChordEvent, mask) == 4 && offsetof(ChordEvent, textLen) == 6 &&
              offsetof(ChordEvent, text) == 8);
static_assert(sizeof(ScaleEvent) == 16);
static_assert(offsetof(ScaleEvent, root) == 0 && offsetof(ScaleEvent, mask) == 2 &&
              offsetof(ScaleEvent, textLen) == 4 && offsetof(ScaleEvent, text) == 8);
static_assert(sizeof(NoteExpressionIntValueEvent) == 16);
static_assert(offsetof(NoteExpressionIntValueEvent, typeId) == 0 &&
              offsetof(NoteExpressionIntValueEvent, noteId) == 4 &&
              offsetof(NoteExpressionIntValueEvent, value) == 8);
static_assert(sizeof(LegacyMIDICCOutEvent) == 4);
static_assert(offsetof(LegacyMIDICCOutEvent, controlNumber) == 0 &&
              offsetof(LegacyMIDICCOutEvent, channel) == 1 &&
              offsetof(LegacyMIDICCOutEvent, value) == 2 &&
              offsetof(LegacyMIDICCOutEvent, value2) == 3);
// clang-format on

}  // namespace vst3
