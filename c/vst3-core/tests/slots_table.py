# Writes slots_table.cpp, the recording objects and raw-table calls of the
# slot test, from a transcription of the slot lists of the VST3 ABI facts:
#   python3 slots_table.py slots_table.cpp && clang-format -i slots_table.cpp
# Each method: (slot, name, result, [(C++ parameter type, register kind)]).
import sys

P = 'ptr'
IFACES = {}
ORDER = []
def iface(name, base, methods):
    IFACES[name] = (base, methods)
    ORDER.append(name)

iface('FUnknown', None, [
    (0, 'queryInterface', 'tresult', [('const TUID', P), ('void**', P)]),
    (1, 'addRef', 'uint32', []),
    (2, 'release', 'uint32', []),
])
iface('IPluginBase', 'FUnknown', [
    (3, 'initialize', 'tresult', [('FUnknown*', P)]),
    (4, 'terminate', 'tresult', []),
])
iface('IPluginFactory', 'FUnknown', [
    (3, 'getFactoryInfo', 'tresult', [('PFactoryInfo*', P)]),
    (4, 'countClasses', 'int32', []),
    (5, 'getClassInfo', 'tresult', [('int32', 'i32'), ('PClassInfo*', P)]),
    (6, 'createInstance', 'tresult', [('FIDString', P), ('FIDString', P), ('void**', P)]),
])
iface('IPluginFactory2', 'IPluginFactory', [
    (7, 'getClassInfo2', 'tresult', [('int32', 'i32'), ('PClassInfo2*', P)]),
])
iface('IPluginFactory3', 'IPluginFactory2', [
    (8, 'getClassInfoUnicode', 'tresult', [('int32', 'i32'), ('PClassInfoW*', P)]),
    (9, 'setHostContext', 'tresult', [('FUnknown*', P)]),
])
iface('IComponent', 'IPluginBase', [
    (5, 'getControllerClassId', 'tresult', [('TUID', P)]),
    (6, 'setIoMode', 'tresult', [('IoMode', 'i32')]),
    (7, 'getBusCount', 'int32', [('MediaType', 'i32'), ('BusDirection', 'i32')]),
    (8, 'getBusInfo', 'tresult', [('MediaType', 'i32'), ('BusDirection', 'i32'), ('int32', 'i32'), ('BusInfo*', P)]),
    (9, 'getRoutingInfo', 'tresult', [('RoutingInfo*', P), ('RoutingInfo*', P)]),
    (10, 'activateBus', 'tresult', [('MediaType', 'i32'), ('BusDirection', 'i32'), ('int32', 'i32'), ('TBool', 'u8')]),
    (11, 'setActive', 'tresult', [('TBool', 'u8')]),
    (12, 'setState', 'tresult', [('IBStream*', P)]),
    (13, 'getState', 'tresult', [('IBStream*', P)]),
])
iface('IAudioProcessor', 'FUnknown', [
    (3, 'setBusArrangements', 'tresult', [('SpeakerArrangement*', P), ('int32', 'i32'), ('SpeakerArrangement*', P), ('int32', 'i32')]),
    (4, 'getBusArrangement', 'tresult', [('BusDirection', 'i32'), ('int32', 'i32'), ('SpeakerArrangement*', P)]),
    (5, 'canProcessSampleSize', 'tresult', [('int32', 'i32')]),
    (6, 'getLatencySamples', 'uint32', []),
    (7, 'setupProcessing', 'tresult', [('ProcessSetup*', P)]),
    (8, 'setProcessing', 'tresult', [('TBool', 'u8')]),
    (9, 'process', 'tresult', [('ProcessData*', P)]),
    (10, 'getTailSamples', 'uint32', []),
])
iface('IEditController', 'IPluginBase', [
    (5, 'setComponentState', 'tresult', [('IBStream*', P)]),
    (6, 'setState', 'tresult', [('IBStream*', P)]),
    (7, 'getState', 'tresult', [('IBStream*', P)]),
    (8, 'getParameterCount', 'int32', []),
    (9, 'getParameterInfo', 'tresult', [('int32', 'i32'), ('ParameterInfo*', P)]),
    (10, 'getParamStringByValue', 'tresult', [('ParamID', 'u32'), ('ParamValue', 'f64'), ('TChar*', P)]),
    (11, 'getParamValueByString', 'tresult', [('ParamID', 'u32'), ('TChar*', P), ('ParamValue*', P)]),
    (12, 'normalizedParamToPlain', 'double', [('ParamID', 'u32'), ('ParamValue', 'f64')]),
    (13, 'plainParamToNormalized', 'double', [('ParamID', 'u32'), ('ParamValue', 'f64')]),
    (14, 'getParamNormalized', 'double', [('ParamID', 'u32')]),
    (15, 'setParamNormalized', 'tresult', [('ParamID', 'u32'), ('ParamValue', 'f64')]),
    (16, 'setComponentHandler', 'tresult', [('IComponentHandler*', P)]),
    (17, 'createView', 'IPlugView*', [('FIDString', P)]),
])
iface('IEditController2', 'FUnknown', [
    (3, 'setKnobMode', 'tresult', [('KnobMode', 'i32')]),
    (4, 'openHelp', 'tresult', [('TBool', 'u8')]),
    (5, 'openAboutBox', 'tresult', [('TBool', 'u8')]),
])
iface('IConnectionPoint', 'FUnknown', [
    (3, 'connect', 'tresult', [('IConnectionPoint*', P)]),
    (4, 'disconnect', 'tresult', [('IConnectionPoint*', P)]),
    (5, 'notify', 'tresult', [('IMessage*', P)]),
])
iface('IUnitInfo', 'FUnknown', [
    (3, 'getUnitCount', 'int32', []),
    (4, 'getUnitInfo', 'tresult', [('int32', 'i32'), ('UnitInfo*', P)]),
    (5, 'getProgramListCount', 'int32', []),
    (6, 'getProgramListInfo', 'tresult', [('int32', 'i32'), ('ProgramListInfo*', P)]),
    (7, 'getProgramName', 'tresult', [('ProgramListID', 'i32'), ('int32', 'i32'), ('String128', P)]),
    (8, 'getProgramInfo', 'tresult', [('ProgramListID', 'i32'), ('int32', 'i32'), ('const char8*', P), ('String128', P)]),
    (9, 'hasProgramPitchNames', 'tresult', [('ProgramListID', 'i32'), ('int32', 'i32')]),
    (10, 'getProgramPitchName', 'tresult', [('ProgramListID', 'i32'), ('int32', 'i32'), ('int16', 'i16'), ('String128', P)]),
    (11, 'getSelectedUnit', 'int32', []),
    (12, 'selectUnit', 'tresult', [('UnitID', 'i32')]),
    (13, 'getUnitByBus', 'tresult', [('MediaType', 'i32'), ('BusDirection', 'i32'), ('int32', 'i32'), ('int32', 'i32'), ('UnitID*', P)]),
    (14, 'setUnitProgramData', 'tresult', [('int32', 'i32'), ('int32', 'i32'), ('IBStream*', P)]),
])
iface('IProgramListData', 'FUnknown', [
    (3, 'programDataSupported', 'tresult', [('ProgramListID', 'i32')]),
    (4, 'getProgramData', 'tresult', [('ProgramListID', 'i32'), ('int32', 'i32'), ('IBStream*', P)]),
    (5, 'setProgramData', 'tresult', [('ProgramListID', 'i32'), ('int32', 'i32'), ('IBStream*', P)]),
])
iface('IMidiMapping', 'FUnknown', [
    (3, 'getMidiControllerAssignment', 'tresult', [('int32', 'i32'), ('int16', 'i16'), ('CtrlNumber', 'i16'), ('ParamID*', P)]),
])
iface('IMidiMapping2', 'FUnknown', [
    (3, 'getNumMidi2ControllerAssignments', 'uint32', [('BusDirection', 'i32')]),
    (4, 'getMidi2ControllerAssignments', 'tresult', [('BusDirection', 'i32'), ('const Midi2ControllerParamIDAssignmentList*', P)]),
    (5, 'getNumMidi1ControllerAssignments', 'uint32', [('BusDirection', 'i32')]),
    (6, 'getMidi1ControllerAssignments', 'tresult', [('BusDirection', 'i32'), ('const Midi1ControllerParamIDAssignmentList*', P)]),
])
iface('IHostApplication', 'FUnknown', [
    (3, 'getName', 'tresult', [('String128', P)]),
    (4, 'createInstance', 'tresult', [('TUID', P), ('TUID', P), ('void**', P)]),
])
iface('IPlugInterfaceSupport', 'FUnknown', [
    (3, 'isPlugInterfaceSupported', 'tresult', [('const TUID', P)]),
])
iface('IComponentHandler', 'FUnknown', [
    (3, 'beginEdit', 'tresult', [('ParamID', 'u32')]),
    (4, 'performEdit', 'tresult', [('ParamID', 'u32'), ('ParamValue', 'f64')]),
    (5, 'endEdit', 'tresult', [('ParamID', 'u32')]),
    (6, 'restartComponent', 'tresult', [('int32', 'i32')]),
])
iface('IMessage', 'FUnknown', [
    (3, 'getMessageID', 'FIDString', []),
    (4, 'setMessageID', 'void', [('FIDString', P)]),
    (5, 'getAttributes', 'IAttributeList*', []),
])
iface('IAttributeList', 'FUnknown', [
    (3, 'setInt', 'tresult', [('AttrID', P), ('int64', 'i64')]),
    (4, 'getInt', 'tresult', [('AttrID', P), ('int64*', P)]),
    (5, 'setFloat', 'tresult', [('AttrID', P), ('double', 'f64')]),
    (6, 'getFloat', 'tresult', [('AttrID', P), ('double*', P)]),
    (7, 'setString', 'tresult', [('AttrID', P), ('const TChar*', P)]),
    (8, 'getString', 'tresult', [('AttrID', P), ('TChar*', P), ('uint32', 'u32')]),
    (9, 'setBinary', 'tresult', [('AttrID', P), ('const void*', P), ('uint32', 'u32')]),
    (10, 'getBinary', 'tresult', [('AttrID', P), ('const void**', P), ('uint32*', P)]),
])
iface('IBStream', 'FUnknown', [
    (3, 'read', 'tresult', [('void*', P), ('int32', 'i32'), ('int32*', P)]),
    (4, 'write', 'tresult', [('void*', P), ('int32', 'i32'), ('int32*', P)]),
    (5, 'seek', 'tresult', [('int64', 'i64'), ('int32', 'i32'), ('int64*', P)]),
    (6, 'tell', 'tresult', [('int64*', P)]),
])
iface('IParamValueQueue', 'FUnknown', [
    (3, 'getParameterId', 'uint32', []),
    (4, 'getPointCount', 'int32', []),
    (5, 'getPoint', 'tresult', [('int32', 'i32'), ('int32*', P), ('ParamValue*', P)]),
    (6, 'addPoint', 'tresult', [('int32', 'i32'), ('ParamValue', 'f64'), ('int32*', P)]),
])
iface('IParameterChanges', 'FUnknown', [
    (3, 'getParameterCount', 'int32', []),
    (4, 'getParameterData', 'IParamValueQueue*', [('int32', 'i32')]),
    (5, 'addParameterData', 'IParamValueQueue*', [('const ParamID*', P), ('int32*', P)]),
])
iface('IEventList', 'FUnknown', [
    (3, 'getEventCount', 'int32', []),
    (4, 'getEvent', 'tresult', [('int32', 'i32'), ('Event*', P)]),
    (5, 'addEvent', 'tresult', [('Event*', P)]),
])
iface('IPlugView', 'FUnknown', [
    (3, 'isPlatformTypeSupported', 'tresult', [('FIDString', P)]),
    (4, 'attached', 'tresult', [('void*', P), ('FIDString', P)]),
    (5, 'removed', 'tresult', []),
    (6, 'onWheel', 'tresult', [('float', 'f32')]),
    (7, 'onKeyDown', 'tresult', [('char16', 'c16'), ('int16', 'i16'), ('int16', 'i16')]),
    (8, 'onKeyUp', 'tresult', [('char16', 'c16'), ('int16', 'i16'), ('int16', 'i16')]),
    (9, 'getSize', 'tresult', [('ViewRect*', P)]),
    (10, 'onSize', 'tresult', [('ViewRect*', P)]),
    (11, 'onFocus', 'tresult', [('TBool', 'u8')]),
    (12, 'setFrame', 'tresult', [('IPlugFrame*', P)]),
    (13, 'canResize', 'tresult', []),
    (14, 'checkSizeConstraint', 'tresult', [('ViewRect*', P)]),
])
iface('IPlugFrame', 'FUnknown', [
    (3, 'resizeView', 'tresult', [('IPlugView*', P), ('ViewRect*', P)]),
])
iface('IPlugViewContentScaleSupport', 'FUnknown', [
    (3, 'setContentScaleFactor', 'tresult', [('float', 'f32')]),
])
iface('IRunLoop', 'FUnknown', [
    (3, 'registerEventHandler', 'tresult', [('IEventHandler*', P), ('FileDescriptor', 'i32')]),
    (4, 'unregisterEventHandler', 'tresult', [('IEventHandler*', P)]),
    (5, 'registerTimer', 'tresult', [('ITimerHandler*', P), ('TimerInterval', 'u64')]),
    (6, 'unregisterTimer', 'tresult', [('ITimerHandler*', P)]),
])
iface('ITimerHandler', 'FUnknown', [
    (3, 'onTimer', 'void', []),
])
iface('IEventHandler', 'FUnknown', [
    (3, 'onFDIsSet', 'void', [('FileDescriptor', 'i32')]),
])
iface('IProcessContextRequirements', 'FUnknown', [
    (3, 'getProcessContextRequirements', 'uint32', []),
])

