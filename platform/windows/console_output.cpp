// The screen-output primitives on the Windows console: each is the console function of the same purpose, called at
// once (nothing is buffered, so nothing is lost when the process is ended from another thread).
#include "platform/platform.h"
#include "platform/windows/kernel32.h"

namespace platform {
namespace {

// Edges pass through unchanged and are inclusive, as in SMALL_RECT: a full 80 x 25 window is {0,
// 0, 79, 24}.
windows::CellRect cell_rect(Rect rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

}  // namespace

// Taking the handles does its work on the first call only; before it, the output does not count as
// a console and the state could not be read.
bool get_screen_buffer_info(ScreenBufferInfo& info) {
    windows::kernel32_take_handles();
    windows::BufferState state{};
    if (!windows::kernel32_buffer_state(state)) return false;
    info.size = {state.width, state.height};
    // This is where the program last placed the cursor, which the console's own cursor may not
    // have reached yet.
    info.cursor = {state.cursor_x, state.cursor_y};
    info.attributes = state.attributes;
    info.window = {state.window.left, state.window.top, state.window.right, state.window.bottom};
    return true;
}

// The cells stay on row at.y, and the cursor does not move.
bool write_output_cells(const uint8_t* chars, int count, Coord at, uint16_t attributes) {
    windows::kernel32_take_handles();
    return windows::kernel32_write_cells(chars, count, at.x, at.y, attributes);
}

// Unlike write_output_cells, a fill runs on into the next row: 20 cells from column 70 of an
// 80-column buffer end at column 9 below. Characters stay.
bool fill_output_attribute(uint16_t attributes, int count, Coord at) {
    windows::kernel32_take_handles();
    return windows::kernel32_fill_attribute(attributes, count, at.x, at.y);
}

bool fill_output_character(uint8_t ch, int count, Coord at) {
    windows::kernel32_take_handles();
    return windows::kernel32_fill_character(ch, count, at.x, at.y);
}

// The destination is the new top-left cell: moving rows 1 to 24 to row 0 leaves row 24 to the
// fill.
bool scroll_screen_buffer(Rect source, Coord destination, CharCell fill) {
    windows::kernel32_take_handles();
    return windows::kernel32_scroll(cell_rect(source), destination.x, destination.y, fill.ch, fill.attributes);
}

bool set_cursor_position(Coord at) {
    windows::kernel32_take_handles();
    return windows::kernel32_set_cursor_position(at.x, at.y);
}

bool get_cursor_visible(bool& visible) {
    windows::kernel32_take_handles();
    return windows::kernel32_cursor_visible(visible);
}

// Success means the wish is recorded; the next flush, such as a wait for input, applies it.
bool set_cursor_visible(bool visible) {
    windows::kernel32_take_handles();
    return windows::kernel32_set_cursor_visible(visible);
}

bool set_window(Rect window) {
    windows::kernel32_take_handles();
    return windows::kernel32_set_window(cell_rect(window));
}

// Redirected output works too, since only the handle is checked.
bool write_file(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    windows::kernel32_take_handles();
    return windows::kernel32_write_file(bytes, count, written);
}

// Beep returns when the tone has ended.
void beep(uint32_t frequency, uint32_t duration_ms) { windows::kernel32_beep(frequency, duration_ms); }

}  // namespace platform
