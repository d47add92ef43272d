// The ways the program ends or stops: the terminal is put back as found first (input mode, cursor, keyboard
// protocol), then the signal's own action or the exit status; a continued program takes its modes back and repaints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/tty_session.h"
#include "platform/posix/tty_signals.h"
#include "platform/posix/tty_signals_testing.h"
#include "tests/posix/console_driver.h"

namespace {

using driver::take_output;

// A terminal in the keyboard reader's mode, with the keyboard protocol on, a screen drawn and the cursor hidden.
void set_up_full_terminal() {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    platform::peek_console_input(record);
    platform::wait_for_input(0);  // the answers arrive after a wait, as from a terminal
    fake::fake().input = {"\x1b[?0u\x1b[?62c"};
    platform::peek_console_input(record);
    driver::clear_screen();
    driver::write_text("HELLO");
    platform::set_cursor_visible(false);
    platform::wait_for_input(0);
    take_output();
    fake::fake().answer_to_flags_query = "\x1b[?0u";
}

bool tcsetattr_was_canonical(size_t index) { return (fake::fake().modes_set.at(index).c_lflag & ICANON) != 0; }

TEST_F(PosixTerminal, HandlersCoverEveryEndingSignalAndKeepSignalsIgnoredAtStart) {
    fake::fake().ignored_at_start = {SIGHUP, SIGUSR2};
    platform::ScreenBufferInfo info{};
    platform::get_screen_buffer_info(info);
    // Every signal whose default action ends the process puts the terminal back first.
    for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGALRM, SIGUSR1,
                    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ})
        EXPECT_EQ(fake::handler_of(sig), posix::tty_signals_on_ending_signal) << sig;
    EXPECT_EQ(fake::handler_of(SIGTERM), posix::tty_signals_on_control_signal);
    // A SIGTERM must be able to break off a write that blocks: its system calls are not restarted.
    EXPECT_EQ(fake::fake().actions[SIGTERM].sa_flags & SA_RESTART, 0);
    EXPECT_EQ(fake::handler_of(SIGHUP), nullptr);   // nohup: stays ignored
    EXPECT_EQ(fake::handler_of(SIGUSR2), nullptr);  // ignored at start: stays ignored
    EXPECT_EQ(fake::handler_of(SIGTSTP), posix::tty_signals_on_suspend_signal);
    EXPECT_EQ(fake::handler_of(SIGCONT), posix::tty_signals_on_continue_signal);
    EXPECT_EQ(fake::handler_of(SIGWINCH), posix::tty_signals_on_resize_signal);
    EXPECT_EQ(fake::handler_of(SIGPIPE), SIG_IGN);
}

// Under a wrapper (`sh -c`, make) the tty's Ctrl+Z stops the wrapper at once and the shell takes the terminal back
// while the program's handler is still putting it back: SIGTTOU is held back in every handler, so that the system
// does not stop the program halfway, with the terminal left in the program's modes.
TEST_F(PosixTerminal, EveryHandlerFinishesPuttingTheTerminalBackFromTheBackground) {
    platform::ScreenBufferInfo info{};
    platform::get_screen_buffer_info(info);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV}) {
        ASSERT_NE(fake::handler_of(sig), nullptr) << sig;
        EXPECT_EQ(sigismember(&fake::fake().actions[sig].sa_mask, SIGTTOU), 1) << sig;
    }
}

TEST_F(PosixTerminal, WithNoTerminalAtAllOnlyBrokenPipesAreIgnored) {
    fake::fake().stdin_tty = false;
    fake::fake().stdout_tty = false;
    platform::read_stdin_byte();
    EXPECT_EQ(fake::handler_of(SIGINT), nullptr);
    EXPECT_EQ(fake::handler_of(SIGPIPE), SIG_IGN);
}

