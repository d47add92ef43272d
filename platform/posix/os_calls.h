// The one seam between the terminal layer and the operating system: every system call the layer makes goes through
// this table of function pointers, so that tests can put a fake terminal behind it and make any call fail on demand.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace posix {

struct OsCalls {
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* bytes, size_t count);
    int (*poll)(struct pollfd* fds, nfds_t count, int timeout_ms);
    // ioctl TIOCGWINSZ on fd
    int (*get_window_size)(int fd, struct winsize* size);
    int (*tcgetattr)(int fd, struct termios* modes);
    int (*tcsetattr)(int fd, int when, const struct termios* modes);
    int (*isatty)(int fd);
    pid_t (*tcgetpgrp)(int fd);
    pid_t (*getpgrp)();
    // milliseconds of a monotonic clock (clock_gettime CLOCK_MONOTONIC)
    uint64_t (*monotonic_ms)();
    int (*nanosleep)(const struct timespec* request, struct timespec* remaining);
    int (*sigaction)(int signal_number, const struct sigaction* action, struct sigaction* old_action);
    int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old_set);
    int (*raise)(int signal_number);
    // kill: 0 for the pid sends the signal to the program's whole process group, the program included
    int (*kill)(pid_t pid, int signal_number);
    const char* (*getenv)(const char* name);
    // a pipe whose two ends take the flags (O_NONBLOCK, O_CLOEXEC), as pipe2 gives it
    int (*make_pipe)(int fds[2], int flags);
    int (*close)(int fd);
    // timer_create: the process's one-shot timer on the monotonic clock, which sends the signal when it runs out
    int (*make_signal_timer)(int signal_number);
    // timer_settime: starts that timer for the nanoseconds (async-signal-safe)
    int (*start_signal_timer)(long nanoseconds);
};

// The calls in force; tests replace entries.
extern OsCalls os;

// The real system calls.
OsCalls os_calls_system();

// Makes the call again for as long as it fails with EINTR (a signal interrupted it) and gives its last result. It
// only loops, so signal handlers may use it too.
template <typename Call>
auto os_calls_retry(Call call) -> decltype(call()) {
    decltype(call()) result;
    do result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace posix
