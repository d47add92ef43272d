// A console of our own behind the KERNEL32 seam, for the Windows console layer's tests: a screen buffer with a window,
// a cursor and an input queue that a script of key bursts feeds while the program waits, a clock that moves only
// when the program waits or sleeps, and the console's own thread that sends the close event when the user gives up.
// Every entry of the seam is counted, and any call (the Nth of a function, or every one from the Nth on) can be made
// to fail with a chosen GetLastError value. What the user sees at each wait is kept as a snapshot.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/windows/kernel32_calls.h"

namespace fake {

using windows::k32;
using windows::kernel32_calls_system;
using windows::Kernel32Calls;

// The seam's entries by number, in the order of MH_KERNEL32_CALLS.
enum class Call : int {
#define MH_FAKE_CALL_ENUM(name) name,
    MH_KERNEL32_CALLS(MH_FAKE_CALL_ENUM)
#undef MH_FAKE_CALL_ENUM
        Count
};
constexpr int CALL_COUNT = static_cast<int>(Call::Count);

inline const char* call_name(int call) {
    static const char* const NAMES[] = {
#define MH_FAKE_CALL_NAME(name) #name,
        MH_KERNEL32_CALLS(MH_FAKE_CALL_NAME)
#undef MH_FAKE_CALL_NAME
    };
    return call >= 0 && call < CALL_COUNT ? NAMES[call] : "?";
}

// The entry of that name, or -1; "*" stands for every console function at once.
inline int call_of(const std::string& name) {
    for (int call = 0; call < CALL_COUNT; ++call) {
        if (name == call_name(call)) return call;
    }
    return -1;
}

constexpr int EVERY_CONSOLE_CALL = -2;

// Which calls fail: the `first`th to the `last`th call of the function (counted from 1), with the error. A first
// call of -n stands for every call made once n bursts of the script have come.
struct Fault {
    int call = -1;  // an entry, EVERY_CONSOLE_CALL, or -1 for none
    int first = 0;
    int last = 0;  // INT_MAX: every call from `first` on
    DWORD error = 0;
};

// The functions that talk to the console (those a closed console or an invalid handle makes fail).
inline bool is_console_call(int call) {
    switch (static_cast<Call>(call)) {
        case Call::GetConsoleMode:
        case Call::SetConsoleMode:
        case Call::PeekConsoleInputA:
        case Call::ReadConsoleInputA:
        case Call::WaitForMultipleObjects:
        case Call::ReadFile:
        case Call::GetConsoleScreenBufferInfo:
        case Call::WriteConsoleOutputA:
        case Call::FillConsoleOutputAttribute:
        case Call::FillConsoleOutputCharacterA:
        case Call::ScrollConsoleScreenBufferA:
        case Call::SetConsoleCursorPosition:
        case Call::GetConsoleCursorInfo:
        case Call::SetConsoleCursorInfo:
        case Call::SetConsoleWindowInfo:
        case Call::WriteFile: return true;
        default: return false;
    }
}

// One burst of input records that the user sends while the program waits.
using Burst = std::vector<INPUT_RECORD>;

// What the user sees at a wait: the window's rows, the cursor and its visibility.
struct Snapshot {
    std::vector<std::string> rows;  // the window's rows, trailing blanks cut
    int cursor_x = 0;
    int cursor_y = 0;  // in buffer rows
    bool visible = false;
    WORD corner_attributes = 0;  // the attribute of the window's bottom-right cell
    int calls[CALL_COUNT] = {};  // calls of each entry until then
    bool operator==(const Snapshot& other) const {
        return rows == other.rows && cursor_x == other.cursor_x && cursor_y == other.cursor_y &&
               visible == other.visible && corner_attributes == other.corner_attributes;
    }
};

inline const HANDLE INPUT = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1001));
inline const HANDLE OUTPUT = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1002));
constexpr DWORD MODE_FOUND = 0x1F6;      // a usual console input mode, with processed input taken out (as a shell may)
constexpr WORD ATTRIBUTES = 0x1F;        // white on blue: a cell written with attribute 7 stands out
constexpr ULONGLONG GIVE_UP_MS = 10000;  // the user closes the console after this long without progress
constexpr DWORD READ_CAP = 8;            // records one ReadConsoleInputA hands over at most