TEST_F(PosixTerminal, EndingSignalRestoresTheTerminalAndDropsProtocolEventsBeforeTheSignalActs) {
    set_up_full_terminal();
    fake::fake().input = {"\x1b[99;1:3u"};  // a key release still on its way
    size_t modes_before = fake::fake().modes_set.size();
    fake::handler_of(SIGINT)(SIGINT);

    EXPECT_EQ(take_output(), "\x1b[<u\x1b[?u\x1b[?25h");
    EXPECT_TRUE(fake::fake().input.empty());  // read up to the answer and dropped
    ASSERT_EQ(fake::fake().modes_set.size(), modes_before + 1);
    EXPECT_TRUE(tcsetattr_was_canonical(modes_before));
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGINT});
    EXPECT_EQ(fake::handler_of(SIGINT), SIG_DFL);
}

TEST_F(PosixTerminal, DroppingProtocolEventsGivesUpWhenTheTerminalDoesNotAnswer) {
    set_up_full_terminal();
    fake::fake().answer_to_flags_query.clear();
    uint64_t start = fake::fake().now_ms;
    fake::handler_of(SIGQUIT)(SIGQUIT);
    EXPECT_LE(fake::fake().now_ms - start, static_cast<uint64_t>(terminal::ANSWER_WAIT_MS));
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGQUIT});
}

// The queries go out; the terminal has not answered yet.
void ask_first_queries() {
    ASSERT_TRUE(platform::enable_processed_input());
    platform::InputRecord record{};
    platform::peek_console_input(record);
    platform::wait_for_input(0);
}

// A program that ends before the terminal has answered its first queries reads the answers first, so that they do
// not reach the shell as typed text.
TEST_F(PosixTerminal, EndingBeforeTheFirstAnswersReadsThemSoTheShellNeverSeesThem) {
    ask_first_queries();
    fake::fake().input = {"\x1b[?62;22c"};  // the answer, not yet read
    fake::handler_of(SIGINT)(SIGINT);
    EXPECT_TRUE(fake::fake().input.empty());
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGINT});
}

// On a slow link the answer comes long after the end began: the way out waits for it, and no longer.
TEST_F(PosixTerminal, EndingWaitsForALateAnswerUntilItComes) {
    ask_first_queries();
    fake::fake().now_ms += 100;  // Ctrl+C soon after the start; the answer is 400 ms on its way
    uint64_t answered_at = fake::fake().now_ms + 300;
    fake::fake().while_waiting.push_back([answered_at] {
        fake::fake().now_ms = answered_at;
        fake::fake().input = {"\x1b[?62;22c"};
    });
    fake::handler_of(SIGINT)(SIGINT);
    EXPECT_TRUE(fake::fake().input.empty());
    EXPECT_EQ(fake::fake().now_ms, answered_at);
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGINT});
}

// The first bytes of the answer were read with a key; the way out reads the rest, and ends on the answer's end.
TEST_F(PosixTerminal, EndingInTheMiddleOfAnAnswerReadsItsTail) {
    ask_first_queries();
    fake::fake().input = {"a\x1b[?6"};
    platform::InputRecord record{};
    platform::peek_console_input(record);
    uint64_t start = fake::fake().now_ms;
    fake::fake().input = {"2;22c", "z"};  // the tail, then a key typed after it that the shell may have
    fake::handler_of(SIGINT)(SIGINT);
    EXPECT_EQ(fake::fake().input, std::deque<std::string>{"z"});
    EXPECT_EQ(fake::fake().now_ms, start);
}

// A terminal that never answers holds the way out until the bound after the queries, and not at all once the bound
// has passed while the program ran.
TEST_F(PosixTerminal, EndingWaitsForAnAnswerThatNeverComesOnlyUntilTheBound) {
    for (uint64_t ran_ms : {uint64_t{0}, uint64_t{1500}, uint64_t{60000}}) {
        SCOPED_TRACE(ran_ms);
        fake::uninstall();
        fake::install();
        ask_first_queries();
        uint64_t asked_at = fake::fake().now_ms;
        fake::fake().now_ms += ran_ms;
        fake::handler_of(SIGINT)(SIGINT);
        uint64_t bound = asked_at + terminal::ANSWER_WAIT_MS;
        EXPECT_EQ(fake::fake().now_ms, std::max(bound, asked_at + ran_ms));
    }
}