assert len(ORDER) == 30

ABI = {'i32': 'std::int32_t', 'u32': 'std::uint32_t', 'i16': 'std::int16_t', 'u8': 'std::uint8_t',
       'c16': 'char16_t', 'i64': 'std::int64_t', 'u64': 'std::uint64_t', 'f32': 'float',
       'f64': 'double', P: 'void*'}

def value(kind, idx):
    """(C++ literal for the raw call, expected text)"""
    if kind == 'i32': v = -(100 + idx); return (f'std::int32_t{{{v}}}', str(v))
    if kind == 'u32': v = 0xFFFF0000 + idx; return (f'std::uint32_t{{{v}u}}', str(v))
    if kind == 'i16': v = -(20 + idx); return (f'std::int16_t{{{v}}}', str(v))
    if kind == 'u8': v = 200 + idx; return (f'std::uint8_t{{{v}}}', str(v))
    if kind == 'c16': v = 0x4E00 + idx; return (f'char16_t{{{v}}}', str(v))
    if kind == 'i64': v = -(1 << 40) - idx; return (f'std::int64_t{{{v}LL}}', str(v))
    if kind == 'u64': v = (1 << 40) + idx; return (f'std::uint64_t{{{v}ULL}}', str(v))
    if kind == 'f32': v = 0.5 + idx; return (f'{v}f', repr(v))
    if kind == 'f64': v = 0.25 + idx; return (f'{v}', repr(v))
    if kind == P: v = 0x1000 + 16 * idx; return (f'sentinel({idx})', str(v))
    raise ValueError(kind)

