#!/usr/bin/env python3
"""Writes assets/books/english_writings.qrvpkg, the English writings the first start imports.

The output is reproducible: fixed entry order, fixed time stamps and deflate level, so running
the script again gives the same bytes. Run it from the top of the checkout after editing the text.
"""
import json
import sys
import zipfile
from pathlib import Path

TITLE_EN = "English Writings"
TITLE_KO = "영문 글 모음"
CODE = "english_writings"
STAMP = "2026-01-01T00:00:00"
ZIP_TIME = (2026, 1, 1, 0, 0, 0)

CHAPTERS = [
    ("On Daily Reading", "날마다 읽기", [
        "Reading a little every day does more than reading much once a season. A short passage, "
        "taken slowly in the morning, stays with the reader through the hours that follow.",
        "Choose a quiet place and a fixed hour. The habit carries the reader on the days when the "
        "wish to read is weak, and it makes room for the words to be weighed rather than counted.",
        "When a sentence stops you, stay with it. Write it down, turn it over, and carry it into "
        "the work of the day; a single line understood is worth a chapter skimmed.",
    ]),
    ("On Translation", "번역에 대하여", [
        "A translation serves two languages at once. It must be faithful to the sense of the source "
        "and natural in the words of the reader, and where the two pull apart, the sense comes first.",
        "Keep a list of the terms you have settled, and use each the same way every time it returns. "
        "Readers learn to trust a text whose words keep their meaning from page to page.",
    ]),
]


def build_manifest():
    chapters, paragraphs, paras = [], [], {}
    pid = 0
    for ci, (en, ko, bodies) in enumerate(CHAPTERS, start=1):
        chapters.append({"id": ci, "code": f"ch{ci}", "titleEn": en, "titleKo": ko,
                         "parentId": None, "level": 0, "orderIndex": ci - 1})
        for pi, body in enumerate(bodies, start=1):
            pid += 1
            paragraphs.append({"id": pid, "chapterId": ci, "number": str(pi), "bodyEn": body,
                               "bodyKo": "", "bodyOriginal": None, "note": None,
                               "orderIndex": pi - 1, "updatedAt": STAMP})
            paras[str(pid)] = f"p-enwrit{pid:07d}"
    return {
        "format": 1,
        "app": "Zelvora",
        "origin": "desktop",
        "version": "QRV_1844_Ver_1.0 \u00b7 574",
        "exportedAt": STAMP,
        "book": {"code": CODE, "titleEn": TITLE_EN, "titleKo": TITLE_KO, "collection": "solvard",
                 "author": None, "year": None, "description": None, "displaySettings": None,
                 "orderIndex": 0, "createdAt": STAMP, "pdfName": None},
        "customColumns": None,
        "chapters": chapters,
        "paragraphs": paragraphs,
        "histories": [],
        "keywords": [],
        "extras": {k: {} for k in ("finer", "aiRefine", "termMap", "userNote", "note2", "multilingual",
                                   "bookmarks", "highlights", "userCells", "customOverrides")},
        "varAnalysis": {},
        "bookImages": [],
        "sync": {"v": 1, "book": "b-enwritings0001", "folder": "", "db": "", "author": "",
                 "authorName": "", "paras": paras, "suggestions": []},
    }


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("assets/books/english_writings.qrvpkg")
    data = json.dumps(build_manifest(), ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    info = zipfile.ZipInfo("book_package.json", date_time=ZIP_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o100644 << 16
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main()
