// The Windows console layer under faults: a whole scripted game on the fake console, each run in a process of its
// own, once cleanly and then with each console function failing in turn (its 1st call, its 2nd, a chosen one in the
// middle of a redraw or of a burst of type-ahead, every call from one on), as one table of rows. Every run must end
// within its bound, write nothing on standard output or standard error, leave the console's input mode and cursor
// visibility as it found them, and show what its row expects. The same child also plays the game one key at a time
// for the comparison of the console's state after every key with the states recorded in key_states.txt.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "runtime/lifecycle.h"
#include "tests/windows/console_session.h"

namespace {

using fake::Call;
using fake::Snapshot;

constexpr DWORD RUN_BOUND_MS = 60000;
constexpr int START_ATTEMPTS = 5;
constexpr DWORD START_RETRY_MS = 200;
constexpr unsigned INTERRUPTED = 0xC000013A;

// The game's console side: the fake console behind the seam with the fault, the report when the process ends.
int run_child(char** argv) {
    session::Script script = session::Script::Game;
    if (std::strcmp(argv[2], "keys") == 0) script = session::Script::KeyByKey;
    // "idle": the first prompt waits, Sleep sleeping for real, for bench/wine_idle.py's measure of the CPU it takes.
    if (std::strcmp(argv[2], "idle") == 0) script = session::Script::Idle;
    fake::Fault fault;
    fault.call = std::strcmp(argv[3], "*") == 0 ? fake::EVERY_CONSOLE_CALL : fake::call_of(argv[3]);
    fault.first = std::atoi(argv[4]);
    fault.last = std::atoi(argv[5]);
    fault.error = static_cast<DWORD>(std::strtoul(argv[6], nullptr, 0));
    session::child().report =
        CreateFileA(argv[7], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (session::child().report == INVALID_HANDLE_VALUE) return 3;
    fake::install(fault, session::script_of(script));
    fake::console().real_sleep = script == session::Script::Idle;
    // The end of the process writes the report first, whoever ends it.
    fake::console().inner.TerminateProcess = [](HANDLE process, UINT status) -> BOOL {
        session::write_report("terminate");
        return TerminateProcess(process, status);
    };
    // Registered before the console layer's own exit step, so it runs after the console is put back.
    std::atexit([] { session::write_report("exit"); });
    init_services();
    start_program();
}

// --- The parent's side ----------------------------------------------------------------------------------------------

struct GameRun {
    bool hung = false;
    DWORD status = 0;
    std::string stray;  // what the child wrote on standard output and standard error
    std::vector<Snapshot> snapshots;
    Snapshot last;
    std::string how;  // "exit" or "terminate"
    unsigned mode = 0, visible = 0, outcome = 0, blocked = 0, idle_peeks = 0, beeps = 0, fed = 0;
    unsigned long long idle_ms = 0, stream = 0;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Snapshot parse_snapshot(std::istringstream& line) {
    Snapshot shot;
    int visible = 0;
    unsigned corner = 0;
    line >> shot.cursor_x >> shot.cursor_y >> visible >> std::hex >> corner >> std::dec;
    shot.visible = visible != 0;
    shot.corner_attributes = static_cast<WORD>(corner);
    for (int& count : shot.calls) line >> count;
    return shot;
}

GameRun parse_report(const std::string& text, GameRun run) {
    std::istringstream lines(text);
    std::string line;
    Snapshot* current = nullptr;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line.substr(1));
        switch (line[0]) {
            case 'S':
                run.snapshots.push_back(parse_snapshot(fields));
                current = &run.snapshots.back();
                break;
            case 'F':
                run.last = parse_snapshot(fields);
                current = &run.last;
                break;
            case 'R':
                if (current != nullptr) current->rows.push_back(line.size() > 2 ? line.substr(2) : "");
                break;
            case 'E':
                fields >> run.how >> std::hex >> run.mode >> std::dec >> run.visible >> run.outcome >> run.blocked >>
                    run.idle_peeks >> run.idle_ms >> run.stream >> run.beeps >> run.fed;
                break;
            default: break;
        }
    }
    return run;
}

// Runs the game in a child process with the fault; a child that outlives its bound is ended and reported hung.
GameRun run_game(session::Script script, const std::string& function, int first, int last, DWORD error) {
    static int runs = 0;
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
    const std::string report = "fault-report-" + tag + ".txt";
    const std::string stray = "fault-stray-" + tag + ".txt";
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = std::string("\"") + self + "\" --child " +
                          (script == session::Script::Game ? "game" : "keys") + " " + function + " " +
                          std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(error) + " " +
                          report;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(stray.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    GameRun run;
    // Under wine a start has been seen to fail once in a while, the child never made: that is the host's, not the fault
    // under test (which the child injects into itself), so a start is tried a few times before the run is failed.
    bool started = false;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < START_ATTEMPTS && !started; ++attempt) {
        if (attempt > 0) Sleep(START_RETRY_MS);
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        if (!started) start_error = GetLastError();
    }
    if (!started) {
        ADD_FAILURE() << "cannot start " << command << ": error " << start_error;
        CloseHandle(out);
        CloseHandle(in);
        return run;
    }
    CloseHandle(out);
    CloseHandle(in);
    if (WaitForSingleObject(process.hProcess, RUN_BOUND_MS) != WAIT_OBJECT_0) {
        run.hung = true;
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    run.stray = read_all(stray);
    run = parse_report(read_all(report), run);
    DeleteFileA(report.c_str());
    DeleteFileA(stray.c_str());
    return run;
}

// The clean game, run once for every test that compares with it.
const GameRun& clean_game() {
    static const GameRun run = run_game(session::Script::Game, "none", 0, 0, 0);
    return run;
}

int calls_before_step(int call, int step) { return clean_game().snapshots.at(static_cast<size_t>(step)).calls[call]; }

std::string screen_text(const Snapshot& shot) {
    std::string text;
    for (const std::string& row : shot.rows) text += "|" + row + "\n";
    return text + "cursor " + std::to_string(shot.cursor_x) + "," + std::to_string(shot.cursor_y) +
           (shot.visible ? " shown" : " hidden") + " corner " + std::to_string(shot.corner_attributes) + "\n";
}

// --- The clean game -------------------------------------------------------------------------------------------------

const std::vector<std::string> WON_SCREEN = {"",
                                             "YOU FIND A MAMMOTH HERD.",
                                             "YOU KILL A MAMMOTH!",
                                             "YOU CUT IT UP AND HEAD HOME",
                                             "BUT IT STARTS TO SNOW",
                                             "YOU MAKE A FIRE AND STAY WARM.",
                                             "YOU ARE A MASTER HUNTER!!",
                                             "PLAY AGAIN? Y/N",
                                             "? N",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "",
                                             ""};
constexpr int MENU_PROMPT_ROW = 8;

TEST(CleanGame, PlaysToTheEndAndPutsTheConsoleBack) {
    const GameRun& run = clean_game();
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.how, "exit");
    EXPECT_EQ(run.stray, "");
    EXPECT_EQ(run.fed, static_cast<unsigned>(session::GAME_STEPS));
    EXPECT_EQ(run.mode, fake::MODE_FOUND);
    EXPECT_EQ(run.visible, 0u);
    EXPECT_EQ(run.blocked, 0u);
    EXPECT_EQ(run.beeps, 1u);
    ASSERT_EQ(run.snapshots.size(), static_cast<size_t>(session::GAME_STEPS));
    // The menu with the prompt, the edited line at each step, and the last screen after the answer.
    const auto& shots = run.snapshots;
    EXPECT_EQ(shots[session::TYPE_91].rows[MENU_PROMPT_ROW], "?");
    EXPECT_EQ(shots[session::HOME_DELETE].rows[MENU_PROMPT_ROW], "? 91");
    EXPECT_EQ(shots[session::ESCAPE_ONE].rows[MENU_PROMPT_ROW], "? 1");
    EXPECT_EQ(shots[session::ESCAPE_ONE].cursor_x, 2) << "Home, Delete leave the cursor at the line's start";
    EXPECT_EQ(shots[session::ENTER_CAVE].rows[MENU_PROMPT_ROW], "? 1");
    EXPECT_EQ(shots[session::ENTER_CAVE].cursor_x, 3);
    for (const Snapshot& shot : shots) EXPECT_TRUE(shot.visible) << "the cursor is shown at every prompt";
    EXPECT_EQ(shots[session::TYPE_AHEAD].rows[14], "CHOOSE ITEM") << "the cave scrolled the window";
    EXPECT_EQ(shots[session::TYPE_AHEAD].rows[15], "?");
    EXPECT_EQ(shots[session::TYPE_AHEAD].cursor_y, 15);
    EXPECT_EQ(shots[session::HUNT].rows[1], "YOU HAVE:");
    EXPECT_EQ(shots[session::HUNT].rows[4], "KNIFE");
    EXPECT_EQ(run.last.rows, WON_SCREEN) << screen_text(run.last);
    EXPECT_EQ(run.last.cursor_x, 0);
    EXPECT_EQ(run.last.cursor_y, 9);
    EXPECT_EQ(run.last.corner_attributes, fake::ATTRIBUTES);
}

// --- Every call failing in turn -------------------------------------------------------------------------------------

// Which calls of the function fail: its nth call of the run, every one from the nth on, the nth call made while the
// game handles a step's burst (or that call and the next), every one from there on, or its last call of the run
// (counted in the clean game).
enum class When { Nth, FromNth, AtStep, TwoAtStep, FromStep, Last };

// How the run ends: the game played to its end (status 0 after "N"); the user closed the console after the game
// could go no further (the console was gone, or it never gave the keys again); standard input read as a stream, whose
// end ends the game at its first prompt (status 0).
enum class Ends { Played, Closed, StreamEnd };

// What the user sees at the waits: every wait and the end exactly as in the clean game; the same from step `from` on
// (a failed redraw mended by a later one); stuck at step `from`'s screen (the end as the wait before that step);
// the screens go to the stream from some point on (the area could not be read); nothing to compare (output stays
// broken).
enum class Shown { Same, SameFrom, StuckAt, ToStream, Nothing };

// What the end puts back: the input mode and the cursor's visibility as found; the mode left as the game set it
// (the call that restores it fails); the visibility left as the game set it; neither (the console is gone).
enum class Restored { Both, ModeLeft, VisibilityLeft, Neither };

struct FaultRow {
    const char* function;  // the seam's entry, or "*" for every console function
    When when;
    int step;  // AtStep, FromStep: the game step
    int n;     // the nth call (of the run, or within the step)
    DWORD error;
    Ends ends;
    Shown shown;
    int from;  // SameFrom, StuckAt: the step
    Restored restored;
    const char* what;
};

using session::DECLINE;
using session::ENTER_CAVE;
using session::ESCAPE_ONE;
using session::HOME_DELETE;
using session::HUNT;
using session::HUNT_AGAIN;
using session::PAUSE;
using session::TYPE_91;
using session::TYPE_AHEAD;
constexpr DWORD INVALID_HANDLE = ERROR_INVALID_HANDLE;
constexpr DWORD BROKEN_PIPE = ERROR_BROKEN_PIPE;
constexpr DWORD ACCESS_DENIED = ERROR_ACCESS_DENIED;
constexpr DWORD NOT_ENOUGH_MEMORY = ERROR_NOT_ENOUGH_MEMORY;

// clang-format off
const FaultRow FAULT_TABLE[] = {
    {"GetStdHandle", When::Nth, 0, 1, INVALID_HANDLE, Ends::StreamEnd, Shown::Nothing, 0, Restored::Both,
     "no input handle: standard input is read as a stream, and its end ends the game at the first prompt"},
    {"GetStdHandle", When::Nth, 0, 2, INVALID_HANDLE, Ends::Played, Shown::Nothing, 0, Restored::Both,
     "no output handle: the screens go to the stream (and fail there); keys are still read"},
    {"GetConsoleMode", When::Nth, 0, 1, INVALID_HANDLE, Ends::StreamEnd, Shown::Nothing, 0, Restored::Both,
     "input not a console: read as a stream"},
    {"GetConsoleMode", When::Nth, 0, 2, INVALID_HANDLE, Ends::Played, Shown::ToStream, 0, Restored::Both,
     "output not a console: stream output"},
    {"GetConsoleMode", When::Nth, 0, 3, ACCESS_DENIED, Ends::Played, Shown::Same, 0, Restored::Both,
     "the mode found cannot be read at the start: the mode read a moment later is the one put back"},
    {"GetConsoleMode", When::Nth, 0, 4, ACCESS_DENIED, Ends::Played, Shown::Same, 0, Restored::Both,
     "processed input cannot be added"},
    {"SetConsoleMode", When::Nth, 0, 1, ACCESS_DENIED, Ends::Played, Shown::Same, 0, Restored::Both,
     "processed input is not switched on"},
    {"SetConsoleMode", When::Last, 0, 0, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::ModeLeft,
     "the mode cannot be put back at the end: the cursor still is"},
    {"PeekConsoleInputA", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "a failed peek counts as an empty queue"},
    {"PeekConsoleInputA", When::Nth, 0, 2, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both, ""},
    {"PeekConsoleInputA", When::AtStep, TYPE_AHEAD, 1, NOT_ENOUGH_MEMORY, Ends::Played, Shown::Same, 0,
     Restored::Both, "a peek of the type-ahead burst fails: its keys are taken at the next poll"},
    {"PeekConsoleInputA", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Closed, Shown::StuckAt, HUNT,
     Restored::Both, "the queue can no longer be peeked: it counts as empty, the game waits without a busy loop"},
    {"ReadConsoleInputA", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "a record that cannot be taken stays queued for the next poll"},
    {"ReadConsoleInputA", When::Nth, 0, 2, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both, ""},
    {"ReadConsoleInputA", When::AtStep, TYPE_AHEAD, 2, NOT_ENOUGH_MEMORY, Ends::Played, Shown::Same, 0,
     Restored::Both, "a read in the middle of the type-ahead burst fails: no key of it is lost"},
    {"ReadConsoleInputA", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Closed, Shown::StuckAt, HUNT,
     Restored::Both, "records can no longer be taken: no busy loop on the records that stay queued"},
    {"WaitForMultipleObjects", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "a failed wait sleeps its time instead"},
    {"WaitForMultipleObjects", When::Nth, 0, 2, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both, ""},
    {"WaitForMultipleObjects", When::FromStep, ENTER_CAVE, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::Both, "every wait fails: the prompt sleeps 25 ms between polls, no busy loop"},
    {"GetConsoleScreenBufferInfo", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::ToStream, 0,
     Restored::Both, "the area cannot be read at the first use: stream mode for the run"},
    {"GetConsoleScreenBufferInfo", When::Nth, 0, 2, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "after the first wait: the state is read again at the next need"},
    {"GetConsoleScreenBufferInfo", When::AtStep, HOME_DELETE, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::Both, "the first read once the line's redraw has begun: read again at the next need"},
    {"GetConsoleScreenBufferInfo", When::TwoAtStep, ENTER_CAVE, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::Both, "the next two reads once the Enter that clears the screen has come: read again at the next need"},
    {"GetConsoleScreenBufferInfo", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Played, Shown::ToStream, 0,
     Restored::Both, "from the hunt on: the screens go to the stream"},
    {"WriteConsoleOutputA", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "a refused cell write is made again"},
    {"WriteConsoleOutputA", When::AtStep, HOME_DELETE, 1, NOT_ENOUGH_MEMORY, Ends::Played, Shown::Same, 0,
     Restored::Both, "in the middle of a line redraw: made again, the line is right at once"},
    {"WriteConsoleOutputA", When::TwoAtStep, HOME_DELETE, 1, NOT_ENOUGH_MEMORY, Ends::Played, Shown::Same, 0,
     Restored::Both, "refused twice in a line redraw: given again at the wait, the line is right there"},
    {"WriteConsoleOutputA", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Played, Shown::Nothing, 0,
     Restored::Both, "no text reaches the cells from the hunt on; the game goes on"},
    {"FillConsoleOutputAttribute", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "the bottom row of the first clear keeps its attribute (the same)"},
    {"FillConsoleOutputAttribute", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::Both, "the cleared rows keep their attributes, which are the console's"},
    {"FillConsoleOutputCharacterA", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "the bottom row of the first clear was blank already"},
    {"FillConsoleOutputCharacterA", When::AtStep, HUNT, 9, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::Both, "a row of the hunt's clear: made again"},
    {"FillConsoleOutputCharacterA", When::TwoAtStep, HUNT, 9, INVALID_HANDLE, Ends::Played, Shown::SameFrom,
     HUNT_AGAIN, Restored::Both, "refused twice: the row keeps the menu's text until the next clear"},
    {"ScrollConsoleScreenBufferA", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "the cave's first scroll: made again"},
    {"ScrollConsoleScreenBufferA", When::FromNth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::SameFrom, HUNT,
     Restored::Both, "no scroll at all: every cave overwrites its bottom row"},
    {"SetConsoleCursorPosition", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "the cursor is placed again at once"},
    {"SetConsoleCursorPosition", When::AtStep, TYPE_91, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::Both, "while the first line is typed: placed again"},
    {"SetConsoleCursorPosition", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Played, Shown::Nothing, 0,
     Restored::Both, "the cursor stays where it was from the hunt on"},
    {"GetConsoleCursorInfo", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "the visibility found cannot be read at the start: the one read a moment later is put back"},
    {"GetConsoleCursorInfo", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::Both, "the visibility is known without asking"},
    {"SetConsoleCursorInfo", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "the cursor is shown at the second try"},
    {"SetConsoleCursorInfo", When::Last, 0, 0, INVALID_HANDLE, Ends::Played, Shown::Same, 0,
     Restored::VisibilityLeft, "the visibility cannot be put back at the end: the mode still is"},
    {"Beep", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both, "no tone"},
    {"SetConsoleCtrlHandler", When::Nth, 0, 1, INVALID_HANDLE, Ends::Played, Shown::Same, 0, Restored::Both,
     "no control handler: the game plays as before"},
    {"CreateEventA", When::Nth, 0, 1, NOT_ENOUGH_MEMORY, Ends::Played, Shown::Same, 0, Restored::Both,
     "no wake-up event: the wait watches the input alone"},
    {"DuplicateHandle", When::Nth, 0, 1, NOT_ENOUGH_MEMORY, Ends::Played, Shown::Same, 0, Restored::Both,
     "no handle of the main thread for the control handler"},
    {"*", When::FromStep, HUNT, 1, INVALID_HANDLE, Ends::Closed, Shown::StuckAt, HUNT, Restored::Neither,
     "another process made the handles invalid: nothing works, nothing spins, the user closes"},
    {"*", When::FromStep, HUNT_AGAIN, 1, BROKEN_PIPE, Ends::Closed, Shown::StuckAt, HUNT_AGAIN, Restored::Neither,
     "the console closed under the program"},
};
// clang-format on

// The first and last failing call of a row, from the clean game's counts.
std::pair<int, int> failing_calls(const FaultRow& row) {
    const int call = std::strcmp(row.function, "*") == 0 ? -1 : fake::call_of(row.function);
    const GameRun& clean = clean_game();
    switch (row.when) {
        case When::Nth: return {row.n, row.n};
        case When::FromNth: return {row.n, INT_MAX};
        case When::Last: return {clean.last.calls[call], clean.last.calls[call]};
        case When::AtStep:
        case When::TwoAtStep:
        case When::FromStep: {
            // For "*", every console function counts its calls from its own count at that step.
            int before = call < 0 ? 0 : calls_before_step(call, row.step);
            if (row.when == When::AtStep) return {before + row.n, before + row.n};
            if (row.when == When::TwoAtStep) return {before + row.n, before + row.n + 1};
            return {before + row.n, INT_MAX};
        }
    }
    return {0, 0};
}

bool same_screen(const Snapshot& a, const Snapshot& b) {
    return a.rows == b.rows && a.cursor_x == b.cursor_x && a.cursor_y == b.cursor_y;
}

class FaultTable : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultTable, EndsInTimeQuietlyPutsTheConsoleBackAndShowsWhatItShould) {
    const FaultRow& row = GetParam();
    const GameRun& clean = clean_game();
    ASSERT_EQ(clean.fed, static_cast<unsigned>(session::GAME_STEPS));
    auto [first, last] = failing_calls(row);
    std::string function = row.function;
    // Every console function fails once the step's burst has come (a negative first call says so to the fake).
    if (function == "*") first = -row.step - 1;
    const GameRun run = run_game(session::Script::Game, function, first, last, row.error);
    SCOPED_TRACE(std::string(row.function) + " calls " + std::to_string(first) + ".." + std::to_string(last) + ": " +
                 row.what);
    ASSERT_FALSE(run.hung) << "the run did not end within its bound";
    EXPECT_EQ(run.stray, "") << "written on standard output or standard error";
    EXPECT_EQ(run.outcome, 0u) << "the service outcome code";
    EXPECT_EQ(run.blocked, 0u) << "ReadConsoleInputA on an empty queue would never return";
    if (function != "*") {
        const int call = fake::call_of(row.function);
        EXPECT_GE(run.last.calls[call], first > 0 ? first : 1) << "the failing call was never made";
    }
    // No busy loop: at most one peek per 25 ms of waiting, and a few for the last keys handled.
    EXPECT_LE(run.idle_peeks, run.idle_ms / 25 + 16) << run.idle_ms << " ms since the last burst";

