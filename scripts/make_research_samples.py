#!/usr/bin/env python3
"""Writes the two sample research databases that a first start attaches:

- assets/research/QRV_Sample_Research.qrvr: events and stories for the research board, the orbit,
  the replay and the chronology (its story "jrn_story_korea" among them), over the seeded books;
- assets/research/QRV_Sample_Scripture_Research.qrvr: one research card per seeded paragraph for
  the Scripture Research grid.

Both carry every research table, so either can serve as the template of a new database. Every text
says it is a sample; the cards quote the seeded books and claim nothing beyond them.
Run from anywhere: python3 scripts/make_research_samples.py [--out FOLDER]
"""
import json
import os
import re
import sqlite3

import sample_card
from make_seed_db import seed_uid

SEED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "seed", "mobile_seed.sqlite")

SCHEMA = """
CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);
CREATE TABLE rs_event (id TEXT PRIMARY KEY, track TEXT, year TEXT, title TEXT, json TEXT, origin TEXT,
  edited INTEGER NOT NULL DEFAULT 0, updated_at TEXT, author TEXT, deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE rs_story (id TEXT PRIMARY KEY, title TEXT, year TEXT, json TEXT, origin TEXT,
  edited INTEGER NOT NULL DEFAULT 0, updated_at TEXT, author TEXT, deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE rs_orig (id TEXT, kind TEXT, json TEXT, saved_at TEXT, UNIQUE (id, kind));
CREATE TABLE rs_media (id TEXT PRIMARY KEY, mime TEXT, bytes INTEGER, data BLOB, credit TEXT, license TEXT);
CREATE TABLE rs_doc (url TEXT PRIMARY KEY, file TEXT, type TEXT, title TEXT, mime TEXT, bytes INTEGER, data BLOB);
CREATE TABLE rs_meta (k TEXT PRIMARY KEY, v TEXT);
CREATE TABLE rs_place_map (name TEXT PRIMARY KEY, latlng TEXT, updated_at TEXT);
CREATE TABLE rs_person_tag (name TEXT PRIMARY KEY, tags TEXT, updated_at TEXT);
CREATE TABLE rs_name_en (name TEXT PRIMARY KEY, en TEXT);
CREATE TABLE sr_book (book_uid TEXT PRIMARY KEY, code TEXT, title_en TEXT, title_ko TEXT);
CREATE TABLE sr_cell (para_uid TEXT PRIMARY KEY, book_uid TEXT, ch TEXT, pos INTEGER, num TEXT,
  meaning_en TEXT, meaning_ko TEXT, keywords_en TEXT, keywords_ko TEXT, people_json TEXT, events_json TEXT,
  themes_en TEXT, themes_ko TEXT, keywords_detail_json TEXT, crossrefs_json TEXT);
CREATE INDEX sr_cell_book ON sr_cell (book_uid, ch, pos);
"""

STAMP = "2026-01-01T00:00:00.000"
RESEARCH_UUID = "qrv-sample-research"
SCRIPTURE_UUID = "qrv-sample-scripture"

# The chronology's tracks, each with a real city for the map and the orbit.
TRACKS = [
    ("오케브 생애", "시라즈", "Shiraz", "29.5918,52.5837"),
    ("솔바르 생애", "바그다드", "Baghdad", "33.3152,44.3661"),
    ("솔바르의 저작", "아카", "Akka", "32.9236,35.0686"),
    ("메로넬 생애", "런던", "London", "51.5074,-0.1278"),
    ("단노르 생애", "하이파", "Haifa", "32.7940,34.9896"),
    ("세계 타비르 역사", "파리", "Paris", "48.8566,2.3522"),
    ("한국 타비르 역사", "서울", "Seoul", "37.5665,126.9780"),
    ("신앙의 영웅", "부산", "Busan", "35.1796,129.0756"),
]
EVENT_COUNT = 24
PICTURED = {1: "#1D6073", 7: "#6A4BA1", 13: "#2E7D32"}

