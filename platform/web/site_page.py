#!/usr/bin/env python3
"""Writes the site's index.html from the page's source with the named scripts and stylesheets in it: each
<script src="NAME"></script> becomes a script element holding the file, each <link rel="stylesheet" href="NAME"> a
style element. Each script's SHA-256 joins the script-src of the page's
Content-Security-Policy, so that the policy allows those scripts and no other inline script. One response in place
of several: the page's own scripts and styles arrive with it, without a round trip each.

    site_page.py SOURCE OUTPUT FOLDER NAME...     (the files NAME are read from FOLDER)
"""
import base64
import hashlib
import re
import sys


def fail(message):
    sys.stderr.write(f"site_page.py: {message}\n")
    sys.exit(1)


def inline(page, folder, name):
    """The page with the file in it, and the script's CSP source (None for a stylesheet)."""
    with open(f"{folder}/{name}", encoding="utf-8", newline="") as source:
        text = source.read()
    quoted = re.escape(name)
    if name.endswith(".css"):
        if re.search(r"</style", text, re.IGNORECASE):
            fail(f"{name} holds </style")
        page, found = re.subn(rf'<link rel="stylesheet" href="{quoted}">', lambda _: f"<style>\n{text}</style>", page)
        source = None
    else:
        # Inside a script element the parser ends the script at "</script" and treats "<!--" and "<script" apart.
        if re.search(r"</script|<!--|<script", text, re.IGNORECASE):
            fail(f"{name} holds </script, <!-- or <script")
        page, found = re.subn(rf'<script src="{quoted}"></script>', lambda _: f"<script>\n{text}</script>", page)
        digest = base64.b64encode(hashlib.sha256(f"\n{text}".encode("utf-8")).digest()).decode("ascii")
        source = f"'sha256-{digest}'"
    if found != 1:
        fail(f"the page names {name} {found} times")
    return page, source


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    source_file, output, folder, names = argv[1], argv[2], argv[3], argv[4:]
    with open(source_file, encoding="utf-8", newline="") as source:
        page = source.read()
    sources = []
    for name in names:
        page, source = inline(page, folder, name)
        if source:
            sources.append(source)
    page, found = re.subn(r"(script-src 'self' 'wasm-unsafe-eval')", lambda match: " ".join([match.group(1), *sources]),
                          page)
    if found != 1:
        fail("the page's policy has no script-src 'self' 'wasm-unsafe-eval'")
    with open(output, "w", encoding="utf-8", newline="") as out:
        out.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
