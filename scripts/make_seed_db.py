#!/usr/bin/env python3
"""Writes assets/seed/mobile_seed.sqlite, the workspace database a first start installs.

The tables carry the application's own definitions; its open adds every other table. Run from the
top of the checkout: python3 scripts/make_seed_db.py
"""
import os
import sqlite3

OUT = os.path.join(os.path.dirname(__file__), "..", "assets", "seed", "mobile_seed.sqlite")

SCHEMA = """
CREATE TABLE IF NOT EXISTS "books" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "code" TEXT NOT NULL, "title_en" TEXT NOT NULL, "title_ko" TEXT NOT NULL, "collection" TEXT NOT NULL DEFAULT 'solvard', "author" TEXT NULL, "year" INTEGER NULL, "description" TEXT NULL, "pdf_path" TEXT NULL, "display_settings" TEXT NULL, "order_index" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), UNIQUE ("code"));
CREATE TABLE IF NOT EXISTS "chapters" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "book_id" INTEGER NOT NULL REFERENCES books (id) ON DELETE CASCADE, "code" TEXT NOT NULL, "title_en" TEXT NOT NULL, "title_ko" TEXT NOT NULL, "parent_id" INTEGER NULL, "level" INTEGER NOT NULL DEFAULT 0, "order_index" INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS "paragraphs" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "book_id" INTEGER NOT NULL REFERENCES books (id) ON DELETE CASCADE, "chapter_id" INTEGER NULL REFERENCES chapters (id) ON DELETE CASCADE, "number" TEXT NULL, "body_en" TEXT NOT NULL DEFAULT '', "body_ko" TEXT NOT NULL DEFAULT '', "body_original" TEXT NULL, "note" TEXT NULL, "order_index" INTEGER NOT NULL DEFAULT 0, "updated_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)));
CREATE TABLE library_nodes (id TEXT PRIMARY KEY, parent_id TEXT, title_ko TEXT NOT NULL, title_en TEXT NOT NULL, color INTEGER NOT NULL DEFAULT 0xFF1E3A5F, order_index INTEGER NOT NULL DEFAULT 0, kind TEXT NOT NULL DEFAULT 'library', created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE library_book_links (id TEXT PRIMARY KEY, node_id TEXT NOT NULL, book_id INTEGER NOT NULL, alias_title TEXT, order_index INTEGER NOT NULL DEFAULT 0, created_at TEXT DEFAULT CURRENT_TIMESTAMP, UNIQUE(node_id, book_id));
CREATE TABLE IF NOT EXISTS kqz_ids (kind TEXT NOT NULL, local TEXT NOT NULL, uid TEXT NOT NULL, PRIMARY KEY (kind, local));
CREATE UNIQUE INDEX IF NOT EXISTS kqz_ids_uid ON kqz_ids(kind, uid);
"""

STAMP = "2024-03-20 08:00:00"


def seed_uid(prefix, code, number=None):
    """The fixed sync uid of a seeded book or paragraph, so that shipped research can name it."""
    letters = "".join(ch for ch in code if ch.isalnum())
    if number is None:
        return (prefix + "seed" + letters[:11].ljust(11, "x"))
    return prefix + "seed" + letters[:7].ljust(7, "x") + number.zfill(4)

# Folder titles as older seed data spelled them; a start repairs them to today's forms.
FOLDERS = [
    ("seed-okeb", "library-default", "오케이브", "The Okeb", 0),
    ("seed-meronel", "library-default", "메로낼", "Meronel", 1),
]

BOOKS = [
    {
        "code": "okeb", "en": "The Book of the Okeb", "ko": "오케브의 책", "folder": "seed-okeb",
        "text_times": True,
        "chapters": [
            ("I", "The Dawn", "새벽", [
                ("1", "In the first light the seekers gathered by the river and were silent.",
                 "첫 빛 속에 구도자들이 강가에 모여 침묵하였다."),
                ("2", "Patience is the lamp that does not go out in the wind.",
                 "인내는 바람 속에서도 꺼지지 않는 등불이다."),
                ("3", "Whoever serves the stranger serves the whole of the family of man.",
                 "나그네를 섬기는 이는 온 인류의 가족을 섬기는 것이다."),
            ]),
            ("II", "The Road", "길", [
                ("4", "The road is measured not in miles but in kindnesses given along it.",
                 "길은 거리가 아니라 그 길에서 베푼 친절로 헤아려진다."),
                ("5", "Rest at evening, and rise again with a glad heart.",
                 "저녁에는 쉬고, 기쁜 마음으로 다시 일어나라."),
            ]),
        ],
    },
    {
        "code": "meronel-letters", "en": "Letters of Meronel", "ko": "메로넬의 편지", "folder": "seed-meronel",
        "text_times": False,
        "chapters": [
            ("1", "To the Friends in the City", "도시의 벗들에게", [
                ("1", "Dear friends, your letter reached me in the season of rain.",
                 "사랑하는 벗들이여, 그대들의 편지가 비의 계절에 내게 닿았습니다."),
                ("2", "Consult together, and let no voice be left unheard.",
                 "함께 협의하고, 어떤 목소리도 들리지 않은 채 남겨두지 마십시오."),
            ]),
        ],
    },
]


def main():
    path = os.path.normpath(OUT)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    for node_id, parent, ko, en, order in FOLDERS:
        db.execute("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index, created_at, updated_at)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?)", (node_id, parent, ko, en, order, STAMP, STAMP))
    for b_order, book in enumerate(BOOKS):
        cur = db.execute("INSERT INTO books (code, title_en, title_ko, order_index, created_at) VALUES (?, ?, ?, ?, ?)",
                         (book["code"], book["en"], book["ko"], b_order, 1710921600))
        book_id = cur.lastrowid
        db.execute("INSERT INTO kqz_ids (kind, local, uid) VALUES ('book', ?, ?)", (str(book_id), seed_uid("b", book["code"])))
        db.execute("INSERT INTO library_book_links (id, node_id, book_id, order_index, created_at) VALUES (?, ?, ?, 0, ?)",
                   ("seed-link-%s" % book["code"], book["folder"], book_id, STAMP))
        p_order = 0
        for c_order, (code, en, ko, paras) in enumerate(book["chapters"]):
            cur = db.execute("INSERT INTO chapters (book_id, code, title_en, title_ko, order_index) VALUES (?, ?, ?, ?, ?)",
                             (book_id, code, en, ko, c_order))
            chapter_id = cur.lastrowid
            for number, p_en, p_ko in paras:
                when = STAMP if book["text_times"] else 1710921600
                cur = db.execute("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index, updated_at)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?)", (book_id, chapter_id, number, p_en, p_ko, p_order, when))
                db.execute("INSERT INTO kqz_ids (kind, local, uid) VALUES ('para', ?, ?)",
                           (str(cur.lastrowid), seed_uid("p", book["code"], number)))
                p_order += 1
    db.commit()
    db.execute("VACUUM")
    db.close()
    print("wrote", path)


if __name__ == "__main__":
    main()
