"""Signals in a real terminal: the keys and signals that end the program, the window closing under it, a stop with
Ctrl+Z and a continuation with fg in a job-control shell, and the window changing size while a line is typed."""

import os
import shlex
import signal
import subprocess
import unittest

from harness import DEADLINE, ShellRun, TerminalTestCase, binary, poll, wait_for_file
from pty_terminal import children, pane_tty_modes, process_state, wait_gone
from screens import HUNT_NOT_CLOSE, PROMPT, answered, cave, menu, prompt_cursor


# Ways to end the program, as (terminal, run) -> None.
def kill(number):
    return lambda terminal, run: os.kill(run.pid(), number)


def key(name):
    return lambda terminal, run: terminal.press(name)


class EndingSignals(TerminalTestCase):
    """However the program is ended, the shell gets back its modes and a visible cursor; the program dies by the
    signal (sh reports 128 + its number) and leaves the screen as it was, the line typed so far included."""

    # (what, answers that lead to the prompt, the screen there, typed, how it ends, the signal)
    CASES = [
        ("Ctrl+C on an empty line", ["1"], cave(), "", key("C-c"), signal.SIGINT),
        ("Ctrl+C in the cave", ["1"], cave(), "12", key("C-c"), signal.SIGINT),
        ("Ctrl+\\ at the menu", [], menu(), "3", key("C-\\"), signal.SIGQUIT),
        ("SIGTERM at the pause of a lost hunt", ["2"], HUNT_NOT_CLOSE, "xy", kill(signal.SIGTERM), signal.SIGTERM),
    ]

    def test_ended_at_a_prompt(self):
        for what, answers, screen, typed, stop, number in self.CASES:
            with self.subTest(what):
                terminal = self.terminal()
                run = ShellRun(terminal)
                for answer in answers:
                    terminal.answer(answer)
                terminal.type(typed)
                shown = answered(screen, typed)
                terminal.wait_for_screen(shown, cursor=(len(PROMPT + typed), len(screen) - 1))
                stop(terminal, run)
                self.assertEqual(run.status(), 128 + number)
                before, after = run.modes()
                self.assertEqual(after, before, "terminal modes after the program differ from those before it")
                state = terminal.wait_for_screen(shown, cursor=(len(PROMPT + typed), len(screen) - 1),
                                                 what="the screen as the program left it")
                self.assertTrue(state.cursor_visible, state.dump())


class WindowClosed(TerminalTestCase):
    """Closing the window hangs up the terminal while a line is typed: the program must end, also when it was
    started with the hang-up signal ignored (it then finds the terminal gone)."""

    def test_the_program_ends_when_its_window_is_killed(self):
        for what, prelude in [("hang-up signal", ":"), ("hang-up signal ignored", "trap '' HUP")]:
            with self.subTest(what):
                terminal = self.terminal()
                run = ShellRun(terminal, prelude=prelude)
                self.addCleanup(run.end)
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                terminal.type("12")
                terminal.wait_for_screen(answered(menu(), "12"), cursor=(4, 8))
                pid = run.pid()
                terminal.tmux("kill-window", "-t", "t")
                wait_gone(pid, f"the program (process {pid}) to end after its window was closed")
                if prelude != ":":
                    # The shell outlived the window and saw how the program ended.
                    self.assertEqual(run.status(), 128 + signal.SIGHUP)


class Suspended(TerminalTestCase):

    def test_ctrl_z_gives_the_shell_its_modes_and_fg_goes_on_with_the_line(self):
        terminal, shell, before = self.in_interactive_shell(shlex.quote(binary()))
        q = shlex.quote
        terminal.type("1")
        typed = answered(menu(), "1")
        terminal.wait_for_screen(typed, cursor=(3, 8))
        program = poll(lambda: children(shell), lambda found: len(found) == 1, "the program's process")[0]

        terminal.press("C-z")
        terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "$" and s.cursor[0] == 2, "the shell's prompt after Ctrl+Z")
        self.assertEqual(process_state(program), "T", "the program is stopped")
        terminal.answer(f"stty -g > {q(terminal.path('stopped'))}")
        self.assertEqual(wait_for_file(terminal.path("stopped")).strip(), before,
                         "the shell has the terminal modes it had before the program")

        terminal.answer("fg")
        terminal.wait_for_screen(typed, cursor=(3, 8), what="the program's screen again, the line as it was")
        self.assertNotEqual(pane_tty_modes(terminal), before, "the program reads keys with its own modes again")
        # The line goes on where it was: "1 " still opens the cave.
        terminal.type(" ")
        terminal.wait_for_screen(answered(menu(), "1 "), cursor=(4, 8))
        terminal.press("Enter")
        terminal.wait_for_screen(cave(), cursor=prompt_cursor(cave()))

        terminal.press("C-c")
        terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "$", "the shell's prompt after Ctrl+C")
        terminal.answer(f"echo $? > {q(terminal.path('status'))}; stty -g > {q(terminal.path('after'))}")
        self.assertEqual(int(wait_for_file(terminal.path("status"))), 128 + signal.SIGINT)
        self.assertEqual(wait_for_file(terminal.path("after")).strip(), before)


