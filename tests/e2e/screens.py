"""The game's screens as rows of text, and their byte form when standard output is redirected.

A screen is a list of rows from the top of a cleared screen; a screen that waits for an answer ends with the
prompt row PROMPT, behind which the cursor stands (or the typed answer follows)."""

PROMPT = "? "

# Item number, name and price as the supply cave lists them.
ITEMS = {
    1: ("SPEAR", "4"),
    2: ("DIGGING STICK", "2"),
    3: ("FIRE-MAKING STONES", "3"),
    4: ("KNIFE", "3"),
    5: ("MAMMOTH HIDE", "3"),
    6: ("EXTRA FOOD", "2"),
}
SPEAR, DIGGING_STICK, STONES, KNIFE = 1, 2, 3, 4


def holdings(held=()):
    """The holdings block: an empty row, YOU HAVE:, the items held in item-number order or NOTHING, an empty row."""
    items = [ITEMS[n][0] for n in sorted(set(held))] or ["NOTHING"]
    return ["", "YOU HAVE:", *items, ""]


def menu(held=()):
    return [*holdings(held), "PICK ONE:", "1) GO TO SUPPLY CAVE", "2) GO ON MAMMOTH HUNT", "3) START OVER", PROMPT]


def number(value):
    """A whole number as the game prints it: a blank in front unless negative."""
    return str(value) if value < 0 else f" {value}"


def cave(shells=12, held=()):
    return [
        "WELCOME TO THE HUNT SUPPLY CAVE.",
        f"YOU HAVE {number(shells)} SEASHELLS TO TRADE",
        "",
        *holdings(held),
        *[f"{number(n)}) {name} {price} SHELLS" for n, (name, price) in ITEMS.items()],
        " 7) LEAVE SUPPLY CAVE",
        "",
        "CHOOSE ITEM",
        PROMPT,
    ]


def not_enough(shells, held, answer):
    """The cave after an item it cannot sell was chosen: the answer row, the message and the pause."""
    return [*answered(cave(shells, held), answer), "NOT ENOUGH SHELLS", PROMPT]


# Hunt screens met early in a run (the draws are the same in every run): the first hunt, a second one without the
# spear, and a second one with spear, knife and fire-making stones.
HUNT_NOT_CLOSE = ["", "YOU FIND A MAMMOTH HERD.", "YOU CAN'T GET CLOSE. RETURN HOME", PROMPT]
HUNT_NO_SPEAR = ["", "YOU FIND A MAMMOTH HERD.", "YOU HAVE NO SPEAR. RETURN HOME", PROMPT]
HUNT_WON = [
    "",
    "YOU FIND A MAMMOTH HERD.",
    "YOU KILL A MAMMOTH!",
    "YOU CUT IT UP AND HEAD HOME",
    "BUT IT STARTS TO SNOW",
    "YOU MAKE A FIRE AND STAY WARM.",
    "YOU ARE A MASTER HUNTER!!",
    "PLAY AGAIN? Y/N",
    PROMPT,
]


def answered(screen, answer):
    """The screen with the answer typed behind its last prompt."""
    return [*screen[:-1], PROMPT + answer]


def prompt_cursor(screen):
    """The cursor (x, y) right behind the prompt of a screen drawn from the top row."""
    return (len(PROMPT), len(screen) - 1)


def stream(*screens):
    """What the screens write to a redirected standard output: every row but the prompt rows, each ending in CR LF."""
    out = b""
    for screen in screens:
        for row in screen:
            if not row.startswith(PROMPT):
                out += row.encode("ascii") + b"\r\n"
    return out
