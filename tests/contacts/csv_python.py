#!/usr/bin/env python3
"""The CSV side of the contacts tests, with Python's own csv module.

read FILE       prints the rows of FILE (read as utf-8-sig) as JSON
write KIND FILE writes a fixture CSV of that kind
"""
import csv
import json
import sys


def read(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        json.dump(list(csv.reader(f)), sys.stdout, ensure_ascii=False)


FIXTURES = {
    # Korean headers, a BOM, quoted line breaks and commas, CR LF rows, a column we do not know.
    "korean": ("utf-8-sig", True, [
        ["이름", "영문 이름", "메모", "이메일", "전화", "국가", "기타"],
        ["김하나", "Hana Kim", "첫 줄\n둘째 줄, 쉼표", "hana@example.org", "+82 10-1234-5678", "대한민국", "x"],
        ["", "", "only a note", "", "", "", ""],
        ["박 \"별\" 지연", "", "", "", "010-9876-5432", "", ""],
    ]),
    # Tab-separated, as a spreadsheet writes it.
    "tabs": ("utf-8", False, [
        ["Name", "Email", "Phone"],
        ["Ara", "ara@example.org", "02-555-1234"],
        ["Bora, Lee", "bora@example.org", ""],
    ]),
}


def write(kind, path):
    encoding, commas, rows = FIXTURES[kind]
    with open(path, "w", encoding=encoding, newline="") as f:
        w = csv.writer(f, delimiter="," if commas else "\t", lineterminator="\r\n")
        w.writerows(rows)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])
