// The browser console's C++ on its own, the page's side played by the test: key events become key records (code
// page 437 characters, Ctrl+C and Ctrl+Break as control events), text becomes key pairs, each flush is one write,
// the waits, the tone and the end come after the screen, and the console takes the page's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/web/web_console_testing.h"
#include "platform/web/web_library.h"

namespace {

// What the program asked of the page, in order.
std::vector<std::string> page_calls;
std::string page_written;
// Text whose arrival on the page a write reports on standard error, for the death tests.
std::string watched_text;
// The size the page gives the console, as web_library_size reports it (0: none).
int page_size = 0;

}  // namespace

extern "C" {
void web_library_write(const uint8_t* bytes, size_t count) {
    page_calls.push_back("write");
    page_written.assign(reinterpret_cast<const char*>(bytes), count);
    if (!watched_text.empty() && page_written.find(watched_text) != std::string::npos) {
        fprintf(stderr, "written %s\n", watched_text.c_str());
    }
}
void web_library_wait() { page_calls.push_back("wait"); }
void web_library_beep(uint32_t frequency, uint32_t duration_ms) {
    page_calls.push_back("beep " + std::to_string(frequency) + " " + std::to_string(duration_ms));
}
void web_library_ended(int status, int interrupted) {
    // Seen by the death tests on standard error.
    fprintf(stderr, "ended %d%s\n", status, interrupted ? " interrupted" : "");
}
int web_library_size() { return page_size; }
void web_console_key(int key_down, int virtual_key_code, int virtual_scan_code, int code_point, int control_key_state);
void web_console_text(int code_point);
}

namespace {

using platform::InputRecord;

constexpr int LEFT_CTRL = static_cast<int>(platform::LEFT_CTRL_PRESSED);
constexpr int LEFT_ALT = static_cast<int>(platform::LEFT_ALT_PRESSED);

class WebConsole : public ::testing::Test {
protected:
    void SetUp() override {
        web::web_console_reset_state();
        page_calls.clear();
        page_written.clear();
        watched_text.clear();
        page_size = 0;
    }
};

// Takes every queued record.
std::vector<platform::KeyEventRecord> take_all() {
    std::vector<platform::KeyEventRecord> keys;
    InputRecord record{};
    while (platform::read_console_input(record)) keys.push_back(record.key);
    return keys;
}

TEST_F(WebConsole, KeyEventsBecomeRecordsWithTheirCharacterInCodePage437) {
    struct Case {
        int code_point;
        int ascii_char;
    };
    // ASCII as it is, code page 437's other glyphs as their bytes, control codes as themselves, the rest as none.
    // The glyphs the code page shows for control bytes are text, not keys: an arrow (AltGr+Z on a German layout)
    // must not act as Escape, nor a note as Enter, a bullet as a bell, an inverse circle as Backspace.
    const Case cases[] = {{'a', 'a'},  {0xE9, 0x82}, {0x3A3, 0xE4}, {0x2302, 0x7F}, {0xA0, 0xFF},
                          {13, 13},    {0, 0},       {0x20AC, 0},   {0x65E5, 0},    {0x1F600, 0},
                          {0x2190, 0}, {0x266A, 0},  {0x2022, 0},   {0x25D8, 0},    {0x263A, 0}};
    for (const Case& c : cases) web_console_key(1, 0x41, 0x1E, c.code_point, 0);
    std::vector<platform::KeyEventRecord> keys = take_all();
    ASSERT_EQ(keys.size(), std::size(cases));
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("code point " + std::to_string(cases[i].code_point));
        EXPECT_EQ(keys[i].ascii_char, cases[i].ascii_char);
        EXPECT_TRUE(keys[i].key_down);
        EXPECT_EQ(keys[i].repeat_count, 1);
        EXPECT_EQ(keys[i].virtual_key_code, 0x41);
        EXPECT_EQ(keys[i].virtual_scan_code, 0x1E);
    }
}

TEST_F(WebConsole, ReleasesAndTheControlKeyStateArriveAsSent) {
    web_console_key(1, platform::VK_MENU, 0x38, 0, LEFT_ALT);
    web_console_key(1, platform::VK_NUMPAD0 + 6, 0x4D, 0, LEFT_ALT | static_cast<int>(platform::NUMLOCK_ON));
    web_console_key(0, platform::VK_MENU, 0x38, 0, 0);
    std::vector<platform::KeyEventRecord> keys = take_all();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].control_key_state, platform::LEFT_ALT_PRESSED | platform::NUMLOCK_ON);
    EXPECT_FALSE(keys[2].key_down);
    EXPECT_EQ(keys[2].control_key_state, 0u);
}

