/* The floor for echo on the Windows console: shows "? ", then reads key records and writes each key's character at
   once, until Enter. What wine's console costs for one echoed key, with no program work around it. */
#include <windows.h>

int main(void) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode, count;
    if (!GetConsoleMode(in, &mode)) return 1;
    SetConsoleMode(in, mode & ~(DWORD)(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    WriteConsoleA(out, "? ", 2, &count, NULL);
    for (;;) {
        INPUT_RECORD record;
        if (!ReadConsoleInputA(in, &record, 1, &count)) return 1;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        CHAR ch = record.Event.KeyEvent.uChar.AsciiChar;
        if (ch == 13) break;
        if (ch != 0) WriteConsoleA(out, &ch, 1, &count, NULL);
    }
    SetConsoleMode(in, mode);
    return 0;
}