class Background(TerminalTestCase):
    """Ctrl+Z, then the program continued in the background (bg, kill -CONT): it stops itself again before it draws
    or reads anything, the shell's lines stay as the shell wrote them, and every fg draws the game's window again
    with the line as it was; nothing typed to the shell reaches the game."""

    def start_in_job_shell(self):
        """The program started from an interactive sh with job control, "xy" typed, then stopped with Ctrl+Z: the
        terminal, the program's process id and the screen the shell then shows."""
        terminal = self.terminal()
        terminal.start("env PS1='$ ' ENV= sh -i")
        terminal.wait_for(lambda s: s.rows[0] == "$", "the shell's prompt")
        shell = int(terminal.tmux("display-message", "-p", "-t", "t", "#{pane_pid}"))
        terminal.answer(shlex.quote(binary()))
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        program = poll(lambda: children(shell), lambda found: len(found) == 1, "the program's process")[0]
        terminal.type("xy")
        terminal.wait_for_screen(answered(menu(), "xy"), cursor=(4, 8))
        terminal.press("C-z")
        stopped = terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "$" and s.cursor[0] == 2,
                                    "the shell's prompt after Ctrl+Z")
        self.addCleanup(lambda: os.kill(program, signal.SIGKILL) if process_state(program) else None)
        return terminal, program, stopped

    def shell_command(self, terminal, command, shown):
        """Types a command to the shell and waits for the row it shows last; gives the screen then."""
        terminal.answer(command)
        return terminal.wait_for(lambda s: shown in s.rows and s.rows[s.cursor[1]] == "$", f"the shell's {shown!r}")

    def assert_stopped_leaving_the_shell_alone(self, terminal, program, stopped, shell_rows):
        """The program stops again by itself; the rows shown after Ctrl+Z stay where they were and the shell's rows
        since are on the screen: nothing was drawn over them."""
        poll(lambda: process_state(program), lambda state: state == "T", "the program to stop itself again")
        state = terminal.state()
        for i, row in enumerate(stopped.rows[:stopped.cursor[1]]):
            self.assertEqual(state.rows[i], row, state.dump())
        for row in shell_rows:
            self.assertIn(row, state.rows, state.dump())

    def assert_fg_repaints(self, terminal, typed="xy"):
        terminal.answer("fg")
        shown = answered(menu(), typed)
        terminal.wait_for_screen(shown, cursor=(2 + len(typed), 8), what="the game's window again, the line as it was")
        # The keys reach the game again, in its own modes: the line goes on where it was.
        terminal.type(" ")
        terminal.wait_for_screen(answered(menu(), typed + " "), cursor=(3 + len(typed), 8))

    def test_bg_then_a_line_typed_to_the_shell_then_fg(self):
        terminal, program, stopped = self.start_in_job_shell()
        self.shell_command(terminal, "bg", "$ bg")
        self.assert_stopped_leaving_the_shell_alone(terminal, program, stopped, ["$ bg"])
        state = self.shell_command(terminal, "echo hello", "hello")
        self.assert_stopped_leaving_the_shell_alone(terminal, program, stopped, ["$ bg", "$ echo hello", "hello"])
        self.assertIn("(tty output)", "\n".join(state.rows), "the shell saw the program stop for its terminal")
        self.assert_fg_repaints(terminal)

    def test_bg_twice_then_fg(self):
        terminal, program, stopped = self.start_in_job_shell()
        for _ in range(2):
            self.shell_command(terminal, "bg", "$ bg")
            self.assert_stopped_leaving_the_shell_alone(terminal, program, stopped, ["$ bg"])
        self.assert_fg_repaints(terminal)
        # And once more: every return to the foreground repaints.
        terminal.press("C-z")
        stopped = terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "$" and s.cursor[0] == 2,
                                    "the shell's prompt after Ctrl+Z")
        self.shell_command(terminal, "bg", "$ bg")
        self.assert_stopped_leaving_the_shell_alone(terminal, program, stopped, ["$ bg"])
        self.assert_fg_repaints(terminal, "xy ")

    def test_kill_cont_from_another_shell_while_in_the_background(self):
        terminal, program, stopped = self.start_in_job_shell()
        subprocess.run(["sh", "-c", f"kill -CONT {program}"], check=True, timeout=DEADLINE)
        self.assert_stopped_leaving_the_shell_alone(terminal, program, stopped, [])
        # The shell hears of the new stop at its next prompt.
        terminal.press("Enter")
        terminal.wait_for(lambda s: any("(tty output)" in row for row in s.rows), "the shell's note of the stop")
        self.assert_stopped_leaving_the_shell_alone(terminal, program, stopped, [])
        self.assert_fg_repaints(terminal)


class Resized(TerminalTestCase):
    """The window changes size while a line is typed: the program goes on, and the next screen has the new size."""

    # (columns, rows, the menu as the new size shows it, the cursor behind its prompt)
    SIZES = [
        (40, 10, menu(), prompt_cursor(menu())),
        (100, 30, menu(), prompt_cursor(menu())),
        (20, 6, ["1) GO TO SUPPLY CAVE", "", "2) GO ON MAMMOTH HUN", "T", "3) START OVER", "?"], (2, 5)),
    ]

    def test_resized_while_a_line_is_typed(self):
        for width, height, screen, cursor in self.SIZES:
            with self.subTest(size=(width, height)):
                terminal = self.run_game()
                terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
                terminal.type("12")
                terminal.wait_for_screen(answered(menu(), "12"), cursor=(4, 8))
                terminal.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
                size = terminal.tmux("display-message", "-p", "-t", "t", "#{window_width}x#{window_height}")
                self.assertEqual(size.strip(), f"{width}x{height}")
                terminal.height = height
                # "12" is no choice: the menu again, on a screen of the new size.
                terminal.press("Enter")
                terminal.wait_for_screen(screen, cursor=cursor, what="the menu in the new size")
                if height >= len(cave()) or width >= 40:
                    terminal.answer("1")
                    terminal.wait_for_screen(cave()[-height:], cursor=(2, min(height, len(cave())) - 1),
                                             what="the cave in the new size")
                self.assertFalse(terminal.state().dead, terminal.state().dump())


if __name__ == "__main__":
    unittest.main()
