#!/usr/bin/env python3
"""Writes the book-words index assets/study/bookwords_index.json and one word file per seeded book
(assets/study/bookwords/<code>.json) from the English text of assets/seed/mobile_seed.sqlite.

A book's words are its distinct words of three letters or more, less common function words, in the
order they first appear, each with the paragraph it first appears in as its example.
Run from anywhere: python3 scripts/make_bookwords.py [--out FOLDER]
"""
import os
import re
import sqlite3

import sample_card

SEED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "seed", "mobile_seed.sqlite")

# The author group of each seeded book, as the book picker groups them.
GROUPS = {"okeb": "OK", "meronel-letters": "mr"}

FUNCTION_WORDS = set("""
the and but for nor not yet with from into onto upon that this these those there their them they
was were are has had have its his her him who whom whose which what when where why how all any
each let your you our out off own too than then also
""".split())


def main():
    root = sample_card.output_root()
    db = sqlite3.connect("file:%s?mode=ro" % os.path.normpath(SEED), uri=True)
    books = []
    for book_id, code, title_ko in db.execute("SELECT id, code, title_ko FROM books ORDER BY order_index, id"):
        words, seen = [], set()
        rows = db.execute("SELECT number, body_en FROM paragraphs WHERE book_id = ? ORDER BY order_index, id",
                          (book_id,))
        for number, body in rows:
            for word in re.findall(r"[A-Za-z]+", body):
                key = word.lower()
                if len(key) < 3 or key in FUNCTION_WORDS or key in seen:
                    continue
                seen.add(key)
                words.append([key, body, number or ""])
        path = "assets/study/bookwords/%s.json" % code
        sample_card.write_json(root, path, {"w": words})
        books.append({"p": path, "t": title_ko, "n": len(words), "c": GROUPS.get(code, "ETC")})
    db.close()
    sample_card.write_json(root, "assets/study/bookwords_index.json", {"books": books})


if __name__ == "__main__":
    main()
