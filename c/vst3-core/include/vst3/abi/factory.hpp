/*
 * Lets a host list the classes of a plug-in module and create objects from them, and lets a
 * plug-in query the host in turn. The host counts the classes, reads a record by index and passes
 * the cid found there to createInstance. Each later factory interface appends its slots after
 * those of its Base, so callers that know just the older one still find their methods in place.
 */
#pragma once
// The plug-in factory and the host application interfaces.
#include "vst3/abi/funknown.hpp"
#include "vst3/abi/structs.hpp"

namespace vst3 {

class IPluginFactory : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid each point at 16 raw bytes, not at zero-terminated text.
    virtual tresult createInstance(FIDString cid, FIDString iid_bytes, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
  public:
    using Base = IPluginFactory;
    // The first word contains a zero byte, so string functions would cut this identifier short.
    // Compare all 16 bytes.
    static constexpr Uid iid = uid_from_words(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
  public:
    using Base = IPluginFactory2;
    static constexpr Uid iid = uid_from_words(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
};

class IHostApplication : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

    // An array parameter decays to a pointer: sizeof(name) inside an implementation is 8, not the
    // 256 bytes of a String128.
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid_bytes, void** obj) = 0;
};

class IPlugInterfaceSupport : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);

    virtual tresult isPlugInterfaceSupported(const TUID queried) = 0;
};

}  // namespace vst3
