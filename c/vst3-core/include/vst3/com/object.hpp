#pragma once
// The object kit: reference counting, interface queries and the guard that
// keeps every failure on our side of a method table.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "vst3/abi/funknown.hpp"

namespace vst3 {

// One atomic reference count per object, 1 at creation (the creator's
// reference). The count is signed 64-bit and both operations return the new
// count; addRef and release answer its low 32 bits, while the decision to
// free is taken on the whole count. A count that would pass the largest
// value stops the process: a wrapped count would free an object in use.
class RefCount {
  public:
    RefCount() = default;
    // Starts at `start`; only tests start elsewhere than 1.
    explicit RefCount(std::int64_t start) noexcept : count_(start) {}

    std::int64_t add() noexcept {
        const std::int64_t before = count_.fetch_add(1, std::memory_order_relaxed);
        if (before == std::numeric_limits<std::int64_t>::max()) {
            overflow_stop();
        }
        return before + 1;
    }
    // The thread that sees 0 owns the object's destruction.
    std::int64_t drop() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    std::int64_t current() const noexcept { return count_.load(std::memory_order_acquire); }

  private:
    [[noreturn]] static void overflow_stop() noexcept;

    std::atomic<std::int64_t> count_{1};
};

// Runs `body` and returns its result; anything it throws becomes `fault`.
// Every method reachable through a method table starts here.
template <typename R, typename F>
requires std::invocable<F&> R guarded(R fault, F&& body)
noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return fault;
    }
}

// The same for methods without a result: a failure is dropped.
template <typename F>
void guarded_void(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
    }
}

namespace detail {

template <typename I>
concept HasBase = requires {
    typename I::Base;
};

// True when `queried` is the identifier of I or of an interface I extends
// (FUnknown excluded; the caller answers it for the whole object).
template <typename I>
bool matches_chain(const char* queried) noexcept {
    if constexpr (std::same_as<I, FUnknown>) {
        return false;
    } else {
        if (uid_equals(queried, I::iid)) {
            return true;
        }
        if constexpr (HasBase<I>) {
            return matches_chain<typename I::Base>(queried);
        } else {
            return false;
        }
    }
}

}  // namespace detail

// The shared query rule:
// - a null `obj` gives kInvalidArgument; otherwise `*obj` is cleared first;
// - a null `queried` gives kInvalidArgument;
// - FUnknown answers with `unknown` (the object's first interface);
// - an identifier of one of the object's interfaces (or of an interface that
//   one of them extends) answers with that interface's own sub-object;
// each answer adds a reference and gives kResultOk; anything else gives
// kNoInterface with `*obj` left null.
template <typename Object, typename... Interfaces>
tresult query_interface(Object* self, RefCount& count, const char* queried, void** obj) noexcept {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    if (queried == nullptr) {
        return kInvalidArgument;
    }
    void* found = nullptr;
    if (uid_equals(queried, FUnknown::iid)) {
        using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
        found = static_cast<FUnknown*>(static_cast<First*>(self));
    } else {
        // The first listed interface that matches wins.
        (void)((detail::matches_chain<Interfaces>(queried)
                    ? (found = static_cast<Interfaces*>(self), true)
                    : false) ||
               ...);
    }
    if (found == nullptr) {
        return kNoInterface;
    }
    count.add();
    *obj = found;
    return kResultOk;
}

// Base of an object that implements `Interfaces` (one sub-object each).
// `Derived` is the concrete class; the last release deletes it through its
// own type, so interfaces never need a virtual destructor.
//
//   class Frame final : public vst3::Object<Frame, IPlugFrame, IRunLoop> { ... };
template <typename Derived, typename... Interfaces>
class Object : public Interfaces... {
  public:
    static_assert(sizeof...(Interfaces) > 0);

    tresult queryInterface(const TUID queried, void** obj) override {
        return query_interface<Derived, Interfaces...>(static_cast<Derived*>(this), count_, queried,
                                                       obj);
    }
    uint32 addRef() override { return static_cast<uint32>(count_.add()); }
    uint32 release() override {
        const std::int64_t left = count_.drop();
        if (left == 0) {
            delete static_cast<Derived*>(this);
        }
        return static_cast<uint32>(left);
    }

    // The count as addRef and release report it.
    uint32 reference_count() const noexcept { return static_cast<uint32>(count_.current()); }

    // The object's sub-object for interface I.
    template <typename I>
    I* as() noexcept {
        return static_cast<I*>(static_cast<Derived*>(this));
    }

  protected:
    Object() = default;
    ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

  private:
    RefCount count_;
};

}  // namespace vst3
