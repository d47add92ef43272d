// Keyboard input on a terminal: the input mode, key records from the terminal's bytes, waiting, the keyboard
// protocol, keys that stand for signals, control events; and standard input read as a stream.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/tty_session.h"
#include "platform/posix/tty_signals.h"
#include "platform/posix/tty_signals_testing.h"
#include "platform/terminal/key_decoder.h"
#include "tests/posix/console_driver.h"

namespace {

using driver::take_output;

// The characters of the key presses waiting, taken from the queue.
std::string read_presses() {
    std::string keys;
    platform::InputRecord record{};
    while (platform::read_console_input(record)) {
        if (record.type == platform::InputEventType::Key && record.key.key_down)
            keys += static_cast<char>(record.key.ascii_char);
    }
    return keys;
}

// A terminal in the keyboard reader's mode whose first keyboard use has sent the protocol query.
void start_keyboard() {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    platform::peek_console_input(record);
    platform::wait_for_input(0);
}

bool handler_called = false;
uint32_t handler_event = 99;

bool record_event(uint32_t event) {
    handler_called = true;
    handler_event = event;
    return true;
}

TEST_F(PosixTerminal, InputModeTakesKeysAsTypedAndTheExitStepRestoresIt) {
    const struct termios found = fake::fake().modes;
    ASSERT_TRUE(platform::enable_processed_input());
    ASSERT_EQ(fake::fake().modes_set.size(), 1u);
    const struct termios& set = fake::fake().modes_set[0];
    EXPECT_EQ(fake::fake().modes_set_when[0], TCSANOW);  // type-ahead kept
    EXPECT_EQ(set.c_lflag & (ICANON | ECHO | ECHONL | IEXTEN), 0u);
    EXPECT_EQ(set.c_lflag & ISIG, static_cast<tcflag_t>(ISIG));
    EXPECT_EQ(set.c_iflag & (IXON | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(set.c_iflag & BRKINT, static_cast<tcflag_t>(BRKINT));
    EXPECT_EQ(set.c_oflag, found.c_oflag);
    EXPECT_EQ(set.c_cc[VMIN], 1);
    EXPECT_EQ(set.c_cc[VTIME], 0);

    EXPECT_TRUE(platform::enable_processed_input());  // again: the modes found first stay the ones to restore
    posix::tty_session_exit_step();
    EXPECT_EQ(fake::fake().modes.c_lflag, found.c_lflag);
    EXPECT_EQ(fake::fake().modes.c_iflag, found.c_iflag);
    EXPECT_EQ(fake::fake().modes.c_cc[VMIN], found.c_cc[VMIN]);
    EXPECT_EQ(fake::fake().modes.c_cc[VTIME], found.c_cc[VTIME]);
}

// A terminal that keeps its line editing and echo whatever is asked is read as a stream of lines: the editor's echo
// would otherwise show every key twice.
TEST_F(PosixTerminal, TerminalThatRefusesTheKeyboardModeIsReadAsAStream) {
    fake::fake().raw_mode_refused = true;
    ASSERT_TRUE(platform::input_is_console());
    EXPECT_FALSE(platform::enable_processed_input());
    EXPECT_FALSE(platform::input_is_console());
    fake::fake().input = {"7\n"};
    EXPECT_EQ(platform::read_stdin_byte(), '7');
}

// A signal may interrupt the reading back of the modes just set: it is made again, and the mode is taken.
TEST_F(PosixTerminal, AnInterruptedReadBackOfTheModesIsMadeAgain) {
    ASSERT_TRUE(platform::input_is_console());
    posix::os.tcsetattr = [](int fd, int when, const struct termios* modes) {
        int result = fake::fake_tcsetattr(fd, when, modes);
        fake::fake().interrupted_mode_calls = 1;  // the next tcgetattr
        return result;
    };
    EXPECT_TRUE(platform::enable_processed_input());
    EXPECT_TRUE(platform::input_is_console());
    EXPECT_EQ(fake::fake().interrupted_mode_calls, 0);
}

TEST_F(PosixTerminal, InputThatIsNoTerminalHasNoKeys) {
    fake::fake().stdin_tty = false;
    fake::fake().input = {"abc"};
    EXPECT_FALSE(platform::input_is_console());
    EXPECT_FALSE(platform::enable_processed_input());
    platform::InputRecord record{};
    EXPECT_FALSE(platform::peek_console_input(record));
    EXPECT_TRUE(fake::fake().modes_set.empty());
    EXPECT_EQ(fake::fake().read_calls, 0);
}

TEST_F(PosixTerminal, PeekShowsTheOldestKeyAndReadTakesIt) {
    ASSERT_TRUE(platform::enable_processed_input());
    fake::fake().input = {"ab"};
    fake::fake().interrupted_reads = 2;
    platform::InputRecord record{};
    ASSERT_TRUE(platform::peek_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'a');
    ASSERT_TRUE(platform::peek_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'a');
    ASSERT_TRUE(platform::read_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'a');
    ASSERT_TRUE(platform::read_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'b');
    EXPECT_FALSE(platform::peek_console_input(record));
}

TEST_F(PosixTerminal, WaitingEndsAtTheEscapeDeadlineAndTheEscapeKeyFollows) {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    platform::peek_console_input(record);
    fake::fake().input = {"\x1b[?62;22c"};  // the start-up answer: an Escape no longer waits for it
    platform::wait_for_input(0);
    platform::peek_console_input(record);
    platform::wait_for_input(1000);
    EXPECT_EQ(fake::fake().poll_timeouts.back(), -1);  // nothing pending: until input or a signal's wake-up

    fake::fake().input = {"\x1b"};
    EXPECT_FALSE(platform::peek_console_input(record));  // could be the start of a sequence
    platform::wait_for_input(1000);
    EXPECT_EQ(fake::fake().poll_timeouts.back(), static_cast<int>(terminal::ESCAPE_WAIT_MS));
    ASSERT_TRUE(platform::peek_console_input(record));
    EXPECT_EQ(record.key.virtual_key_code, platform::VK_ESCAPE);

    size_t waits = fake::fake().poll_timeouts.size();
    platform::wait_for_input(1000);  // a key waits: no waiting at all
    EXPECT_EQ(fake::fake().poll_timeouts.size(), waits);
}

TEST_F(PosixTerminal, WaitingWritesThePendingOutputFirst) {
    ASSERT_TRUE(platform::enable_processed_input());
    driver::clear_screen();
    driver::write_text("? ");
    fake::fake().calls.clear();
    platform::wait_for_input(25);
    EXPECT_EQ(fake::fake().calls, (std::vector<std::string>{"write", "wait"}));
}

TEST_F(PosixTerminal, WaitingWithNothingPendingBlocksUntilInputAndThenReadsWithoutAskingAgain) {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    EXPECT_FALSE(platform::peek_console_input(record));
    platform::wait_for_input(0);
    fake::fake().calls.clear();
    fake::fake().while_waiting.push_back([] { fake::fake().input = {"x"}; });
    platform::wait_for_input(25);
    EXPECT_EQ(fake::fake().poll_timeouts.back(), -1);
    EXPECT_EQ(fake::fake().poll_counts.back(), 2u);  // the terminal and the wake pipe
    EXPECT_EQ(fake::fake().endless_waits, 0);
    ASSERT_TRUE(platform::peek_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'x');
    EXPECT_EQ(fake::fake().calls, (std::vector<std::string>{"wait", "read"}));
    EXPECT_EQ(fake::fake().pipe_flags, std::vector<int>{O_NONBLOCK | O_CLOEXEC});
}

TEST_F(PosixTerminal, ASignalThatLeavesWorkEndsTheWaitEvenWhenItCameJustBefore) {
    struct Case {
        int signal_number;
        bool before_the_wait;
    };
    const Case cases[] = {{SIGWINCH, false}, {SIGWINCH, true}, {SIGCONT, false},
                          {SIGCONT, true},   {SIGTERM, false}, {SIGTERM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal_number << (c.before_the_wait ? " before" : ""));
        fake::install();
        handler_called = false;
        ASSERT_TRUE(platform::enable_processed_input());
        ASSERT_TRUE(platform::set_console_ctrl_handler(record_event, true));
        driver::clear_screen();
        driver::write_text("HELLO");
        platform::wait_for_input(0);
        take_output();
        int sig = c.signal_number;
        auto signal_comes = [sig] {
            if (sig == SIGWINCH) fake::fake().columns = 50;
            fake::handler_of(sig)(sig);
        };
        if (c.before_the_wait) signal_comes();
        else fake::fake().while_waiting.push_back(signal_comes);
        platform::wait_for_input(25);
        EXPECT_EQ(fake::fake().endless_waits, 0);
        if (sig != SIGTERM) {
            EXPECT_EQ(fake::fake().pipe_bytes, 0);  // drained (the program ends after SIGTERM)
        }
        platform::InputRecord record{};
        EXPECT_FALSE(platform::peek_console_input(record));

        // What the signal left is done.
        if (sig == SIGWINCH) {
            EXPECT_EQ(driver::info().size.x, 50);
        }
        if (sig == SIGCONT) {
            platform::wait_for_input(0);
            EXPECT_NE(take_output().find("HELLO"), std::string::npos);  // drawn again
        }
        if (sig == SIGTERM) {
            EXPECT_TRUE(handler_called);
        }
    }
}

TEST_F(PosixTerminal, NextWaitBlocksAgainAfterAWakeUp) {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    platform::peek_console_input(record);
    fake::fake().while_waiting.push_back([] { fake::handler_of(SIGWINCH)(SIGWINCH); });
    platform::wait_for_input(25);
    EXPECT_EQ(fake::fake().endless_waits, 0);
    platform::peek_console_input(record);
    platform::wait_for_input(25);
    EXPECT_EQ(fake::fake().endless_waits, 1);  // nothing left in the pipe to end it
    EXPECT_EQ(fake::fake().poll_timeouts.back(), -1);
}

TEST_F(PosixTerminal, WithoutAWakePipeTheTimeBoundsTheWait) {
    struct Case {
        bool fails;
        int read_fd, write_fd;  // the descriptors the pipe gets
    };
    for (Case c : {Case{true, 40, 41}, Case{false, 2, 40}}) {
        fake::install();
        fake::fake().pipe_fails = c.fails;
        fake::fake().pipe_read_fd = c.read_fd;
        fake::fake().pipe_write_fd = c.write_fd;
        ASSERT_TRUE(platform::enable_processed_input());
        platform::InputRecord record{};
        platform::peek_console_input(record);
        platform::wait_for_input(25);
        EXPECT_EQ(fake::fake().poll_timeouts.back(), 25) << c.read_fd;
        EXPECT_EQ(fake::fake().poll_counts.back(), 1u) << c.read_fd;
        if (!c.fails) {
            EXPECT_EQ(fake::fake().closed, (std::vector<int>{2, 40}));  // a standard descriptor's number
        }
        fake::handler_of(SIGWINCH)(SIGWINCH);
        EXPECT_EQ(fake::fake().pipe_bytes, 0) << c.read_fd;  // nothing written to a pipe that is not there
    }
}

TEST_F(PosixTerminal, WaitingForNoTimeOnlyFlushesAndInputThatIsNoTerminalIsASleep) {
    for (bool terminal : {true, false}) {
        fake::install();
        fake::fake().stdin_tty = terminal;
        driver::clear_screen();
        driver::write_text("? ");
        fake::fake().calls.clear();
        platform::wait_for_input(0);
        EXPECT_EQ(fake::fake().calls, std::vector<std::string>{"write"}) << terminal;
        if (terminal) continue;
        platform::wait_for_input(25);
        EXPECT_EQ(fake::fake().poll_counts.back(), 0u);
        EXPECT_EQ(fake::fake().poll_timeouts.back(), 25);
        EXPECT_TRUE(fake::fake().pipe_flags.empty());
    }
}

// Takes every waiting key record, as the keyboard reader does: peek, read, until the peek finds none.
std::string take_waiting_keys() {
    std::string keys;
    platform::InputRecord record{};
    while (platform::peek_console_input(record)) {
        if (!platform::read_console_input(record)) break;
        if (record.key.key_down) keys += static_cast<char>(record.key.ascii_char);
    }
    return keys;
}

// One key of the line editor: wait until a key waits (each test a poll of the keyboard), take it (one more poll),
// echo it.
std::string edit_one_key() {
    std::string keys = take_waiting_keys();
    while (keys.empty()) {
        platform::wait_for_input(25);
        keys = take_waiting_keys();
    }
    keys += take_waiting_keys();
    driver::write_text(keys);
    return keys;
}

TEST_F(PosixTerminal, ATypedKeyCostsOneWaitOneReadAndOneWrite) {
    ASSERT_TRUE(platform::enable_processed_input());
    driver::clear_screen();
    driver::write_text("? ");
    fake::fake().while_waiting.push_back([] { fake::fake().input = {"a"}; });
    ASSERT_EQ(edit_one_key(), "a");
    fake::fake().calls.clear();
    fake::fake().while_waiting.push_back([] { fake::fake().input = {"b"}; });
    ASSERT_EQ(edit_one_key(), "b");
    take_waiting_keys();  // the editor's next look for a key
    EXPECT_EQ(fake::fake().calls, (std::vector<std::string>{"write", "wait", "read"}));  // echo of a, b typed
}

TEST_F(PosixTerminal, AFullReadIsFollowedByAnotherAndADrainedTerminalIsAskedAgainAfterAWhile) {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    platform::peek_console_input(record);
    platform::wait_for_input(0);
    fake::fake().calls.clear();
    fake::fake().input = {std::string(4096, 'a'), "b"};
    std::string keys = take_waiting_keys();
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), 'b');  // in the same look at the terminal
    EXPECT_EQ(fake::fake().calls, (std::vector<std::string>{"poll", "read", "poll", "read"}));

    fake::fake().calls.clear();
    fake::fake().input = {"c"};  // no wait since the terminal was found drained
    EXPECT_FALSE(platform::peek_console_input(record));
    EXPECT_TRUE(fake::fake().calls.empty());
    fake::fake().now_ms += posix::DRAINED_FOR_MS;
    ASSERT_TRUE(platform::peek_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'c');
}

TEST_F(PosixTerminal, KeyboardProtocolIsTakenOnlyWhenItsAnswerComesBeforeTheDeviceAttributes) {
    struct Case {
        const char* answers;
        bool pushed;
    };
    const Case cases[] = {
        {"\x1b[?0u\x1b[?62;22c", true},
        {"\x1b[?1;2c", false},
        {"\x1b[?1;2c\x1b[?0u", false},
    };
    for (const Case& c : cases) {
        fake::install();
        start_keyboard();
        EXPECT_EQ(take_output(), "\x1b[?u\x1b[c") << c.answers;
        fake::fake().input = {c.answers};
        EXPECT_EQ(read_presses(), "") << c.answers;  // answers are no keys
        EXPECT_EQ(take_output(), c.pushed ? "\x1b[>27u" : "") << c.answers;
        EXPECT_EQ(posix::session.decoder.kitty, c.pushed) << c.answers;
        read_presses();
        platform::wait_for_input(0);
        EXPECT_EQ(take_output(), "") << c.answers;  // asked once only
    }
}

TEST_F(PosixTerminal, KeyboardProtocolIsNotAskedForWithoutTheInputMode) {
    platform::InputRecord record{};
    platform::peek_console_input(record);  // canonical mode with echo: an answer would show on the screen
    platform::wait_for_input(0);
    EXPECT_EQ(take_output(), "");
}

TEST_F(PosixTerminal, UnderTheKeyboardProtocolCtrlKeysActAsTheirSignals) {
    struct Case {
        const char* bytes;
        std::vector<int> raised;
        std::string queued;
    };
    const Case cases[] = {
        {"\x1b[99;5u", {SIGINT}, ""},    // Ctrl+C
        {"\x1b[92;5u", {SIGQUIT}, ""},   // Ctrl+backslash
        {"\x1b[122;5u", {SIGTSTP}, ""},  // Ctrl+Z
        {"\x1b[99;5:3u", {}, ""},        // the release of Ctrl+C
        {"\x1b[99;1;99u", {}, "c"},      // a plain c
    };
    for (const Case& c : cases) {
        fake::install();
        start_keyboard();
        fake::fake().input = {"\x1b[?0u\x1b[?62c"};
        read_presses();
        platform::wait_for_input(0);  // the key arrives after a wait, as from a terminal
        fake::fake().input = {c.bytes};
        EXPECT_EQ(read_presses(), c.queued) << c.bytes;
        EXPECT_EQ(fake::fake().raised, c.raised) << c.bytes;
    }
}

TEST_F(PosixTerminal, CloseAndShutdownSignalsReachTheControlHandlerOnTheMainThread) {
    struct Case {
        int signal_number;
        uint32_t event;
    };
    for (Case c : {Case{SIGTERM, platform::CTRL_SHUTDOWN_EVENT}, Case{SIGHUP, platform::CTRL_CLOSE_EVENT}}) {
        fake::install();
        handler_called = false;
        ASSERT_TRUE(platform::enable_processed_input());
        ASSERT_TRUE(platform::set_console_ctrl_handler(record_event, true));
        ASSERT_NE(fake::handler_of(c.signal_number), nullptr);
        fake::handler_of(c.signal_number)(c.signal_number);
        EXPECT_FALSE(handler_called);  // not from the signal handler
        EXPECT_TRUE(fake::fake().raised.empty());

        driver::clear_screen();
        driver::write_text("PENDING");
        platform::InputRecord record{};
        EXPECT_FALSE(platform::peek_console_input(record));
        EXPECT_TRUE(handler_called);
        EXPECT_EQ(handler_event, c.event);
        EXPECT_EQ(fake::fake().raised, std::vector<int>{c.signal_number});
        EXPECT_NE(fake::fake().modes.c_lflag & ICANON, 0u);  // restored before the end
        bool wrote = take_output().find("PENDING") != std::string::npos;
        EXPECT_EQ(wrote, c.signal_number == SIGTERM);  // after a hang-up nothing is written
    }
}

TEST_F(PosixTerminal, WithoutAControlHandlerCloseAndShutdownEndAtOnce) {
    ASSERT_TRUE(platform::enable_processed_input());
    ASSERT_TRUE(platform::set_console_ctrl_handler(record_event, true));
    ASSERT_TRUE(platform::set_console_ctrl_handler(record_event, false));
    fake::handler_of(SIGTERM)(SIGTERM);
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGTERM});
    EXPECT_NE(fake::fake().modes.c_lflag & ICANON, 0u);
}

