// The one seam between the Windows console layer and KERNEL32: every KERNEL32 function the layer calls goes through
// this table of function pointers, so that tests can put a console of their own behind it, count the calls and make
// any of them fail on demand. Each entry has the function's own name and type. Only kernel32.cpp, the seam's own
// source and tests include this header (it brings windows.h, which nothing that includes platform.h may see).
#pragma once

#include <windows.h>

namespace windows {

// Every entry of the table, for code that walks all of them (the production table, tests that wrap each entry).
// clang-format off
#define MH_KERNEL32_CALLS(X)                                                                                      \
    X(GetStdHandle) X(GetConsoleMode) X(SetConsoleMode) X(PeekConsoleInputA) X(ReadConsoleInputA)                 \
    X(WaitForMultipleObjects) X(Sleep) X(ReadFile) X(GetConsoleScreenBufferInfo) X(WriteConsoleOutputA)         \
    X(FillConsoleOutputAttribute) X(FillConsoleOutputCharacterA) X(ScrollConsoleScreenBufferA)                  \
    X(SetConsoleCursorPosition) X(GetConsoleCursorInfo) X(SetConsoleCursorInfo) X(SetConsoleWindowInfo)         \
    X(WriteFile) X(Beep) X(SetConsoleCtrlHandler) X(GetTickCount64) X(GetCurrentProcess) X(GetCurrentThread)    \
    X(GetCurrentThreadId) X(DuplicateHandle) X(CreateEventA) X(SetEvent) X(ResetEvent) X(WaitForSingleObject)   \
    X(SuspendThread) X(TerminateProcess)
// clang-format on

struct Kernel32Calls {
#define MH_KERNEL32_ENTRY(name) decltype(&::name) name;
    MH_KERNEL32_CALLS(MH_KERNEL32_ENTRY)
#undef MH_KERNEL32_ENTRY
};

// The calls in force; tests replace entries.
extern Kernel32Calls k32;

// The real KERNEL32 functions.
Kernel32Calls kernel32_calls_system();

}  // namespace windows