struct Console {
    int width = 80;
    int height = 16;
    SMALL_RECT window{0, 0, 79, 15};
    std::vector<CHAR_INFO> cells;
    COORD cursor{0, 0};
    CONSOLE_CURSOR_INFO cursor_info{25, FALSE};  // hidden when the program starts
    DWORD input_mode = MODE_FOUND;
    std::deque<INPUT_RECORD> queue;
    std::vector<Burst> script;
    size_t fed = 0;  // bursts fed so far
    ULONGLONG now_ms = 1000;
    ULONGLONG progress_ms = 1000;  // when a burst was last fed
    bool closing = false;
    PHANDLER_ROUTINE handler = nullptr;
    bool real_sleep = false;  // Sleep sleeps too (for a measure of the CPU an idle prompt takes)
    std::string stream;       // bytes written with WriteFile
    int beeps = 0;
    int blocked_reads = 0;            // ReadConsoleInputA calls on an empty queue: they would never return
    int peeks_since_progress = 0;     // PeekConsoleInputA calls since the last burst was fed
    std::vector<Snapshot> snapshots;  // one at each wait where a burst was fed, and one at the end

    Fault fault;
    int counts[CALL_COUNT] = {};
    Kernel32Calls inner{};  // the fake console's functions and the real process functions
};

inline Console& console() {
    static Console instance;
    return instance;
}

inline CHAR_INFO blank_cell() {
    CHAR_INFO cell{};
    cell.Char.AsciiChar = ' ';
    cell.Attributes = ATTRIBUTES;
    return cell;
}

inline CHAR_INFO& cell_at(int x, int y) {
    return console().cells[static_cast<size_t>(y) * static_cast<size_t>(console().width) + static_cast<size_t>(x)];
}

inline Snapshot snapshot() {
    Console& c = console();
    Snapshot shot;
    for (int y = c.window.Top; y <= c.window.Bottom; ++y) {
        std::string row;
        for (int x = 0; x < c.width; ++x) row += cell_at(x, y).Char.AsciiChar;
        row.erase(row.find_last_not_of(' ') + 1);
        shot.rows.push_back(row);
    }
    shot.cursor_x = c.cursor.X;
    shot.cursor_y = c.cursor.Y;
    shot.visible = c.cursor_info.bVisible != 0;
    shot.corner_attributes = cell_at(c.width - 1, c.window.Bottom).Attributes;
    std::copy(std::begin(c.counts), std::end(c.counts), std::begin(shot.calls));
    return shot;
}

// --- Input records ------------------------------------------------------------------------------------------------

inline INPUT_RECORD key_record(bool down, WORD vk, WORD scan, char ch, DWORD state) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = vk;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.AsciiChar = ch;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
}

// A press and its release.
inline void press(Burst& burst, WORD vk, WORD scan, char ch, DWORD state = 0) {
    burst.push_back(key_record(true, vk, scan, ch, state));
    burst.push_back(key_record(false, vk, scan, ch, state));
}

// The keys of a US keyboard that the scripts type: digits, a few letters, Enter.
inline void type(Burst& burst, const std::string& text) {
    static const char* const LETTER_ROW = "QWERTYUIOP";
    static const char* const MIDDLE_ROW = "ASDFGHJKL";
    static const char* const BOTTOM_ROW = "ZXCVBNM";
    for (char ch : text) {
        WORD scan = 0;
        WORD vk = static_cast<WORD>(ch);
        if (ch >= '1' && ch <= '9') scan = static_cast<WORD>(0x02 + (ch - '1'));
        if (ch == '0') scan = 0x0B;
        if (ch == '\r') {
            vk = VK_RETURN;
            scan = 0x1C;
        }
        for (int i = 0; i < 10; ++i) {
            if (ch == LETTER_ROW[i]) scan = static_cast<WORD>(0x10 + i);
            if (i < 9 && ch == MIDDLE_ROW[i]) scan = static_cast<WORD>(0x1E + i);
            if (i < 7 && ch == BOTTOM_ROW[i]) scan = static_cast<WORD>(0x2C + i);
        }
        press(burst, vk, scan, ch, ch >= 'A' && ch <= 'Z' ? SHIFT_PRESSED : 0);
    }
}

