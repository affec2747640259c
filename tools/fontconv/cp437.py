"""Code page 437 to Unicode, as the console shows it.

Codes 1-31 and 127 are the graphic symbols the console draws for them, not
control characters. Codes 0 and 255 are blank (255 is the no-break space).
"""

_LOW_GRAPHICS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def _build():
    table = []
    for code in range(256):
        if code == 0:
            table.append(None)
        elif code < 32:
            table.append(_LOW_GRAPHICS[code - 1])
        elif code == 127:
            table.append("⌂")
        elif code == 255:
            table.append(None)
        else:
            # The standard codec covers printable ASCII and 128-254 exactly.
            table.append(bytes([code]).decode("cp437"))
    return table


# CP437[code] is the Unicode character shown for `code`, or None for blank.
CP437 = _build()
assert len(_LOW_GRAPHICS) == 31
