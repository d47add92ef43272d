// The text screen: writes bytes into the console's cells at a cursor this layer moves itself, wraps at the right edge,
// scrolls the view (moving the window down the buffer where it can), gives BEL, BS, TAB, LF and CR their meaning, and
// passes bytes through unchanged when standard output is not a console.
#include "console/screen.h"
#include "console/screen_testing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/number_text.h"
#include "platform/platform.h"

namespace {

// The size a stream of output is taken to have.
constexpr int STREAM_COLUMNS = platform::DEFAULT_COLUMNS;
constexpr int STREAM_ROWS = platform::DEFAULT_ROWS;
// The longest run of printable bytes gathered before it is written.
constexpr int MAX_RUN = 1024;

// The screen's edges as last read: all columns of the buffer, the rows of the console window.
struct ScreenArea {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

// The rows text is cleared and scrolled in, as offsets from the area's top.
struct ViewRows {
    bool set = false;
    int top = 0;
    int bottom = 0;
};

// Everything the layer keeps for the run.
struct ScreenState {
    bool handles_taken = false;
    bool area_read = false;
    ScreenArea area;
    ViewRows view;
    bool pending_wrap = false;  // the cursor is parked on the bottom-right cell; the next write starts a new row
};

ScreenState screen;

// One console-mode write in progress: its edges, view and cursor in buffer coordinates.
struct Write {
    int left;
    int right;
    int view_top;
    int view_bottom;
    bool view_is_window;  // the view rows are exactly the window's rows
    int buffer_width;
    int buffer_height;
    uint16_t attributes;
    int x;
    int y;
    bool view_moved;  // the view went down through the buffer: the window must follow
};

// Stream mode: the area says the output is no screen (or one only a row high or a column wide).
bool stream_mode() { return screen.area.left == screen.area.right || screen.area.top == screen.area.bottom; }

// A console whose buffer is exactly its window (a terminal) resized to a single row or column: a size to ride out,
// not a reason to turn a running screen into a stream.
bool shrunk_to_a_line(const platform::ScreenBufferInfo& info) {
    const int window_rows = info.window.bottom - info.window.top + 1;
    return info.size.y == window_rows && (window_rows < 2 || info.size.x < 2);
}

// Reads the area from the console; all four edges are 0 when it cannot be asked.
void read_screen_area() {
    platform::ScreenBufferInfo info{};
    const bool asked = platform::get_screen_buffer_info(info);
    if (asked && screen.area_read && !stream_mode() && shrunk_to_a_line(info)) return;
    screen.area = ScreenArea{};
    if (asked) {
        screen.area.top = info.window.top;
        screen.area.bottom = info.window.bottom;
        screen.area.right = static_cast<int16_t>(info.size.x - 1);
    }
    screen.area_read = true;
}

// Fixes the view rows at their first need: the whole window as high as it is now.
void ensure_view_rows() {
    if (screen.view.set) return;
    screen.view = ViewRows{true, 0, screen_size().rows - 1};
}

// Sets a row from the left edge to the right edge to blanks in the attribute.
void blank_row(int left, int right, int row, uint16_t attributes) {
    const int count = right - left + 1;
    const platform::Coord at{static_cast<int16_t>(left), static_cast<int16_t>(row)};
    platform::fill_output_attribute(attributes, count, at);
    platform::fill_output_character(32, count, at);
}

void blank_rows(const Write& w, int first, int last) {
    for (int row = first; row <= last; ++row) blank_row(w.left, w.right, row, w.attributes);
}

// Moves every cell of the rectangle up by n rows; the rows it leaves take blanks.
void scroll_up(const Write& w, int left, int top, int right, int bottom, int n) {
    const platform::Rect source{static_cast<int16_t>(left), static_cast<int16_t>(top + n), static_cast<int16_t>(right),
                                static_cast<int16_t>(bottom)};
    const platform::Coord destination{static_cast<int16_t>(left), static_cast<int16_t>(top)};
    platform::scroll_screen_buffer(source, destination, platform::CharCell{32, w.attributes});
    // The call blanks only the source cells the moved rectangle does not cover; when more than half the rows move
    // out, the rows between keep their old text.
    const int height = bottom - top + 1;
    if (n > height - n) blank_rows(w, bottom - n + 1, bottom);
}

// Brings the cursor, n rows below the view bottom, onto the view's bottom row.
void scroll_view(Write& w, int n) {
    if (w.view_is_window) {
        const int rows_below = w.buffer_height - 1 - w.view_bottom;
        if (rows_below > 0) {
            const int m = std::min(n, rows_below);
            w.view_top += m;
            w.view_bottom += m;
            n -= m;
            w.view_moved = true;
        }
        if (n > 0 && n < w.buffer_height) {
            scroll_up(w, 0, 0, w.buffer_width - 1, w.buffer_height - 1, n);
        } else if (n > 0) {
            blank_rows(w, w.view_top, w.view_bottom);
        }
    } else {
        const int view_height = w.view_bottom - w.view_top + 1;
        if (n < view_height) {
            scroll_up(w, w.left, w.view_top, w.right, w.view_bottom, n);
        } else {
            blank_rows(w, w.view_top, w.view_bottom);
        }
    }
    w.y = w.view_bottom;
}

// Scrolls when the cursor has gone below the view.
void keep_cursor_in_view(Write& w) {
    if (w.y > w.view_bottom) scroll_view(w, w.y - w.view_bottom);
}

// Writes gathered bytes a row segment at a time; a failed segment drops the rest of the run.
void write_run(Write& w, const uint8_t* run, int length) {
    int done = 0;
    while (done < length) {
        if (w.x > w.right) {
            w.x = w.left;
            ++w.y;
        }
        const int segment = std::min(w.right - w.x + 1, length - done);
        keep_cursor_in_view(w);
        const platform::Coord at{static_cast<int16_t>(w.x), static_cast<int16_t>(w.y)};
        if (!platform::write_output_cells(run + done, segment, at, w.attributes)) return;
        done += segment;
        w.x += segment;
        if (w.x > w.right) {
            w.x = w.left;
            ++w.y;
        }
    }
}

// On a console whose buffer is no taller than its window (a terminal), there are no rows outside the window for a
// fixed view to keep: when the window changes size, the area and the view follow it.
void follow_resized_window(const platform::ScreenBufferInfo& info) {
    const int window_rows = info.window.bottom - info.window.top + 1;
    if (info.size.y != window_rows || shrunk_to_a_line(info)) return;
    if (info.window.top == screen.area.top && info.window.bottom == screen.area.bottom &&
        info.size.x - 1 == screen.area.right) {
        return;
    }
    screen.area.top = info.window.top;
    screen.area.bottom = info.window.bottom;
    screen.area.right = static_cast<int16_t>(info.size.x - 1);
    if (screen.view.set) screen.view = ViewRows{true, 0, window_rows - 1};
}

// Prepares a console-mode write: edges and view from the layer, cursor, size and attribute from the console.
Write prepare_write() {
    Write w{};
    platform::ScreenBufferInfo info{};
    const bool asked = platform::get_screen_buffer_info(info);
    if (asked) follow_resized_window(info);
    ensure_view_rows();
    w.left = screen.area.left;
    w.right = screen.area.right;
    w.view_top = screen.area.top + screen.view.top;
    w.view_bottom = screen.area.top + screen.view.bottom;
    w.view_is_window = w.view_top == screen.area.top && w.view_bottom == screen.area.bottom;
    if (asked) {
        w.buffer_width = info.size.x;
        w.buffer_height = info.size.y;
        w.attributes = info.attributes;
        w.x = info.cursor.x;
        w.y = info.cursor.y;
    } else {
        w.buffer_width = STREAM_COLUMNS;
        w.buffer_height = STREAM_ROWS;
        w.attributes = platform::DEFAULT_ATTRIBUTES;
        w.x = w.left;
        w.y = w.view_top;
    }
    return w;
}

// The blanks a TAB adds: up to the next multiple of 8 from the left edge, counted where the run so far ends.
int tab_blanks(const Write& w, int run_length) {
    const int width = w.right - w.left + 1;
    const int column = (w.x - w.left + run_length) % width;
    return 8 - column % 8;
}

// Walks the bytes: printable ones gather into runs, control bytes act on the cursor.
void write_bytes(Write& w, const uint8_t* bytes, size_t count) {
    uint8_t run[MAX_RUN];
    int run_length = 0;
    bool run_since_control = false;  // a run was written after the last BS, LF or CR
    auto flush = [&] {
        if (run_length == 0) return;
        write_run(w, run, run_length);
        run_length = 0;
        run_since_control = true;
    };
    auto add = [&](uint8_t byte) {
        if (run_length == MAX_RUN) flush();
        run[run_length++] = byte;
    };
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        switch (byte) {
            case 7: beep(); break;
            case 8:
                flush();
                if (w.x > w.left) --w.x;
                run_since_control = false;
                break;
            case 9: {
                const int blanks = tab_blanks(w, run_length);
                if (run_length + blanks > MAX_RUN) flush();
                for (int b = 0; b < blanks; ++b) add(32);
                break;
            }
            case 10:
                flush();
                w.x = w.left;
                ++w.y;
                run_since_control = false;
                break;
            case 13:
                flush();
                w.x = w.left;
                run_since_control = false;
                break;
            default: add(byte); break;
        }
    }
    flush();
    if (!run_since_control) keep_cursor_in_view(w);
}

// The console-mode write: prepare, end a pending wrap, walk the bytes, settle the cursor, move the window.
void write_to_console(const uint8_t* bytes, size_t count) {
    Write w = prepare_write();
    if (screen.pending_wrap) {
        screen.pending_wrap = false;
        w.x = w.left;
        ++w.y;
        keep_cursor_in_view(w);
    }
    write_bytes(w, bytes, count);
    if (w.x == w.left && w.y == w.view_bottom + 1) {
        w.x = w.right;
        w.y = w.view_bottom;
        screen.pending_wrap = true;
    } else {
        keep_cursor_in_view(w);
    }
    platform::set_cursor_position({static_cast<int16_t>(w.x), static_cast<int16_t>(w.y)});
    if (w.view_moved) {
        platform::set_window({screen.area.left, static_cast<int16_t>(w.view_top), screen.area.right,
                              static_cast<int16_t>(w.view_bottom)});
    }
    read_screen_area();
}

// Passes the bytes on unchanged until all are taken; a failed write, or one that takes nothing, drops the rest.
void write_to_stream(const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(count - done, UINT32_MAX));
        uint32_t written = 0;
        if (!platform::write_file(bytes + done, chunk, written) || written == 0) return;
        done += std::min<size_t>(written, chunk);
    }
}

