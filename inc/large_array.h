// Large arrays in memory of their own. A table of several MB that is filled
// and read in no particular order (a hash index over every line of a results
// file, the records of every match) costs a page-table walk on most of its
// reads when it lies on small pages. An array of at least LARGE_ARRAY_FROM
// bytes is therefore given a mapping of its own, starting on a huge page and
// advised for transparent huge pages (advice on memory the library mapped
// itself: the process's heap settings stay as they are). Smaller ones come
// from the heap as usual. Under AddressSanitizer every array comes from the
// heap, so that reads beyond an array are still caught.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace kelvrida_internal {

constexpr std::size_t LARGE_ARRAY_FROM = std::size_t(2) << 20;

// A mapping of at least `bytes` bytes for one large array, or nullptr with
// errno set; freed with unmapLargeArray(address, bytes).
void* mapLargeArray(std::size_t bytes);
void unmapLargeArray(void* address, std::size_t bytes);

#if defined(__SANITIZE_ADDRESS__)
#define QV_LARGE_ARRAYS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LARGE_ARRAYS_ON_HEAP 1
#endif
#endif

template <class T>
class largeArrayAllocator {
public:
    using value_type = T;

    largeArrayAllocator() noexcept = default;
    template <class U>
    largeArrayAllocator(const largeArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        if (!isLarge(n)) return std::allocator<T>().allocate(n);
        void* const at = mapLargeArray(n * sizeof(T));
        if (at == nullptr) throw std::bad_alloc();
        return static_cast<T*>(at);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (isLarge(n))
            unmapLargeArray(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const largeArrayAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const largeArrayAllocator<U>&) const noexcept {
        return false;
    }

private:
    static bool isLarge(std::size_t n) {
#ifdef QV_LARGE_ARRAYS_ON_HEAP
        (void)n;
        return false;
#else
        return n >= LARGE_ARRAY_FROM / sizeof(T);
#endif
    }
};

template <class T>
using largeVector = std::vector<T, largeArrayAllocator<T>>;

}  // namespace kelvrida_internal
