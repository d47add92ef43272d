// Screen output on a terminal: what reaches the screen, and how few bytes it takes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/posix/tty_session.h"
#include "tests/posix/console_driver.h"

namespace {

using driver::flush;
using driver::take_output;

const std::vector<std::string> MENU = {
    "YOU HAVE  12 SEASHELLS TO TRADE", "", "1  SUPPLY CAVE", "2  MAMMOTH HUNT", "3  NEW GAME",
};

void show_menu() {
    driver::clear_screen();
    for (const std::string& line : MENU) driver::print_line(line);
    driver::write_text("? ");
}

// The menu's rows at the top of the screen.
void expect_menu_rows(const emulator::Screen& screen) {
    for (size_t r = 0; r < MENU.size(); ++r) EXPECT_EQ(screen.row_text(static_cast<int>(r)), MENU[r]) << "row " << r;
}

// The fresh menu on a 10-row screen: its rows, the prompt, blank rows below, the cursor behind "? ".
void expect_fresh_menu(const emulator::Screen& screen) {
    expect_menu_rows(screen);
    EXPECT_EQ(screen.row_text(5), "?");
    for (int r = 6; r < 10; ++r) EXPECT_EQ(screen.row_text(r), "") << "row " << r;
    EXPECT_EQ(screen.x, 2);
    EXPECT_EQ(screen.y, 5);
}

void expect_clean(const emulator::Screen& screen) {
    EXPECT_EQ(screen.raw_controls, 0);
    EXPECT_EQ(screen.unknown_sequences, 0);
    EXPECT_EQ(screen.invalid_utf8, 0);
    EXPECT_EQ(screen.erase_display_at_home, 0);
}

// The bytes a typed key causes while the editor hides the cursor, writes the cell, shows it and moves it on.
void type_at_cursor(uint8_t ch) {
    platform::set_cursor_visible(false);
    std::string one(1, static_cast<char>(ch));
    driver::write_text(one);
    platform::set_cursor_visible(true);
}

TEST_F(PosixTerminal, FreshMenuScreenCostsItsTextAndLineEndsPlusOneClear) {
    emulator::Screen screen(40, 10, U'x');  // whatever the shell left
    screen.x = 7, screen.y = 6;
    show_menu();
    flush();
    std::string written = take_output();
    screen.feed(written);

    expect_fresh_menu(screen);
    EXPECT_TRUE(screen.history.empty());
    expect_clean(screen);

    size_t text_and_line_ends = 2;  // the prompt
    for (const std::string& line : MENU) text_and_line_ends += line.size() + 2;
    constexpr size_t ONE_CLEAR = 16;
    EXPECT_LE(written.size(), text_and_line_ends * 12 / 10 + ONE_CLEAR) << written;
}

TEST_F(PosixTerminal, LineEndsAreALoneLineFeedOnlyWhileTheTtyAddsTheCarriageReturn) {
    struct Case {
        tcflag_t output_flags;
        bool lone_line_feed;
    };
    const Case cases[] = {
        {OPOST | ONLCR, true},
        {OPOST, false},  // no translation
        {ONLCR, false},  // output processing off: ONLCR does nothing
        {0, false},
    };
    for (const Case& c : cases) {
        fake::install();
        fake::fake().modes.c_oflag = c.output_flags;
        emulator::Screen screen(40, 10, U'x');
        screen.line_feed_returns = c.lone_line_feed;
        show_menu();
        flush();
        std::string written = take_output();
        screen.feed(written);
        expect_menu_rows(screen);
        EXPECT_EQ(screen.row_text(5), "?");
        size_t line_feeds = driver::count_of(written, "\n");
        EXPECT_GE(line_feeds, 3u) << c.output_flags;
        EXPECT_EQ(driver::count_of(written, "\r\n"), c.lone_line_feed ? 0u : line_feeds) << c.output_flags;
    }
}

TEST_F(PosixTerminal, OutputModesAreReadAgainWhenTheProgramIsContinued) {
    show_menu();
    flush();
    take_output();
    fake::fake().modes.c_oflag = OPOST;  // changed while the program was stopped
    fake::handler_of(SIGCONT)(SIGCONT);
    flush();
    std::string written = take_output();
    emulator::Screen screen(40, 10, U'x');
    screen.line_feed_returns = false;
    screen.feed(written);
    expect_menu_rows(screen);
    EXPECT_EQ(screen.x, 2);
    EXPECT_EQ(screen.y, 5);
    EXPECT_GT(driver::count_of(written, "\n"), 0u);
    EXPECT_EQ(driver::count_of(written, "\n"), driver::count_of(written, "\r\n"));  // no lone line feed
}

// Another process writes on the terminal; the program's next cleared screen clears it for real, even when the
// screen is the same as before, and costs no more than a first screen.
TEST_F(PosixTerminal, AClearedScreenClearsTheTerminalWhateverItWasBelievedToShow) {
    emulator::Screen screen(40, 10, U' ');
    show_menu();
    flush();
    screen.feed(take_output());
    screen.feed("\x1b[3;10H*** SYSTEM MESSAGE ***\r\n\r\nmore");  // a wall message, a background job
    show_menu();
    flush();
    std::string written = take_output();
    screen.feed(written);
    expect_fresh_menu(screen);
    expect_clean(screen);
    size_t text_and_line_ends = 2;
    for (const std::string& line : MENU) text_and_line_ends += line.size() + 2;
    EXPECT_LE(written.size(), text_and_line_ends * 12 / 10 + 16) << written;
}

// Only the clear of the whole window is one: blanking some of the rows, or writing the same cells again, sends
// only the difference.
TEST_F(PosixTerminal, BlankingSomeRowsOrRewritingTheSameCellsSendsOnlyTheDifference) {
    show_menu();
    flush();
    take_output();
    for (int row = 9; row >= 1; --row) platform::fill_output_character(' ', 40, {0, static_cast<int16_t>(row)});
    platform::write_output_cells(reinterpret_cast<const uint8_t*>("YOU"), 3, {0, 0}, 7);
    platform::set_cursor_position({2, 5});
    flush();
    std::string written = take_output();
    EXPECT_EQ(driver::count_of(written, "YOU"), 0u) << written;  // row 0 was left as it is
    EXPECT_EQ(driver::count_of(written, "\x1b[2K"), 0u) << written;
    platform::fill_output_character(' ', 40 * 10, {0, 0});  // one fill over the whole window is a clear
    flush();
    EXPECT_NE(take_output().find("\x1b[2K"), std::string::npos);
    show_menu();
    flush();
    take_output();
    for (size_t r = 0; r < MENU.size(); ++r)
        platform::write_output_cells(reinterpret_cast<const uint8_t*>(MENU[r].data()), static_cast<int>(MENU[r].size()),
                                     {0, static_cast<int16_t>(r)}, 7);
    flush();
    EXPECT_EQ(take_output(), "");
}

// Ctrl+L draws the whole window again from the model, the line and cursor where they were, over whatever the
// terminal shows; the key itself still reaches the program.
TEST_F(PosixTerminal, CtrlLRepaintsTheWholeWindowAndStillGivesTheKey) {
    ASSERT_TRUE(platform::enable_processed_input());
    emulator::Screen screen(40, 10, U' ');
    show_menu();
    driver::write_text("12");
    platform::set_cursor_visible(false);
    flush();
    screen.feed(take_output());
    screen.feed("\x1b[2;3H*** SYSTEM MESSAGE ***\x1b[?25h\x1b[10;40Hz");
    fake::fake().input = {"\x0c"};
    platform::InputRecord record{};
    ASSERT_TRUE(platform::read_console_input(record));
    EXPECT_EQ(record.key.ascii_char, 0x0C);
    EXPECT_TRUE(record.key.key_down);
    flush();
    screen.feed(take_output());
    expect_menu_rows(screen);
    EXPECT_EQ(screen.row_text(5), "? 12");
    for (int r = 6; r < 10; ++r) EXPECT_EQ(screen.row_text(r), "") << "row " << r;
    EXPECT_EQ(screen.x, 4);
    EXPECT_EQ(screen.y, 5);
    EXPECT_FALSE(screen.cursor_visible);
    expect_clean(screen);
}

// What other programs (or a crash) leave on the terminal: a scroll region, a colour, origin, insert and no-wrap
// modes, the DEC line-drawing set in G0 or a shift out to G1, each alone and all together.
// A writer that trusted the terminal would draw a wrong menu after each of them but autowrap off (the writer never
// relies on the wrap itself; the shell after the program does).
struct StrangeState {
    const char* name;
    std::string bytes;
    bool spoils_the_menu;
};
const std::vector<StrangeState> StrangeStateTable = {
    {"a scroll region", "\x1b[2;5r", true},
    {"SGR 31", "\x1b[31m", true},
    {"origin mode with a scroll region", "\x1b[3;8r\x1b[?6h", true},
    {"insert mode", "\x1b[4h", true},
    {"autowrap off", "\x1b[?7l", false},
    {"line drawing in G0", "\x1b(0", true},
    {"shifted out", "\x0e", true},
    {"all of them", "\x1b[2;6r\x1b[?6h\x1b[7m\x1b[4h\x1b[?7l\x1b(0\x0e", true},
};

// The menu and a typed line, lower case included (the line-drawing set shows it otherwise).
void show_menu_and_line() {
    show_menu();
    driver::write_text("1a");
}

// The editor writes a key over the line's first cell, as it does when the line is typed again from its start.
void overwrite_the_line() {
    platform::set_cursor_position({2, 5});
    driver::write_text("9");
    platform::set_cursor_position({4, 5});
    flush();
}

// The menu with "? 9a" on the screen exactly, in normal attributes, the terminal in the writer's state again.
void expect_menu_in_the_writers_state(const emulator::Screen& screen) {
    expect_menu_rows(screen);
    EXPECT_EQ(screen.row_text(5), "? 9a");
    for (int r = 6; r < 10; ++r) EXPECT_EQ(screen.row_text(r), "") << "row " << r;
    EXPECT_EQ(screen.x, 4);
    EXPECT_EQ(screen.y, 5);
    EXPECT_EQ(screen.cells_with_attributes(), 0);
    EXPECT_TRUE(screen.in_writers_state());
    expect_clean(screen);
}

// Wherever the program draws a whole screen afresh, it first puts back the state its writer relies on: its first
// drawing, a real clear, Ctrl+L and the repaint after a stop. Between two such drawings the state is taken as
// kept: a key costs no more than before.
TEST_F(PosixTerminal, EveryWholeScreenDrawnAfreshFirstPutsBackTheWritersState) {
    using Draw = void (*)(emulator::Screen&);
    const std::pair<const char*, Draw> DrawTable[] = {
        {"first drawing", [](emulator::Screen&) {}},
        {"a real clear", [](emulator::Screen&) { show_menu_and_line(); }},
        {"Ctrl+L",
         [](emulator::Screen&) {
             fake::fake().input = {"\x0c"};
             platform::InputRecord record{};
             ASSERT_TRUE(platform::read_console_input(record));
         }},
        {"the repaint after a stop", [](emulator::Screen&) { fake::handler_of(SIGTSTP)(SIGTSTP); }},
    };
    for (const auto& [draw_name, draw] : DrawTable) {
        for (const StrangeState& state : StrangeStateTable) {
            SCOPED_TRACE(std::string(draw_name) + " after " + state.name);
            const std::string& bytes = state.bytes;
            fake::uninstall();
            fake::install();
            ASSERT_TRUE(platform::enable_processed_input());
            emulator::Screen screen(40, 10, U'x');
            bool first = std::string(draw_name) == "first drawing";
            if (first) screen.feed_foreign(bytes + "shell text");
            show_menu_and_line();
            flush();
            screen.feed(take_output());
            if (!first) {
                screen.feed_foreign(bytes + "\x1b[2;3Hqqq");
                draw(screen);
                flush();
                screen.feed(take_output());
            }
            overwrite_the_line();
            screen.feed(take_output());
            expect_menu_in_the_writers_state(screen);
            type_at_cursor('3');
            flush();
            EXPECT_EQ(take_output().size(), 1u);
        }
    }
}

// The emulator shows each strange state for what it is: the menu drawn without the writer's reset on such a
// terminal is not the menu, so the test above can fail.
TEST_F(PosixTerminal, WithoutTheResetEachStrangeStateWouldSpoilTheMenu) {
    const std::string reset = "\x0f\x1b(B\x1b[m\x1b[4l\x1b[?7h\x1b[?6l\x1b[r";
    for (const StrangeState& state : StrangeStateTable) {
        SCOPED_TRACE(state.name);
        fake::uninstall();
        fake::install();
        emulator::Screen screen(40, 10, U'x');
        show_menu_and_line();
        flush();
        std::string drawn = take_output();
        ASSERT_EQ(drawn.substr(0, reset.size()), reset);
        screen.feed_foreign(state.bytes);
        screen.feed(drawn.substr(reset.size()));
        overwrite_the_line();
        screen.feed(take_output());
        bool rows_right = screen.row_text(5) == "? 9a";
        for (size_t r = 0; r < MENU.size(); ++r) rows_right = rows_right && screen.row_text(int(r)) == MENU[r];
        EXPECT_EQ(!rows_right || screen.cells_with_attributes() > 0, state.spoils_the_menu);
    }
}

TEST_F(PosixTerminal, TypingAtTheEndOfTheLineWritesOnlyTheGlyph) {
    show_menu();
    flush();
    take_output();
    type_at_cursor('A');
    flush();
    EXPECT_EQ(take_output(), "A");
    type_at_cursor('B');
    flush();
    EXPECT_EQ(take_output(), "B");
    // A non-ASCII glyph may be drawn two columns wide: the cursor is placed explicitly behind it.
    type_at_cursor(0x82);  // e acute
    flush();
    EXPECT_EQ(take_output(), "\xC3\xA9\x1b[6;6H");
}

TEST_F(PosixTerminal, AfterANonAsciiGlyphTheNextTextIsPlacedExplicitly) {
    // A terminal drawing ambiguous-width glyphs two columns wide must still get later text in the right cells.
    emulator::Screen screen(40, 10);
    screen.ambiguous_wide = true;
    driver::clear_screen();
    platform::set_cursor_position({0, 2});
    driver::write_text("\x82");
    platform::set_cursor_position({3, 2});
    driver::write_text("X");  // separated by unchanged blanks: must not be reached by rewriting the gap
    flush();
    type_at_cursor('Y');
    flush();
    screen.feed(take_output());
    EXPECT_EQ(screen.rows[2][3], U'X');
    EXPECT_EQ(screen.rows[2][4], U'Y');
    EXPECT_EQ(screen.x, 5);
}

TEST_F(PosixTerminal, CursorVisibilityIsSentOnlyWhenItChangesAtAFlush) {
    struct Step {
        std::vector<bool> calls;  // set_cursor_visible arguments before the flush
        std::string expected;
    };
    const Step steps[] = {
        {{false, true}, ""},   {{false}, "\x1b[?25l"}, {{false, true, false}, ""},
        {{true}, "\x1b[?25h"}, {{true, true}, ""},
    };
    show_menu();
    flush();
    take_output();
    for (const Step& step : steps) {
        for (bool visible : step.calls) platform::set_cursor_visible(visible);
        flush();
        EXPECT_EQ(take_output(), step.expected);
    }
}

TEST_F(PosixTerminal, ClearingNeverErasesTheDisplayFromTheTopLeftCell) {
    const std::pair<int, int> sizes[] = {{40, 10}, {40, 2}, {40, 1}};
    for (auto [columns, rows] : sizes) {
        fake::install();
        fake::fake().columns = static_cast<unsigned short>(columns);
        fake::fake().rows = static_cast<unsigned short>(rows);
        emulator::Screen screen(columns, rows, U'x');
        driver::clear_screen();
        flush();
        screen.feed(take_output());
        for (int r = 0; r < rows; ++r) EXPECT_EQ(screen.row_text(r), "") << columns << "x" << rows << " row " << r;
        EXPECT_TRUE(screen.history.empty());
        expect_clean(screen);
    }
}

TEST_F(PosixTerminal, WholeBufferScrollSendsTheRowsIntoTheScrollback) {
    fake::fake().columns = 20;
    fake::fake().rows = 5;
    emulator::Screen screen(20, 5);
    driver::clear_screen();
    // Seven lines on five rows, with no flush in between: the rows leaving the top must still be the right ones.
    for (int i = 1; i <= 7; ++i) driver::print_line("LINE " + std::to_string(i));
    driver::scroll_up(2);
    platform::set_cursor_position({0, 4});
    driver::write_text("LAST");
    flush();
    std::string written = take_output();
    screen.feed(written);

    std::vector<std::string> history;
    for (const auto& row : screen.history) history.push_back(emulator::Screen::to_utf8(row).substr(0, 6));
    EXPECT_EQ(history, (std::vector<std::string>{"LINE 1", "LINE 2", "LINE 3", "LINE 4", "LINE 5"}));
    EXPECT_EQ(screen.row_text(0), "LINE 6");
    EXPECT_EQ(screen.row_text(1), "LINE 7");
    EXPECT_EQ(screen.row_text(2), "");
    EXPECT_EQ(screen.row_text(3), "");
    EXPECT_EQ(screen.row_text(4), "LAST");
    expect_clean(screen);
}

TEST_F(PosixTerminal, OtherScrollShapesAreDrawnFromTheModel) {
    fake::fake().columns = 20;
    fake::fake().rows = 5;
    emulator::Screen screen(20, 5);
    driver::clear_screen();
    for (int i = 0; i < 5; ++i) {
        platform::set_cursor_position({0, static_cast<int16_t>(i)});
        driver::write_text("ROW" + std::to_string(i) + " TAIL");
    }
    // Columns 0 to 3 of rows 1 to 4 move up one row; the tails stay.
    platform::scroll_screen_buffer({0, 1, 3, 4}, {0, 0}, {'-', 7});
    flush();
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), "ROW1 TAIL");
    EXPECT_EQ(screen.row_text(3), "ROW4 TAIL");
    EXPECT_EQ(screen.row_text(4), "---- TAIL");
    EXPECT_TRUE(screen.history.empty());
}

