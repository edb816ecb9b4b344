#!/usr/bin/env python3
"""Writes the template lexicon databases (gzip-compressed SQLite) and assets/lexicon/manifest.json.

The entries come from assets/seed/tavir_translit_glossary.txt: its names become the transliteration
set, its faith and institution terms the term glossary. Run from the top of the checkout:
python3 scripts/make_lexicon_templates.py
"""
import gzip
import json
import os
import re
import sqlite3
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "assets", "lexicon")
SEED = os.path.join(ROOT, "assets", "seed", "tavir_translit_glossary.txt")

# A template's version is the time it was made; in-app copies still equal to it are replaced by a
# newer one, copies written since are kept.
VERSION = "202612010000"
STAMP = "2026-12-01T00:00:00"

SCHEMA = """
CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);
CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER DEFAULT 0,
  updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT);
CREATE INDEX lx_entry_term ON lx_entry (glossary, term);
CREATE INDEX lx_entry_ver ON lx_entry (ver);
CREATE TABLE lx_history (hid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT, glossary TEXT, term TEXT, op TEXT,
  old_value TEXT, new_value TEXT, at TEXT, author TEXT, reason TEXT, db_ver TEXT);
CREATE TABLE lx_new (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, status TEXT DEFAULT 'new',
  category TEXT, confidence TEXT, n INTEGER DEFAULT 0, srcs TEXT, observed_ko TEXT, examples TEXT, note TEXT,
  variant_of TEXT, decided_at TEXT, decided_by TEXT, ver TEXT);
CREATE TABLE lx_rule (glossary TEXT, term TEXT, src TEXT, rule_value TEXT, idiom_value TEXT, alt_value TEXT,
  method TEXT, cls TEXT, explain TEXT, sound_value TEXT, sound_note TEXT, sound_explain TEXT, decided_at TEXT,
  decided_by TEXT, PRIMARY KEY (glossary, term));
CREATE TABLE lx_doc (id TEXT PRIMARY KEY, name TEXT, note TEXT, kind TEXT, added_at TEXT, data BLOB);
CREATE TABLE lx_meta (k TEXT PRIMARY KEY, v TEXT);
"""

TEMPLATES = [
    {
        "file": "QRV_Tavir_Glossary_KR.qrvl", "role": "glossary", "lang": "ko", "uuid": "qrv-tavir-glossary-ko",
        "name_ko": "타비르 용어집 · 한국어", "name_en": "Tavir Glossary · 한국어",
        "glossary": "Tavir Glossary@ko", "sections": ("2.",),
    },
    {
        "file": "QRV_Tavir_Translit_KR.qrvl", "role": "translit", "lang": "ko", "uuid": "qrv-tavir-translit-ko",
        "name_ko": "타비르 음차집 · 한국어", "name_en": "Tavir Transliteration · 한국어",
        "glossary": "타비르 음차 규칙", "sections": ("1.", "3."),
    },
]


def seed_entries():
    """Section number ("1.", "2." …) to its term = value lines, in file order."""
    sections, current = {}, None
    with open(SEED, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            head = re.match(r"^\[(\d+\.)", line)
            if head:
                current = head.group(1)
                sections.setdefault(current, [])
                continue
            if current and "=" in line and not line.startswith("="):
                term, value = line.split("=", 1)
                if term.strip() and value.strip():
                    sections[current].append((term.strip(), value.strip()))
    return sections


def build(t, sections, path):
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    info = {"kind": "lexicon", "uuid": t["uuid"], "version": VERSION, "name_ko": t["name_ko"],
            "name_en": t["name_en"], "role": t["role"], "lang": t["lang"], "default_glossary": t["glossary"]}
    db.executemany("INSERT INTO db_info (k, v) VALUES (?, ?)", info.items())
    n = 0
    for sec in t["sections"]:
        for term, value in sections.get(sec, []):
            n += 1
            db.execute("INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at, author, note, source, ver)"
                       " VALUES (?, ?, ?, ?, 0, ?, 'Zelvora', '', 'template', ?)",
                       ("L%012x" % n, t["glossary"], term, value, STAMP, VERSION))
    db.execute("INSERT INTO lx_meta (k, v) VALUES ('apply_exclude', '[]')")
    db.commit()
    db.execute("VACUUM")
    db.close()
    return n


def main():
    os.makedirs(OUT, exist_ok=True)
    sections = seed_entries()
    manifest = []
    for t in TEMPLATES:
        with tempfile.TemporaryDirectory() as tmp:
            raw = os.path.join(tmp, t["file"])
            count = build(t, sections, raw)
            with open(raw, "rb") as f:
                data = f.read()
        asset = "assets/lexicon/" + t["file"] + ".gz"
        # mtime 0 keeps the bytes the same from one run to the next.
        with open(os.path.join(ROOT, asset), "wb") as out:
            with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0) as gz:
                gz.write(data)
        manifest.append({"file": t["file"], "asset": asset, "version": VERSION, "role": t["role"], "lang": t["lang"]})
        print(t["file"], count, "entries")
    with open(os.path.join(OUT, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump({"files": manifest}, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
