#!/usr/bin/env python3
"""Writes one pack fixture with Python's zipfile: make_pack_fixtures.py <case> <out.zip>.

Packs from other people are made by other ZIP writers; these are the shapes ours never writes."""
import json
import sys
import zipfile

HEAD = {"kind": "qrvcpkg", "ver": 1, "app": "qrv", "tier": "qrv", "device": "windows",
        "created": "2026-03-05T14:07:09.123", "contacts": 1, "accounts": 0, "files": 1}
ONE = [{"id": "ct-pack-1", "displayName": "Hana", "phones": [{"type": "cell", "value": "010-5555-0101"}],
        "photo": "files/ct-pack-1_photo.jpg", "groups": [{"n": "Choir", "f": ""}]}]

VCF = ("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mina Seo\r\nN:Seo;Mina;;;\r\n"
       "TEL;TYPE=CELL:010-2222-3333\r\nEMAIL;TYPE=HOME:mina@example.org\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Joon\r\nTEL;TYPE=WORK:02-777-8888\r\nEND:VCARD\r\n")


def js(value):
    return json.dumps(value, ensure_ascii=False, indent=1)


def link(z, name, target):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = (0o120777 << 16)
    z.writestr(info, target)


def write(case, out):
    if case == "not_zip":
        with open(out, "wb") as f:
            f.write(b"this is no archive at all\n")
        return
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if case == "empty":
            pass
        elif case == "valid":
            z.writestr("files/ct-pack-1_photo.jpg", b"\xff\xd8photo-bytes")
            z.writestr("mgtpack.json", js(HEAD))
            z.writestr("contacts.json", js(ONE))
        elif case == "vcf_only":
            z.writestr("mgtpack.json", js(HEAD))
            z.writestr("contacts.vcf", VCF)
        elif case == "broken_vcf":
            z.writestr("contacts.vcf", "BEGIN:VCARD\r\nFN:Half\r\nTEL;TYPE=CELL\r\nBEGIN:VCARD\r\n\xff")
        elif case == "neither":
            z.writestr("mgtpack.json", js(HEAD))
        elif case == "head_array":
            z.writestr("mgtpack.json", "[]")
            z.writestr("contacts.json", js(ONE))
        elif case == "head_count_text":
            z.writestr("mgtpack.json", js(dict(HEAD, contacts="1")))
            z.writestr("contacts.json", js(ONE))
        elif case == "head_not_json":
            z.writestr("mgtpack.json", "{kind: qrvcpkg")
        elif case == "contacts_object":
            z.writestr("contacts.json", js({"id": "x"}))
        elif case == "contacts_numbers":
            z.writestr("contacts.json", "[1, 2]")
        elif case == "field_number":
            z.writestr("contacts.json", js([{"id": "x", "displayName": 5}]))
        elif case == "phones_text":
            z.writestr("contacts.json", js([{"id": "x", "phones": "010"}]))
        elif case == "phone_value_number":
            z.writestr("contacts.json", js([{"id": "x", "phones": [{"type": "cell", "value": 10}]}]))
        elif case == "address_number":
            z.writestr("contacts.json", js([{"id": "x", "addresses": [{"city": 3}]}]))
        elif case == "groups_text":
            z.writestr("contacts.json", js([{"id": "x", "groups": "Choir"}]))
        elif case == "accounts_object":
            z.writestr("contacts.json", js(ONE))
            z.writestr("accounts.json", js({"a": 1}))
        elif case == "rows_list":
            z.writestr("contacts.json", js(ONE))
            z.writestr("rows.json", js({"t": [1]}))
        elif case == "outside_names":
            # Photo names that lead outside the folder are no photo; the read goes on.
            z.writestr("../escaped.txt", b"out")
            z.writestr("files/../../escaped2.txt", b"out")
            z.writestr("/abs_escaped.txt", b"out")
            z.writestr("contacts.json", js([{"id": "ct-out", "displayName": "Out", "photo": "../../../etc/hostname",
                                             "card": "/etc/hostname"}]))
        elif case == "links":
            link(z, "files/ct-link_photo.jpg", "/etc/hostname")
            link(z, "files", "/tmp")
            z.writestr("files/after_link.txt", b"x")
            z.writestr("contacts.json", js([{"id": "ct-link", "displayName": "Link",
                                             "photo": "files/ct-link_photo.jpg"}]))
        elif case == "duplicate_names":
            z.writestr("contacts.json", js(ONE))
            z.writestr("contacts.json", js([{"id": "ct-second", "displayName": "Second"}]))
        elif case == "hostile_id":
            z.writestr("files/p.jpg", b"\xff\xd8hostile")
            z.writestr("contacts.json", js([{"id": "../../x", "displayName": "Hostile", "photo": "files/p.jpg",
                                             "card": "files/p.jpg"}]))
        elif case == "hostile_ext":
            z.writestr("files/p.j/../pg", b"x")
            z.writestr("files/p.averyveryverylongext", b"\xff\xd8ext")
            z.writestr("contacts.json", js([{"id": "ct-ext", "displayName": "Ext",
                                             "photo": "files/p.averyveryverylongext"}]))
        elif case == "huge":
            z.writestr("files/big.bin", b"\0" * (4 * 1024 * 1024))
            z.writestr("contacts.json", js(ONE))
        elif case == "box_nested":
            z.writestr("box/wqm_box.json", js({"kind": "events", "events": [{"id": "e1", "title": "Feast"}]}))
        elif case == "box_with_pack_head":
            z.writestr("mgtpack.json", js(HEAD))
            z.writestr("wqm_box.json", js({"kind": "events", "events": [{"id": "e1", "title": "Feast"}]}))
        elif case == "box":
            z.writestr("wqm_box.json", js({"kind": "events", "events": [{"id": "e1", "title": "Feast"}]}))
        else:
            raise SystemExit("unknown case " + case)


if __name__ == "__main__":
    write(sys.argv[1], sys.argv[2])
