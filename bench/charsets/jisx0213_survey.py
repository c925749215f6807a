#!/usr/bin/env python3
"""EUC-JIS-2004, Shift_JIS-2004 and ISO-2022-JP-2004 against glibc iconv and Python's codecs.

Runs build/bench/charsets_jisx0213_survey (every code point written, every
byte and pair of bytes read, EUC's second plane whole, the cells of two
code points both ways, and for ISO-2022-JP-2004 every byte and pair after
each escape sequence and characters of each set written one after another;
see tests/engine/jisx0213/jisx0213_compare.h), files
each difference under its reason and writes bench/charsets/jisx0213_survey.md.
Consecutive code points (or byte sequences) that differ the same way are one
range. tests/engine/jisx0213/ reads the file back: a difference that is not
filed fails it.

    python3 bench/charsets/jisx0213_survey.py [BUILD_DIR]
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build')
LINE = re.compile(r'^(write|read) (U\+[0-9A-F]+(?:\+U\+[0-9A-F]+)*|[0-9A-F]+): ours (\S+), iconv (\S+)$')
CODECS = {'EUC-JIS-2004': ('EUC-JISX0213', 'euc_jis_2004'), 'Shift_JIS-2004': ('SHIFT_JISX0213', 'shift_jis_2004'),
          'ISO-2022-JP-2004': ('ISO-2022-JP-3', 'iso2022_jp_2004')}

# What each difference is, by the characters involved (as Unicode names them).
REASONS = [
    ({0x5C, 0xFF3C},
     'JIS X 0208\'s REVERSE SOLIDUS cell (Shift-JIS 815F): Python\'s table, ours, reads it as U+005C and writes '
     'U+005C there; glibc reads it as U+FF3C FULLWIDTH REVERSE SOLIDUS and writes U+005C as byte 5C, which both '
     'read back as U+00A5 YEN SIGN (a one-way mapping)'),
    ({0x7E, 0xFF5E},
     'the TILDE cell (Shift-JIS 81B0): ours reads it as U+007E and writes U+007E there; glibc reads it as U+FF5E '
     'FULLWIDTH TILDE and writes U+007E as byte 7E, which both read back as U+203E OVERLINE (a one-way mapping)'),
    ({0x2014, 0x2015},
     'the dash of row 1 cell 29: U+2015 HORIZONTAL BAR in Python\'s table (ours), U+2014 EM DASH in glibc\'s'),
    ({0x2985, 0x2986, 0xFF5F, 0xFF60},
     'the white parentheses of row 2 (cells 54, 55): U+2985/U+2986 in Python\'s table (ours), U+FF5F/U+FF60 '
     '(their fullwidth forms) in glibc\'s; both mappings are in use for these cells'),
]
# ISO-2022-JP-2004's own.
SHIFTS = ('ESC, SO and SI as text: a reader takes them for the start of an escape sequence or a shift, so '
          'ours refuses to write them (unmappable) rather than change what the bytes after them mean; glibc '
          'writes them as they are')
OTHER_ESCAPE = ('an escape sequence that designates no set of ISO-2022-JP-2004 (or is cut short): ours refuses '
                'it as not valid; glibc passes it through as text')
ANNOUNCER = ('ESC & @, which announces the 1990 edition of JIS X 0208: ours reads it as nothing, as its '
             'ISO-2022-JP reader does; glibc passes it through as text')
BACK_TO_0208 = ('U+2015 after a character of the first plane: glibc\'s first plane has U+2014 in row 1 cell 29 '
                'and no U+2015, so it goes back to ESC $ B for it; ours (Python\'s table) has U+2015 there and '
                'stays in the plane; the same cell either way')
IGNORABLE = ('ICU drops a default-ignorable code point that the set does not hold, even with its stopping '
             'callback: written as nothing with exit 0, where iconv refuses it (the ICU route does so for every '
             'set it serves; reported, not mended here)')


def code_points(way, key, ours, theirs, codec):
    found = set()
    if way == 'write':
        found |= {int(c, 16) for c in re.findall(r'U\+([0-9A-F]+)', key)}
    for side in (ours, theirs):
        if side not in ('-', '(empty)'):
            if way == 'read':
                found |= {ord(c) for c in bytes.fromhex(side).decode('utf-8')}
            else:
                try:
                    found |= {ord(c) for c in bytes.fromhex(side).decode(codec)}
                except UnicodeDecodeError:
                    pass
    return found


def reason(way, key, ours, theirs, codec):
    if way == 'write' and ours == '(empty)' and theirs == '-':
        return IGNORABLE
    if way == 'write' and key in ('U+000E', 'U+000F', 'U+001B'):
        return SHIFTS
    if way == 'read' and key.startswith('1B2640') and theirs.startswith('1B2640'):
        return ANNOUNCER
    if way == 'read' and key.startswith('1B') and ours == '-' and theirs.startswith('1B'):
        return OTHER_ESCAPE
    if way == 'write' and '+' in key[2:] and 'U+2015' in key and ours != '-' and theirs != '-':
        return BACK_TO_0208
    found = code_points(way, key, ours, theirs, codec)
    for chars, text in REASONS:
        if found & chars:
            return text
    return 'not explained yet'


def kind(ours, theirs):
    return 'iconv only' if ours == '-' else 'ours only' if theirs == '-' else 'both, differently'


def python_side(codec, way, key, ours, theirs):
    try:
        if way == 'write':
            text = ''.join(chr(int(c, 16)) for c in re.findall(r'U\+([0-9A-F]+)', key))
            made = text.encode(codec).hex().upper()
        else:
            made = bytes.fromhex(key).decode(codec).encode('utf-8').hex().upper()
    except UnicodeError:
        made = '-'
    made = made or '(empty)'
    return 'ours' if made == ours else 'iconv' if made == theirs else 'neither'


def ranges(items):
    """Consecutive keys of one way, kind and reason as one range."""
    out = []
    for way, key, ours, theirs, why in items:
        value = int(key[2:], 16) if key.startswith('U+') and '+U+' not in key else None
        last = out[-1] if out else None
        if (last and value is not None and last['value'] is not None and last['way'] == way and
                last['why'] == why and last['kind'] == kind(ours, theirs) and value == last['value'] + 1):
            last['value'] = value
            last['last'] = key
            last['count'] += 1
            continue
        out.append({'way': way, 'first': key, 'last': key, 'value': value, 'count': 1, 'why': why,
                    'kind': kind(ours, theirs), 'ours': ours, 'theirs': theirs})
    return out


def main():
    tool = os.path.join(BUILD, 'bench', 'charsets_jisx0213_survey')
    out = subprocess.run([tool], capture_output=True, text=True, check=True).stdout
    by_set = {name: [] for name in CODECS}
    for line in out.splitlines():
        name, text = line.split('\t', 1)
        if text == '(done)':
            continue
        way, key, ours, theirs = LINE.match(text).groups()
        by_set[name].append((way, key, ours, theirs, reason(way, key, ours, theirs, CODECS[name][1])))
    md = ['# EUC-JIS-2004, Shift_JIS-2004 and ISO-2022-JP-2004 against glibc iconv', '',
          'Generated by `bench/charsets/jisx0213_survey.py` (from `build/bench/charsets_jisx0213_survey`). The '
          'engine\'s converters are made from Python\'s codecs (`engine/jisx0213/make_ucm.py`) and compared with '
          'glibc\'s `EUC-JISX0213` and `SHIFT_JISX0213`: every code point from U+0000 to U+10FFFF written, every '
          'byte and every pair of bytes read, EUC\'s second plane (8F A1-FE A1-FE) read whole, and each cell that '
          'holds two code points (a kana or letter with a combining mark) written from its pair, and the cells of '
          'its two parts read one after the other (four bytes). `ISO-2022-JP-2004`, read and written by a state '
          'machine of the engine\'s own over the EUC-JIS-2004 tables (`engine/jisx0213/iso2022jp2004.*`), is '
          'compared with glibc\'s `ISO-2022-JP-3`: every code point written, every byte and every pair of bytes '
          'read after each escape sequence (ESC ( B, ESC ( J, ESC ( I, ESC $ @, ESC $ B, ESC $ ( O, ESC $ ( Q, '
          'ESC $ ( P) and after none, escapes of other sets, and where the written set changes or stays: every '
          'pair and triple of characters of different sets and each cell of two code points before and after '
          'each of them. A range is consecutive code points that differ the '
          'same way for the same reason; `-` means refused. `tests/engine/jisx0213/` fails on any difference not '
          'filed here.', '',
          '| set | glibc name | written differently | read differently | Python agrees with |', '|---|---|---|---|---|']
    for name, items in by_set.items():
        glibc, codec = CODECS[name]
        sides = {'ours': 0, 'iconv': 0, 'neither': 0}
        for way, key, ours, theirs, _ in items:
            sides[python_side(codec, way, key, ours, theirs)] += 1
        writes = sum(1 for i in items if i[0] == 'write')
        md.append('| `%s` | `%s` | %d | %d | ours %d, iconv %d, neither %d |' %
                  (name, glibc, writes, len(items) - writes, sides['ours'], sides['iconv'], sides['neither']))
    md += ['', 'Every cell of two code points is written and read as glibc does. What is not in these converters: '
           'the JIS X 0212 cells that Python\'s EUC codec also reads and writes under 8F where JIS X 0213\'s second '
           'plane has nothing (they are another standard; glibc refuses them too). ISO-2022-JP-2004 is written as '
           'glibc writes ISO-2022-JP-3: JIS X 0208\'s characters under ESC $ B, the first plane\'s other cells under '
           'ESC $ ( O but for the ten the 2004 edition added (ESC $ ( Q), the second plane under ESC $ ( P, and a '
           'character the current set holds in that set.', '']
    for name, items in by_set.items():
        md += ['## ' + name, '']
        for r in ranges(items):
            span = r['first'] if r['first'] == r['last'] else '%s..%s' % (r['first'], r['last'])
            md.append('- %s %s (%d): %s; %s; e.g. ours %s, iconv %s' %
                      (r['way'], span, r['count'], r['kind'], r['why'], r['ours'], r['theirs']))
        md.append('')
    with open(os.path.join(ROOT, 'bench', 'charsets', 'jisx0213_survey.md'), 'w') as f:
        f.write('\n'.join(md))
    unexplained = sum(1 for items in by_set.values() for i in items if i[4] == 'not explained yet')
    print('jisx0213_survey: %d differences, %d not explained' % (sum(map(len, by_set.values())), unexplained))


if __name__ == '__main__':
    main()
