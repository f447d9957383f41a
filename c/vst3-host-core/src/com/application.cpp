/*
 * Implements the objects a host hands to a plug-in: one gives the host's name and makes messages,
 * one takes parameter edits and restart requests, and one stores typed attributes for the message
 * that owns it. Edits go from performEdit into a bounded queue, and the host collects them with
 * drain; restart requests become counters and a flag mask. The mutable queue, attribute maps and
 * message ID each sit behind a mutex that can be poisoned, after which calls fail or do nothing
 * instead of touching half-changed state. Pointers given out by getBinary and getMessageID stay
 * valid after a later set, because replaced storage is kept.
 */
#include "vst3_host/com/application.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "base/text.hpp"
#include "vst3/abi/constants.hpp"
#include "vst3/text/fill.hpp"

namespace vst3_host {

using namespace vst3;

// ---- HostApplication -------------------------------------------------------

HostApplication* HostApplication::create(std::string host_name) {
    return new HostApplication(std::move(host_name));
}

tresult HostApplication::getName(String128 name) noexcept {
    if (name == nullptr) {
        return kInvalidArgument;
    }
    fill_string128(name, name_);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID cid, TUID iid, void** obj) noexcept {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) {
        return kInvalidArgument;
    }
    // The class is checked before the interface, so an unknown class gives kNotImplemented, while
    // a message asked for through some other interface gives kNoInterface. In both cases *obj is
    // already null.
    if (!uid_equals(cid, IMessage::iid)) {
        return kNotImplemented;
    }
    if (!uid_equals(iid, FUnknown::iid) && !uid_equals(iid, IMessage::iid)) {
        return kNoInterface;
    }
    HostMessage* message = nullptr;
    // HostMessage::create allocates and may throw. An exception leaving this noexcept method would
    // end the process, so it becomes a result code here.
    try {
        message = HostMessage::create();
    } catch (...) {
        return kOutOfMemory;
    }
    // FUnknown and IMessage are the same sub-object: the message's first.
    *obj = static_cast<IMessage*>(message);
    return kResultOk;
}

tresult HostApplication::isPlugInterfaceSupported(const TUID iid) noexcept {
    if (iid == nullptr) {
        return kInvalidArgument;
    }
    const Uid* const supported[] = {
        &IComponent::iid, &IAudioProcessor::iid,  &IEditController::iid, &IConnectionPoint::iid,
        &IUnitInfo::iid,  &IProgramListData::iid, &IMidiMapping::iid,    &IMidiMapping2::iid};
    for (const Uid* uid : supported) {
        if (uid_equals(iid, *uid)) {
            return kResultTrue;
        }
    }
    return kResultFalse;
}

// ---- HostComponentHandler --------------------------------------------------

HostComponentHandler* HostComponentHandler::create() {
    return new HostComponentHandler();
}

HostComponentHandler::HostComponentHandler() {
    // Reserving here lets the first kEditQueueInitialRoom edits be queued without an allocation
    // inside performEdit.
    queue_.reserve(kEditQueueInitialRoom);
}

tresult HostComponentHandler::beginEdit(ParamID) noexcept {
    return kResultOk;
}

tresult HostComponentHandler::endEdit(ParamID) noexcept {
    return kResultOk;
}

tresult HostComponentHandler::performEdit(ParamID id, ParamValue value) noexcept {
    // std::clamp would pass NaN through unchanged, so non-finite values are refused before they
    // can reach the queue. Finite ones are limited instead: 1.5 is queued as 1.0.
    if (!std::isfinite(value)) {
        return kInvalidArgument;
    }
    guarded_void([&] {
        auto guard = mutex_.lock();
        // At the limit the edit is not queued, yet the call still returns kResultOk and the
        // counter below still rises. The counter therefore tells that values changed, not how many
        // edits drain will deliver.
        if (guard && queue_.size() < kEditQueueLimit) {
            // Growing the queue may fail; the guard then poisons the lock.
            queue_.push_back(ParameterEdit{std::clamp(value, 0.0, 1.0), id, 0});
        }
    });
    parameter_values_.fetch_add(1, std::memory_order_acq_rel);
    return kResultOk;
}

tresult HostComponentHandler::restartComponent(int32 flags) noexcept {
    using namespace RestartFlags;
    // One flag can raise several counters: kReloadComponent raises io_layout_ and
    // controller_mapping_ but not parameter_values_, while kMidiCCAssignmentChanged raises
    // controller_mapping_ alone.
    if ((flags & kParamValuesChanged) != 0) {
        parameter_values_.fetch_add(1, std::memory_order_acq_rel);
    }
    if ((flags & (kReloadComponent | kIoChanged)) != 0) {
        io_layout_.fetch_add(1, std::memory_order_acq_rel);
    }
    if ((flags & (kReloadComponent | kIoChanged | kMidiCCAssignmentChanged)) != 0) {
        controller_mapping_.fetch_add(1, std::memory_order_acq_rel);
    }
    // The flags accumulate by OR until they are taken. They are published after the counters, so a
    // thread that reads them with acquire order also sees the counter increases made above.
    restart_flags_.fetch_or(flags, std::memory_order_acq_rel);
    return kResultOk;
}

