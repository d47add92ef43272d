"""A small terminal emulator of the program's output: the cells, their attributes, the cursor and the keyboard-protocol
flag stack its bytes make, with every byte or sequence noted that the terminal layer should never send (anything
outside tests/terminal_sequences.def, the list the C++ test emulator takes too); the end-to-end tests and the
benchmarks both read the screen through it. What another program may leave behind (a scroll region, colours, origin,
insert and no-wrap modes, the DEC line-drawing set, a shift out) comes in through feed_foreign."""

import codecs
import os
import re

CSI = b"\x1b["

# The list of sequences the terminal layer sends, shared with the C++ test emulator.
SEQUENCE_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "terminal_sequences.def")

# The control bytes a form may name.
CONTROL_NAMES = {"CR": 0x0D, "LF": 0x0A, "BS": 0x08, "BEL": 0x07, "SI": 0x0F}

# The DEC special graphics (line-drawing) set: what the bytes 0x60 to 0x7E show while it is in use.
DEC_GRAPHICS = "\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b\u2518\u2510\u250c\u2514\u253c" \
               "\u23ba\u23bb\u2500\u23bc\u23bd\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7"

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
        self.esc = words[0] == "ESC" and len(words) >= 2
        self.intermediates = "".join(words[1:-1]) if self.esc else ""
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
        elif self.esc:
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
        self.attributes = [[0] * width for _ in range(height)]  # per cell: the SGR code written with, 0 normal
        # The state the writer relies on, and what another program may have left instead.
        self.scroll_top = 0
        self.scroll_bottom = height - 1
        self.attribute = 0
        self.origin_mode = False
        self.insert_mode = False
        self.autowrap = True
        self.g0_graphics = False
        self.shifted_out = False
        self._foreign = False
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

    def in_writers_state(self):
        """The terminal is in the state the writer relies on."""
        return (self.scroll_top, self.scroll_bottom, self.attribute, self.origin_mode, self.insert_mode,
                self.autowrap, self.g0_graphics, self.shifted_out) == (0, self.height - 1, 0, False, False, True,
                                                                       False, False)

    def cells_with_attributes(self):
        """How many cells show an attribute other than normal."""
        return sum(1 for row in self.attributes for code in row if code)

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

    def feed_foreign(self, data):
        """Bytes of another program: also the scroll regions, SGR codes, modes and character sets that the layer
        never sends (CSI t;b r, CSI n m, CSI ? 6 h, CSI 4 h, CSI ? 7 l, ESC ( 0, SO), none of them a violation."""
        self._foreign = True
        try:
            self.feed(data)
        finally:
            self._foreign = False

    def _violation(self, what):
        """Notes a byte or sequence the terminal layer must never send."""
        self.violations.append(f"at byte {self._offset}: {what}")

    def _byte(self, b, reply):
        """Takes one byte: text, a control byte, or part of a sequence or UTF-8 character."""
        if self._state == "esc":
            if b == 0x5B:
                self._state = "csi"
                self._sequence = bytearray(CSI)
            elif 0x20 <= b <= 0x2F:
                self._state = "esc-intermediate"
                self._sequence = bytearray([0x1B, b])
            else:
                self._violation(f"ESC followed by {b:#04x}")
                self._state = "ground"
            return
        if self._state == "esc-intermediate":
            self._sequence.append(b)
            if not 0x20 <= b <= 0x2F:
                self._state = "ground"
                self._escape(bytes(self._sequence))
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
            if self._foreign and b == 0x0E:
                self.shifted_out = True
            elif effect is None or b not in CONTROLS_SENT:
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
        if (self.shifted_out or self.g0_graphics) and 0x60 <= code_point <= 0x7E:
            code_point = ord(DEC_GRAPHICS[code_point - 0x60])
        if self.insert_mode:
            self.cells[self.y].insert(self.x, " ")
            self.cells[self.y].pop()
            self.attributes[self.y].insert(self.x, 0)
            self.attributes[self.y].pop()
        self.cells[self.y][self.x] = chr(code_point)
        self.attributes[self.y][self.x] = self.attribute
        if self.x == self.width - 1:
            self.pending_wrap = self.autowrap
        else:
            self.x += 1

    def _line_feed(self):
        """One row down; on the scroll region's bottom row the region scrolls up instead."""
        self.pending_wrap = False
        if self.y != self.scroll_bottom:
            self.y = min(self.y + 1, self.height - 1)
            return
        self.cells.pop(self.scroll_top)
        self.cells.insert(self.scroll_bottom, [" "] * self.width)
        self.attributes.pop(self.scroll_top)
        self.attributes.insert(self.scroll_bottom, [self.attribute] * self.width)
        if self.scroll_top == 0:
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
        if effect is None and self._foreign and self._foreign_csi(marker + params, final):
            return
        if effect is None:
            self._violation(f"sequence {sequence!r}")
            return
        numbers = [int(n) if n else 0 for n in params.split(";")] if params else []
        query = effect(self, numbers)
        if query is not None and reply is not None:
            reply(query, sequence)

    def _escape(self, sequence):
        """Acts on a complete escape sequence other than CSI, or notes it when it is none of the list's."""
        self.sequences.append(sequence)
        intermediates, final = sequence[1:-1].decode("latin-1"), chr(sequence[-1])
        if self._foreign and (intermediates, final) == ("(", "0"):
            self.g0_graphics = True
            return
        form = next((f for f in SEQUENCES if f.esc and (f.intermediates, f.final) == (intermediates, final)), None)
        effect = SEQUENCE_EFFECTS.get(form.name) if form is not None else None
        if effect is None:
            self._violation(f"sequence {sequence!r}")
            return
        effect(self, [])

    def _foreign_csi(self, params, final):
        """What the layer never sends but another program may; False when this emulator does not know it."""
        numbers = [int(n) if n.isdigit() else 0 for n in params.lstrip("?").split(";")] if params else []
        if final == "r":
            self._set_scroll_region(_number(numbers, 0, 1), _number(numbers, 1, self.height))
        elif final == "m":
            self.attribute = numbers[0] if numbers else 0
        elif (params, final) == ("?6", "h"):
            self.origin_mode = True
            self._home()
        elif (params, final) == ("4", "h"):
            self.insert_mode = True
        elif (params, final) == ("?7", "l"):
            self.autowrap = False
        else:
            return False
        return True

    def _home(self):
        self._cursor_position([])

    def _set_scroll_region(self, top, bottom):
        if top < bottom <= self.height:
            self.scroll_top, self.scroll_bottom = top - 1, bottom - 1
            self._home()

    # --- The effects of the list's control sequences: each takes the numbers and names the query it asks, if any ---

    def _cursor_position(self, numbers):
        """In origin mode rows count from the scroll region's top and stay within it."""
        self.pending_wrap = False
        top, bottom = (self.scroll_top, self.scroll_bottom) if self.origin_mode else (0, self.height - 1)
        self.y = min(top + _number(numbers, 0, 1) - 1, bottom)
        self.x = min(_number(numbers, 1, 1), self.width) - 1

    def _cursor_forward(self, numbers):
        self.pending_wrap = False
        self.x = min(self.width - 1, self.x + _number(numbers, 0, 1))

    def _cursor_back(self, numbers):
        self.pending_wrap = False
        self.x = max(0, self.x - _number(numbers, 0, 1))

    def _erase_line_right(self, numbers):
        """Erased cells take the attribute in force, as with xterm's background colour erase."""
        for i in range(self.x, self.width):
            self.cells[self.y][i] = " "
            self.attributes[self.y][i] = self.attribute

    def _erase_whole_line(self, numbers):
        self.cells[self.y] = [" "] * self.width
        self.attributes[self.y] = [self.attribute] * self.width

    def _erase_screen_below(self, numbers):
        self._erase_line_right(numbers)
        for row in range(self.y + 1, self.height):
            self.cells[row] = [" "] * self.width
            self.attributes[row] = [self.attribute] * self.width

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

    def _shift_in(self):
        self.shifted_out = False

    def _designate_ascii(self, numbers):
        self.g0_graphics = False

    def _attributes_normal(self, numbers):
        self.attribute = 0

    def _insert_mode_off(self, numbers):
        self.insert_mode = False

    def _autowrap_on(self, numbers):
        self.autowrap = True

    def _origin_mode_off(self, numbers):
        self.origin_mode = False
        self._home()

    def _scroll_region_whole(self, numbers):
        self._set_scroll_region(1, self.height)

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
    "designate_ascii": Screen._designate_ascii,
    "attributes_normal": Screen._attributes_normal,
    "insert_mode_off": Screen._insert_mode_off,
    "autowrap_on": Screen._autowrap_on,
    "origin_mode_off": Screen._origin_mode_off,
    "scroll_region_whole": Screen._scroll_region_whole,
}

CONTROL_EFFECTS = {
    0x0D: Screen._carriage_return,
    0x0A: Screen._line_feed,
    0x08: Screen._backspace,
    0x07: Screen._bell,
    0x0F: Screen._shift_in,
}


def rows_without_effect():
    """The rows of the list this emulator cannot act on, as "name (form)"."""
    missing = []
    for form in SEQUENCES:
        known = form.name in SEQUENCE_EFFECTS if form.csi or form.esc else not form.unknown_controls
        known = known and all(byte in CONTROL_EFFECTS for byte in form.controls)
        if not known:
            missing.append(f"{form.name} ({form.form})")
    return missing


def effects_without_row():
    """The effects this emulator has for sequences or control bytes that no row of the list names any more."""
    names = {form.name for form in SEQUENCES if form.csi or form.esc}
    stale = [name for name in SEQUENCE_EFFECTS if name not in names]
    stale += [f"control byte {byte:#04x}" for byte in CONTROL_EFFECTS if byte not in CONTROLS_SENT]
    return stale
