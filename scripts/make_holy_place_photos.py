#!/usr/bin/env python3
"""Draws a sample picture for each built-in holy place of assets/data/holy_places.json into
assets/pilgrimage/photos/<id>.jpg and lists them in assets/pilgrimage/photos/credits.json.

Run from anywhere: python3 scripts/make_holy_place_photos.py [--out FOLDER]
"""
import json
import os

import sample_card

PLACES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "data", "holy_places.json")


def main():
    root = sample_card.output_root()
    with open(PLACES, encoding="utf-8") as f:
        places = json.load(f)
    credits = []
    for place in places:
        lines = [place.get("city", ""), sample_card.coords(place["lat"], place["lng"]), "Sample picture"]
        sample_card.write_bytes(root, "assets/pilgrimage/photos/%s.jpg" % place["id"],
                                sample_card.card_jpeg(place["name_en"], lines, "#8A6D2F"))
        credits.append({"id": place["id"], "author": sample_card.CREDIT_AUTHOR,
                        "license": sample_card.CREDIT_LICENSE, "source_url": ""})
    sample_card.write_json(root, "assets/pilgrimage/photos/credits.json", credits)


if __name__ == "__main__":
    main()
