// The console control handler of the Windows console, called on a thread of its own as the console calls it: the
// close events reach the program's handler on the main thread, inside peek_console_input, before the process ends;
// Ctrl+C and Ctrl+Break end it without the program's handler; nothing waits for ever on a main thread that does not
// poll. The end of the process is replaced by a call that records it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/kernel32.h"
#include "platform/windows/kernel32_testing.h"

namespace {

std::mutex log_mutex;
std::vector<std::string> log;  // what happened, in order
std::thread::id handler_thread;
std::atomic<int> handler_calls{0};
std::atomic<int> ends{0};

void note(const std::string& what) {
    std::lock_guard<std::mutex> lock(log_mutex);
    log.push_back(what);
}

bool program_handler(uint32_t event) {
    handler_thread = std::this_thread::get_id();
    ++handler_calls;
    note("program handler " + std::to_string(event));
    return event != platform::CTRL_C_EVENT && event != platform::CTRL_BREAK_EVENT;
}

void record_end() {
    ++ends;
    note("end");
}

// Polls as the keyboard reader does until `done` holds; gives up after ten seconds (the test then fails).
template <typename Done>
void poll_until(Done&& done) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    platform::InputRecord record{};
    while (!done() && std::chrono::steady_clock::now() < give_up) {
        platform::peek_console_input(record);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class ControlEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        windows::kernel32_take_handles();
        windows::kernel32_testing_replace_end(record_end);
        windows::kernel32_take_posted_events();
        log.clear();
        handler_calls = 0;
        ends = 0;
        handler_thread = {};
        platform::set_console_ctrl_handler(program_handler, true);
    }
    void TearDown() override {
        platform::set_console_ctrl_handler(program_handler, false);
        windows::kernel32_take_posted_events();
        windows::kernel32_testing_replace_end(nullptr);
    }
};

TEST_F(ControlEventsTest, CloseEventsReachTheProgramHandlerOnTheMainThreadThenTheProcessEnds) {
    for (uint32_t event : {platform::CTRL_CLOSE_EVENT, platform::CTRL_LOGOFF_EVENT, platform::CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        log.clear();
        handler_calls = 0;
        ends = 0;
        std::thread console_thread([event] { windows::kernel32_testing_call_handler_routine(event); });
        poll_until([] { return ends.load() > 0; });
        console_thread.join();
        EXPECT_EQ(handler_thread, std::this_thread::get_id());
        EXPECT_EQ(log, (std::vector<std::string>{"program handler " + std::to_string(event), "end"}));
    }
}

TEST_F(ControlEventsTest, CtrlCAndCtrlBreakEndTheProcessWithoutTheProgramHandler) {
    for (uint32_t event : {platform::CTRL_C_EVENT, platform::CTRL_BREAK_EVENT}) {
        SCOPED_TRACE(event);
        log.clear();
        std::thread console_thread([event] { windows::kernel32_testing_call_handler_routine(event); });
        console_thread.join();
        platform::InputRecord record{};
        platform::peek_console_input(record);
        EXPECT_EQ(log, std::vector<std::string>{"end"});
    }
}

TEST_F(ControlEventsTest, WithoutAProgramHandlerACloseEventEndsTheProcessAtOnce) {
    platform::set_console_ctrl_handler(program_handler, false);
    std::thread console_thread([] { windows::kernel32_testing_call_handler_routine(platform::CTRL_CLOSE_EVENT); });
    console_thread.join();
    platform::InputRecord record{};
    platform::peek_console_input(record);
    EXPECT_EQ(log, std::vector<std::string>{"end"});
}

TEST_F(ControlEventsTest, AMainThreadThatDoesNotPollDoesNotHoldTheEndBack) {
    std::thread console_thread([] { windows::kernel32_testing_call_handler_routine(platform::CTRL_CLOSE_EVENT); });
    console_thread.join();  // returns although nothing took the event
    EXPECT_EQ(log, std::vector<std::string>{"end"});
    EXPECT_EQ(handler_calls, 0);
}

}  // namespace
