// mammoth-hunt-keys: what the game makes of each key on this terminal. It takes the terminal as the game does (its
// input mode and keyboard protocol) and, for each read of the terminal, shows the bytes in hex, the key event
// records the decoder makes of them, and the key codes the keyboard reader gives, until q is typed twice in a row.
// Every way out leaves the terminal as found, as the game's do; Ctrl+C and Ctrl+Z act as in the game.
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "platform/posix/os_calls.h"
#include "platform/posix/tty_session.h"
#include "platform/terminal/input_queue.h"

namespace {

// The bytes read from the terminal and not yet shown.
std::string bytes_read;

// While the key codes of the records shown are taken, the terminal is not read, so that every record the reader
// takes has been shown first: the next read waits for the next round.
bool holding_reads = false;

ssize_t (*system_read)(int, void*, size_t);
int (*system_poll)(struct pollfd*, nfds_t, int);

// The terminal's read, its bytes kept.
ssize_t read_and_keep(int fd, void* buffer, size_t count) {
    ssize_t got = system_read(fd, buffer, count);
    if (fd == 0 && got > 0) bytes_read.append(static_cast<const char*>(buffer), static_cast<size_t>(got));
    return got;
}

// The poll that asks whether bytes wait, answered "none" while reads are held.
int poll_unless_holding(struct pollfd* fds, nfds_t count, int timeout_ms) {
    if (holding_reads && count == 1 && fds[0].fd == 0 && timeout_ms == 0) {
        fds[0].revents = 0;
        return 0;
    }
    return system_poll(fds, count, timeout_ms);
}

void show(const std::string& line) { print_text(line, true); }

// The value in upper-case hex, with at least the digits.
std::string hex(unsigned value, int digits) {
    std::string text;
    for (int shown = 0; shown < digits || value != 0; ++shown, value >>= 4)
        text.insert(0, 1, "0123456789ABCDEF"[value & 15]);
    return text;
}

// The control-key state's bits by name.
struct StateName {
    uint32_t bit;
    const char* name;
};
constexpr StateName StateNameTable[] = {
    {platform::RIGHT_ALT_PRESSED, "RightAlt"},   {platform::LEFT_ALT_PRESSED, "LeftAlt"},
    {platform::RIGHT_CTRL_PRESSED, "RightCtrl"}, {platform::LEFT_CTRL_PRESSED, "LeftCtrl"},
    {platform::SHIFT_PRESSED, "Shift"},          {platform::NUMLOCK_ON, "NumLock"},
    {platform::SCROLLLOCK_ON, "ScrollLock"},     {platform::CAPSLOCK_ON, "CapsLock"},
    {platform::ENHANCED_KEY, "Enhanced"},
};

std::string record_line(const platform::KeyEventRecord& key) {
    std::string line = std::string("  record  ") + (key.key_down ? "down" : "up  ") + " vk " +
                       hex(key.virtual_key_code, 2) + " scan " + hex(key.virtual_scan_code, 2) + " char " +
                       hex(key.ascii_char, 2) + " state " + hex(key.control_key_state, 4);
    for (const StateName& entry : StateNameTable)
        if (key.control_key_state & entry.bit) line += std::string(" ") + entry.name;
    return line;
}

std::string code_line(int code) {
    std::string line = "  key code " + hex(static_cast<unsigned>(code), code > 255 ? 4 : 2);
    if (code >= 0x20 && code < 0x7F) line += std::string(" '") + static_cast<char>(code) + "'";
    return line;
}

// One round: waits for input, then shows the bytes read, the records queued and the key codes they give. True once
// q has been typed twice in a row.
bool show_one_round(int& last_code) {
    platform::wait_for_input(1000);
    platform::InputRecord record{};
    platform::peek_console_input(record);
    if (!bytes_read.empty()) {
        std::string line = "read " + std::to_string(bytes_read.size()) + " bytes:";
        for (unsigned char byte : bytes_read) line += " " + hex(byte, 2);
        show(line);
        bytes_read.clear();
    }
    const terminal::InputQueue& queue = posix::session.queue;
    for (size_t i = 0; i < queue.count; ++i) {
        const platform::InputRecord& queued = terminal::input_queue_at(queue, i);
        if (queued.type == platform::InputEventType::Key) show(record_line(queued.key));
    }
    holding_reads = true;
    bool quit = false;
    while (key_waiting()) {
        int code = take_key_code();
        show(code_line(code));
        quit = quit || (code == 'q' && last_code == 'q');
        last_code = code;
    }
    holding_reads = false;
    return quit;
}

}  // namespace

int main(int argc, char**) {
    if (argc > 1) {
        (void)std::fputs(
            "usage: mammoth-hunt-keys\n"
            "Shows, for each key typed, the bytes the terminal sends, the key event records and the game's\n"
            "key codes; type q twice to end.\n",
            stderr);
        return 2;
    }
    system_read = posix::os.read;
    system_poll = posix::os.poll;
    posix::os.read = read_and_keep;
    posix::os.poll = poll_unless_holding;
    if (!platform::input_is_console() || isatty(1) == 0) {
        (void)std::fputs("mammoth-hunt-keys: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    take_standard_handles();
    clear_screen();
    show("mammoth-hunt-keys: each read of the terminal in hex, its key records and key codes. Type q twice to end.");
    int last_code = -1;
    while (!show_one_round(last_code)) {
    }
    show("");
    return 0;
}
