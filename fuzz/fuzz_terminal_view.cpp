// Fuzz target of the difference writer: random screen-model operations (writes, fills, scrolls, the whole-buffer
// scroll by line feeds, clears, cursor moves and visibility, resizes, a terminal that lost what it showed) with
// flushes in between, the writer's bytes fed to the test emulator. After every flush the emulator shows the model's
// cells and cursor; whatever the view takes as known matches the emulator at every step, the terminal's state
// included (no cell ever takes an attribute); and no byte outside the list of sequences the layer sends ever reaches
// it (nor any byte past ASCII to a terminal that does not take UTF-8).
#include <cstddef>
#include <cstdint>

#include "fuzz/emulated_terminal.h"
#include "fuzz/fuzz_support.h"
#include "platform/terminal/screen_model.h"
#include "platform/terminal/terminal_view.h"

namespace {

using platform::CharCell;
using platform::Coord;
using platform::Rect;

struct Run {
    terminal::ScreenModel model;
    terminal::TerminalView view;
    FuzzInput input{nullptr, 0};
};

// A size from 1 to the limit.
int size_from(uint8_t byte, int limit) { return 1 + byte % limit; }

// A coordinate that is mostly inside the range, sometimes just outside it.
int16_t coordinate(FuzzInput& input, int range) { return static_cast<int16_t>(input.byte() % (range + 2) - 1); }

// The cell bytes the writer must tell apart: blanks of both kinds, a few ASCII letters, and glyphs of two and three
// bytes; any other byte as itself.
uint8_t cell_byte(uint8_t byte) {
    constexpr uint8_t PALETTE[] = {' ', 0, 'a', 'b', 'a', ' ', 0xB0, 0x01, 'c', 0x9C};
    return byte < 200 ? PALETTE[byte % sizeof(PALETTE)] : byte;
}

void flush(Run& run) {
    terminal::Bytes out;
    terminal::terminal_view_sync(run.model, run.view, out);
    emulated_terminal_feed(out);
    emulated_terminal_check_flushed(run.model, run.view);
}

// The cells only, as before a whole-buffer scroll.
void flush_cells(Run& run) {
    terminal::Bytes out;
    terminal::terminal_view_sync_cells(run.model, run.view, out);
    emulated_terminal_feed(out);
    emulated_terminal_check_view(run.view);
}

// What a terminal that lost its screen shows, from the input.
void scramble(Run& run, bool keep_visibility) {
    FuzzInput& input = run.input;
    uint8_t seed = input.byte(), x = input.byte(), y = input.byte();
    emulated_terminal_scramble(seed, x, y, keep_visibility);
}

void write_cells(Run& run) {
    FuzzInput& input = run.input;
    Coord at{coordinate(input, run.model.width), coordinate(input, run.model.height)};
    int count = input.byte() % (run.model.width + 3);
    uint8_t chars[256];
    for (int i = 0; i < count; ++i) chars[i] = cell_byte(input.byte());
    terminal::screen_model_write_cells(run.model, chars, count, at, 7);
}

void fill(Run& run, bool characters) {
    FuzzInput& input = run.input;
    Coord at{coordinate(input, run.model.width), coordinate(input, run.model.height)};
    uint8_t ch = cell_byte(input.byte());
    int count = input.word() % (run.model.width * run.model.height + 2);
    if (characters) terminal::screen_model_fill_character(run.model, ch, count, at);
    else terminal::screen_model_fill_attribute(run.model, ch, count, at);
}

// A scroll of any shape; a whole-buffer scroll upwards is done by the terminal's line feeds first, as the console
// does it.
void scroll(Run& run, bool whole_buffer) {
    FuzzInput& input = run.input;
    int width = run.model.width, height = run.model.height;
    Rect source;
    Coord destination;
    if (whole_buffer) {
        source = {0, static_cast<int16_t>(1 + input.byte() % height), static_cast<int16_t>(width - 1),
                  static_cast<int16_t>(height - 1)};
        destination = {0, 0};
    } else {
        source = {coordinate(input, width), coordinate(input, height), coordinate(input, width),
                  coordinate(input, height)};
        destination = {coordinate(input, width), coordinate(input, height)};
    }
    CharCell fill_cell{cell_byte(input.byte()), 7};
    int rows = terminal::screen_model_whole_scroll_rows(run.model, source, destination);
    if (rows > 0) {
        terminal::Bytes out;
        terminal::terminal_view_scroll_up(run.model, run.view, out, rows);
        emulated_terminal_feed(out);
        emulated_terminal_check_view(run.view);
    }
    terminal::screen_model_scroll(run.model, source, destination, fill_cell);
}

void clear(Run& run) {
    terminal::screen_model_fill_character(run.model, ' ', run.model.width * run.model.height, {0, 0});
    run.model.cursor = {0, 0};
}

void move_cursor(Run& run) {
    FuzzInput& input = run.input;
    Coord at{coordinate(input, run.model.width), coordinate(input, run.model.height)};
    if (!terminal::screen_model_contains(run.model, at)) return;
    run.model.cursor = at;
    run.model.touched = true;
}

// A new window size: the model takes it, the view forgets, and the terminal shows what it likes.
void resize(Run& run, int limit_columns, int limit_rows) {
    FuzzInput& input = run.input;
    int width = size_from(input.byte(), limit_columns), height = size_from(input.byte(), limit_rows);
    terminal::screen_model_resize(run.model, width, height);
    terminal::terminal_view_forget(run.view, width, height, true);
    emulated_terminal_resize(width, height);
    scramble(run, true);
}

// The terminal showed something else meanwhile (a stop, output that never arrived): everything is drawn again, and
// the tty's line-feed processing may have changed.
void lose_terminal(Run& run) {
    scramble(run, false);
    terminal::terminal_view_forget(run.view, run.model.width, run.model.height, false);
    uint8_t modes = run.input.byte();
    run.view.line_feed_returns = modes & 1;
    emulated_terminal_set_line_feed_returns(run.view.line_feed_returns || (modes & 2));
    terminal::screen_model_mark_all_dirty(run.model);
}

}  // namespace