// Once the answer has been read, the way out waits for nothing.
TEST_F(PosixTerminal, EndingAfterTheFirstAnswersDrainsNothing) {
    ask_first_queries();
    platform::InputRecord record{};
    fake::fake().input = {"\x1b[?62c"};
    platform::peek_console_input(record);
    fake::fake().input = {"z"};  // a key typed afterwards stays for whoever reads next
    fake::handler_of(SIGINT)(SIGINT);
    EXPECT_EQ(fake::fake().input.size(), 1u);
}

TEST_F(PosixTerminal, SuspendRestoresTheTerminalAndContinuingTakesItBackAndRepaints) {
    set_up_full_terminal();
    size_t modes_before = fake::fake().modes_set.size();
    fake::handler_of(SIGTSTP)(SIGTSTP);  // the fake raise returns at once, as a continued stop does

    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGTSTP});
    EXPECT_EQ(take_output(), "\x1b[<u\x1b[?u\x1b[?25h\x1b[>27u");
    ASSERT_EQ(fake::fake().modes_set.size(), modes_before + 2);
    EXPECT_TRUE(tcsetattr_was_canonical(modes_before));       // while stopped
    EXPECT_FALSE(tcsetattr_was_canonical(modes_before + 1));  // continued
    EXPECT_EQ(fake::handler_of(SIGTSTP), posix::tty_signals_on_suspend_signal);

    // The shell drew over the screen meanwhile: the next flush draws it all again and hides the cursor again.
    emulator::Screen screen(40, 10, U'$');
    platform::wait_for_input(0);
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), "HELLO");
    EXPECT_EQ(screen.row_text(1), "");
    EXPECT_FALSE(screen.cursor_visible);
    EXPECT_EQ(screen.x, 5);
}

TEST_F(PosixTerminal, ContinuedInTheBackgroundTheModesWaitForTheForeground) {
    set_up_full_terminal();
    size_t modes_before = fake::fake().modes_set.size();
    fake::fake().terminal_group = 200;  // continued with bg
    fake::handler_of(SIGTSTP)(SIGTSTP);
    EXPECT_EQ(fake::fake().modes_set.size(), modes_before + 1);  // no tcsetattr from the background
    EXPECT_EQ(take_output(), "\x1b[<u\x1b[?u\x1b[?25h");

    fake::fake().terminal_group = 100;  // fg
    fake::handler_of(SIGCONT)(SIGCONT);
    EXPECT_EQ(fake::fake().modes_set.size(), modes_before + 2);
    EXPECT_EQ(take_output(), "\x1b[>27u");
    fake::handler_of(SIGCONT)(SIGCONT);  // a second continuation changes nothing
    EXPECT_EQ(fake::fake().modes_set.size(), modes_before + 2);
    EXPECT_EQ(take_output(), "");
}

// A continuation (bg, kill -CONT, fg) that leaves the terminal to the group: the SIGCONT handler, as the system
// runs it when the program is continued.
std::function<void()> continued_with_terminal_of(pid_t group) {
    return [group] {
        fake::fake().terminal_group = group;
        fake::handler_of(SIGCONT)(SIGCONT);
    };
}

constexpr pid_t SHELL_GROUP = 200;  // the program's own is 100

// What reached the terminal while the program was stopped in the background.
struct AtStop {
    size_t output_size, modes_set;
    int read_calls;
};

// Ctrl+Z, then bg: the program goes on in the background.
void stop_then_bg() {
    fake::fake().terminal_group = SHELL_GROUP;
    fake::handler_of(SIGTSTP)(SIGTSTP);
    take_output();
}

