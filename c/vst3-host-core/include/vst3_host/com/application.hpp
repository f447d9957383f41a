#pragma once
// The host objects a hosted plug-in talks back to, apart from the frames and
// the processing conduits: the host application with its interface-support
// query and message factory, the component handler with its edit queue, and
// messages with their attribute lists.
//
// Every interface method may be called by the plug-in from any thread. Each
// object is created with one reference (the creator's) and frees itself at
// its last release.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vst3/abi/factory.hpp"
#include "vst3/abi/processor.hpp"
#include "vst3/abi/stream.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"

namespace vst3_host {

class HostApplication final
    : public vst3::Object<HostApplication, vst3::IHostApplication, vst3::IPlugInterfaceSupport> {
  public:
    static HostApplication* create(std::string host_name);

    // The name, at most 127 UTF-16 units, always followed by a zero.
    vst3::tresult getName(vst3::String128 name) noexcept override;
    // Makes messages only (IMessage as class ID, FUnknown or IMessage as
    // interface); attribute lists come with their message.
    vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) noexcept override;
    vst3::tresult isPlugInterfaceSupported(const vst3::TUID iid) noexcept override;

    const std::string& host_name() const noexcept { return name_; }

  private:
    friend class vst3::Object<HostApplication, vst3::IHostApplication, vst3::IPlugInterfaceSupport>;
    explicit HostApplication(std::string host_name) : name_(std::move(host_name)) {}
    ~HostApplication() = default;

    const std::string name_;
};

// One edit performed by the plug-in's controller, as queued and as drained.
struct ParameterEdit {
    double value = 0.0;  // normalized, already clamped to 0..1
    vst3::ParamID id = 0;
    std::int32_t sample_offset = 0;  // always 0: edits land at a chunk's start

    bool operator==(const ParameterEdit&) const = default;
};

inline constexpr std::size_t kEditQueueInitialRoom = 64;
inline constexpr std::size_t kEditQueueLimit = 4096;

class HostComponentHandler final
    : public vst3::Object<HostComponentHandler, vst3::IComponentHandler> {
  public:
    static HostComponentHandler* create();

    vst3::tresult beginEdit(vst3::ParamID id) noexcept override;
    // Queues the edit (a full queue drops it silently); kResultOk unless the
    // value is not finite.
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) noexcept override;
    vst3::tresult endEdit(vst3::ParamID id) noexcept override;
    // Counts and remembers the request; never calls the plug-in back.
    vst3::tresult restartComponent(vst3::int32 flags) noexcept override;

    // Audio side. Never waits and never allocates: when the queue's lock is
    // busy or poisoned, or `buffer` has no room left below its capacity,
    // nothing moves. Otherwise the oldest queued edits move to the end of
    // `buffer`, as many as fit; the rest stay queued in order. Returns the
    // number moved.
    std::size_t drain(std::vector<ParameterEdit>& buffer) noexcept;

    // Change counters; each wraps at 2^32.
    std::uint32_t parameter_values_counter() const noexcept {
        return parameter_values_.load(std::memory_order_acquire);
    }
    std::uint32_t io_layout_counter() const noexcept {
        return io_layout_.load(std::memory_order_acquire);
    }
    std::uint32_t controller_mapping_counter() const noexcept {
        return controller_mapping_.load(std::memory_order_acquire);
    }
    // Called when processing is prepared again, so that a prepared MIDI
    // controller mapping has to be prepared again too.
    void bump_controller_mapping() noexcept {
        controller_mapping_.fetch_add(1, std::memory_order_acq_rel);
    }
    // Every restart flag the plug-in has asked for, ORed together.
    vst3::int32 pending_restart_flags() const noexcept {
        return restart_flags_.load(std::memory_order_acquire);
    }
    // Forgets the given restart flags; the others stay pending.
    void clear_restart_flags(vst3::int32 flags) noexcept {
        restart_flags_.fetch_and(~flags, std::memory_order_acq_rel);
    }

    // Marks the queue's state as broken, as a failure inside its lock does.
    void poison_state() noexcept;

  private:
    friend class vst3::Object<HostComponentHandler, vst3::IComponentHandler>;
    HostComponentHandler();
    ~HostComponentHandler() = default;

    vst3::PoisonMutex mutex_;
    std::vector<ParameterEdit> queue_;  // oldest first
    std::atomic<std::uint32_t> parameter_values_{0};
    std::atomic<std::uint32_t> io_layout_{0};
    std::atomic<std::uint32_t> controller_mapping_{0};
    std::atomic<vst3::int32> restart_flags_{0};
};

inline constexpr std::size_t kMaxAttributeStringUnits = 65535;
inline constexpr std::size_t kMaxAttributeBinaryBytes = 16777216;

class HostAttributeList final : public vst3::Object<HostAttributeList, vst3::IAttributeList> {
  public:
    static HostAttributeList* create();

    vst3::tresult setInt(vst3::AttrID id, vst3::int64 value) noexcept override;
    vst3::tresult getInt(vst3::AttrID id, vst3::int64* value) noexcept override;
    vst3::tresult setFloat(vst3::AttrID id, double value) noexcept override;
    vst3::tresult getFloat(vst3::AttrID id, double* value) noexcept override;
    vst3::tresult setString(vst3::AttrID id, const vst3::TChar* text) noexcept override;
    vst3::tresult getString(vst3::AttrID id, vst3::TChar* text,
                            vst3::uint32 size_in_bytes) noexcept override;
    // A replaced block stays allocated until the list dies, so a pointer that
    // getBinary handed out stays readable.
    vst3::tresult setBinary(vst3::AttrID id, const void* data,
                            vst3::uint32 size_in_bytes) noexcept override;
    vst3::tresult getBinary(vst3::AttrID id, const void** data,
                            vst3::uint32* size_in_bytes) noexcept override;

    void poison_state() noexcept;

  private:
    friend class vst3::Object<HostAttributeList, vst3::IAttributeList>;
    HostAttributeList() = default;
    ~HostAttributeList() = default;

    template <typename F>
    vst3::tresult with_state(vst3::AttrID id, F&& body) noexcept;

    using Bytes = std::vector<unsigned char>;
    vst3::PoisonMutex mutex_;
    std::map<std::string, vst3::int64, std::less<>> ints_;
    std::map<std::string, double, std::less<>> floats_;
    std::map<std::string, std::u16string, std::less<>> strings_;
    std::map<std::string, Bytes, std::less<>> binaries_;
    std::vector<Bytes> replaced_binaries_;
};

class HostMessage final : public vst3::Object<HostMessage, vst3::IMessage> {
  public:
    // A message with an empty ID and a new, empty attribute list.
    static HostMessage* create();

    // The text stays valid for the message's life, also after a later
    // setMessageID.
    vst3::FIDString getMessageID() noexcept override;
    void setMessageID(vst3::FIDString id) noexcept override;
    // The message's own list; no reference is added.
    vst3::IAttributeList* getAttributes() noexcept override;

    void poison_state() noexcept;

  private:
    friend class vst3::Object<HostMessage, vst3::IMessage>;
    explicit HostMessage(HostAttributeList* attributes);
    ~HostMessage();

    vst3::PoisonMutex mutex_;
    std::unique_ptr<std::string> id_;
    std::vector<std::unique_ptr<std::string>> replaced_ids_;
    HostAttributeList* const attributes_;  // one reference, ours
};

}  // namespace vst3_host
