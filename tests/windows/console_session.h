// A whole game on the fake console in a process of its own: the scripts it is typed with, the child's side (the
// game run over the seam with one fault, its report written when the process ends, however it ends) and the
// parent's side (the child started, bounded in time, and its report read back).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/text.h"
#include "tests/windows/fake_console.h"

namespace session {

// --- Scripts ----------------------------------------------------------------------------------------------------

enum class Script { Game, KeyByKey, Idle };

constexpr WORD VK_HOME_KEY = 0x24;
constexpr WORD VK_DELETE_KEY = 0x2E;
constexpr WORD VK_ESCAPE_KEY = 0x1B;
constexpr WORD VK_BACK_KEY = 0x08;
constexpr WORD VK_LEFT_KEY = 0x25;

inline void home(fake::Burst& burst) { fake::press(burst, VK_HOME_KEY, 0x47, 0, ENHANCED_KEY); }
inline void del(fake::Burst& burst) { fake::press(burst, VK_DELETE_KEY, 0x53, 0, ENHANCED_KEY); }
inline void escape(fake::Burst& burst) { fake::press(burst, VK_ESCAPE_KEY, 0x01, 27); }
inline void backspace(fake::Burst& burst) { fake::press(burst, VK_BACK_KEY, 0x0E, 8); }
inline void left(fake::Burst& burst) { fake::press(burst, VK_LEFT_KEY, 0x4B, 0, ENHANCED_KEY); }

// The steps of the whole game, by the burst that begins them.
enum GameStep {
    TYPE_91 = 0,  // "91", then Delete at the end of the line (a beep)
    HOME_DELETE,  // Home, Delete: the line redrawn from its start, "1"
    ESCAPE_ONE,   // Escape (the line blanked), then "1" again
    ENTER_CAVE,   // Enter: the supply cave, taller than the window (it scrolls)
    TYPE_AHEAD,   // a burst of four answers with records that are not keys among them: back at the menu
    HUNT,         // the first hunt: the herd cannot be reached
    PAUSE,        // Enter at the pause: the menu
    HUNT_AGAIN,   // the won hunt and the play-again question
    DECLINE,      // "N": the program ends
    GAME_STEPS
};

// The winning game (spear, knife and stones, a failed first hunt, a won second one), with editing keys, a burst of
// type-ahead with focus, menu, mouse and buffer-size records among its keys, and the play-again question declined.
inline std::vector<fake::Burst> game_script() {
    std::vector<fake::Burst> bursts(GAME_STEPS);
    fake::type(bursts[TYPE_91], "91");
    del(bursts[TYPE_91]);
    home(bursts[HOME_DELETE]);
    del(bursts[HOME_DELETE]);
    escape(bursts[ESCAPE_ONE]);
    fake::type(bursts[ESCAPE_ONE], "1");
    fake::type(bursts[ENTER_CAVE], "\r");
    fake::Burst keys;
    fake::type(keys, "1\r4\r3\r7\r");
    for (size_t i = 0; i < keys.size(); ++i) {
        bursts[TYPE_AHEAD].push_back(fake::other_record(static_cast<int>(i)));
        bursts[TYPE_AHEAD].push_back(keys[i]);
    }
    fake::type(bursts[HUNT], "2\r");
    fake::type(bursts[PAUSE], "\r");
    fake::type(bursts[HUNT_AGAIN], "2\r");
    fake::type(bursts[DECLINE], "N\r");
    return bursts;
}

// The same game one key at a time (each press with its release), with more editing on the first line.
inline std::vector<fake::Burst> key_by_key_script() {
    std::vector<fake::Burst> keys;
    auto key = [&keys](void (*add)(fake::Burst&)) {
        keys.emplace_back();
        add(keys.back());
    };
    auto text = [&keys](const std::string& typed) {
        for (char ch : typed) {
            keys.emplace_back();
            fake::type(keys.back(), std::string(1, ch));
        }
    };
    text("912");
    key(left);
    key(backspace);
    key(del);
    key(del);
    key(home);
    key(del);
    text("34");
    key(escape);
    text("1\r1\r4\r3\r7\r2\r\r2\rN\r");
    return keys;
}

// Idle: no key at all; the game waits at its first prompt until the user closes the console.
inline std::vector<fake::Burst> script_of(Script script) {
    if (script == Script::Idle) return {};
    return script == Script::Game ? game_script() : key_by_key_script();
}

// --- The child: the game over the seam, and its report -------------------------------------------------------------

struct Child {
    HANDLE report = INVALID_HANDLE_VALUE;
    char text[1 << 20];
    size_t length = 0;
    volatile LONG written = 0;
};

inline Child& child() {
    static Child* instance = new Child;
    return *instance;
}

// Formatting without the heap: the report may be written on the console's thread while the main thread is stopped.
inline void put(const char* s) {
    Child& c = child();
    while (*s != '\0' && c.length < sizeof c.text) c.text[c.length++] = *s++;
}

inline void put_number(unsigned long long value, int base = 10) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    } while (value != 0);
    char out[26];
    int at = 0;
    out[at++] = ' ';
    while (n > 0) out[at++] = digits[--n];
    out[at] = '\0';
    put(out);
}

