#pragma once
// The root interface. Interfaces are classes of pure virtual methods with no
// data and no virtual destructor, so that a pointer to one is a pointer to a
// method table whose slots follow the declaration order.
//
// Each interface names its identifier (`iid`) and the interface whose slots
// come first (`Base`).
#include "vst3/abi/types.hpp"

namespace vst3 {

class FUnknown {
  public:
    static constexpr Uid iid = uid_from_words(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

    virtual tresult queryInterface(const TUID queried, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

class IPluginBase : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

}  // namespace vst3
