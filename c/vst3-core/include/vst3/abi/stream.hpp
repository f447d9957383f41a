/*
 * Declares how state bytes and messages travel between host, component and controller. Connected
 * objects exchange an IMessage through notify; the receiver looks at its id and then reads typed
 * values from its attribute list. IBStream serves separately as the byte source or sink for saved
 * state.
 */
#pragma once
// Byte streams, messages and attribute lists.
#include "vst3/abi/funknown.hpp"

namespace vst3 {

class IBStream : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

    // The count is an int32, so larger data must be split into several calls. Compare numBytesRead
    // with the request, as a stream can end early.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
};

class IAttributeList : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64* value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double* value) = 0;
    // No length is passed, so the text must end with a zero unit. When reading back, a String128
    // buffer has a sizeInBytes of 256, not 128.
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes counts bytes, not UTF-16 units.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Unlike getString this hands out a pointer instead of filling a buffer, so the bytes are not
    // the caller's to change or free.
    virtual tresult getBinary(AttrID id, const void** data, uint32* sizeInBytes) = 0;
};

class IMessage : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

    // Informs one object about the other only, so traffic in both directions takes a call on each
    // side.
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

}  // namespace vst3
