"""Job control with the game started by a program that waits for it, as people start it: `make run`, or a shell
command around it (sh -c 'GAME; echo DONE'). Ctrl+Z, bg, jobs and fg act on the whole job, which comes back with the
game's screen; Ctrl+C and Ctrl+Z read as kitty keyboard-protocol events act on the whole job, as the tty's do."""

import os
import shlex
import signal

import scenarios
from harness import ROOT, TerminalTestCase, binary, poll, wait_for_file
from pty_terminal import KITTY, PtyTerminal, children, kitty_key, kitty_text, process_state
from screens import HUNT_WON, answered, menu, prompt_cursor

CTRL_C, CTRL_Z = kitty_key(99, 5), kitty_key(122, 5)
ENTER = kitty_key(13)


def descendants(pid):
    """Every process below pid, parents before their children."""
    found = []
    for child in children(pid):
        found += [child, *descendants(child)]
    return found


def the_game(shell):
    """The game's process among the shell's descendants."""
    def games():
        return [p for p in descendants(shell) if os.path.realpath(f"/proc/{p}/exe") == binary()]
    return poll(games, lambda found: len(found) == 1, "the game's process")[0]


def all_stopped(pids):
    return all(process_state(p) == "T" for p in pids)


class WrappedJob(TerminalTestCase):
    """In an interactive sh with job control, in tmux: the wrapper started, "1" typed at the menu, Ctrl+Z, bg (the
    game stops the whole job again, for its terminal), jobs (listed Stopped), fg (the screen and the line are back,
    typing goes on), then a whole game to its end, the wrapper's own end, and the shell's modes as they were."""

    def play_wrapped(self, command, after, then=None):
        terminal, shell, before = self.in_interactive_shell(command)
        q = shlex.quote
        game = the_game(shell)
        job = [p for p in descendants(shell) if p != game]
        self.addCleanup(lambda: [os.kill(p, signal.SIGKILL) for p in [game, *job] if process_state(p)])
        terminal.type("1")
        terminal.wait_for_screen(answered(menu(), "1"), cursor=(3, 8))

        terminal.press("C-z")
        terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "$" and s.cursor[0] == 2, "the shell's prompt after Ctrl+Z")
        terminal.answer("bg")
        poll(lambda: all_stopped([game, *job]), bool,
             "the game to stop the whole job again (game first, then the wrapper)")
        terminal.answer("jobs")
        terminal.wait_for(lambda s: "$ jobs" in s.rows and "Stopped" in "".join(s.rows[s.rows.index("$ jobs"):]),
                          "jobs listing the job Stopped")

        terminal.answer("fg")
        terminal.wait_for_screen(answered(menu(), "1"), cursor=(3, 8), what="the game's screen again, the line too")
        terminal.press("BSpace")
        scenarios.play(scenarios.TmuxKeys(terminal), scenarios.winning(), last_screen=False)
        if then is not None:
            terminal.wait_for(lambda s: s.rows[s.cursor[1]] == "$", "the prompt after the job")
            terminal.answer(then)
        terminal.wait_for(lambda s: after in s.rows and s.rows[s.cursor[1]] == "$", f"{after!r}, then the prompt")
        terminal.answer(f"stty -g > {q(terminal.path('after'))}")
        self.assertEqual(wait_for_file(terminal.path("after")).strip(), before, "the shell's modes after the job")
        state = terminal.state()
        won = state.rows.index(HUNT_WON[-2])
        self.assertEqual(state.rows[won + 1], "? N", state.dump())

    def test_a_shell_command_around_the_game(self):
        self.play_wrapped(f"sh -c '{shlex.quote(binary())}; echo DONE $?'", "DONE 0")

    def test_make_run(self):
        # The README's first command, with the tested game named, so that make builds nothing. (A shell goes on
        # with a list's next command when a job of it stops: the status is asked for after the job.)
        game = shlex.quote(binary())
        # A make above the tests (make test) passes its flags down through the environment: none reach this one.
        make = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make"
        self.play_wrapped(f"{make} -C {shlex.quote(ROOT)} --no-print-directory run GAME_BINARY={game}", "MADE 0",
                          then="echo MADE $?")


class WrappedJobOnTheKeyboardProtocol(TerminalTestCase):
    """On a terminal with the kitty protocol the tty sends no signal for Ctrl+C or Ctrl+Z: the game sends it to its
    whole process group, as the tty would, so the wrapper ends by it or stops with it."""

    def test_ctrl_c_ends_the_wrapper_by_the_signal(self):
        terminal = PtyTerminal(answers=KITTY, command=["sh", "-c", f"{shlex.quote(binary())}; echo AFTER"])
        self.addCleanup(terminal.close)
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.wait_for(lambda t: t.screen.kitty_flags() != 0, "the keyboard flags pushed")
        terminal.send(CTRL_C)
        self.assertEqual(terminal.wait_exit(), -signal.SIGINT, terminal.dump())
        self.assertNotIn("AFTER", "\n".join(terminal.screen.rows()), terminal.dump())
        self.assertEqual(terminal.screen.kitty_stack, [], terminal.dump())
        self.assertEqual(terminal.modes(), terminal.initial_modes)

    def test_ctrl_z_stops_the_job_and_fg_brings_it_back(self):
        terminal = PtyTerminal(answers=KITTY, command=["env", "PS1=$ ", "ENV=", "sh", "-i"])
        self.addCleanup(terminal.close)
        terminal.wait_for(lambda t: "$" in t.screen.rows(), "the shell's prompt")
        terminal.send(f"sh -c '{shlex.quote(binary())}; echo DONE $?'\r".encode())
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()))
        terminal.wait_for(lambda t: t.screen.kitty_flags() != 0, "the keyboard flags pushed")
        game = the_game(terminal.process.pid)
        job = [p for p in descendants(terminal.process.pid) if p != game]
        self.addCleanup(lambda: [os.kill(p, signal.SIGKILL) for p in [game, *job] if process_state(p)])

        terminal.send(CTRL_Z)
        poll(lambda: all_stopped([game, *job]), bool, "the whole job stopped")
        terminal.wait_for(lambda t: t.screen.kitty_stack == [] and t.screen.rows()[t.screen.y].startswith("$"),
                          "the shell's prompt, the keyboard flags popped")
        self.assertEqual(terminal.modes(), terminal.initial_modes, "the shell's modes while the job is stopped")
        terminal.send(b"jobs\r")
        terminal.wait_for(lambda t: any("Stopped" in row for row in t.screen.rows()), "jobs listing the job Stopped")
        terminal.send(b"fg\r")
        terminal.wait_for(lambda t: t.screen.kitty_flags() != 0, "the keyboard flags pushed again")
        terminal.wait_for_screen(menu(), cursor=prompt_cursor(menu()), what="the game's screen again")
        for step in scenarios.winning()["steps"]:
            if "answer" in step:
                terminal.send(kitty_text(step["answer"]) + ENTER + kitty_key(13, event=3))
        terminal.wait_for(lambda t: "DONE 0" in t.screen.rows(), "the wrapper's DONE after the game, with its status")
        self.assertEqual(terminal.screen.kitty_stack, [], terminal.dump())
