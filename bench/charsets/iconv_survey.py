#!/usr/bin/env python3
"""The engine against glibc iconv (and Python's codecs) for the sets it converts through ICU.

Runs build/bench/charsets_iconv_survey (every code point written, every byte
sequence up to the set's longest character read, the longer ones sampled;
see tests/engine/icu/iconv_compare.h), files each difference under its
reason, and writes bench/charsets/iconv_survey.md. Consecutive code points
(or byte sequences) that differ the same way are one range. The engine's
test reads the file back: a difference that is not filed fails it.

    python3 bench/charsets/iconv_survey.py [BUILD_DIR]
"""
import codecs
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build')
LINE = re.compile(r'^(write|read) (U\+[0-9A-F]+|[0-9A-F]+): ours (\S+), iconv (\S+)$')


def kind(ours, theirs):
    if ours == '-':
        return 'iconv only'
    if theirs == '-':
        return 'ours only'
    return 'both, differently'


def reason(set_name, way, key, ours, theirs):
    """Why one difference is there."""
    stateful = set_name.startswith(('ISO-2022', 'HZ', 'UTF-7', 'CP93', 'IBM-93', 'IBM-13', 'IBM13', 'IBM-1388',
                                    'IBM1390', 'IBM-1399', 'IBM1364'))
    if way == 'write':
        cp = int(key[2:], 16)
        if stateful and cp in (0x0E, 0x0F, 0x1B):
            return 'ICU refuses the shift and escape controls as text in a set that uses them'
        if stateful and theirs != '-' and ours != '-' and theirs.startswith(ours) and theirs.endswith('0F'):
            return 'glibc ends the output with SI even where no SO was written; both read both'
        if set_name == 'UTF-7':
            return ('glibc writes the optional direct characters in base64, ICU as they are; '
                    'every UTF-7 reader takes both')
        if set_name == 'UTF-32' or set_name == 'UCS-2' or set_name == 'UCS-4':
            return 'the byte-order mark or order written (see README: UTF-16\'s rules)'
        if 0xE000 <= cp <= 0xF8FF or cp >= 0xF0000:
            return 'a private-use code point: one table maps it, the other not'
        if 0x80 <= cp <= 0x9F or cp < 0x20 or cp == 0x7F:
            return 'a control character: the tables map it differently'
        if ours == '-':
            return 'glibc\'s table writes it (a newer or vendor revision of the code page); ICU\'s has no mapping'
        if theirs == '-':
            return 'ICU\'s table writes it (a newer or vendor revision, or a one-way fallback); glibc\'s has none'
        return 'the two tables map it to different bytes (vendor revisions of the code page)'
    if ours == '-' and theirs != '-':
        return 'glibc reads the bytes (a newer or vendor revision); ICU\'s table has no character there'
    if theirs == '-' and ours != '-':
        return 'ICU reads the bytes (a newer or vendor revision); glibc\'s table has no character there'
    return 'the two tables read the bytes as different characters (vendor revisions of the code page)'


def ranges(items):
    """Consecutive keys with the same kind and reason: (first, last, count, kind, reason, example)."""
    out = []
    for way, key, ours, theirs, why in items:
        value = int(key[2:], 16) if way == 'write' else int(key, 16)
        width = 0 if way == 'write' else len(key)
        k = kind(ours, theirs)
        if out and out[-1]['way'] == way and out[-1]['width'] == width and out[-1]['kind'] == k and \
                out[-1]['why'] == why and value == out[-1]['last'] + 1:
            out[-1]['last'] = value
            out[-1]['count'] += 1
            continue
        out.append(dict(way=way, width=width, first=value, last=value, count=1, kind=k, why=why,
                        example='ours %s, iconv %s' % (ours, theirs)))
    return out


def key_text(way, width, value):
    return 'U+%04X' % value if way == 'write' else '%0*X' % (width, value)


def python_codec(name):
    try:
        return codecs.lookup(name.lower().replace('-', '_')).name
    except LookupError:
        return None


