"""A small terminal emulator of the program's output: the cells, the cursor and the keyboard-protocol flag stack its
bytes make, with every byte or sequence noted that the terminal layer should never send (anything outside
tests/terminal_sequences.def, the list the C++ test emulator takes too); the end-to-end tests and the benchmarks both
read the screen through it."""

import codecs
import os
import re

CSI = b"\x1b["

# The list of sequences the terminal layer sends, shared with the C++ test emulator.
SEQUENCE_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "terminal_sequences.def")

# The control bytes a form may name.
CONTROL_NAMES = {"CR": 0x0D, "LF": 0x0A, "BS": 0x08, "BEL": 0x07}

_ROW = re.compile(r'SEQUENCE\((\w+), "([^"]*)", "((?:[^"\\]|\\.)*)"(?:, (.*))?\)$')


class SequenceForm:
    """One row of the list: the emit_ function's name, its form taken apart, and its example bytes."""

    def __init__(self, name, form, example, arguments):
        self.name = name
        self.form = form
        self.example = example
        self.arguments = arguments
        words = form.split()
        self.csi = words[0] == "CSI"
        self.marker = ""
        self.parameters = []
        self.final = ""
        self.controls = []          # the control bytes of a control row
        self.unknown_controls = []  # control names this emulator does not know
        if self.csi:
            parameters = words[1] if len(words) == 3 else ""
            if parameters[:1] in ("?", ">", "<"):
                self.marker, parameters = parameters[0], parameters[1:]
            self.parameters = parameters.split(";") if parameters else []
            self.final = words[-1]
        else:
            for word in words:
                if word in CONTROL_NAMES:
                    self.controls.append(CONTROL_NAMES[word])
                else:
                    self.unknown_controls.append(word)

    def matches(self, marker, parameters, final):
        """The received sequence fits the form: no more fields, each "n" all digits, the rest exact."""
        if not self.csi or marker != self.marker or final != self.final:
            return False
        fields = parameters.split(";") if parameters else []
        if len(fields) > len(self.parameters):
            return False
        for i, token in enumerate(self.parameters):
            if i >= len(fields):
                if token != "n":
                    return False
            elif token == "n":
                if not re.fullmatch(r"[0-9]*", fields[i]):
                    return False
            elif fields[i] != token:
                return False
        return True


def read_sequence_list(path=SEQUENCE_LIST):
    """The rows of the list, in order."""
    rows = []
    with open(path, encoding="ascii") as lines:
        for line in lines:
            line = line.strip()
            if not line.startswith("SEQUENCE("):
                continue
            match = _ROW.match(line)
            if match is None:
                raise ValueError(f"{path}: a row not in the list's shape: {line}")
            name, form, example, arguments = match.groups()
            rows.append(SequenceForm(name, form, codecs.escape_decode(example)[0], arguments or ""))
    return rows


SEQUENCES = read_sequence_list()
CONTROLS_SENT = {byte for form in SEQUENCES for byte in form.controls}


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
        elif b < 0x20 or b == 0x7F:
            effect = CONTROL_EFFECTS.get(b)
            if effect is None or b not in CONTROLS_SENT:
                self._violation(f"control byte {b:#04x}")
            else:
                effect(self)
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

    def _carriage_return(self):
        self.x = 0
        self.pending_wrap = False

    def _backspace(self):
        self.x = max(0, self.x - 1)
        self.pending_wrap = False

    def _bell(self):
        self.bells += 1

    def _csi(self, sequence, reply):
        """Acts on a complete control sequence, or notes it when it is none of the list's."""
        self.sequences.append(sequence)
        text = sequence[2:].decode("latin-1")
        marker = text[0] if text[:1] in ("?", ">", "<", "=") else ""
        params, final = text[len(marker):-1], text[-1]
        form = next((f for f in SEQUENCES if f.matches(marker, params, final)), None)
        effect = SEQUENCE_EFFECTS.get(form.name) if form is not None else None
        if effect is None:
            self._violation(f"sequence {sequence!r}")
            return
        numbers = [int(n) if n else 0 for n in params.split(";")] if params else []
        query = effect(self, numbers)
        if query is not None and reply is not None:
            reply(query, sequence)

    # --- The effects of the list's control sequences: each takes the numbers and names the query it asks, if any ---

    def _cursor_position(self, numbers):
        self.pending_wrap = False
        self.y = min(_number(numbers, 0, 1), self.height) - 1
        self.x = min(_number(numbers, 1, 1), self.width) - 1

    def _cursor_forward(self, numbers):
        self.pending_wrap = False
        self.x = min(self.width - 1, self.x + _number(numbers, 0, 1))

    def _cursor_back(self, numbers):
        self.pending_wrap = False
        self.x = max(0, self.x - _number(numbers, 0, 1))

    def _erase_line_right(self, numbers):
        for i in range(self.x, self.width):
            self.cells[self.y][i] = " "

    def _erase_whole_line(self, numbers):
        self.cells[self.y] = [" "] * self.width

    def _erase_screen_below(self, numbers):
        self._erase_line_right(numbers)
        for row in range(self.y + 1, self.height):
            self.cells[row] = [" "] * self.width

    def _cursor_hide(self, numbers):
        self.cursor_visible = False

    def _cursor_show(self, numbers):
        self.cursor_visible = True

    def _keyboard_flags_query(self, numbers):
        return "flags"

    def _device_attributes_query(self, numbers):
        return "attributes"

    def _keyboard_flags_push(self, numbers):
        self.kitty_stack.append(_number(numbers, 0, 0))
        return "push-pop"

    def _keyboard_flags_pop(self, numbers):
        for _ in range(_number(numbers, 0, 1)):
            if self.kitty_stack:
                self.kitty_stack.pop()
        return "push-pop"


def _number(numbers, i, default):
    """Parameter i, or the default when it is 0 or left out."""
    return numbers[i] if len(numbers) > i and numbers[i] else default


# What the emulator does for each row of the list, by the row's name; control bytes act one by one.
SEQUENCE_EFFECTS = {
    "cursor_position": Screen._cursor_position,
    "cursor_forward": Screen._cursor_forward,
    "cursor_back": Screen._cursor_back,
    "erase_line_right": Screen._erase_line_right,
    "erase_whole_line": Screen._erase_whole_line,
    "erase_screen_below": Screen._erase_screen_below,
    "cursor_hide": Screen._cursor_hide,
    "cursor_show": Screen._cursor_show,
    "keyboard_flags_query": Screen._keyboard_flags_query,
    "device_attributes_query": Screen._device_attributes_query,
    "keyboard_flags_push": Screen._keyboard_flags_push,
    "keyboard_flags_pop": Screen._keyboard_flags_pop,
}

CONTROL_EFFECTS = {
    0x0D: Screen._carriage_return,
    0x0A: Screen._line_feed,
    0x08: Screen._backspace,
    0x07: Screen._bell,
}


def rows_without_effect():
    """The rows of the list this emulator cannot act on, as "name (form)"."""
    missing = []
    for form in SEQUENCES:
        known = form.name in SEQUENCE_EFFECTS if form.csi else not form.unknown_controls
        known = known and all(byte in CONTROL_EFFECTS for byte in form.controls)
        if not known:
            missing.append(f"{form.name} ({form.form})")
    return missing


def effects_without_row():
    """The effects this emulator has for sequences or control bytes that no row of the list names any more."""
    names = {form.name for form in SEQUENCES if form.csi}
    stale = [name for name in SEQUENCE_EFFECTS if name not in names]
    stale += [f"control byte {byte:#04x}" for byte in CONTROL_EFFECTS if byte not in CONTROLS_SENT]
    return stale