// The records that are not keys: focus, menu, mouse and buffer size, the kind given by `n`.
inline INPUT_RECORD other_record(int n) {
    INPUT_RECORD record{};
    switch (n % 4) {
        case 0:
            record.EventType = FOCUS_EVENT;
            record.Event.FocusEvent.bSetFocus = n % 8 == 0;
            break;
        case 1:
            record.EventType = MENU_EVENT;
            record.Event.MenuEvent.dwCommandId = static_cast<UINT>(n);
            break;
        case 2:
            record.EventType = MOUSE_EVENT;
            record.Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(n % 80), 3};
            record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
            break;
        default:
            record.EventType = WINDOW_BUFFER_SIZE_EVENT;
            record.Event.WindowBufferSizeEvent.dwSize = COORD{80, 16};
            break;
    }
    return record;
}

// --- The console's functions ----------------------------------------------------------------------------------------

inline BOOL fail_with(DWORD error) {
    SetLastError(error);
    return FALSE;
}

inline bool inside(int x, int y) { return x >= 0 && y >= 0 && x < console().width && y < console().height; }

inline HANDLE WINAPI get_std_handle(DWORD which) {
    if (which == STD_INPUT_HANDLE) return INPUT;
    if (which == STD_OUTPUT_HANDLE) return OUTPUT;
    return INVALID_HANDLE_VALUE;
}

inline BOOL WINAPI get_console_mode(HANDLE handle, LPDWORD mode) {
    if (handle == INPUT) {
        *mode = console().input_mode;
        return TRUE;
    }
    if (handle == OUTPUT) {
        *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
        return TRUE;
    }
    return fail_with(ERROR_INVALID_HANDLE);
}

inline BOOL WINAPI set_console_mode(HANDLE handle, DWORD mode) {
    if (handle != INPUT) return fail_with(ERROR_INVALID_HANDLE);
    console().input_mode = mode;
    return TRUE;
}

inline BOOL WINAPI peek_console_input(HANDLE handle, PINPUT_RECORD records, DWORD length, LPDWORD count) {
    if (handle != INPUT) return fail_with(ERROR_INVALID_HANDLE);
    Console& c = console();
    ++c.peeks_since_progress;
    DWORD n = std::min<DWORD>(length, static_cast<DWORD>(c.queue.size()));
    for (DWORD i = 0; i < n; ++i) records[i] = c.queue[i];
    *count = n;
    return TRUE;
}

inline BOOL WINAPI read_console_input(HANDLE handle, PINPUT_RECORD records, DWORD length, LPDWORD count) {
    if (handle != INPUT) return fail_with(ERROR_INVALID_HANDLE);
    Console& c = console();
    if (c.queue.empty()) ++c.blocked_reads;
    DWORD n = std::min<DWORD>({length, static_cast<DWORD>(c.queue.size()), READ_CAP});
    for (DWORD i = 0; i < n; ++i) {
        records[i] = c.queue.front();
        c.queue.pop_front();
    }
    *count = n;
    return TRUE;
}

// The user closes the console: the console's thread calls the program's handler, or ends the process itself.
inline void close_console() {
    Console& c = console();
    if (c.closing) return;
    c.closing = true;
    PHANDLER_ROUTINE handler = c.handler;
    std::thread([handler] {
        if (handler == nullptr || !handler(CTRL_CLOSE_EVENT)) k32.TerminateProcess(GetCurrentProcess(), 0xC000013A);
    }).detach();
}

