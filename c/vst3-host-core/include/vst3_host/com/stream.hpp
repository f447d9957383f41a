#pragma once
// The host's memory stream, through which a plug-in writes and reads its
// state, and the state blobs: how the host reads them from a live instance,
// packs them as Base64 texts for the performance document, and checks,
// decodes and restores them into a new instance.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vst3/abi/processor.hpp"
#include "vst3/abi/stream.hpp"
#include "vst3/com/mutex.hpp"
#include "vst3/com/object.hpp"
#include "vst3_host/error.hpp"

namespace vst3_host {

using StateBytes = std::vector<std::uint8_t>;

// Neither a stream's size nor its position can pass 128 MiB.
inline constexpr std::int64_t kStreamCapacity = 134'217'728;
// The Base64 length of kStreamCapacity bytes; longer state texts are refused
// before decoding.
inline constexpr std::size_t kStateTextLimit = 178'956'972;

// A growable byte buffer with a 64-bit position, answering IBStream. Every
// method takes the stream's lock (a plug-in may hand the stream to another
// thread during its call); a poisoned lock answers kResultFalse. A seek past
// the end is allowed and a later write fills the gap with zeros.
class HostStream final : public vst3::Object<HostStream, vst3::IBStream> {
  public:
    // A new stream with one reference (the caller's), position 0: empty, or
    // holding a copy of `bytes`.
    static HostStream* create();
    static HostStream* create(std::span<const std::uint8_t> bytes);

    vst3::tresult read(void* buffer, vst3::int32 count, vst3::int32* read) noexcept override;
    vst3::tresult write(void* buffer, vst3::int32 count, vst3::int32* written) noexcept override;
    vst3::tresult seek(vst3::int64 offset, vst3::int32 mode,
                       vst3::int64* position) noexcept override;
    vst3::tresult tell(vst3::int64* position) noexcept override;

    // The whole buffer from offset 0 to the size, whatever the position,
    // moved out of the stream; empty when the lock is poisoned.
    StateBytes take_bytes();

    // The lock every method takes.
    vst3::PoisonMutex& mutex() noexcept { return mutex_; }

  private:
    friend vst3::Object<HostStream, vst3::IBStream>;
    HostStream() = default;
    explicit HostStream(StateBytes bytes) : bytes_(std::move(bytes)) {}
    ~HostStream() = default;

    vst3::PoisonMutex mutex_;
    StateBytes bytes_;           // guarded by mutex_
    std::int64_t position_ = 0;  // guarded by mutex_
};

struct StateBlobs {
    std::optional<StateBytes> component;
    std::optional<StateBytes> controller;

    bool operator==(const StateBlobs&) const = default;
};

// A plug-in's saved state as the performance document keeps it.
struct InstanceState {
    std::string uid;                // the class UID text of the descriptor
    std::string component_base64;   // standard Base64
    std::string controller_base64;  // empty when there are no controller bytes

    bool operator==(const InstanceState&) const = default;
};

// One IComponent::getState into a new stream. kNotImplemented gives no
// bytes when `missing_allowed`; any other failure is HostError 7.
std::expected<std::optional<StateBytes>, HostError> read_component_state(
    vst3::IComponent& component, bool missing_allowed);

// One IEditController::getState into a new stream; no controller or
// kNotImplemented give no bytes. Another failure is HostError 7 when
// `strict`, no bytes otherwise.
std::expected<std::optional<StateBytes>, HostError> read_controller_state(
    vst3::IEditController* controller, bool strict);

// Reads the state for saving: a component without getState saves empty
// bytes, a failing controller saves none.
std::expected<InstanceState, HostError> save_state(std::string_view uid_text,
                                                   vst3::IComponent& component,
                                                   vst3::IEditController* separate_controller);

// Reads the state for a replacement instance; both failures are errors.
std::expected<StateBlobs, HostError> capture_state_blobs(
    vst3::IComponent& component, vst3::IEditController* separate_controller);

// Checks that `state` belongs to the class `expected_uid_text` and decodes
// its texts; the component bytes are always present (maybe empty).
std::expected<StateBlobs, HostError> decode_instance_state(std::string_view expected_uid_text,
                                                           const InstanceState& state);

// Restores into a fresh instance: IComponent::setState, then
// IEditController::setComponentState when there is a controller (the
// component itself or a separate one), then IEditController::setState of a
// separate controller with its own bytes. Each call gets its own stream.
std::expected<void, HostError> restore_instance_state(const StateBlobs& blobs,
                                                      vst3::IComponent& component,
                                                      vst3::IEditController* controller,
                                                      bool separate);

InstanceState encode_instance_state(std::string_view uid_text,
                                    std::span<const std::uint8_t> component,
                                    std::optional<std::span<const std::uint8_t>> controller);

}  // namespace vst3_host
