// Test tool: writes console key records into the console of another process, for the key events that a terminal
// cannot type (Alt with keypad digits, enhanced keys, Escape with its character).
//
// Usage: inject-keys PID RECORD...   where each RECORD is  d|u,VK,SCAN,CHAR,STATE  (press or release, then the
// virtual-key code, the scan code, the character and the control-key state, each as a number; 0x for hex).
#include <windows.h>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: inject-keys PID d|u,VK,SCAN,CHAR,STATE...\n");
        return 2;
    }
    std::vector<INPUT_RECORD> records(static_cast<size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        if (!parse_record(argv[i], records[static_cast<size_t>(i - 2)])) {
            std::fprintf(stderr, "inject-keys: not a record: %s\n", argv[i]);
            return 2;
        }
    }
    FreeConsole();
    if (!AttachConsole(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 0)))) {
        std::fprintf(stderr, "inject-keys: AttachConsole failed (%lu)\n", GetLastError());
        return 1;
    }
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    if (!WriteConsoleInputA(input, records.data(), static_cast<DWORD>(records.size()), &written) ||
        written != records.size()) {
        return 1;
    }
    return 0;
}
