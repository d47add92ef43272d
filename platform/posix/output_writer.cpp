// Writing gathered output: partial writes continued, EINTR retried, a full pipe waited for, failures dropping bytes.
#include "platform/posix/output_writer.h"

#include <cerrno>

#include "platform/posix/os_calls.h"

namespace posix {
namespace {

bool (*give_up_when_interrupted)() = nullptr;

// An interruption is retried, unless the predicate says it came for good.
bool go_on_after_interruption() { return give_up_when_interrupted == nullptr || !give_up_when_interrupted(); }

// Waits until fd can take bytes again; false when it does not within the bound.
bool wait_writable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        int ready = os.poll(&entry, 1, WRITE_STALL_WAIT_MS);
        if (ready > 0) return true;
        if (ready < 0 && errno == EINTR && go_on_after_interruption()) continue;
        return false;
    }
}

}  // namespace

void output_writer_give_up_when(bool (*interrupted_for_good)()) { give_up_when_interrupted = interrupted_for_good; }

bool output_writer_write_all(int fd, const uint8_t* bytes, size_t count) {
    int stalls = 0;
    while (count > 0) {
        ssize_t written = os.write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            stalls = 0;
            // A signal cuts a write to a terminal short: the rest goes on unless the signal came for good.
            if (count > 0 && !go_on_after_interruption()) return false;
            continue;
        }
        // Given up for a SIGTERM or SIGHUP that waits for the main thread, the rest is dropped, so that the program
        // gets to end instead of waiting for a terminal that takes nothing.
        if (written < 0 && errno == EINTR && go_on_after_interruption()) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (++stalls <= WRITE_STALL_LIMIT && wait_writable(fd)) continue;
        }
        return false;  // nothing taken (0), the reader is gone (EPIPE), the terminal is gone (EIO), no space, ...
    }
    return true;
}

bool output_writer_flush(OutputBuffer& buffer) {
    if (buffer.pending.empty()) return true;
    bool complete =
        output_writer_write_all(1, reinterpret_cast<const uint8_t*>(buffer.pending.data()), buffer.pending.size());
    buffer.pending.clear();
    return complete;
}

bool output_writer_flush_if_full(OutputBuffer& buffer) {
    if (!terminal::output_buffer_full(buffer)) return true;
    return output_writer_flush(buffer);
}

}  // namespace posix