// The area is read at the first operation that needs the screen's geometry.
void ensure_screen_area() {
    take_standard_handles();
    if (!screen.area_read) read_screen_area();
}

}  // namespace

// First use of the console services: the standard handles, with processed input switched on for a console input.
void take_standard_handles() {
    if (screen.handles_taken) return;
    screen.handles_taken = true;
    if (platform::input_is_console()) platform::enable_processed_input();
}

void console_write(const uint8_t* bytes, size_t count, bool force) {
    ensure_screen_area();
    if (count == 0 && !force) return;
    if (stream_mode()) {
        write_to_stream(bytes, count);
        return;
    }
    write_to_console(bytes, count);
}

// Blanks the view rows bottom first and puts the cursor in the view's top-left cell; nothing in stream mode.
void clear_screen() {
    ensure_screen_area();
    if (stream_mode()) return;
    platform::ScreenBufferInfo info{};
    const bool asked = platform::get_screen_buffer_info(info);
    if (asked) follow_resized_window(info);
    ensure_view_rows();
    const int top = screen.area.top + screen.view.top;
    const int bottom = screen.area.top + screen.view.bottom;
    const uint16_t attributes = asked ? info.attributes : platform::DEFAULT_ATTRIBUTES;
    for (int row = bottom; row >= top; --row) blank_row(screen.area.left, screen.area.right, row, attributes);
    screen.pending_wrap = false;
    platform::set_cursor_position({screen.area.left, static_cast<int16_t>(top)});
}

