// The memory the engine reads input into, and writes a whole conversion's
// output into: on a page, where the kernel copies a read about three times
// faster than into memory 16 bytes into one (where malloc puts it), and
// not zero-filled when the vector grows, as a read or the conversion
// writes those bytes next.
#ifndef QLCS_ENGINE_READ_MEMORY_H
#define QLCS_ENGINE_READ_MEMORY_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <new>
#include <utility>
#include <vector>

namespace qlcs_engine {

template <typename T>
struct ReadMemory {
    using value_type = T;
    ReadMemory() = default;
    template <typename U>
    ReadMemory(const ReadMemory<U> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        constexpr size_t kPage = 4096;
        if (n > SIZE_MAX / sizeof(T) - kPage) {
            throw std::bad_alloc();
        }
        void *memory = aligned_alloc(kPage, (n * sizeof(T) + kPage - 1) / kPage * kPage);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T *>(memory);
    }
    void deallocate(T *memory, size_t) noexcept { free(memory); }
    // Default-initialised: left as they are.
    template <typename U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ReadMemory<U> &) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const ReadMemory<U> &) const noexcept
    {
        return false;
    }
};


// Bytes in such memory.
using ReadBuffer = std::vector<uint8_t, ReadMemory<uint8_t>>;

} // namespace qlcs_engine

#endif // QLCS_ENGINE_READ_MEMORY_H
