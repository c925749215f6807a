#!/usr/bin/env python3
"""Writes an ICU mapping file (.ucm) for a JIS X 0213 character set from
Python's own codec of it, so that ICU's makeconv can compile a converter
that ICU itself does not ship.

    make_ucm.py CODEC CONVERTER-NAME OUTPUT.ucm

CODEC is euc_jis_2004 or shift_jis_2004. Every byte sequence the codec
decodes and encodes back to the same bytes becomes a round trip (|0). A
sequence it decodes but writes otherwise is left out. Python's EUC codec
also reads and writes JIS X 0212 in the 8F cells where JIS X 0213's second
plane has nothing; those are not JIS X 0213 and stay undefined: an 8F cell
is kept only when Python's Shift_JIS-2004, which has no such extension,
writes its character too. Every code
point the codec encodes to bytes that read back as something else becomes
a writing only (|1), which the engine's strict converters never use. Cells
that read as two code points (a kana or letter with a combining mark) become
ICU's multi-code-point mappings. The byte structure (<icu:state>) is the
one the decoded sequences share: a structurally whole sequence the codec
does not decode is unassigned, anything else is illegal. Two-byte cells
may hold characters beyond U+FFFF (JIS X 0213's rarer kanji).
"""

import sys

LAYOUTS = {
    # lead bytes and what follows them: "2" a second byte of the common
    # trail set, "8E" and "8F" EUC's single shifts.
    "euc_jis_2004": "euc",
    "shift_jis_2004": "sjis",
}


def decodes(codec, data):
    try:
        return data.decode(codec)
    except UnicodeDecodeError:
        return None


def sequences(codec, layout):
    """Every byte sequence that is one character: {bytes: text}."""
    found = {}
    singles = set()
    for b in range(256):
        text = decodes(codec, bytes([b]))
        if text is not None:
            found[bytes([b])] = text
            singles.add(b)
    for lead in range(256):
        if lead in singles:
            continue
        for trail in range(256):
            data = bytes([lead, trail])
            text = decodes(codec, data)
            if text is not None:
                found[data] = text
    if layout == "euc":
        for middle in range(256):
            for trail in range(256):
                data = bytes([0x8F, middle, trail])
                if decodes(codec, data[:2]) is None:
                    text = decodes(codec, data)
                    if text is not None:
                        found[data] = text
    return found


def ranges(values):
    values = sorted(values)
    out = []
    start = prev = None
    for v in values:
        if start is None:
            start = prev = v
        elif v == prev + 1:
            prev = v
        else:
            out.append((start, prev))
            start = prev = v
    if start is not None:
        out.append((start, prev))
    return out


def state_line(entries):
    """entries: {byte: suffix} with suffix "" (a final byte), ".p" (a final
    byte whose character may lie beyond U+FFFF) or ":N" (on to state N)."""
    parts = []
    by_suffix = {}
    for b, suffix in entries.items():
        by_suffix.setdefault(suffix, []).append(b)
    for suffix, values in by_suffix.items():
        for start, end in ranges(values):
            text = "%x" % start if start == end else "%x-%x" % (start, end)
            parts.append((start, text + suffix))
    return "<icu:state>                   " + ", ".join(text for _, text in sorted(parts))


def states(found, layout):
    singles = {s[0] for s in found if len(s) == 1}
    two = [s for s in found if len(s) == 2]
    state0 = {b: "" for b in singles}
    lines = []
    if layout == "sjis":
        leads = {s[0] for s in two}
        trails = {s[1] for s in two}
        for b in leads:
            state0[b] = ":1"
        lines = [state_line(state0), state_line({b: ".p" for b in trails})]
    else:
        leads = {s[0] for s in two if s[0] != 0x8E}
        trails = {s[1] for s in two if s[0] != 0x8E}
        kana = {s[1] for s in two if s[0] == 0x8E}
        middles = {s[1] for s in found if len(s) == 3}
        thirds = {s[2] for s in found if len(s) == 3}
        if not thirds <= trails:
            sys.exit("make_ucm: the third bytes of 8F are not second bytes of the two-byte cells")
        for b in leads:
            state0[b] = ":1"
        state0[0x8E] = ":2"
        state0[0x8F] = ":3"
        lines = [state_line(state0), state_line({b: ".p" for b in trails}), state_line({b: "" for b in kana}),
                 state_line({b: ":1" for b in middles})]
    return lines


def unicode_text(text):
    return "".join("<U%04X>" % ord(c) for c in text)


def byte_text(data):
    return "".join("\\x%02X" % b for b in data)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in LAYOUTS:
        sys.exit("usage: make_ucm.py {%s} CONVERTER-NAME OUTPUT.ucm" % ",".join(LAYOUTS))
    codec, name, output = sys.argv[1:]
    layout = LAYOUTS[codec]
    found = sequences(codec, layout)
    mappings = []
    round_trips = set()
    for data, text in found.items():
        if layout == "euc" and len(data) == 3:
            try:
                text.encode("shift_jis_2004")
            except UnicodeEncodeError:
                continue
        try:
            back = text.encode(codec)
        except UnicodeEncodeError:
            back = None
        if back == data:
            mappings.append((text, data, 0))
            round_trips.add(text)
    written = {data for _, data, _ in mappings}
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        text = chr(cp)
        if text in round_trips:
            continue
        try:
            data = text.encode(codec)
        except UnicodeEncodeError:
            continue
        if data in written and found[data] != text:
            mappings.append((text, data, 1))
    mappings.sort(key=lambda m: ([ord(c) for c in m[0]], m[1], m[2]))
    lines = [
        "# %s from Python's %s codec, written by engine/jisx0213/make_ucm.py." % (name, codec),
        "<code_set_name>               \"%s\"" % name,
        "<char_name_mask>              \"AXXXX\"",
        "<mb_cur_max>                  %d" % max(len(d) for d in found),
        "<mb_cur_min>                  1",
        "<uconv_class>                 \"MBCS\"",
        "<subchar>                     \\x3F",
    ]
    lines += states(found, layout)
    lines.append("CHARMAP")
    for text, data, flag in mappings:
        lines.append("%s %s |%d" % (unicode_text(text), byte_text(data), flag))
    lines.append("END CHARMAP")
    with open(output, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
