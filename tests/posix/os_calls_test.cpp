// The real system calls behind the seam, where a test can run them for real: the wake pipe made with pipe and fcntl.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/os_calls.h"

namespace {

// The descriptor's close-on-exec and non-blocking flags, as fcntl reads them.
struct DescriptorFlags {
    bool close_on_exec;
    bool non_blocking;
};

// Reads both flags of the descriptor.
DescriptorFlags descriptor_flags(int fd) {
    return {(fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0};
}

TEST(OsCallsTest, MakePipeGivesBothEndsTheFlagsAskedForAndNoOther) {
    struct Row {
        int flags;
        bool close_on_exec;
        bool non_blocking;
    };
    const Row rows[] = {
        {0, false, false},
        {O_CLOEXEC, true, false},
        {O_NONBLOCK, false, true},
        {O_NONBLOCK | O_CLOEXEC, true, true},
    };
    const posix::OsCalls calls = posix::os_calls_system();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        int fds[2] = {-1, -1};
        ASSERT_EQ(calls.make_pipe(fds, row.flags), 0);
        for (int fd : fds) {
            const DescriptorFlags flags = descriptor_flags(fd);
            EXPECT_EQ(flags.close_on_exec, row.close_on_exec);
            EXPECT_EQ(flags.non_blocking, row.non_blocking);
        }
        // The pipe carries a byte from its write end to its read end.
        const char byte = 'x';
        char read_back = 0;
        EXPECT_EQ(write(fds[1], &byte, 1), 1);
        EXPECT_EQ(read(fds[0], &read_back, 1), 1);
        EXPECT_EQ(read_back, byte);
        if (row.non_blocking) {
            errno = 0;
            EXPECT_EQ(read(fds[0], &read_back, 1), -1);
            EXPECT_EQ(errno, EAGAIN);
        }
        close(fds[0]);
        close(fds[1]);
    }
}

}  // namespace
