// Test tool for the Windows console: writes key records into the console of another process (the key events that a
// terminal cannot type: Alt with keypad digits, enhanced keys, Escape with its character), reads that console's cells
// back, and runs a program in its own console the way a command prompt does, reporting what the program left.
//
// Usage: console-probe TARGET keys RECORD...  each RECORD is  d|u,VK,SCAN,CHAR,STATE  (press or release, then the
//                                             virtual-key code, scan code, character and control-key state; numbers,
//                                             0x for hex), or a record that is no key: f,SET (focus), m,COMMAND
//                                             (menu), o,X,Y (mouse moved), b,WIDTH,HEIGHT (buffer size), or mix,N:
//                                             N of these four kinds in turn; all are written in one call
//        console-probe TARGET size WIDTH HEIGHT  makes the console's screen buffer that size (its window first no
//                                             larger than that)
//        console-probe TARGET row Y           prints the bytes of buffer row Y in hex, then the cursor and the window:
//                                             "x y visible window-top window-bottom"
//        console-probe TARGET window          the same for every row of the window, one row a line
//        console-probe run REPORT PROGRAM [ROWS]  takes processed input out of the input mode and hides the cursor
//                                             (and makes the buffer ROWS high, the window staying at its top), runs
//                                             PROGRAM in this console and waits for it, then writes to the file REPORT:
//                                             "mode-set mode-after visible-set visible-after exit-status" (hex status)
// TARGET is a process id, or the name of a running program (mammoth-hunt.exe).
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One record from its text form; false when the text is not one.
bool parse_record(const char* text, INPUT_RECORD& record) {
    if (text[0] != 'd' && text[0] != 'u') return false;
    unsigned long fields[4];
    const char* at = text + 1;
    for (unsigned long& field : fields) {
        if (*at != ',') return false;
        char* end;
        field = std::strtoul(at + 1, &end, 0);
        if (end == at + 1) return false;
        at = end;
    }
    if (*at != '\0') return false;
    std::memset(&record, 0, sizeof record);
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = text[0] == 'd';
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = static_cast<WORD>(fields[0]);
    key.wVirtualScanCode = static_cast<WORD>(fields[1]);
    key.uChar.AsciiChar = static_cast<CHAR>(fields[2]);
    key.dwControlKeyState = static_cast<DWORD>(fields[3]);
    return true;
}

// The process id of TARGET: a number, or the first running process of that program name; 0 for none.
DWORD target_process(const char* target) {
    char* end;
    unsigned long id = std::strtoul(target, &end, 0);
    if (*end == '\0') return static_cast<DWORD>(id);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, target) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

// The record of kind n % 4 that is no key: focus, menu, mouse moved, buffer size.
INPUT_RECORD other_record(unsigned long n) {
    INPUT_RECORD record;
    std::memset(&record, 0, sizeof record);
    switch (n % 4) {
        case 0:
            record.EventType = FOCUS_EVENT;
            record.Event.FocusEvent.bSetFocus = (n / 4) % 2 == 0;
            break;
        case 1:
            record.EventType = MENU_EVENT;
            record.Event.MenuEvent.dwCommandId = static_cast<UINT>(n);
            break;
        case 2:
            record.EventType = MOUSE_EVENT;
            record.Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(n % 80), static_cast<SHORT>(n % 25)};
            record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
            break;
        default:
            record.EventType = WINDOW_BUFFER_SIZE_EVENT;
            record.Event.WindowBufferSizeEvent.dwSize = COORD{80, 25};
            break;
    }
    return record;
}

// The records that are no key, from their text form; false when the text is none of them.
bool parse_other(const char* text, std::vector<INPUT_RECORD>& records) {
    unsigned long a = 0, b = 0;
    char kind[4] = {};
    int fields = std::sscanf(text, "%3[a-z],%lu,%lu", kind, &a, &b);
    INPUT_RECORD record = other_record(0);
    if (fields == 2 && std::strcmp(kind, "mix") == 0) {
        for (unsigned long i = 0; i < a; ++i) records.push_back(other_record(i));
        return true;
    }
    if (fields == 2 && std::strcmp(kind, "f") == 0) {
        record.Event.FocusEvent.bSetFocus = a != 0;
    } else if (fields == 2 && std::strcmp(kind, "m") == 0) {
        record = other_record(1);
        record.Event.MenuEvent.dwCommandId = static_cast<UINT>(a);
    } else if (fields == 3 && std::strcmp(kind, "o") == 0) {
        record = other_record(2);
        record.Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(a), static_cast<SHORT>(b)};
    } else if (fields == 3 && std::strcmp(kind, "b") == 0) {
        record = other_record(3);
        record.Event.WindowBufferSizeEvent.dwSize = COORD{static_cast<SHORT>(a), static_cast<SHORT>(b)};
    } else {
        return false;
    }
    records.push_back(record);
    return true;
}

