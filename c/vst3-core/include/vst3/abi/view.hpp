/*
 * Abstract method tables through which an editor view, the frame around it and a run loop call
 * each other across a binary boundary. A view receives its frame through setFrame and hands itself
 * back in resizeView; timer and descriptor handlers are registered with the run loop and called
 * back from it. Each interface names its parent as Base and carries an iid, the two things the
 * query code of the object kit walks. The declaration order of the virtual methods fixes their
 * table slots, so inserting or reordering one breaks modules already built.
 */
#pragma once
// Editor views, their frame and the Linux run loop.
#include "vst3/abi/funknown.hpp"
#include "vst3/abi/structs.hpp"

namespace vst3 {

// Declared early because view and frame name each other in their signatures.
class IPlugFrame;

class IPlugView : public FUnknown {
  public:
    using Base = FUnknown;
    // Stored most significant byte first: 0x5BC32507 becomes the bytes 5B C3 25 07.
    static constexpr Uid iid = uid_from_words(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // For "X11EmbedWindowID" the pointer value itself is the window ID.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    // Yes is kResultTrue, which is 0, so compare with it instead of testing the result as a
    // boolean.
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

    virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;
};

class ITimerHandler : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

    virtual void onTimer() = 0;
};

class IEventHandler : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

    virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class IRunLoop : public FUnknown {
  public:
    using Base = FUnknown;
    static constexpr Uid iid = uid_from_words(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes the handler alone, so a call cannot single out one of several descriptors.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

}  // namespace vst3
