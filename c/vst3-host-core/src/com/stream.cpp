/*
 * Moves plug-in state between the plug-in's stream calls and a base64 text form. HostStream is a
 * growing byte buffer with a position, bounded by kStreamCapacity, which a component or controller
 * reads from or writes to. Saving runs getState into a fresh stream, takes the bytes out and
 * encodes them. Restoring checks and decodes the text into StateBlobs, then feeds the component
 * first and the controller afterwards.
 */
#include "vst3_host/com/stream.hpp"

#include <algorithm>
#include <cstring>

#include "base/base64.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3_host/model/descriptor.hpp"

namespace vst3_host {

using vst3::int32;
using vst3::int64;
using vst3::tresult;

HostStream* HostStream::create() {
    return new HostStream();
}

HostStream* HostStream::create(std::span<const std::uint8_t> bytes) {
    return new HostStream(StateBytes(bytes.begin(), bytes.end()));
}

// A short read is a success: with 10 bytes, position 8 and a count of 5, it copies 2 bytes, moves
// to 10 and reports 2. At or past the end it reports 0.
tresult HostStream::read(void* buffer, int32 count, int32* read) noexcept {
    return vst3::guarded(vst3::kInternalError, [&]() -> tresult {
        const auto guard = mutex_.lock();
        if (!guard) {
            return vst3::kResultFalse;
        }
        if (buffer == nullptr || count < 0) {
            return vst3::kInvalidArgument;
        }
        const auto size = static_cast<int64>(bytes_.size());
        // A seek may have put the position beyond the last byte, so the difference is taken only
        // when it is positive.
        const int64 available = position_ < size ? size - position_ : 0;
        const auto n = static_cast<int32>(std::min<int64>(count, available));
        if (n > 0) {
            std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
        }
        position_ += n;
        if (read != nullptr) {
            *read = n;
        }
        return vst3::kResultOk;
    });
}

// Writes all of the bytes or none. Data is overwritten from the position on and the buffer grows
// only when the end is passed. With 4 bytes stored and the position at 6, writing 2 bytes makes
// the size 8, and bytes 4 and 5 are zero.
tresult HostStream::write(void* buffer, int32 count, int32* written) noexcept {
    return vst3::guarded(vst3::kInternalError, [&]() -> tresult {
        const auto guard = mutex_.lock();
        if (!guard) {
            return vst3::kResultFalse;
        }
        if (buffer == nullptr || count < 0) {
            return vst3::kInvalidArgument;
        }
        // Returning early means that an empty write past the end does not grow the buffer.
        if (count == 0) {
            if (written != nullptr) {
                *written = 0;
            }
            return vst3::kResultOk;
        }
        // The position never passes the capacity, so this sum cannot overflow.
        const int64 end = position_ + count;
        if (end > kStreamCapacity) {
            return vst3::kOutOfMemory;
        }
        if (end > static_cast<int64>(bytes_.size())) {
            try {
                // Caught here so that a failed allocation is reported as kOutOfMemory and not as
                // the outer call's kInternalError. The stored bytes and the position are unchanged
                // in that case.
                bytes_.resize(static_cast<std::size_t>(end));  // a gap reads as zeros
            } catch (...) {
                return vst3::kOutOfMemory;
            }
        }
        std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ = end;
        if (written != nullptr) {
            *written = count;
        }
        return vst3::kResultOk;
    });
}

// Moves the position without touching the bytes, so it may land beyond the end; only a later write
// fills the gap. With 10 bytes, an offset of -4 from the end gives 6. A refused seek leaves the
// position where it was.
tresult HostStream::seek(int64 offset, int32 mode, int64* position) noexcept {
    return vst3::guarded(vst3::kInternalError, [&]() -> tresult {
        const auto guard = mutex_.lock();
        if (!guard) {
            return vst3::kResultFalse;
        }
        int64 from = 0;
        switch (mode) {
            case vst3::SeekModes::kIBSeekSet:
                from = 0;
                break;
            case vst3::SeekModes::kIBSeekCur:
                from = position_;
                break;
            case vst3::SeekModes::kIBSeekEnd:
                from = static_cast<int64>(bytes_.size());
                break;
            default:
                return vst3::kInvalidArgument;
        }
        int64 target = 0;
        if (__builtin_add_overflow(from, offset, &target) || target < 0) {
            return vst3::kInvalidArgument;
        }
        // This bound is what write relies on when it adds the count to the position. A target
        // exactly at the capacity is allowed.
        if (target > kStreamCapacity) {
            return vst3::kOutOfMemory;
        }
        position_ = target;
        if (position != nullptr) {
            *position = target;
        }
        return vst3::kResultOk;
    });
}

tresult HostStream::tell(int64* position) noexcept {
    return vst3::guarded(vst3::kInternalError, [&]() -> tresult {
        const auto guard = mutex_.lock();
        if (!guard) {
            return vst3::kResultFalse;
        }
        if (position == nullptr) {
            return vst3::kInvalidArgument;
        }
        *position = position_;
        return vst3::kResultOk;
    });
}

// Moves the bytes out and leaves the buffer empty, but the position is not set back. A failed lock
// also gives empty bytes.
StateBytes HostStream::take_bytes() {
    const auto guard = mutex_.lock();
    if (!guard) {
        return {};
    }
    return std::exchange(bytes_, StateBytes{});
}

namespace {

// Holds the creator's reference of a stream until the plug-in call is over.
class StreamRef {
  public:
    explicit StreamRef(HostStream* stream) : stream_(stream) {}
    ~StreamRef() { stream_->release(); }
    // A copy would release the same reference a second time.
    StreamRef(const StreamRef&) = delete;
    StreamRef& operator=(const StreamRef&) = delete;

