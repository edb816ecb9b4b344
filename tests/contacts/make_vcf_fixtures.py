#!/usr/bin/env python3
"""Writes the legacy-encoding vCard fixtures of the contacts tests into tests/fixtures/contacts.

Run from the repository's root:  python3 tests/contacts/make_vcf_fixtures.py
"""
import codecs
import os
import quopri

OUT = os.path.join("tests", "fixtures", "contacts")


def qp(text, charset):
    """Quoted-printable of the text in that charset, broken with soft breaks every 20 characters."""
    raw = quopri.encodestring(text.encode(charset)).decode("ascii").replace("=\n", "")
    parts = [raw[i:i + 20] for i in range(0, len(raw), 20)]
    # A soft break never splits an "=XX" escape.
    fixed, carry = [], ""
    for p in parts:
        p = carry + p
        cut = p.rfind("=")
        if cut >= len(p) - 2 and cut >= 0:
            carry, p = p[cut:], p[:cut]
        else:
            carry = ""
        fixed.append(p)
    if carry:
        fixed.append(carry)
    return "=\r\n".join(fixed)


def main():
    os.makedirs(OUT, exist_ok=True)
    # A whole file in CP949: not valid UTF-8, Korean names that must survive.
    card = ("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:김하나\r\nN:김;하나;;;\r\nORG:타비르 센터\r\n"
            "TEL;TYPE=CELL:010-1234-5678\r\nNOTE:서울\\, 종로\r\nEND:VCARD\r\n")
    with open(os.path.join(OUT, "cp949.vcf"), "wb") as f:
        f.write(card.encode("cp949"))
    # UTF-8 with a byte-order mark.
    with open(os.path.join(OUT, "bom.vcf"), "wb") as f:
        f.write(codecs.BOM_UTF8 + card.encode("utf-8"))
    # Quoted-printable names spread over three lines and more, in UTF-8 and in EUC-KR.
    for name, charset in (("qp_utf8.vcf", "utf-8"), ("qp_euckr.vcf", "euc-kr")):
        fn = qp("박서준 선생님 (타비르 공동체)", charset)
        text = ("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=" + charset.upper() + ";ENCODING=QUOTED-PRINTABLE:" + fn + "\r\n"
                "TEL;CELL:+82 10 9999 0000\r\nEND:VCARD\r\n")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(text.encode("ascii"))


if __name__ == "__main__":
    main()
