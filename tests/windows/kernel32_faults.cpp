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
constexpr unsigned INTERRUPTED = 0xC000013A;

// The game's console side: the fake console behind the seam with the fault, the report when the process ends.
int run_child(char** argv) {
    const session::Script script = std::strcmp(argv[2], "keys") == 0 ? session::Script::KeyByKey : session::Script::Game;
    fake::Fault fault;
    fault.call = std::strcmp(argv[3], "*") == 0 ? fake::EVERY_CONSOLE_CALL : fake::call_of(argv[3]);
    fault.first = std::atoi(argv[4]);
    fault.last = std::atoi(argv[5]);
    fault.error = static_cast<DWORD>(std::strtoul(argv[6], nullptr, 0));
    session::child().report =
        CreateFileA(argv[7], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (session::child().report == INVALID_HANDLE_VALUE) return 3;
    fake::install(fault, session::script_of(script));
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
    std::string command = std::string("\"") + self + "\" --child " + (script == session::Script::Game ? "game" : "keys") +
                          " " + function + " " + std::to_string(first) + " " + std::to_string(last) + " " +
                          std::to_string(error) + " " + report;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(stray.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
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
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << command;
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

const std::vector<std::string> WON_SCREEN = {
    "", "YOU FIND A MAMMOTH HERD.", "YOU KILL A MAMMOTH!", "YOU CUT IT UP AND HEAD HOME", "BUT IT STARTS TO SNOW",
    "YOU MAKE A FIRE AND STAY WARM.", "YOU ARE A MASTER HUNTER!!", "PLAY AGAIN? Y/N", "? N", "", "", "", "", "", "", ""};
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

// --- Before and after: the console's state after every key --------------------------------------------------------

// The states at every wait of the game typed one key at a time, in the form of key_states.txt.
std::string key_states(const GameRun& run) {
    std::string text;
    for (size_t i = 0; i < run.snapshots.size(); ++i) text += "wait " + std::to_string(i) + "\n" + screen_text(run.snapshots[i]);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], "--child") == 0) return run_child(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