int write_keys(int count, char** texts) {
    std::vector<INPUT_RECORD> records;
    for (int i = 0; i < count; ++i) {
        INPUT_RECORD record;
        if (parse_record(texts[i], record)) {
            records.push_back(record);
        } else if (!parse_other(texts[i], records)) {
            std::fprintf(stderr, "console-probe: not a record: %s\n", texts[i]);
            return 2;
        }
    }
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (input == INVALID_HANDLE_VALUE ||
        !WriteConsoleInputA(input, records.data(), static_cast<DWORD>(records.size()), &written) ||
        written != records.size()) {
        std::fprintf(stderr, "console-probe: WriteConsoleInputA failed (%lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

// Prints the bytes of buffer row `row` in hex, or of every row of the window when `row` is negative, one row a line,
// then the cursor and the window.
int read_rows(int row) {
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    CONSOLE_CURSOR_INFO cursor;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info) ||
        !GetConsoleCursorInfo(output, &cursor)) {
        std::fprintf(stderr, "console-probe: the console cannot be read (%lu)\n", GetLastError());
        return 1;
    }
    const int first = row < 0 ? info.srWindow.Top : row;
    const int last = row < 0 ? info.srWindow.Bottom : row;
    std::vector<char> chars(static_cast<size_t>(info.dwSize.X));
    for (int y = first; y <= last; ++y) {
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterA(output, chars.data(), static_cast<DWORD>(chars.size()),
                                         COORD{0, static_cast<SHORT>(y)}, &read)) {
            std::fprintf(stderr, "console-probe: ReadConsoleOutputCharacterA failed (%lu)\n", GetLastError());
            return 1;
        }
        for (DWORD i = 0; i < read; ++i) std::printf("%02x", static_cast<unsigned char>(chars[i]));
        std::printf("\n");
    }
    std::printf("%d %d %d %d %d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y, cursor.bVisible ? 1 : 0,
                info.srWindow.Top, info.srWindow.Bottom);
    return 0;
}

int resize_buffer(int width, int height) {
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) {
        std::fprintf(stderr, "console-probe: the console cannot be read (%lu)\n", GetLastError());
        return 1;
    }
    // A buffer is never smaller than its window: the window shrinks first, as a user's resize does.
    SMALL_RECT window = info.srWindow;
    if (window.Right - window.Left + 1 > width) window.Right = static_cast<SHORT>(window.Left + width - 1);
    if (window.Bottom - window.Top + 1 > height) window.Bottom = static_cast<SHORT>(window.Top + height - 1);
    if (!SetConsoleWindowInfo(output, TRUE, &window) ||
        !SetConsoleScreenBufferSize(output, COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)})) {
        std::fprintf(stderr, "console-probe: SetConsoleScreenBufferSize failed (%lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

// Consoles send Ctrl+C and Ctrl+Break to every process attached; this one outlives them to write its report.
BOOL WINAPI outlive_control_events(DWORD) { return TRUE; }

int run_program(const char* report, const char* program, int rows) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode_found = 0;
    CONSOLE_CURSOR_INFO cursor;
    if (!GetConsoleMode(input, &mode_found) || !GetConsoleCursorInfo(output, &cursor)) {
        std::fprintf(stderr, "console-probe: run needs a console\n");
        return 1;
    }
    DWORD mode_set = mode_found & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
    SetConsoleMode(input, mode_set);
    cursor.bVisible = FALSE;
    SetConsoleCursorInfo(output, &cursor);
    SetConsoleCtrlHandler(outlive_control_events, TRUE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (rows > 0 && GetConsoleScreenBufferInfo(output, &info) &&
        !SetConsoleScreenBufferSize(output, COORD{info.dwSize.X, static_cast<SHORT>(rows)})) {
        std::fprintf(stderr, "console-probe: cannot make the buffer %d rows high (%lu)\n", rows, GetLastError());
        return 1;
    }

    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    std::vector<char> command_line(program, program + std::strlen(program) + 1);
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "console-probe: cannot start %s (%lu)\n", program, GetLastError());
        return 1;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    DWORD mode_after = 0;
    GetConsoleMode(input, &mode_after);
    GetConsoleCursorInfo(output, &cursor);
    FILE* file = std::fopen(report, "w");
    if (file == nullptr) return 1;
    std::fprintf(file, "%lx %lx 0 %d %lx\n", mode_set, mode_after, cursor.bVisible ? 1 : 0, status);
    std::fclose(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "run") == 0) {
        return run_program(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 0);
    }
    const bool window = argc == 3 && std::strcmp(argv[2], "window") == 0;
    const bool known = window || (argc >= 4 && (std::strcmp(argv[2], "keys") == 0 || std::strcmp(argv[2], "row") == 0 ||
                                                (argc == 5 && std::strcmp(argv[2], "size") == 0)));
    if (!known) {
        std::fprintf(stderr,
                     "usage: console-probe TARGET keys d|u,VK,SCAN,CHAR,STATE|f,SET|m,ID|o,X,Y|b,W,H|mix,N...\n"
                     "       console-probe TARGET row Y\n"
                     "       console-probe TARGET size WIDTH HEIGHT\n"
                     "       console-probe TARGET window\n"
                     "       console-probe run REPORT PROGRAM [ROWS]\n");
        return 2;
    }
    DWORD process = target_process(argv[1]);
    if (process == 0) {
        std::fprintf(stderr, "console-probe: no process %s\n", argv[1]);
        return 1;
    }
    FreeConsole();
    if (!AttachConsole(process)) {
        std::fprintf(stderr, "console-probe: AttachConsole failed (%lu)\n", GetLastError());
        return 1;
    }
    if (std::strcmp(argv[2], "keys") == 0) return write_keys(argc - 3, argv + 3);
    if (std::strcmp(argv[2], "size") == 0) return resize_buffer(std::atoi(argv[3]), std::atoi(argv[4]));
    return read_rows(window ? -1 : std::atoi(argv[3]));
}