TEST_F(PosixTerminal, CellBytesShowAsCodePage437GlyphsAndNeverAsControlBytes) {
    for (bool utf8 : {true, false}) {
        fake::install();
        fake::fake().environment = {{"LANG", utf8 ? "C.UTF-8" : "C"}};
        fake::fake().columns = 32;
        fake::fake().rows = 8;
        emulator::Screen screen(32, 8);
        driver::clear_screen();
        for (int row = 0; row < 8; ++row) {
            uint8_t bytes[32];
            for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(row * 32 + i);
            platform::write_output_cells(bytes, 32, {0, static_cast<int16_t>(row)}, 7);
        }
        flush();
        screen.feed(take_output());
        expect_clean(screen);
        for (int byte = 0; byte < 256; ++byte) {
            char32_t expected;
            if (utf8) expected = byte == 0 ? U' ' : platform::Cp437ToUnicodeTable[byte];
            else expected = byte == 0 ? U' ' : (byte >= 0x20 && byte <= 0x7E) ? static_cast<char32_t>(byte) : U'?';
            EXPECT_EQ(screen.rows[static_cast<size_t>(byte / 32)][static_cast<size_t>(byte % 32)], expected)
                << (utf8 ? "UTF-8" : "ASCII") << " byte " << byte;
        }
        if (utf8) {
            EXPECT_EQ(screen.rows[0][1], U'\u263A');
            EXPECT_EQ(screen.rows[3][31], U'\u2302');
            EXPECT_EQ(screen.rows[4][2], U'\u00E9');
        }
    }
}

