#include "services/records/chrono_lite.h"

#include "services/library/bilingual_text.h"
#include "util/json_text.h"

#include <QRegularExpression>

namespace zelvora {

QStringList chronoList(const nlohmann::ordered_json& map, const char* key) {
    QStringList out;
    if (!map.is_object()) return out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return out;
    for (const auto& element : *it)
        out << (element.is_null() ? QString() : JsonText::of(element));
    return out;
}

qint64 ChronoLite::parseYear(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return undatedYear;
    bool ok = false;
    const qint64 v = m.captured(0).toLongLong(&ok);
    return ok ? v : undatedYear;
}

qint64 ChronoLite::parseWhole(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!re.match(text).hasMatch()) return 0;
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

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