// Continued in the background, however often, the program stops itself again (SIGTTOU, as the system stops a
// background job that writes to its terminal) before it writes, reads or sets a mode; only `fg` draws the whole
// window again, once, and takes the keyboard reader's mode back.
TEST_F(PosixTerminal, ContinuedInTheBackgroundTheProgramStopsItselfUntilFgThenRepaintsOnce) {
    set_up_full_terminal();
    stop_then_bg();
    size_t modes_before = fake::fake().modes_set.size();
    std::vector<AtStop> stops;
    auto note = [&stops](std::function<void()> then) {
        return [&stops, then] {
            stops.push_back({fake::fake().output.size(), fake::fake().modes_set.size(), fake::fake().read_calls});
            then();
        };
    };
    int reads_before = fake::fake().read_calls;
    fake::fake().while_stopped = {note(continued_with_terminal_of(SHELL_GROUP)),  // bg again
                                  note(continued_with_terminal_of(SHELL_GROUP)),  // kill -CONT from elsewhere
                                  note(continued_with_terminal_of(100))};         // fg
    driver::flush();

    EXPECT_EQ(fake::fake().raised, (std::vector<int>{SIGTSTP, SIGTTOU, SIGTTOU, SIGTTOU}));
    ASSERT_EQ(stops.size(), 3u);
    for (const AtStop& stop : stops) {
        EXPECT_EQ(stop.output_size, 0u);
        EXPECT_EQ(stop.modes_set, modes_before);
        EXPECT_EQ(stop.read_calls, reads_before);
    }
    ASSERT_EQ(fake::fake().modes_set.size(), modes_before + 1);
    EXPECT_FALSE(tcsetattr_was_canonical(modes_before));
    emulator::Screen screen(40, 10, U'$');
    std::string repaint = take_output();
    screen.feed(repaint);
    EXPECT_EQ(screen.row_text(0), "HELLO");
    EXPECT_EQ(screen.row_text(1), "");
    EXPECT_EQ(driver::count_of(repaint, "HELLO"), 1u);
    driver::flush();
    EXPECT_EQ(take_output(), "");  // one repaint for all the continuations
}

// Where no stop comes (SIGTTOU ignored by whoever started the program), the program waits in the background,
// looking again at each continuation and now and then, and repaints once in the foreground.
TEST_F(PosixTerminal, ABackgroundJobThatCannotStopWaitsForTheForeground) {
    set_up_full_terminal();
    fake::fake().ignored_at_start = {SIGTTOU};
    stop_then_bg();
    fake::fake().poll_timeouts.clear();
    fake::fake().while_waiting = {[] {}, continued_with_terminal_of(100)};
    driver::flush();
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGTSTP});
    EXPECT_GE(fake::fake().poll_timeouts.size(), 2u);
    for (int timeout : fake::fake().poll_timeouts) EXPECT_EQ(timeout, posix::BACKGROUND_CHECK_MS);
    emulator::Screen screen(40, 10, U'$');
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), "HELLO");
}

// Started as a background job (`mammoth-hunt &`), the program stops before its first write or mode change.
TEST_F(PosixTerminal, StartedInTheBackgroundTheProgramStopsBeforeItTouchesTheTerminal) {
    fake::fake().terminal_group = SHELL_GROUP;
    bool untouched_at_stop = false;
    fake::fake().while_stopped = {[&untouched_at_stop] {
        untouched_at_stop = fake::fake().output.empty() && fake::fake().modes_set.empty();
        continued_with_terminal_of(100)();
    }};
    EXPECT_TRUE(platform::enable_processed_input());
    EXPECT_TRUE(untouched_at_stop);
    EXPECT_EQ(fake::fake().raised, std::vector<int>{SIGTTOU});
}

// A SIGTERM that came while the program was stopped in the background ends the wait, and nothing is drawn for it.
TEST_F(PosixTerminal, ASigtermWhileInTheBackgroundEndsTheWaitWithoutARepaint) {
    set_up_full_terminal();
    stop_then_bg();
    fake::fake().while_stopped = {[] {
        posix::tty_signals_set_control_signal(SIGTERM);
        continued_with_terminal_of(SHELL_GROUP)();
    }};
    driver::flush();
    EXPECT_EQ(fake::fake().raised, (std::vector<int>{SIGTSTP, SIGTTOU}));
    EXPECT_EQ(take_output(), "");
}

// The window changed size while the program was stopped: only the foreground job hears of it, so the repaint after
// fg takes the new size.
TEST_F(PosixTerminal, TheRepaintAfterFgTakesASizeChangedWhileStopped) {
    set_up_full_terminal();
    fake::fake().columns = 30;
    fake::fake().rows = 6;
    fake::handler_of(SIGTSTP)(SIGTSTP);  // continued in the foreground
    driver::flush();
    platform::ScreenBufferInfo info = driver::info();
    EXPECT_EQ(info.size.x, 30);
    EXPECT_EQ(info.size.y, 6);
}