def ret_info(ret, slot):
    """(raw C++ type, recorder return expr, expected text)"""
    if ret == 'tresult': return ('std::int32_t', f'{1000 + slot}', str(1000 + slot))
    if ret == 'int32': return ('std::int32_t', f'{-(3000 + slot)}', str(-(3000 + slot)))
    if ret == 'uint32': return ('std::uint32_t', f'{0x80000000 + slot}u', str(0x80000000 + slot))
    if ret == 'double': return ('double', f'{slot}.75', f'{slot}.75')
    if ret == 'void': return ('void', None, 'void')
    # pointers
    return ('void*', f'reinterpret_cast<{ret}>(std::uintptr_t{{{0x9000 + slot}}})', str(0x9000 + slot))

def fmt_arg(cpp, kind, name):
    if kind == P: return f'reinterpret_cast<std::uintptr_t>({name})'
    if kind in ('u8', 'c16'): return f'static_cast<unsigned>({name})'
    return name

def full(name):
    base, methods = IFACES[name]
    return (full(base) if base else []) + methods

out = []
w = out.append
w('// Generated from the slot lists of the VST3 ABI; every method of every')
w('// interface is called through its raw table entry at 8 x slot bytes.')
w('#include "slots_table.hpp"')
w('')
w('#include <fmt/format.h>')
w('')
w('#include <cstring>')
w('')
w('namespace vst3::slot_test {')
w('namespace {')
w('')
w('void* sentinel(int index) { return reinterpret_cast<void*>(std::uintptr_t{0x1000} + 16 * static_cast<unsigned>(index)); }')
w('')
for name in ORDER:
    ms = full(name)
    w(f'class Recording{name} final : public {name} {{')
    w('public:')
    w('    std::string log;')
    for (slot, m, ret, params) in ms:
        rt = ret if ret not in ('tresult', 'int32', 'uint32', 'double', 'void') else ret
        if m == 'queryInterface': decl_params = 'const TUID p0, void** p1'
        else: decl_params = ', '.join(f'{t} p{i}' for i, (t, k) in enumerate(params))
        w(f'    {rt} {m}({decl_params}) override {{')
        args = ', '.join(fmt_arg(t, k, f'p{i}') for i, (t, k) in enumerate(params))
        fmtstr = ','.join('{}' for _ in params)
        if params:
            w(f'        log = fmt::format("{m}({fmtstr})", {args});')
        else:
            w(f'        log = "{m}()";')
        raw, expr, _ = ret_info(ret, slot)
        if expr is not None:
            w(f'        return {expr};')
        w('    }')
    w('};')
    w('')
