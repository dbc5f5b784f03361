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
#include <type_traits>
#include <vector>

namespace kelvrida_internal {

constexpr std::size_t LARGE_ARRAY_FROM = std::size_t(2) << 20;

// A mapping of at least `bytes` bytes for one large array, or nullptr with
// errno set; freed with unmapLargeArray(address, bytes).
void* mapLargeArray(std::size_t bytes);
void unmapLargeArray(void* address, std::size_t bytes);
// Gives back the memory of the whole huge pages within the first headBytes
// of a large array of arrayBytes (mapped by mapLargeArray).
void releaseLargeArrayHead(void* address, std::size_t arrayBytes, std::size_t headBytes);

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

    // Whether an array of n elements is given a mapping of its own.
    static bool isLarge(std::size_t n) {
#ifdef QV_LARGE_ARRAYS_ON_HEAP
        (void)n;
        return false;
#else
        return n >= LARGE_ARRAY_FROM / sizeof(T);
#endif
    }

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
};

template <class T>
using largeVector = std::vector<T, largeArrayAllocator<T>>;

// A reader that walks a large vector once, front to back, gives back the
// memory of the elements it is done with: those before `count` are never
// read again (read after all, they may be zero). Only whole huge pages of an
// array in a mapping of its own are given back; one on the heap keeps its
// memory.
template <class T>
void releaseHead(largeVector<T>& array, std::size_t count) {
    static_assert(std::is_trivially_copyable<T>::value, "the elements given back read as zero bytes");
    if (count > array.size() || !largeArrayAllocator<T>::isLarge(array.capacity())) return;
    releaseLargeArrayHead(array.data(), array.capacity() * sizeof(T), count * sizeof(T));
}

}  // namespace kelvrida_internal
