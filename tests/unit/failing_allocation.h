// An allocation seam for the unit tests: the test program replaces the global operator new, and while a
// FailingAllocations object lives, every allocation through it fails with std::bad_alloc, as when memory runs out.
#pragma once

class FailingAllocations {
public:
    FailingAllocations();
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations were refused while this object lived.
    static int refused();
};
