// For tests of the terminal layer: the signal handlers, to call or to compare with what was installed, and the
// record that they share with the main thread, forgotten.
#pragma once

namespace posix {

void tty_signals_on_ending_signal(int signal_number);
void tty_signals_on_control_signal(int signal_number);
void tty_signals_on_suspend_signal(int signal_number);
void tty_signals_on_continue_signal(int signal_number);
void tty_signals_on_resize_signal(int signal_number);
void tty_signals_on_wake_signal(int signal_number);

// Forgets everything the handlers share, as if the layer had never been used.
void tty_signals_reset_state();

// A SIGTERM or SIGHUP waits for the main thread (signal_number), or none does (0).
void tty_signals_set_control_signal(int signal_number);

}  // namespace posix
