#pragma once
// A standard allocator that aligns every block to a cache line, so vector loads in the transforms
// never straddle two lines.
//
// Elements of trivial types (float, Complex) that a vector creates without a value (`resize(n)`,
// `vector(n)`) are left uninitialised: the transform tables and work space are always written
// whole before they are read, and zero-filling them first only costs a pass over fresh memory.
// Give a value (`assign(n, Complex{})`, `resize(n, 0.0f)`) where zeros are wanted.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Vorlen::Utilities {

template <class T, std::size_t Alignment = 64>
struct AlignedAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = AlignedAllocator<U, Alignment>;
    };

    AlignedAllocator() noexcept = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t{Alignment}));
    }
    void deallocate(T* pointer, std::size_t) noexcept { ::operator delete(pointer, std::align_val_t{Alignment}); }

    // Without arguments: default-initialisation, and for trivially copyable, trivially
    // destructible types no initialisation at all (such objects exist as soon as the storage is
    // allocated and only need a value before they are read).
    template <class U>
    void construct(U* pointer) noexcept(std::is_nothrow_default_constructible_v<U>) {
        if constexpr (!(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>)) {
            ::new (static_cast<void*>(pointer)) U;
        }
    }
    template <class U, class... Args>
    void construct(U* pointer, Args&&... args) {
        ::new (static_cast<void*>(pointer)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept {
        return true;
    }
};

} // namespace Vorlen::Utilities
