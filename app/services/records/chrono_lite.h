#pragma once

#include "util/json_text.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace zelvora {

// The elements of a list under `key` as texts; empty when the value is absent or not a list.
QStringList chronoList(const nlohmann::ordered_json& map, const char* key);

// One chronology event as other screens see it: the event map with its date parts parsed once.
class ChronoLite {
  public:
    static constexpr qint64 undatedYear = 99999;

    explicit ChronoLite(nlohmann::ordered_json map);

    const nlohmann::ordered_json& map() const { return _map; }
    // The first "^-?\d+" of "year"; undatedYear when there is none.
    qint64 year() const { return _year; }
    // "mon" and "day" as whole numbers; 0 when they do not parse.
    qint64 month() const { return _month; }
    qint64 day() const { return _day; }

    QString id() const { return JsonText::field(_map, "id"); }
    QString track() const { return JsonText::field(_map, "track"); }
    QString titleKo() const { return JsonText::field(_map, "title"); }
    QString titleEn() const { return JsonText::field(_map, "titleEn"); }
    QString rs() const { return JsonText::field(_map, "_rs"); }
    // The English title outside a Korean UI when there is one, else the Korean title.
    QString title() const;
    QStringList people() const { return chronoList(_map, "people"); }
    // Year, month and day joined by "."; an undated year and a zero month or day are left out.
    QString date() const;

    // The parsing of the date parts, shared with the chronology screen's own record.
    static qint64 parseYear(const QString& text);
    static qint64 parseWhole(const QString& text);

  private:
    nlohmann::ordered_json _map;
    qint64 _year;
    qint64 _month;
    qint64 _day;
};

} // namespace zelvora
