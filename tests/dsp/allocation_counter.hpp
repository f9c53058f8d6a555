#pragma once

namespace zan::test {

// Counts heap allocations made on any thread while it is alive.
// The global operator new of this test program reports to it.
class allocation_counter
{
public:
    allocation_counter();
    ~allocation_counter();
    allocation_counter(allocation_counter const&) = delete;
    allocation_counter& operator=(allocation_counter const&) = delete;

    long count() const;
};

} // namespace zan::test