TEST_F(PosixTerminal, ATerminalThatReadsNothingHasHungUp) {
    handler_called = false;
    ASSERT_TRUE(platform::enable_processed_input());
    platform::set_console_ctrl_handler(record_event, true);
    fake::fake().input_ends = true;  // readable, and read gives 0
    platform::InputRecord record{};
    EXPECT_FALSE(platform::peek_console_input(record));
    EXPECT_TRUE(handler_called);
    EXPECT_EQ(handler_event, platform::CTRL_CLOSE_EVENT);
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGHUP});
}

TEST_F(PosixTerminal, InCanonicalModeAnEmptyReadIsAHangUpOnlyWhenThePollSaysSo) {
    for (bool hung_up : {false, true}) {
        fake::install();
        fake::fake().input_ends = true;  // without the hang-up: Ctrl+D on a line of its own
        fake::fake().hung_up = hung_up;
        platform::InputRecord record{};
        EXPECT_FALSE(platform::peek_console_input(record));
        EXPECT_EQ(fake::fake().raised, hung_up ? std::vector<int>{SIGHUP} : std::vector<int>{});
    }
}

TEST_F(PosixTerminal, StandardInputStreamIsReadInTextMode) {
    fake::fake().stdin_tty = false;
    fake::fake().input = {"1,2\r", "\n3\r\n", "x\ry\x1az"};
    fake::fake().interrupted_reads = 1;
    std::vector<int> bytes;
    for (int i = 0; i < 12; ++i) bytes.push_back(platform::read_stdin_byte());
    EXPECT_EQ(bytes, (std::vector<int>{'1', ',', '2', '\n', '3', '\n', 'x', '\r', 'y', -1, -1, -1}));
    EXPECT_EQ(fake::fake().read_calls, 4);  // one interrupted, then one a chunk; none after the end
}

