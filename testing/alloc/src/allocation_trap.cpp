/*
 * Counts the heap traffic of the current thread by replacing the C allocation functions and the
 * global operator new and delete, which update thread-local counters while a flag is set and then
 * hand the request to glibc. A trap raises the flag and remembers the counters at its start, so
 * its results are differences. The operator new forms call glibc's entry points directly and the
 * operator delete forms go through the replaced free, so one C++ allocation or release is counted
 * once. With VANTORELLE_SANITIZED defined no replacement is built and the counts stay at zero.
 */
#include "alloc/allocation_trap.hpp"

#include <cstdlib>
#include <new>

namespace {

// Constant initialisation matters here: the replacements may run before main, and reading these
// variables must not start a lazy initialiser inside malloc.
constinit thread_local bool armed = false;
// The counters only grow and are not reset by a trap, which lets traps nest. If an outer trap
// starts at 5, an inner one at 7 and the counter now stands at 8, they report 3 and 1.
constinit thread_local std::size_t counted = 0;
constinit thread_local std::size_t freed = 0;

}  // namespace

namespace alloc_testing {

// The initialisers save the flag before the body raises it; the saved value tells the destructor
// whether an outer trap is still counting.
AllocationTrap::AllocationTrap() noexcept
    : outer_armed_(armed), allocations_start_(counted), frees_start_(freed) {
    armed = true;
}

// Restores the saved flag instead of clearing it, so the end of an inner trap leaves an outer one
// armed. This relies on traps ending in reverse order on the thread that made them.
AllocationTrap::~AllocationTrap() {
    armed = outer_armed_;
}

// Reads the calling thread's counter, so the question must come from the thread that created the
// trap.
std::size_t AllocationTrap::allocations() const noexcept {
    return counted - allocations_start_;
}

std::size_t AllocationTrap::frees() const noexcept {
    return freed - frees_start_;
}

#ifdef VANTORELLE_SANITIZED
bool AllocationTrap::available() noexcept {
    return false;
}
#else
bool AllocationTrap::available() noexcept {
    return true;
}
#endif

}  // namespace alloc_testing

#ifndef VANTORELLE_SANITIZED

// glibc's own entry points, so the replacements below can count and pass on.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);
extern "C" void __libc_free(void* pointer);

namespace {

void note_allocation() noexcept {
    if (armed) ++counted;
}

void note_free(const void* pointer) noexcept {
    if (armed && pointer != nullptr) ++freed;
}

// Counts one allocation per request, however often the loop retries. Null comes back only when
// memory is short and no new-handler is installed.
void* allocate(std::size_t size, std::size_t alignment) noexcept {
    note_allocation();
    // operator new owes its caller a non-null pointer even for zero bytes, and a null from glibc
    // would be taken for exhaustion below.
    if (size == 0) size = 1;
    for (;;) {
        // malloc already aligns for max_align_t. With a 16-byte max_align_t, a request aligned to
        // 16 goes to malloc and one aligned to 32 to memalign.
        void* p = alignment <= alignof(std::max_align_t) ? __libc_malloc(size)
                                                         : __libc_memalign(alignment, size);
        if (p != nullptr) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) return nullptr;
        handler();
    }
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
    note_allocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    note_allocation();
    return __libc_calloc(count, size);
}

// Counts an allocation even if the block is resized in place or the call fails, plus a free when a
// block was passed in: realloc(nullptr, n) is one allocation and no free.
extern "C" void* realloc(void* pointer, std::size_t size) noexcept {
    note_allocation();
    note_free(pointer);
    return __libc_realloc(pointer, size);
}

extern "C" void free(void* pointer) noexcept {
    note_free(pointer);
    __libc_free(pointer);
}

void* operator new(std::size_t size) {
    return allocate_or_throw(size, kPlain);
}
void* operator new[](std::size_t size) {
    return allocate_or_throw(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}

// std::free resolves to the replacement above, which does the counting. glibc's free also takes
// memalign blocks, so the forms below can ignore size and alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

#endif  // VANTORELLE_SANITIZED