    HostStream* get() const { return stream_; }
    HostStream* operator->() const { return stream_; }

  private:
    HostStream* stream_;
};

// Turns a base64 error into a HostError that carries the decoder's message.
std::expected<StateBytes, HostError> decode_text(std::string_view text) {
    auto bytes = base::base64_decode(text);
    if (!bytes) {
        return std::unexpected(HostError::state_encoding(bytes.error().to_string()));
    }
    return std::move(*bytes);
}

}  // namespace

// Keeps two cases apart: a component that succeeds without writing gives empty bytes, while one
// that answers kNotImplemented gives no value, provided missing_allowed is set. Any other status
// is an error.
std::expected<std::optional<StateBytes>, HostError> read_component_state(
    vst3::IComponent& component, bool missing_allowed) {
    const StreamRef stream(HostStream::create());
    const tresult status = component.getState(stream.get());
    if (status == vst3::kResultOk) {
        return stream->take_bytes();
    }
    if (status == vst3::kNotImplemented && missing_allowed) {
        return std::nullopt;
    }
    return std::unexpected(HostError::abi_call(labels::kComponentGetState, status));
}

// A null controller or kNotImplemented means there is no state, whether strict or not. The flag
// decides only about the remaining failures, which become an error when strict and no value
// otherwise.
std::expected<std::optional<StateBytes>, HostError> read_controller_state(
    vst3::IEditController* controller, bool strict) {
    if (controller == nullptr) {
        return std::nullopt;
    }
    const StreamRef stream(HostStream::create());
    const tresult status = controller->getState(stream.get());
    if (status == vst3::kResultOk) {
        return stream->take_bytes();
    }
    if (status == vst3::kNotImplemented || !strict) {
        return std::nullopt;
    }
    return std::unexpected(HostError::abi_call(labels::kControllerGetState, status));
}

// A failing component ends the save, but one that does not implement getState is saved with empty
// bytes.
std::expected<InstanceState, HostError> save_state(std::string_view uid_text,
                                                   vst3::IComponent& component,
                                                   vst3::IEditController* separate_controller) {
    auto component_bytes = read_component_state(component, true);
    if (!component_bytes) {
        return std::unexpected(std::move(component_bytes.error()));
    }
    // Not strict: every failure of the controller leaves its bytes out.
    const auto controller_bytes = read_controller_state(separate_controller, false);
    // Must outlive component_state, which refers to it when the component gave no bytes. In the
    // same way the controller span points into controller_bytes, so both have to live until the
    // encoding is done.
    const StateBytes empty;
    const StateBytes& component_state = component_bytes->has_value() ? **component_bytes : empty;
    std::optional<std::span<const std::uint8_t>> controller_state;
    if (controller_bytes && controller_bytes->has_value()) {
        controller_state = std::span<const std::uint8_t>(**controller_bytes);
    }
    return encode_instance_state(uid_text, component_state, controller_state);
}

// Unlike save_state, this reports controller failures and keeps absent state distinct from empty
// state, which the text form cannot do because both encode to an empty string.
std::expected<StateBlobs, HostError> capture_state_blobs(
    vst3::IComponent& component, vst3::IEditController* separate_controller) {
    auto component_bytes = read_component_state(component, true);
    if (!component_bytes) {
        return std::unexpected(std::move(component_bytes.error()));
    }
    auto controller_bytes = read_controller_state(separate_controller, true);
    if (!controller_bytes) {
        return std::unexpected(std::move(controller_bytes.error()));
    }
    return StateBlobs{std::move(*component_bytes), std::move(*controller_bytes)};
}

// Checks run from cheap to costly: the class id, the text lengths, the decoded sizes, and only
// then the decoding itself.
std::expected<StateBlobs, HostError> decode_instance_state(std::string_view expected_uid_text,
                                                           const InstanceState& state) {
    const auto found = parse_uid_text(state.uid);
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto expected = parse_uid_text(expected_uid_text);
    if (!expected) {
        return std::unexpected(expected.error());
    }
    // Compares the parsed ids and not their texts, so two spellings that parse to the same id
    // match.
    if (*found != *expected) {
        return std::unexpected(
            HostError::state_class_mismatch(state.uid, std::string(expected_uid_text)));
    }
    if (state.component_base64.size() > kStateTextLimit ||
        state.controller_base64.size() > kStateTextLimit) {
        return std::unexpected(HostError::plain(HostError::Kind::StateCapacity));
    }
    // Both texts are checked before either is decoded, so nothing is
    // allocated for a text whose bytes would pass the capacity.
    const auto component_size = base::check_base64(state.component_base64);
    if (!component_size) {
        return std::unexpected(HostError::state_encoding(component_size.error().to_string()));
    }
    // An empty controller text stands for no controller state. The component gets no such
    // treatment: its blob is set even when the text is empty, so a restore will still call
    // setState on it.
    const bool has_controller = !state.controller_base64.empty();
    const auto controller_size = base::check_base64(state.controller_base64);
    if (!controller_size) {
        return std::unexpected(HostError::state_encoding(controller_size.error().to_string()));
    }
    constexpr auto kCapacity = static_cast<std::size_t>(kStreamCapacity);
    if (*component_size > kCapacity || *controller_size > kCapacity) {
        return std::unexpected(HostError::plain(HostError::Kind::StateCapacity));
    }
    StateBlobs blobs;
    auto component = decode_text(state.component_base64);
    if (!component) {
        return std::unexpected(std::move(component.error()));
    }
    blobs.component = std::move(*component);
    if (has_controller) {
        auto controller = decode_text(state.controller_base64);
        if (!controller) {
            return std::unexpected(std::move(controller.error()));
        }
        blobs.controller = std::move(*controller);
    }
    return blobs;
}

// Order matters: the component gets its state, the controller is told the component's state, and
// last the controller gets its own. There is no rollback, so when a later step fails the earlier
// ones remain applied.
std::expected<void, HostError> restore_instance_state(const StateBlobs& blobs,
                                                      vst3::IComponent& component,
                                                      vst3::IEditController* controller,
                                                      bool separate) {
    const bool has_separate = separate && controller != nullptr;
    // Tested before any plug-in call, so a state that does not fit is refused with the plug-in
    // unchanged.
    if (blobs.controller && !has_separate) {
        return std::unexpected(HostError::state_encoding(
            "saved controller state requires a separate edit controller"));
    }
    if (blobs.component) {
        {
            const StreamRef stream(HostStream::create(*blobs.component));
            const tresult status = component.setState(stream.get());
            if (status != vst3::kResultOk) {
                return std::unexpected(HostError::abi_call(labels::kComponentSetState, status));
            }
        }
        // Applies to any controller that is present, even when it is not separate from the
        // component.
        if (controller != nullptr) {
            // A new stream over the same bytes is needed because the component's reads have moved
            // the position of the first one.
            const StreamRef stream(HostStream::create(*blobs.component));
            const tresult status = controller->setComponentState(stream.get());
            // kResultFalse and kNotImplemented are accepted, so a controller that does not take
            // the component's state does not make the restore fail.
            if (status != vst3::kResultOk && status != vst3::kResultFalse &&
                status != vst3::kNotImplemented) {
                return std::unexpected(
                    HostError::abi_call(labels::kControllerSetComponentState, status));
            }
        }
    }
    if (has_separate && blobs.controller) {
        const StreamRef stream(HostStream::create(*blobs.controller));
        const tresult status = controller->setState(stream.get());
        if (status != vst3::kResultOk) {
            return std::unexpected(HostError::abi_call(labels::kControllerSetState, status));
        }
    }
    return {};
}

// The id text is stored unparsed; decode_instance_state is where it gets validated.
InstanceState encode_instance_state(std::string_view uid_text,
                                    std::span<const std::uint8_t> component,
                                    std::optional<std::span<const std::uint8_t>> controller) {
    return InstanceState{std::string(uid_text), base::base64_encode(component),
                         controller ? base::base64_encode(*controller) : std::string()};
}

}  // namespace vst3_host
