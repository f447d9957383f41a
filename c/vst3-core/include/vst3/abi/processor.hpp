/*
 * Declares the method tables through which a host configures a plug-in, runs its audio and edits
 * its parameters. IComponent and IEditController add their slots after IPluginBase, while the
 * other interfaces here start directly after the three slots of FUnknown. During processing,
 * process receives one ProcessData; its IParameterChanges leads to an IParamValueQueue per
 * parameter and its IEventList to Event records. Slot numbers follow declaration order, so
 * inserting, removing or reordering a method breaks binaries built against the old table.
 */
#pragma once
// Component, audio processor, edit controller and the interfaces they reach
// through queryInterface, with the conduits of processing.
#include "vst3/abi/events.hpp"
#include "vst3/abi/funknown.hpp"
#include "vst3/abi/stream.hpp"
#include "vst3/abi/structs.hpp"

namespace vst3 {

// Only a pointer to it is returned by createView, so a declaration is enough. Code that calls
// methods on the view must include the full definition.
class IPlugView;

class IComponent : public IPluginBase {
  public:
    using Base = IPluginBase;
    static constexpr Uid iid = uid_from_words(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    // In the VST3 call order setupProcessing comes before activation, and setProcessing(true)
    // after it, so sizes and sample rate are known when resources are prepared.
    virtual tresult setActive(TBool state) = 0;
    // IEditController declares setState and getState with the same signatures. A class that
    // derives from both interfaces overrides both with one function and cannot tell which side was
    // called.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

// Not related to IComponent by inheritance, even when one object implements both. The two pointers
// usually differ, so go through queryInterface instead of casting one to the other.
class IAudioProcessor : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

    // Each count gives the length of the array before it. With a count of 0 there is no element to
    // read, so do not touch the pointer.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                       SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) = 0;
    // The value asked about here is the one later passed in ProcessSetup and ProcessData, where it
    // decides which pointer of the AudioBusBuffers union is used.
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData* data) = 0;
    virtual uint32 getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

    virtual uint32 getProcessContextRequirements() = 0;
};

class IComponentHandler : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

    // An edit is a bracket: beginEdit, then performEdit for the changing values, then endEdit with
    // the same id. Without the closing call a host cannot tell that the gesture is over.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
};

class IEditController : public IPluginBase {
  public:
    using Base = IPluginBase;
    static constexpr Uid iid = uid_from_words(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo* info) = 0;
    // string: a String128 the callee fills.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                          TChar* string) = 0;
    // string: input text, declared non-const by the interface.
    virtual tresult getParamValueByString(ParamID id, TChar* string,
                                          ParamValue* valueNormalized) = 0;
    // This method and the next two return the value itself, so there is no result code to report
    // an unknown id with.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;
};

class IEditController2 : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

    virtual tresult setKnobMode(KnobMode mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

class IUnitInfo : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo* info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo* info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex,
                                   const char8* attributeId, String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID* unitId) = 0;
    // One int32 carries either a program list id or a unit id, so the receiver has to work out
    // which kind it was given.
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IProgramListData : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);

    virtual tresult programDataSupported(ProgramListID listId) = 0;
    virtual tresult getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
    virtual tresult setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
};

class IMidiMapping : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                CtrlNumber midiControllerNumber, ParamID* id) = 0;
};

class IMidiMapping2 : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x6DE14B88, 0x03F94F09, 0xA2552F0F, 0x9326593E);

    virtual uint32 getNumMidi2ControllerAssignments(BusDirection direction) = 0;
    // The caller sizes the array with getNumMidi2ControllerAssignments, sets count and supplies
    // map. The const covers count and the map pointer but not the records behind it, so the callee
    // can still fill them. Three assignments need 3 * 12 = 36 bytes.
    virtual tresult getMidi2ControllerAssignments(
        BusDirection direction, const Midi2ControllerParamIDAssignmentList* list) = 0;
    virtual uint32 getNumMidi1ControllerAssignments(BusDirection direction) = 0;
    virtual tresult getMidi1ControllerAssignments(
        BusDirection direction, const Midi1ControllerParamIDAssignmentList* list) = 0;
};

class IParamValueQueue : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    // The value comes back through pointers and the return value is only a status, so check it
    // before using either output.
    virtual tresult getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;
};

class IParameterChanges : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

    // Counts the queues in this change set, not the parameters of the plug-in as the method of the
    // same name in IEditController does. Valid indexes run from 0 to this count minus 1.
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID* id, int32* index) = 0;
};

class IEventList : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

    virtual int32 getEventCount() = 0;
    // The caller provides the 48-byte record. Text or data inside it is still reached by pointer
    // and does not become the caller's property.
    virtual tresult getEvent(int32 index, Event* e) = 0;
    virtual tresult addEvent(Event* e) = 0;
};

}  // namespace vst3
