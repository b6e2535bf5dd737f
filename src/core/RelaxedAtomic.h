// A copyable atomic value for fields of plain state structures that another
// thread may write without the structure's lock. Reads and writes are relaxed:
// they are never torn and never a data race, and they order nothing else.
// Copying the structure copies the value (one relaxed load and one relaxed
// store), so the structure keeps its copy constructor and assignment; it is
// not to be copied with memcpy or cleared with memset.
#pragma once

#include <atomic>

template <typename T>
class RelaxedAtomic {
public:
    RelaxedAtomic() noexcept : value(T()) {}
    RelaxedAtomic(T v) noexcept : value(v) {}
    RelaxedAtomic(const RelaxedAtomic& other) noexcept : value(other.load()) {}

    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
    {
        store(other.load());
        return *this;
    }
    RelaxedAtomic& operator=(T v) noexcept
    {
        store(v);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

// A relaxed load or store of a plain field of a shared record whose layout is
// fixed (the settings record a host reads through the C interface), for values
// one thread changes while another reads them, such as the feed override the
// operator sets while the planner runs.
template <typename T>
inline T RelaxedLoad(const T& field) noexcept
{
    T v;
    __atomic_load(&field, &v, __ATOMIC_RELAXED);
    return v;
}

template <typename T>
inline void RelaxedStore(T& field, T v) noexcept
{
    __atomic_store(&field, &v, __ATOMIC_RELAXED);
}
