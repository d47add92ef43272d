// The difference writer on its own, its bytes read back through the test emulator: cases the fuzz target of the
// writer once found.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_view.h"
#include "tests/terminal/screen_emulator.h"

namespace {

// A model, a view and an emulator of one size, the emulator blank as the model starts.
struct Writer {
    terminal::ScreenModel model;
    terminal::TerminalView view;
    emulator::Screen screen;

    Writer(int width, int height, bool utf8 = true) : screen(width, height) {
        terminal::screen_model_init(model, width, height);
        terminal::terminal_view_init(view, width, height, utf8);
    }

    void write_row(int y, const std::string& text) {
        terminal::screen_model_write_cells(model, reinterpret_cast<const uint8_t*>(text.data()),
                                           static_cast<int>(text.size()), {0, static_cast<int16_t>(y)}, 7);
    }

    // The whole buffer scrolled up by rows, as the console does it: the terminal's line feeds, then the model.
    void scroll_whole_buffer(int rows) {
        terminal::Bytes out;
        terminal::terminal_view_scroll_up(model, view, out, rows);
        screen.feed(out);
        platform::Rect source{0, static_cast<int16_t>(rows), static_cast<int16_t>(model.width - 1),
                              static_cast<int16_t>(model.height - 1)};
        terminal::screen_model_scroll(model, source, {0, 0}, {' ', 7});
    }

    void flush() {
        terminal::Bytes out;
        terminal::terminal_view_sync(model, view, out);
        screen.feed(out);
    }

    std::vector<std::string> model_rows() const {
        std::vector<std::string> rows;
        for (int y = 0; y < model.height; ++y) {
            std::string row;
            for (int x = 0; x < model.width; ++x) {
                uint8_t ch = terminal::screen_model_cell(model, x, y).ch;
                row += ch == 0 ? ' ' : static_cast<char>(ch);
            }
            while (!row.empty() && row.back() == ' ') row.pop_back();
            rows.push_back(row);
        }
        return rows;
    }

    std::vector<std::string> screen_rows() const {
        std::vector<std::string> rows;
        for (int y = 0; y < screen.height; ++y) rows.push_back(screen.row_text(y));
        return rows;
    }
};

// A scroll by more than half the height leaves the model's middle rows as they were (they are neither moved nor
// filled), while the terminal's line feeds moved them: the next flush draws them again. By half the height or less,
// every row is moved or filled.
TEST(TerminalView, AWholeBufferScrollShowsTheRowsTheModelKept) {
    for (int rows = 1; rows < 6; ++rows) {
        Writer writer(8, 6);
        for (int y = 0; y < 6; ++y) writer.write_row(y, "row " + std::to_string(y));
        writer.flush();
        writer.scroll_whole_buffer(rows);
        writer.flush();
        EXPECT_EQ(writer.screen_rows(), writer.model_rows()) << "scrolled by " << rows;
        EXPECT_EQ(writer.screen.unknown_sequences + writer.screen.raw_controls, 0);
        EXPECT_EQ(writer.screen.history.size(), static_cast<size_t>(rows));
    }
}

// Byte 0 is a blank on either kind of terminal: inside text as at a row's end, where the writer erases it. Written
// as '?', it would stay on the screen when a blank later takes its cell, since the view records it as a blank.
TEST(TerminalView, ByteZeroShowsAsABlankInEitherEncoding) {
    for (bool utf8 : {true, false}) {
        Writer writer(6, 2, utf8);
        writer.write_row(0, std::string("a\0b", 3));
        writer.flush();
        EXPECT_EQ(writer.screen.row_text(0), "a b") << (utf8 ? "UTF-8" : "ASCII");
        writer.write_row(0, "a b");
        writer.flush();
        EXPECT_EQ(writer.screen_rows(), writer.model_rows()) << (utf8 ? "UTF-8" : "ASCII");
    }
}

}  // namespace
