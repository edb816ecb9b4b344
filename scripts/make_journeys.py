#!/usr/bin/env python3
"""Writes the sample journeys: assets/data/journeys/<id>.json, path_sources.json, and for each
journey assets/journeys/<id>/credits.json with a drawn picture per stop.

The stops are real cities at their real coordinates; every text says it is a sample and makes no
claim about what happened there. Run from anywhere: python3 scripts/make_journeys.py [--out FOLDER]
"""
import sample_card

WIKI = "https://en.wikipedia.org/wiki/"

# (journey id, Korean title, English title, colour, picture path pattern or None, stops)
# A stop: (id, English city, Korean city, country, lat, lng)
JOURNEYS = [
    ("okeb_life", "샘플 여정 · 이란", "Sample journey · Iran", "#6A4BA1", None, [
        ("shiraz", "Shiraz", "시라즈", "Iran", 29.5918, 52.5837),
        ("isfahan", "Isfahan", "이스파한", "Iran", 32.6546, 51.6680),
        ("tabriz", "Tabriz", "타브리즈", "Iran", 38.0800, 46.2919),
    ]),
    ("meronel_europe", "샘플 여정 · 유럽", "Sample journey · Europe", "#1D6073",
     "assets/journeys/_img/eu_%s.jpg", [
        ("london", "London", "런던", "United Kingdom", 51.5074, -0.1278),
        ("paris", "Paris", "파리", "France", 48.8566, 2.3522),
        ("geneva", "Geneva", "제네바", "Switzerland", 46.2044, 6.1432),
        ("stuttgart", "Stuttgart", "슈투트가르트", "Germany", 48.7758, 9.1829),
        ("budapest", "Budapest", "부다페스트", "Hungary", 47.4979, 19.0402),
    ]),
]


def journey(jid, title_ko, title_en, stops):
    out_stops = []
    for n, (sid, city, city_ko, country, lat, lng) in enumerate(stops, 1):
        url = WIKI + city
        out_stops.append({
            "id": sid,
            "name_ko": "샘플 정류지 %d · %s" % (n, city_ko),
            "name_en": "Sample stop %d · %s" % (n, city),
            "event_ko": "여정 화면을 살펴보기 위한 샘플 정류지입니다. 실제 기록이 아닙니다.",
            "event_en": "A sample stop for trying the journey screen. It is not a record of events.",
            "city_ko": city_ko,
            "city": city,
            "country": country,
            "lat": lat,
            "lng": lng,
            "period_id": "sample",
            "source_urls": [url],
            "refs": [{"title": "Wikipedia · " + city, "url": url,
                      "supports": "Where the city lies (sample reference)"}],
        })
    return {
        "id": jid,
        "title_ko": title_ko,
        "title_en": title_en,
        "periods": [{"id": "sample", "title_ko": "샘플 구간", "title_en": "Sample period"}],
        "stops": out_stops,
    }


def main():
    root = sample_card.output_root()
    sources = {}
    for jid, title_ko, title_en, colour, picture, stops in JOURNEYS:
        sample_card.write_json(root, "assets/data/journeys/%s.json" % jid, journey(jid, title_ko, title_en, stops))
        credits = []
        sources[jid] = {}
        for n, (sid, city, _city_ko, country, lat, lng) in enumerate(stops, 1):
            asset = (picture or "assets/journeys/" + jid + "/%s.jpg") % sid
            image = sample_card.card_jpeg("Sample stop %d %s" % (n, city),
                                          [country, sample_card.coords(lat, lng), "Sample picture"], colour)
            sample_card.write_bytes(root, asset, image)
            credit = {"id": sid, "author": sample_card.CREDIT_AUTHOR, "license": sample_card.CREDIT_LICENSE}
            if picture:
                credit = {"id": sid, "asset": asset, "author": credit["author"], "license": credit["license"]}
            credits.append(credit)
            sources[jid][sid] = {"ko": ["샘플 경로 출처 · %s" % _city_ko], "en": ["Sample path source · %s" % city]}
        sample_card.write_json(root, "assets/journeys/%s/credits.json" % jid, credits)
    sample_card.write_json(root, "assets/data/journeys/path_sources.json", sources)


if __name__ == "__main__":
    main()