TEST(LocaleVariables, TheFirstSetOneDecidesWhetherTheLocaleTakesUtf8) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "C.Utf-8", true},
        {nullptr, nullptr, "sv_SE.UTF_8@euro", true},
        {nullptr, "UTF-8", nullptr, true},  // LC_CTYPE naming only the encoding
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, "ja_JP.eucJP", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "utf", false},
        {nullptr, nullptr, nullptr, false},          // nothing set: the C locale
        {nullptr, "de_DE.utf8", "C", true},          // LC_CTYPE before LANG
        {"C", "en_US.UTF-8", "en_US.UTF-8", false},  // LC_ALL before both
        {"", "", "C.UTF-8", true},                   // empty counts as unset
        {"", "C", "C.UTF-8", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::tty_session_locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(PosixTerminal, GlyphEncodingFollowsTheLocaleVariables) {
    struct Case {
        std::map<std::string, std::string> environment;
        bool utf8;
    };
    const Case cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, true},
        {{{"LC_CTYPE", "de_DE.utf8"}, {"LANG", "C"}}, true},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        fake::install();
        fake::fake().environment = c.environment;
        driver::clear_screen();
        driver::write_text("\x82");
        flush();
        bool wrote_utf8 = take_output().find("\xC3\xA9") != std::string::npos;
        EXPECT_EQ(wrote_utf8, c.utf8) << c.environment.size();
    }
}