// A stop and bg that come in the middle of a write to the terminal: the rest of the write is given up (the window
// is drawn again anyway), so that nothing more is written from the background.
TEST_F(PosixTerminal, AWriteCutShortByAStopAndBgGivesUpTheRest) {
    set_up_full_terminal();
    driver::clear_screen();
    driver::write_text("A LINE OF TEXT THAT IS LONG");
    size_t at_stop = 0;
    fake::fake().during_next_write = [] { stop_then_bg(); };
    fake::fake().write_script = {{fake::WriteStep::Short, 10}};
    fake::fake().while_stopped = {[&at_stop] {
        at_stop = fake::fake().output.size();
        continued_with_terminal_of(100)();
    }};
    driver::flush();  // cut short: the stop waits for the next primitive call
    driver::flush();
    EXPECT_EQ(at_stop, 10u);
    emulator::Screen screen(40, 10, U'$');
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), "A LINE OF TEXT THAT IS LONG");
}

// A stop and fg that interrupt a read of keys the poll saw: the read is not made again before the repaint (after a
// stop those bytes may have gone to the shell, and the read would wait for a key with the window not drawn again).
TEST_F(PosixTerminal, AReadInterruptedByAStopIsNotMadeAgainBeforeTheRepaint) {
    ask_first_queries();
    fake::fake().input = {"\x1b[?62c"};  // no keyboard protocol: the stop reads no input away
    platform::InputRecord record{};
    platform::peek_console_input(record);
    driver::clear_screen();
    driver::write_text("HELLO");
    driver::flush();
    take_output();
    fake::fake().input = {"k"};
    fake::fake().interrupted_reads = 1;
    fake::fake().during_interrupted_read = [] { fake::handler_of(SIGTSTP)(SIGTSTP); };
    int reads_before = fake::fake().read_calls;
    EXPECT_FALSE(platform::peek_console_input(record));
    EXPECT_EQ(fake::fake().read_calls, reads_before + 1);  // the interrupted one, not made again
    take_output();
    driver::flush();  // the program waits for its key: the repaint goes out
    emulator::Screen screen(40, 10, U'$');
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), "HELLO");
    ASSERT_TRUE(platform::peek_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 'k');
}

// In a death test's child: the real raise and dispositions, and the fake terminal's writes on standard error.
void use_real_signals() {
    fake::fake().forward_to_stderr = true;
    posix::OsCalls real = posix::os_calls_system();
    posix::os.raise = real.raise;
    posix::os.sigaction = real.sigaction;
    posix::os.sigprocmask = real.sigprocmask;
}

using PosixTerminalDeathTest = PosixTerminal;

TEST_F(PosixTerminalDeathTest, InterruptEndsByTheSignalWithTheTerminalRestored) {
    EXPECT_EXIT(
        {
            set_up_full_terminal();
            use_real_signals();
            fake::handler_of(SIGINT)(SIGINT);
        },
        testing::KilledBySignal(SIGINT), "<ESC>\\[<u<ESC>\\[\\?u<ESC>\\[\\?25h<modes:canonical>$");
}

TEST_F(PosixTerminalDeathTest, FaultEndsByTheSignalWithTheTerminalRestored) {
    EXPECT_EXIT(
        {
            set_up_full_terminal();
            use_real_signals();
            fake::handler_of(SIGSEGV)(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "<modes:canonical>$");
}

void later_exit_step() { (void)!::write(2, "[later step]", 12); }

TEST_F(PosixTerminalDeathTest, ExitProcessRunsLaterStepsFirstThenWritesTheScreenAndRestores) {
    EXPECT_EXIT(
        {
            set_up_full_terminal();
            use_real_signals();
            std::atexit(later_exit_step);
            platform::set_cursor_visible(true);
            driver::write_text(" BYE");
            platform::exit_process(3);
        },
        testing::ExitedWithCode(3), "\\[later step\\] BYE<ESC>\\[\\?25h<ESC>\\[<u<ESC>\\[\\?u<modes:canonical>$");
}

}  // namespace
