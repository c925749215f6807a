#!/usr/bin/env python3
"""Scores qlconv, `nkf --guess`, `uchardet` and ICU's detector on the corpus that build_corpus.py wrote.

    bench/detect/score.py CORPUS_DIR QLCONV [--wrong] [--markdown]

ICU's detector is build/bench/icu_detect beside QLCONV's build tree (left out
when it was not built).

An answer is right when the encoding it names decodes the file into exactly
the text it holds (so "ASCII" is right for an all-ASCII snippet, and
"windows-1252" for German text that windows-1250 reads the same); "don't
know" when the tool says so ("undecided", "unknown", "BINARY"); wrong
otherwise. qlconv is also run as `-f auto -t UTF-8`: its output must be the
text (right), or it must refuse (don't know). Prints one table row per
language, encoding and size: right / don't know / wrong for each tool.
"""

import codecs
import collections
import concurrent.futures
import os
import subprocess
import sys

DONT_KNOW = {"undecided", "unknown", "binary", "none", ""}

# Names the tools print that Python spells otherwise, each with every codec
# the tool may mean by it (qlconv reads Shift_JIS as code page 932).
ALIASES = {
    "shift_jis": ["shift_jis", "cp932"],
    "sjis": ["shift_jis", "cp932"],
    "windows-31j": ["cp932"],
    "euc-kr": ["euc_kr", "cp949"],
    "uhc": ["cp949"],
    "cp949": ["cp949"],
    "big5": ["big5", "cp950"],
    "gbk": ["gbk"],
    "gb2312": ["gb2312", "gbk"],
    "utf-16": ["utf-16", "utf-16-le", "utf-16-be"],
    "mac-cyrillic": ["mac_cyrillic"],
    "iso-8859-11": ["tis_620"],
    "ibm874": ["cp874", "tis_620"],
    "iso-8859-8-i": ["iso8859_8"],
    "iso-8859-6-i": ["iso8859_6"],
    "ibm420_rtl": [], "ibm420_ltr": [], "ibm424_rtl": [], "ibm424_ltr": [],
}


# The cells that the Japanese and Big5 converters read as the Windows code
# pages do, where Python's codecs read them as the national standards do
# (README, "What does not convert"): the same byte, another code point. An
# output of -f auto that differs from the text in these alone is the text
# as the named set's converter documents it, and counts as right; score.py
# says how many did.
WINDOWS_READINGS = str.maketrans({"\u301c": "\uff5e", "\u2016": "\u2225", "\u2212": "\uff0d",
                                  "\u00a2": "\uffe0", "\u00a3": "\uffe1", "\u00ac": "\uffe2",
                                  "\uff0f": "\u2215"})


def codecs_for(answer):
    name = answer.strip().lower()
    if name in ALIASES:
        return ALIASES[name]
    try:
        return [codecs.lookup(name).name]
    except LookupError:
        return None


def text_of(data, codec):
    try:
        text = data.decode(codec)
    except (UnicodeError, LookupError):
        return None
    return text[1:] if text.startswith("\ufeff") else text


def judge(answer, data, truth):
    if answer.strip().lower() in DONT_KNOW:
        return "dontknow"
    names = codecs_for(answer)
    if names is None:
        return "wrong"
    return "right" if any(text_of(data, c) == truth for c in names) else "wrong"


def run(command, data=None):
    result = subprocess.run(command, input=data, capture_output=True)
    return result.returncode, result.stdout


def qlconv_detect(qlconv, paths):
    answers = {}
    for start in range(0, len(paths), 200):
        chunk = paths[start:start + 200]
        _, out = run(qlconv + chunk)
        for line in out.decode().splitlines():
            path, _, answer = line.rpartition(": ")
            answers[path] = answer
    return answers


def score_file(qlconv, path, truth_codec):
    with open(path, "rb") as f:
        data = f.read()
    truth = text_of(data, truth_codec)
    status, converted = run([qlconv, "-f", "auto", "-t", "UTF-8", path])
    windows = False
    if status != 0:
        auto = "dontknow"
    elif converted == truth.encode("utf-8"):
        auto = "right"
    else:
        windows = converted == truth.translate(WINDOWS_READINGS).encode("utf-8")
        auto = "right" if windows else "wrong"
    _, nkf = run(["nkf", "--guess", path])
    nkf = nkf.decode(errors="replace").split(" (")[0].strip()
    _, uchardet = run(["uchardet", path])
    uchardet = uchardet.decode(errors="replace").strip()
    return data, truth, auto, nkf, uchardet, windows


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    show_wrong = "--wrong" in sys.argv
    if len(args) != 2:
        sys.exit("usage: score.py CORPUS_DIR QLCONV [--wrong]")
    corpus, qlconv = args
    rows = []
    with open(os.path.join(corpus, "manifest.tsv")) as f:
        for line in f:
            language, encoding, size, path = line.rstrip("\n").split("\t")
            rows.append((language, encoding, size, os.path.join(corpus, path)))
    detected = qlconv_detect([qlconv, "--detect"], [r[3] for r in rows])
    icu = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(qlconv))), "bench", "icu_detect")
    icu_answers = qlconv_detect([icu], [r[3] for r in rows]) if os.path.exists(icu) else None
    tools = ["qlconv", "qlconv -f auto", "nkf", "uchardet"] + (["ICU"] if icu_answers is not None else [])
    table = collections.OrderedDict()
    wrong = []
    windows_readings = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        futures = [pool.submit(score_file, qlconv, r[3], r[1].replace("+bom", "")) for r in rows]
        for (language, encoding, size, path), future in zip(rows, futures):
            data, truth, auto, nkf, uchardet, windows = future.result()
            if windows:
                windows_readings.append(path)
            answers = {"qlconv": detected.get(path, ""), "nkf": nkf, "uchardet": uchardet}
            if icu_answers is not None:
                answers["ICU"] = icu_answers.get(path, "")
            verdicts = {tool: judge(answers[tool], data, truth) for tool in answers}
            verdicts["qlconv -f auto"] = auto
            size_class = "whole" if size == "whole" else size
            cell = table.setdefault((language, encoding, size_class),
                                    {t: collections.Counter() for t in tools})
            for tool in tools:
                cell[tool][verdicts[tool]] += 1
            if verdicts["qlconv"] == "wrong" or auto == "wrong":
                wrong.append((path, answers["qlconv"], auto))
    header = "| language | encoding | size | files | " + " | ".join(tools) + " |"
    print(header)
    print("|" + "---|" * (4 + len(tools)))
    totals = {t: collections.Counter() for t in tools}
    for (language, encoding, size), cell in table.items():
        files = sum(cell["qlconv"].values())
        parts = []
        for tool in tools:
            c = cell[tool]
            totals[tool].update(c)
            parts.append("%d / %d / %d" % (c["right"], c["dontknow"], c["wrong"]))
        print("| %s | %s | %s | %d | %s |" % (language, encoding, size, files, " | ".join(parts)))
    files = sum(totals["qlconv"].values())
    print("| all | | | %d | %s |" % (files, " | ".join(
        "%d / %d / %d" % (totals[t]["right"], totals[t]["dontknow"], totals[t]["wrong"]) for t in tools)))
    if windows_readings:
        print("\n-f auto: %d file%s right but for the cells read as the Windows code pages do (%s)" % (
            len(windows_readings), "" if len(windows_readings) == 1 else "s",
            ", ".join(os.path.relpath(p, corpus) for p in windows_readings)))
    if show_wrong:
        for path, answer, auto in wrong:
            print("WRONG %s: --detect %s, -f auto %s" % (path, answer, auto), file=sys.stderr)
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
