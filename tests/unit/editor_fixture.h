// A test fixture for the line editor behind the "? " prompt: a fresh console with the prompt's services at program
// start, one prompt run over the queued keys, and the field it read.
#pragma once

#include <cstdint>

#include "console/keyboard.h"
#include "console/keyboard_testing.h"
#include "console/line_input.h"
#include "platform/memory/memory_console.h"
#include "tests/unit/console_fixture.h"

class EditorFixture : public ConsoleFixture {
protected:
    // A console of width x height (the buffer is the window) with every service at program start; the cursor at
    // the start of window row `row`.
    static void fresh(int width, int height, int row = 0) {
        reset_console(width, height, 0, height - 1);
        keyboard_reset_state();
        service_outcome = OUTCOME_SUCCESS;
        console().cursor = {0, static_cast<int16_t>(row)};
    }

    // Runs one prompt over the queued keys: true when Enter ended the line, false when the keys ran out first.
    static bool run_prompt() {
        try {
            input_prompt("");
            return true;
        } catch (const memory_console::InputExhausted&) {
            return false;
        }
    }

    // The field the last prompt read.
    static Text field() {
        Text value;
        read_field(value);
        return value;
    }
};
