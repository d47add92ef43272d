// The in-memory console behind platform/platform.h for tests: each primitive acts on one program-wide State as the
// console function of the same purpose acts on a real screen buffer, and fails on demand.
#include "platform/memory/memory_console.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/virtual_keys.h"

namespace memory_console {
namespace {

State the_state;

bool inside_buffer(platform::Coord at) {
    return at.x >= 0 && at.y >= 0 && at.x < the_state.width && at.y < the_state.height;
}

platform::CharCell& cell_at(int x, int y) { return the_state.cells[static_cast<size_t>(y) * the_state.width + x]; }

bool inside_rect(const platform::Rect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The key that types one byte, as queue_text queues it: a printable character's key on the US layout, the key of a
// control byte that has one of its own (Backspace, Tab, Enter, Escape: the rows of the control-byte table without
// Ctrl), or no key.
platform::LayoutKey key_of_byte(uint8_t byte) {
    if (const platform::LayoutKey* key = platform::virtual_keys_layout_key(byte)) return *key;
    if (byte < std::size(platform::ControlKeyTable)) {
        const platform::KeyCodes& key = platform::ControlKeyTable[byte];
        if (key.control_key_state == 0) return {byte, key.virtual_key_code, key.virtual_scan_code, false};
    }
    return {byte, 0, 0, false};
}

// Gives a control event to the installed handler; one it does not take ends the program.
void deliver_control_event(uint32_t event) {
    bool handled = the_state.control_handler != nullptr && the_state.control_handler(event);
    if (!handled) throw ProgramExit{CONTROL_EXIT_STATUS};
}

}  // namespace

State& state() { return the_state; }

void reset(int width, int height, int window_top, int window_bottom, uint16_t attributes) {
    the_state = State{};
    the_state.width = width;
    the_state.height = height;
    the_state.attributes = attributes;
    the_state.cells.assign(static_cast<size_t>(width) * height, platform::CharCell{32, attributes});
    the_state.window = {0, static_cast<int16_t>(window_top), static_cast<int16_t>(width - 1),
                        static_cast<int16_t>(window_bottom)};
    the_state.cursor = {0, static_cast<int16_t>(window_top)};
}

void resize_window(int width, int height) {
    const int dropped = std::max(0, the_state.cursor.y - (height - 1));
    std::vector<platform::CharCell> cells(static_cast<size_t>(width) * height,
                                          platform::CharCell{32, the_state.attributes});
    for (int y = 0; y < height && y + dropped < the_state.height; ++y) {
        for (int x = 0; x < std::min(width, the_state.width); ++x) {
            cells[static_cast<size_t>(y) * width + x] = cell_at(x, y + dropped);
        }
    }
    the_state.cells.swap(cells);
    the_state.width = width;
    the_state.height = height;
    the_state.window = {0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1)};
    the_state.cursor.y = static_cast<int16_t>(the_state.cursor.y - dropped);
    the_state.cursor.x = static_cast<int16_t>(std::min<int>(the_state.cursor.x, width - 1));
}

platform::CharCell cell(int x, int y) {
    if (!inside_buffer({static_cast<int16_t>(x), static_cast<int16_t>(y)})) {
        throw std::out_of_range("memory_console::cell outside the buffer");
    }
    return cell_at(x, y);
}

std::string row_text(int y) {
    std::string text;
    for (int x = 0; x < the_state.width; ++x) text += static_cast<char>(cell(x, y).ch);
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string window_row_text(int r) { return row_text(the_state.window.top + r); }

void queue_key(uint8_t ascii_char, uint16_t virtual_key_code, uint16_t virtual_scan_code, uint32_t control_key_state) {
    platform::InputRecord press{platform::InputEventType::Key,
                                {true, 1, virtual_key_code, virtual_scan_code, ascii_char, control_key_state}};
    platform::InputRecord release = press;
    release.key.key_down = false;
    the_state.input.push_back(press);
    the_state.input.push_back(release);
}

void queue_text(const std::string& keys) {
    for (char c : keys) {
        platform::LayoutKey key = key_of_byte(static_cast<uint8_t>(c));
        queue_key(static_cast<uint8_t>(c), key.virtual_key_code, key.virtual_scan_code,
                  key.shift ? platform::SHIFT_PRESSED : 0);
    }
}

}  // namespace memory_console

namespace platform {

using memory_console::cell_at;
using memory_console::inside_buffer;
using memory_console::inside_rect;
using memory_console::the_state;

// --- Standard input ---------------------------------------------------------------------------------------------

bool input_is_console() { return the_state.input_is_console; }

// Sets the processed-input mode; there is no console mode to set on redirected input.
bool enable_processed_input() {
    if (the_state.failures.enable_processed_input || !the_state.input_is_console) return false;
    the_state.processed_input_enabled = true;
    return true;
}

// Hands waiting control events to the handler first, as the console's own thread would have, then looks.
bool peek_console_input(InputRecord& record) {
    while (!the_state.pending_control_events.empty()) {
        uint32_t event = the_state.pending_control_events.front();
        the_state.pending_control_events.pop_front();
        memory_console::deliver_control_event(event);
    }
    if (the_state.failures.peek_console_input || !the_state.input_is_console || the_state.input.empty()) {
        return false;
    }
    record = the_state.input.front();
    return true;
}

// Takes the oldest event; with nothing queued it fails rather than block.
bool read_console_input(InputRecord& record) {
    if (the_state.failures.read_console_input || !the_state.input_is_console || the_state.input.empty()) {
        return false;
    }
    record = the_state.input.front();
    the_state.input.pop_front();
    return true;
}

// Keeps one handler: adding replaces it, removing forgets it when it is the one installed.
bool set_console_ctrl_handler(ControlHandler handler, bool add) {
    if (add) {
        the_state.control_handler = handler;
        return true;
    }
    if (the_state.control_handler != handler) return false;
    the_state.control_handler = nullptr;
    return true;
}

// Returns at once; when nothing is queued and nothing can come, gives up after idle_waits_allowed waits in a row.
void wait_for_input(uint32_t) {
    ++the_state.waits;
    if (!the_state.input.empty() || !the_state.pending_control_events.empty()) {
        the_state.idle_waits = 0;
        return;
    }
    if (!the_state.when_idle.empty()) {
        std::function<void()> step = std::move(the_state.when_idle.front());
        the_state.when_idle.pop_front();
        the_state.idle_waits = 0;
        step();
        return;
    }
    if (++the_state.idle_waits > the_state.idle_waits_allowed) throw memory_console::InputExhausted{};
}

int read_stdin_byte() {
    return text_mode_next(the_state.stdin_reader, [] {
        if (the_state.stdin_position >= the_state.stdin_bytes.size()) return -1;
        return static_cast<int>(static_cast<uint8_t>(the_state.stdin_bytes[the_state.stdin_position++]));
    });
}

// --- Standard output --------------------------------------------------------------------------------------------

bool get_screen_buffer_info(ScreenBufferInfo& info) {
    ++the_state.info_calls;
    if (the_state.failures.get_screen_buffer_info || !the_state.output_is_console) return false;
    info.size = {static_cast<int16_t>(the_state.width), static_cast<int16_t>(the_state.height)};
    info.cursor = the_state.cursor;
    info.attributes = the_state.attributes;
    info.window = the_state.window;
    return true;
}

// Writes one row segment; cells past the buffer's right edge are cut off.
bool write_output_cells(const uint8_t* chars, int count, Coord at, uint16_t attributes) {
    ++the_state.write_cells_calls;
    if (the_state.failures.write_output_cells_fail_count > 0) {
        --the_state.failures.write_output_cells_fail_count;
        return false;
    }
    if (the_state.failures.write_output_cells || !the_state.output_is_console) return false;
    if (count < 0 || !inside_buffer(at)) return false;
    int end = std::min(at.x + count, the_state.width);
    for (int x = at.x; x < end; ++x) cell_at(x, at.y) = CharCell{chars[x - at.x], attributes};
    the_state.cells_written += count;
    return true;
}

// Visits count cells from `at` in reading order, stopping at the buffer's end.
template <typename SetCell>
bool fill_cells(int count, Coord at, SetCell&& set_cell) {
    if (count < 0 || !inside_buffer(at)) return false;
    size_t first = static_cast<size_t>(at.y) * the_state.width + at.x;
    size_t last = std::min(the_state.cells.size(), first + static_cast<size_t>(count));
    for (size_t i = first; i < last; ++i) set_cell(the_state.cells[i]);
    return true;
}

bool fill_output_attribute(uint16_t attributes, int count, Coord at) {
    if (the_state.failures.fill_output_attribute || !the_state.output_is_console) return false;
    return fill_cells(count, at, [&](CharCell& c) { c.attributes = attributes; });
}

bool fill_output_character(uint8_t ch, int count, Coord at) {
    if (the_state.failures.fill_output_character || !the_state.output_is_console) return false;
    return fill_cells(count, at, [&](CharCell& c) { c.ch = ch; });
}

// Moves a rectangle within the buffer, clipped to the buffer; source cells left uncovered take the fill.
bool scroll_screen_buffer(Rect source, Coord destination, CharCell fill) {
    ++the_state.scroll_calls;
    if (the_state.failures.scroll_screen_buffer || !the_state.output_is_console) return false;
    const Rect buffer{0, 0, static_cast<int16_t>(the_state.width - 1), static_cast<int16_t>(the_state.height - 1)};
    Rect src{std::max(source.left, buffer.left), std::max(source.top, buffer.top), std::min(source.right, buffer.right),
             std::min(source.bottom, buffer.bottom)};
    if (src.left > src.right || src.top > src.bottom) return false;
    // The destination keeps the source's offset after clipping, so each cell lands where it would have unclipped.
    const int dx = destination.x - source.left;
    const int dy = destination.y - source.top;
    const Rect dest{static_cast<int16_t>(src.left + dx), static_cast<int16_t>(src.top + dy),
                    static_cast<int16_t>(src.right + dx), static_cast<int16_t>(src.bottom + dy)};

    std::vector<CharCell> before = the_state.cells;
    auto old_cell = [&](int x, int y) { return before[static_cast<size_t>(y) * the_state.width + x]; };
    for (int y = src.top; y <= src.bottom; ++y) {
        for (int x = src.left; x <= src.right; ++x) {
            if (!inside_rect(dest, x, y)) cell_at(x, y) = fill;
        }
    }
    for (int y = src.top; y <= src.bottom; ++y) {
        for (int x = src.left; x <= src.right; ++x) {
            int to_x = x + dx, to_y = y + dy;
            if (inside_rect(buffer, to_x, to_y)) cell_at(to_x, to_y) = old_cell(x, y);
        }
    }
    return true;
}

bool set_cursor_position(Coord at) {
    if (the_state.failures.set_cursor_position || !the_state.output_is_console || !inside_buffer(at)) return false;
    the_state.cursor = at;
    return true;
}

bool get_cursor_visible(bool& visible) {
    if (the_state.failures.get_cursor_visible || !the_state.output_is_console) return false;
    visible = the_state.cursor_visible;
    return true;
}

bool set_cursor_visible(bool visible) {
    if (the_state.failures.set_cursor_visible || !the_state.output_is_console) return false;
    the_state.cursor_visible = visible;
    return true;
}

// Places the window absolutely; it must be a proper rectangle inside the buffer.
bool set_window(Rect window) {
    ++the_state.set_window_calls;
    if (the_state.failures.set_window || !the_state.output_is_console) return false;
    if (window.left < 0 || window.top < 0 || window.left > window.right || window.top > window.bottom ||
        window.right >= the_state.width || window.bottom >= the_state.height) {
        return false;
    }
    the_state.window = window;
    return true;
}

// Appends to stream_output, at most write_file_chunk bytes per call; the console's own text processing is not
// modelled, so bytes written while output is a console land there too.
bool write_file(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    written = 0;
    if (the_state.failures.write_file) return false;
    if (the_state.failures.write_file_takes_nothing) return true;
    uint32_t taken = count;
    if (the_state.failures.write_file_chunk != 0) taken = std::min(taken, the_state.failures.write_file_chunk);
    the_state.stream_output.append(reinterpret_cast<const char*>(bytes), taken);
    written = taken;
    return true;
}

// Counts the tone and what it was; no time passes.
void beep(uint32_t frequency, uint32_t duration_ms) {
    ++the_state.beeps;
    the_state.last_beep_frequency = frequency;
    the_state.last_beep_duration_ms = duration_ms;
    the_state.write_cells_calls_at_last_beep = the_state.write_cells_calls;
}

// --- Process ----------------------------------------------------------------------------------------------------

[[noreturn]] void exit_process(int status) { throw memory_console::ProgramExit{status}; }

}  // namespace platform