    switch (row.ends) {
        case Ends::Played:
            EXPECT_EQ(run.status, 0u);
            EXPECT_EQ(run.how, "exit");
            EXPECT_EQ(run.fed, static_cast<unsigned>(session::GAME_STEPS)) << "keys lost or never taken";
            break;
        case Ends::Closed:
            EXPECT_EQ(run.status, INTERRUPTED);
            EXPECT_EQ(run.how, "terminate");
            break;
        case Ends::StreamEnd:
            EXPECT_EQ(run.status, 0u);
            EXPECT_EQ(run.fed, 0u);
            break;
    }
    switch (row.shown) {
        case Shown::Same:
            ASSERT_EQ(run.snapshots.size(), clean.snapshots.size());
            for (size_t i = 0; i < run.snapshots.size(); ++i) {
                EXPECT_EQ(run.snapshots[i], clean.snapshots[i]) << "at the wait before step " << i << ":\n"
                                                                << screen_text(run.snapshots[i]);
            }
            EXPECT_TRUE(same_screen(run.last, clean.last)) << screen_text(run.last);
            break;
        case Shown::SameFrom:
            ASSERT_EQ(run.snapshots.size(), clean.snapshots.size());
            EXPECT_FALSE(run.snapshots[static_cast<size_t>(row.from) - 1] == clean.snapshots[row.from - 1])
                << "the fault left no mark before step " << row.from;
            for (size_t i = static_cast<size_t>(row.from); i < run.snapshots.size(); ++i) {
                EXPECT_EQ(run.snapshots[i], clean.snapshots[i]) << "at the wait before step " << i << ":\n"
                                                                << screen_text(run.snapshots[i]);
            }
            EXPECT_TRUE(same_screen(run.last, clean.last)) << screen_text(run.last);
            break;
        case Shown::ToStream: EXPECT_GT(run.stream, 0u) << "the screens went to the stream"; break;
        case Shown::StuckAt:
            EXPECT_EQ(run.fed, static_cast<unsigned>(row.from) + 1);
            EXPECT_TRUE(same_screen(run.last, clean.snapshots.at(static_cast<size_t>(row.from))))
                << screen_text(run.last);
            break;
        case Shown::Nothing: break;
    }
    const bool mode_back = row.restored == Restored::Both || row.restored == Restored::VisibilityLeft;
    const bool visibility_back = row.restored == Restored::Both || row.restored == Restored::ModeLeft;
    if (mode_back) {
        EXPECT_EQ(run.mode, fake::MODE_FOUND) << "the input mode found";
    } else {
        EXPECT_NE(run.mode, fake::MODE_FOUND);
    }
    EXPECT_EQ(run.visible, visibility_back ? 0u : 1u) << "the cursor's visibility found is hidden";
}