TEST_F(PosixTerminal, WritingTheLastColumnNeitherWrapsNorScrolls) {
    fake::fake().columns = 10;
    fake::fake().rows = 3;
    emulator::Screen screen(10, 3);
    driver::clear_screen();
    driver::write_text("0123456789");
    platform::set_cursor_position({0, 1});
    driver::write_text("AB");
    platform::set_cursor_position({0, 2});
    driver::write_text("abcdefghij");  // the bottom-right cell
    platform::set_cursor_position({4, 1});
    flush();
    type_at_cursor('Z');
    flush();
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), "0123456789");
    EXPECT_EQ(screen.row_text(1), "AB  Z");
    EXPECT_EQ(screen.row_text(2), "abcdefghij");
    EXPECT_TRUE(screen.history.empty());
    EXPECT_EQ(screen.x, 5);
    EXPECT_EQ(screen.y, 1);
}

TEST_F(PosixTerminal, ResizeRepaintsTheWindowKeepingTheCursorRow) {
    fake::fake().columns = 20;
    fake::fake().rows = 5;
    driver::clear_screen();
    for (int i = 0; i < 4; ++i) driver::print_line("LINE " + std::to_string(i));
    driver::write_text("? 12");
    flush();
    take_output();

    fake::fake().columns = 30;
    fake::fake().rows = 3;
    ASSERT_NE(fake::handler_of(SIGWINCH), nullptr);
    fake::handler_of(SIGWINCH)(SIGWINCH);
    platform::ScreenBufferInfo now = driver::info();
    EXPECT_EQ(now.size.x, 30);
    EXPECT_EQ(now.size.y, 3);
    EXPECT_EQ(now.window.bottom, 2);
    EXPECT_EQ(now.cursor.x, 4);
    EXPECT_EQ(now.cursor.y, 2);

    emulator::Screen screen(30, 3, U'#');  // the terminal reflowed its content in its own way
    flush();
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), "LINE 2");
    EXPECT_EQ(screen.row_text(1), "LINE 3");
    EXPECT_EQ(screen.row_text(2), "? 12");
    EXPECT_EQ(screen.x, 4);
    EXPECT_EQ(screen.y, 2);
    expect_clean(screen);
}

