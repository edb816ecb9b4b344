#!/usr/bin/env python3
"""A second vCard implementation for the contacts tests, over python3-vobject.

  vcf_vobject.py read FILE    prints, as JSON, every card of FILE: each property's name, its
                              parameters and its value (N and ADR as their components)
  vcf_vobject.py write FILE   writes cards the way other programs do: folded lines, a PHOTO in
                              base64, "item1." groups and TYPE lists
  vcf_vobject.py many N FILE  writes N such cards, each with a photo of 4 KB (the benchmarks' file)
"""
import base64
import json
import sys

import vobject


def value_of(prop):
    v = prop.value
    if prop.name == "N":
        return {"family": v.family, "given": v.given}
    if prop.name == "ADR":
        return {"street": v.street, "city": v.city, "region": v.region, "code": v.code, "country": v.country}
    if isinstance(v, bytes):
        return {"bytes": len(v)}
    if isinstance(v, list):
        return v
    return str(v)


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    cards = []
    for card in vobject.readComponents(text):
        props = []
        for prop in card.getChildren():
            props.append({"name": prop.name, "params": {k: v for k, v in prop.params.items()}, "value": value_of(prop)})
        cards.append(props)
    json.dump(cards, sys.stdout, ensure_ascii=False)


def write(path):
    cards = []
    c = vobject.vCard()
    c.add("fn").value = "Hana Kim"
    c.add("n").value = vobject.vcard.Name(family="Kim", given="Hana")
    t = c.add("tel")
    t.value = "+82 10-1234-5678"
    t.type_param = ["CELL", "VOICE"]
    e = c.add("email")
    e.value = "hana@example.org"
    e.type_param = ["INTERNET", "WORK"]
    g = c.add("item1.email")
    g.value = "hana.home@example.org"
    g.type_param = "INTERNET"
    p = c.add("photo")
    p.value = bytes(range(256)) * 40
    p.encoding_param = "b"
    p.type_param = "JPEG"
    n = c.add("note")
    n.value = "A note long enough that vobject folds it over more than one line, with a comma, a; semicolon and\na break."
    o = c.add("org")
    o.value = ["Tavir Centre", "Seoul"]
    a = c.add("adr")
    a.value = vobject.vcard.Address(street="1 Jong-ro", city="Seoul", region="", code="03000", country="South Korea")
    a.type_param = "HOME"
    cards.append(c.serialize())
    d = vobject.vCard()
    d.add("fn").value = "이 서연"
    d.add("n").value = vobject.vcard.Name(family="이", given="서연")
    t = d.add("tel")
    t.value = "02-123-4567"
    t.type_param = "WORK"
    cards.append(d.serialize())
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("".join(cards))


def many(count, path):
    photo = bytes(range(256)) * 16
    with open(path, "w", encoding="utf-8", newline="") as f:
        for i in range(int(count)):
            c = vobject.vCard()
            c.add("fn").value = "김하나 %d" % i
            c.add("n").value = vobject.vcard.Name(family="김", given="하나 %d" % i)
            t = c.add("tel")
            t.value = "+82 10-%04d-%04d" % (i % 10000, (i * 7) % 10000)
            t.type_param = ["CELL", "VOICE"]
            e = c.add("email")
            e.value = "person%d@example.org" % i
            e.type_param = ["INTERNET", "WORK"]
            p = c.add("photo")
            p.value = photo
            p.encoding_param = "b"
            p.type_param = "JPEG"
            c.add("note").value = "메모 %d, 길게 이어지는 설명이 한 줄을 넘어가도록 여러 단어를 적습니다" % i
            f.write(c.serialize())


if __name__ == "__main__":
    if sys.argv[1] == "many":
        many(sys.argv[2], sys.argv[3])
    else:
        {"read": read, "write": write}[sys.argv[1]](sys.argv[2])
