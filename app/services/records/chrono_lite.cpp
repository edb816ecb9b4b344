/*
 * Turns the loosely typed fields of a chronology event into texts, whole numbers and a display
 * date. The constructor parses the date parts once; titles are read from the stored map on demand.
 * The parsers report no errors: an unreadable year becomes undatedYear, an unreadable month or day
 * 0.
 */
#include "services/records/chrono_lite.h"

#include "services/library/bilingual_text.h"
#include "util/json_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace zelvora {

QStringList chronoList(const nlohmann::ordered_json& map, const char* key) {
    QStringList out;
    if (!map.is_object()) return out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return out;
    // A null element becomes an empty text, so positions in the result still match the list.
    for (const auto& element : *it)
        out << (element.is_null() ? QString() : JsonText::of(element));
    return out;
}

qint64 ChronoLite::parseYear(const QString& text) {
    // "^-?[0-9]+", scanned by hand: every event of every load passes here.
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype end = start;
    while (end < text.size() && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9'))
        ++end;
    if (end == start) return undatedYear;
    bool ok = false;
    // Text after the digits is ignored, so "1844-05" gives 1844. A number too large for qint64
    // fails the conversion and counts as undated.
    const qint64 v = QStringView(text).left(end).toLongLong(&ok);
    return ok ? v : undatedYear;
}

qint64 ChronoLite::parseWhole(const QString& text) {
    // Up to 18 digits always fit a qint64, so this path needs no overflow check; signs, spaces and
    // longer numbers take the pattern below.
    const bool digitsOnly = !text.isEmpty() && text.size() < 19 &&
                            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digitsOnly) return text.toLongLong();
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!re.match(text).hasMatch()) return 0;
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// _map is declared before the date parts and so is initialised first; the parses read the map
// already moved in.
ChronoLite::ChronoLite(nlohmann::ordered_json map)
    : _map(std::move(map)), _year(parseYear(JsonText::field(_map, "year"))), _month(parseWhole(JsonText::field(_map, "mon"))),
      _day(parseWhole(JsonText::field(_map, "day"))) {}

QString ChronoLite::title() const {
    const QString en = titleEn();
    if (!koreanUi() && !en.isEmpty()) return en;
    return titleKo();
}

QString ChronoLite::date() const {
    QStringList parts;
    if (_year != undatedYear) parts << QString::number(_year);
    if (_month > 0) parts << QString::number(_month);
    if (_day > 0) parts << QString::number(_day);
    return parts.join(QLatin1Char('.'));
}

} // namespace zelvora
