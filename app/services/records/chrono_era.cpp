/*
 * Sorts years into the eras of one table and supplies an era's label and colour. A year becomes a
 * key through _eraKey(), and that key then goes to the label and colour look-ups. The key is a
 * plain index into all(), so the order of the rows is part of the contract between these
 * functions. The look-ups accept a key outside the table and give an empty label or grey for it.
 */
#include "services/records/chrono_era.h"

#include "services/records/chrono_lite.h"
#include "services/settings/l10n_service.h"

#include <limits>

namespace zelvora {

namespace {
constexpr qint64 kEraOpenEnd = std::numeric_limits<qint64>::max();
constexpr qint64 kEraOpenStart = std::numeric_limits<qint64>::min();
} // namespace

const QList<ChronoEra>& ChronoEra::all() {
    // Spans are half-open and adjoin: each row's end is repeated as the next row's start, and the
    // numeric limits close both sides. A boundary year therefore has to be changed in two rows, or
    // a gap or an overlap opens. The list is built on first use and shared afterwards.
    static const QList<ChronoEra> eras{
        {kEraOpenStart, 1844, QStringLiteral("예언 주기"), QStringLiteral("1844 이전 · 예언 주기"),
         QStringLiteral("Prophetic cycle"), QStringLiteral("Before 1844 · Prophetic Cycle"), QColor(0x5C6BC0)},
        {1844, 1853, QStringLiteral("영웅 1기"), QStringLiteral("사도·영웅 시대 제1기 · 오케브 (1844–1853)"),
         QStringLiteral("Heroic 1"), QStringLiteral("Heroic Age, 1st epoch · Okeb (1844–1853)"), QColor(0x6D4C41)},
        {1853, 1892, QStringLiteral("영웅 2기"), QStringLiteral("사도·영웅 시대 제2기 · 솔바르 (1853–1892)"),
         QStringLiteral("Heroic 2"), QStringLiteral("Heroic Age, 2nd epoch · Solvard (1853–1892)"), QColor(0x4A148C)},
        {1892, 1921, QStringLiteral("영웅 3기"), QStringLiteral("사도·영웅 시대 제3기 · 메로넬 (1892–1921)"),
         QStringLiteral("Heroic 3"), QStringLiteral("Heroic Age, 3rd epoch · Meronel (1892–1921)"), QColor(0x00838F)},
        {1921, 1946, QStringLiteral("형성 1기"), QStringLiteral("형성 시대 제1기 (1921–1946)"), QStringLiteral("Formative 1"),
         QStringLiteral("Formative Age, 1st epoch (1921–1946)"), QColor(0x1565C0)},
        {1946, 1963, QStringLiteral("형성 2기"), QStringLiteral("형성 시대 제2기 (1946–1963)"), QStringLiteral("Formative 2"),
         QStringLiteral("Formative Age, 2nd epoch (1946–1963)"), QColor(0x2E7D32)},
        {1963, 1986, QStringLiteral("형성 3기"), QStringLiteral("형성 시대 제3기 (1963–1986)"), QStringLiteral("Formative 3"),
         QStringLiteral("Formative Age, 3rd epoch (1963–1986)"), QColor(0xEF6C00)},
        {1986, 2001, QStringLiteral("형성 4기"), QStringLiteral("형성 시대 제4기 (1986–2001)"), QStringLiteral("Formative 4"),
         QStringLiteral("Formative Age, 4th epoch (1986–2001)"), QColor(0xAD1457)},
        {2001, 2021, QStringLiteral("형성 5기"), QStringLiteral("형성 시대 제5기 (2001–2021)"), QStringLiteral("Formative 5"),
         QStringLiteral("Formative Age, 5th epoch (2001–2021)"), QColor(0x6A1B9A)},
        {2021, kEraOpenEnd, QStringLiteral("형성 6기"), QStringLiteral("형성 시대 제6기 (2021–)"), QStringLiteral("Formative 6"),
         QStringLiteral("Formative Age, 6th epoch (2021–)"), QColor(0x00695C)},
    };
    return eras;
}

int ChronoEra::indexOf(qint64 year) {
    const QList<ChronoEra>& eras = all();
    // For 1853 the first heroic row fails, because 1853 < 1853 is false, and the next row matches,
    // giving index 2.
    for (int i = 0; i < eras.size(); ++i)
        if (eras[i].start <= year && year < eras[i].end) return i;
    return 0;
}

QString _eraShort(int index) {
    const QList<ChronoEra>& eras = ChronoEra::all();
    if (index < 0 || index >= eras.size()) return {};
    const L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko")) return eras[index].shortKo;
    // Korean comes ready from the table; for another language the English text is the key handed
    // to tE().
    return l10n.tE(eras[index].shortEn);
}

QString _eraLong(int index) {
    const QList<ChronoEra>& eras = ChronoEra::all();
    if (index < 0 || index >= eras.size()) return {};
    const L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko")) return eras[index].longKo;
    return l10n.tE(eras[index].longEn);
}

int _eraKey(qint64 year) {
    // This test has to come before the look-up: 99999 lies past 2021, so indexOf() would file an
    // undated event under index 9.
    if (year == ChronoLite::undatedYear) return kUndatedEraKey;
    return ChronoEra::indexOf(year);
}

QColor _eraColor(int key) {
    const QList<ChronoEra>& eras = ChronoEra::all();
    if (key < 0 || key >= eras.size()) return QColor(0x78909C);
    return eras[key].colour;
}

QString eraUndatedLabel() {
    const L10nService& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko")) return QStringLiteral("연도 미상");
    return l10n.tE(QStringLiteral("Year unknown"));
}

} // namespace zelvora
