// The real system calls behind the seam.
#include "platform/posix/os_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace posix {
namespace {

// ioctl is variadic: this gives TIOCGWINSZ a plain function to stand behind.
int system_get_window_size(int fd, struct winsize* size) { return ioctl(fd, TIOCGWINSZ, size); }

// getpgrp, as a plain function.
pid_t system_getpgrp() { return ::getpgrp(); }

// Milliseconds of CLOCK_MONOTONIC (async-signal-safe).
uint64_t system_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// getenv, as a plain function.
const char* system_getenv(const char* name) { return std::getenv(name); }

// pipe2, as a plain function.
int system_make_pipe(int fds[2], int flags) { return ::pipe2(fds, flags); }

timer_t signal_timer;

// timer_create on CLOCK_MONOTONIC, the timer kept here.
int system_make_signal_timer(int signal_number) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal_number;
    return timer_create(CLOCK_MONOTONIC, &event, &signal_timer);
}

// timer_settime, once, for the nanoseconds.
int system_start_signal_timer(long nanoseconds) {
    itimerspec when{};
    when.it_value.tv_sec = nanoseconds / 1000000000L;
    when.it_value.tv_nsec = nanoseconds % 1000000000L;
    return timer_settime(signal_timer, 0, &when, nullptr);
}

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
    calls.make_signal_timer = system_make_signal_timer;
    calls.start_signal_timer = system_start_signal_timer;
    return calls;
}

OsCalls os = os_calls_system();

}  // namespace posix