void print_text(const Text& text, bool line_ends) {
    if (!text.empty()) console_write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    if (line_ends) console_write(LINE_END, sizeof LINE_END, false);
    service_outcome = OUTCOME_SUCCESS;
}

void print_number(float value, bool line_ends) { print_text(format_number(static_cast<double>(value), 7), line_ends); }

void print_line_end() {
    console_write(LINE_END, sizeof LINE_END, false);
    service_outcome = OUTCOME_SUCCESS;
}

// The given significant digits, in plain decimal where the exponent allows and in exponent form otherwise, without
// trailing zeros of the fraction or a trailing point, and a blank in front unless negative.
Text format_number(double value, int digits) {
    // %g is the form: the significant digits asked for, plain decimal where it can show them and exponent form
    // otherwise, trailing zeros of the fraction and a trailing point dropped. Written by our own exact code rather
    // than the C library's printf, so that every console writes the same bytes (the Windows C library spells a
    // negative not-a-number otherwise) and the browser build carries no printf, whose floating-point part was a fifth
    // of its program; the unit tests hold it to glibc's bytes.
    char buffer[GENERAL_TEXT_SIZE];
    format_general(value, std::clamp(digits, 1, 17), buffer);
    Text text = buffer;
    if (text[0] != '-') text.insert(0, 1, ' ');
    return text;
}

