// The test program's global operator new and delete over malloc and free, able to refuse every allocation on demand.
#include "tests/unit/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

bool failing = false;
int refused_count = 0;

}  // namespace

FailingAllocations::FailingAllocations() {
    failing = true;
    refused_count = 0;
}

FailingAllocations::~FailingAllocations() { failing = false; }

int FailingAllocations::refused() { return refused_count; }

// The array and nothrow forms of the standard library call this one, so they fail with it.
void* operator new(std::size_t size) {
    if (failing) {
        ++refused_count;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