TEST_F(PosixTerminal, UnknownWindowSizeFallsBackTo80By25) {
    struct Case {
        unsigned short columns, rows;
        bool fails;
    };
    for (Case c : {Case{0, 0, false}, Case{0, 30, false}, Case{100, 40, true}}) {
        fake::install();
        fake::fake().columns = c.columns;
        fake::fake().rows = c.rows;
        fake::fake().window_size_fails = c.fails;
        platform::ScreenBufferInfo now = driver::info();
        EXPECT_EQ(now.size.x, 80);
        EXPECT_EQ(now.size.y, 25);
        EXPECT_EQ(now.window.right, 79);
        EXPECT_EQ(now.window.bottom, 24);
    }
}

// A terminal that reports an absurd size is used up to the largest window the layer keeps a model of.
TEST_F(PosixTerminal, HugeReportedSizeIsCappedToTheLargestWindow) {
    fake::fake().columns = 65535;
    fake::fake().rows = 65535;
    platform::ScreenBufferInfo now = driver::info();
    EXPECT_EQ(now.size.x, posix::LARGEST_COLUMNS);
    EXPECT_EQ(now.size.y, posix::LARGEST_ROWS);
}

TEST_F(PosixTerminal, BeepRingsAfterThePendingOutputAndReturnsAtOnce) {
    show_menu();
    platform::beep(1000, 250);
    std::string written = take_output();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\a');
    EXPECT_EQ(driver::count_of(written, "\a"), 1u);
    EXPECT_NE(written.find(MENU[4] + "\n?"), std::string::npos);  // the screen came first (the tty adds the CR)
    EXPECT_TRUE(fake::fake().slept_ms.empty());
    EXPECT_EQ(fake::fake().poll_timeouts, std::vector<int>{});  // nor waited for in any other way
}