w('}  // namespace')
w('')
w('std::vector<InterfaceSlots> all_interface_slots() {')
w('    std::vector<InterfaceSlots> all;')
for name in ORDER:
    ms = full(name)
    w('    {')
    w(f'        auto object = std::make_shared<Recording{name}>();')
    w(f'        InterfaceSlots entry{{"{name}", {len(ms)}, static_cast<{name}*>(object.get()), object, &object->log, {{}}}};')
    for (slot, m, ret, params) in ms:
        raw, _, rexp = ret_info(ret, slot)
        ptypes = ''.join(', ' + ABI[k] for (t, k) in params)
        vals = [value(k, i) for i, (t, k) in enumerate(params)]
        callargs = ''.join(', ' + v[0] for v in vals)
        expected = f'{m}(' + ','.join(v[1] for v in vals) + ')'
        w(f'        entry.methods.push_back({{{slot}, "{expected}", "{rexp}", [](const char* at, void* self) -> std::string {{')
        w(f'            {raw} (*fn)(void*{ptypes}) = nullptr;')
        w('            std::memcpy(&fn, at, sizeof fn);')
        if raw == 'void':
            w(f'            fn(self{callargs});')
            w('            return "void";')
        elif raw == 'void*':
            w(f'            return std::to_string(reinterpret_cast<std::uintptr_t>(fn(self{callargs})));')
        else:
            w(f'            return fmt::format("{{}}", fn(self{callargs}));')
        w('        }});')
    w('        all.push_back(std::move(entry));')
    w('    }')
w('    return all;')
w('}')
w('')
w('}  // namespace vst3::slot_test')
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
