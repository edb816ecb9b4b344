#!/usr/bin/env python3
"""Merge localisation fragments into the key tables.

A fragment is a JSON object {"key": {"en": "...", "ko": "...", ...}}. Every language of an
entry goes into assets/i18n/<lang>.json; "en" and "ko" are required, other languages only
where their table already exists. Existing entries are kept (a different text is reported,
not written), keys are sorted. When any fragment or entry is malformed nothing is written.

usage: merge-l10n.py [--i18n-dir DIR] FRAGMENT.json...
"""

import argparse
import json
import os
import re
import sys

REQUIRED = ("en", "ko")
CODE = re.compile(r"^[A-Za-z0-9_]+$")


def load_object(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    if not isinstance(data, dict):
        raise ValueError("not a JSON object")
    return data


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Merge localisation fragments into the key tables.")
    parser.add_argument("--i18n-dir", default=os.path.join(here, "..", "assets", "i18n"))
    parser.add_argument("fragments", nargs="*")
    args = parser.parse_args(argv)

    problems = []
    tables = {}

    def table(lang):
        if lang not in tables:
            path = os.path.join(args.i18n_dir, lang + ".json")
            if os.path.exists(path):
                tables[lang] = load_object(path)
            elif lang in REQUIRED:
                tables[lang] = {}
            else:
                return None
        return tables[lang]

    try:
        for lang in REQUIRED:
            table(lang)
    except (OSError, ValueError) as e:
        print(f"merge-l10n: cannot read a table in {args.i18n_dir}: {e}", file=sys.stderr)
        return 1

    added = 0
    for frag_path in args.fragments:
        try:
            fragment = load_object(frag_path)
        except (OSError, ValueError) as e:
            problems.append(f"{frag_path}: {e}")
            continue
        for key, texts in fragment.items():
            where = f"{frag_path}: {key}"
            if not isinstance(texts, dict):
                problems.append(f"{where}: not an object of texts")
                continue
            missing = [l for l in REQUIRED if not isinstance(texts.get(l), str) or not texts[l].strip()]
            if missing:
                problems.append(f"{where}: no text for {', '.join(missing)}")
                continue
            for lang, text in texts.items():
                target = table(lang) if CODE.match(lang) else None
                if target is None:
                    problems.append(f"{where}: no table for language {lang!r}")
                    continue
                if not isinstance(text, str):
                    problems.append(f"{where}: {lang} text is not a string")
                    continue
                if key in target:
                    if target[key] != text:
                        print(f"merge-l10n: kept {lang}.json {key!r} = {target[key]!r} "
                              f"(fragment {frag_path} has {text!r})", file=sys.stderr)
                    continue
                target[key] = text
                added += 1

    if problems:
        for p in problems:
            print(f"merge-l10n: {p}", file=sys.stderr)
        print("merge-l10n: nothing written", file=sys.stderr)
        return 1

    os.makedirs(args.i18n_dir, exist_ok=True)
    for lang, entries in tables.items():
        path = os.path.join(args.i18n_dir, lang + ".json")
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(dict(sorted(entries.items())), f, ensure_ascii=False, indent=2)
            f.write("\n")
        os.replace(tmp, path)
    print(f"merge-l10n: {added} entries added")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