TEST_F(WebConsole, PeekLeavesTheRecordAndAFullQueueDropsItsOldest) {
    for (int i = 0; i < 1030; ++i) web_console_key(1, 0x41, 0x1E, 'a' + i % 26, 0);
    InputRecord record{};
    ASSERT_TRUE(platform::peek_console_input(record));
    ASSERT_TRUE(platform::peek_console_input(record));
    // 1024 are kept: the first six are gone.
    EXPECT_EQ(record.key.ascii_char, 'a' + 6);
    EXPECT_EQ(take_all().size(), 1024u);
    EXPECT_FALSE(platform::peek_console_input(record));
}

// The handler the tests install: it takes every event or none.
bool handler_takes = false;
std::vector<uint32_t> handled;
bool test_handler(uint32_t event) {
    handled.push_back(event);
    return handler_takes;
}

TEST_F(WebConsole, CtrlCAndCtrlBreakAreControlEventsNotKeys) {
    handled.clear();
    handler_takes = true;
    platform::set_console_ctrl_handler(test_handler, true);
    web_console_key(1, 0x43, 0x2E, 3, LEFT_CTRL);                    // Ctrl+C
    web_console_key(0, 0x43, 0x2E, 3, LEFT_CTRL);                    // its release: nothing
    web_console_key(1, web::VK_CANCEL, 0x46, 0, LEFT_CTRL | 0x100);  // Ctrl+Break
    web_console_key(1, 0x43, 0x2E, 3, LEFT_CTRL | LEFT_ALT);         // with Alt: a character
    std::vector<platform::KeyEventRecord> keys = take_all();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].control_key_state, platform::LEFT_CTRL_PRESSED | platform::LEFT_ALT_PRESSED);
    // The handler saw both, in order, when the keyboard was read.
    EXPECT_EQ(handled, (std::vector<uint32_t>{platform::CTRL_C_EVENT, platform::CTRL_BREAK_EVENT}));
    platform::set_console_ctrl_handler(test_handler, false);
}

// Puts the text in the top-left cells and has its write reported.
void show_watched(const std::string& text) {
    watched_text = text;
    platform::write_output_cells(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), {0, 0},
                                 platform::DEFAULT_ATTRIBUTES);
}

// Ctrl+C typed with no handler that takes it, then the keyboard read.
void interrupt_with_the_screen_shown() {
    show_watched("HI");
    web_console_key(1, 0x43, 0x2E, 3, LEFT_CTRL);
    InputRecord record{};
    platform::peek_console_input(record);
}

TEST_F(WebConsole, AnUnhandledCtrlCEndsTheRunAtOnceWithTheScreenWritten) {
    EXPECT_EXIT(interrupt_with_the_screen_shown(), ::testing::ExitedWithCode(130),
                "written HI\nended 130 interrupted\n");
}

// The program's own end with the screen shown.
void end_with_the_screen_shown() {
    show_watched("BYE");
    platform::exit_process(0);
}

TEST_F(WebConsole, TheEndWritesTheScreenThenTellsThePage) {
    EXPECT_EXIT(end_with_the_screen_shown(), ::testing::ExitedWithCode(0), "written BYE\nended 0\n");
}

TEST_F(WebConsole, AWaitWritesTheScreenOnceThenWaitsUnlessAKeyWaits) {
    const uint8_t text[] = {'A', 'B', 'C'};
    ASSERT_TRUE(platform::write_output_cells(text, 3, {0, 0}, 7));
    ASSERT_TRUE(platform::set_cursor_position({3, 0}));
    platform::wait_for_input(25);
    EXPECT_EQ(page_calls, (std::vector<std::string>{"write", "wait"}));
    EXPECT_NE(page_written.find("ABC"), std::string::npos) << page_written;
    // Nothing changed: no write. A key waiting: no wait. No time: no wait.
    page_calls.clear();
    web_console_key(1, 0x41, 0x1E, 'a', 0);
    platform::wait_for_input(25);
    platform::wait_for_input(0);
    EXPECT_TRUE(page_calls.empty());
}

TEST_F(WebConsole, TheToneComesAfterTheScreen) {
    const uint8_t text[] = {'X'};
    ASSERT_TRUE(platform::write_output_cells(text, 1, {5, 5}, 7));
    platform::beep(1000, 250);
    EXPECT_EQ(page_calls, (std::vector<std::string>{"write", "beep 1000 250"}));
}