// The program waits with nothing to take: the user sees the console as it is, and sends the next burst, if any.
inline bool feed_when_idle() {
    Console& c = console();
    if (!c.queue.empty()) return true;
    if (c.fed < c.script.size()) {
        c.snapshots.push_back(snapshot());
        for (const INPUT_RECORD& record : c.script[c.fed]) c.queue.push_back(record);
        ++c.fed;
        c.progress_ms = c.now_ms;
        c.peeks_since_progress = 0;
        return true;
    }
    return false;
}

inline void pass_time(DWORD milliseconds) {
    Console& c = console();
    c.now_ms += milliseconds;
    if (c.now_ms - c.progress_ms > GIVE_UP_MS) close_console();
}

// Every other burst comes just as the wait runs out: the program then finds it by peeking.
inline DWORD WINAPI wait_for_multiple_objects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds) {
    if (count == 0 || handles[0] != INPUT || all) return WAIT_FAILED;
    Console& c = console();
    const bool fed = c.queue.empty() && c.fed < c.script.size();
    if (feed_when_idle()) {
        if (!fed || c.fed % 2 == 1) return WAIT_OBJECT_0;
        pass_time(milliseconds);
        return WAIT_TIMEOUT;
    }
    if (count > 1 && WaitForSingleObject(handles[1], 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0 + 1;
    pass_time(milliseconds);
    if (c.real_sleep) Sleep(milliseconds);
    return WAIT_TIMEOUT;
}

inline void WINAPI sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        Sleep(INFINITE);
        return;
    }
    feed_when_idle();
    pass_time(milliseconds);
    if (console().real_sleep) Sleep(milliseconds);
}

inline ULONGLONG WINAPI get_tick_count() { return console().now_ms; }

inline BOOL WINAPI read_file(HANDLE handle, LPVOID, DWORD, LPDWORD got, LPOVERLAPPED) {
    if (handle != INPUT) return fail_with(ERROR_INVALID_HANDLE);
    *got = 0;  // a console read as a file: the end of the input, at once
    return TRUE;
}

inline BOOL WINAPI get_console_screen_buffer_info(HANDLE handle, PCONSOLE_SCREEN_BUFFER_INFO info) {
    if (handle != OUTPUT) return fail_with(ERROR_INVALID_HANDLE);
    Console& c = console();
    info->dwSize = COORD{static_cast<SHORT>(c.width), static_cast<SHORT>(c.height)};
    info->dwCursorPosition = c.cursor;
    info->wAttributes = ATTRIBUTES;
    info->srWindow = c.window;
    info->dwMaximumWindowSize = COORD{static_cast<SHORT>(c.width), static_cast<SHORT>(c.height)};
    return TRUE;
}

inline BOOL WINAPI write_console_output(HANDLE handle, const CHAR_INFO* cells, COORD size, COORD from,
                                        PSMALL_RECT region) {
    if (handle != OUTPUT) return fail_with(ERROR_INVALID_HANDLE);
    SMALL_RECT done{region->Left, region->Top, region->Left, region->Top};
    for (int y = region->Top; y <= region->Bottom; ++y) {
        for (int x = region->Left; x <= region->Right; ++x) {
            int sx = from.X + (x - region->Left);
            int sy = from.Y + (y - region->Top);
            if (!inside(x, y) || sx >= size.X || sy >= size.Y) continue;
            cell_at(x, y) = cells[sy * size.X + sx];
            done.Right = static_cast<SHORT>(std::max<int>(done.Right, x));
            done.Bottom = static_cast<SHORT>(std::max<int>(done.Bottom, y));
        }
    }
    *region = done;
    return TRUE;
}

