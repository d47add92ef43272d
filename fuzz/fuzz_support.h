// Helpers shared by the fuzz targets: invariant checks that stop the run with a message, and a reader that takes
// the settings of a run from the front of the fuzzer's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken invariant names itself and aborts, so that libFuzzer keeps the input that broke it.
[[noreturn]] inline void fuzz_fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? static_cast<void>(0) : fuzz_fail(#condition, __FILE__, __LINE__))

// Takes bytes from the front of the input; past its end every byte reads as 0.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() {
        const uint8_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    size_t left() const { return size - at; }
    const uint8_t* rest() const { return data + at; }
};
