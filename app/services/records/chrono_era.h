#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace zelvora {

// One of the ten fixed periods the chronology divides the faith's history into.
struct ChronoEra {
    qint64 start; // first year, inclusive
    qint64 end;   // end year, exclusive
    QString shortKo;
    QString longKo;
    QString shortEn;
    QString longEn;
    QColor colour;

    // The table, in order; index 0 is the prophetic cycle, 9 the current epoch.
    static const QList<ChronoEra>& all();
    // The first era whose span holds the year; 0 when none does.
    static int indexOf(qint64 year);
};

// The era's short label in the UI language; empty for an index outside the table.
QString _eraShort(int index);
// The long label, likewise.
QString _eraLong(int index);

// The key an undated year groups under; no index of the table.
constexpr int kUndatedEraKey = 999;
// The era index of a year, kUndatedEraKey for the undated year.
int _eraKey(qint64 year);
// The era's colour; grey for the undated key and any index outside the table.
QColor _eraColor(int key);
// "연도 미상" / "Year unknown" in the UI language.
QString eraUndatedLabel();

} // namespace zelvora
