// The counting replacements of the global allocation functions.

#include "AllocationCount.h"

#include <cstdlib>
#include <new>

std::atomic<bool> AllocationCount::counting{false};
std::atomic<long> AllocationCount::allocations{0};

namespace
{
void* Allocate(std::size_t n)
{
    if (AllocationCount::counting.load(std::memory_order_relaxed))
        AllocationCount::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n != 0 ? n : 1);
}

// Called through a pointer the compiler cannot follow, so that it does not
// pair the inlined release with the allocation function.
void (*volatile gRelease)(void*) = std::free;
} // namespace

void* operator new(std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}

void operator delete(void* p) noexcept
{
    gRelease(p);
}

void operator delete[](void* p) noexcept
{
    gRelease(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    gRelease(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    gRelease(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    gRelease(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    gRelease(p);
}
