// The real system calls behind the seam.
#include "platform/posix/os_calls.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace posix {
namespace {

// ioctl is variadic: this gives TIOCGWINSZ a plain function to stand behind.
int system_get_window_size(int fd, struct winsize* size) { return ioctl(fd, TIOCGWINSZ, size); }

// getpgrp, as a plain function.
pid_t system_getpgrp() { return ::getpgrp(); }

// Milliseconds of CLOCK_MONOTONIC (async-signal-safe).
uint64_t system_monotonic_ms() {
    struct timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// getenv, as a plain function.
const char* system_getenv(const char* name) { return std::getenv(name); }

// Asks the C library for the user's locale's encoding and puts the program's own locale back afterwards, so that
// nothing else in the program sees a changed locale.
const char* system_locale_codeset() {
    static char codeset[64];
    const char* current = setlocale(LC_CTYPE, nullptr);
    char saved[256] = "C";
    if (current != nullptr) {
        std::strncpy(saved, current, sizeof saved - 1);
        saved[sizeof saved - 1] = '\0';
    }
    if (setlocale(LC_CTYPE, "") == nullptr) return nullptr;
    std::strncpy(codeset, nl_langinfo(CODESET), sizeof codeset - 1);
    codeset[sizeof codeset - 1] = '\0';
    setlocale(LC_CTYPE, saved);
    return codeset;
}

}  // namespace

OsCalls system_os_calls() {
    OsCalls calls{};
    calls.read = ::read;
    calls.write = ::write;
    calls.poll = ::poll;
    calls.get_window_size = system_get_window_size;
    calls.tcgetattr = ::tcgetattr;
    calls.tcsetattr = ::tcsetattr;
    calls.isatty = ::isatty;
    calls.tcgetpgrp = ::tcgetpgrp;
    calls.getpgrp = system_getpgrp;
    calls.monotonic_ms = system_monotonic_ms;
    calls.nanosleep = ::nanosleep;
    calls.sigaction = ::sigaction;
    calls.sigprocmask = ::sigprocmask;
    calls.raise = ::raise;
    calls.getenv = system_getenv;
    calls.locale_codeset = system_locale_codeset;
    return calls;
}

OsCalls os = system_os_calls();

}  // namespace posix