KOREA_STORY = """# 한국 타비르 역사 — 샘플 이야기

이 이야기는 연대기의 이야기 화면을 살펴보기 위한 **샘플**입니다. 실제 역사 기록이 아닙니다.

---

## 샘플 단락

- 샘플 데이터베이스의 사건들은 씨앗 책의 문단을 가리킵니다.
- 실제 자료를 첨부하면 이 샘플 대신 그 이야기가 보입니다.

> 인내는 바람 속에서도 꺼지지 않는 등불이다. (오케브의 책 2)
"""


def seed_paragraphs():
    db = sqlite3.connect("file:%s?mode=ro" % os.path.normpath(SEED), uri=True)
    rows = db.execute(
        "SELECT b.id, b.code, b.title_en, b.title_ko, c.code, p.number, p.body_en, p.body_ko, p.order_index"
        " FROM paragraphs p JOIN books b ON b.id = p.book_id LEFT JOIN chapters c ON c.id = p.chapter_id"
        " ORDER BY b.order_index, b.id, p.order_index, p.id").fetchall()
    db.close()
    keys = ("book_id", "code", "title_en", "title_ko", "ch", "num", "en", "ko", "pos")
    return [dict(zip(keys, row)) for row in rows]


def dump(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def new_db(path, info):
    if os.path.exists(path):
        os.remove(path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size = 1024")  # many small tables: small pages keep the asset small
    db.executescript(SCHEMA)
    base = {"version": "1", "created": STAMP, "author": "Zelvora sample", "license": "CC0 1.0", "ext": "qrvr",
            "note": "Sample data shipped with the application. It is not a record of history."}
    db.executemany("INSERT INTO db_info (k, v) VALUES (?, ?)", list(info.items()) + list(base.items()))
    return db


def finish(db, counts):
    db.execute("INSERT INTO rs_meta (k, v) VALUES ('counts', ?)", (dump(counts),))
    db.commit()
    db.execute("VACUUM")
    db.close()


def sample_event(n, para):
    track, place_ko, _place_en, _latlng = TRACKS[(n - 1) % len(TRACKS)]
    card = {
        "id": "sample_e%02d" % n, "phase": "", "track": track, "year": str(1780 + 8 * (n - 1)),
        "mon": str((n - 1) % 12 + 1), "day": str((n * 7) % 28 + 1),
        "title": "샘플 사건 %d · %s %s" % (n, para["title_ko"], para["num"]),
        "titleEn": "Sample event %d · %s %s" % (n, para["title_en"], para["num"]),
        "note": "샘플 기록입니다. 인용: %s" % para["ko"],
        "noteEn": "A sample entry. It quotes: %s" % para["en"],
        "sources": ["%s %s" % (para["title_en"], para["num"])],
        "images": [], "videos": [], "links": [], "bookIds": [para["book_id"]], "people": [], "places": [place_ko],
    }
    return card


def write_research(root, paras):
    path = os.path.join(root, "assets", "research", "QRV_Sample_Research.qrvr")
    db = new_db(path, {"uuid": RESEARCH_UUID, "kind": "korea", "name_ko": "샘플 연구 데이터베이스",
                       "name_en": "Sample research database", "tracks": dump([t[0] for t in TRACKS])})
    media = 0
    for n in range(1, EVENT_COUNT + 1):
        para = paras[(n - 1) % len(paras)]
        card = sample_event(n, para)
        if n in PICTURED:
            media_id = "sample_m%02d" % n
            image = sample_card.card_jpeg("Sample event %d" % n, [para["title_en"], "Sample picture"], PICTURED[n])
            db.execute("INSERT INTO rs_media (id, mime, bytes, data, credit, license) VALUES (?, ?, ?, ?, ?, ?)",
                       (media_id, "image/jpeg", len(image), image, sample_card.CREDIT_AUTHOR,
                        sample_card.CREDIT_LICENSE))
            card["images"] = ["rdb:%s/%s" % (RESEARCH_UUID, media_id)]
            media += 1
        db.execute("INSERT INTO rs_event (id, track, year, title, json, origin, edited, updated_at, author, deleted)"
                   " VALUES (?, ?, ?, ?, ?, 'received', 0, ?, 'sample', 0)",
                   (card["id"], card["track"], card["year"], card["title"], dump(card), STAMP))
    stories = [("jrn_story_korea", "한국 타비르 역사 — 샘플 이야기", "Korean history — a sample story", "1921",
                KOREA_STORY)]
    for n in range(1, 4):
        para = paras[(n * 2) % len(paras)]
        body = "# 샘플 이야기 %d\n\n연구 보드의 이야기 화면을 살펴보기 위한 샘플입니다.\n\n> %s (%s %s)\n" % (
            n, para["ko"], para["title_ko"], para["num"])
        stories.append(("sample_s%d" % n, "샘플 이야기 %d" % n, "Sample story %d" % n, str(1860 + 30 * n), body))
    for sid, title, title_en, year, body in stories:
        story = {"id": sid, "title": title, "titleEn": title_en, "year": year, "mon": "", "day": "", "period": "",
                 "body": body, "images": [], "videos": [], "bookIds": [], "people": [], "places": []}
        db.execute("INSERT INTO rs_story (id, title, year, json, origin, edited, updated_at, author, deleted)"
                   " VALUES (?, ?, ?, ?, 'received', 0, ?, 'sample', 0)", (sid, title, year, dump(story), STAMP))
    for _track, place_ko, place_en, latlng in TRACKS:
        db.execute("INSERT INTO rs_place_map (name, latlng, updated_at) VALUES (?, ?, ?)", (place_ko, latlng, STAMP))
        db.execute("INSERT INTO rs_name_en (name, en) VALUES (?, ?)", (place_ko, place_en))
    finish(db, {"events": EVENT_COUNT, "stories": len(stories), "media": media, "docs": 0})


def words_of(text, pattern, shortest):
    out = []
    for w in re.findall(pattern, text):
        if len(w) >= shortest and w.lower() not in [o.lower() for o in out]:
            out.append(w)
    return out[:4]


def write_scripture(root, paras):
    path = os.path.join(root, "assets", "research", "QRV_Sample_Scripture_Research.qrvr")
    db = new_db(path, {"uuid": SCRIPTURE_UUID, "kind": "scripture", "name_ko": "샘플 경전 연구",
                       "name_en": "Sample scripture research"})
    books = {}
    for para in paras:
        books.setdefault(para["code"], para)
    for code, para in books.items():
        db.execute("INSERT INTO sr_book (book_uid, code, title_en, title_ko) VALUES (?, ?, ?, ?)",
                   (seed_uid("b", code), code, para["title_en"], para["title_ko"]))
    for i, para in enumerate(paras):
        n = i + 1
        event = sample_event(n, para)
        linked = [{"id": event["id"], "db": RESEARCH_UUID, "titleEn": event["titleEn"], "titleKo": event["title"],
                   "year": event["year"]}]
        db.execute(
            "INSERT INTO sr_cell (para_uid, book_uid, ch, pos, num, meaning_en, meaning_ko, keywords_en, keywords_ko,"
            " people_json, events_json, themes_en, themes_ko, keywords_detail_json, crossrefs_json)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (seed_uid("p", para["code"], para["num"]), seed_uid("b", para["code"]), para["ch"] or "",
             para["pos"], para["num"],
             "Sample research card for paragraph %s of %s." % (para["num"], para["title_en"]),
             "%s %s 문단의 샘플 연구 카드입니다." % (para["title_ko"], para["num"]),
             dump(words_of(para["en"], r"[A-Za-z]+", 4)), dump(words_of(para["ko"], r"[가-힣]+", 2)),
             dump([]), dump(linked), dump(["Sample"]), dump(["샘플"]), dump([]), dump([])))
    finish(db, {"events": 0, "stories": 0, "media": 0, "docs": 0})


def main():
    root = sample_card.output_root()
    paras = seed_paragraphs()
    write_research(root, paras)
    write_scripture(root, paras)


if __name__ == "__main__":
    main()
