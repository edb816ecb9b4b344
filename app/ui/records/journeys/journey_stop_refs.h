#pragma once

#include "services/records/journey_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

class QWidget;

namespace zelvora {

// Whether a reference address may open as a link: http and https with a host only.
bool jrnLinkable(const QString& url);

// The web map search of a stop: its English name without parenthesised parts (else its display
// name), and the search address on the map site of the settings, at the stop when it has finite
// coordinates, else by query.
QString jrnGoogleTitle(const JourneyStop& stop);
QString jrnGoogleUrl(const JourneyStop& stop);

// One line of a stop's references box.
struct JrnRefLine {
    QString text;     // "· " and the title, the author and year, the locator
    QString url;      // empty unless the address may open
    QString supports; // the Korean UI's "[…]" part, else empty
};
// One library line: a reference whose "lib" names a paragraph.
struct JrnLibLine {
    QString text;
    nlohmann::ordered_json lib;
    QString url;
};
QString jrnRefsHeading(const JourneyStop& stop);
QList<JrnRefLine> jrnRefLines(const JourneyStop& stop);
QList<JrnLibLine> jrnLibLines(const JourneyStop& stop);
// How many lines the two make together, without making them: a row's height asks for it.
int jrnRefLineCount(const JourneyStop& stop);

// The references box of a stop, for callers that find its references not empty. A line with an
// address opens it in the in-app browser; a library line opens its paragraph.
QWidget* jrnRefsBox(QWidget* context, const JourneyStop& stop, QWidget* parent = nullptr);

// Opens the library paragraph that `lib` names when this device has it (true); else says so
// over `context` and opens `url` in the in-app browser when it is not empty (false).
QCoro::Task<bool> jrnOpenLibrary(QWidget* context, nlohmann::ordered_json lib, QString url);

} // namespace zelvora
