// Hooks for tests of the browser console alone, with the page's side (web_library.h) played by the test.
#pragma once

namespace web {

// Forgets all state, as if the console had never been used.
void web_console_reset_state();

}  // namespace web