def python_side(codec, way, key, ours, theirs):
    """Which side Python's codec agrees with on one difference: 'ours', 'iconv' or 'neither'."""
    try:
        if way == 'write':
            made = codecs.encode(chr(int(key[2:], 16)), codec).hex().upper()
        else:
            made = codecs.decode(bytes.fromhex(key), codec).encode('utf-8', 'surrogatepass').hex().upper()
    except (UnicodeError, ValueError):
        made = '-'
    made = made or '(empty)'
    return 'ours' if made == ours else 'iconv' if made == theirs else 'neither'


def main():
    tool = os.path.join(BUILD, 'bench', 'charsets_iconv_survey')
    out = subprocess.run([tool], capture_output=True, text=True, check=True).stdout
    by_set, order = {}, []
    for line in out.splitlines():
        name, text = line.split('\t', 1)
        if name not in by_set:
            by_set[name] = []
            order.append(name)
        if text == '(done)':
            continue
        m = LINE.match(text)
        way, key, ours, theirs = m.groups()
        by_set[name].append((way, key, ours, theirs, reason(name, way, key, ours, theirs)))
    md = ['# The sets converted through ICU against glibc iconv', '',
          'Generated by `bench/charsets/iconv_survey.py` (from `build/bench/charsets_iconv_survey`). For each set '
          'that glibc knows under a name that leads to it, every code point from U+0000 to U+10FFFF is written by '
          'the engine and by iconv(3), and every byte sequence up to the set\'s longest character is read (all '
          'single bytes, all pairs from a lead of 0x80, and a sample of the four-byte forms); the stateful sets are '
          'compared writing. A range below is consecutive code points (or byte sequences) that differ the same way '
          'for the same reason; `-` means refused. `tests/engine/icu/` fails on any difference not filed here.',
          '', 'Where Python has a codec for the set, the last column says whose side it takes on the differences.',
          '', '| set | glibc name | Python codec | written differently | read differently | Python agrees with |',
          '|---|---|---|---|---|---|']
    names = {}
    rows = open(os.path.join(ROOT, 'charsets', 'icu_sets.inc')).read()
    for shown, glibc in re.findall(r'\.names = \{"([^"]+)"\}.*?\.glibcName = "([^"]*)"', rows):
        names[shown] = glibc
    for name in order:
        items = by_set[name]
        writes = sum(1 for i in items if i[0] == 'write')
        reads = len(items) - writes
        codec = python_codec(name) or python_codec(names.get(name, '') or '-')
        sides = {'ours': 0, 'iconv': 0, 'neither': 0}
        if codec and name not in ('UTF-32', 'UCS-2', 'UCS-4'):
            for way, key, ours, theirs, _ in items:
                sides[python_side(codec, way, key, ours, theirs)] += 1
        agrees = ('ours %(ours)d, iconv %(iconv)d, neither %(neither)d' % sides) if codec and items else '-'
        md.append('| `%s` | `%s` | %s | %d | %d | %s |' % (name, names.get(name, '?'), codec or '-', writes, reads,
                                                          agrees))
    md += ['', 'Sets without a glibc name of their own (glibc knows them only under names that lead to a set the '
           'plug-in serves, or not at all), not compared: ' +
           ', '.join('`%s`' % n for n, g in sorted(names.items()) if not g) + '.', '']
    # The reasons, numbered once.
    legend = []
    for name in order:
        for item in by_set[name]:
            if item[4] not in legend:
                legend.append(item[4])
    md += ['Reasons:', '']
    md += ['- R%d: %s' % (i + 1, why) for i, why in enumerate(legend)]
    md.append('')
    for name in order:
        items = by_set[name]
        if not items:
            continue
        md += ['## %s' % name, '']
        for r in ranges(items):
            first = key_text(r['way'], r['width'], r['first'])
            span = first if r['count'] == 1 else first + '..' + key_text(r['way'], r['width'], r['last'])
            md.append('- %s %s (%d): %s; R%d; e.g. %s' % (r['way'], span, r['count'], r['kind'],
                                                         legend.index(r['why']) + 1, r['example']))
        md.append('')
    with open(os.path.join(ROOT, 'bench', 'charsets', 'iconv_survey.md'), 'w') as f:
        f.write('\n'.join(md))
    print('%d sets, %d differences' % (len(order), sum(len(v) for v in by_set.values())))


if __name__ == '__main__':
    main()