std::string row_name(const ::testing::TestParamInfo<FaultRow>& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.function;
    for (char& ch : name) {
        if (ch == '*') ch = 'x';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultTable, ::testing::ValuesIn(FAULT_TABLE), row_name);

// --- Before and after: the console's state after every key --------------------------------------------------------

// The states at every wait of the game typed one key at a time, in the form of key_states.txt.
std::string key_states(const GameRun& run) {
    std::string text;
    for (size_t i = 0; i < run.snapshots.size(); ++i)
        text += "wait " + std::to_string(i) + "\n" + screen_text(run.snapshots[i]);
    return text + "end\n" + screen_text(run.last);
}

// key_states.txt holds what the layer showed at every wait before the console calls per key were cut (the cells
// of the window, the cursor's cell and visibility, the attribute of a cell no text reaches): the layer must still
// show exactly that.
TEST(KeyByKey, TheConsoleAtEveryWaitIsAsRecorded) {
    const GameRun run = run_game(session::Script::KeyByKey, "none", 0, 0, 0);
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.stray, "");
    std::string recorded = read_all(MH_SOURCE_DIR "/tests/windows/key_states.txt");
    ASSERT_FALSE(recorded.empty()) << "no key_states.txt";
    if (recorded[0] == '#') recorded.erase(0, recorded.find('\n') + 1);
    EXPECT_EQ(key_states(run), recorded);
}

