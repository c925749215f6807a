#!/usr/bin/env python3
"""Which character sets glibc iconv and ICU both know, and how each is served.

Reads ICU's converters and aliases (through icu_names.cpp, compiled here),
`iconv -l` and glibc's gconv-modules aliases, and the sets the plug-in
already serves (the registry, charsets/registry.h, through
tests/charsets/registry_dump.cpp, compiled here). Writes:

  charsets/icu_sets.inc           the registry's row of each set the engine reaches
                                  through ICU (charsets/registry.h includes it)
  engine/icu/icu_sets_table.cpp   every alias of those sets (ICU's and glibc's
                                  spellings) and the names "did you mean" offers
  bench/charsets/charsets.md      the list, with what is left out and why, which
                                  charsets/readme_tables.py copies into README.md

Run from anywhere: python3 bench/charsets/charsets.py [--check] [--dump PROGRAM]
(--check writes nothing and fails when a generated file would change;
--dump names a built registry_dump instead of compiling one).
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(ROOT, 'bench', 'charsets')
sys.path.insert(0, os.path.join(ROOT, 'charsets'))
sys.dont_write_bytecode = True  # nothing written into the source tree
import registry_rows  # noqa: E402  (charsets/registry_rows.py)

# ICU converter types (ucnv.h, UConverterType).
SBCS, DBCS, MBCS, LATIN_1, UTF8 = 0, 1, 2, 3, 4
UTF16_BE, UTF16_LE, UTF32_BE, UTF32_LE = 5, 6, 7, 8
EBCDIC_STATEFUL, ISO_2022 = 9, 10
HZ, SCSU, ISCII, US_ASCII, UTF7, BOCU1, UTF16, UTF32, CESU8, IMAP, COMPOUND_TEXT = range(23, 34)

# Sets that glibc lacks but that people meet in mail and old web pages;
# served as the shared ones are.
ALSO = {'HZ': 'glibc iconv has no HZ; Python has it, and the tests compare against Python'}

# ICU names UCS-2 and UCS-4 as aliases of UTF-16 and UTF-32; glibc (and the
# engine) read and write them as sets of their own: UCS-2 holds the BMP
# alone, and neither is written with a mark.
UCS_ROWS = {
    'UCS-2': ('UTF-16', 'Ucs2', {'ucs-2', 'ISO-10646-UCS-2', 'csUnicode'}),
    'UCS-4': ('UTF-32', 'Ucs4', {'ucs-4', 'ISO-10646-UCS-4', 'csUCS4'}),
}


# ICU's UTF-16 with a mark in a fixed order, which glibc reads under the same
# names as UCS-2 without one: the two cannot agree, so neither is offered.
LEFT_OUT = {
    'UTF-16BE,version=1': 'ICU\'s is UTF-16BE written with a mark, glibc\'s UNICODEBIG is UCS-2 without one; '
                          'UTF-16BE and UCS-2 cover both',
    'UTF-16LE,version=1': 'ICU\'s is UTF-16LE written with a mark, glibc\'s UNICODELITTLE is UCS-2 without one; '
                          'UTF-16LE and UCS-2 cover both',
}

# Spellings shown where the standard name is ICU's lower-case one.
SHOWN = {'gb18030': 'GB18030'}


def fold(name):
    return re.sub(r'[-_. ]', '', name.lower())


def icu_converters():
    source = os.path.join(HERE, 'icu_names.cpp')
    flags = subprocess.run(['pkg-config', '--cflags', '--libs', 'icu-uc'], capture_output=True, text=True,
                           check=True).stdout.split()
    with tempfile.TemporaryDirectory() as tmp:
        program = os.path.join(tmp, 'icu_names')
        subprocess.run(['c++', '-O1', '-o', program, source] + flags, check=True)
        out = subprocess.run([program], capture_output=True, text=True, check=True).stdout
    converters = []
    for line in out.splitlines():
        name, kind, least, most, ebcdic, iana, mime, aliases = line.split('\t')
        own = [a for a in aliases.split() if not a.startswith('*')]
        every = [a.lstrip('*') for a in aliases.split()]
        converters.append(dict(name=name, type=int(kind), least=int(least), most=int(most), ebcdic=ebcdic == '1',
                               iana=None if iana == '-' else iana, mime=None if mime == '-' else mime, own=own,
                               every=every))
    return converters


def glibc_names():
    out = subprocess.run(['iconv', '-l'], capture_output=True, text=True, check=True).stdout
    names = {t.strip().rstrip('/') for t in re.split(r'[,\s]+', out) if t.strip()}
    # alias -> module, from the configuration the cache was built from.
    target = {}
    modules = set()
    files = glob.glob('/usr/lib/*/gconv/gconv-modules') + glob.glob('/usr/lib/*/gconv/gconv-modules.d/*.conf')
    for path in sorted(files):
        for line in open(path, encoding='utf-8', errors='replace'):
            words = line.split('#')[0].split()
            if len(words) >= 3 and words[0] == 'alias':
                target[fold(words[1].rstrip('/'))] = fold(words[2].rstrip('/'))
            elif len(words) >= 3 and words[0] == 'module':
                for side in words[1:3]:
                    if side.rstrip('/') != 'INTERNAL':
                        modules.add(fold(side.rstrip('/')))

    def module(name):
        key = fold(name)
        seen = set()
        while key in target and key not in seen:
            seen.add(key)
            key = target[key]
        return key

    by_module = {}
    for name in names:
        by_module.setdefault(module(name), []).append(name)
    return names, module, by_module


def read_registry(dump):
    """The registry's rows, through tests/charsets/registry_dump.cpp: the
    program given, else the source compiled here."""
    with tempfile.TemporaryDirectory() as tmp:
        program = dump
        if program is None:
            program = os.path.join(tmp, 'registry_dump')
            source = os.path.join(ROOT, 'tests', 'charsets', 'registry_dump.cpp')
            subprocess.run(['c++', '-std=c++20', '-O0', '-I', ROOT, '-I', os.path.join(ROOT, 'include'), '-o',
                            program, source], check=True)
        return registry_rows.read(program)


def plugin_served(dump):
    """What the plug-in serves: ICU converter -> a name the plug-in's resolver
    takes, and the folded names its side of the registry knows."""
    rows = [r for r in read_registry(dump) if r['kind'] != 'icu']
    first_name = {}
    for r in rows:
        if r['kind'] == 'plugin':
            first_name.setdefault(r['id'], r['plugin_names'][0])
    plugin_name = {}
    for r in rows:
        if r['icu'] is None:
            continue
        if r['kind'] == 'wrapped':
            plugin_name[r['icu']] = r['names'][0]
        elif r['icu'].startswith('LMBCS-'):
            plugin_name[r['icu']] = 'lmbcs_' + r['icu'].split('-')[1]
        else:
            plugin_name.setdefault(r['icu'], first_name[r['id']])
    known = {fold(n) for r in rows for n in r['plugin_names'] + r['names'] + r['supersets']}
    return plugin_name, known


def layout_of(c):
    t = c['type']
    if t in (SBCS, LATIN_1, US_ASCII) or (t in (DBCS, MBCS) and c['most'] == 1):
        return 'SingleByte'
    if t in (DBCS, MBCS, CESU8):
        return 'MultiByte'
    if t == UTF32:
        return 'Utf32'
    if t == UTF32_BE:
        return 'Utf32Be'
    if t == UTF32_LE:
        return 'Utf32Le'
    return 'Stateful'


FAMILY = [
    (r'ISO-8859-(\d+)$', lambda m: 'ISO-8859-%s (%s)' % (m.group(1), {
        '10': 'Latin-6, Nordic', '11': 'Thai', '13': 'Latin-7, Baltic Rim', '14': 'Latin-8, Celtic',
        '15': 'Latin-9, Western European with the euro', '16': 'Latin-10, South-Eastern European',
    }.get(m.group(1), 'ISO/IEC 8859 part ' + m.group(1)))),
    (r'windows-(\d+)$', lambda m: 'Windows code page ' + m.group(1)),
    (r'(?:IBM|ibm)-?0*(\d+)$', None),
    (r'(?:cp|CP)(\d+)$', None),
    (r'(\d+)$', None),
]

DESCRIPTIONS = {
    'GB18030': 'GB 18030 (Chinese national standard, all of Unicode)',
    'KOI8-U': 'KOI8-U (Ukrainian)', 'KOI8-RU': 'KOI8-RU (Belarusian, Ukrainian)',
    'macintosh': 'Mac OS Roman', 'x-mac-cyrillic': 'Mac OS Cyrillic', 'x-mac-greek': 'Mac OS Greek',
    'x-mac-centraleurroman': 'Mac OS Central European', 'x-mac-turkish': 'Mac OS Turkish',
    'TIS-620': 'TIS-620 (Thai)', 'Big5-HKSCS': 'Big5 with the Hong Kong supplement',
    'EUC-TW': 'EUC-TW (Traditional Chinese, CNS 11643)', 'EUC-KR': 'EUC-KR (Korean, KS X 1001 alone)',
    'GB2312': 'GB 2312 (Simplified Chinese, EUC-CN alone)', 'ISO-2022-KR': 'ISO-2022-KR (Korean mail)',
    'ISO-2022-CN': 'ISO-2022-CN (Chinese mail)', 'ISO-2022-CN-EXT': 'ISO-2022-CN with CNS 11643 planes 3-7',
    'ISO-2022-JP-2': 'ISO-2022-JP-2 (multilingual Japanese mail)', 'UTF-7': 'UTF-7 (mail-safe Unicode)',
    'UTF-32': 'UTF-32, the mark decides on input; written with a mark',
    'UTF-32BE': 'UTF-32, big-endian', 'UTF-32LE': 'UTF-32, little-endian',
    'UCS-2': 'UCS-2 (the BMP alone), machine order without a mark',
    'UCS-4': 'UCS-4, big-endian without a mark', 'HZ-GB-2312': 'HZ (Simplified Chinese in 7 bits)',
    'EUC-JP-MS': 'EUC-JP with the Windows rows', 'hp-roman8': 'HP Roman-8',
    'VISCII': 'VISCII (Vietnamese)', 'armscii-8': 'ARMSCII-8 (Armenian)', 'PTCP154': 'PT154 (Kazakh)',
}


# The strict forms of sets whose usual names the plug-in reads as supersets.
STRICT = {
    'ibm-970_P110_P110-2006_U2': 'EUC-KR, strict (KS X 1001 alone; "EUC-KR" itself reads as CP949)',
    'ibm-1383_P110-1999': 'GB 2312 as EUC-CN, strict ("GB2312" itself reads as GBK)',
    'ibm-1373_P100-2002': 'Big5, strict ("Big5" itself reads as CP950)',
}


def describe(shown, c):
    if c['name'] in STRICT:
        return STRICT[c['name']]
    for key, text in DESCRIPTIONS.items():
        if fold(key) == fold(shown):
            return text
    for pattern, text in FAMILY:
        m = re.match(pattern, shown)
        if m and text:
            return text(m)
        if m:
            number = m.group(1)
            if c['ebcdic']:
                return 'IBM EBCDIC code page ' + number
            if c['type'] == EBCDIC_STATEFUL:
                return 'IBM EBCDIC code page %s (with shifts)' % number
            if c['most'] > 1:
                return 'IBM code page %s (multi-byte)' % number
            return 'IBM code page ' + number
    if c['ebcdic']:
        return 'EBCDIC, ' + shown
    return shown


def main():
    check = '--check' in sys.argv
    converters = icu_converters()
    names, module, by_module = glibc_names()
    folded_glibc = {}
    for n in sorted(names):
        folded_glibc.setdefault(fold(n), n)
    dump = sys.argv[sys.argv.index('--dump') + 1] if '--dump' in sys.argv[:-1] else None
    plugin_name, plugin_known = plugin_served(dump)

    shared, left_out = [], []
    for c in converters:
        every = set(c['every'] + [c['iana'] or '', c['mime'] or '']) - {''}
        matched = sorted(a for a in every if fold(a) in folded_glibc)
        if not matched and c['name'] not in ALSO:
            continue
        c['matched'] = matched
        # The services name their converters by ICU aliases.
        for a in [c['name']] + c['own']:
            for served, plugin in plugin_name.items():
                if fold(a) == fold(served):
                    c['plugin'] = plugin
        shared.append(c)

    rows, aliases = [], {}
    claimed = set(plugin_known)

    def claim(alias, target):
        key = fold(alias)
        if key and key not in claimed:
            claimed.add(key)
            aliases[key] = target

    # Plug-in sets first: ICU's other spellings of them lead to the plug-in's.
    for c in shared:
        if 'plugin' in c:
            for a in c['own'] + [c['iana'] or '', c['mime'] or '']:
                if a and ',' not in a and not a.startswith(('UCS', 'ucs', 'ISO-10646', 'csU')):
                    claim(a, ('plugin', c['plugin']))

    # glibc's spellings of a set the plug-in serves (a module one of whose
    # names the plug-in knows) lead to the plug-in's set too.
    for m in sorted(by_module):
        known = sorted(g for g in by_module[m] if fold(g) in plugin_known)
        if known:
            for g in sorted(by_module[m]):
                claim(g, ('plugin', known[0]))

    def shown_name(c):
        # The standard names, then glibc's spelling of a shared name, then
        # ICU's own; the "cs" forms of the MIB registry last.
        spelled = [folded_glibc[fold(a)] for a in c['matched']]
        candidates = [SHOWN.get(c['name']), c['iana'], c['mime']] + spelled + c['own'][1:] + c['own'][:1]
        candidates = [a for a in candidates if a and ',' not in a]
        candidates.sort(key=lambda a: a.lower().startswith('cs'))
        for candidate in candidates:
            if fold(candidate) not in claimed:
                return candidate
        return None

    ucs_aliases = {fold(a) for _, (_, _, spell) in UCS_ROWS.items() for a in spell}
    for c in shared:
        if 'plugin' in c:
            continue
        if c['name'] in LEFT_OUT:
            left_out.append((c, LEFT_OUT[c['name']]))
            continue
        shown = shown_name(c)
        if shown is None:
            left_out.append((c, 'every name it has is already taken by a set the plug-in serves'))
            continue
        row = dict(shown=shown, converter=c['name'], layout=layout_of(c), least=c['least'], most=c['most'],
                   ebcdic=c['ebcdic'], description=describe(shown, c), glibc='',
                   unicode=c['type'] in (UTF32, UTF32_BE, UTF32_LE, UTF7, CESU8))
        rows.append(row)
        index = len(rows) - 1
        claim(shown, ('row', index))
        for a in c['own'] + [c['iana'] or '', c['mime'] or '']:
            if a and ',' not in a and fold(a) not in ucs_aliases:
                claim(a, ('row', index))
    for shown, (converter, layout, spellings) in UCS_ROWS.items():
        c = next(x for x in converters if x['name'] == converter)
        rows.append(dict(shown=shown, converter=converter, layout=layout, least=2 if layout == 'Ucs2' else 4,
                         most=2 if layout == 'Ucs2' else 4, ebcdic=False, description=DESCRIPTIONS[shown], glibc=shown,
                         unicode=True))
        for a in [shown] + sorted(spellings):
            claim(a, ('row', len(rows) - 1))
    # glibc's spellings of each set, where no other set has them.
    for index, row in enumerate(rows):
        c = next(x for x in converters if x['name'] == row['converter'])
        if row['layout'] in ('Ucs2', 'Ucs4'):
            spelled = [row['shown']]
        else:
            spelled = c.get('matched', [])
        modules = {module(folded_glibc[fold(a)]) for a in spelled if fold(a) in folded_glibc}
        for m in sorted(modules):
            for g in sorted(by_module.get(m, [])):
                if fold(g) not in ucs_aliases or row['layout'] in ('Ucs2', 'Ucs4'):
                    claim(g, ('row', index))
    # The name to compare with glibc: one of glibc's that leads to this row
    # here (a name that leads to a plug-in set names another table).
    for index, row in enumerate(rows):
        names = sorted(folded_glibc[k] for k, v in aliases.items() if v == ('row', index) and k in folded_glibc)
        names.sort(key=lambda g: fold(g) != fold(row['shown']))
        row['glibc'] = names[0] if names else ''

    # What "did you mean" offers: the standard names of every set.
    suggested = []
    for c in shared:
        for name in (c['iana'], c['mime']):
            if name and fold(name) in claimed and name not in suggested:
                suggested.append(name)
    suggested += [r['shown'] for r in rows if r['shown'] not in suggested]
    write_table(rows, aliases, sorted(suggested, key=fold), check)
    write_listing(rows, shared, left_out, converters, check)
    print('%d ICU converters share a name with glibc iconv; %d served by the plug-in, %d through ICU rows, '
          '%d left out' % (len(shared) - len(ALSO), sum('plugin' in c for c in shared), len(rows),
                           len(left_out)))
    return 0 if not CHANGED or not check else 1


CHANGED = []


def put(path, text, check):
    old = open(path).read() if os.path.exists(path) else None
    if old == text:
        return
    CHANGED.append(path)
    if check:
        print('would change: ' + os.path.relpath(path, ROOT))
        return
    with open(path, 'w') as f:
        f.write(text)


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def write_table(rows, aliases, suggested, check):
    # The rows, for the registry (charsets/registry.h includes them at the
    # end of its table): a field left at its default is not written.
    out = []
    for r in rows:
        fields = ['.minBytes = %d' % r['least'], '.maxBytes = %d' % r['most'], '.icuName = ' + c_string(r['converter'])]
        if r['ebcdic']:
            fields.append('.ebcdic = true')
        fields += ['.description = ' + c_string(r['description']), '.names = {%s}' % c_string(r['shown']),
                   '.wrapper = Wrapper::Icu']
        if r['layout'] != 'SingleByte':
            fields.append('.icuLayout = IcuLayout::' + r['layout'])
        if r['unicode']:
            fields.append('.unicode = true')
        if r['glibc']:
            fields.append('.glibcName = ' + c_string(r['glibc']))
        out.append('    {' + ', '.join(fields) + '},')
    head = ['// Generated by bench/charsets/charsets.py from ICU\'s converters and glibc',
            '// iconv\'s names: the rows of the sets glibc iconv and ICU share that the',
            '// engine reaches through ICU, included by charsets/registry.h inside its',
            '// table. Do not edit: run the script.']
    put(os.path.join(ROOT, 'charsets', 'icu_sets.inc'), '\n'.join(['// clang-format off'] + head + out) + '\n', check)

    out = ['// Generated by bench/charsets/charsets.py from ICU\'s converters and aliases,',
           '// glibc iconv\'s names and the sets the plug-in serves. Do not edit: run the script.',
           '#include "icu_sets.h"', '', 'namespace qlcs_engine {', 'namespace icu_sets {', '',
           '// {folded alias, the registry\'s set served through ICU (counted among those',
           '// sets, in its order) or -1, the plug-in\'s name when -1}, sorted by alias',
           'const IcuAlias kIcuAliases[] = {']
    for key in sorted(aliases):
        kind, target = aliases[key]
        if kind == 'row':
            out.append('    {%s, %d, nullptr},' % (c_string(key), target))
        else:
            out.append('    {%s, -1, %s},' % (c_string(key), c_string(target)))
    out += ['};', 'const size_t kIcuAliasCount = sizeof kIcuAliases / sizeof kIcuAliases[0];', '',
            '// The standard (IANA, MIME) names of every set, offered for a name not known.',
            'const char *const kIcuSuggestions[] = {']
    out += ['    %s,' % c_string(n) for n in suggested]
    out += ['};', 'const size_t kIcuSuggestionCount = sizeof kIcuSuggestions / sizeof kIcuSuggestions[0];', '',
            '} // namespace icu_sets', '} // namespace qlcs_engine', '']
    put(os.path.join(ROOT, 'engine', 'icu', 'icu_sets_table.cpp'), '\n'.join(out), check)


LAYOUT_TEXT = {'SingleByte': 'single-byte', 'MultiByte': 'multi-byte', 'Stateful': 'stateful',
               'Utf32': 'UTF-32 (mark)', 'Utf32Be': 'UTF-32BE', 'Utf32Le': 'UTF-32LE', 'Ucs2': 'UCS-2',
               'Ucs4': 'UCS-4'}


def write_listing(rows, shared, left_out, converters, check):
    lines = ['Generated by `bench/charsets/charsets.py` from ICU %s and glibc iconv on this machine.' % icu_version(),
             '', '%d ICU converters share a name with glibc iconv (HZ is added: glibc lacks it). '
             'The plug-in serves %d of them; the engine reaches the other %d through ICU '
             '(UCS-2 and UCS-4, which ICU names as UTF-16 and UTF-32, are sets of their own).' % (
                 len(shared) - len(ALSO), sum('plugin' in c for c in shared), len(rows) - len(UCS_ROWS)),
             '', '| name | layout | what | ICU converter |', '|---|---|---|---|']
    for r in sorted(rows, key=lambda r: fold(r['shown'])):
        lines.append('| `%s` | %s | %s | `%s` |' % (r['shown'], LAYOUT_TEXT[r['layout']], r['description'],
                                                   r['converter']))
    lines += ['', 'Served by the plug-in (its own path, unchanged; ICU\'s other names for them lead there):', '']
    lines.append(', '.join('`%s` (%s)' % (c['plugin'], c['name']) for c in shared if 'plugin' in c))
    if left_out:
        lines += ['', 'Left out:', '']
        for c, why in left_out:
            lines.append('- `%s`: %s' % (c['name'], why))
    only_icu = [c['name'] for c in converters if c['name'] not in {s['name'] for s in shared}]
    lines += ['', 'ICU converters that glibc iconv does not know, left out (no peer to check them against): ' +
              ', '.join('`%s`' % n for n in only_icu) + '.', '']
    text = '\n'.join(lines)
    put(os.path.join(HERE, 'charsets.md'), '# Character sets\n\n' + text, check)
    return text


def icu_version():
    return subprocess.run(['pkg-config', '--modversion', 'icu-uc'], capture_output=True, text=True).stdout.strip()


if __name__ == '__main__':
    sys.exit(main())