TEST_F(PosixTerminal, LostTerminalOutputIsRepaintedWhenWritesWorkAgain) {
    show_menu();
    fake::fake().write_script.push_back({fake::WriteStep::Fails, EIO});
    flush();
    EXPECT_EQ(take_output(), "");
    EXPECT_EQ(fake::fake().write_calls, 1);  // dropped, not retried

    type_at_cursor('7');
    flush();
    emulator::Screen screen(40, 10, U'x');
    screen.feed(take_output());
    EXPECT_EQ(screen.row_text(0), MENU[0]);
    EXPECT_EQ(screen.row_text(4), MENU[4]);
    EXPECT_EQ(screen.row_text(5), "? 7");
    EXPECT_EQ(screen.row_text(9), "");
}

}  // namespace

namespace {

// The model's row as text, trailing blanks dropped (byte 0 shows as a blank).
std::string model_row(int y) {
    const terminal::ScreenModel& model = posix::session.model;
    std::string row;
    for (int x = 0; x < model.width; ++x) {
        uint8_t ch = terminal::screen_model_cell(model, x, y).ch;
        row += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Random writes, fills, scrolls, cursor moves and visibility changes, with flushes between: after every flush the
// terminal shows exactly the model, however little of each row the writer looked at.
TEST_F(PosixTerminal, AfterEveryFlushTheTerminalShowsTheModelWhateverChanged) {
    std::mt19937 random(20261222);
    auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    emulator::Screen screen(40, 10, U'x');
    driver::clear_screen();
    for (int step = 0; step < 4000; ++step) {
        int16_t x = static_cast<int16_t>(pick(40)), y = static_cast<int16_t>(pick(10));
        switch (pick(7)) {
            case 0:
            case 1: {
                std::string text(static_cast<size_t>(1 + pick(12)), ' ');
                for (char& ch : text) ch = pick(3) == 0 ? ' ' : static_cast<char>('a' + pick(26));
                platform::write_output_cells(reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<int>(text.size()), {x, y}, 7);
                break;
            }
            case 2: platform::fill_output_character(pick(2) ? ' ' : '#', pick(90), {x, y}); break;
            case 3: platform::fill_output_character(0, pick(12), {x, y}); break;
            case 4:
                if (pick(4) == 0) driver::scroll_up(1 + pick(3));
                break;
            case 5: platform::set_cursor_position({x, y}); break;
            case 6: platform::set_cursor_visible(pick(3) != 0); break;
        }
        if (pick(3) != 0) continue;
        flush();
        screen.feed(take_output());
        for (int r = 0; r < 10; ++r) ASSERT_EQ(screen.row_text(r), model_row(r)) << "step " << step << " row " << r;
        ASSERT_EQ(screen.x, posix::session.model.cursor.x) << "step " << step;
        ASSERT_EQ(screen.y, posix::session.model.cursor.y) << "step " << step;
        ASSERT_EQ(screen.cursor_visible, posix::session.model.cursor_visible) << "step " << step;
    }
    expect_clean(screen);
}

}  // namespace
