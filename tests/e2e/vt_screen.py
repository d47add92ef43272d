"""A small terminal emulator of the program's output: the cells, the cursor and the keyboard-protocol flag stack its
bytes make, with every byte or sequence noted that the terminal layer should never send; the end-to-end tests and the
benchmarks both read the screen through it."""

import re

CSI = b"\x1b["

# Every control sequence the terminal layer may send, as (private marker, parameter pattern, final byte).
ALLOWED_SEQUENCES = [
    ("", r"(\d*)(;\d*)?", "H"),   # cursor position
    ("", r"\d*", "C"),            # cursor forward
    ("", r"\d*", "D"),            # cursor back
    ("", r"[012]?", "K"),         # erase in line
    ("", r"[012]?", "J"),         # erase in display
    ("?", r"25", "l"),            # hide the cursor
    ("?", r"25", "h"),            # show the cursor
    ("?", r"", "u"),              # keyboard-protocol flags query
    (">", r"\d+", "u"),           # push keyboard-protocol flags
    ("<", r"\d*", "u"),           # pop keyboard-protocol flags
    ("", r"0?", "c"),             # device attributes query
    ("", r"6", "n"),              # cursor position query
]


class Screen:
    """The cells a terminal shows for what the program wrote, with the cursor, the keyboard-protocol flag stack and
    every byte or sequence that the terminal layer should never send."""

    def __init__(self, width=80, height=25, utf8=True):
        self.width = width
        self.height = height
        self.utf8 = utf8
        self.cells = [[" "] * width for _ in range(height)]
        self.x = 0
        self.y = 0
        self.pending_wrap = False
        self.cursor_visible = True
        self.bells = 0
        self.scrolled = 0
        self.kitty_stack = []
        self.sequences = []       # every control sequence met, in order, as bytes
        self.violations = []
        self._state = "ground"
        self._sequence = bytearray()
        self._utf8_left = 0
        self._utf8_value = 0
        self._offset = 0

    # --- What the screen shows ---

    def rows(self):
        """The rows as text, trailing blanks dropped (a no-break space stays)."""
        return ["".join(row).rstrip(" ") for row in self.cells]

    def text(self, row):
        """One row as text, trailing blanks dropped."""
        return "".join(self.cells[row]).rstrip(" ")

    def cursor(self):
        """The cursor as (x, y), both from 0."""
        return (self.x, self.y)

    def kitty_flags(self):
        """The keyboard-protocol flags in force: the top of the stack, 0 when it is empty."""
        return self.kitty_stack[-1] if self.kitty_stack else 0

    def dump(self):
        """The cells, the cursor and the flag stack, for failure messages."""
        lines = [f"{i:3} |{''.join(row)}|" for i, row in enumerate(self.cells)]
        lines.append(f"cursor (x, y) = {self.cursor()}, visible = {self.cursor_visible}, "
                     f"keyboard flags = {self.kitty_stack}")
        return "\n".join(lines)

    # --- Taking the program's bytes ---

    def feed(self, data, reply=None):
        """Acts on the bytes; reply(kind, sequence), if given, is called for each query so that the terminal can
        answer."""
        for byte in data:
            self._byte(byte, reply)
            self._offset += 1

    def _violation(self, what):
        """Notes a byte or sequence the terminal layer must never send."""
        self.violations.append(f"at byte {self._offset}: {what}")

    def _byte(self, b, reply):
        """Takes one byte: text, a control byte, or part of a sequence or UTF-8 character."""
        if self._state == "esc":
            if b == 0x5B:
                self._state = "csi"
                self._sequence = bytearray(CSI)
            else:
                self._violation(f"ESC followed by {b:#04x}")
                self._state = "ground"
            return
        if self._state == "csi":
            self._sequence.append(b)
            if 0x40 <= b <= 0x7E:
                self._state = "ground"
                self._csi(bytes(self._sequence), reply)
            elif not 0x20 <= b <= 0x3F:
                self._violation(f"byte {b:#04x} inside {bytes(self._sequence)!r}")
                self._state = "ground"
            return
        if self._utf8_left:
            if 0x80 <= b <= 0xBF:
                self._utf8_value = (self._utf8_value << 6) | (b & 0x3F)
                self._utf8_left -= 1
                if self._utf8_left == 0:
                    self._character(self._utf8_value)
                return
            self._violation(f"UTF-8 character cut short by {b:#04x}")
            self._utf8_left = 0
        if b == 0x1B:
            self._state = "esc"
        elif b == 0x0D:
            self.x = 0
            self.pending_wrap = False
        elif b == 0x0A:
            self._line_feed()
        elif b == 0x08:
            self.x = max(0, self.x - 1)
            self.pending_wrap = False
        elif b == 0x07:
            self.bells += 1
        elif b < 0x20 or b == 0x7F:
            self._violation(f"control byte {b:#04x}")
        elif b < 0x80:
            self._character(b)
        elif not self.utf8:
            self._violation(f"byte {b:#04x} to a terminal that does not take UTF-8")
        elif 0xC2 <= b <= 0xDF:
            self._utf8_left, self._utf8_value = 1, b & 0x1F
        elif 0xE0 <= b <= 0xEF:
            self._utf8_left, self._utf8_value = 2, b & 0x0F
        elif 0xF0 <= b <= 0xF4:
            self._utf8_left, self._utf8_value = 3, b & 0x07
        else:
            self._violation(f"byte {b:#04x} that starts no UTF-8 character")

    def _character(self, code_point):
        """Shows a character at the cursor, wrapping first when a wrap is pending."""
        if 0x80 <= code_point <= 0x9F:
            self._violation(f"C1 control U+{code_point:04X}")
            return
        if self.pending_wrap:
            self.x = 0
            self._line_feed()
        self.cells[self.y][self.x] = chr(code_point)
        if self.x == self.width - 1:
            self.pending_wrap = True
        else:
            self.x += 1

    def _line_feed(self):
        """One row down, scrolling the screen up on the bottom row."""
        self.pending_wrap = False
        if self.y < self.height - 1:
            self.y += 1
            return
        self.cells.pop(0)
        self.cells.append([" "] * self.width)
        self.scrolled += 1

    def _csi(self, sequence, reply):
        """Acts on a complete control sequence, or notes it when the layer may not send it."""
        self.sequences.append(sequence)
        text = sequence[2:].decode("latin-1")
        marker = text[0] if text[:1] in ("?", ">", "<", "=") else ""
        params, final = text[len(marker):-1], text[-1]
        if not any(marker == m and final == f and re.fullmatch(p, params) for m, p, f in ALLOWED_SEQUENCES):
            self._violation(f"sequence {sequence!r}")
            return
        numbers = [int(n) if n else 0 for n in params.split(";")] if params else []
        query = None

        def number(i, default):
            return numbers[i] if len(numbers) > i and numbers[i] else default

        if final in "HCD":
            self.pending_wrap = False
            if final == "H":
                self.y = min(number(0, 1), self.height) - 1
                self.x = min(number(1, 1), self.width) - 1
            elif final == "C":
                self.x = min(self.width - 1, self.x + number(0, 1))
            else:
                self.x = max(0, self.x - number(0, 1))
        elif final == "K":
            mode = number(0, 0)
            row = self.cells[self.y]
            start, end = {0: (self.x, self.width), 1: (0, self.x + 1), 2: (0, self.width)}[mode]
            for i in range(start, end):
                row[i] = " "
        elif final == "J":
            mode = number(0, 0)
            cells = [(r, c) for r in range(self.height) for c in range(self.width)]
            here = self.y * self.width + self.x
            chosen = {0: cells[here:], 1: cells[:here + 1], 2: cells}[mode]
            for r, c in chosen:
                self.cells[r][c] = " "
        elif final in "lh":
            self.cursor_visible = final == "h"
        elif final == "u":
            if marker == ">":
                self.kitty_stack.append(number(0, 0))
            elif marker == "<":
                for _ in range(number(0, 1)):
                    if self.kitty_stack:
                        self.kitty_stack.pop()
            query = "flags" if marker == "?" else "push-pop"
        elif final == "c":
            query = "attributes"
        elif final == "n":
            query = "position"
        if query is not None and reply is not None:
            reply(query, sequence)
