// The real system calls behind the seam.
#include "platform/posix/os_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// Adds the flag to a descriptor's flags of the kind that the get and set commands read and write (fcntl).
bool system_add_descriptor_flag(int fd, int get_command, int set_command, int flag) {
    const int flags = fcntl(fd, get_command);
    return flags >= 0 && fcntl(fd, set_command, flags | flag) == 0;
}

// A pipe whose two ends take O_NONBLOCK and O_CLOEXEC as the flags ask: pipe, then fcntl on each end (pipe2 does it
// at once, but it is not POSIX and macOS lacks it). On a failure both ends are closed and errno is kept.
int system_make_pipe(int fds[2], int flags) {
    if (::pipe(fds) != 0) return -1;
    for (int end = 0; end < 2; ++end) {
        const bool made =
            ((flags & O_CLOEXEC) == 0 || system_add_descriptor_flag(fds[end], F_GETFD, F_SETFD, FD_CLOEXEC)) &&
            ((flags & O_NONBLOCK) == 0 || system_add_descriptor_flag(fds[end], F_GETFL, F_SETFL, O_NONBLOCK));
        if (!made) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            errno = error;
            return -1;
        }
    }
    return 0;
}

// POSIX timers are an option that macOS lacks (_POSIX_TIMERS is -1 there): without them no timer is made, and the
// terminal layer goes on without its wake timer, as it does when timer_create fails.
#if defined(_POSIX_TIMERS) && _POSIX_TIMERS > 0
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
#else
// No POSIX timers: the timer cannot be made.
int system_make_signal_timer(int) {
    errno = ENOSYS;
    return -1;
}

// No POSIX timers: never called, since no timer was made.
int system_start_signal_timer(long) {
    errno = ENOSYS;
    return -1;
}
#endif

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
    calls.kill = ::kill;
    calls.getenv = system_getenv;
    calls.make_pipe = system_make_pipe;
    calls.close = ::close;
    calls.make_signal_timer = system_make_signal_timer;
    calls.start_signal_timer = system_start_signal_timer;
    return calls;
}

OsCalls os = os_calls_system();

}  // namespace posix