void beep() { platform::beep(1000, 250); }

ScreenSize screen_size() {
    ensure_screen_area();
    if (stream_mode()) return {STREAM_COLUMNS, STREAM_ROWS};
    return {screen.area.right - screen.area.left + 1, screen.area.bottom - screen.area.top + 1};
}

ScreenSize current_screen_size() {
    ensure_screen_area();
    platform::ScreenBufferInfo info{};
    if (platform::get_screen_buffer_info(info)) {
        follow_resized_window(info);
        read_screen_area();
    }
    return screen_size();
}

CursorCell cursor_position() {
    ensure_screen_area();
    platform::ScreenBufferInfo info{};
    if (stream_mode() || !platform::get_screen_buffer_info(info)) return {0, 0};
    return {info.cursor.x - screen.area.left + 1, info.cursor.y - screen.area.top + 1};
}

SetCursorResult set_cursor(int row, int column, int visibility) {
    ensure_screen_area();
    ensure_view_rows();
    const bool stream = stream_mode();
    const int first_row = stream ? 1 : screen.view.top + 1;
    const int last_row = stream ? STREAM_ROWS : screen.view.bottom + 1;
    const int columns = screen_size().columns;
    if ((row != 0 && (row < first_row || row > last_row)) || (column != 0 && (column < 1 || column > columns))) {
        service_outcome = OUTCOME_ILLEGAL_REQUEST;
        return {1, 0};
    }
    const CursorCell current = cursor_position();
    if (row == 0) row = current.row;
    if (column == 0) column = current.column;
    bool was_visible = false;
    if (!stream) {
        if (!platform::get_cursor_visible(was_visible)) was_visible = false;
        if (visibility >= 0) platform::set_cursor_visible(visibility != CURSOR_HIDDEN);
        screen.pending_wrap = false;
        platform::set_cursor_position(
            {static_cast<int16_t>(screen.area.left + column - 1), static_cast<int16_t>(screen.area.top + row - 1)});
    }
    service_outcome = OUTCOME_SUCCESS;
    return {0, (row % 256) * 256 + (column % 256) + (was_visible ? CURSOR_WAS_VISIBLE : 0)};
}

void screen_reset_state() { screen = ScreenState{}; }