TEST_F(PosixTerminal, StandardInputEndsAtEndOfFileOrAReadError) {
    for (int error : {0, EIO}) {
        fake::install();
        fake::fake().stdin_tty = false;
        fake::fake().input = {"A"};
        fake::fake().read_errno = error;
        EXPECT_EQ(platform::read_stdin_byte(), 'A');
        EXPECT_EQ(platform::read_stdin_byte(), -1);
        EXPECT_EQ(platform::read_stdin_byte(), -1);
        EXPECT_EQ(fake::fake().read_calls, 2);
    }
}

}  // namespace

namespace {

// With the wake timer, a wait for keys at a prompt is a read of the terminal itself; signals still end it.
class BlockingReads : public PosixTerminal {
protected:
    void SetUp() override {
        PosixTerminal::SetUp();
        fake::fake().signal_timer_works = true;
        start_keyboard();
        fake::fake().input = {"\x1b[?62c"};  // the answer to the first queries
        read_presses();
        take_output();
        fake::fake().calls.clear();
    }
};

TEST_F(BlockingReads, AWaitForAKeyIsOneReadAndTheKeyIsQueued) {
    fake::fake().while_waiting.push_back([] { fake::fake().input = {"a"}; });
    platform::wait_for_input(25);
    EXPECT_EQ(fake::fake().calls, std::vector<std::string>{"block"});
    EXPECT_TRUE(fake::fake().poll_timeouts.empty());
    EXPECT_EQ(read_presses(), "a");
    EXPECT_EQ(fake::fake().calls, std::vector<std::string>{"block"});  // the key was queued by the wait
    EXPECT_EQ(fake::fake().endless_waits, 0);
}

// The handlers that leave work interrupt the read (no SA_RESTART); the wake timer has its own, empty handler.
TEST_F(BlockingReads, TheHandlersThatLeaveWorkInterruptTheRead) {
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGTERM, SIGHUP, posix::WAKE_SIGNAL})
        EXPECT_EQ(fake::fake().actions[sig].sa_flags & SA_RESTART, 0) << sig;
    EXPECT_EQ(fake::fake().signal_timer, posix::WAKE_SIGNAL);
    EXPECT_EQ(fake::handler_of(posix::WAKE_SIGNAL), posix::tty_signals_on_wake_signal);
}

