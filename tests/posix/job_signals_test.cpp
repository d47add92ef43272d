// The signals the program sends on its own go to its whole process group, as the terminal's and the system's do, so
// that a wrapper that waits for it (make, a shell) stops and ends with it; the program takes each of them once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/tty_signals.h"
#include "tests/posix/console_driver.h"

namespace {

using driver::take_output;
using Kills = std::vector<fake::FakeOs::Kill>;

// The keyboard reader's mode with the keyboard protocol on, the terminal's answers read.
void set_up_protocol() {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    platform::peek_console_input(record);
    platform::wait_for_input(0);
    fake::fake().input = {"\x1b[?0u\x1b[?62c"};
    platform::peek_console_input(record);
    take_output();
    fake::fake().answer_to_flags_query = "\x1b[?0u";
}

// The bytes arrive after a wait, as from a terminal, and are read.
void type(const std::string& bytes) {
    platform::wait_for_input(0);
    fake::fake().input = {bytes};
    platform::InputRecord record{};
    platform::peek_console_input(record);
}

size_t canonical_modes_set() {
    size_t count = 0;
    for (const termios& modes : fake::fake().modes_set) count += (modes.c_lflag & ICANON) != 0 ? 1 : 0;
    return count;
}

// Under the keyboard protocol, Ctrl+C, Ctrl+backslash and Ctrl+Z go to the group once, after the program's own
// handler has left the terminal as found (keyboard flags popped, modes restored), so that the shell that takes the
// terminal back finds it so; the program takes it once, by the signal's default action; after a stop, one push and
// one input mode again.
TEST_F(PosixTerminal, ProtocolSignalKeysGoToTheProcessGroupAndAreTakenOnce) {
    struct Case {
        const char* bytes;
        int signal_number;
        const char* written;  // from the key on
        size_t modes_after;   // tcsetattr calls from the key on
    };
    const Case cases[] = {
        {"\x1b[99;5u", SIGINT, "\x1b[<u\x1b[?u", 1},
        {"\x1b[92;5u", SIGQUIT, "\x1b[<u\x1b[?u", 1},
        {"\x1b[122;5u", SIGTSTP, "\x1b[<u\x1b[?u\x1b[>27u", 2},  // the fake stop returns at once: continued
    };
    for (const Case& c : cases) {
        fake::install();
        set_up_protocol();
        size_t modes_before = fake::fake().modes_set.size();
        type(c.bytes);
        EXPECT_EQ(fake::fake().killed, (Kills{{0, c.signal_number, true}})) << c.bytes;
        EXPECT_EQ(fake::fake().raised, std::vector<int>{c.signal_number}) << c.bytes;
        EXPECT_EQ(take_output(), c.written) << c.bytes;
        EXPECT_EQ(fake::fake().modes_set.size(), modes_before + c.modes_after) << c.bytes;
        EXPECT_EQ(canonical_modes_set(), 1u) << c.bytes;
    }
}

// Where the group cannot be signalled, the key still acts on the program alone.
TEST_F(PosixTerminal, ASignalKeyThatCannotReachTheGroupActsOnTheProgram) {
    set_up_protocol();
    fake::fake().kill_fails = true;
    type("\x1b[99;5u");
    EXPECT_EQ(fake::fake().killed, (Kills{{0, SIGINT, true}}));
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGINT});  // raised on itself
    EXPECT_EQ(canonical_modes_set(), 1u);
}

// A signal key whose signal the program ignores (it was ignored when the program started) still reaches the rest of
// the group, as the tty's would; the program goes on with its modes.
TEST_F(PosixTerminal, ASignalKeyTheProgramIgnoresStillReachesTheGroup) {
    fake::fake().ignored_at_start = {SIGINT};
    set_up_protocol();
    type("\x1b[99;5u");
    EXPECT_EQ(fake::fake().killed, (Kills{{0, SIGINT, false}}));
    EXPECT_TRUE(fake::fake().raised.empty());
    EXPECT_EQ(canonical_modes_set(), 0u);
}

// Continued in the background (Ctrl+Z, then bg), the program stops the whole group with SIGTTOU, as the system stops
// a background job that writes; when that fails, itself alone. `fg` then takes the modes back once.
TEST_F(PosixTerminal, TheBackgroundStopGoesToTheProcessGroup) {
    for (bool kill_fails : {false, true}) {
        fake::install();
        set_up_protocol();
        fake::fake().terminal_group = 200;  // Ctrl+Z, then bg
        fake::handler_of(SIGTSTP)(SIGTSTP);
        take_output();
        fake::fake().kill_fails = kill_fails;
        size_t modes_before = fake::fake().modes_set.size();
        fake::fake().while_stopped = {[] {
            fake::fake().terminal_group = 100;  // fg
            fake::handler_of(SIGCONT)(SIGCONT);
        }};
        driver::flush();
        EXPECT_EQ(fake::fake().killed, (Kills{{0, SIGTTOU, true}})) << kill_fails;
        EXPECT_EQ(fake::fake().raised, (std::vector<int>{SIGTSTP, SIGTTOU})) << kill_fails;
        EXPECT_EQ(fake::fake().modes_set.size(), modes_before + 1) << kill_fails;
        EXPECT_EQ(driver::count_of(take_output(), "\x1b[>27u"), 1u) << kill_fails;
    }
}

}  // namespace