// The console calls a key costs, counted through the seam from the wait before it to the wait after it: the wait
// itself, the records taken (PeekConsoleInputA, ReadConsoleInputA), one read of the buffer's state, the echo, and
// the cursor placed. The clock reads that keep a drained queue from being asked again are no console calls.
TEST(KeyByKey, AKeyEchoedAtTheEndOfTheLineCostsAtMostSixConsoleCalls) {
    const GameRun run = run_game(session::Script::KeyByKey, "none", 0, 0, 0);
    ASSERT_GT(run.snapshots.size(), 3u);
    // Waits 1 and 2 come after "9" and "91": the keys "1" and "2" are echoed at the end of the line.
    for (size_t wait = 1; wait <= 2; ++wait) {
        int console_calls = 0;
        std::string calls;
        for (int call = 0; call < fake::CALL_COUNT; ++call) {
            const int made = run.snapshots[wait + 1].calls[call] - run.snapshots[wait].calls[call];
            if (made == 0 || !fake::is_console_call(call)) continue;
            console_calls += made;
            calls += std::string(" ") + fake::call_name(call) + " " + std::to_string(made);
        }
        EXPECT_LE(console_calls, 6) << "the key after wait " << wait << ":" << calls;
        EXPECT_EQ(run.snapshots[wait + 1].calls[static_cast<int>(Call::WriteConsoleOutputA)] -
                      run.snapshots[wait].calls[static_cast<int>(Call::WriteConsoleOutputA)],
                  1)
            << "one cell write echoes the key";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], "--child") == 0) return run_child(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
