// Writing gathered output: partial writes continued, EINTR retried, a full pipe waited for, failures dropping bytes.
#include "platform/posix/output_writer.h"

#include <cerrno>

#include "platform/posix/os_calls.h"
#include "platform/posix/terminal_control.h"

namespace posix {
namespace {

// Waits until fd can take bytes again; false when it does not within the bound.
bool wait_writable(int fd) {
    struct pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        int ready = os.poll(&entry, 1, WRITE_STALL_WAIT_MS);
        if (ready > 0) return true;
        if (ready < 0 && errno == EINTR && shared.pending_control_signal == 0) continue;
        return false;
    }
}

}  // namespace

bool write_all(int fd, const uint8_t* bytes, size_t count) {
    int stalls = 0;
    while (count > 0) {
        ssize_t written = os.write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            stalls = 0;
            continue;
        }
        // An interruption is retried, unless it came from a SIGTERM or SIGHUP that waits for the main thread: then
        // the rest is dropped, so that the program gets to end instead of waiting for a terminal that takes nothing.
        if (written < 0 && errno == EINTR && shared.pending_control_signal == 0) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (++stalls <= WRITE_STALL_LIMIT && wait_writable(fd)) continue;
        }
        return false;  // nothing taken (0), the reader is gone (EPIPE), the terminal is gone (EIO), no space, ...
    }
    return true;
}

bool output_flush(OutputBuffer& buffer) {
    if (buffer.pending.empty()) return true;
    bool complete =
        write_all(1, reinterpret_cast<const uint8_t*>(buffer.pending.data()), buffer.pending.size());
    buffer.pending.clear();
    return complete;
}

bool output_flush_if_full(OutputBuffer& buffer) {
    if (!terminal::output_buffer_full(buffer)) return true;
    return output_flush(buffer);
}

}  // namespace posix