std::size_t HostComponentHandler::drain(std::vector<ParameterEdit>& buffer) noexcept {
    // The caller's spare capacity sets how much is moved. With capacity 64, size 60 and 10 queued
    // edits, 4 are appended and 6 stay queued in their order for the next call.
    const std::size_t room = buffer.capacity() - buffer.size();
    if (room == 0) {
        return 0;
    }
    // try_lock keeps the caller from waiting on a thread that is adding an edit. A busy or
    // poisoned lock gives 0, the same as an empty queue, and leaves the edits where they are.
    auto guard = mutex_.try_lock();
    if (!guard) {
        return 0;
    }
    const std::size_t moved = std::min(room, queue_.size());
    // Within capacity: neither push_back nor erase allocates.
    for (std::size_t i = 0; i < moved; ++i) {
        buffer.push_back(queue_[i]);
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(moved));
    return moved;
}

// Marks the lock as poisoned even if it already is, so that later lock calls fail.
void HostComponentHandler::poison_state() noexcept {
    mutex_.lock_anyway().poison();
}

// ---- HostAttributeList -----------------------------------------------------

namespace {

// The attribute ID as text, or null when it is null, empty or not UTF-8.
std::optional<std::string_view> attribute_id(AttrID id) noexcept {
    if (id == nullptr || *id == '\0') {
        return std::nullopt;
    }
    const std::string_view text(id);
    if (!base::is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

// Looks up by view first, so a std::string is built for the key when the key is new and not when a
// value is replaced. The caller must hold the lock that guards the map.
template <typename Map, typename V>
void store(Map& map, std::string_view key, V&& value) {
    const auto it = map.find(key);
    if (it != map.end()) {
        it->second = std::forward<V>(value);
    } else {
        map.emplace(std::string(key), std::forward<V>(value));
    }
}

}  // namespace

HostAttributeList* HostAttributeList::create() {
    return new HostAttributeList();
}

// Checks the ID, takes the lock and runs `body(key)` under it. A poisoned
// lock or a failure inside gives kInternalError.
template <typename F>
tresult HostAttributeList::with_state(AttrID id, F&& body) noexcept {
    const auto key = attribute_id(id);
    if (!key) {
        return kInvalidArgument;
    }
    return guarded(kInternalError, [&]() -> tresult {
        auto guard = mutex_.lock();
        if (!guard) {
            return kInternalError;
        }
        return body(*key);
    });
}

tresult HostAttributeList::setInt(AttrID id, int64 value) noexcept {
    return with_state(id, [&](std::string_view key) {
        store(ints_, key, value);
        return kResultOk;
    });
}

tresult HostAttributeList::getInt(AttrID id, int64* value) noexcept {
    // The null check has to come before the lambda that writes through value. A bad ID skips it
    // and is refused by with_state with the same code. The other getters and setters that take a
    // pointer use this pattern too.
    if (attribute_id(id) && value == nullptr) {
        return kInvalidArgument;
    }
    return with_state(id, [&](std::string_view key) {
        const auto it = ints_.find(key);
        if (it == ints_.end()) {
            return kResultFalse;
        }
        *value = it->second;
        return kResultOk;
    });
}

tresult HostAttributeList::setFloat(AttrID id, double value) noexcept {
    return with_state(id, [&](std::string_view key) {
        store(floats_, key, value);
        return kResultOk;
    });
}

tresult HostAttributeList::getFloat(AttrID id, double* value) noexcept {
    if (attribute_id(id) && value == nullptr) {
        return kInvalidArgument;
    }
    return with_state(id, [&](std::string_view key) {
        const auto it = floats_.find(key);
        if (it == floats_.end()) {
            return kResultFalse;
        }
        *value = it->second;
        return kResultOk;
    });
}

tresult HostAttributeList::setString(AttrID id, const TChar* text) noexcept {
    if (attribute_id(id) && text == nullptr) {
        return kInvalidArgument;
    }
    return with_state(id, [&](std::string_view key) {
        // Never reads past the longest text a list keeps.
        std::size_t units = 0;
        // The limit is tested before the unit is read, so an unterminated text is read for at most
        // kMaxAttributeStringUnits units. Longer text is cut there without an error.
        while (units < kMaxAttributeStringUnits && text[units] != 0) {
            ++units;
        }
        store(strings_, key, std::u16string(text, units));
        return kResultOk;
    });
}

tresult HostAttributeList::getString(AttrID id, TChar* text, uint32 size_in_bytes) noexcept {
    if (attribute_id(id) && (text == nullptr || size_in_bytes < 2)) {
        return kInvalidArgument;
    }
    return with_state(id, [&](std::string_view key) {
        const auto it = strings_.find(key);
        if (it == strings_.end()) {
            return kResultFalse;
        }
        // One unit is kept for the terminator, and an odd last byte is ignored: 10 bytes hold 4
        // units plus the terminator, 7 bytes hold 2. The size check above guarantees at least 2
        // bytes, so the subtraction cannot wrap. Text that does not fit is shortened and still
        // gives kResultOk.
        const std::size_t units = std::min<std::size_t>(size_in_bytes / 2 - 1, it->second.size());
        std::memcpy(text, it->second.data(), units * sizeof(TChar));
        text[units] = 0;
        return kResultOk;
    });
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 size_in_bytes) noexcept {
    // A null pointer is accepted with size 0, which stores an empty block.
    if (attribute_id(id) &&
        (size_in_bytes > kMaxAttributeBinaryBytes || (data == nullptr && size_in_bytes != 0))) {
        return kInvalidArgument;
    }
    return with_state(id, [&](std::string_view key) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        Bytes block(bytes, bytes + size_in_bytes);
        const auto it = binaries_.find(key);
        // The old block is retired rather than freed, since a caller of getBinary may still hold
        // its address. Retired blocks pile up with each replacement of an existing key. If
        // push_back throws, the map still holds the old block.
        if (it != binaries_.end()) {
            // Moving a vector keeps its storage where it is.
            replaced_binaries_.push_back(std::move(it->second));
            it->second = std::move(block);
        } else {
            binaries_.emplace(std::string(key), std::move(block));
        }
        return kResultOk;
    });
}

// Hands out the address of the stored block without copying it. The address outlives a later
// setBinary on the same key because that call retires the block.
tresult HostAttributeList::getBinary(AttrID id, const void** data, uint32* size_in_bytes) noexcept {
    if (attribute_id(id) && (data == nullptr || size_in_bytes == nullptr)) {
        return kInvalidArgument;
    }
    return with_state(id, [&](std::string_view key) {
        const auto it = binaries_.find(key);
        if (it == binaries_.end()) {
            return kResultFalse;
        }
        *data = it->second.data();
        *size_in_bytes = static_cast<uint32>(it->second.size());
        return kResultOk;
    });
}

void HostAttributeList::poison_state() noexcept {
    mutex_.lock_anyway().poison();
}

// ---- HostMessage -----------------------------------------------------------

HostMessage* HostMessage::create() {
    // The list starts with one reference, which the message takes over once it is built. If
    // building the message throws, its destructor does not run, so the reference has to be given
    // back here.
    HostAttributeList* attributes = HostAttributeList::create();
    try {
        return new HostMessage(attributes);
    } catch (...) {
        attributes->release();
        throw;
    }
}

// The ID lives in its own heap string so that moving the pointer leaves the characters in place.
// Moving a short std::string itself could change the address that c_str returned.
HostMessage::HostMessage(HostAttributeList* attributes)
    : id_(std::make_unique<std::string>()), attributes_(attributes) {}

HostMessage::~HostMessage() {
    attributes_->release();
}

FIDString HostMessage::getMessageID() noexcept {
    return guarded<FIDString>("", [&]() -> FIDString {
        auto guard = mutex_.lock();
        if (!guard) {
            return "";
        }
        return id_->c_str();
    });
}

void HostMessage::setMessageID(FIDString id) noexcept {
    guarded_void([&] {
        // Built before the lock is taken, so a failed allocation leaves the old ID in place. A
        // null ID is stored as empty text.
        auto replacement = std::make_unique<std::string>(id == nullptr ? "" : id);
        auto guard = mutex_.lock();
        if (!guard) {
            return;
        }
        // The old text stays alive: a plug-in may still hold its pointer.
        replaced_ids_.reserve(replaced_ids_.size() + 1);
        // The reserve above means this push_back cannot throw, so id_ is not left null for
        // getMessageID to dereference.
        replaced_ids_.push_back(std::move(id_));
        id_ = std::move(replacement);
    });
}

// Needs no lock, as the pointer is set on construction. It is returned without adding a reference,
// so it relies on the message staying alive.
IAttributeList* HostMessage::getAttributes() noexcept {
    return attributes_;
}

void HostMessage::poison_state() noexcept {
    mutex_.lock_anyway().poison();
}

}  // namespace vst3_host
