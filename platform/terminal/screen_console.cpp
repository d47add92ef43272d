// The screen-output primitives over the screen model: cells, fills, scrolls and the cursor change the model only,
// and the terminal sees them at the host's next flush.
#include "platform/terminal/screen_console.h"

#include "platform/platform.h"

namespace platform {
namespace {

using terminal::screen_console_ready;
using terminal::ScreenConsole;

constexpr uint16_t CONSOLE_ATTRIBUTES = platform::DEFAULT_ATTRIBUTES;

}  // namespace

// The model's size and cursor; the window is the whole buffer, the attribute always 7.
bool get_screen_buffer_info(ScreenBufferInfo& info) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    const terminal::ScreenModel& model = console->model;
    info.size = {static_cast<int16_t>(model.width), static_cast<int16_t>(model.height)};
    info.cursor = model.cursor;
    info.attributes = CONSOLE_ATTRIBUTES;
    info.window = {0, 0, static_cast<int16_t>(model.width - 1), static_cast<int16_t>(model.height - 1)};
    return true;
}

// Cells change in the model only; the terminal sees them at the next flush.
bool write_output_cells(const uint8_t* chars, int count, Coord at, uint16_t attributes) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    return terminal::screen_model_write_cells(console->model, chars, count, at, attributes);
}

// Attributes are kept in the model but never shown: colours are never changed.
bool fill_output_attribute(uint16_t attributes, int count, Coord at) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    return terminal::screen_model_fill_attribute(console->model, attributes, count, at);
}

// Fills cells of the model, on through following rows.
bool fill_output_character(uint8_t ch, int count, Coord at) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    return terminal::screen_model_fill_character(console->model, ch, count, at);
}

// A scroll of the whole buffer upwards is done by the terminal itself, so that the rows leaving the top go into its
// scrollback; every other shape is drawn from the model at the next flush.
bool scroll_screen_buffer(Rect source, Coord destination, CharCell fill) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    int rows = terminal::screen_model_whole_scroll_rows(console->model, source, destination);
    if (rows > 0) {
        terminal::terminal_view_scroll_up(console->model, console->view, console->output.pending, rows);
        terminal::screen_console_flush_if_full(*console);
    }
    return terminal::screen_model_scroll(console->model, source, destination, fill);
}

// Moves the model's cursor; the terminal's follows at the next flush.
bool set_cursor_position(Coord at) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr || !terminal::screen_model_contains(console->model, at)) return false;
    console->model.cursor = at;
    console->model.touched = true;
    return true;
}

// The model's cursor visibility.
bool get_cursor_visible(bool& visible) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    visible = console->model.cursor_visible;
    return true;
}

// Sets the model's visibility; the terminal is told at a flush only if it then differs.
bool set_cursor_visible(bool visible) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    console->model.cursor_visible = visible;
    return true;
}

// The window always covers the whole buffer: only that window can be set.
bool set_window(Rect window) {
    ScreenConsole* console = screen_console_ready();
    if (console == nullptr) return false;
    const terminal::ScreenModel& model = console->model;
    return window.left == 0 && window.top == 0 && window.right == model.width - 1 && window.bottom == model.height - 1;
}

}  // namespace platform

namespace terminal {

// The difference gathered, then the view forgotten.
void screen_console_before_raw_bytes(ScreenConsole& console) {
    terminal_view_sync(console.model, console.view, console.output.pending);
    terminal_view_forget(console.view, console.model.width, console.model.height, false);
}

}  // namespace terminal
