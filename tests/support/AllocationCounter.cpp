/*
 * Replaces the global operator new and delete so that each allocation made through operator new on
 * a thread inside an open allocations::Scope is counted. The flag and the count are thread_local,
 * so other threads' allocations never add to a scope's count.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool counting = false;
    thread_local std::size_t counted = 0;

    void* allocate (std::size_t size)
    {
        if (counting)
            ++counted;
        // A zero-size request asks malloc for 1 byte, so that a null result always means failure.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn the bad_alloc from allocate into nullptr.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace allocations
{
    // Scopes do not nest: an inner one zeroes the count, and its end stops counting for the outer
    // one too.
    Scope::Scope() { counted = 0; counting = true; }
    Scope::~Scope() { counting = false; }
    std::size_t Scope::count() const { return counted; }
}
