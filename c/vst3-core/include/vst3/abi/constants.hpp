/*
 * Fixes the numbers and strings that a VST3 host and plug-in exchange, so a changed value would
 * break agreement with binaries built elsewhere. The constants are typed integers in namespaces
 * instead of enums, which keeps the width each interface field expects. Some groups list
 * alternatives, of which one is passed at a time; others are single bits meant to be combined with
 * a bitwise or. Two groups stand apart: text identifiers, and sentinel values such as -1 that mean
 * "none".
 */
#pragma once
// Enumerations, flags and fixed strings of the VST3 binary interface.
#include "vst3/abi/types.hpp"

namespace vst3 {

namespace MediaTypes {
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
// A count and not a third media type, so it works as the bound of a loop over the types.
inline constexpr int32 kNumMediaTypes = 2;
}  // namespace MediaTypes

namespace BusDirections {
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
}  // namespace BusDirections

namespace BusTypes {
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
}  // namespace BusTypes

namespace BusFlags {
// Single bits, unlike the bus types above, so a bus can carry both flags.
inline constexpr uint32 kDefaultActive = 1;
inline constexpr uint32 kIsControlVoltage = 2;
}  // namespace BusFlags

namespace IoModes {
inline constexpr IoMode kSimple = 0;
inline constexpr IoMode kAdvanced = 1;
inline constexpr IoMode kOfflineProcessing = 2;
}  // namespace IoModes

namespace ProcessModes {
// Alternatives and not bits, so compare with equality; kRealtime is 0 and a mask test would never
// find it.
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;
}  // namespace ProcessModes

namespace SymbolicSampleSizes {
// Selects float or double sample buffers for processing.
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
}  // namespace SymbolicSampleSizes

inline constexpr uint32 kNoTail = 0;
// The largest unsigned 32-bit value marks an endless tail, so code that adds to a tail length must
// test for it first or the sum wraps round.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

namespace FactoryFlags {
// Bit flags with a gap: the value 4 has no name here, so the next one is 8 and not 4.
inline constexpr int32 kNoFlags = 0;
inline constexpr int32 kClassesDiscardable = 1;
inline constexpr int32 kLicenseCheck = 2;
inline constexpr int32 kComponentNonDiscardable = 8;
inline constexpr int32 kUnicode = 16;
}  // namespace FactoryFlags

// The largest signed 32-bit value, used as "no practical limit" on instances.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

namespace ComponentFlags {
inline constexpr uint32 kDistributable = 1;
inline constexpr uint32 kSimpleModeSupported = 2;
}  // namespace ComponentFlags

// These strings are part of the interface too: the text must match character for character,
// including spaces and capitals.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char* kEditorViewType = "editor";

// ProcessContext::state
namespace ProcessContextState {
// Two sorts of bit share this word. The first three report what the transport is doing; those
// ending in Valid tell whether the matching field of the context holds data and must be tested
// before it is read.
inline constexpr uint32 kPlaying = 1u << 1;
inline constexpr uint32 kCycleActive = 1u << 2;
inline constexpr uint32 kRecording = 1u << 3;
inline constexpr uint32 kSystemTimeValid = 1u << 8;
inline constexpr uint32 kProjectTimeMusicValid = 1u << 9;
inline constexpr uint32 kTempoValid = 1u << 10;
inline constexpr uint32 kBarPositionValid = 1u << 11;
inline constexpr uint32 kCycleValid = 1u << 12;
inline constexpr uint32 kTimeSigValid = 1u << 13;
inline constexpr uint32 kSmpteValid = 1u << 14;
inline constexpr uint32 kClockValid = 1u << 15;
// Bit 16 is skipped, so the positions cannot be derived by counting the names.
inline constexpr uint32 kContTimeValid = 1u << 17;
inline constexpr uint32 kChordValid = 1u << 18;
}  // namespace ProcessContextState

namespace FrameRateFlags {
inline constexpr uint32 kPullDownRate = 1;
inline constexpr uint32 kDropRate = 2;
}  // namespace FrameRateFlags

// IProcessContextRequirements bits
namespace ProcessContextRequirements {
// Bits that a processor combines to say which context data it wants: tempo and transport state
// together give 0x40 | 0x400 = 0x440.
inline constexpr uint32 kNeedSystemTime = 0x1;
inline constexpr uint32 kNeedContinousTimeSamples = 0x2;
inline constexpr uint32 kNeedProjectTimeMusic = 0x4;
inline constexpr uint32 kNeedBarPositionMusic = 0x8;
inline constexpr uint32 kNeedCycleMusic = 0x10;
inline constexpr uint32 kNeedSamplesToNextClock = 0x20;
inline constexpr uint32 kNeedTempo = 0x40;
inline constexpr uint32 kNeedTimeSignature = 0x80;
inline constexpr uint32 kNeedChord = 0x100;
inline constexpr uint32 kNeedFrameRate = 0x200;
inline constexpr uint32 kNeedTransportState = 0x400;
}  // namespace ProcessContextRequirements

// IComponentHandler::restartComponent flags
namespace RestartFlags {
// Several changes can be reported in one call: changed buses and latency give 0x2 | 0x8 = 0xA.
inline constexpr int32 kReloadComponent = 0x1;
inline constexpr int32 kIoChanged = 0x2;
inline constexpr int32 kParamValuesChanged = 0x4;
inline constexpr int32 kLatencyChanged = 0x8;
inline constexpr int32 kParamTitlesChanged = 0x10;
inline constexpr int32 kMidiCCAssignmentChanged = 0x20;
inline constexpr int32 kNoteExpressionChanged = 0x40;
inline constexpr int32 kIoTitlesChanged = 0x80;
inline constexpr int32 kPrefetchableSupportChanged = 0x100;
inline constexpr int32 kRoutingInfoChanged = 0x200;
inline constexpr int32 kKeyswitchChanged = 0x400;
}  // namespace RestartFlags

// ParameterInfo::flags
namespace ParameterFlags {
inline constexpr int32 kNoFlags = 0;
// Bits that combine, so an automatable bypass parameter has 0x1 | 0x10000 = 0x10001. The values
// jump from 0x10 to 0x8000.
inline constexpr int32 kCanAutomate = 0x1;
inline constexpr int32 kIsReadOnly = 0x2;
inline constexpr int32 kIsWrapAround = 0x4;
inline constexpr int32 kIsList = 0x8;
inline constexpr int32 kIsHidden = 0x10;
inline constexpr int32 kIsProgramChange = 0x8000;
inline constexpr int32 kIsBypass = 0x10000;
}  // namespace ParameterFlags

inline constexpr UnitID kRootUnitId = 0;
// The root unit is 0, a real identifier, so "no parent" needs the separate value -1.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;
// ParamID is unsigned, so the top value serves as "none", and 0 stays usable as a parameter.
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

namespace SeekModes {
// The origin of a seek: the start of the stream, the current position or the end.
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;
}  // namespace SeekModes

namespace KnobModes {
inline constexpr KnobMode kCircularMode = 0;
inline constexpr KnobMode kRelativCircularMode = 1;
inline constexpr KnobMode kLinearMode = 2;
}  // namespace KnobModes

// Platform types of IPlugView::attached; compared by content, never by pointer.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeFrameSurface = "TarselFrameSurface";

// MIDI controller numbers of the mapping interfaces.
namespace ControllerNumbers {
// Ordinary MIDI controllers take 0 to 127, so these extra sources are numbered from 128 upward.
inline constexpr CtrlNumber kAfterTouch = 128;
inline constexpr CtrlNumber kPitchBend = 129;
// Counts the numbers 0 to 129 and therefore equals kCtrlProgramChange. A loop that stops below it
// covers the controllers, after-touch and pitch bend, but not the three entries that follow.
inline constexpr CtrlNumber kCountCtrlNumber = 130;
inline constexpr CtrlNumber kCtrlProgramChange = 130;
inline constexpr CtrlNumber kCtrlPolyPressure = 131;
inline constexpr CtrlNumber kCtrlQuarterFrame = 132;
}  // namespace ControllerNumbers

namespace Speakers {
// One bit per speaker, so an arrangement is the bitwise or of its speakers and its channel count
// is the number of set bits.
inline constexpr Speaker kSpeakerL = 1ull << 0;
inline constexpr Speaker kSpeakerR = 1ull << 1;
inline constexpr Speaker kSpeakerC = 1ull << 2;
inline constexpr Speaker kSpeakerLfe = 1ull << 3;
inline constexpr Speaker kSpeakerLs = 1ull << 4;
inline constexpr Speaker kSpeakerRs = 1ull << 5;
inline constexpr Speaker kSpeakerLc = 1ull << 6;
inline constexpr Speaker kSpeakerRc = 1ull << 7;
inline constexpr Speaker kSpeakerS = 1ull << 8;
inline constexpr Speaker kSpeakerSl = 1ull << 9;
inline constexpr Speaker kSpeakerSr = 1ull << 10;
inline constexpr Speaker kSpeakerTc = 1ull << 11;
inline constexpr Speaker kSpeakerTfl = 1ull << 12;
inline constexpr Speaker kSpeakerTfc = 1ull << 13;
inline constexpr Speaker kSpeakerTfr = 1ull << 14;
inline constexpr Speaker kSpeakerTrl = 1ull << 15;
inline constexpr Speaker kSpeakerTrc = 1ull << 16;
inline constexpr Speaker kSpeakerTrr = 1ull << 17;
inline constexpr Speaker kSpeakerLfe2 = 1ull << 18;
inline constexpr Speaker kSpeakerM = 1ull << 19;
}  // namespace Speakers

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
// Mono has its own speaker bit and is not the centre speaker, so an arrangement of kSpeakerC alone
// does not compare equal to it.
inline constexpr SpeakerArrangement kMono = Speakers::kSpeakerM;
// Bits 0 and 1 together, the value 3.
inline constexpr SpeakerArrangement kStereo = Speakers::kSpeakerL | Speakers::kSpeakerR;
}  // namespace SpeakerArr

}  // namespace vst3
