// Generated from the slot lists of the VST3 ABI; every method of every
// interface is called through its raw table entry at 8 x slot bytes.
#include "slots_table.hpp"

#include <fmt/format.h>

#include <cstring>

namespace vst3::slot_test {
namespace {

// Makes a recognisable fake address for the pointer argument at position index, counted after
// self: 0 gives 0x1000 = 4096, 1 gives 4112, 2 gives 4128, 3 gives 4144 and 4 gives 4160. The
// different values make a swapped pair of pointers visible in the log. The addresses point at
// nothing and must never be dereferenced.
void* sentinel(int index) {
    return reinterpret_cast<void*>(std::uintptr_t{0x1000} + 16 * static_cast<unsigned>(index));
}

// Implements the three base methods by writing the call and its arguments to log and returning a
// fixed number. The recorders after it follow the same pattern. The number encodes the slot: 1000
// + slot for tresult, 2147483648 + slot for uint32, -3000 - slot for plain int32 results, slot +
// 0.75 for double and 36864 + slot for pointers. A call that lands in a wrong slot therefore
// returns a recognisably wrong value.
class RecordingFUnknown final : public FUnknown {
  public:
    // Holds just the latest call, since each method assigns and does not append. A reader has to
    // look at it after one call and before the next. The entry built for this object keeps a
    // pointer to this member.
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        // The addresses are printed as integers and not followed, because the raw call passes
        // made-up ones. Nothing is stored through p1, so this is no usable query.
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        // This is 2147483648 + 1, above the int32 maximum of 2147483647. Read as a signed number,
        // the same 32 bits would print as -2147483647 and fail the comparison.
        return 2147483649u;
    }
    // Frees nothing and counts nothing. The object belongs to a shared_ptr, and in the other
    // recorders methods in later slots are called after this one, so deleting here would leave
    // them a dead object and the owner a second delete.
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
};

// Adds initialize and terminate in slots 3 and 4, straight after the three base methods.
// IComponent and IEditController begin with the same five slots, and their recorders return the
// same 1003 and 1004 there.
class RecordingIPluginBase final : public IPluginBase {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // The argument is logged by address alone. The raw call passes 4096, which is no object, so p0
    // must not be stored for later use or have its addRef called.
    tresult initialize(FUnknown* p0) override {
        log = fmt::format("initialize({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    tresult terminate() override {
        log = "terminate()";
        return 1004;
    }
};

// Slots 3 to 6 bring together several call shapes: a lone pointer, no argument with a signed
// count, an index with a pointer, and three pointers in a row. The two extending factories repeat
// these methods with the same results.
class RecordingIPluginFactory final : public IPluginFactory {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult getFactoryInfo(PFactoryInfo* p0) override {
        log = fmt::format("getFactoryInfo({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    int32 countClasses() override {
        log = "countClasses()";
        // A marker and not a count: -3000 - 4 for slot 4. Being negative, it also shows that the
        // sign survives the return.
        return -3004;
    }
    // The index is logged as a signed number, so the -100 passed in must appear as -100. Taken as
    // unsigned, the same bits would be logged as 4294967196.
    tresult getClassInfo(int32 p0, PClassInfo* p1) override {
        log = fmt::format("getClassInfo({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1005;
    }
    // FIDString points at characters, so it is converted to an integer before formatting. Handed
    // to {fmt} as it is, it would be taken for text, and the formatter would read from the fake
    // address 4096.
    tresult createInstance(FIDString p0, FIDString p1, void** p2) override {
        log =
            fmt::format("createInstance({},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                        reinterpret_cast<std::uintptr_t>(p1), reinterpret_cast<std::uintptr_t>(p2));
        return 1006;
    }
};

// Repeats the seven factory slots with the same results and adds getClassInfo2 in slot 7. An
// extending interface can only append, so that a holder of it may call slots 0 to 6 as if it were
// an IPluginFactory.
class RecordingIPluginFactory2 final : public IPluginFactory2 {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult getFactoryInfo(PFactoryInfo* p0) override {
        log = fmt::format("getFactoryInfo({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    int32 countClasses() override {
        log = "countClasses()";
        return -3004;
    }
    tresult getClassInfo(int32 p0, PClassInfo* p1) override {
        log = fmt::format("getClassInfo({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1005;
    }
    tresult createInstance(FIDString p0, FIDString p1, void** p2) override {
        log =
            fmt::format("createInstance({},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                        reinterpret_cast<std::uintptr_t>(p1), reinterpret_cast<std::uintptr_t>(p2));
        return 1006;
    }
    // Has the same argument shape as getClassInfo in slot 5 and receives the same values. What
    // tells a mix-up of the two apart is the logged name and the result, 1007 in place of 1005.
    tresult getClassInfo2(int32 p0, PClassInfo2* p1) override {
        log = fmt::format("getClassInfo2({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1007;
    }
};

// Extends the factory chain a second time: slots 0 to 7 as in IPluginFactory2, then 8 and 9. A
// method inserted anywhere earlier in the interface would shift the later slots, and both the
// logged names and the returned numbers would stop matching.
class RecordingIPluginFactory3 final : public IPluginFactory3 {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult getFactoryInfo(PFactoryInfo* p0) override {
        log = fmt::format("getFactoryInfo({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    int32 countClasses() override {
        log = "countClasses()";
        return -3004;
    }
    tresult getClassInfo(int32 p0, PClassInfo* p1) override {
        log = fmt::format("getClassInfo({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1005;
    }
    tresult createInstance(FIDString p0, FIDString p1, void** p2) override {
        log =
            fmt::format("createInstance({},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                        reinterpret_cast<std::uintptr_t>(p1), reinterpret_cast<std::uintptr_t>(p2));
        return 1006;
    }
    tresult getClassInfo2(int32 p0, PClassInfo2* p1) override {
        log = fmt::format("getClassInfo2({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1007;
    }
    // Takes a PClassInfoW where slots 5 and 7 take other structures. For the call itself all three
    // are one address, which is why the raw function types can use void* for each.
    tresult getClassInfoUnicode(int32 p0, PClassInfoW* p1) override {
        log = fmt::format("getClassInfoUnicode({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1008;
    }
    // Takes a single pointer like getFactoryInfo in slot 3, and the logged address is 4096 for
    // both. The name and the result, 1009 against 1003, tell the two slots apart.
    tresult setHostContext(FUnknown* p0) override {
        log = fmt::format("setHostContext({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1009;
    }
};

// Starts with the IPluginBase slots 0 to 4 and adds nine of its own, 5 to 13. Among these are
// integer selectors, two pointers of one type, and a one-byte flag that follows three integers.
class RecordingIComponent final : public IComponent {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult initialize(FUnknown* p0) override {
        log = fmt::format("initialize({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    tresult terminate() override {
        log = "terminate()";
        return 1004;
    }
    // TUID is an array type, so the parameter is really a pointer to the caller's bytes. It can be
    // logged like any other address. Nothing is written to it, as 4096 is no buffer.
    tresult getControllerClassId(TUID p0) override {
        log = fmt::format("getControllerClassId({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1005;
    }
    // The mode is printed as a number. The raw call passes an int32, so this works as long as
    // IoMode is a signed 32-bit type; a different width or sign would change the logged -100.
    tresult setIoMode(IoMode p0) override {
        log = fmt::format("setIoMode({})", p0);
        return 1006;
    }
    // The media type and the direction are both integers, so a caller could swap them and still
    // run. The distinct values -100 and -101 reveal the order in which they arrived.
    int32 getBusCount(MediaType p0, BusDirection p1) override {
        log = fmt::format("getBusCount({},{})", p0, p1);
        return -3007;
    }
    // p3 is the single pointer in this call but stands at position 3, so its expected address is
    // 4096 + 3 * 16 = 4144. The three integers before it are -100, -101 and -102 by the same rule.
    tresult getBusInfo(MediaType p0, BusDirection p1, int32 p2, BusInfo* p3) override {
        log = fmt::format("getBusInfo({},{},{},{})", p0, p1, p2,
                          reinterpret_cast<std::uintptr_t>(p3));
        return 1008;
    }
    // Both parameters have the same type, so the compiler accepts them in either order. 4096
    // followed by 4112 in the log shows that the first argument arrived first.
    tresult getRoutingInfo(RoutingInfo* p0, RoutingInfo* p1) override {
        log = fmt::format("getRoutingInfo({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1009;
    }
    // The flag is one byte wide. The cast to unsigned prints it as the number 203, which is 200
    // plus its position 3. Taken as a signed byte it would be -53, and the cast would then print
    // 4294967243.
    tresult activateBus(MediaType p0, BusDirection p1, int32 p2, TBool p3) override {
        log = fmt::format("activateBus({},{},{},{})", p0, p1, p2, static_cast<unsigned>(p3));
        return 1010;
    }
    // The flag arrives as 200 and is logged as that raw byte. Turning it into a bool first would
    // print 1 and hide whether the whole byte came through.
    tresult setActive(TBool p0) override {
        log = fmt::format("setActive({})", static_cast<unsigned>(p0));
        return 1011;
    }
    // setState and getState take the same kind of pointer and receive the same 4096. They differ
    // by name and slot alone, so 1012 against 1013 shows in the result which of the two was
    // reached.
    tresult setState(IBStream* p0) override {
        log = fmt::format("setState({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1012;
    }
    tresult getState(IBStream* p0) override {
        log = fmt::format("getState({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1013;
    }
};

// Its own methods begin at slot 3, straight after the base three and with no initialize or
// terminate before them. Two of the eight return uint32 and the other six tresult, so both result
// kinds occur in one table.
class RecordingIAudioProcessor final : public IAudioProcessor {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // Pointers and counts alternate, and each value carries its position: 4096 for 0, -101 for 1,
    // 4128 for 2 and -103 for 3. If the first pair and the second pair changed places, the log
    // would show it.
    tresult setBusArrangements(SpeakerArrangement* p0, int32 p1, SpeakerArrangement* p2,
                               int32 p3) override {
        log = fmt::format("setBusArrangements({},{},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                          p1, reinterpret_cast<std::uintptr_t>(p2), p3);
        return 1003;
    }
    // Two integers come before the pointer, so p2 is expected at 4128 and not at 4096. No
    // arrangement is written there; the result 1004 is just 1000 plus the slot.
    tresult getBusArrangement(BusDirection p0, int32 p1, SpeakerArrangement* p2) override {
        log = fmt::format("getBusArrangement({},{},{})", p0, p1,
                          reinterpret_cast<std::uintptr_t>(p2));
        return 1004;
    }
    tresult canProcessSampleSize(int32 p0) override {
        log = fmt::format("canProcessSampleSize({})", p0);
        return 1005;
    }
    // The value is 2147483648 + 6, a marker for the slot and not a latency. A caller that keeps it
    // in a signed 32-bit number would see -2147483642.
    uint32 getLatencySamples() override {
        log = "getLatencySamples()";
        return 2147483654u;
    }
    tresult setupProcessing(ProcessSetup* p0) override {
        log = fmt::format("setupProcessing({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1007;
    }
    // One flag byte and nothing else, logged as 200. setActive in IComponent has the same shape
    // but sits in slot 11, so the expected results are 1008 here and 1011 there.
    tresult setProcessing(TBool p0) override {
        log = fmt::format("setProcessing({})", static_cast<unsigned>(p0));
        return 1008;
    }
    // Only the address of the ProcessData is logged. There are no buffers behind it in this test,
    // so reading any of its fields would touch address 4096.
    tresult process(ProcessData* p0) override {
        log = fmt::format("process({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1009;
    }
    // Has the same shape as getLatencySamples, with no argument and a uint32 result. The two are
    // told apart by name and by 2147483658 = 2147483648 + 10 against 2147483654 for slot 6.
    uint32 getTailSamples() override {
        log = "getTailSamples()";
        return 2147483658u;
    }
};

// The longest table, with 18 slots: five from IPluginBase and thirteen of its own. It is the
// recorder that returns doubles, in slots 12 to 14, and slot 17 returns a view pointer. Calling it
// raw therefore needs int32, uint32, double and pointer result types.
class RecordingIEditController final : public IEditController {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult initialize(FUnknown* p0) override {
        log = fmt::format("initialize({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    tresult terminate() override {
        log = "terminate()";
        return 1004;
    }
    // setComponentState, setState and getState in slots 5 to 7 all take one stream pointer.
    // IComponent has a setState too, in slot 12, so the same method name goes with 1006 here and
    // with 1012 there.
    tresult setComponentState(IBStream* p0) override {
        log = fmt::format("setComponentState({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1005;
    }
    tresult setState(IBStream* p0) override {
        log = fmt::format("setState({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1006;
    }
    tresult getState(IBStream* p0) override {
        log = fmt::format("getState({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1007;
    }
    // Returns -3000 - 8. IParameterChanges has a method of the same name in slot 3 that returns
    // -3003, so the number also tells the two interfaces apart.
    int32 getParameterCount() override {
        log = "getParameterCount()";
        return -3008;
    }
    tresult getParameterInfo(int32 p0, ParameterInfo* p1) override {
        log = fmt::format("getParameterInfo({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1009;
    }
    // The ID, the value and the buffer travel differently: on the common 64-bit conventions the
    // double uses a floating-point register, while the integer and the pointer use general ones. A
    // wrong parameter type would garble what is logged here. The buffer at p2 is not written.
    tresult getParamStringByValue(ParamID p0, ParamValue p1, TChar* p2) override {
        log = fmt::format("getParamStringByValue({},{},{})", p0, p1,
                          reinterpret_cast<std::uintptr_t>(p2));
        return 1010;
    }
    // p1 stands for text and p2 for the place of the answer, yet both are plain addresses here,
    // 4112 and 4128. Neither is read or written, and the ID comes first as an unsigned number.
    tresult getParamValueByString(ParamID p0, TChar* p1, ParamValue* p2) override {
        log =
            fmt::format("getParamValueByString({},{},{})", p0, reinterpret_cast<std::uintptr_t>(p1),
                        reinterpret_cast<std::uintptr_t>(p2));
        return 1011;
    }
    // Returns slot 12 plus 0.75. A double comes back in a floating-point register on the common
    // 64-bit conventions, so a caller with an integer result type would read something unrelated.
    // The fraction is exact in binary and prints as 12.75 with no rounding.
    double normalizedParamToPlain(ParamID p0, ParamValue p1) override {
        log = fmt::format("normalizedParamToPlain({},{})", p0, p1);
        return 12.75;
    }
    // Has exactly the signature of normalizedParamToPlain, so a swap of the two would compile and
    // run. The logged name and 13.75 in place of 12.75 give it away.
    double plainParamToNormalized(ParamID p0, ParamValue p1) override {
        log = fmt::format("plainParamToNormalized({},{})", p0, p1);
        return 13.75;
    }
    // Takes the ID alone and answers 14 + 0.75. It shares its double result type with the two
    // methods before it but has no double argument.
    double getParamNormalized(ParamID p0) override {
        log = fmt::format("getParamNormalized({})", p0);
        return 14.75;
    }
    // Takes a double but returns an integer, the other way round from getParamNormalized before
    // it. The raw type for slot 15 must change its result accordingly, or 1015 would not be read
    // from the right register.
    tresult setParamNormalized(ParamID p0, ParamValue p1) override {
        log = fmt::format("setParamNormalized({},{})", p0, p1);
        return 1015;
    }
    tresult setComponentHandler(IComponentHandler* p0) override {
        log = fmt::format("setComponentHandler({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1016;
    }
    // Returns 36864 + 17 = 36881 as a pointer. No view is created, so the result may be compared
    // as a number but never used, released or deleted.
    IPlugView* createView(FIDString p0) override {
        log = fmt::format("createView({})", reinterpret_cast<std::uintptr_t>(p0));
        return reinterpret_cast<IPlugView*>(std::uintptr_t{36881});
    }
};

// Despite its name it does not continue IEditController: it overrides the three base methods and
// three of its own. setKnobMode is therefore slot 3 and the count is 6, not 21.
class RecordingIEditController2 final : public IEditController2 {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult setKnobMode(KnobMode p0) override {
        log = fmt::format("setKnobMode({})", p0);
        return 1003;
    }
    // openHelp and openAboutBox take one flag byte each, and both are called with 200. The name
    // and the result, 1004 or 1005, separate the two.
    tresult openHelp(TBool p0) override {
        log = fmt::format("openHelp({})", static_cast<unsigned>(p0));
        return 1004;
    }
    tresult openAboutBox(TBool p0) override {
        log = fmt::format("openAboutBox({})", static_cast<unsigned>(p0));
        return 1005;
    }
};

// connect and disconnect both take a peer of this same interface, and notify takes a message. For
// the raw call all three are one pointer in and one int32 out, so a wrong order shows in the
// logged names and in 1003, 1004 and 1005.
class RecordingIConnectionPoint final : public IConnectionPoint {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult connect(IConnectionPoint* p0) override {
        log = fmt::format("connect({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    tresult disconnect(IConnectionPoint* p0) override {
        log = fmt::format("disconnect({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1004;
    }
    tresult notify(IMessage* p0) override {
        log = fmt::format("notify({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1005;
    }
};

// Twelve methods in slots 3 to 14. This interface brings in a 16-bit argument in slot 10 and the
// longest argument list of the recorders, five values, in slot 13.
class RecordingIUnitInfo final : public IUnitInfo {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // Three methods here take no argument and return a signed number: -3003, -3005 and -3011 for
    // slots 3, 5 and 11. With nothing to log but the name, the result is the second witness that
    // the right slot was reached.
    int32 getUnitCount() override {
        log = "getUnitCount()";
        return -3003;
    }
    tresult getUnitInfo(int32 p0, UnitInfo* p1) override {
        log = fmt::format("getUnitInfo({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1004;
    }
    int32 getProgramListCount() override {
        log = "getProgramListCount()";
        return -3005;
    }
    tresult getProgramListInfo(int32 p0, ProgramListInfo* p1) override {
        log = fmt::format("getProgramListInfo({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1006;
    }
    // String128 is an array type, so p2 is really a pointer to the caller's buffer. Nothing is
    // copied into it, as the address 4128 is made up. The list ID and the index are logged as -100
    // and -101.
    tresult getProgramName(ProgramListID p0, int32 p1, String128 p2) override {
        log = fmt::format("getProgramName({},{},{})", p0, p1, reinterpret_cast<std::uintptr_t>(p2));
        return 1007;
    }
    // p2 is a const text pointer and p3 a buffer that is not const. They stand side by side, so
    // 4128 and then 4144 check their order. The method reads neither.
    tresult getProgramInfo(ProgramListID p0, int32 p1, const char8* p2, String128 p3) override {
        log =
            fmt::format("getProgramInfo({},{},{},{})", p0, p1, reinterpret_cast<std::uintptr_t>(p2),
                        reinterpret_cast<std::uintptr_t>(p3));
        return 1008;
    }
    tresult hasProgramPitchNames(ProgramListID p0, int32 p1) override {
        log = fmt::format("hasProgramPitchNames({},{})", p0, p1);
        return 1009;
    }
    // p2 is 16 bits wide and logged as a signed number. Its value -22 is -20 minus position 2. If
    // the sign were lost, the same bits would print as 65514.
    tresult getProgramPitchName(ProgramListID p0, int32 p1, int16 p2, String128 p3) override {
        log = fmt::format("getProgramPitchName({},{},{},{})", p0, p1, p2,
                          reinterpret_cast<std::uintptr_t>(p3));
        return 1010;
    }
    int32 getSelectedUnit() override {
        log = "getSelectedUnit()";
        return -3011;
    }
    // A signed int32 in and a tresult out. The getter before it, getSelectedUnit, returns -3011,
    // and this one returns 1012: neither method remembers a selection, so the two do not influence
    // each other.
    tresult selectUnit(UnitID p0) override {
        log = fmt::format("selectUnit({})", p0);
        return 1012;
    }
    // Five arguments besides self make six values of integer class. These fill all six integer
    // argument registers of the System V x86-64 convention, so the last address, 4160, checks the
    // last register.
    tresult getUnitByBus(MediaType p0, BusDirection p1, int32 p2, int32 p3, UnitID* p4) override {
        log = fmt::format("getUnitByBus({},{},{},{},{})", p0, p1, p2, p3,
                          reinterpret_cast<std::uintptr_t>(p4));
        return 1013;
    }
    // Receives the same three values as getProgramName in slot 7: -100, -101 and 4128. The logged
    // name and the result, 1014 against 1007, show which of the two ran.
    tresult setUnitProgramData(int32 p0, int32 p1, IBStream* p2) override {
        log = fmt::format("setUnitProgramData({},{},{})", p0, p1,
                          reinterpret_cast<std::uintptr_t>(p2));
        return 1014;
    }
};

// getProgramData and setProgramData have identical parameters. What separates slots 4 and 5 is the
// logged name and the result, 1004 or 1005.
class RecordingIProgramListData final : public IProgramListData {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult programDataSupported(ProgramListID p0) override {
        log = fmt::format("programDataSupported({})", p0);
        return 1003;
    }
    tresult getProgramData(ProgramListID p0, int32 p1, IBStream* p2) override {
        log = fmt::format("getProgramData({},{},{})", p0, p1, reinterpret_cast<std::uintptr_t>(p2));
        return 1004;
    }
    tresult setProgramData(ProgramListID p0, int32 p1, IBStream* p2) override {
        log = fmt::format("setProgramData({},{},{})", p0, p1, reinterpret_cast<std::uintptr_t>(p2));
        return 1005;
    }
};

// One method beyond the base three. Its second and third arguments are 16 bits wide and stand next
// to each other, so -21 and -22 must each arrive with their sign and in this order.
class RecordingIMidiMapping final : public IMidiMapping {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // p3 is where a parameter ID would be stored. It is the fourth argument, hence the address
    // 4144, and it stays untouched even though the method returns a number.
    tresult getMidiControllerAssignment(int32 p0, int16 p1, CtrlNumber p2, ParamID* p3) override {
        log = fmt::format("getMidiControllerAssignment({},{},{},{})", p0, p1, p2,
                          reinterpret_cast<std::uintptr_t>(p3));
        return 1003;
    }
};

// Does not extend IMidiMapping: it overrides the base three and four methods of its own. These
// form two pairs of a count and a fetch, slots 3 and 4 for the Midi2 lists and 5 and 6 for the
// Midi1 lists. The counts return uint32 and the fetches tresult, so the result type alternates.
class RecordingIMidiMapping2 final : public IMidiMapping2 {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // 2147483651 is 2147483648 + 3, and the Midi1 count in slot 5 returns 2147483653. Neither
    // number says how many assignments a caller should make room for.
    uint32 getNumMidi2ControllerAssignments(BusDirection p0) override {
        log = fmt::format("getNumMidi2ControllerAssignments({})", p0);
        return 2147483651u;
    }
    // The list structure comes by const pointer and not by value, so a single address, 4112,
    // arrives after the direction. A structure passed by value would change how the arguments are
    // laid out.
    tresult getMidi2ControllerAssignments(BusDirection p0,
                                          const Midi2ControllerParamIDAssignmentList* p1) override {
        log = fmt::format("getMidi2ControllerAssignments({},{})", p0,
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1004;
    }
    uint32 getNumMidi1ControllerAssignments(BusDirection p0) override {
        log = fmt::format("getNumMidi1ControllerAssignments({})", p0);
        return 2147483653u;
    }
    tresult getMidi1ControllerAssignments(BusDirection p0,
                                          const Midi1ControllerParamIDAssignmentList* p1) override {
        log = fmt::format("getMidi1ControllerAssignments({},{})", p0,
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1006;
    }
};

// Its createInstance shares a name with the factory method but not a slot: 4 here with the result
// 1004, and 6 there with 1006. Both log three addresses, so the result is what tells them apart.
class RecordingIHostApplication final : public IHostApplication {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult getName(String128 p0) override {
        log = fmt::format("getName({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    // The two IDs come as arrays, which as parameters are pointers, and p2 is where an object's
    // address would go. No object is made and nothing is stored through p2, so a caller must not
    // release what it finds there.
    tresult createInstance(TUID p0, TUID p1, void** p2) override {
        log =
            fmt::format("createInstance({},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                        reinterpret_cast<std::uintptr_t>(p1), reinterpret_cast<std::uintptr_t>(p2));
        return 1004;
    }
};

// A single method in slot 3 that takes an interface ID by address. Its answer 1003 is a marker and
// says nothing about whether an interface is supported.
class RecordingIPlugInterfaceSupport final : public IPlugInterfaceSupport {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult isPlugInterfaceSupported(const TUID p0) override {
        log = fmt::format("isPlugInterfaceSupported({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
};

// beginEdit, performEdit and endEdit fill slots 3 to 5, and each begins with a parameter ID.
// restartComponent in slot 6 takes a signed int32, so unsigned and signed 32-bit arguments meet in
// one interface.
class RecordingIComponentHandler final : public IComponentHandler {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // The ID passed in is 4294901760, or 0xFFFF0000, which lies above the int32 range. An ID read
    // as a signed number would be logged as -65536.
    tresult beginEdit(ParamID p0) override {
        log = fmt::format("beginEdit({})", p0);
        return 1003;
    }
    // An unsigned ID followed by a double, the same arguments that setParamNormalized takes in
    // IEditController. There the slot is 15 and the result 1015; here they are 4 and 1004.
    tresult performEdit(ParamID p0, ParamValue p1) override {
        log = fmt::format("performEdit({},{})", p0, p1);
        return 1004;
    }
    tresult endEdit(ParamID p0) override {
        log = fmt::format("endEdit({})", p0);
        return 1005;
    }
    tresult restartComponent(int32 p0) override {
        log = fmt::format("restartComponent({})", p0);
        return 1006;
    }
};

// Mixes two methods that return pointers with one that returns nothing, so its three own slots
// need two raw result types that the base methods do not use.
class RecordingIMessage final : public IMessage {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // Returns 36864 + 3 as a text pointer. No text is there, so the result must be taken as a
    // number; printing it as a string would read from address 36867.
    FIDString getMessageID() override {
        log = "getMessageID()";
        return reinterpret_cast<FIDString>(std::uintptr_t{36867});
    }
    // Returns nothing, so the log is the only trace that the call arrived. The message does not
    // keep the ID either: getMessageID goes on returning its own marker.
    void setMessageID(FIDString p0) override {
        log = fmt::format("setMessageID({})", reinterpret_cast<std::uintptr_t>(p0));
    }
    // 36864 + 5 again marks the slot. There is no attribute list at that address, and ownership of
    // the result is not a question here.
    IAttributeList* getAttributes() override {
        log = "getAttributes()";
        return reinterpret_cast<IAttributeList*>(std::uintptr_t{36869});
    }
};

// Setter and getter pairs for four value kinds in slots 3 to 10. The setters take the value and
// the getters a place to store it, so between them they pass a 64-bit integer, a double, addresses
// and unsigned 32-bit numbers. Nothing set is kept for a later get.
class RecordingIAttributeList final : public IAttributeList {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // p1 is 64 bits wide. The expected -1099511627777 is -(2^40) - 1, and a parameter cut to 32
    // bits would be logged as -1.
    tresult setInt(AttrID p0, int64 p1) override {
        log = fmt::format("setInt({},{})", reinterpret_cast<std::uintptr_t>(p0), p1);
        return 1003;
    }
    tresult getInt(AttrID p0, int64* p1) override {
        log = fmt::format("getInt({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1004;
    }
    // The value 1.25 is exact in binary, so {fmt} prints it as 1.25. The key stays an address: it
    // is not read as text, because nothing lies at 4096.
    tresult setFloat(AttrID p0, double p1) override {
        log = fmt::format("setFloat({},{})", reinterpret_cast<std::uintptr_t>(p0), p1);
        return 1005;
    }
    tresult getFloat(AttrID p0, double* p1) override {
        log = fmt::format("getFloat({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1006;
    }
    tresult setString(AttrID p0, const TChar* p1) override {
        log = fmt::format("setString({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1007;
    }
    // p2 is unsigned and expected as 4294901762, which is 4294901760 plus position 2. As a signed
    // number the same bits would print as -65534. p1 is a buffer that is left alone.
    tresult getString(AttrID p0, TChar* p1, uint32 p2) override {
        log = fmt::format("getString({},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1), p2);
        return 1008;
    }
    tresult setBinary(AttrID p0, const void* p1, uint32 p2) override {
        log = fmt::format("setBinary({},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1), p2);
        return 1009;
    }
    // p1 is a pointer to a pointer, and p2 points at an unsigned number where setBinary takes the
    // number itself. All three arguments are therefore addresses, 4096, 4112 and 4128, and neither
    // place for a result is written.
    tresult getBinary(AttrID p0, const void** p1, uint32* p2) override {
        log =
            fmt::format("getBinary({},{},{})", reinterpret_cast<std::uintptr_t>(p0),
                        reinterpret_cast<std::uintptr_t>(p1), reinterpret_cast<std::uintptr_t>(p2));
        return 1010;
    }
};

// read and write in slots 3 and 4 share one parameter list, and seek and tell work with 64-bit
// positions. There is no data and no current position behind it, so the order of calls does not
// matter.
class RecordingIBStream final : public IBStream {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // Nothing is read, and p2 receives no number of bytes. The -101 in the log marks position 1
    // and is not a length to act on.
    tresult read(void* p0, int32 p1, int32* p2) override {
        log = fmt::format("read({},{},{})", reinterpret_cast<std::uintptr_t>(p0), p1,
                          reinterpret_cast<std::uintptr_t>(p2));
        return 1003;
    }
    // The buffer is a void* without const, just as in read, so the two methods can be swapped
    // without any complaint from the compiler. The name and 1004 against 1003 tell them apart.
    tresult write(void* p0, int32 p1, int32* p2) override {
        log = fmt::format("write({},{},{})", reinterpret_cast<std::uintptr_t>(p0), p1,
                          reinterpret_cast<std::uintptr_t>(p2));
        return 1004;
    }
    // Three arguments of different width: int64, int32 and a pointer. p0 arrives as
    // -1099511627776, exactly -(2^40), whose low 32 bits are all zero, so a position cut to 32
    // bits would be logged as 0.
    tresult seek(int64 p0, int32 p1, int64* p2) override {
        log = fmt::format("seek({},{},{})", p0, p1, reinterpret_cast<std::uintptr_t>(p2));
        return 1005;
    }
    tresult tell(int64* p0) override {
        log = fmt::format("tell({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1006;
    }
};

// Slots 3 and 4 take no argument and differ in the kind of result: 2147483651 as an unsigned ID
// against -3004 as a signed count. The two point methods that follow mix an int32 with a double or
// with pointers.
class RecordingIParamValueQueue final : public IParamValueQueue {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    uint32 getParameterId() override {
        log = "getParameterId()";
        return 2147483651u;
    }
    int32 getPointCount() override {
        log = "getPointCount()";
        return -3004;
    }
    // p1 and p2 are places for an answer, so a caller gets back nothing but the number 1005. In
    // addPoint the ParamValue comes by value, which is why 1.25 appears there and an address,
    // 4128, here.
    tresult getPoint(int32 p0, int32* p1, ParamValue* p2) override {
        log = fmt::format("getPoint({},{},{})", p0, reinterpret_cast<std::uintptr_t>(p1),
                          reinterpret_cast<std::uintptr_t>(p2));
        return 1005;
    }
    // The double stands between an int32 and a pointer. Under System V x86-64 it uses a
    // floating-point register and takes no place in the integer sequence, so p2 lands in the
    // register straight after p0.
    tresult addPoint(int32 p0, ParamValue p1, int32* p2) override {
        log = fmt::format("addPoint({},{},{})", p0, p1, reinterpret_cast<std::uintptr_t>(p2));
        return 1006;
    }
};

// Two of its methods return queue pointers, marked 36868 for slot 4 and 36869 for slot 5. No queue
// exists at either address, so the results are good for comparison alone.
class RecordingIParameterChanges final : public IParameterChanges {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    int32 getParameterCount() override {
        log = "getParameterCount()";
        return -3003;
    }
    IParamValueQueue* getParameterData(int32 p0) override {
        log = fmt::format("getParameterData({})", p0);
        return reinterpret_cast<IParamValueQueue*>(std::uintptr_t{36868});
    }
    // The ID is passed by address here, unlike in IEditController and IComponentHandler, which
    // take it by value. 4096 in the log is therefore the address of an ID and not an ID.
    IParamValueQueue* addParameterData(const ParamID* p0, int32* p1) override {
        log = fmt::format("addParameterData({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return reinterpret_cast<IParamValueQueue*>(std::uintptr_t{36869});
    }
};

// getEvent and addEvent both take an Event by pointer, with an index in front of it in getEvent.
// As the address alone is logged, the layout of Event plays no part in this check.
class RecordingIEventList final : public IEventList {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    int32 getEventCount() override {
        log = "getEventCount()";
        return -3003;
    }
    tresult getEvent(int32 p0, Event* p1) override {
        log = fmt::format("getEvent({},{})", p0, reinterpret_cast<std::uintptr_t>(p1));
        return 1004;
    }
    tresult addEvent(Event* p0) override {
        log = fmt::format("addEvent({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1005;
    }
};

// Twelve methods of its own in slots 3 to 14. It brings in a float in slot 6, and a 16-bit
// character with two 16-bit integers in slots 7 and 8, so this table exercises several narrow
// argument types.
class RecordingIPlugView final : public IPlugView {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult isPlatformTypeSupported(FIDString p0) override {
        log = fmt::format("isPlatformTypeSupported({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1003;
    }
    // p0 is an untyped address and p1 a text pointer. Both are converted to integers before
    // formatting, so the log holds 4096 and 4112 and the text behind p1 is not looked at.
    tresult attached(void* p0, FIDString p1) override {
        log = fmt::format("attached({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1004;
    }
    tresult removed() override {
        log = "removed()";
        return 1005;
    }
    // A float is passed in its own format and not widened to double. 0.5 is exact in both formats,
    // so a wrong parameter type shows as a wrong number and not as a rounding difference.
    tresult onWheel(float p0) override {
        log = fmt::format("onWheel({})", p0);
        return 1006;
    }
    // The cast to unsigned prints the 16-bit character as its number, 19968 or 0x4E00. The other
    // two are signed and follow the rule -20 minus position, giving -21 and -22.
    tresult onKeyDown(char16 p0, int16 p1, int16 p2) override {
        log = fmt::format("onKeyDown({},{},{})", static_cast<unsigned>(p0), p1, p2);
        return 1007;
    }
    // Matches onKeyDown in all three parameter types, and the same values are passed to both. The
    // logged name and 1008 against 1007 are what show a swapped pair.
    tresult onKeyUp(char16 p0, int16 p1, int16 p2) override {
        log = fmt::format("onKeyUp({},{},{})", static_cast<unsigned>(p0), p1, p2);
        return 1008;
    }
    tresult getSize(ViewRect* p0) override {
        log = fmt::format("getSize({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1009;
    }
    // Takes the same ViewRect pointer type as getSize one slot earlier. getSize would normally
    // fill the rectangle and onSize read it, but here both treat 4096 as a bare number.
    tresult onSize(ViewRect* p0) override {
        log = fmt::format("onSize({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1010;
    }
    tresult onFocus(TBool p0) override {
        log = fmt::format("onFocus({})", static_cast<unsigned>(p0));
        return 1011;
    }
    tresult setFrame(IPlugFrame* p0) override {
        log = fmt::format("setFrame({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1012;
    }
    tresult canResize() override {
        log = "canResize()";
        return 1013;
    }
    // The last slot, 14. It has the call shape of getSize, onSize and setFrame, one pointer in and
    // an int32 out, so its marker 1014 is what distinguishes it in the result.
    tresult checkSizeConstraint(ViewRect* p0) override {
        log = fmt::format("checkSizeConstraint({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1014;
    }
};

// One method of its own, which takes the view first and the rectangle second. 4096 and 4112 check
// that order; the view is not called back and the rectangle not read.
class RecordingIPlugFrame final : public IPlugFrame {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult resizeView(IPlugView* p0, ViewRect* p1) override {
        log = fmt::format("resizeView({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1003;
    }
};

// One method with a float as its sole argument, the same shape as onWheel in IPlugView. The
// expected results differ with the slot: 1003 here and 1006 there.
class RecordingIPlugViewContentScaleSupport final : public IPlugViewContentScaleSupport {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    tresult setContentScaleFactor(float p0) override {
        log = fmt::format("setContentScaleFactor({})", p0);
        return 1003;
    }
};

// Two register and unregister pairs, slots 3 and 4 for events and 5 and 6 for timers. Registering
// takes a second argument, a descriptor or an interval, while unregistering names the handler
// alone. Nothing is kept, so no handler is ever called back from here.
class RecordingIRunLoop final : public IRunLoop {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // The raw call passes an int32 in second place, so FileDescriptor has to be a signed 32-bit
    // type for -101 to be logged.
    tresult registerEventHandler(IEventHandler* p0, FileDescriptor p1) override {
        log = fmt::format("registerEventHandler({},{})", reinterpret_cast<std::uintptr_t>(p0), p1);
        return 1003;
    }
    tresult unregisterEventHandler(IEventHandler* p0) override {
        log = fmt::format("unregisterEventHandler({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1004;
    }
    // The interval is unsigned and 64 bits wide. The value passed is 1099511627777, which is 2^40
    // + 1; a 32-bit parameter would be left with just 1.
    tresult registerTimer(ITimerHandler* p0, TimerInterval p1) override {
        log = fmt::format("registerTimer({},{})", reinterpret_cast<std::uintptr_t>(p0), p1);
        return 1005;
    }
    tresult unregisterTimer(ITimerHandler* p0) override {
        log = fmt::format("unregisterTimer({})", reinterpret_cast<std::uintptr_t>(p0));
        return 1006;
    }
};

// onTimer has neither argument nor result, so its name in the log is the whole evidence that slot
// 3 was reached. The raw call answers with the fixed text "void" whatever happens.
class RecordingITimerHandler final : public ITimerHandler {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    void onTimer() override { log = "onTimer()"; }
};

// onFDIsSet returns nothing either but carries a descriptor, logged as a signed number. That makes
// the argument as well as the slot visible, unlike in the timer handler.
class RecordingIEventHandler final : public IEventHandler {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    void onFDIsSet(FileDescriptor p0) override { log = fmt::format("onFDIsSet({})", p0); }
};

// One method of its own with no argument and a uint32 result. The marker has to keep its top bit
// on the way back, since it is larger than an int32 can hold.
class RecordingIProcessContextRequirements final : public IProcessContextRequirements {
  public:
    std::string log;
    tresult queryInterface(const TUID p0, void** p1) override {
        log = fmt::format("queryInterface({},{})", reinterpret_cast<std::uintptr_t>(p0),
                          reinterpret_cast<std::uintptr_t>(p1));
        return 1000;
    }
    uint32 addRef() override {
        log = "addRef()";
        return 2147483649u;
    }
    uint32 release() override {
        log = "release()";
        return 2147483650u;
    }
    // This is the number getParameterId returns in IParamValueQueue as well, as both are uint32
    // methods in slot 3. The logged name distinguishes them.
    uint32 getProcessContextRequirements() override {
        log = "getProcessContextRequirements()";
        return 2147483651u;
    }
};

}  // namespace

// Builds one entry per interface. Each block creates a recorder, describes it and appends one
// record per slot in ascending order: the slot, the log text expected, the result text expected
// and a function that makes the raw call. No method is called while the list is built; the caller
// works out each address in the method table and runs the functions later.
std::vector<InterfaceSlots> all_interface_slots() {
    std::vector<InterfaceSlots> all;
    {
        // The local pointer ends with this block, so the copy put into the entry is what keeps the
        // recorder alive. make_shared also remembers the concrete type, so destruction does not
        // depend on a virtual destructor in the interface.
        auto object = std::make_shared<RecordingFUnknown>();
        // The static_cast selects the interface part of the object before its type is dropped.
        // That address must be the one that holds the method-table pointer, because the caller
        // reads the table from it and passes it on as self. The log pointer refers to a member of
        // the same recorder and lives just as long.
        InterfaceSlots entry{"FUnknown",   3, static_cast<FUnknown*>(object.get()), object,
                             &object->log, {}};
        // The expected texts follow from the arguments in the raw call and from the recorder:
        // sentinel(0) and sentinel(1) are logged as 4096 and 4112, and slot 0 returns 1000.
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 // A member call passes the object as a hidden first argument, so the raw type
                 // spells it out as the first void*. The other pointers become void* too, whatever
                 // they point at, because object pointers are all passed alike.
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 // The argument at is the address of the table entry, not of the method. The copy
                 // loads the method address stored there, without casting a char pointer to a
                 // pointer to a function pointer.
                 std::memcpy(&fn, at, sizeof fn);
                 // Turning the result into text lets signed, unsigned, floating and pointer
                 // results be compared through one string type.
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 // The result type has to be unsigned. An int32 type would take the same 32 bits
                 // for a negative number and miss the expected text.
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // release runs in its place in slot order and not at the end. That works because the
        // recorder ignores it; with a real object the calls after it would need a reference that
        // still stands.
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // Moving the entry leaves the recorder at its heap address. The interface pointer and the
        // log pointer therefore stay valid, also when the vector grows and moves its elements.
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPluginBase>();
        // The 5 includes the three base methods. It must equal the number of records pushed below,
        // as the slot test compares it both with its own table and with the size of the list.
        InterfaceSlots entry{"IPluginBase", 5, static_cast<IPluginBase*>(object.get()), object,
                             &object->log,  {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // sentinel(0) takes the place of the FUnknown argument and is logged as 4096. The
        // recorder's 1003 comes back through an int32 type, which is how tresult is read in these
        // raw calls.
        entry.methods.push_back(
            {3, "initialize(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {4, "terminate()", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPluginFactory>();
        // 7 is three base methods plus four of the factory. The same count does not mean the same
        // table: other interfaces here have seven slots too, and it is the logged names that
        // identify the methods.
        InterfaceSlots entry{
            "IPluginFactory", 7, static_cast<IPluginFactory*>(object.get()), object,
            &object->log,     {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getFactoryInfo(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {4, "countClasses()", "-3004", [](const char* at, void* self) -> std::string {
                 // The result type is int32 here and uint32 for addRef. Read as unsigned, -3004
                 // would print as 4294964292 and the comparison would fail.
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {5, "getClassInfo(-100,4112)", "1005", [](const char* at, void* self) -> std::string {
                 // The index is an int32 and the structure an address. The address is sentinel(1)
                 // and not sentinel(0), because positions count all arguments after self and not
                 // just the pointers.
                 std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1)));
             }});
        entry.methods.push_back({6, "createInstance(4096,4112,4128)", "1006",
                                 [](const char* at, void* self) -> std::string {
                                     // Four pointers in all: self, two identifiers and the place
                                     // for the result. The three after self carry 4096, 4112 and
                                     // 4128, so any change of order shows in the log.
                                     std::int32_t (*fn)(void*, void*, void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format(
                                         "{}", fn(self, sentinel(0), sentinel(1), sentinel(2)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPluginFactory2>();
        InterfaceSlots entry{
            "IPluginFactory2", 8, static_cast<IPluginFactory2*>(object.get()), object,
            &object->log,      {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getFactoryInfo(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {4, "countClasses()", "-3004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {5, "getClassInfo(-100,4112)", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1)));
             }});
        // Slot 6 is the same as in IPluginFactory, arguments and result included. This table
        // belongs to another class, though, so the check shows that the extending interface kept
        // createInstance in its place.
        entry.methods.push_back({6, "createInstance(4096,4112,4128)", "1006",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*, void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format(
                                         "{}", fn(self, sentinel(0), sentinel(1), sentinel(2)));
                                 }});
        // The first slot that IPluginFactory does not have. Its arguments equal those of slot 5,
        // -100 and 4112, so a table that repeated getClassInfo here would be caught by the name
        // and by 1005 in place of 1007.
        entry.methods.push_back(
            {7, "getClassInfo2(-100,4112)", "1007", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPluginFactory3>();
        // 10 slots, of which eight come from the two interfaces it extends. The static_cast goes
        // to IPluginFactory3 itself, and a single table address serves the inherited and the new
        // methods.
        InterfaceSlots entry{
            "IPluginFactory3", 10, static_cast<IPluginFactory3*>(object.get()), object,
            &object->log,      {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getFactoryInfo(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {4, "countClasses()", "-3004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {5, "getClassInfo(-100,4112)", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1)));
             }});
        entry.methods.push_back({6, "createInstance(4096,4112,4128)", "1006",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*, void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format(
                                         "{}", fn(self, sentinel(0), sentinel(1), sentinel(2)));
                                 }});
        entry.methods.push_back(
            {7, "getClassInfo2(-100,4112)", "1007", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1)));
             }});
        // The third class-info method with an index and an address. Slots 5, 7 and 8 expect 1005,
        // 1007 and 1008 for the same arguments, so the structure type does not matter to the raw
        // call but the slot does.
        entry.methods.push_back({8, "getClassInfoUnicode(-100,4112)", "1008",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::int32_t{-100}, sentinel(1)));
                                 }});
        // Slot 9 lies at byte 72 of the table, the last of this interface. It is also the last
        // factory record, so a method added to the interface would need a new record here and a
        // count of 11.
        entry.methods.push_back(
            {9, "setHostContext(4096)", "1009", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIComponent>();
        // 14 slots: three base methods, two from IPluginBase and nine of the component. The order
        // of the records matters for reading alone, since each one names its slot, but the slots
        // must agree with the declaration order of the interface.
        InterfaceSlots entry{"IComponent", 14,           static_cast<IComponent*>(object.get()),
                             object,       &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "initialize(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {4, "terminate()", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // The ID array is passed as one address. Had it been declared as a structure of 16 bytes
        // passed by value, the method would look for it elsewhere and 4096 would not be logged.
        entry.methods.push_back({5, "getControllerClassId(4096)", "1005",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0)));
                                 }});
        entry.methods.push_back(
            {6, "setIoMode(-100)", "1006", [](const char* at, void* self) -> std::string {
                 // The mode travels as a signed 32-bit integer. -100 is outside any small set of
                 // modes, which does no harm because the recorder just prints it.
                 std::int32_t (*fn)(void*, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}));
             }});
        entry.methods.push_back(
            {7, "getBusCount(-100,-101)", "-3007", [](const char* at, void* self) -> std::string {
                 // Two int32 arguments and an int32 result. -100 and -101 go in, and -3007 comes
                 // out: three signed numbers, each with its own value, so none can be mistaken for
                 // another.
                 std::int32_t (*fn)(void*, std::int32_t, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int32_t{-101}));
             }});
        entry.methods.push_back(
            {8, "getBusInfo(-100,-101,-102,4144)", "1008",
             [](const char* at, void* self) -> std::string {
                 // Three integers and then an address, each the next after self. sentinel(3) is
                 // used because the pointer is the fourth argument, and it is logged as 4144.
                 std::int32_t (*fn)(void*, std::int32_t, std::int32_t, std::int32_t, void*) =
                     nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int32_t{-101},
                                             std::int32_t{-102}, sentinel(3)));
             }});
        entry.methods.push_back(
            {9, "getRoutingInfo(4096,4112)", "1009", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {10, "activateBus(-100,-101,-102,203)", "1010",
             [](const char* at, void* self) -> std::string {
                 // The flag is declared as one unsigned byte, which has to match the width of
                 // TBool. In a wider type the call might still work, but it would no longer
                 // describe the interface as declared.
                 std::int32_t (*fn)(void*, std::int32_t, std::int32_t, std::int32_t, std::uint8_t) =
                     nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // Each constant is its type's base value combined with the position: -100, -101
                 // and -102 for positions 0 to 2, then 200 + 3 for the flag. The log text in the
                 // record repeats these four numbers.
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int32_t{-101},
                                             std::int32_t{-102}, std::uint8_t{203}));
             }});
        entry.methods.push_back(
            {11, "setActive(200)", "1011", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::uint8_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::uint8_t{200}));
             }});
        // IComponent places setState and getState last, in slots 12 and 13. The bytes read are at
        // 96 and 104 of the table, so a method added in front of them would move both.
        entry.methods.push_back(
            {12, "setState(4096)", "1012", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {13, "getState(4096)", "1013", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIAudioProcessor>();
        // 11 slots with nothing from IPluginBase, although the same plug-in object may well offer
        // both interfaces. Each interface has a table of its own, and this one starts its own
        // methods at 3.
        InterfaceSlots entry{
            "IAudioProcessor", 11, static_cast<IAudioProcessor*>(object.get()), object,
            &object->log,      {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "setBusArrangements(4096,-101,4128,-103)", "1003",
             [](const char* at, void* self) -> std::string {
                 // Addresses and numbers alternate in the type just as in the interface. Keeping
                 // the widths right matters: a pointer read as an int32 would lose its upper half
                 // with real addresses, even though 4096 fits in 32 bits.
                 std::int32_t (*fn)(void*, void*, std::int32_t, void*, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), std::int32_t{-101}, sentinel(2),
                                             std::int32_t{-103}));
             }});
        entry.methods.push_back({4, "getBusArrangement(-100,-101,4128)", "1004",
                                 [](const char* at, void* self) -> std::string {
                                     // Here the address comes last, after two integers, so it is
                                     // sentinel(2). The expected log reads -100, -101 and 4128,
                                     // which differs in each position from the values in slot 3.
                                     std::int32_t (*fn)(void*, std::int32_t, std::int32_t, void*) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100},
                                                                 std::int32_t{-101}, sentinel(2)));
                                 }});
        entry.methods.push_back({5, "canProcessSampleSize(-100)", "1005",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100}));
                                 }});
        entry.methods.push_back(
            {6, "getLatencySamples()", "2147483654", [](const char* at, void* self) -> std::string {
                 // No argument but self, and an unsigned result. 2147483654 needs all 32 bits, so
                 // a result kept in fewer would not match.
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {7, "setupProcessing(4096)", "1007", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {8, "setProcessing(200)", "1008", [](const char* at, void* self) -> std::string {
                 // One flag byte at position 0, which gives 200 + 0. The value is neither 0 nor 1,
                 // so the log shows whether the byte itself arrived or a truth value made from it.
                 std::int32_t (*fn)(void*, std::uint8_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::uint8_t{200}));
             }});
        // The method that does the audio work has a plain shape: one address in, an int32 out. The
        // call is harmless with a fake address because the recorder does not look into the
        // structure.
        entry.methods.push_back(
            {9, "process(4096)", "1009", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {10, "getTailSamples()", "2147483658", [](const char* at, void* self) -> std::string {
                 // Slot 10 at byte 80, the end of this table. Its result repeats the uint32
                 // pattern of slot 6 with another last digit, 2147483658, so neither can pass for
                 // the other.
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIEditController>();
        // 18 slots are reached through one table. The first five records match those of
        // IPluginBase, because IEditController takes over its methods before adding its own.
        InterfaceSlots entry{
            "IEditController", 18, static_cast<IEditController*>(object.get()), object,
            &object->log,      {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "initialize(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {4, "terminate()", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // Slots 5, 6 and 7 are called in the same way, with one address each. Their results rise
        // from 1005 to 1007, which ties each record to its own method.
        entry.methods.push_back(
            {5, "setComponentState(4096)", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {6, "setState(4096)", "1006", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {7, "getState(4096)", "1007", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {8, "getParameterCount()", "-3008", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back({9, "getParameterInfo(-100,4112)", "1009",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::int32_t{-100}, sentinel(1)));
                                 }});
        entry.methods.push_back(
            {10, "getParamStringByValue(4294901760,1.25,4128)", "1010",
             [](const char* at, void* self) -> std::string {
                 // Mixes an unsigned integer, a double and an address. The compiler chooses
                 // registers from these types, so the double must be declared as double here; as
                 // an integer it would be converted to 1 and sent through another register.
                 std::int32_t (*fn)(void*, std::uint32_t, double, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // 4294901760 has its top 16 bits set and the lower 16 clear. It tests that an ID
                 // above the signed range comes through unchanged, and the pointer after the
                 // double is still counted as position 2.
                 return fmt::format("{}", fn(self, std::uint32_t{4294901760u}, 1.25, sentinel(2)));
             }});
        entry.methods.push_back({11, "getParamValueByString(4294901760,4112,4128)", "1011",
                                 [](const char* at, void* self) -> std::string {
                                     // Compared with slot 10, the middle argument is an address
                                     // and not a double, so sentinel(1) takes its place. The log
                                     // then shows 4112 where slot 10 shows 1.25.
                                     std::int32_t (*fn)(void*, std::uint32_t, void*, void*) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::uint32_t{4294901760u},
                                                                 sentinel(1), sentinel(2)));
                                 }});
        entry.methods.push_back({12, "normalizedParamToPlain(4294901760,1.25)", "12.75",
                                 [](const char* at, void* self) -> std::string {
                                     // The result type double makes the compiler fetch the answer
                                     // as a floating-point value. It must match the interface
                                     // exactly: nothing in the table entry itself says what the
                                     // method returns.
                                     double (*fn)(void*, std::uint32_t, double) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     // {fmt} writes the shortest text that identifies the double,
                                     // so 12.75 becomes "12.75" without trailing zeros and matches
                                     // the record.
                                     return fmt::format("{}",
                                                        fn(self, std::uint32_t{4294901760u}, 1.25));
                                 }});
        entry.methods.push_back({13, "plainParamToNormalized(4294901760,1.25)", "13.75",
                                 [](const char* at, void* self) -> std::string {
                                     // Identical in type to slot 12 but read from the next table
                                     // entry, eight bytes on. That entry has to hold
                                     // plainParamToNormalized, or the log would name the other
                                     // conversion.
                                     double (*fn)(void*, std::uint32_t, double) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::uint32_t{4294901760u}, 1.25));
                                 }});
        entry.methods.push_back({14, "getParamNormalized(4294901760)", "14.75",
                                 [](const char* at, void* self) -> std::string {
                                     // The argument is an integer and the result a double, so this
                                     // record shows that the result kind does not depend on a
                                     // floating-point argument being there.
                                     double (*fn)(void*, std::uint32_t) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::uint32_t{4294901760u}));
                                 }});
        entry.methods.push_back({15, "setParamNormalized(4294901760,1.25)", "1015",
                                 [](const char* at, void* self) -> std::string {
                                     // The reverse of slot 14: a double goes in and an int32 comes
                                     // back. Copying the raw type from the neighbouring record
                                     // without changing the result would break this check.
                                     std::int32_t (*fn)(void*, std::uint32_t, double) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::uint32_t{4294901760u}, 1.25));
                                 }});
        entry.methods.push_back({16, "setComponentHandler(4096)", "1016",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0)));
                                 }});
        entry.methods.push_back(
            {17, "createView(4096)", "36881", [](const char* at, void* self) -> std::string {
                 // The result is declared as void*, so the whole pointer is read. An int32 type
                 // would give the same 36881 here but would cut off real addresses above 32 bits.
                 void* (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // The pointer is turned into an integer and printed in decimal. Formatting it
                 // directly would give a hexadecimal address at best, which would not match
                 // "36881".
                 return std::to_string(reinterpret_cast<std::uintptr_t>(fn(self, sentinel(0))));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIEditController2>();
        // 6 slots: this table stands on its own and has nothing from IEditController in it. A
        // caller therefore needs a pointer to this very interface to reach setKnobMode, not an
        // IEditController pointer with a higher slot.
        InterfaceSlots entry{
            "IEditController2", 6, static_cast<IEditController2*>(object.get()), object,
            &object->log,       {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // Slot 3 holds setKnobMode and takes a signed 32-bit mode. In IEditController the same
        // slot is initialize and takes a pointer, so using the wrong table would show at once in
        // the log.
        entry.methods.push_back(
            {3, "setKnobMode(-100)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}));
             }});
        entry.methods.push_back(
            {4, "openHelp(200)", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::uint8_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::uint8_t{200}));
             }});
        // openAboutBox repeats the call of slot 4 with the same 200. The pair shows that two
        // methods with equal signatures keep their declared order in the table.
        entry.methods.push_back(
            {5, "openAboutBox(200)", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::uint8_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::uint8_t{200}));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIConnectionPoint>();
        // Three methods of one shape follow the base three. Nothing in the raw types can tell them
        // apart, so this entry relies on the names and results given in its records.
        InterfaceSlots entry{
            "IConnectionPoint", 6, static_cast<IConnectionPoint*>(object.get()), object,
            &object->log,       {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "connect(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {4, "disconnect(4096)", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        // A message would be passed here; the address 4096 stands in its place, and the recorder
        // neither keeps nor releases it. 1005 closes the sequence 1003, 1004, 1005.
        entry.methods.push_back(
            {5, "notify(4096)", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIUnitInfo>();
        // 15 slots, the same number as IPlugView. The records below cover results of two kinds,
        // tresult from 1004 upwards and signed numbers from -3003 downwards.
        InterfaceSlots entry{"IUnitInfo", 15,           static_cast<IUnitInfo*>(object.get()),
                             object,      &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getUnitCount()", "-3003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {4, "getUnitInfo(-100,4112)", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1)));
             }});
        // The second of the methods without arguments. getUnitCount in slot 3 looks the same from
        // outside and returns -3003, so the digit 5 in -3005 confirms that this entry is the one
        // for lists.
        entry.methods.push_back(
            {5, "getProgramListCount()", "-3005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back({6, "getProgramListInfo(-100,4112)", "1006",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::int32_t{-100}, sentinel(1)));
                                 }});
        entry.methods.push_back({7, "getProgramName(-100,-101,4128)", "1007",
                                 [](const char* at, void* self) -> std::string {
                                     // A list ID, an index and an address. The ID is declared as
                                     // int32 like the index, so just the values -100 and -101 show
                                     // which came first.
                                     std::int32_t (*fn)(void*, std::int32_t, std::int32_t, void*) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100},
                                                                 std::int32_t{-101}, sentinel(2)));
                                 }});
        entry.methods.push_back(
            {8, "getProgramInfo(-100,-101,4128,4144)", "1008",
             [](const char* at, void* self) -> std::string {
                 // Two addresses follow two integers, which gives them positions 2 and 3 and the
                 // values 4128 and 4144. The buffer is therefore never confused with the text
                 // pointer before it.
                 std::int32_t (*fn)(void*, std::int32_t, std::int32_t, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int32_t{-101},
                                             sentinel(2), sentinel(3)));
             }});
        entry.methods.push_back(
            {9, "hasProgramPitchNames(-100,-101)", "1009",
             [](const char* at, void* self) -> std::string {
                 // Two integers in and a tresult out, with no address at all. The same arguments
                 // go to getBusCount in IComponent, but there the result is -3007 and not 1009.
                 std::int32_t (*fn)(void*, std::int32_t, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int32_t{-101}));
             }});
        entry.methods.push_back(
            {10, "getProgramPitchName(-100,-101,-22,4144)", "1010",
             [](const char* at, void* self) -> std::string {
                 // The third argument is declared as int16. The width matters for the callee,
                 // which is free to look at just the low 16 bits, and for the sign, as -22 must
                 // not become 65514.
                 std::int32_t (*fn)(void*, std::int32_t, std::int32_t, std::int16_t, void*) =
                     nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int32_t{-101},
                                             std::int16_t{-22}, sentinel(3)));
             }});
        entry.methods.push_back(
            {11, "getSelectedUnit()", "-3011", [](const char* at, void* self) -> std::string {
                 // Slot 11 returns an int32 in a run of tresult methods. Both are 32-bit signed in
                 // the raw type, so the difference lies in the marker alone: -3011 and not 1011.
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {12, "selectUnit(-100)", "1012", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}));
             }});
        entry.methods.push_back(
            {13, "getUnitByBus(-100,-101,-102,-103,4160)", "1013",
             [](const char* at, void* self) -> std::string {
                 // Self and four integers are followed by an address. On conventions with fewer
                 // than six integer argument registers the last values go on the stack, and the
                 // compiler sorts that out from this type.
                 std::int32_t (*fn)(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // The numbers run on without a gap: -100 to -103 for positions 0 to 3 and
                 // sentinel(4) = 4160 for position 4. This is the one call that uses index 4.
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int32_t{-101},
                                             std::int32_t{-102}, std::int32_t{-103}, sentinel(4)));
             }});
        // The last record of this table, slot 14 at byte 112. Its three arguments equal those of
        // slot 7, so the pair also shows that equal argument lists far apart in the table are not
        // mixed up.
        entry.methods.push_back({14, "setUnitProgramData(-100,-101,4128)", "1014",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t, std::int32_t, void*) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100},
                                                                 std::int32_t{-101}, sentinel(2)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIProgramListData>();
        // 6 slots, and the list ID leads in each of the three methods past the base. It is passed
        // as an int32, the same way as in IUnitInfo.
        InterfaceSlots entry{
            "IProgramListData", 6, static_cast<IProgramListData*>(object.get()), object,
            &object->log,       {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // One list ID and nothing else. 1003 is returned as a number like any other, so the record
        // does not depend on which tresult values mean yes or no.
        entry.methods.push_back({3, "programDataSupported(-100)", "1003",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100}));
                                 }});
        entry.methods.push_back({4, "getProgramData(-100,-101,4128)", "1004",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t, std::int32_t, void*) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100},
                                                                 std::int32_t{-101}, sentinel(2)));
                                 }});
        entry.methods.push_back({5, "setProgramData(-100,-101,4128)", "1005",
                                 [](const char* at, void* self) -> std::string {
                                     // Takes the stream address after the two integers, as in slot
                                     // 4. Both calls send -100, -101 and 4128; the data direction
                                     // that their names suggest has no effect on the types.
                                     std::int32_t (*fn)(void*, std::int32_t, std::int32_t, void*) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100},
                                                                 std::int32_t{-101}, sentinel(2)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIMidiMapping>();
        // The smallest kind of table apart from FUnknown: the base three and one method. Six other
        // interfaces in this list have four slots as well.
        InterfaceSlots entry{"IMidiMapping", 4, static_cast<IMidiMapping*>(object.get()), object,
                             &object->log,   {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getMidiControllerAssignment(-100,-21,-22,4144)", "1003",
             [](const char* at, void* self) -> std::string {
                 // An int32, two int16 values and an address. In registers each takes a full place
                 // whatever its width, yet the declared widths must be kept so that the callee
                 // reads the right number of bits.
                 std::int32_t (*fn)(void*, std::int32_t, std::int16_t, std::int16_t, void*) =
                     nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // The two bases differ by width: position 0 gives -100 as an int32, while
                 // positions 1 and 2 give -21 and -22 as int16. The address at position 3 is 4144.
                 return fmt::format("{}", fn(self, std::int32_t{-100}, std::int16_t{-21},
                                             std::int16_t{-22}, sentinel(3)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIMidiMapping2>();
        // 7 slots, numbered independently of IMidiMapping. Slot 3 here is a count with a uint32
        // result, while slot 3 there is the assignment query with a tresult.
        InterfaceSlots entry{"IMidiMapping2", 7, static_cast<IMidiMapping2*>(object.get()), object,
                             &object->log,    {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back({3, "getNumMidi2ControllerAssignments(-100)", "2147483651",
                                 [](const char* at, void* self) -> std::string {
                                     // A signed argument with an unsigned result. The two must not
                                     // be mixed up: -100 would be logged as 4294967196 with the
                                     // sign lost, and the result would turn negative with the sign
                                     // added.
                                     std::uint32_t (*fn)(void*, std::int32_t) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100}));
                                 }});
        // The direction and the address of the list structure. The const in the interface leaves
        // no trace in the call, so void* serves here too.
        entry.methods.push_back({4, "getMidi2ControllerAssignments(-100,4112)", "1004",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::int32_t{-100}, sentinel(1)));
                                 }});
        entry.methods.push_back({5, "getNumMidi1ControllerAssignments(-100)", "2147483653",
                                 [](const char* at, void* self) -> std::string {
                                     // The same type as slot 3, two entries further on. The result
                                     // ends in 53 and not in 51, which tells the Midi1 count from
                                     // the Midi2 count even without the log.
                                     std::uint32_t (*fn)(void*, std::int32_t) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, std::int32_t{-100}));
                                 }});
        entry.methods.push_back({6, "getMidi1ControllerAssignments(-100,4112)", "1006",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::int32_t{-100}, sentinel(1)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIHostApplication>();
        // 5 slots: the base three, then the name query and createInstance. No real host stands
        // behind it, so the block needs no setup beyond the recorder.
        InterfaceSlots entry{
            "IHostApplication", 5, static_cast<IHostApplication*>(object.get()), object,
            &object->log,       {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // The String128 buffer becomes one address. The recorder writes no characters to it, which
        // is why a fake address is enough where a real call would need room for the whole name.
        entry.methods.push_back(
            {3, "getName(4096)", "1003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back({4, "createInstance(4096,4112,4128)", "1004",
                                 [](const char* at, void* self) -> std::string {
                                     // Identical to the raw type of the factory's createInstance,
                                     // with the IDs as void*. The interface declares TUID here and
                                     // FIDString there, and both are addresses when they are
                                     // passed.
                                     std::int32_t (*fn)(void*, void*, void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format(
                                         "{}", fn(self, sentinel(0), sentinel(1), sentinel(2)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPlugInterfaceSupport>();
        // Four slots, with the interface name spelled as in the slot test's table, since the test
        // looks the count up by this text. A typing slip in the name would stop the test there.
        InterfaceSlots entry{"IPlugInterfaceSupport",
                             4,
                             static_cast<IPlugInterfaceSupport*>(object.get()),
                             object,
                             &object->log,
                             {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // Passes an ID by address and gets 1003 back. The recorder does not compare the ID with
        // anything, so no valid identifier is needed.
        entry.methods.push_back({3, "isPlugInterfaceSupported(4096)", "1003",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIComponentHandler>();
        // 7 slots, with an editing sequence in 3 to 5. The recorder does not insist on a begin
        // before a perform, so the records can run one by one in slot order.
        InterfaceSlots entry{
            "IComponentHandler", 7, static_cast<IComponentHandler*>(object.get()), object,
            &object->log,        {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "beginEdit(4294901760)", "1003", [](const char* at, void* self) -> std::string {
                 // The ID type is uint32. Declared as int32, the same bits would still reach the
                 // method, but the constant 4294901760 would not fit the braces around it.
                 std::int32_t (*fn)(void*, std::uint32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::uint32_t{4294901760u}));
             }});
        entry.methods.push_back({4, "performEdit(4294901760,1.25)", "1004",
                                 [](const char* at, void* self) -> std::string {
                                     // Pairs a general register with a floating-point one on the
                                     // common 64-bit conventions. The expected log, 4294901760 and
                                     // 1.25, shows that neither value displaced the other.
                                     std::int32_t (*fn)(void*, std::uint32_t, double) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, std::uint32_t{4294901760u}, 1.25));
                                 }});
        entry.methods.push_back(
            {5, "endEdit(4294901760)", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, std::uint32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::uint32_t{4294901760u}));
             }});
        entry.methods.push_back(
            {6, "restartComponent(-100)", "1006", [](const char* at, void* self) -> std::string {
                 // Back to a signed argument after three unsigned IDs. -100 in the log and 1006 as
                 // the result close this table.
                 std::int32_t (*fn)(void*, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIMessage>();
        // 6 slots. Two records below compare pointer values, and one has no result to compare, so
        // the raw functions in this block do not all end in the same way.
        InterfaceSlots entry{"IMessage",   6, static_cast<IMessage*>(object.get()), object,
                             &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getMessageID()", "36867", [](const char* at, void* self) -> std::string {
                 // The text pointer is received as void* and not as a character pointer. That
                 // avoids any formatting as text, and the number 36867 is all that the test looks
                 // at.
                 void* (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return std::to_string(reinterpret_cast<std::uintptr_t>(fn(self)));
             }});
        entry.methods.push_back(
            {4, "setMessageID(4096)", "void", [](const char* at, void* self) -> std::string {
                 // The raw type returns nothing, just like the method. Reading a result here would
                 // pick up whatever the register happened to hold.
                 void (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 fn(self, sentinel(0));
                 // A fixed text takes the place of a result, so the record can still be compared
                 // like the others. It would match even if another method had run, which leaves
                 // the log to prove the slot.
                 return "void";
             }});
        entry.methods.push_back(
            {5, "getAttributes()", "36869", [](const char* at, void* self) -> std::string {
                 // The second pointer result of this interface, 36869 for slot 5. The address has
                 // no object behind it, so the function must not call addRef or release on it.
                 void* (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return std::to_string(reinterpret_cast<std::uintptr_t>(fn(self)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIAttributeList>();
        // 11 slots, eight of them in setter and getter pairs. Since the recorder stores no values,
        // the getters expect addresses in the log and no value that an earlier setter passed.
        InterfaceSlots entry{
            "IAttributeList", 11,           static_cast<IAttributeList*>(object.get()),
            object,           &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "setInt(4096,-1099511627777)", "1003",
             [](const char* at, void* self) -> std::string {
                 // The key is an address and the value a 64-bit integer. An int32 here would cut
                 // the constant before the call, so the width has to be right on both sides.
                 std::int32_t (*fn)(void*, void*, std::int64_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // -1099511627777 is -1099511627776 - 1, the 64-bit base value with position 1
                 // subtracted. IBStream::seek has its 64-bit value at position 0 and uses the base
                 // value itself.
                 return fmt::format("{}", fn(self, sentinel(0), std::int64_t{-1099511627777LL}));
             }});
        entry.methods.push_back(
            {4, "getInt(4096,4112)", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {5, "setFloat(4096,1.25)", "1005", [](const char* at, void* self) -> std::string {
                 // An address and a double. The getter in the next slot has an address in the same
                 // position, so the log shows 1.25 here and 4112 there.
                 std::int32_t (*fn)(void*, void*, double) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), 1.25));
             }});
        entry.methods.push_back(
            {6, "getFloat(4096,4112)", "1006", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        // setString ends up with the same raw type as the getInt and getFloat calls, two addresses
        // after self. The const on the text has no influence on how it is passed.
        entry.methods.push_back(
            {7, "setString(4096,4112)", "1007", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back({8, "getString(4096,4112,4294901762)", "1008",
                                 [](const char* at, void* self) -> std::string {
                                     // Two addresses and an unsigned 32-bit number. With the
                                     // number at position 2, its expected value is 4294901760 + 2
                                     // = 4294901762, clearly apart from the addresses near 4096.
                                     std::int32_t (*fn)(void*, void*, void*, std::uint32_t) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0), sentinel(1),
                                                                 std::uint32_t{4294901762u}));
                                 }});
        // The arguments are the same three values as for getString one slot before. A setter and a
        // getter of different kinds thus look alike from outside, and 1009 against 1008 separates
        // them.
        entry.methods.push_back({9, "setBinary(4096,4112,4294901762)", "1009",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*, void*, std::uint32_t) =
                                         nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0), sentinel(1),
                                                                 std::uint32_t{4294901762u}));
                                 }});
        entry.methods.push_back({10, "getBinary(4096,4112,4128)", "1010",
                                 [](const char* at, void* self) -> std::string {
                                     // The number of slot 9 has become an address here, so the
                                     // fourth parameter changes from uint32 to void*. Keeping the
                                     // uint32 would cut a real 64-bit address in half.
                                     std::int32_t (*fn)(void*, void*, void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format(
                                         "{}", fn(self, sentinel(0), sentinel(1), sentinel(2)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIBStream>();
        // 7 slots. The four stream methods can be called in any order with fake buffers, because
        // the recorder has no position that would move.
        InterfaceSlots entry{"IBStream",   7, static_cast<IBStream*>(object.get()), object,
                             &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "read(4096,-101,4128)", "1003", [](const char* at, void* self) -> std::string {
                 // The byte number sits between two addresses. -101 fits its position 1, and the
                 // address after it is sentinel(2), so the log reads 4096, -101, 4128.
                 std::int32_t (*fn)(void*, void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), std::int32_t{-101}, sentinel(2)));
             }});
        entry.methods.push_back(
            {4, "write(4096,-101,4128)", "1004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), std::int32_t{-101}, sentinel(2)));
             }});
        entry.methods.push_back(
            {5, "seek(-1099511627776,-101,4128)", "1005",
             [](const char* at, void* self) -> std::string {
                 // The first argument after self is the 64-bit one. Getting its width wrong would
                 // change the value logged but not the places of the other two on a 64-bit
                 // register convention.
                 std::int32_t (*fn)(void*, std::int64_t, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // The offset is -(2^40), printed in full as -1099511627776. The int32 after it is
                 // -101, which is no valid seek mode and need not be one.
                 return fmt::format("{}", fn(self, std::int64_t{-1099511627776LL},
                                             std::int32_t{-101}, sentinel(2)));
             }});
        entry.methods.push_back(
            {6, "tell(4096)", "1006", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIParamValueQueue>();
        // 7 slots: base, ID, count, and the two point methods. The types below differ from record
        // to record, so none of the four can borrow the raw type of its neighbour.
        InterfaceSlots entry{
            "IParamValueQueue", 7, static_cast<IParamValueQueue*>(object.get()), object,
            &object->log,       {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getParameterId()", "2147483651", [](const char* at, void* self) -> std::string {
                 // Declared as uint32 because a parameter ID is unsigned. The next record has the
                 // same empty argument list but an int32 result, so the pair covers both readings
                 // of a 32-bit register.
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {4, "getPointCount()", "-3004", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {5, "getPoint(-100,4112,4128)", "1005", [](const char* at, void* self) -> std::string {
                 // An int32 and two addresses. The value comes back through an address in this
                 // method, so there is no double in the type, although a ParamValue is involved.
                 std::int32_t (*fn)(void*, std::int32_t, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1), sentinel(2)));
             }});
        entry.methods.push_back(
            {6, "addPoint(-100,1.25,4128)", "1006", [](const char* at, void* self) -> std::string {
                 // Here the ParamValue is passed directly, which puts a double between the int32
                 // and the address. The last address is still sentinel(2), as the position counts
                 // the double too.
                 std::int32_t (*fn)(void*, std::int32_t, double, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, 1.25, sentinel(2)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIParameterChanges>();
        // 6 slots, of which the last two return pointers. They are compared as numbers, so the
        // block does not need a real queue recorder to point at.
        InterfaceSlots entry{
            "IParameterChanges", 6, static_cast<IParameterChanges*>(object.get()), object,
            &object->log,        {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // Slot 3 holds getParameterCount with -3003. The method of that name in IEditController is
        // in slot 8, so this record cannot be copied over without changing slot and result.
        entry.methods.push_back(
            {3, "getParameterCount()", "-3003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {4, "getParameterData(-100)", "36868", [](const char* at, void* self) -> std::string {
                 // An int32 in and a pointer out, a combination that occurs in this block alone.
                 // The result has to be void* and not an integer, as the real method returns a
                 // queue address.
                 void* (*fn)(void*, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return std::to_string(
                     reinterpret_cast<std::uintptr_t>(fn(self, std::int32_t{-100})));
             }});
        entry.methods.push_back({5, "addParameterData(4096,4112)", "36869",
                                 [](const char* at, void* self) -> std::string {
                                     // Two addresses in and a pointer out. The first is the
                                     // address of an ID, so it is passed as sentinel(0) and not as
                                     // 4294901760 like the IDs taken by value.
                                     void* (*fn)(void*, void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return std::to_string(reinterpret_cast<std::uintptr_t>(
                                         fn(self, sentinel(0), sentinel(1))));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIEventList>();
        // 6 slots: the base three, a signed count and two methods that handle one event each. No
        // Event is ever constructed here, as an address is all that the calls need.
        InterfaceSlots entry{"IEventList", 6, static_cast<IEventList*>(object.get()), object,
                             &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "getEventCount()", "-3003", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {4, "getEvent(-100,4112)", "1004", [](const char* at, void* self) -> std::string {
                 // The index comes first and the address second, which gives -100 and 4112.
                 // addEvent in the next slot has the address alone and therefore logs 4096.
                 std::int32_t (*fn)(void*, std::int32_t, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::int32_t{-100}, sentinel(1)));
             }});
        entry.methods.push_back(
            {5, "addEvent(4096)", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPlugView>();
        // 15 slots, twelve of them past the base. This block has the most varied argument types of
        // the list, among them a float, a char16_t, 16-bit integers and a flag byte.
        InterfaceSlots entry{"IPlugView", 15,           static_cast<IPlugView*>(object.get()),
                             object,      &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back({3, "isPlatformTypeSupported(4096)", "1003",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0)));
                                 }});
        entry.methods.push_back(
            {4, "attached(4096,4112)", "1004", [](const char* at, void* self) -> std::string {
                 // Two addresses, an untyped one and a text pointer. The call looks just like
                 // queryInterface in slot 0, and 1004 against 1000 sets the two apart.
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        // No argument and a tresult. canResize in slot 13 has the same shape, so the results 1005
        // and 1013 carry the difference together with the names.
        entry.methods.push_back(
            {5, "removed()", "1005", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {6, "onWheel(0.5)", "1006", [](const char* at, void* self) -> std::string {
                 // The parameter is float, not double. A prototyped function pointer passes it
                 // without promotion, so the method finds four bytes in the format it expects.
                 std::int32_t (*fn)(void*, float) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, 0.5f));
             }});
        entry.methods.push_back(
            {7, "onKeyDown(19968,-21,-22)", "1007", [](const char* at, void* self) -> std::string {
                 // The first parameter is char16_t, a distinct 16-bit unsigned type in C++, and
                 // the other two are signed 16-bit. All three are narrower than a register, so the
                 // declared types decide how they are extended.
                 std::int32_t (*fn)(void*, char16_t, std::int16_t, std::int16_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 // The character is 19968 at position 0, and the two codes follow the int16 rule
                 // with -21 and -22. The expected log lists exactly these three numbers.
                 return fmt::format(
                     "{}", fn(self, char16_t{19968}, std::int16_t{-21}, std::int16_t{-22}));
             }});
        entry.methods.push_back(
            {8, "onKeyUp(19968,-21,-22)", "1008", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, char16_t, std::int16_t, std::int16_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format(
                     "{}", fn(self, char16_t{19968}, std::int16_t{-21}, std::int16_t{-22}));
             }});
        entry.methods.push_back(
            {9, "getSize(4096)", "1009", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {10, "onSize(4096)", "1010", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {11, "onFocus(200)", "1011", [](const char* at, void* self) -> std::string {
                 // The flag is one byte again, 200 for position 0. The result 1011 equals that of
                 // setActive in IComponent, which is also in slot 11, so the logged name is what
                 // tells them apart.
                 std::int32_t (*fn)(void*, std::uint8_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, std::uint8_t{200}));
             }});
        // A frame pointer is passed as a fake address. The recorder does not hold on to it, so no
        // reference count is involved and nothing has to be cleared afterwards.
        entry.methods.push_back(
            {12, "setFrame(4096)", "1012", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        entry.methods.push_back(
            {13, "canResize()", "1013", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        // Slot 14 at byte 112, the end of the longest view table in this list. One address in and
        // 1014 out, with the rectangle left as it is.
        entry.methods.push_back({14, "checkSizeConstraint(4096)", "1014",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0)));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPlugFrame>();
        // 4 slots. This is one of the two interfaces a frame object offers in practice next to
        // IRunLoop, but here each has a recorder and a table of its own.
        InterfaceSlots entry{"IPlugFrame", 4, static_cast<IPlugFrame*>(object.get()), object,
                             &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "resizeView(4096,4112)", "1003", [](const char* at, void* self) -> std::string {
                 // The view and the rectangle, in this order, as two addresses. With both of the
                 // same raw type, 4096 before 4112 is the only sign that they were not exchanged.
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIPlugViewContentScaleSupport>();
        // 4 slots. The interface is separate from IPlugView, so its method is slot 3 of its own
        // table and not a sixteenth slot of the view.
        InterfaceSlots entry{"IPlugViewContentScaleSupport",
                             4,
                             static_cast<IPlugViewContentScaleSupport*>(object.get()),
                             object,
                             &object->log,
                             {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back({3, "setContentScaleFactor(0.5)", "1003",
                                 [](const char* at, void* self) -> std::string {
                                     // A lone float argument, which has to stay a float: passed as
                                     // a double, 0.5 would reach the method with a bit pattern
                                     // that reads as another number.
                                     std::int32_t (*fn)(void*, float) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, 0.5f));
                                 }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIRunLoop>();
        // 7 slots in two symmetrical pairs. The handlers are fake addresses, so this block works
        // without the two handler recorders that come after it.
        InterfaceSlots entry{"IRunLoop",   7, static_cast<IRunLoop*>(object.get()), object,
                             &object->log, {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back({3, "registerEventHandler(4096,-101)", "1003",
                                 [](const char* at, void* self) -> std::string {
                                     // The descriptor is an int32 at position 1, hence -101. On
                                     // this interface the second argument changes width between
                                     // slot 3 and slot 5, so the two registering calls need
                                     // different raw types.
                                     std::int32_t (*fn)(void*, void*, std::int32_t) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}",
                                                        fn(self, sentinel(0), std::int32_t{-101}));
                                 }});
        entry.methods.push_back({4, "unregisterEventHandler(4096)", "1004",
                                 [](const char* at, void* self) -> std::string {
                                     std::int32_t (*fn)(void*, void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self, sentinel(0)));
                                 }});
        entry.methods.push_back(
            {5, "registerTimer(4096,1099511627777)", "1005",
             [](const char* at, void* self) -> std::string {
                 // The interval is declared as uint64. The value 2^40 + 1 does not fit in 32 bits,
                 // so a narrower type here or in the interface would lose its upper part.
                 std::int32_t (*fn)(void*, void*, std::uint64_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), std::uint64_t{1099511627777ULL}));
             }});
        // Removing a timer takes the handler alone, with no interval. The shape equals that of
        // slot 4, and 1006 against 1004 separates the two.
        entry.methods.push_back(
            {6, "unregisterTimer(4096)", "1006", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0)));
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingITimerHandler>();
        // 4 slots. The entry is built like the others even though its own method has no result,
        // because the three base methods still return numbers to compare.
        InterfaceSlots entry{"ITimerHandler", 4, static_cast<ITimerHandler*>(object.get()), object,
                             &object->log,    {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "onTimer()", "void", [](const char* at, void* self) -> std::string {
                 // Neither an argument beyond self nor a result, the barest raw type in this list.
                 // self must still be right, since the recorder writes its log through it.
                 void (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 fn(self);
                 return "void";
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIEventHandler>();
        // 4 slots again, but with an argument to check. Together with the timer handler it covers
        // a void method both with and without a parameter.
        InterfaceSlots entry{"IEventHandler", 4, static_cast<IEventHandler*>(object.get()), object,
                             &object->log,    {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {3, "onFDIsSet(-100)", "void", [](const char* at, void* self) -> std::string {
                 // The descriptor travels as an int32 at position 0, so it is -100 here and -101
                 // in registerEventHandler. There is no result, and the returned text "void" is a
                 // constant.
                 void (*fn)(void*, std::int32_t) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 fn(self, std::int32_t{-100});
                 return "void";
             }});
        all.push_back(std::move(entry));
    }
    {
        auto object = std::make_shared<RecordingIProcessContextRequirements>();
        // The last of the 30 entries. It has one method of its own and is added in the same way,
        // so the order of the blocks matters to nobody: the slot test looks entries up by name.
        InterfaceSlots entry{"IProcessContextRequirements",
                             4,
                             static_cast<IProcessContextRequirements*>(object.get()),
                             object,
                             &object->log,
                             {}};
        entry.methods.push_back(
            {0, "queryInterface(4096,4112)", "1000", [](const char* at, void* self) -> std::string {
                 std::int32_t (*fn)(void*, void*, void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self, sentinel(0), sentinel(1)));
             }});
        entry.methods.push_back(
            {1, "addRef()", "2147483649", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back(
            {2, "release()", "2147483650", [](const char* at, void* self) -> std::string {
                 std::uint32_t (*fn)(void*) = nullptr;
                 std::memcpy(&fn, at, sizeof fn);
                 return fmt::format("{}", fn(self));
             }});
        entry.methods.push_back({3, "getProcessContextRequirements()", "2147483651",
                                 [](const char* at, void* self) -> std::string {
                                     // The result is a uint32 and the raw type has to say so.
                                     // 2147483651 is 0x80000003, whose set top bit would make an
                                     // int32 negative.
                                     std::uint32_t (*fn)(void*) = nullptr;
                                     std::memcpy(&fn, at, sizeof fn);
                                     return fmt::format("{}", fn(self));
                                 }});
        all.push_back(std::move(entry));
    }
    // The list goes out with its entries sharing ownership of the recorders. They stay alive as
    // long as the caller keeps the entries, so the interface and log pointers must not be used
    // after those are gone.
    return all;
}

}  // namespace vst3::slot_test
