#!/usr/bin/env python3
"""Writes assets/study/datasets.json: two sample datasets for the study page's dataset tabs.

The term list takes its terms and sentences from the seeded books; the English word list gives
ordinary English words with their plain modern sense and their common etymology.
Run from anywhere: python3 scripts/make_study_datasets.py [--out FOLDER]
"""
import sample_card

CONCEPTS = [
    ("Patience", "인내", "Patience is the lamp that does not go out in the wind.",
     "인내는 바람 속에서도 꺼지지 않는 등불이다."),
    ("Stranger", "나그네", "Whoever serves the stranger serves the whole of the family of man.",
     "나그네를 섬기는 이는 온 인류의 가족을 섬기는 것이다."),
    ("Road", "길", "The road is measured not in miles but in kindnesses given along it.",
     "길은 거리가 아니라 그 길에서 베푼 친절로 헤아려진다."),
    ("Consultation", "협의", "Consult together, and let no voice be left unheard.",
     "함께 협의하고, 어떤 목소리도 들리지 않은 채 남겨두지 마십시오."),
    ("Seeker", "구도자", "In the first light the seekers gathered by the river and were silent.",
     "첫 빛 속에 구도자들이 강가에 모여 침묵하였다."),
]

# (word, modern English, Korean meaning, category, source)
ENGLISH = [
    ("abide", "remain, stay", "머무르다", "고대영어(게르만)", "Old English abidan"),
    ("behold", "look, see", "보라", "고대영어(게르만)", "Old English bihaldan"),
    ("verily", "truly", "진실로", "프랑스어 경유", "Old French verai, from Latin verus"),
    ("patience", "patience", "인내", "라틴어", "Latin patientia"),
    ("consult", "take counsel together", "협의하다", "라틴어", "Latin consultare"),
    ("sovereign", "supreme ruler", "주권자", "프랑스어 경유", "Old French soverain"),
    ("sky", "sky", "하늘", "고대노르드어", "Old Norse sky, cloud"),
    ("angel", "angel", "천사", "그리스어", "Greek angelos, messenger"),
]


def main():
    root = sample_card.output_root()
    concepts = {
        "id": "concepts",
        "note": "Sample dataset: terms and sentences taken from the seeded books.",
        "cols": ["번호", "용어", "한국어 의미 번역", "예문", "예문 번역"],
        "rtl": [],
        "rows": [[str(n), term, ko, en_s, ko_s] for n, (term, ko, en_s, ko_s) in enumerate(CONCEPTS, 1)],
    }
    english = {
        "id": "guardianEnglish",
        "note": "Sample dataset: ordinary English words and their common etymology.",
        "cols": ["수호자 선정 언어", "현대 영어", "한국어 의미", "어원 분류", "어원 소스"],
        "rtl": [],
        "rows": [list(row) for row in ENGLISH],
    }
    sample_card.write_json(root, "assets/study/datasets.json", {"datasets": [concepts, english]})


if __name__ == "__main__":
    main()
