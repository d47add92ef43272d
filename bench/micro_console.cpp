// Micro benchmarks of the console services over the in-memory console: turning texts into numbers, taking fields
// from redirected input, and writing to an 80x25 screen (a menu's lines, and a 4 KiB run that wraps and scrolls).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/line_editor_testing.h"
#include "console/line_input.h"
#include "console/line_input_testing.h"
#include "console/screen.h"
#include "console/screen_testing.h"
#include "console/text_values.h"
#include "platform/memory/memory_console.h"

namespace {

// A fresh 80x25 console with the services' own state forgotten, as at program start.
void fresh_console() {
    memory_console::reset(80, 25, 0, 24);
    screen_reset_state();
    line_input_reset_state();
    line_editor_reset_state();
}

// Typical answers: menu choices, a rounded choice, a blank before the digits, a word, an exponent, a hex prefix.
const std::vector<Text> number_texts = {"1", "7", "2.5", " 3", "YES", "1E1", "&HFF", "12345678"};

void parse_number_typical(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_number(number_texts[i]));
        if (++i == number_texts.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(parse_number_typical);

void parse_number_each(benchmark::State& state) {
    const Text& text = number_texts[static_cast<size_t>(state.range(0))];
    state.SetLabel("\"" + text + "\"");
    for (auto _ : state) benchmark::DoNotOptimize(parse_number(text));
}
BENCHMARK(parse_number_each)->DenseRange(0, 7);

// Redirected standard input of menu answers, one field per prompt, as the game reads it.
void read_field_redirected(benchmark::State& state) {
    const size_t answers = 100000;
    std::string input;
    for (size_t i = 0; i < answers; ++i) input += (i % 3 == 0) ? "1,2\n" : "9\n";
    auto refill = [&input] {
        fresh_console();
        memory_console::state().input_is_console = false;
        memory_console::state().stdin_bytes = input;
    };
    refill();
    size_t taken = 0;
    size_t bytes = 0;
    Text field;
    for (auto _ : state) {
        input_prompt(Text());
        read_field(field);
        bytes += field.size() + 1;
        benchmark::DoNotOptimize(field.data());
        // Stop short of the end of the input, where the program would end.
        if (++taken == answers - 1) {
            state.PauseTiming();
            refill();
            taken = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(read_field_redirected);

const std::vector<Text> menu_rows = {
    "", "YOU HAVE:", "NOTHING", "", "PICK ONE:", "1) GO TO SUPPLY CAVE", "2) GO ON MAMMOTH HUNT", "3) START OVER"};

// A whole menu screen: the clear, then each row with its line end, then the prompt mark.
void console_write_menu_screen(benchmark::State& state) {
    fresh_console();
    const uint8_t prompt[] = {'?', ' '};
    size_t bytes = 0;
    for (auto _ : state) {
        clear_screen();
        for (const Text& row : menu_rows) {
            print_text(row, true);
            bytes += row.size() + 2;
        }
        console_write(prompt, sizeof prompt, false);
        bytes += sizeof prompt;
    }
    benchmark::DoNotOptimize(memory_console::state().cells.data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(console_write_menu_screen);

// One row's text and line end, the unit a screen is built of.
void console_write_menu_line(benchmark::State& state) {
    fresh_console();
    const Text row = "2) GO ON MAMMOTH HUNT";
    const uint8_t line_end[] = {13, 10};
    int written_rows = 0;
    for (auto _ : state) {
        console_write(reinterpret_cast<const uint8_t*>(row.data()), row.size(), false);
        console_write(line_end, sizeof line_end, false);
        if (++written_rows == 20) {
            state.PauseTiming();
            clear_screen();
            written_rows = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (row.size() + 2)));
}
BENCHMARK(console_write_menu_line);

// 4 KiB of printable bytes in one write: 51 wraps at the right edge and the scrolling they cause at the bottom.
void console_write_4k_wrapping(benchmark::State& state) {
    fresh_console();
    std::vector<uint8_t> run(4096);
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>('A' + i % 26);
    for (auto _ : state) console_write(run.data(), run.size(), false);
    benchmark::DoNotOptimize(memory_console::state().cells.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * run.size()));
}
BENCHMARK(console_write_4k_wrapping);

// The same run on a window 60 rows high, from its top row: the wraps without any scrolling, which in the in-memory
// console (moving every cell of the buffer) outweighs the write itself.
void console_write_4k_wrapping_no_scroll(benchmark::State& state) {
    std::vector<uint8_t> run(4096);
    for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>('A' + i % 26);
    memory_console::reset(80, 60, 0, 59);
    screen_reset_state();
    line_input_reset_state();
    line_editor_reset_state();
    for (auto _ : state) {
        state.PauseTiming();
        clear_screen();
        state.ResumeTiming();
        console_write(run.data(), run.size(), false);
    }
    benchmark::DoNotOptimize(memory_console::state().cells.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * run.size()));
}
BENCHMARK(console_write_4k_wrapping_no_scroll);

}  // namespace
