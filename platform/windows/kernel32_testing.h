// Test hooks of kernel32.cpp: the console control handler called as the console's own thread calls it, with the end
// of the process replaced by a call that returns.
#pragma once

#include <cstdint>

namespace windows {

// Calls the control handler with the event on the calling thread, as the console's thread does; true when the
// handler reports the event handled.
bool kernel32_testing_call_handler_routine(uint32_t event);

// Puts `ending` in place of the end of the process (restoring the console, stopping the main thread, ending the
// process); the handler returns after it. nullptr puts the real end back.
void kernel32_testing_replace_end(void (*ending)());

}  // namespace windows