// One snapshot: "S x y visible corner-attributes calls..." then "R row" for each row of the window.
inline void put_snapshot(const char* mark, const fake::Snapshot& shot) {
    put(mark);
    put_number(static_cast<unsigned>(shot.cursor_x));
    put_number(static_cast<unsigned>(shot.cursor_y));
    put_number(shot.visible ? 1 : 0);
    put_number(shot.corner_attributes, 16);
    for (int count : shot.calls) put_number(static_cast<unsigned>(count));
    put("\n");
    for (const std::string& row : shot.rows) {
        put("R ");
        put(row.c_str());
        put("\n");
    }
}

// The last state, read straight from the cells (no heap), then the totals.
inline void write_report(const char* how) {
    Child& c = child();
    if (InterlockedExchange(&c.written, 1) != 0) return;
    fake::Console& con = fake::console();
    for (const fake::Snapshot& shot : con.snapshots) put_snapshot("S", shot);
    put("F");
    put_number(static_cast<unsigned>(con.cursor.X));
    put_number(static_cast<unsigned>(con.cursor.Y));
    put_number(con.cursor_info.bVisible ? 1 : 0);
    put_number(fake::cell_at(con.width - 1, con.window.Bottom).Attributes, 16);
    for (int count : con.counts) put_number(static_cast<unsigned>(count));
    put("\n");
    for (int y = con.window.Top; y <= con.window.Bottom; ++y) {
        int end = con.width;
        while (end > 0 && fake::cell_at(end - 1, y).Char.AsciiChar == ' ') --end;
        char row[130];
        int n = 0;
        row[n++] = 'R';
        row[n++] = ' ';
        for (int x = 0; x < end && n < 128; ++x) row[n++] = fake::cell_at(x, y).Char.AsciiChar;
        row[n] = '\0';
        put(row);
        put("\n");
    }
    put("E ");
    put(how);
    put_number(con.input_mode, 16);
    put_number(con.cursor_info.bVisible ? 1 : 0);
    put_number(static_cast<unsigned>(service_outcome));
    put_number(static_cast<unsigned>(con.blocked_reads));
    put_number(static_cast<unsigned>(con.peeks_since_progress));
    put_number(con.now_ms - con.progress_ms);
    put_number(con.stream.size());
    put_number(static_cast<unsigned>(con.beeps));
    put_number(con.fed);
    put("\n");
    DWORD done = 0;
    WriteFile(c.report, c.text, static_cast<DWORD>(c.length), &done, nullptr);
    FlushFileBuffers(c.report);
}

}  // namespace session
