// Standard output that is not a terminal: bytes pass unchanged, gathered into few writes, and failed writes drop
// their bytes without spinning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/output_writer.h"
#include "platform/posix/tty_signals.h"
#include "platform/posix/tty_signals_testing.h"
#include "tests/posix/console_driver.h"

namespace {

using driver::take_output;

void use_stream_output() { fake::fake().stdout_tty = false; }

bool write_text(const std::string& text) {
    uint32_t written = 0;
    bool ok = platform::write_file(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                                   written);
    EXPECT_EQ(written, text.size());
    return ok;
}

TEST_F(PosixTerminal, StreamModeWhenOutputIsNoTerminalOrTheTerminalIsDumb) {
    for (int setting = 0; setting < 2; ++setting) {
        fake::install();
        if (setting == 0) fake::fake().stdout_tty = false;
        else fake::fake().term = "dumb";
        platform::ScreenBufferInfo info{};
        EXPECT_FALSE(platform::get_screen_buffer_info(info));
        uint8_t cell = 'A';
        EXPECT_FALSE(platform::write_output_cells(&cell, 1, {0, 0}, 7));
        EXPECT_FALSE(platform::set_cursor_position({0, 0}));
        EXPECT_FALSE(platform::scroll_screen_buffer({0, 1, 79, 24}, {0, 0}, {' ', 7}));

        EXPECT_TRUE(write_text("A\tB\a\r\n\x1b[2J\xff"));
        EXPECT_EQ(fake::fake().write_calls, 0);  // gathered until the program waits
        platform::wait_for_input(25);
        // Into a file the bytes pass unchanged; on a dumb terminal no byte may start a control sequence, so bytes
        // other than line ends, tabs, BS and BEL show as their glyphs (ESC as U+2190, 0xFF as U+00A0).
        EXPECT_EQ(take_output(), setting == 0 ? "A\tB\a\r\n\x1b[2J\xff" : "A\tB\a\r\n\xe2\x86\x90[2J\xc2\xa0");
        EXPECT_EQ(fake::fake().write_calls, 1);
    }
}

TEST_F(PosixTerminal, StreamOutputIsGatheredIntoLargeWrites) {
    use_stream_output();
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        std::string one(1, static_cast<char>('a' + i % 26));
        write_text(one);
        expected += one;
    }
    platform::wait_for_input(0);
    EXPECT_EQ(take_output(), expected);
    EXPECT_LE(fake::fake().write_calls, 100000 / 4096);
}

TEST_F(PosixTerminal, StreamOutputReachesItsDestinationBeforeStandardInputIsRead) {
    use_stream_output();
    fake::fake().stdin_tty = false;
    fake::fake().input = {"1\n"};
    write_text("? ");
    EXPECT_EQ(platform::read_stdin_byte(), '1');
    ASSERT_GE(fake::fake().calls.size(), 2u);
    EXPECT_EQ(fake::fake().calls[0], "write");
    EXPECT_EQ(fake::fake().calls[1], "read");
    EXPECT_EQ(take_output(), "? ");
}

TEST_F(PosixTerminal, FailedWritesAreRetriedOrDroppedAsTheErrorSays) {
    using fake::WriteStep;
    struct Case {
        const char* name;
        std::vector<fake::ScriptedWrite> script;
        bool arrives;   // all bytes reach the output (else none: the rest of the buffer is dropped)
        int max_calls;  // write calls for the flush, at most
    };
    const Case cases[] = {
        {"interrupted", {{WriteStep::Interrupted, 0}, {WriteStep::Interrupted, 0}}, true, 3},
        {"short writes", {{WriteStep::Short, 3}, {WriteStep::Short, 1}}, true, 3},
        {"full pipe, then room", {{WriteStep::WouldBlock, 0}, {WriteStep::WouldBlock, 0}}, true, 3},
        {"takes nothing", {{WriteStep::TakesNothing, 0}}, false, 1},
        {"terminal gone", {{WriteStep::Fails, EIO}}, false, 1},
        {"reader gone", {{WriteStep::Fails, EPIPE}}, false, 1},
        {"disk full", {{WriteStep::Fails, ENOSPC}}, false, 1},
        {"pipe never drains", std::vector<fake::ScriptedWrite>(50, {WriteStep::WouldBlock, 0}), false,
         posix::WRITE_STALL_LIMIT + 1},
    };
    const std::string text = "HELLO, WORLD\r\n";
    for (const Case& c : cases) {
        fake::install();
        use_stream_output();
        fake::fake().write_script.assign(c.script.begin(), c.script.end());
        write_text(text);
        platform::wait_for_input(0);
        std::string written = take_output();
        EXPECT_LE(fake::fake().write_calls, c.max_calls) << c.name;
        EXPECT_EQ(written, c.arrives ? text : "") << c.name;

        // The next output is not held back by the earlier failure.
        fake::fake().write_script.clear();
        write_text("NEXT");
        platform::wait_for_input(0);
        EXPECT_EQ(take_output(), "NEXT") << c.name;
    }
}

