// The KERNEL32 console calls behind kernel32.h, and the console control handler that runs on the console's own thread.
//
// The handler's thread may run while the main thread is anywhere: inside a console call, inside the C run-time
// holding one of its locks, inside the heap. So what that thread does uses nothing the main thread may hold: no C
// run-time function, no heap, no stdio, no lock of ours. It reads state written before the handler was installed,
// changes words with interlocked operations, and calls console and process functions only. It ends the process with
// TerminateProcess, not with ExitProcess, which would run the C run-time's exit code and the libraries' detach code
// on this thread, where a lock the stopped main thread held would never be given back.
//
// Every KERNEL32 function is called through the seam (kernel32_calls.h). What the program itself set is not read
// back from the console: the buffer's state is read at the start of a wait after an idle one (every 25 ms while
// the prompt waits; at the next need after a buffer-size record), not between a key and its echo, and the cursor's
// place and visibility are kept here and given to the console when something can show them (see
// kernel32_wait_input). Waiting input records are taken many at a time and handed out one by one.
#include "platform/windows/kernel32_calls.h"

#include <cstdlib>

#include "platform/windows/kernel32.h"
#include "platform/windows/kernel32_testing.h"

namespace windows {
namespace {

constexpr int CELL_CHUNK = 1024;                 // cells per WriteConsoleOutputA call
constexpr DWORD CLOSE_TAKE_WAIT_MS = 1000;       // how long a posted close event waits for the main thread
constexpr UINT INTERRUPTED_STATUS = 0xC000013A;  // STATUS_CONTROL_C_EXIT, the status of an interrupted program
constexpr DWORD INPUT_BATCH = 128;               // records taken off the console's queue per call
constexpr ULONGLONG DRAINED_FOR_MS = 10;         // how long a queue found empty is taken to stay so without a wait

// The program's console: taken once on the main thread, then read by both threads.
struct Console {
    bool taken = false;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    bool input_is_console = false;
    bool output_is_console = false;
    bool input_mode_known = false;  // the mode found could be read: the end puts it back
    DWORD input_mode_found = 0;
    bool cursor_found_known = false;
    BOOL cursor_visible_found = TRUE;
    DWORD cursor_size = 25;        // as read at the start: kept when the cursor is shown or hidden
    HANDLE main_thread = nullptr;  // stopped by the handler's thread before it restores the console
    DWORD main_thread_id = 0;
    HANDLE wake = nullptr;         // set when a control event is posted: ends a wait for input
    HANDLE taken_event = nullptr;  // set when the main thread has handed the posted events on
    bool handler_installed = false;
};

Console console;

// What the main thread knows of the console's output.
struct OutputState {
    bool buffer_known = false;  // `buffer` is the console's state, but for its cursor, which is `cursor`
    bool idle = true;           // the last wait ran out: the console may have changed meanwhile
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    COORD cursor{0, 0};           // where the program placed the cursor
    bool cursor_pending = false;  // the console's cursor is not yet there
    bool shown_known = false;     // the console's cursor visibility is `shown`
    bool shown = true;
    bool wanted_known = false;  // the program's idea of the visibility is `wanted`
    bool wanted = true;
};

OutputState output;

// The input records taken off the console's queue and not yet handed out, and what is known of the queue.
struct InputState {
    INPUT_RECORD records[INPUT_BATCH];
    DWORD count = 0;
    DWORD next = 0;
    bool drained = false;  // the queue was found empty at `drained_at_ms`, and no wait has come since
    ULONGLONG drained_at_ms = 0;
    bool failed = false;     // the last attempt to read the queue failed: a wait would end at once
    bool signalled = false;  // the last wait ended on the input handle: records wait, a read takes them at once
};

InputState input;

// Written by the main thread, read by the handler's thread.
volatile LONG post_close = 0;
// Control events posted for the main thread, one bit per event number.
volatile LONG posted_events = 0;
// Set by the first thread that ends the process; a second handler thread waits for the end.
volatile LONG ending = 0;
// What tests put in place of the end of the process; null in the program.
void (*testing_end)() = nullptr;

bool is_console(HANDLE handle) {
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && k32.GetConsoleMode(handle, &mode) != 0;
}

// Stops the main thread, puts the console back as found, and ends the process as an interrupted one. Only console
// and process functions are called. Returns only in tests that replaced the end.
void end_interrupted() {
    if (testing_end != nullptr) {
        testing_end();
        return;
    }
    if (InterlockedExchange(&ending, 1) != 0) {
        for (;;) k32.Sleep(INFINITE);
    }
    if (console.main_thread != nullptr && k32.GetCurrentThreadId() != console.main_thread_id) {
        k32.SuspendThread(console.main_thread);
    }
    kernel32_restore_console();
    k32.TerminateProcess(k32.GetCurrentProcess(), INTERRUPTED_STATUS);
    for (;;) k32.Sleep(INFINITE);
}

bool is_close_event(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Runs on the console's thread. The close events go to the main thread first when it asked for them; every event
// then ends the process, as the console's default action would.
BOOL WINAPI handler_routine(DWORD event) {
    if (is_close_event(event) && InterlockedCompareExchange(&post_close, 0, 0) != 0) {
        k32.ResetEvent(console.taken_event);
        InterlockedOr(&posted_events, static_cast<LONG>(1u << event));
        k32.SetEvent(console.wake);
        k32.WaitForSingleObject(console.taken_event, CLOSE_TAKE_WAIT_MS);
    }
    end_interrupted();
    return TRUE;
}

InputEvent event_of(const INPUT_RECORD& record) {
    InputEvent event{};
    if (record.EventType != KEY_EVENT) return event;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.is_key = true;
    event.key_down = key.bKeyDown != 0;
    event.repeat_count = key.wRepeatCount;
    event.virtual_key_code = key.wVirtualKeyCode;
    event.virtual_scan_code = key.wVirtualScanCode;
    event.ascii_char = static_cast<uint8_t>(key.uChar.AsciiChar);
    event.control_key_state = key.dwControlKeyState;
    return event;
}

}  // namespace

// The handles, the modes found and the objects the handler's thread needs, all made before that thread can run.
void kernel32_take_handles() {
    if (console.taken) return;
    console.taken = true;
    console.input = k32.GetStdHandle(STD_INPUT_HANDLE);
    console.output = k32.GetStdHandle(STD_OUTPUT_HANDLE);
    console.input_is_console = is_console(console.input);
    console.output_is_console = is_console(console.output);
    console.input_mode_known = console.input_is_console && k32.GetConsoleMode(console.input, &console.input_mode_found);
    CONSOLE_CURSOR_INFO cursor;
    if (console.output_is_console && k32.GetConsoleCursorInfo(console.output, &cursor)) {
        console.cursor_found_known = true;
        console.cursor_visible_found = cursor.bVisible;
        console.cursor_size = cursor.dwSize;
        output.shown_known = output.wanted_known = true;
        output.shown = output.wanted = cursor.bVisible != 0;
    }
    k32.DuplicateHandle(k32.GetCurrentProcess(), k32.GetCurrentThread(), k32.GetCurrentProcess(), &console.main_thread,
                        THREAD_SUSPEND_RESUME, FALSE, 0);
    console.main_thread_id = k32.GetCurrentThreadId();
    console.wake = k32.CreateEventA(nullptr, FALSE, FALSE, nullptr);
    console.taken_event = k32.CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // The first exit step registered, so the last to run on a normal end.
    std::atexit(kernel32_restore_console);
    // Before anything of the console changes: from here on, every way out puts it back.
    console.handler_installed = k32.SetConsoleCtrlHandler(handler_routine, TRUE) != 0;
}

bool kernel32_input_is_console() { return console.input_is_console; }
bool kernel32_output_is_console() { return console.output_is_console; }

// A mode that could not be read at the start is taken now, before the program changes it, as the mode found.
bool kernel32_add_input_mode(uint32_t bits) {
    DWORD mode;
    if (!console.input_is_console || !k32.GetConsoleMode(console.input, &mode)) return false;
    if (!console.input_mode_known) {
        console.input_mode_found = mode;
        console.input_mode_known = true;
    }
    return k32.SetConsoleMode(console.input, mode | bits) != 0;
}

namespace {

// The queue counts as empty until the next wait, or for DRAINED_FOR_MS.
void mark_drained() {
    input.drained = true;
    input.drained_at_ms = k32.GetTickCount64();
}

// Takes the waiting records off the console's queue, as many as one call gives; false when none waits or the
// queue cannot be read (the records then stay queued for the next poll).
//
// Right after a wait that the input handle ended, records wait (this process is the queue's only reader), so they are
// read at once; otherwise PeekConsoleInputA says first how many wait, and a read never blocks.
bool take_records() {
    if (input.drained && k32.GetTickCount64() - input.drained_at_ms < DRAINED_FOR_MS) return false;
    input.drained = false;
    DWORD waiting = INPUT_BATCH;
    if (!input.signalled) {
        if (!k32.PeekConsoleInputA(console.input, input.records, INPUT_BATCH, &waiting)) {
            input.failed = true;
            return false;
        }
        if (waiting == 0) {
            input.failed = false;
            mark_drained();
            return false;
        }
    }
    const bool read_at_once = input.signalled;
    input.signalled = false;
    DWORD taken = 0;
    if (!k32.ReadConsoleInputA(console.input, input.records, waiting, &taken) || taken == 0) {
        input.failed = true;
        return false;
    }
    input.failed = false;
    input.count = taken;
    input.next = 0;
    for (DWORD i = 0; i < taken; ++i) {
        if (input.records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) output.buffer_known = false;
    }
    // A read gives every waiting record up to the count asked for.
    if (read_at_once ? taken < INPUT_BATCH : taken == waiting && waiting < INPUT_BATCH) mark_drained();
    return true;
}

// The buffer's state since the last wait, read when it is not known; its cursor is where the program placed it.
bool read_buffer() {
    if (output.buffer_known) return true;
    if (!console.output_is_console || !k32.GetConsoleScreenBufferInfo(console.output, &output.buffer)) return false;
    output.buffer_known = true;
    output.cursor = output.buffer.dwCursorPosition;
    output.cursor_pending = false;
    return true;
}

// A call that changes what the console shows is made a second time when it fails: the console refuses one call now
// and then (a handle busy in another process), and what it dropped would stay wrong after the next redraw.
template <typename Change>
bool changed_twice_at_most(Change change) {
    return change() || change();
}

// Gives the console the cursor's place, as the program last set it. A place it refuses twice is forgotten: the next
// read gives the console's own.
void flush_cursor_position() {
    if (!output.cursor_pending) return;
    output.cursor_pending = false;
    if (!changed_twice_at_most([] { return k32.SetConsoleCursorPosition(console.output, output.cursor) != 0; })) {
        output.buffer_known = false;
    }
}

// Sets the visible flag of the cursor, its size staying as it is (as found, when it cannot be read).
bool show_cursor(bool visible) {
    CONSOLE_CURSOR_INFO cursor;
    if (!k32.GetConsoleCursorInfo(console.output, &cursor)) cursor.dwSize = console.cursor_size;
    cursor.bVisible = visible ? TRUE : FALSE;
    return k32.SetConsoleCursorInfo(console.output, &cursor) != 0;
}

// Cells the console refused twice, kept to be given to it again at the next wait. The layer goes on as if they were
// written (its cursor after them), so that once the console takes them the screen is as the program drew it.
struct RefusedCells {
    SHORT x = 0;
    SHORT y = 0;
    int count = 0;
    CHAR_INFO cells[CELL_CHUNK];
};

constexpr int REFUSED_SEGMENTS = 4;
RefusedCells refused[REFUSED_SEGMENTS];
int refused_count = 0;

bool write_segment(const CHAR_INFO* cells, int count, SHORT x, SHORT y) {
    return changed_twice_at_most([&] {
        SMALL_RECT region{x, y, static_cast<SHORT>(x + count - 1), y};
        return k32.WriteConsoleOutputA(console.output, cells, COORD{static_cast<SHORT>(count), 1}, COORD{0, 0},
                                       &region) != 0;
    });
}

// Cells written later over refused ones replace them there.
void update_refused(const CHAR_INFO* cells, int count, SHORT x, SHORT y) {
    for (int r = 0; r < refused_count; ++r) {
        RefusedCells& old = refused[r];
        if (old.y != y) continue;
        const int from = x > old.x ? x : old.x;
        const int to = x + count < old.x + old.count ? x + count : old.x + old.count;
        for (int at = from; at < to; ++at) old.cells[at - old.x] = cells[at - x];
    }
}

// Gives the refused cells to the console again; those it refuses once more stay.
void give_refused() {
    int kept = 0;
    for (int r = 0; r < refused_count; ++r) {
        if (write_segment(refused[r].cells, refused[r].count, refused[r].x, refused[r].y)) continue;
        if (kept != r) refused[kept] = refused[r];
        ++kept;
    }
    refused_count = kept;
}

// Before cells move or are filled, the refused ones are given once more; what is still refused is dropped, as a
// failed write is.
void settle_refused() {
    if (refused_count == 0) return;
    give_refused();
    refused_count = 0;
}

// Shows what the program set since the last wait: the refused cells, the cursor's place, then its visibility.
void flush_output() {
    if (!console.output_is_console) return;
    give_refused();
    flush_cursor_position();
    if (output.wanted_known && (!output.shown_known || output.shown != output.wanted)) {
        output.shown_known = changed_twice_at_most([] { return show_cursor(output.wanted); });
        output.shown = output.wanted;
    }
}

}  // namespace

bool kernel32_peek_input(InputEvent& event) {
    if (!console.input_is_console) return false;
    if (input.next >= input.count && !take_records()) return false;
    event = event_of(input.records[input.next]);
    return true;
}

bool kernel32_read_input(InputEvent& event) {
    if (input.next >= input.count) return false;
    event = event_of(input.records[input.next++]);
    return true;
}

// Ends as soon as a console input event waits or a control event is posted.
void kernel32_wait_input(uint32_t milliseconds) {
    flush_output();
    if (milliseconds == 0) return;
    if (output.idle) {
        // Read now, while nothing waits, so that the next key does not wait for it.
        output.buffer_known = false;
        read_buffer();
    }
    input.drained = false;
    input.signalled = false;
    output.idle = true;
    if (!console.input_is_console || input.failed) {
        k32.Sleep(milliseconds);
        return;
    }
    HANDLE handles[2] = {console.input, console.wake};
    const DWORD ended = k32.WaitForMultipleObjects(console.wake != nullptr ? 2 : 1, handles, FALSE, milliseconds);
    if (ended == WAIT_FAILED) k32.Sleep(milliseconds);
    input.signalled = ended == WAIT_OBJECT_0;
    output.idle = !input.signalled;
}

uint32_t kernel32_read_stdin(uint8_t* bytes, uint32_t count) {
    DWORD got = 0;
    flush_output();
    if (console.input == nullptr || console.input == INVALID_HANDLE_VALUE) return 0;
    if (!k32.ReadFile(console.input, bytes, count, &got, nullptr)) return 0;
    return got;
}

bool kernel32_buffer_state(BufferState& state) {
    if (!read_buffer()) return false;
    const CONSOLE_SCREEN_BUFFER_INFO& info = output.buffer;
    state.width = info.dwSize.X;
    state.height = info.dwSize.Y;
    state.cursor_x = output.cursor.X;
    state.cursor_y = output.cursor.Y;
    state.attributes = info.wAttributes;
    state.window = {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom};
    return true;
}

// One WriteConsoleOutputA call per 1024 cells; the call clips at the buffer's right edge. A segment the console
// refuses twice is kept for the next wait and counts as written, while there is room for it (four segments).
bool kernel32_write_cells(const uint8_t* chars, int count, int16_t x, int16_t y, uint16_t attributes) {
    if (!console.output_is_console || count < 0) return false;
    CHAR_INFO cells[CELL_CHUNK];
    for (int done = 0; done < count;) {
        int chunk = count - done < CELL_CHUNK ? count - done : CELL_CHUNK;
        for (int i = 0; i < chunk; ++i) {
            cells[i].Char.AsciiChar = static_cast<CHAR>(chars[done + i]);
            cells[i].Attributes = attributes;
        }
        SHORT left = static_cast<SHORT>(x + done);
        update_refused(cells, chunk, left, y);
        if (!write_segment(cells, chunk, left, y)) {
            if (refused_count == REFUSED_SEGMENTS) return false;
            RefusedCells& kept = refused[refused_count++];
            kept.x = left;
            kept.y = y;
            kept.count = chunk;
            for (int i = 0; i < chunk; ++i) kept.cells[i] = cells[i];
        }
        done += chunk;
    }
    return true;
}

bool kernel32_fill_attribute(uint16_t attributes, int count, int16_t x, int16_t y) {
    DWORD written;
    if (!console.output_is_console || count < 0) return false;
    settle_refused();
    return changed_twice_at_most([&] {
        return k32.FillConsoleOutputAttribute(console.output, attributes, static_cast<DWORD>(count), COORD{x, y},
                                              &written) != 0;
    });
}

bool kernel32_fill_character(uint8_t ch, int count, int16_t x, int16_t y) {
    DWORD written;
    if (!console.output_is_console || count < 0) return false;
    settle_refused();
    return changed_twice_at_most([&] {
        return k32.FillConsoleOutputCharacterA(console.output, static_cast<CHAR>(ch), static_cast<DWORD>(count),
                                               COORD{x, y}, &written) != 0;
    });
}

bool kernel32_scroll(CellRect source, int16_t to_x, int16_t to_y, uint8_t fill_ch, uint16_t fill_attributes) {
    if (!console.output_is_console) return false;
    settle_refused();
    SMALL_RECT rect{source.left, source.top, source.right, source.bottom};
    CHAR_INFO fill;
    fill.Char.AsciiChar = static_cast<CHAR>(fill_ch);
    fill.Attributes = fill_attributes;
    return changed_twice_at_most([&] {
        return k32.ScrollConsoleScreenBufferA(console.output, &rect, nullptr, COORD{to_x, to_y}, &fill) != 0;
    });
}

// Kept for the next wait while the buffer's state is known and the cell lies in the window; called at once
// otherwise, so that the console moves its window as it does for a cursor placed outside it.
bool kernel32_set_cursor_position(int16_t x, int16_t y) {
    if (!console.output_is_console) return false;
    if (!output.buffer_known) return k32.SetConsoleCursorPosition(console.output, COORD{x, y}) != 0;
    const CONSOLE_SCREEN_BUFFER_INFO& info = output.buffer;
    if (x < 0 || y < 0 || x >= info.dwSize.X || y >= info.dwSize.Y) return false;
    const SMALL_RECT& window = info.srWindow;
    if (x < window.Left || x > window.Right || y < window.Top || y > window.Bottom) {
        output.buffer_known = false;
        output.cursor_pending = false;
        return k32.SetConsoleCursorPosition(console.output, COORD{x, y}) != 0;
    }
    if (!output.cursor_pending && output.cursor.X == x && output.cursor.Y == y) return true;
    output.cursor = COORD{x, y};
    output.cursor_pending = true;
    return true;
}

// The visibility found at the start, or, when it could not be read then, the first read before the program sets it.
bool kernel32_cursor_visible(bool& visible) {
    if (!console.output_is_console) return false;
    if (!output.wanted_known) {
        CONSOLE_CURSOR_INFO cursor;
        if (!k32.GetConsoleCursorInfo(console.output, &cursor)) return false;
        output.shown_known = output.wanted_known = true;
        output.shown = output.wanted = cursor.bVisible != 0;
        if (!console.cursor_found_known) {
            console.cursor_found_known = true;
            console.cursor_visible_found = cursor.bVisible;
        }
    }
    visible = output.wanted;
    return true;
}

bool kernel32_set_cursor_visible(bool visible) {
    if (!console.output_is_console) return false;
    output.wanted_known = true;
    output.wanted = visible;
    return true;
}

// The cursor is placed first, as before the window moved; the buffer's state is read again afterwards.
bool kernel32_set_window(CellRect window) {
    if (!console.output_is_console) return false;
    flush_output();
    output.buffer_known = false;
    SMALL_RECT rect{window.left, window.top, window.right, window.bottom};
    return k32.SetConsoleWindowInfo(console.output, TRUE, &rect) != 0;
}

bool kernel32_write_file(const uint8_t* bytes, uint32_t count, uint32_t& written) {
    DWORD done = 0;
    written = 0;
    flush_output();
    if (console.output == nullptr || console.output == INVALID_HANDLE_VALUE) return false;
    if (!k32.WriteFile(console.output, bytes, count, &done, nullptr)) return false;
    written = done;
    return true;
}

// The screen shows what the program wrote during the tone.
void kernel32_beep(uint32_t frequency, uint32_t duration_ms) {
    flush_output();
    k32.Beep(frequency, duration_ms);
}

void kernel32_install_handler_routine() {
    kernel32_take_handles();
    if (!console.handler_installed) console.handler_installed = k32.SetConsoleCtrlHandler(handler_routine, TRUE) != 0;
}

void kernel32_post_close_events(bool post) { InterlockedExchange(&post_close, post ? 1 : 0); }

uint32_t kernel32_take_posted_events() { return static_cast<uint32_t>(InterlockedExchange(&posted_events, 0)); }

void kernel32_events_taken() {
    if (console.taken_event != nullptr) k32.SetEvent(console.taken_event);
}

bool kernel32_testing_call_handler_routine(uint32_t event) { return handler_routine(event) != 0; }

void kernel32_testing_replace_end(void (*ending_call)()) { testing_end = ending_call; }

// Console functions only: the handler's thread calls this too. On the main thread the cursor goes where the program
// left it first, and what is known of its visibility spares a read; each step is tried whatever the others gave.
void kernel32_restore_console() {
    if (!console.taken) return;
    const bool main_thread = k32.GetCurrentThreadId() == console.main_thread_id;
    if (main_thread && console.output_is_console) {
        give_refused();
        flush_cursor_position();
    }
    if (console.input_is_console && console.input_mode_known)
        k32.SetConsoleMode(console.input, console.input_mode_found);
    if (!console.cursor_found_known) return;
    const bool found = console.cursor_visible_found != 0;
    if (main_thread && output.shown_known) {
        if (output.shown != found && show_cursor(found)) output.shown = found;
        return;
    }
    CONSOLE_CURSOR_INFO cursor;
    if (k32.GetConsoleCursorInfo(console.output, &cursor) && cursor.bVisible != console.cursor_visible_found) {
        cursor.bVisible = console.cursor_visible_found;
        k32.SetConsoleCursorInfo(console.output, &cursor);
    }
}

}  // namespace windows