// The input: the starting size and the terminal's kind in three bytes, then one operation per byte, each followed by
// the bytes it takes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run;
    run.input = FuzzInput{data, size};
    FuzzInput& input = run.input;
    uint8_t sizes = input.byte();
    // Mostly small screens, where every path is near an edge; now and then one as wide as a real terminal.
    int limit_columns = (sizes & 0x80) ? 200 : 12, limit_rows = (sizes & 0x40) ? 60 : 6;
    int width = size_from(input.byte(), limit_columns), height = size_from(input.byte(), limit_rows);
    uint8_t kind = static_cast<uint8_t>(sizes & 0x3F);
    terminal::screen_model_init(run.model, width, height);
    bool utf8 = !(kind & 1);
    terminal::terminal_view_init(run.view, width, height, utf8);
    run.view.line_feed_returns = kind & 2;
    // The emulator draws every glyph one column wide: a terminal that draws ambiguous-width glyphs two columns wide
    // cannot show one cell per byte, whatever the writer sends.
    emulated_terminal_start(width, height, utf8, run.view.line_feed_returns || (kind & 4));

    while (input.left() > 0) {
        switch (input.byte() % 13) {
            case 0: write_cells(run); break;
            case 1: write_cells(run); break;
            case 2: fill(run, true); break;
            case 3: fill(run, false); break;
            case 4: scroll(run, false); break;
            case 5: scroll(run, true); break;
            case 6: clear(run); break;
            case 7: move_cursor(run); break;
            case 8: run.model.cursor_visible = !run.model.cursor_visible; break;
            case 9: flush(run); break;
            case 10: flush_cells(run); break;
            case 11: resize(run, limit_columns, limit_rows); break;
            case 12: lose_terminal(run); break;
        }
    }
    flush(run);
    return 0;
}
