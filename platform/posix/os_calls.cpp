// The real system calls behind the seam.
#include "platform/posix/os_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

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

// pipe2, as a plain function.
int system_make_pipe(int fds[2], int flags) { return ::pipe2(fds, flags); }

}  // namespace

OsCalls os_calls_system() {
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
    calls.make_pipe = system_make_pipe;
    calls.close = ::close;
    return calls;
}

OsCalls os = os_calls_system();

}  // namespace posix