// A new window size while the read waits: the wait ends, the wake-up is taken off the pipe, the size is taken.
TEST_F(BlockingReads, AResizeDuringTheReadEndsTheWait) {
    fake::fake().while_waiting.push_back([] {
        fake::fake().columns = 60;
        fake::handler_of(SIGWINCH)(SIGWINCH);
    });
    platform::wait_for_input(25);
    EXPECT_EQ(fake::fake().endless_waits, 0);
    EXPECT_EQ(driver::info().size.x, 60);
    EXPECT_EQ(fake::fake().pipe_bytes, 0);
}

// A signal that comes after the last look for signal work and before the read has begun cannot leave the read
// waiting for a key: its handler starts the wake timer, which interrupts the read.
TEST_F(BlockingReads, ASignalJustBeforeTheReadStartsTheWakeTimer) {
    fake::fake().before_blocking_read = [] {
        fake::fake().columns = 50;
        fake::handler_of(SIGWINCH)(SIGWINCH);
    };
    platform::wait_for_input(25);
    EXPECT_EQ(fake::fake().endless_waits, 0);
    EXPECT_EQ(fake::fake().timer_starts, std::vector<long>{posix::WAKE_TIMER_NS});
    EXPECT_EQ(driver::info().size.x, 50);
    // Away from a read a signal starts no timer.
    fake::handler_of(SIGWINCH)(SIGWINCH);
    EXPECT_EQ(fake::fake().timer_starts.size(), 1u);
}

// A pending Escape must be resolved on time: then the wait is a poll with the decoder's deadline.
TEST_F(BlockingReads, APendingEscapeWaitsWithItsDeadline) {
    fake::fake().now_ms += posix::DRAINED_FOR_MS;
    fake::fake().input = {"\x1b"};
    EXPECT_EQ(read_presses(), "");
    fake::fake().calls.clear();
    platform::wait_for_input(25);
    ASSERT_EQ(fake::fake().poll_timeouts.size(), 1u);
    EXPECT_GT(fake::fake().poll_timeouts[0], 0);
    EXPECT_EQ(read_presses(), "\x1b");
}

}  // namespace