template <typename Set>
BOOL fill(HANDLE handle, DWORD length, COORD at, LPDWORD written, Set set) {
    if (handle != OUTPUT) return fail_with(ERROR_INVALID_HANDLE);
    Console& c = console();
    DWORD n = 0;
    for (long index = static_cast<long>(at.Y) * c.width + at.X;
         n < length && index < static_cast<long>(c.width) * c.height; ++index, ++n) {
        set(c.cells[static_cast<size_t>(index)]);
    }
    *written = n;
    return TRUE;
}

inline BOOL WINAPI fill_attribute(HANDLE handle, WORD attributes, DWORD length, COORD at, LPDWORD written) {
    return fill(handle, length, at, written, [attributes](CHAR_INFO& cell) { cell.Attributes = attributes; });
}

inline BOOL WINAPI fill_character(HANDLE handle, CHAR ch, DWORD length, COORD at, LPDWORD written) {
    return fill(handle, length, at, written, [ch](CHAR_INFO& cell) { cell.Char.AsciiChar = ch; });
}

// The source cells move to the destination; the source cells that the destination does not cover take the fill.
inline BOOL WINAPI scroll_buffer(HANDLE handle, const SMALL_RECT* source, const SMALL_RECT* clip, COORD to,
                                 const CHAR_INFO* fill_cell) {
    if (handle != OUTPUT || clip != nullptr) return fail_with(ERROR_INVALID_PARAMETER);
    std::vector<CHAR_INFO> moved;
    for (int y = source->Top; y <= source->Bottom; ++y) {
        for (int x = source->Left; x <= source->Right; ++x) {
            moved.push_back(inside(x, y) ? cell_at(x, y) : blank_cell());
            if (inside(x, y)) cell_at(x, y) = *fill_cell;
        }
    }
    size_t i = 0;
    for (int y = source->Top; y <= source->Bottom; ++y) {
        for (int x = source->Left; x <= source->Right; ++x, ++i) {
            int tx = to.X + (x - source->Left);
            int ty = to.Y + (y - source->Top);
            if (inside(tx, ty)) cell_at(tx, ty) = moved[i];
        }
    }
    return TRUE;
}

// The console moves its window to show a cursor placed outside it.
inline BOOL WINAPI set_cursor_position(HANDLE handle, COORD at) {
    if (handle != OUTPUT) return fail_with(ERROR_INVALID_HANDLE);
    if (!inside(at.X, at.Y)) return fail_with(ERROR_INVALID_PARAMETER);
    Console& c = console();
    c.cursor = at;
    const SHORT rows = static_cast<SHORT>(c.window.Bottom - c.window.Top);
    if (at.Y > c.window.Bottom)
        c.window = SMALL_RECT{c.window.Left, static_cast<SHORT>(at.Y - rows), c.window.Right, at.Y};
    if (at.Y < c.window.Top)
        c.window = SMALL_RECT{c.window.Left, at.Y, c.window.Right, static_cast<SHORT>(at.Y + rows)};
    return TRUE;
}

inline BOOL WINAPI get_cursor_info(HANDLE handle, PCONSOLE_CURSOR_INFO info) {
    if (handle != OUTPUT) return fail_with(ERROR_INVALID_HANDLE);
    *info = console().cursor_info;
    return TRUE;
}

inline BOOL WINAPI set_cursor_info(HANDLE handle, const CONSOLE_CURSOR_INFO* info) {
    if (handle != OUTPUT) return fail_with(ERROR_INVALID_HANDLE);
    console().cursor_info = *info;
    return TRUE;
}

inline BOOL WINAPI set_window_info(HANDLE handle, BOOL absolute, const SMALL_RECT* rect) {
    if (handle != OUTPUT || !absolute) return fail_with(ERROR_INVALID_PARAMETER);
    if (!inside(rect->Left, rect->Top) || !inside(rect->Right, rect->Bottom)) return fail_with(ERROR_INVALID_PARAMETER);
    console().window = *rect;
    return TRUE;
}

inline BOOL WINAPI write_file(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED) {
    if (handle != OUTPUT) return fail_with(ERROR_INVALID_HANDLE);
    console().stream.append(static_cast<const char*>(bytes), count);
    *written = count;
    return TRUE;
}

