#!/usr/bin/env python3
"""Writes SIZE MiB of Japanese text in EUC-JP to PATH for the whole-process
comparison: lines of kanji, hiragana, katakana and some ASCII, drawn from a
fixed seed, so every run measures the same bytes.

Usage: make_japanese.py PATH [SIZE]"""
import random
import sys

WORDS = ("日本語 文字 変換 試験 速度 測定 東京 大阪 京都 北海道 沖縄 新聞 記事 天気 予報 "
         "経済 政治 科学 技術 情報 処理 計算機 言語 辞書 漢字 仮名 平仮名 片仮名 "
         "わたし あなた これ それ です ます でした ません ので から まで など "
         "コンピュータ プログラム データベース ネットワーク サーバ ファイル システム "
         "テキスト エンコーディング 、 。 「 」 ・ ー ").split()
ASCII = "qlcs EUC-JP Shift_JIS UTF-8 2024 100 MiB test".split()


def main():
    path = sys.argv[1]
    size = (int(sys.argv[2]) if len(sys.argv) > 2 else 64) << 20
    rng = random.Random(8)
    # A few MiB of distinct lines, repeated in shuffled order up to the size.
    lines = []
    for _ in range(40000):
        count = rng.randint(8, 30)
        words = [rng.choice(ASCII) if rng.random() < 0.08 else rng.choice(WORDS) for _ in range(count)]
        lines.append(("".join(words) + "\n").encode("euc_jp"))
    with open(path, "wb") as out:
        written = 0
        while written < size:
            rng.shuffle(lines)
            for line in lines:
                if written + len(line) > size:
                    out.write(b"\n" * (size - written))
                    written = size
                    break
                out.write(line)
                written += len(line)


if __name__ == "__main__":
    main()
