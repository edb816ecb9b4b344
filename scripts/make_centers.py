#!/usr/bin/env python3
"""Writes the sample centres: assets/data/tavir_centers.json, assets/data/tavir_center_photos.json and
a drawn picture per centre under assets/data/center_photos/.

Real cities at their real coordinates, every name marked as a sample, no address or telephone.
Run from anywhere: python3 scripts/make_centers.py [--out FOLDER]
"""
import sample_card

COLOURS = {"world_centre": "#B8860B", "house_of_worship": "#6A4BA1", "national_centre": "#1D6073",
           "national_office_contact": "#5C7A85", "local": "#2E7D32"}

# (type, city, country, iso2, lat, lng)
CENTRES = [
    ("world_centre", "Haifa", "Israel", "IL", 32.7940, 34.9896),
    ("house_of_worship", "Sydney", "Australia", "AU", -33.8688, 151.2093),
    ("house_of_worship", "New Delhi", "India", "IN", 28.6139, 77.2090),
    ("national_centre", "Seoul", "South Korea", "KR", 37.5665, 126.9780),
    ("national_centre", "London", "United Kingdom", "GB", 51.5074, -0.1278),
    ("national_centre", "Toronto", "Canada", "CA", 43.6532, -79.3832),
    ("national_office_contact", "Tokyo", "Japan", "JP", 35.6762, 139.6503),
    ("national_office_contact", "Nairobi", "Kenya", "KE", -1.2921, 36.8219),
    ("local", "Busan", "South Korea", "KR", 35.1796, 129.0756),
    ("local", "Paris", "France", "FR", 48.8566, 2.3522),
    ("local", "New York", "United States", "US", 40.7128, -74.0060),
    ("local", "Sao Paulo", "Brazil", "BR", -23.5505, -46.6333),
]


def main():
    root = sample_card.output_root()
    centres, photos = [], {}
    for kind, city, country, iso2, lat, lng in CENTRES:
        name = "Sample centre · " + city
        centres.append({
            "type": "" if kind == "local" else kind, "name": name, "country": country, "iso2": iso2,
            "city": city, "address": "", "phone": "", "email": "", "website": "", "source_url": "",
            "lat": lat, "lng": lng, "verified": False,
        })
        asset = "assets/data/center_photos/%s.jpg" % city.lower().replace(" ", "_")
        sample_card.write_bytes(root, asset, sample_card.card_jpeg(
            "Sample centre " + city, [country, sample_card.coords(lat, lng), "Sample picture"], COLOURS[kind]))
        photos["%s|%.5f,%.5f" % (name, lat, lng)] = {
            "asset": asset, "author": sample_card.CREDIT_AUTHOR, "license": sample_card.CREDIT_LICENSE}
    sample_card.write_json(root, "assets/data/tavir_centers.json", centres)
    sample_card.write_json(root, "assets/data/tavir_center_photos.json", photos)


if __name__ == "__main__":
    main()