// A write interrupted by a SIGTERM or SIGHUP that waits for the main thread gives up, so that a stalled reader cannot
// keep the program from ending; other interruptions are retried.
TEST_F(PosixTerminal, InterruptedWriteGivesUpOnlyForAWaitingControlSignal) {
    for (bool control_signal_waits : {false, true}) {
        fake::install();
        use_stream_output();
        fake::fake().write_script = {{fake::WriteStep::Interrupted, 0}};
        posix::tty_signals_set_control_signal(control_signal_waits ? SIGTERM : 0);
        write_text("HELLO");
        platform::wait_for_input(0);
        EXPECT_EQ(take_output(), control_signal_waits ? "" : "HELLO");
        posix::tty_signals_set_control_signal(0);
    }
}

TEST_F(PosixTerminal, WriteFileReportsAFailedWriteOfAFullBuffer) {
    use_stream_output();
    fake::fake().write_script.push_back({fake::WriteStep::Fails, EPIPE});
    std::string large(terminal::OUTPUT_BUFFER_CAPACITY + 100, 'x');
    uint32_t written = 0;
    EXPECT_FALSE(platform::write_file(reinterpret_cast<const uint8_t*>(large.data()),
                                      static_cast<uint32_t>(large.size()), written));
    EXPECT_EQ(written, terminal::OUTPUT_BUFFER_CAPACITY);
    EXPECT_EQ(take_output(), "");
}

TEST_F(PosixTerminal, BeepIntoAFileLeavesTheStreamAloneAndTakesTheTonesTime) {
    use_stream_output();
    write_text("TEXT");
    platform::beep(1000, 250);
    EXPECT_EQ(take_output(), "TEXT");
    EXPECT_EQ(fake::fake().slept_ms, std::vector<long>{250});
}

// A dumb terminal rings its own bell, after the text before it, and the call returns at once.
TEST_F(PosixTerminal, BeepOnADumbTerminalRingsItsBellAtOnce) {
    fake::fake().term = "dumb";
    write_text("TEXT");
    platform::beep(1000, 250);
    EXPECT_EQ(take_output(), "TEXT\a");
    EXPECT_TRUE(fake::fake().slept_ms.empty());
}

}  // namespace

namespace {

// A dumb terminal cannot be drawn again: after a stop and a continuation (the shell's lines below it now) the prompt
// and the line typed so far are written again on a fresh line, without the bell, and typing goes on behind them.
TEST_F(PosixTerminal, ContinuedOnADumbTerminalTheLineSoFarIsWrittenAgainOnAFreshLine) {
    fake::fake().term = "dumb";
    ASSERT_TRUE(platform::enable_processed_input());
    write_text("PICK ONE:\r\n? 1");
    platform::wait_for_input(0);
    write_text("2");
    platform::beep(1000, 250);
    platform::wait_for_input(0);
    EXPECT_EQ(take_output(), "PICK ONE:\r\n? 12\a");
    fake::handler_of(SIGTSTP)(SIGTSTP);  // stops, and is continued
    platform::wait_for_input(0);
    EXPECT_EQ(take_output(), "\r\n? 12");
    write_text("3");
    platform::wait_for_input(0);
    EXPECT_EQ(take_output(), "3");
    fake::handler_of(SIGCONT)(SIGCONT);
    platform::wait_for_input(0);
    EXPECT_EQ(take_output(), "\r\n? 123");
}

// At the start of a line there is nothing to write again.
TEST_F(PosixTerminal, ContinuedOnADumbTerminalAtTheStartOfALineWritesNothing) {
    fake::fake().term = "dumb";
    ASSERT_TRUE(platform::enable_processed_input());
    write_text("YOU WIN\r\n");
    platform::wait_for_input(0);
    take_output();
    fake::handler_of(SIGCONT)(SIGCONT);
    platform::wait_for_input(0);
    EXPECT_EQ(take_output(), "");
}

}  // namespace
