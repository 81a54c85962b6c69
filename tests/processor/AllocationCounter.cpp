/*
 * Replaces the global new and delete with malloc and free, and counts calls to new on a thread
 * while a ScopedAllocationCounter made there is alive.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    // malloc may return null for size 0, but new must not, so 0 becomes 1.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

// Every allocation in this test program goes through here.
void* operator new (std::size_t size)                 { return allocate (size); }
void* operator new[] (std::size_t size)               { return allocate (size); }
void operator delete (void* p) noexcept               { std::free (p); }
void operator delete[] (void* p) noexcept             { std::free (p); }
void operator delete (void* p, std::size_t) noexcept  { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace TWK::Test
{

// Counters on one thread don't nest: an inner one restarts the count, and its end stops counting
// for both.
ScopedAllocationCounter::ScopedAllocationCounter()   { allocations = 0; counting = true; }
ScopedAllocationCounter::~ScopedAllocationCounter()  { counting = false; }
int ScopedAllocationCounter::getCount() const        { return allocations; }

} // namespace TWK::Test