inline BOOL WINAPI beep(DWORD, DWORD) {
    ++console().beeps;
    return TRUE;
}

inline BOOL WINAPI set_ctrl_handler(PHANDLER_ROUTINE handler, BOOL add) {
    if (add) console().handler = handler;
    if (!add && console().handler == handler) console().handler = nullptr;
    return TRUE;
}

// --- Counting and failing -------------------------------------------------------------------------------------------

inline bool fails_now(int call, int n) {
    const Fault& f = console().fault;
    bool named = f.call == call || (f.call == EVERY_CONSOLE_CALL && is_console_call(call));
    if (f.first < 0) return named && console().fed >= static_cast<size_t>(-f.first);
    return named && n >= f.first && n <= f.last;
}

// What a failed call gives back: FALSE, INVALID_HANDLE_VALUE for GetStdHandle, WAIT_FAILED and the like.
template <typename R>
R failure_result(Call call) {
    if constexpr (std::is_same_v<R, HANDLE>) {
        return call == Call::GetStdHandle ? INVALID_HANDLE_VALUE : nullptr;
    } else if constexpr (std::is_same_v<R, DWORD>) {
        return static_cast<DWORD>(-1);
    } else {
        return R{};
    }
}

template <typename Pointer>
struct Counted;

template <typename R, typename... A>
struct Counted<R(WINAPI*)(A...)> {
    using Pointer = R(WINAPI*)(A...);
    // Counts the call, fails it when the fault names it, and otherwise calls the inner table's entry.
    template <Call C, Pointer Kernel32Calls::*Entry>
    static R WINAPI call(A... args) {
        const int n = ++console().counts[static_cast<int>(C)];
        if constexpr (!std::is_void_v<R>) {
            if (fails_now(static_cast<int>(C), n)) {
                SetLastError(console().fault.error);
                return failure_result<R>(C);
            }
        }
        return (console().inner.*Entry)(args...);
    }
};

// Puts the fake console behind the seam: its functions in the inner table (the process functions stay real), and
// every entry counted and failed on demand.
inline void install(const Fault& fault, std::vector<Burst> script) {
    Console& c = console();
    c.cells.assign(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), blank_cell());
    c.fault = fault;
    c.script = std::move(script);
    c.inner = kernel32_calls_system();
    c.inner.GetStdHandle = get_std_handle;
    c.inner.GetConsoleMode = get_console_mode;
    c.inner.SetConsoleMode = set_console_mode;
    c.inner.PeekConsoleInputA = peek_console_input;
    c.inner.ReadConsoleInputA = read_console_input;
    c.inner.WaitForMultipleObjects = wait_for_multiple_objects;
    c.inner.Sleep = sleep;
    c.inner.GetTickCount64 = get_tick_count;
    c.inner.ReadFile = read_file;
    c.inner.GetConsoleScreenBufferInfo = get_console_screen_buffer_info;
    c.inner.WriteConsoleOutputA = write_console_output;
    c.inner.FillConsoleOutputAttribute = fill_attribute;
    c.inner.FillConsoleOutputCharacterA = fill_character;
    c.inner.ScrollConsoleScreenBufferA = scroll_buffer;
    c.inner.SetConsoleCursorPosition = set_cursor_position;
    c.inner.GetConsoleCursorInfo = get_cursor_info;
    c.inner.SetConsoleCursorInfo = set_cursor_info;
    c.inner.SetConsoleWindowInfo = set_window_info;
    c.inner.WriteFile = write_file;
    c.inner.Beep = beep;
    c.inner.SetConsoleCtrlHandler = set_ctrl_handler;
#define MH_FAKE_COUNTED(name) k32.name = &Counted<decltype(k32.name)>::template call<Call::name, &Kernel32Calls::name>;
    MH_KERNEL32_CALLS(MH_FAKE_COUNTED)
#undef MH_FAKE_COUNTED
}

}  // namespace fake