TEST_F(WebConsole, TheScreenIsTheClassicConsolesAndAlwaysThere) {
    platform::ScreenBufferInfo info{};
    ASSERT_TRUE(platform::get_screen_buffer_info(info));
    EXPECT_EQ(info.size.x, 80);
    EXPECT_EQ(info.size.y, 25);
    EXPECT_EQ(info.window.bottom, 24);
    EXPECT_TRUE(platform::input_is_console());
    EXPECT_EQ(platform::read_stdin_byte(), -1);
}

TEST_F(WebConsole, TextBecomesAKeyDownAndUpFromTheUsLayoutsKeyByTheSameCodePageRule) {
    struct Case {
        int code_point;
        int ascii_char;  // 0: no key at all
        int virtual_key;
        int scan_code;
        uint32_t state;
    };
    // Printable ASCII from its US key, Shift held where the layout needs it; other characters of code page 437 from
    // no key; characters it lacks, and those it shows only as a control byte's glyph, not at all.
    const Case cases[] = {
        {'a', 'a', 0x41, 0x1E, 0}, {'Y', 'Y', 0x59, 0x15, platform::SHIFT_PRESSED},
        {'1', '1', 0x31, 0x02, 0}, {'!', '!', 0x31, 0x02, platform::SHIFT_PRESSED},
        {' ', ' ', 0x20, 0x39, 0}, {0xE9, 0x82, 0, 0, 0},
        {0x20AC, 0, 0, 0, 0},      {0x2190, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code point " + std::to_string(c.code_point));
        web_console_text(c.code_point);
        std::vector<platform::KeyEventRecord> keys = take_all();
        if (c.ascii_char == 0) {
            EXPECT_TRUE(keys.empty());
            continue;
        }
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_TRUE(keys[0].key_down);
        EXPECT_FALSE(keys[1].key_down);
        for (const platform::KeyEventRecord& key : keys) {
            EXPECT_EQ(key.ascii_char, c.ascii_char);
            EXPECT_EQ(key.virtual_key_code, c.virtual_key);
            EXPECT_EQ(key.virtual_scan_code, c.scan_code);
            EXPECT_EQ(key.control_key_state, c.state);
            EXPECT_EQ(key.repeat_count, 1);
        }
    }
}

// The page's size packed as web_library_size gives it.
constexpr int packed_size(int columns, int rows) { return columns * 65536 + rows; }

TEST_F(WebConsole, TheSizeIsThePagesAndANewOneIsTakenAtTheNextPrimitiveAndDrawnWhole) {
    page_size = packed_size(48, 20);
    platform::ScreenBufferInfo info{};
    ASSERT_TRUE(platform::get_screen_buffer_info(info));
    EXPECT_EQ(info.size.x, 48);
    EXPECT_EQ(info.size.y, 20);
    EXPECT_EQ(info.window.right, 47);
    EXPECT_EQ(info.window.bottom, 19);
    const uint8_t text[] = {'H', 'E', 'R', 'D'};
    ASSERT_TRUE(platform::write_output_cells(text, 4, {0, 18}, 7));
    ASSERT_TRUE(platform::set_cursor_position({4, 18}));
    platform::wait_for_input(25);
    EXPECT_NE(page_written.find("HERD"), std::string::npos) << page_written;

    // Nothing changes until the page gives a new size; then the next primitive takes it. The cursor's row is kept
    // as the bottom one of fewer rows, and the flush draws the whole screen again.
    page_calls.clear();
    platform::wait_for_input(25);
    EXPECT_EQ(page_calls, (std::vector<std::string>{"wait"}));
    page_size = packed_size(80, 10);
    ASSERT_TRUE(platform::get_screen_buffer_info(info));
    EXPECT_EQ(info.size.x, 80);
    EXPECT_EQ(info.size.y, 10);
    EXPECT_EQ(info.cursor.x, 4);
    EXPECT_EQ(info.cursor.y, 9);
    page_calls.clear();
    platform::wait_for_input(25);
    EXPECT_EQ(page_calls, (std::vector<std::string>{"write", "wait"}));
    EXPECT_NE(page_written.find("HERD"), std::string::npos) << page_written;
    EXPECT_FALSE(platform::set_cursor_position({0, 10}));
    EXPECT_TRUE(platform::set_cursor_position({79, 9}));
}

}  // namespace
