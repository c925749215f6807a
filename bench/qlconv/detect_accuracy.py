#!/usr/bin/env python3
"""Detection accuracy of `qlconv --detect` beside `nkf --guess` and `uchardet`.

Writes documents of our own making (whole pages and short snippets) in
UTF-8, UTF-8 with a byte-order mark, EUC-JP, Shift-JIS, ISO-2022-JP, UTF-16
(with and without a mark, both byte orders), cp1252, cp1251 and koi8-r, asks
each tool for each file, and prints a Markdown table: per encoding, how many
answers were right, how many were "don't know" and how many were wrong.

Usage: bench/qlconv/detect_accuracy.py [QLCONV]
A peer that is not installed is left out with a note.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
QLCONV = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "bin", "qlconv")

JAPANESE = [
    "今朝は雨が降っていたので、駅まで歩くのをやめてバスに乗りました。"
    "バスの中はいつもより混んでいて、窓の外の景色もよく見えませんでした。",
    "図書館で借りた本を返すのを忘れていたことに、夜になってから気がつきました。"
    "明日の昼休みに返しに行くつもりです。",
    "新しいプリンターの設定がうまくいかず、説明書を三回も読み直しました。"
    "結局、ケーブルが正しく差さっていなかっただけでした。",
    "夏休みには家族で海へ行く予定です。子どもたちは砂浜で遊ぶのを楽しみにしていて、"
    "毎日のように天気予報を確かめています。",
    "会議の資料は金曜日までに全員へ送ってください。質問があれば、担当の田中さんに連絡してください。",
    "この町には古い神社がいくつもあり、春になると桜を見に来る人でにぎわいます。",
]
SHORT = ["日本語", "東京駅", "ありがとう", "カタカナ", "お願いします。", "漢字と仮名", "天気予報", "会議室"]
FRENCH = [
    "Le café était déjà fermé quand nous sommes arrivés, alors nous avons marché jusqu'à la gare.",
    "Après la réunion, Hélène a envoyé le compte rendu à toute l'équipe, « comme d'habitude ».",
    "Über die Brücke fährt jeden Morgen ein Zug nach Köln; die Fahrt dauert nur zwölf Minuten.",
    "El niño comió una manzana y después jugó en el jardín con su perro.",
]
RUSSIAN = [
    "Утром шёл дождь, поэтому мы не пошли пешком, а поехали на автобусе.",
    "Библиотека открывается в девять часов, но в субботу она работает только до обеда.",
    "Новый принтер долго не хотел печатать, пока мы не проверили кабель.",
]
SHORT_LATIN = ["café", "Müller", "naïve", "déjà vu", "Straße", "garçon", "señor", "été", "Øre", "ÉTÉ", "Ärger"]
SHORT_CYRILLIC = ["привет", "Москва", "ёжик", "спасибо", "дом", "Привет", "мама", "хлеб", "Игорь", "ПРИВЕТ"]

# (label, Python codec, text source, byte-order mark)
ENCODINGS = [
    ("UTF-8", "utf-8", "ja", b""),
    ("UTF-8 with mark", "utf-8", "ja", b"\xef\xbb\xbf"),
    ("EUC-JP", "euc_jp", "ja", b""),
    ("Shift_JIS", "cp932", "ja", b""),
    ("ISO-2022-JP", "iso2022_jp", "ja", b""),
    ("UTF-16LE with mark", "utf-16-le", "ja", b"\xff\xfe"),
    ("UTF-16BE with mark", "utf-16-be", "ja", b"\xfe\xff"),
    ("UTF-16LE", "utf-16-le", "ja-lines", b""),
    ("UTF-16BE", "utf-16-be", "ja-lines", b""),
    ("cp1252", "cp1252", "latin", b""),
    ("cp1251", "cp1251", "cyrillic", b""),
    ("koi8-r", "koi8_r", "cyrillic", b""),
]

# Answers that count as right for each label, per tool (upper case).
RIGHT = {
    "UTF-8": {"UTF-8"},
    "UTF-8 with mark": {"UTF-8", "UTF-8-SIG"},
    "EUC-JP": {"EUC-JP"},
    "Shift_JIS": {"SHIFT_JIS", "CP932", "WINDOWS-31J"},
    "ISO-2022-JP": {"ISO-2022-JP"},
    "UTF-16LE with mark": {"UTF-16LE", "UTF-16"},
    "UTF-16BE with mark": {"UTF-16BE", "UTF-16"},
    "UTF-16LE": {"UTF-16LE", "UTF-16"},
    "UTF-16BE": {"UTF-16BE", "UTF-16"},
    "cp1252": {"WINDOWS-1252", "CP1252", "ISO-8859-1", "ISO-8859-15"},
    "cp1251": {"WINDOWS-1251", "CP1251"},
    "koi8-r": {"KOI8-R"},
}
# Answers that mean "I don't know".
UNKNOWN = {"UNDECIDED", "UNKNOWN", "BINARY", "", "(NONE)"}


def documents(kind):
    if kind in ("ja", "ja-lines"):
        pages = ["\n".join(JAPANESE[i:] + JAPANESE[:i]) + "\n" for i in range(3)]
        if kind == "ja-lines":
            return pages  # UTF-16 without a mark: pages with line ends
        return pages + JAPANESE + SHORT
    if kind == "latin":
        return ["\n".join(FRENCH) + "\n"] + FRENCH + SHORT_LATIN
    return ["\n".join(RUSSIAN) + "\n"] + RUSSIAN + SHORT_CYRILLIC


def ask(tool, path):
    if tool == "qlconv":
        out = subprocess.run([QLCONV, "--detect", path], capture_output=True, text=True).stdout
        return out.rsplit(": ", 1)[-1].strip()
    if tool == "nkf":
        return subprocess.run(["nkf", "--guess", path], capture_output=True, text=True).stdout.split(" ")[0].strip()
    out = subprocess.run(["uchardet", path], capture_output=True, text=True).stdout.strip()
    return out


def main():
    tools = ["qlconv"] + [t for t in ("nkf", "uchardet") if shutil.which(t)]
    missing = [t for t in ("nkf", "uchardet") if t not in tools]
    work = tempfile.mkdtemp(prefix="qlconv-detect-")
    rows = []
    wrong_where_peer_right = []
    for label, codec, kind, mark in ENCODINGS:
        counts = {t: [0, 0, 0] for t in tools}  # right, don't know, wrong
        docs = documents(kind)
        for n, text in enumerate(docs):
            path = os.path.join(work, "%s-%d" % (label.replace(" ", "_"), n))
            with open(path, "wb") as f:
                f.write(mark + text.encode(codec))
            answers = {t: ask(t, path).upper() for t in tools}
            for t in tools:
                a = answers[t]
                slot = 0 if a in RIGHT[label] else (1 if a in UNKNOWN else 2)
                counts[t][slot] += 1
            if answers["qlconv"] not in RIGHT[label] and answers["qlconv"] not in UNKNOWN:
                if any(answers[t] in RIGHT[label] for t in tools if t != "qlconv"):
                    wrong_where_peer_right.append((label, n, answers))
        rows.append((label, len(docs), counts))
    shutil.rmtree(work)

    print("| encoding | documents | " + " | ".join("%s right / ? / wrong" % t for t in tools) + " |")
    print("|---|---:|" + "---:|" * len(tools))
    totals = {t: [0, 0, 0] for t in tools}
    for label, count, counts in rows:
        cells = []
        for t in tools:
            cells.append("%d / %d / %d" % tuple(counts[t]))
            totals[t] = [a + b for a, b in zip(totals[t], counts[t])]
        print("| %s | %d | %s |" % (label, count, " | ".join(cells)))
    print("| all | %d | %s |" % (sum(r[1] for r in rows), " | ".join("%d / %d / %d" % tuple(totals[t]) for t in tools)))
    print()
    print("\"?\" is an answer that says it does not know (qlconv: undecided; nkf: BINARY; uchardet: unknown).")
    if missing:
        print("Not installed, left out: %s." % ", ".join(missing))
    print("Wrong qlconv answers where a peer was right: %d." % len(wrong_where_peer_right))
    for label, n, answers in wrong_where_peer_right:
        print("- %s #%d: %s" % (label, n, answers))


if __name__ == "__main__":
    main()
